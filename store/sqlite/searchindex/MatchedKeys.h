#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

struct sqlite3;

// The full-text function quorvane_keys(index, sink): on the first row of a
// query whose expression is a single term, it appends the key of every
// note the term matches, in key order, to the Sink bound as a pointer of
// type MatchedKeys::pointerType, and gives NULL. A common character is in
// 270,000 notes at 300,000: handed out as rows, one statement step and one
// column read each, they cost twice what the index took to find them.
class MatchedKeys {
public:
    static constexpr const char *name = "quorvane_keys";
    static constexpr const char *pointerType = "quorvane_keys_sink";

    struct Sink {
        std::vector<qint64> *keys;
        size_t most;          // more than this: `tooMany`, and the keys stop there
        bool tooMany = false;
    };

    // Makes the function known to `db`; throws Failure.
    static void registerWith(sqlite3 *db);
};
