#pragma once

#include <QString>

#include <cstdint>
#include <functional>

struct sqlite3;

// The full comparison of the search index with the notes
// (SearchIndexTables::checkIntegrity) reads every note and the whole
// index: tens of seconds at 100,000 notes, far longer than a save may wait
// for the file. So it runs on a snapshot: a copy of the file beside it,
// taken with the engine's backup interface a few megabytes at a time, each
// step a short read; the copy's changes are folded and the copy checked
// while the program and other programs go on writing the file. The copy
// is removed afterwards, and one left by a killed program at the next
// check.
class IndexSnapshotCheck {
public:
    enum class Outcome {
        Passed,  // the index agreed with the notes; see schemaVersion
        Damaged, // it did not; see problem
        NotDone, // stopped, or no snapshot could be made; see problem
    };
    struct Result {
        Outcome outcome = Outcome::NotDone;
        std::int64_t schemaVersion = -1; // the file's when the snapshot was taken
        QString problem;
    };

    // `live`: a connection to the note file at `path` with the tokenizer
    // registered, outside any transaction. `stopping` is asked between
    // steps.
    static Result run(sqlite3 *live, const QString &path, const std::function<bool()> &stopping);
};
