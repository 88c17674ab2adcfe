#pragma once

#include "store/NoteIndex.h"
#include "store/sqlite/searchindex/IndexMaintainer.h"
#include "store/sqlite/searchindex/SnapshotReader.h"

#include <QString>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

// The keyword search of the note store: fast on large files, with exactly
// the rows, the order and the failures of the plain LIKE scan
//     select * from 笔记 where (标题 like ?)or(内容 like ?)
// with "%keyword%" bound to both.
//
// The file engine owns one (SqliteEngine::searchIndex()) and attaches it to
// the file each time it opens. From then on an IndexMaintainer keeps the
// file's search index on a thread and a connection of its own: it checks
// the index, builds it when the file has none (a long while on a large file),
// rebuilds it when it does not match the notes, and folds the changes
// that any program wrote. Until the index covers every note, the search
// scans. A note whose change is not folded yet is always a candidate that
// LIKE decides on, so a write by anyone is in the next search's results.
//
// Where the index covers every note, the engine takes the keys of the notes
// found from findKeys(), which reads them through a SnapshotReader of its
// own, and reads their titles itself, through reader() where it can;
// otherwise it runs the select statementFor() gives. Both find the rows of
// the plain scan in its order (the table's key order), and the select fails
// as the scan would, with the engine's message ("LIKE or GLOB pattern too
// complex" for a pattern longer than the engine allows); the status bar
// shows buildProgress() while the index is built. The index hears from the
// engine only through attach, detach, statementRan, searched, yieldFile,
// reader and fillReaderCache.
class SearchIndex : public NoteIndex {
    Q_OBJECT

public:
    SearchIndex();
    ~SearchIndex() override;

    // The select that the search runs, reading the key and the title: the plain scan while the index
    // is not ready, for a keyword without a character other than "%" and
    // "_", and for a pattern too long for the engine; otherwise a statement
    // that takes its candidates from the index.
    struct Statement {
        QString sql;
        QVariantList values;
        bool usesIndex = false;
    };
    Statement statementFor(const QString &keyword) const;
    static Statement scanStatement(const QString &keyword);

    // The plain scan's rows, through a LIKE that looks for the pattern's
    // bytes first (FilteredLike): for findKeys() to answer Scan with, on a
    // file that the index is attached to.
    static Statement filteredScanStatement(const QString &keyword);

    // When statementFor() uses the index, and run by the engine inside a
    // read transaction before it: the keys of the notes found, in key
    // order, from the index alone where it covers every note (see
    // DecidedSearch), which the engine then reads the titles of; or
    // whether to run the scan or statementFor()'s select instead.
    enum class Answer { Keys, Scan, Statement };
    Answer findKeys(const QString &keyword, std::vector<qint64> &keys);

    bool isReady() const override { return m_ready; }
    void rebuild() override;
    // Has the whole index compared with the notes now, in the background,
    // as is done once a day at an idle moment; the search scans until it
    // has passed, and an index that fails is built anew.
    void check();

    // For the engine: starts keeping the index of the file at `path` open
    // on `db`, stops, hears of every statement it ran (a committed write
    // has changes to fold) and of every search (changes written by other
    // programs are folded while the user reads).
    void attach(sqlite3 *db, const QString &path);
    void detach();
    void statementRan();
    void searched();
    // The engine's command waits for the file: IndexMaintainer::yieldFile().
    void yieldFile();
    // A read on the connection that findKeys() reads with, for the titles
    // of the notes found: SnapshotReader::read(); none while detached.
    SnapshotReader::Shared reader();
    // Reads into the cache of the connection that findKeys() reads with,
    // a step at a time between the window's events, until the cache is
    // full: see SnapshotReader::fillCache().
    void fillReaderCache();

private:
    // Runs `news` from the maintainer in this object's thread.
    void deliver(std::function<void()> news);

    sqlite3 *m_db = nullptr;
    // Reads the index and the notes it names for findKeys().
    std::unique_ptr<SnapshotReader> m_reader;
    IndexMaintainer m_maintainer;
    bool m_ready = false;
    std::atomic<int> m_attachment{0}; // counts attaches, detaches and rebuilds
    qint64 m_changesSeen = 0;
};
