#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class KeywordQuery;
struct sqlite3;
struct sqlite3_stmt;

// The keys of the notes that match a keyword, from the search index in key
// order, on the caller's read transactions, which read one snapshot of the
// file: no moment of another program's write, fold or rebuild can make it
// miss a note. At 300,000 notes a common character is in 240,000 of them,
// and a walk through every key with a verdict on each took longer than the
// whole of this.
// - When the index tokens decide alone (KeywordQuery::isExact()), the keys
//   come from the index, and LIKE reads only the notes named in the
//   change table; nothing found is answered from the index alone.
// - Otherwise LIKE decides on each note the index names, unless they are
//   so many that a scan, which reads the notes in the file's order, is
//   quicker; either way through FilteredLike, which looks for the
//   pattern's bytes before LIKE walks a text.
class DecidedSearch {
public:
    // `trustedSchema` as IndexMaintainer::trustedSchema() gives it: with
    // the file's schema otherwise, a trigger may be missing. `db` reads,
    // but `mapped`, a connection in the same snapshot that reads the file
    // through a memory map, checks the notes where they are more than
    // `db`'s cache holds: once its pages are mapped, the map reads a page
    // for nothing, where `db` reads it again with a system call each time.
    DecidedSearch(sqlite3 *db, sqlite3 *mapped, std::int64_t trustedSchema);

    enum class Outcome {
        Found,      // `keys` holds the notes
        NotCovered, // the index does not cover every note, or cannot be trusted
        Scan,       // the candidates are most of the notes: scan instead
    };
    // Throws Failure with the engine's message. `keys` keeps its room: a
    // common character is in most notes, and room taken afresh costs a
    // page fault per page.
    Outcome find(const KeywordQuery &query, std::vector<qint64> &keys);

private:
    // The first column of each row of `sql`, with `text` bound to ?1 if
    // given; false when there are more than `most`.
    bool keysOf(std::vector<qint64> &keys, const char *sql, const QString &text = {},
                size_t most = size_t(-1));
    // As keysOf() for a query of one term, through MatchedKeys
    // (KeywordQuery::readsOneList()).
    bool termKeys(std::vector<qint64> &keys, const QString &term, size_t most);
    std::int64_t integer(const char *sql);
    // Those of `keys` whose note matches `pattern` with LIKE.
    std::vector<qint64> liked(const std::vector<qint64> &keys, const QString &pattern);
    [[noreturn]] void fail(sqlite3 *db);
    using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)>;
    // Throws Failure.
    Statement prepare(sqlite3 *db, const char *sql);

    sqlite3 *m_db;
    sqlite3 *m_mapped;
    std::int64_t m_trustedSchema;
};
