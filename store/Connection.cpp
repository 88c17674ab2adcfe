#include "store/Connection.h"

#include "common/Failure.h"
#include "store/LegacyNotesFile.h"
#include "store/SearchIndex.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUuid>

#include <libpq-fe.h>
#include <linux/magic.h>
#include <sqlite3.h>
#include <sys/vfs.h>

namespace {

QString engineMessage(const QSqlError &error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.driverText().trimmed() : text;
}

// How long a command waits for another program's lock before it fails with
// "database is locked".
constexpr qint64 lockWaitMs = 10000;

// Waits for another program's lock in steps of a millisecond. SQLite's own
// busy timeout sleeps ever longer, up to 100 ms a step: a second running copy
// that writes steadily takes the lock back in each of those sleeps, so that a
// waiting copy could fail after its whole timeout while the file was free
// most of the time.
int waitForLock(void *timer, int attempt)
{
    auto &waited = *static_cast<QElapsedTimer *>(timer);
    if (attempt == 0)
        waited.start();
    if (waited.hasExpired(lockWaitMs))
        return 0;
    sqlite3_sleep(1);
    return 1;
}

// Up to the most the system's engine maps (2 GB less 64 KB); beyond it, the
// file is read as before.
constexpr qint64 mappedBytes = 0x7fff0000;

// Whether the file is read through a memory map: three times quicker for a
// search that reads tens of megabytes of notes, since no page is copied
// through a system call. Only on a local disk of a Linux file system: a read
// that fails in a mapped file ends the program (SIGBUS) where it would
// otherwise fail with a message, and that is what a network share that
// drops, a FUSE file system or a USB stick pulled out does. Writes never go
// through the map.
bool readsMapped(const QString &path)
{
    struct statfs fileSystem {};
    if (statfs(QFile::encodeName(path).constData(), &fileSystem) != 0)
        return false;
    switch (static_cast<unsigned long>(fileSystem.f_type)) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case 0x2fc12fc1: // ZFS
    case 0xca451a4e: // bcachefs
        return true;
    default:
        return false;
    }
}

void refuseLegacyNotesFile(const QString &path, const QString &fileName)
{
    if (isJetDatabaseFile(path))
        throw Failure(legacyNotesFileMessage(fileName));
}

}

Connection::Connection(QString location)
    : m_location(std::move(location)),
      m_connectionName(QStringLiteral("notes-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_searchIndex(std::make_unique<SearchIndex>(*this))
{
    // Without the engine's driver nothing can ever be opened: that is a
    // broken installation, which ends start-up, not a file to retry.
    bool driverLoaded = false;
    QString message;
    {
        const QSqlDatabase db = QSqlDatabase::addDatabase(
            isPostgresql() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_connectionName);
        driverLoaded = db.isValid();
        message = engineMessage(db.lastError());
    }
    if (!driverLoaded) {
        QSqlDatabase::removeDatabase(m_connectionName);
        throw Failure(message);
    }
}

Connection::~Connection()
{
    close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool Connection::isOpen() const
{
    if (!QSqlDatabase::contains(m_connectionName) || !QSqlDatabase::database(m_connectionName, false).isOpen())
        return false;
    return !isPostgresql() || PQstatus(postgresqlHandle()) == CONNECTION_OK;
}

PGconn *Connection::postgresqlHandle() const
{
    const QVariant handle = QSqlDatabase::database(m_connectionName, false).driver()->handle();
    // The driver hands libpq's PGconn over under its struct name.
    Q_ASSERT(qstrcmp(handle.typeName(), "pg_conn*") == 0);
    return *static_cast<PGconn *const *>(handle.constData());
}

void Connection::ensureOpen()
{
    if (!isOpen())
        open();
}

void Connection::open()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (isPostgresql()) {
        openPostgresql(db);
        return;
    }
    const QString &fileName = m_location.fileName();
    // mode=rw: a missing file is an error, never silently created.
    const QString path = QDir::current().absoluteFilePath(fileName);
    QUrl uri = QUrl::fromLocalFile(path);
    uri.setQuery(QStringLiteral("mode=rw"));
    db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db.close();
        refuseLegacyNotesFile(path, fileName);
        fail(error);
    }
    // SQLite opens lazily: read the schema now, so a file that is not a
    // database or lacks the tables fails here and not at the first command.
    // A rollback journal works on network shares, where WAL does not. A
    // write is committed when its journal is removed; EXTRA also syncs the
    // directory then, so a posted row survives even a power cut right after
    // the post returns (FULL leaves the removal to the file system's timing).
    // Every reload reads all of the note table's title indexes, some 11 MB at
    // 100,000 notes: a page cache that holds them reads them from the file
    // again only after another program wrote to it.
    sqlite3_busy_handler(handle(), &waitForLock, &m_lockWait);
    try {
        for (const char *pragma :
             {"PRAGMA journal_mode = DELETE", "PRAGMA synchronous = EXTRA", "PRAGMA cache_size = -32768"})
            run(QString::fromLatin1(pragma));
        if (readsMapped(path))
            run(QStringLiteral("PRAGMA mmap_size = %1").arg(mappedBytes));
        m_fields.clear();
        for (const QString &table : {QStringLiteral("类别"), QStringLiteral("笔记")})
            fieldsOf(table);
    } catch (...) {
        db.close();
        refuseLegacyNotesFile(path, fileName);
        throw;
    }
    m_searchIndex->attach(handle(), path);
}

// libpq reads the URI by its own rules, with its service files, ~/.pgpass
// and PG* variables (see StoreLocation::connectOptions).
void Connection::openPostgresql(QSqlDatabase &db)
{
    if (db.isOpen())
        db.close(); // lost: a new connection, not the old one's state
    db.setConnectOptions(m_location.connectOptions(PostgresqlSession::connectDefaults()));
    m_session.reportWait(true);
    const bool opened = db.open();
    m_session.reportWait(false);
    if (!opened) {
        const QString message = PostgresqlSession::connectFailureMessage(engineMessage(db.lastError()));
        db.close();
        throw Failure(message);
    }
    try {
        m_session.start(postgresqlHandle());
        m_fields.clear();
        for (const QString &table : {QStringLiteral("类别"), QStringLiteral("笔记")})
            fieldsOf(table);
    } catch (...) {
        db.close();
        throw;
    }
}

void Connection::close()
{
    m_searchIndex->detach();
    m_statements.clear();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::database(m_connectionName, false).close();
}

QStringList Connection::fieldsOf(const QString &table)
{
    auto it = m_fields.constFind(table);
    if (it != m_fields.constEnd())
        return *it;
    const QString sql = QStringLiteral("SELECT * FROM \"%1\" LIMIT 0").arg(table);
    QStringList fields;
    if (isPostgresql()) {
        fields = runPostgresql(sql).fieldNames();
        fields.removeAll(hiddenKey());
    } else {
        const QSqlRecord record = run(sql).record();
        for (int i = 0; i < record.count(); ++i)
            if (record.fieldName(i) != hiddenKey())
                fields << record.fieldName(i);
    }
    m_fields.insert(table, fields);
    return fields;
}

QSqlQuery Connection::run(const QString &sql, const QVariantList &values)
{
    ensureOpen();
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(query.lastError());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        fail(query.lastError());
    m_searchIndex->statementRan();
    return query;
}

PostgresQuery Connection::runPostgresql(const QString &sql, const QVariantList &values)
{
    ensureOpen();
    PGconn *connection = postgresqlHandle();
    try {
        return PostgresQuery(connection, sql, values, &m_session);
    } catch (const Failure &) {
        // Lost on the way, or given up on: the next command connects
        // again, and the server rolls back what this one left open.
        if (PQstatus(connection) != CONNECTION_OK || m_session.lostConnection())
            close();
        throw;
    }
}

qint64 Connection::change(const QString &sql, const QVariantList &values)
{
    if (isPostgresql())
        return runPostgresql(sql, values).rowsAffected();
    return run(sql, values).numRowsAffected();
}

qint64 Connection::insertRow(const QString &sql, const QVariantList &values)
{
    if (isPostgresql()) {
        PostgresQuery query = runPostgresql(sql + QStringLiteral(" RETURNING \"%1\"").arg(hiddenKey()), values);
        query.next();
        return query.integer(0);
    }
    return run(sql, values).lastInsertId().toLongLong();
}

sqlite3 *Connection::handle()
{
    ensureOpen();
    const QVariant handle = QSqlDatabase::database(m_connectionName, false).driver()->handle();
    Q_ASSERT(qstrcmp(handle.typeName(), "sqlite3*") == 0);
    return *static_cast<sqlite3 *const *>(handle.constData());
}

void Connection::beginImmediate()
{
    if (!isPostgresql()) {
        run(QStringLiteral("BEGIN IMMEDIATE"));
        return;
    }
    runPostgresql(QStringLiteral("BEGIN"));
    try {
        runPostgresql(QStringLiteral("LOCK TABLE \"类别\", \"笔记\" IN SHARE ROW EXCLUSIVE MODE"));
    } catch (...) {
        rollback();
        throw;
    }
}

void Connection::commit()
{
    if (isPostgresql())
        runPostgresql(QStringLiteral("COMMIT"));
    else
        run(QStringLiteral("COMMIT"));
}

void Connection::rollback()
{
    if (!isOpen())
        return;
    if (isPostgresql()) {
        // Within the session's bound: a rollback that fails leaves the
        // connection closed, which rolls back too.
        try {
            runPostgresql(QStringLiteral("ROLLBACK"));
        } catch (const Failure &) {
            close();
        }
    } else {
        QSqlQuery(QSqlDatabase::database(m_connectionName, false)).exec(QStringLiteral("ROLLBACK"));
    }
}

void Connection::fail(const QSqlError &error) const
{
    throw Failure(engineMessage(error));
}
