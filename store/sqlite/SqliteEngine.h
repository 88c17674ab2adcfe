#pragma once

#include "common/NotesFileName.h"
#include "store/DriverConnection.h"
#include "store/FoundNotes.h"
#include "store/NoteEngine.h"
#include "store/sqlite/SqliteSelect.h"
#include "store/sqlite/searchindex/SearchIndex.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <span>

class QSqlQuery;
struct sqlite3;

// The notes file "秘书.mdb" or another named file, through SQLite. The file
// name is resolved against the working directory each time the engine
// opens; the file is never created. The engine keeps the file's search
// index, attached to the file while it is open.
class SqliteEngine final : public NoteEngine {
public:
    // The notes file a store uses when nothing else is chosen.
    static QString defaultFileName() { return notesFileName(); }

    // Throws Failure with the engine's message when its driver cannot be
    // loaded; the file itself is not touched here.
    explicit SqliteEngine(QString fileName = defaultFileName());
    ~SqliteEngine() override;

    void ensureOpen() override;
    void close() override;
    bool isOpen() const override;

    QStringList fieldsOf(const QString &table) override;
    qint64 change(const QString &sql, const QVariantList &values) override;
    qint64 insertRow(const QString &sql, const QVariantList &values) override;
    std::unique_ptr<RowCursor> select(const QString &sql, const QVariantList &values) override;

    // BEGIN IMMEDIATE: the write lock from the start.
    void beginImmediate() override;
    void commit() override;
    void rollback() override;

    const NoteDialect &dialect() const override;
    // Through the search index, with the rows, the order and the failures
    // of the plain LIKE scan (SearchIndex::scanStatement); should the index
    // fail to be read, the scan runs instead and the index is built again.
    void findNotes(const QString &keyword, FoundNotes &found) override;
    SearchIndex *searchIndex() override { return &m_searchIndex; }
    std::optional<QString> filePath() const override { return m_fileName; }

    // The engine's own handle, opening the file first: large results are
    // read through it without QSqlQuery's conversion of every value.
    sqlite3 *handle();
    // The statements prepared on that handle, cleared when it closes.
    SqliteStatements &statements() { return m_statements; }

    // For the connection's lock handler: how long the current command has
    // waited for the file's lock, and whether it has asked the search
    // index's upkeep to give way.
    struct LockWait {
        QElapsedTimer waited;
        SearchIndex *index = nullptr;
        bool indexAsked = false;
    };

private:
    void open();
    // The notes found from the search index's keys alone, with the titles
    // of the first rows; false when the engine is to run statementFor()'s
    // select instead.
    bool readDecided(const QString &keyword, FoundNotes &found);
    // Runs a search once while the window is idle, after the index has
    // become ready, so that the user's first search is as quick as the next.
    void warmSearch();
    // Appends the title of each of `keys` to `into`, none for a note gone.
    void readTitles(std::span<const qint64> keys, FoundNotes::Titles &into);
    // Runs a statement with bound values; the query is left positioned
    // before its first row.
    QSqlQuery run(const QString &sql, const QVariantList &values = {});
    // The handle while open, else none; never opens.
    sqlite3 *openHandle() const;

    QString m_fileName;
    DriverConnection m_driver;
    QHash<QString, QStringList> m_fields;
    SqliteStatements m_statements;
    SearchIndex m_searchIndex;
    // Those prepared on the search index's reader (SearchIndex::reader()),
    // cleared before it closes.
    SqliteStatements m_readerStatements;
    LockWait m_lockWait{{}, &m_searchIndex};
    // Expires with the engine: titles of the notes found are read later,
    // from the file as it was opened for the search.
    const std::shared_ptr<const char> m_alive = std::make_shared<const char>(0);
    qint64 m_openings = 0;
};
