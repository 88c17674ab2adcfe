#pragma once

#include "store/DriverConnection.h"
#include "store/FoundNotes.h"
#include "store/NoteEngine.h"
#include "store/postgresql/PostgresQuery.h"
#include "store/postgresql/PostgresqlSession.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <span>

struct pg_conn;

// The notes in a PostgreSQL database shared by several computers, named by
// a libpq URI (see StoreLocation). Statements run through libpq on the
// driver's connection, each within the session's bounds (PostgresqlSession);
// a connection that the server or the network lost, or that the program gave
// up on, counts as closed once a statement has found it so, and the next
// command connects again.
class PostgresqlEngine final : public NoteEngine {
public:
    // Throws Failure with the driver's message when it cannot be loaded;
    // the server is not contacted here.
    explicit PostgresqlEngine(QString uri);
    ~PostgresqlEngine() override;

    void ensureOpen() override;
    void close() override;
    bool isOpen() const override;

    QStringList fieldsOf(const QString &table) override;
    qint64 change(const QString &sql, const QVariantList &values) override;
    qint64 insertRow(const QString &sql, const QVariantList &values) override;
    std::unique_ptr<RowCursor> select(const QString &sql, const QVariantList &values) override;

    // The lock is on both tables, in one order: writes of single rows wait
    // for it, and a rename sees every note saved before it.
    void beginImmediate() override;
    void commit() override;
    void rollback() override;

    const NoteDialect &dialect() const override;
    // From the server's search index where the database has it (see
    // KeywordGrams), else by the plain statement.
    void findNotes(const QString &keyword, FoundNotes &found) override;

    void setWaitReport(WaitReport report) override { m_session.setWaitReport(std::move(report)); }

private:
    void open();
    // Runs a statement; throws Failure with the server's message.
    PostgresQuery run(const QString &sql, const QVariantList &values = {});
    pg_conn *handle() const;
    // Appends the keys of the notes holding all of `characters`, a text[]
    // literal of `count` distinct ones, in order.
    void keysHoldingAll(const QString &characters, qsizetype count, std::vector<qint64> &keys);
    // The title of each of `keys`, in their order; none for a note gone.
    void readTitles(std::span<const qint64> keys, FoundNotes::Titles &into);

    QString m_uri;
    DriverConnection m_driver;
    QHash<QString, QStringList> m_fields;
    PostgresqlSession m_session;
    // Whether the database has the search index and this role may read it.
    bool m_searchIndex = false;
    // Whether that index keeps the notes' runs of ASCII characters.
    bool m_asciiRuns = false;
    // For the titles a search's list reads later.
    const std::shared_ptr<const char> m_alive = std::make_shared<const char>(0);
};
