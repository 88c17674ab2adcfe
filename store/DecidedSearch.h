#pragma once

#include "store/FoundNotes.h"

#include <memory>
#include <vector>

class Connection;
class KeywordQuery;
struct sqlite3;

// The search of a keyword from the notes that the search index names,
// read in key order: the titles are read for the first rows only, the
// others when a list asks for them (FoundNotes). At 300,000 notes a common
// character is in 240,000 of them, and a walk through every key with a
// verdict on each took longer than the whole of this.
// - When the index tokens decide alone (KeywordQuery::isExact()), the keys
//   come from the index, and LIKE reads only the notes named in the
//   change table.
// - Otherwise LIKE decides on each note the index names, unless they are
//   so many that the plain scan, which reads the notes in the file's
//   order, is quicker.
//
// Everything is read in one snapshot of the file, so that no moment of
// another program's write, fold or rebuild can make it miss a note.
class DecidedSearch {
public:
    // `alive` expires when `connection` goes: titles asked for later are
    // then no longer read.
    DecidedSearch(Connection &connection, sqlite3 *db, std::weak_ptr<const void> alive);

    enum class Outcome {
        Found,      // `found` holds the notes
        NotCovered, // the index does not cover every note: search otherwise
        Scan,       // the candidates are most of the notes: scan instead
    };
    // Reads into `found` the notes that match `query`, or leaves it as it
    // was. Throws Failure with the engine's message.
    Outcome find(const KeywordQuery &query, FoundNotes &found);

private:
    FoundNotes::TitleReader titleReader() const;
    // Those of `keys` whose note matches `pattern` with LIKE.
    std::vector<qint64> liked(const std::vector<qint64> &keys, const QString &pattern);

    Connection &m_connection;
    sqlite3 *m_db;
    std::weak_ptr<const void> m_alive;
};
