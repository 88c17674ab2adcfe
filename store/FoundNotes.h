#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class RowCursor;

// The notes a search found, in the order it found them: each one's key and
// title. The titles are kept as the engine gives them, UTF-8 in one block,
// and made into strings only when read: a list shows a few dozen of the
// titles of a large search, and a string made for each would be most of the
// search's work. Copies share what they hold; a FoundNotes that shares
// nothing reuses its memory for the next search, as memory taken afresh
// costs a page fault per page.
class FoundNotes {
public:
    qsizetype size() const { return m_data ? qsizetype(m_data->keys.size()) : 0; }
    qint64 key(qsizetype row) const { return m_data->keys[size_t(row)]; }
    // The title as text, as the engine's value reads as text; none for a
    // title without a value.
    std::optional<QString> title(qsizetype row) const;
    // The first row whose title has no value, or size().
    qsizetype firstWithoutTitle() const;

    // Reads the rows of `select`, each its key and its title, in place of
    // what was held; what was read before a failure is dropped.
    void readFrom(RowCursor &select);
    // Keeps the first `rows` rows.
    void truncate(qsizetype rows);
    void clear();

private:
    struct Data {
        std::vector<qint64> keys;
        // Where each title ends in `titles`; it starts where the one before
        // ends. A title without a value has no bytes and is marked here.
        std::vector<qsizetype> ends;
        std::vector<char> titles;
    };
    static constexpr qsizetype noValue = qsizetype(1) << 62;

    // The data to write into: this one's own, emptied.
    Data &emptyData();

    std::shared_ptr<Data> m_data;
};
