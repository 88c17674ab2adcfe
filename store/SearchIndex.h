#pragma once

#include "store/IndexMaintainer.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>

class Connection;
class FoundNotes;
struct sqlite3;

// The keyword search of the note store: fast on large files, with exactly
// the rows, the order and the failures of the plain LIKE scan
//     select * from 笔记 where (标题 like ?)or(内容 like ?)
// with "%keyword%" bound to both.
//
// The connection owns one (Connection::searchIndex()) and attaches it to
// the file each time it opens. From then on an IndexMaintainer keeps the
// file's search index on a thread and a connection of its own: it checks
// the index, builds it when the file has none (minutes for 100,000 notes),
// rebuilds it when it does not match the notes, and folds the changes
// that any program wrote. Until the index covers every note, the search
// scans. A note whose change is not folded yet is always a candidate that
// LIKE decides on, so a write by anyone is in the next search's results.
//
// Wiring, in the search command (what holds the notes found):
//     connection.searchIndex().find(keyword, searchResults);
// and in the status bar, buildProgress() while the index is built.
class SearchIndex : public QObject {
    Q_OBJECT

public:
    explicit SearchIndex(Connection &connection);
    ~SearchIndex() override;

    // The search: reads into `found` the key and the title of every note
    // that statementFor()'s select finds, which are the rows of the plain
    // scan in its order (the table's key order), and fails as the scan
    // would, with the engine's message ("LIKE or GLOB pattern too complex"
    // for a pattern longer than the engine allows); a failed search leaves
    // `found` empty. Should the index fail to be read, the scan runs
    // instead and the index is built again.
    void find(const QString &keyword, FoundNotes &found);
    // The same by the plain scan alone, whatever the index: what find()
    // falls back on, and what a benchmark compares it with.
    void scan(const QString &keyword, FoundNotes &found);

    // The select that find() runs, reading the key and the title: the plain scan while the index
    // is not ready, for a keyword without a character other than "%" and
    // "_", and for a pattern too long for the engine; otherwise a statement
    // that takes its candidates from the index, which find() runs only
    // when the index does not cover every note (DecidedSearch answers
    // otherwise, or has the scan run when the index names most notes).
    struct Statement {
        QString sql;
        QVariantList values;
        bool usesIndex = false;
    };
    Statement statementFor(const QString &keyword) const;
    static Statement scanStatement(const QString &keyword);

    // True while the search uses the index; it changes with readyChanged().
    bool isReady() const { return m_ready; }
    // Drops the index and builds it anew, in the background; the search
    // scans meanwhile.
    void rebuild();

    // For the connection: starts keeping the index of the file at `path`
    // open on `db`, stops, and hears of every statement it ran (a
    // committed write has changes to fold).
    void attach(sqlite3 *db, const QString &path);
    void detach();
    void statementRan();

    // The signals come in this object's thread (the user-interface
    // thread), from its event loop.
Q_SIGNALS:
    // The index is being built: `done` of `total` notes so far.
    void buildProgress(qint64 done, qint64 total);
    // The search uses the index from now on, or no longer does.
    void readyChanged(bool ready);
    // No index can be kept on this file (read-only, ...); the search scans.
    void unavailable(const QString &reason);

private:
    // Runs `news` from the maintainer in this object's thread.
    void deliver(std::function<void()> news);

    Connection &m_connection;
    sqlite3 *m_db = nullptr;
    IndexMaintainer m_maintainer;
    bool m_ready = false;
    // Expires with this object: titles of notes found are read later.
    const std::shared_ptr<const void> m_alive = std::make_shared<const char>(0);
    std::atomic<int> m_attachment{0}; // counts attaches, detaches and rebuilds
    qint64 m_changesSeen = 0;
};
