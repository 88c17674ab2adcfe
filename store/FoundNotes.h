#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class RowCursor;

// The notes a search found, in the order it found them: each one's key and
// title. The titles are kept as the engine gives them, UTF-8 in one block,
// and made into strings only when read: a list shows a few dozen of the
// titles of a large search, and a string made for each would be most of the
// search's work. Copies share what they hold; a FoundNotes that shares
// nothing reuses its memory for the next search, as memory taken afresh
// costs a page fault per page.
//
// A search that knows its notes from the search index alone hands over
// their keys and the titles of the first rows (keysToFill, setTitles); the other titles
// are read a block of rows at a time when a list first asks for one of
// them: reading 240,000 titles took longer than finding the notes.
class FoundNotes {
public:
    // Titles in the order of their rows.
    class Titles {
    public:
        void append(std::optional<QByteArrayView> title);
        qsizetype size() const { return qsizetype(m_ends.size()); }
        std::optional<QString> title(qsizetype row) const;
        bool hasValue(qsizetype row) const { return !(m_ends[size_t(row)] & noValue); }
        void truncate(qsizetype rows);
        void clear();
        void reserveLike(const Titles &other);

    private:
        static constexpr qsizetype noValue = qsizetype(1) << 62;
        // Where each title ends in `m_bytes`; it starts where the one before
        // ends. A title without a value has no bytes and is marked here.
        std::vector<qsizetype> m_ends;
        std::vector<char> m_bytes;
    };
    // Appends to `into` the title of each of `keys`, in their order; throws
    // Failure when they cannot be read now.
    using TitleReader = std::function<void(std::span<const qint64> keys, Titles &into)>;
    // The rows read by a TitleReader at a time.
    static constexpr qsizetype titleBlock = 1024;

    qsizetype size() const { return m_data ? qsizetype(m_data->keys.size()) : 0; }
    qint64 key(qsizetype row) const { return m_data->keys[size_t(row)]; }
    // The title as text, as the engine's value reads as text; none for a
    // title without a value, and for a title that cannot be read now.
    std::optional<QString> title(qsizetype row) const;
    // The first row whose title has no value, or size().
    qsizetype firstWithoutTitle() const;

    // Reads the rows of `select`, each its key and its title, in place of
    // what was held; what was read before a failure is dropped.
    void readFrom(RowCursor &select);
    // For a search that knows the keys of its notes before their titles:
    // the keys, emptied, in place of what was held, with the room of the
    // last search's; then setTitles() with the titles of the first rows
    // (up to titleBlock of them), `reader` for the others when asked for,
    // and `firstWithoutTitle` as firstWithoutTitle() is to return it.
    // Between the two, clear() is the only use.
    std::vector<qint64> &keysToFill();
    void setTitles(Titles first, qsizetype firstWithoutTitle, TitleReader reader);
    // For setTitles: the row in `keys` (in order) of the first of the keys
    // `untitled` gives in order, those of the notes without a title, that
    // `keys` holds; keys.size() for none.
    static qsizetype firstWithoutTitleIn(const std::vector<qint64> &keys, RowCursor &untitled);
    // Keeps the first `rows` rows.
    void truncate(qsizetype rows);
    void clear();

private:
    struct Data {
        std::vector<qint64> keys;
        Titles titles; // every row's, or without a reader the first block's
        // With a reader: the titles of the other blocks read so far.
        TitleReader reader;
        std::vector<std::shared_ptr<const Titles>> blocks;
        qsizetype firstWithoutTitle = 0;
    };

    // The data to write into: this one's own, emptied.
    Data &emptyData();
    const Titles *blockOf(qsizetype row) const;

    std::shared_ptr<Data> m_data;
};
