/*
 * Search results live in one shared Data holding the keys and the titles as packed UTF-8. Either
 * readFrom fills every title at once, or keysToFill and setTitles give the first block's titles
 * plus a reader. With a reader, later blocks of titleBlock rows are fetched on first request and
 * cached in `blocks`. Writers detach a shared Data first (emptyData, truncate, clear), so copies
 * handed out keep their rows.
 */
#include "store/FoundNotes.h"

#include "common/Failure.h"
#include "store/RowCursor.h"

#include <QScopeGuard>

#include <algorithm>

void FoundNotes::Titles::append(std::optional<QByteArrayView> title)
{
    if (title) {
        m_bytes.insert(m_bytes.end(), title->begin(), title->end());
        m_ends.push_back(qsizetype(m_bytes.size()));
    } else {
        // A missing title adds no bytes and repeats the previous end with bit 62 set. For "ab",
        // none, "c" the ends are 2, 2|noValue, 3, so the third title still starts at 2 once the
        // flag is masked off.
        m_ends.push_back(qsizetype(m_bytes.size()) | noValue);
    }
}

std::optional<QString> FoundNotes::Titles::title(qsizetype row) const
{
    const qsizetype end = m_ends[size_t(row)];
    if (end & noValue)
        return std::nullopt;
    const qsizetype start = row == 0 ? 0 : m_ends[size_t(row) - 1] & ~noValue;
    return QString::fromUtf8(m_bytes.data() + start, end - start);
}

void FoundNotes::Titles::truncate(qsizetype rows)
{
    if (rows >= size())
        return;
    m_ends.resize(size_t(rows));
    // The kept bytes end where the last kept title ends, with the flag removed.
    m_bytes.resize(rows == 0 ? 0 : size_t(m_ends.back() & ~noValue));
}

void FoundNotes::Titles::clear()
{
    m_ends.clear();
    m_bytes.clear();
}

void FoundNotes::Titles::reserveLike(const Titles &other)
{
    m_ends.reserve(other.m_ends.size());
    m_bytes.reserve(other.m_bytes.size());
}

const FoundNotes::Titles *FoundNotes::blockOf(qsizetype row) const
{
    Data &data = *m_data;
    // The first titleBlock rows always come from `titles`. Index 0 of `blocks` therefore stays
    // empty.
    if (!data.reader || row < titleBlock)
        return &data.titles;
    const size_t block = size_t(row / titleBlock);
    if (data.blocks.size() <= block)
        data.blocks.resize(block + 1);
    if (!data.blocks[block]) {
        // For row 2500: block 2, whose first row is 2048, and count is the smaller of size()-2048
        // and 1024.
        const size_t first = block * size_t(titleBlock);
        const size_t count = std::min(data.keys.size() - first, size_t(titleBlock));
        auto titles = std::make_shared<Titles>();
        try {
            data.reader(std::span<const qint64>(data.keys.data() + first, count), *titles);
        } catch (const Failure &) {
            // Asked for again when the list next shows the row.
            return nullptr;
        }
        // A short or failed read is not cached, so the same block is read again on the next
        // request.
        if (titles->size() != qsizetype(count))
            return nullptr;
        data.blocks[block] = std::move(titles);
    }
    return data.blocks[block].get();
}

std::optional<QString> FoundNotes::title(qsizetype row) const
{
    const Titles *titles = blockOf(row);
    if (!titles)
        return std::nullopt;
    // With a reader, block 0 is `titles` itself, so row % titleBlock is also right for rows below
    // 1024.
    return titles->title(m_data->reader ? row % titleBlock : row);
}

qsizetype FoundNotes::firstWithoutTitle() const
{
    if (!m_data)
        return 0;
    // Not every title is known here, so the value given to setTitles is used. It is capped at
    // size() in case the rows were truncated since.
    if (m_data->reader)
        return std::min(m_data->firstWithoutTitle, size());
    const Titles &titles = m_data->titles;
    qsizetype row = 0;
    while (row < titles.size() && titles.hasValue(row))
        ++row;
    return row;
}

FoundNotes::Data &FoundNotes::emptyData()
{
    if (!m_data || m_data.use_count() > 1) {
        // Room for as many as the last search found: growing row by row
        // moves every row again each time.
        auto fresh = std::make_shared<Data>();
        if (m_data) {
            fresh->keys.reserve(m_data->keys.size());
            fresh->titles.reserveLike(m_data->titles);
        }
        m_data = std::move(fresh);
    }
    m_data->keys.clear();
    m_data->titles.clear();
    m_data->reader = nullptr;
    m_data->blocks.clear();
    m_data->firstWithoutTitle = 0;
    return *m_data;
}

void FoundNotes::readFrom(RowCursor &select)
{
    Data &data = emptyData();
    // If the cursor throws part way through, the guard drops the partial rows.
    auto dropAll = qScopeGuard([this] { clear(); });
    while (select.next()) {
        data.keys.push_back(select.integer(0));
        data.titles.append(select.text(1));
    }
    dropAll.dismiss();
}

std::vector<qint64> &FoundNotes::keysToFill()
{
    return emptyData().keys;
}

qsizetype FoundNotes::firstWithoutTitleIn(const std::vector<qint64> &keys, RowCursor &untitled)
{
    while (untitled.next()) {
        // lower_bound needs `keys` in ascending order. Since `untitled` is also in order, the
        // first hit is the lowest such row.
        const auto at = std::lower_bound(keys.begin(), keys.end(), untitled.integer(0));
        if (at != keys.end() && *at == untitled.integer(0))
            return at - keys.begin();
    }
    return qsizetype(keys.size());
}

void FoundNotes::setTitles(Titles first, qsizetype firstWithoutTitle, TitleReader reader)
{
    Data &data = *m_data;
    data.titles = std::move(first);
    data.firstWithoutTitle = firstWithoutTitle;
    data.reader = std::move(reader);
}

void FoundNotes::truncate(qsizetype rows)
{
    if (rows >= size())
        return;
    // Copies first, so any copy sharing the data keeps all its rows.
    if (m_data.use_count() > 1)
        m_data = std::make_shared<Data>(*m_data);
    m_data->keys.resize(size_t(rows));
    m_data->titles.truncate(rows);
    if (m_data->reader)
        m_data->blocks.resize(std::min(m_data->blocks.size(), size_t((rows + titleBlock - 1) / titleBlock)));
}

void FoundNotes::clear()
{
    // Shared data is let go rather than emptied, so the other holders keep their rows. size() is
    // then 0.
    if (m_data.use_count() > 1)
        m_data.reset();
    else if (m_data)
        emptyData();
}
