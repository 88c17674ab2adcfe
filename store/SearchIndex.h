#pragma once

#include "store/IndexMaintainer.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <atomic>

class Dataset;
struct sqlite3;

// The keyword search of the note store, fast on large files, with exactly
// the rows, the order and the failures of the plain LIKE scan
//     select * from 笔记 where (标题 like ?)or(内容 like ?)
// with "%keyword%" bound to both.
//
// The connection owns one and attaches it to the file when it opens; from
// then on an IndexMaintainer keeps the file's search index on a thread and
// a connection of its own (building it on first open of a file that has
// none, which takes minutes on 100,000 notes, and folding recorded
// changes after every write). Until the index covers every note the search
// scans. Writes by any program are in the next search's results: a note
// whose change is not folded yet is always a candidate, and LIKE decides.
//
// Wiring, for the search command:
//     connection.searchIndex().openResults(searchResults, keyword);
// and for the status bar, the signals below.
class SearchIndex : public QObject {
    Q_OBJECT

public:
    SearchIndex();
    ~SearchIndex() override;

    // The search. Closes `results`, sets its statement to the one
    // statementFor() gives and opens it, so that the dataset holds, counts
    // and orders the rows as the plain scan would, and fails as it would
    // (a quote in the keyword is searched for; "LIKE or GLOB pattern too
    // complex" when the pattern is too long). Should the index fail to be
    // read, the scan runs instead and the index is built again.
    void openResults(Dataset &results, const QString &keyword);

    // What openResults sets, for a select dataset of the note table.
    struct Statement {
        QString sql;
        QVariantList values;
        bool usesIndex = false;
    };
    Statement statementFor(const QString &keyword) const;
    static Statement scanStatement(const QString &keyword);

    // True while the search can use the index.
    bool isReady() const { return m_ready; }
    // Drops the index and builds it anew, in the background; the search
    // scans meanwhile.
    void rebuild();

    // For the connection: begins, ends, and hears of its statements.
    void attach(sqlite3 *db, const QString &path);
    void detach();
    // After every statement the connection ran: a write that is now
    // committed has changes to fold.
    void statementRan();

Q_SIGNALS:
    // The index is being built: `done` of `total` notes.
    void buildProgress(qint64 done, qint64 total);
    // The search now uses the index, or no longer does.
    void readyChanged(bool ready);
    // No index can be kept on this file; the search scans.
    void unavailable(const QString &reason);

private:
    sqlite3 *m_db = nullptr;
    IndexMaintainer m_maintainer;
    std::atomic<bool> m_ready{false};
    qint64 m_changesSeen = 0;
};
