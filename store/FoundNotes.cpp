#include "store/FoundNotes.h"

#include "store/EngineSelect.h"

#include <QScopeGuard>

#include <algorithm>

std::optional<QString> FoundNotes::title(qsizetype row) const
{
    const Note &note = m_notes[row];
    if (note.size < 0)
        return std::nullopt;
    return QString::fromUtf8(m_titles.constData() + note.start, note.size);
}

qsizetype FoundNotes::firstWithoutTitle() const
{
    const auto without = std::find_if(m_notes.cbegin(), m_notes.cend(), [](const Note &note) { return note.size < 0; });
    return without - m_notes.cbegin();
}

void FoundNotes::readFrom(EngineSelect &select)
{
    // Cleared rather than made anew: unshared, the room of the last
    // result serves this one.
    clear();
    auto dropAll = qScopeGuard([this] { clear(); });
    while (select.next()) {
        Note note{select.integer(0)};
        if (const std::optional<QByteArrayView> title = select.text(1)) {
            note.start = m_titles.size();
            note.size = title->size();
            m_titles.append(*title);
        }
        m_notes.append(note);
    }
    dropAll.dismiss();
}

void FoundNotes::truncate(qsizetype rows)
{
    if (rows >= m_notes.size())
        return;
    m_notes.resize(rows);
}

void FoundNotes::clear()
{
    m_notes.clear();
    m_titles.resize(0);
}
