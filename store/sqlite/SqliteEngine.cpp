#include "store/sqlite/SqliteEngine.h"

#include "common/Failure.h"
#include "store/FoundNotes.h"
#include "store/LegacyNotesFile.h"

#include <QDir>
#include <QScopeGuard>
#include <QTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

#include <linux/magic.h>
#include <sqlite3.h>
#include <sys/vfs.h>

#include <algorithm>

namespace {

// How long a command waits for another program's lock before it fails with
// "database is locked".
constexpr qint64 lockWaitMs = 10000;
// How long a command waits for the lock before the search index's upkeep,
// if that is what holds it, gives the file up: longer than most of its
// transactions last, so that little of its work is undone.
constexpr qint64 indexYieldMs = 200;

// Waits for another program's lock in steps of a millisecond. SQLite's own
// busy timeout sleeps ever longer, up to 100 ms a step: a second running copy
// that writes steadily takes the lock back in each of those sleeps, so that a
// waiting copy could fail after its whole timeout while the file was free
// most of the time.
int waitForLock(void *context, int attempt)
{
    auto &wait = *static_cast<SqliteEngine::LockWait *>(context);
    if (attempt == 0) {
        wait.waited.start();
        wait.indexAsked = false;
    }
    if (wait.waited.hasExpired(lockWaitMs))
        return 0;
    if (!wait.indexAsked && wait.waited.hasExpired(indexYieldMs)) {
        wait.indexAsked = true;
        wait.index->yieldFile();
    }
    sqlite3_sleep(1);
    return 1;
}

// Up to the most the system's engine maps (2 GB less 64 KB); beyond it, the
// file is read as before.
constexpr qint64 mappedBytes = 0x7fff0000;

// Whether the file is read through a memory map: quicker for a search that
// reads much of the file, since no page is copied through a system call.
// Only on a local disk of a Linux file system: a read that fails in a
// mapped file ends the program (SIGBUS) where it would otherwise fail with
// a message, and that is what a network share that drops, a FUSE file
// system or a USB stick pulled out does. Writes never go through the map.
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

bool isBusy(int error)
{
    return error == SQLITE_BUSY || error == SQLITE_LOCKED;
}

// For reads nobody asked for, done while the window is idle: another
// program's lock fails them at once, and they are left undone, where a
// command would hold the window for up to lockWaitMs waiting for it.
class WithoutLockWait {
public:
    WithoutLockWait(sqlite3 *db, SqliteEngine::LockWait *wait) : m_db(db), m_wait(wait)
    {
        sqlite3_busy_handler(m_db, nullptr, nullptr);
    }
    ~WithoutLockWait() { sqlite3_busy_handler(m_db, &waitForLock, m_wait); }
    WithoutLockWait(const WithoutLockWait &) = delete;
    WithoutLockWait &operator=(const WithoutLockWait &) = delete;

private:
    sqlite3 *m_db;
    SqliteEngine::LockWait *m_wait;
};

}

SqliteEngine::SqliteEngine(QString fileName)
    : m_fileName(std::move(fileName)), m_driver(QStringLiteral("QSQLITE"))
{
    // Once the window has nothing else to do.
    QObject::connect(&m_searchIndex, &NoteIndex::readyChanged, &m_searchIndex, [this](bool ready) {
        if (ready)
            QTimer::singleShot(0, &m_searchIndex, [this] { warmSearch(); });
    });
}

SqliteEngine::~SqliteEngine()
{
    close();
}

bool SqliteEngine::isOpen() const
{
    return m_driver.isOpen();
}

void SqliteEngine::ensureOpen()
{
    if (!isOpen())
        open();
}

void SqliteEngine::open()
{
    QSqlDatabase db = m_driver.database();
    // mode=rw: a missing file is an error, never silently created.
    const QString path = QDir::current().absoluteFilePath(m_fileName);
    QUrl uri = QUrl::fromLocalFile(path);
    uri.setQuery(QStringLiteral("mode=rw"));
    db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db.close();
        refuseLegacyNotesFile(path, m_fileName);
        DriverConnection::fail(error);
    }
    // SQLite opens lazily: read the schema now, so a file that is not a
    // database or lacks the tables fails here and not at the first command.
    // A rollback journal works on network shares, where WAL does not. A
    // write is committed when its journal is removed; EXTRA also syncs the
    // directory then, so a posted row survives even a power cut right after
    // the post returns (FULL leaves the removal to the file system's timing).
    // Every reload reads all of the note table's title indexes, which grow
    // with the notes: a page cache that holds them reads them from the file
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
        refuseLegacyNotesFile(path, m_fileName);
        throw;
    }
    ++m_openings;
    m_readerStatements.clear();
    m_searchIndex.attach(handle(), path);
}

void SqliteEngine::close()
{
    m_readerStatements.clear();
    m_searchIndex.detach();
    m_statements.clear();
    m_driver.close();
}

QStringList SqliteEngine::fieldsOf(const QString &table)
{
    auto it = m_fields.constFind(table);
    if (it != m_fields.constEnd())
        return *it;
    const QSqlRecord record = run(QStringLiteral("SELECT * FROM \"%1\" LIMIT 0").arg(table)).record();
    QStringList fields;
    for (int i = 0; i < record.count(); ++i)
        if (record.fieldName(i) != hiddenKey())
            fields << record.fieldName(i);
    m_fields.insert(table, fields);
    return fields;
}

QSqlQuery SqliteEngine::run(const QString &sql, const QVariantList &values)
{
    ensureOpen();
    QSqlQuery query(m_driver.database());
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        DriverConnection::fail(query.lastError());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        DriverConnection::fail(query.lastError());
    m_searchIndex.statementRan();
    return query;
}

qint64 SqliteEngine::change(const QString &sql, const QVariantList &values)
{
    return run(sql, values).numRowsAffected();
}

qint64 SqliteEngine::insertRow(const QString &sql, const QVariantList &values)
{
    return run(sql, values).lastInsertId().toLongLong();
}

std::unique_ptr<RowCursor> SqliteEngine::select(const QString &sql, const QVariantList &values)
{
    return std::make_unique<SqliteSelect>(handle(), m_statements, sql, values);
}

sqlite3 *SqliteEngine::handle()
{
    ensureOpen();
    return openHandle();
}

sqlite3 *SqliteEngine::openHandle() const
{
    if (!isOpen())
        return nullptr;
    const QVariant handle = m_driver.database().driver()->handle();
    Q_ASSERT(qstrcmp(handle.typeName(), "sqlite3*") == 0);
    return *static_cast<sqlite3 *const *>(handle.constData());
}

void SqliteEngine::beginImmediate()
{
    run(QStringLiteral("BEGIN IMMEDIATE"));
}

void SqliteEngine::commit()
{
    run(QStringLiteral("COMMIT"));
}

void SqliteEngine::rollback()
{
    if (isOpen())
        QSqlQuery(m_driver.database()).exec(QStringLiteral("ROLLBACK"));
}

const NoteDialect &SqliteEngine::dialect() const
{
    static const NoteDialect dialect{
        QStringLiteral(" AND %1 IS ?"),
        QStringLiteral("select * from 笔记 where 类别=?"),
        // All rows share the category it orders by: the titles come in the
        // order of the index the engine reads them from, by title.
        QStringLiteral("select * from 笔记 where 类别=? order by 类别"),
        QStringLiteral("select * from 笔记 where 标题=?"),
        QStringLiteral("select * from 类别 where 类别=?"),
        QStringLiteral("update 笔记 Set 类别=? where 类别=?"),
    };
    return dialect;
}

void SqliteEngine::findNotes(const QString &keyword, FoundNotes &found)
{
    const SearchIndex::Statement statement = m_searchIndex.statementFor(keyword);
    try {
        if (!statement.usesIndex || !readDecided(keyword, found))
            found.readFrom(*select(statement.sql, statement.values));
    } catch (const Failure &) {
        found.clear();
        sqlite3 *db = openHandle();
        if (!statement.usesIndex || !db || isBusy(sqlite3_errcode(db) & 0xFF))
            throw;
        m_searchIndex.rebuild();
        const SearchIndex::Statement scan = SearchIndex::scanStatement(keyword);
        found.readFrom(*select(scan.sql, scan.values));
    }
    m_searchIndex.searched();
}

bool SqliteEngine::readDecided(const QString &keyword, FoundNotes &found)
{
    // The index's answer and the titles read with it come from one
    // snapshot of the file.
    sqlite3 *db = handle();
    const bool ownTransaction = sqlite3_get_autocommit(db) != 0;
    if (ownTransaction)
        run(QStringLiteral("BEGIN"));
    const auto end = qScopeGuard([&] {
        if (ownTransaction && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    std::vector<qint64> &keys = found.keysToFill();
    switch (m_searchIndex.findKeys(keyword, keys)) {
    case SearchIndex::Answer::Statement:
        return false;
    case SearchIndex::Answer::Scan: {
        const SearchIndex::Statement scan = SearchIndex::filteredScanStatement(keyword);
        found.readFrom(*select(scan.sql, scan.values));
        return true;
    }
    case SearchIndex::Answer::Keys:
        break;
    }
    // From the title index of a file made by this program; a full read of
    // the notes on an older file that lacks it.
    const qsizetype firstWithoutTitle = FoundNotes::firstWithoutTitleIn(
        keys, *select(QStringLiteral("select 编号 from 笔记 where 标题 is null order by 编号"), {}));
    FoundNotes::Titles first;
    readTitles(std::span<const qint64>(keys.data(), std::min(keys.size(), size_t(FoundNotes::titleBlock))), first);
    found.setTitles(std::move(first), firstWithoutTitle,
                    [this, alive = std::weak_ptr<const char>(m_alive), opening = m_openings](
                        std::span<const qint64> block, FoundNotes::Titles &into) {
                        // Never from a file opened again since: it may be another
                        // one. A block left unread is asked for again, and shows
                        // nothing meanwhile.
                        if (!alive.expired() && isOpen() && m_openings == opening)
                            readTitles(block, into);
                    });
    return true;
}

void SqliteEngine::warmSearch()
{
    if (!isOpen() || !m_searchIndex.isReady())
        return;
    // The first search of a process paid three times what the next ones
    // did: the full-text table's connection, its structure and the
    // statements, which every later search finds ready. A keyword nobody
    // types (two characters for private use) runs the whole way once, in a
    // few milliseconds.
    FoundNotes found;
    try {
        const WithoutLockWait idle(handle(), &m_lockWait);
        readDecided(QStringLiteral("\uE000\uE001"), found);
    } catch (const Failure &) {
        // The user's own search reports what is wrong with the file, or
        // waits for the other program's lock.
        return;
    }
    m_searchIndex.fillReaderCache();
}

void SqliteEngine::readTitles(std::span<const qint64> keys, FoundNotes::Titles &into)
{
    if (keys.empty())
        return;
    // Through the search index's reader, where its pages are read without
    // the memory map's page faults, and kept when another connection
    // writes, the index's own maintainer too, where the engine lets go of
    // the whole map. The titles of the first rows come from the search's
    // snapshot.
    const SnapshotReader::Shared reader = m_searchIndex.reader();
    sqlite3 *db = reader.handle() ? reader.handle() : handle();
    SqliteStatements &statements = reader.handle() ? m_readerStatements : m_statements;
    const auto select = [&](const QString &sql, const QVariantList &values) {
        return std::make_unique<SqliteSelect>(db, statements, sql, values);
    };
    // A block of close keys (most of the notes hold a common character) is
    // read in one walk; scattered keys one by one.
    const qint64 first = keys.front();
    const qint64 last = keys.back();
    if (last - first < 4 * qint64(keys.size())) {
        const std::unique_ptr<RowCursor> titles = select(
            QStringLiteral("select 编号, 标题 from 笔记 where 编号 >= ? and 编号 <= ? order by 编号"), {first, last});
        size_t at = 0;
        while (at < keys.size() && titles->next()) {
            const qint64 key = titles->integer(0);
            // A note gone since the search has no title.
            for (; at < keys.size() && keys[at] < key; ++at)
                into.append(std::nullopt);
            if (at < keys.size() && keys[at] == key) {
                into.append(titles->text(1));
                ++at;
            }
        }
        for (; at < keys.size(); ++at)
            into.append(std::nullopt);
        return;
    }
    // As a range, the key is looked up in the search index's (编号, 标题)
    // index, where a page holds the titles of about seventy notes, not in
    // the notes, one page each: the first search of a process paid a first
    // read of a page for every title.
    for (const qint64 key : keys) {
        const std::unique_ptr<RowCursor> title =
            select(QStringLiteral("select 标题 from 笔记 where 编号 >= ? and 编号 <= ?"), {key, key});
        into.append(title->next() ? title->text(0) : std::nullopt);
    }
}
