#pragma once

struct sqlite3;

// The SQL function quorvane_index_verdict(query, key): what the search index
// says of the note with that key for a query whose tokens decide alone
// (KeywordQuery::isExact()):
//   2  the note matches: the index covers it, no change to it is pending,
//      and it holds the query's token;
//   0  the note does not match, for the same reasons;
//   1  the index cannot tell (the note is past what the index covers, or a
//      change to it waits to be folded, or it holds a blob): LIKE decides.
// On its first call in a statement it reads the notes the query finds, the
// notes named in the change table and the key the index covers, all in the
// statement's own snapshot, and keeps them while the statement runs; the
// search then walks the index of keys and titles once instead of looking
// tens of thousands of keys up one by one.
class IndexVerdict {
public:
    static constexpr const char *name = "quorvane_index_verdict";
    enum Verdict { NoMatch = 0, Unknown = 1, Match = 2 };

    // Makes the function known to `db`; throws Failure.
    static void registerWith(sqlite3 *db);
};
