#include "store/FoundNotes.h"

#include "store/RowCursor.h"

#include <QScopeGuard>

#include <algorithm>

std::optional<QString> FoundNotes::title(qsizetype row) const
{
    const qsizetype end = m_data->ends[size_t(row)];
    if (end & noValue)
        return std::nullopt;
    const qsizetype start = row == 0 ? 0 : m_data->ends[size_t(row) - 1] & ~noValue;
    return QString::fromUtf8(m_data->titles.data() + start, end - start);
}

qsizetype FoundNotes::firstWithoutTitle() const
{
    if (!m_data)
        return 0;
    const auto &ends = m_data->ends;
    return std::find_if(ends.cbegin(), ends.cend(), [](qsizetype end) { return end & noValue; }) - ends.cbegin();
}

FoundNotes::Data &FoundNotes::emptyData()
{
    if (!m_data || m_data.use_count() > 1) {
        // Room for as many as the last search found: growing row by row
        // moves every row again each time.
        auto fresh = std::make_shared<Data>();
        if (m_data) {
            fresh->keys.reserve(m_data->keys.size());
            fresh->ends.reserve(m_data->ends.size());
            fresh->titles.reserve(m_data->titles.size());
        }
        m_data = std::move(fresh);
    }
    m_data->keys.clear();
    m_data->ends.clear();
    m_data->titles.clear();
    return *m_data;
}

void FoundNotes::readFrom(RowCursor &select)
{
    Data &data = emptyData();
    auto dropAll = qScopeGuard([this] { clear(); });
    while (select.next()) {
        data.keys.push_back(select.integer(0));
        if (const std::optional<QByteArrayView> title = select.text(1)) {
            data.titles.insert(data.titles.end(), title->begin(), title->end());
            data.ends.push_back(qsizetype(data.titles.size()));
        } else {
            data.ends.push_back(qsizetype(data.titles.size()) | noValue);
        }
    }
    dropAll.dismiss();
}

void FoundNotes::truncate(qsizetype rows)
{
    if (rows >= size())
        return;
    if (m_data.use_count() > 1)
        m_data = std::make_shared<Data>(*m_data);
    m_data->keys.resize(size_t(rows));
    m_data->ends.resize(size_t(rows));
    m_data->titles.resize(rows == 0 ? 0 : size_t(m_data->ends.back() & ~noValue));
}

void FoundNotes::clear()
{
    if (m_data.use_count() > 1)
        m_data.reset();
    else if (m_data)
        emptyData();
}
