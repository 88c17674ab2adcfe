/*
 * Copies the categories and notes of an old notes file into an empty PostgreSQL database in one
 * transaction. The source is either a Jet file read through LegacyJetReaderProcess or a SQLite
 * file opened read-only. Both sit behind OldNotes, which gives a table's row count for the
 * progress display and hands each row to a callback. copyTable gathers those rows into multi-row
 * INSERTs sent through the libpq handle taken from the Qt connection. The import takes a lock,
 * checks that the database is empty, creates the schema without its indexes, copies both tables,
 * builds the indexes, compares the counts and only then commits.
 */
#include "tools/import/PostgresqlImport.h"

#include "store/LegacyNotesFile.h"
#include "store/postgresql/ConnectOptions.h"
#include "store/postgresql/PostgresQuery.h"
#include "store/postgresql/PostgresqlSchema.h"
#include "tools/import/LegacyJetReaderProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUuid>

#include <libpq-fe.h>

#include <functional>

namespace {

const QString categoryTable = QStringLiteral("类别");
const QString noteTable = QStringLiteral("笔记");
// Rows sent in one INSERT: a round trip per row would be most of the time.
constexpr int rowsPerStatement = 200;

// A database connection by name, removed with the object.
class NamedDatabase {
public:
    // Each connection gets a fresh UUID name, so several of these can exist at once without
    // clashing.
    explicit NamedDatabase(const QString &driver)
        : m_name(QStringLiteral("import-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase::addDatabase(driver, m_name);
    }
    // database() fetches the connection without opening it. The handle it returns is a temporary
    // that is gone before removeDatabase runs.
    ~NamedDatabase()
    {
        database().close();
        QSqlDatabase::removeDatabase(m_name);
    }
    NamedDatabase(const NamedDatabase &) = delete;
    NamedDatabase &operator=(const NamedDatabase &) = delete;
    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

// The rows of the old file, table by table, whatever its kind.
class OldNotes {
public:
    virtual ~OldNotes() = default;
    virtual qint64 rowCount(const QString &table) = 0;
    virtual void read(const QString &table, const std::function<void(const QVariantList &)> &row) = 0;
};

// A Windows edition's file, read by the Jet reader in a process of its own
// (a damaged file ends that process, not the import); it gives "类别" and
// then "笔记", once each.
class OldJetNotes : public OldNotes {
public:
    explicit OldJetNotes(const QString &path) : m_reader(path) {}
    // The table name only picks which stored count to report; any name but "类别" gets the notes'
    // count.
    qint64 rowCount(const QString &table) override
    {
        return table == categoryTable ? m_reader.storedCategoryRows() : m_reader.storedNoteRows();
    }
    // The table name is ignored: each call reads until the reader's current table ends, so calls
    // must come as "类别" first and then "笔记". The same list is refilled for every row.
    void read(const QString &, const std::function<void(const QVariantList &)> &row) override
    {
        QVariantList values;
        while (m_reader.next(values))
            row(values);
    }

private:
    LegacyJetReaderProcess m_reader;
};

// A notes file of this program, opened read-only: its rows in stored order.
class OldSqliteNotes : public OldNotes {
public:
    explicit OldSqliteNotes(const QString &path) : m_database(QStringLiteral("QSQLITE")), m_path(path)
    {
        if (!QFileInfo(path).isFile())
            throw ImportFailure(QStringLiteral("找不到“%1”。").arg(path));
        QSqlDatabase db = m_database.database();
        // Opening by URI with mode=ro, together with the read-only flag, keeps SQLite from writing
        // the file. The busy timeout lets a file that another process is writing wait up to five
        // seconds.
        QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        uri.setQuery(QStringLiteral("mode=ro"));
        db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            fail(db.lastError());
        // One snapshot for both tables and both passes.
        QSqlQuery(db).exec(QStringLiteral("BEGIN"));
    }
    qint64 rowCount(const QString &table) override
    {
        // Runs inside the transaction begun in the constructor, so the count matches the rows read
        // later.
        QSqlQuery query = select(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table));
        query.next();
        return query.value(0).toLongLong();
    }
    void read(const QString &table, const std::function<void(const QVariantList &)> &row) override
    {
        // The category table yields one column and the note table four, in the order copyTable's
        // column lists name them, with rows in "编号" order.
        const QString columns = table == categoryTable ? QStringLiteral("\"类别\"")
                                                       : QStringLiteral("\"类别\",\"日期\",\"标题\",\"内容\"");
        QSqlQuery query = select(QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY \"编号\"").arg(columns, table));
        QVariantList values;
        while (query.next()) {
            values.clear();
            // Values are copied by position into a list that is cleared for each row.
            for (int i = 0; i < query.record().count(); ++i)
                values << query.value(i);
            row(values);
        }
    }

private:
    // Forward-only, because each result is walked once. A failed statement throws with the file's
    // path.
    QSqlQuery select(const QString &sql)
    {
        QSqlQuery query(m_database.database());
        query.setForwardOnly(true);
        if (!query.exec(sql))
            fail(query.lastError());
        return query;
    }
    [[noreturn]] void fail(const QSqlError &error) const
    {
        throw ImportFailure(QStringLiteral("无法读取“%1”：%2").arg(m_path, error.databaseText().trimmed()));
    }
    NamedDatabase m_database;
    QString m_path;
};

class PostgresqlTarget {
public:
    explicit PostgresqlTarget(const QString &uri) : m_database(QStringLiteral("QPSQL"))
    {
        QSqlDatabase db = m_database.database();
        db.setConnectOptions(postgresqlConnectOptions(uri));
        // An open failure throws only the server's text.
        if (!db.open())
            throw ImportFailure(db.lastError().databaseText().trimmed());
        // The driver's handle is a QVariant holding a PGconn pointer. It is read out so that
        // statements go straight to libpq through PostgresQuery, and it stays valid only while
        // m_database keeps the connection open.
        const QVariant handle = db.driver()->handle();
        m_connection = *static_cast<PGconn *const *>(handle.constData());
    }
    PostgresQuery run(const QString &sql, const QVariantList &values = {})
    {
        return PostgresQuery(m_connection, sql, values);
    }

private:
    NamedDatabase m_database;
    PGconn *m_connection = nullptr;
};

// Returns the number of rows sent, which the caller later checks against the server's own count.
qint64 copyTable(OldNotes &old, PostgresqlTarget &target, const QString &table, const QStringList &columns,
                 ImportProgress &progress)
{
    progress.tableStarted(table, old.rowCount(table));
    // One placeholder group per row, for example "(?,?,?,?)" for the four note columns.
    QString row = QStringLiteral("(") + QStringList(columns.size(), QStringLiteral("?")).join(u',')
                  + QStringLiteral(")");
    QStringList quotedColumns;
    for (const QString &column : columns)
        quotedColumns << QLatin1Char('"') + column + QLatin1Char('"');
    const QString head = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES ").arg(table, quotedColumns.join(u','));
    QVariantList pending;
    int pendingRows = 0;
    qint64 copied = 0;
    // Sends every pending row as one INSERT with one group per row, so a full batch of 200 notes
    // binds 800 values in order. The last short batch goes out in the call after read, and an
    // empty table sends nothing.
    auto flush = [&] {
        if (pendingRows == 0)
            return;
        target.run(head + QStringList(pendingRows, row).join(u','), pending);
        copied += pendingRows;
        progress.rowsCopied(copied);
        pending.clear();
        pendingRows = 0;
    };
    // Values are appended flat, so each row must hold exactly as many values as there are columns,
    // or the values stop lining up with their groups.
    old.read(table, [&](const QVariantList &values) {
        pending += values;
        if (++pendingRows == rowsPerStatement)
            flush();
    });
    flush();
    progress.tableFinished();
    return copied;
}

qint64 countRows(PostgresqlTarget &target, const QString &table)
{
    PostgresQuery query = target.run(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table));
    query.next();
    return query.integer(0);
}

}

ImportReport importIntoPostgresql(const QString &oldPath, const QString &uri, ImportProgress &progress)
{
    try {
        // A password in the address is refused before anything is read.
        postgresqlConnectOptions(uri);
        // The file's kind, not its name, picks the reader; anything not recognised as Jet is taken
        // as SQLite.
        std::unique_ptr<OldNotes> old;
        if (isJetDatabaseFile(oldPath))
            old = std::make_unique<OldJetNotes>(oldPath);
        else
            old = std::make_unique<OldSqliteNotes>(oldPath);

        // The old file is opened before the server is contacted, so a file that cannot be read
        // fails before the database is touched.
        PostgresqlTarget target(uri);
        target.run(QStringLiteral("SET client_min_messages = warning"));
        // Everything from here to COMMIT is one transaction. A throw leaves it uncommitted, and
        // NamedDatabase's destructor closes the connection, which discards it.
        target.run(QStringLiteral("BEGIN"));
        // Taken before the check, so that two imports at once cannot both
        // find the database empty.
        target.run(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('quorvane-import'))"));
        // Only the current schema counts, so note tables in another schema do not mark the
        // database as in use.
        PostgresQuery existing = target.run(
            QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = current_schema() "
                           "AND tablename IN ('类别', '笔记')"));
        existing.next();
        if (existing.integer(0) > 0)
            throw ImportFailure(QStringLiteral("这个数据库中已经有笔记表“类别”或“笔记”，为了不和已有的笔记混在一起，没有导入。"
                                               "请导入一个新建的空数据库。"),
                                databaseInUseStatus);
        // The indexes, the search's filled in one statement, are built once
        // the rows are in: far quicker than growing them row by row, most
        // of all the search's GIN index.
        QStringList indexes;
        // Statements starting with CREATE INDEX, CREATE TRIGGER or INSERT are held back in their
        // schema order until the rows are in. All others, the tables among them, run now.
        for (const QString &statement : postgresqlNoteSchema()) {
            if (statement.startsWith(QLatin1String("CREATE INDEX"), Qt::CaseInsensitive)
                || statement.startsWith(QLatin1String("CREATE TRIGGER"), Qt::CaseInsensitive)
                || statement.startsWith(QLatin1String("INSERT"), Qt::CaseInsensitive))
                indexes << statement;
            else
                target.run(statement);
        }

        ImportReport report;
        // Categories first, then notes: the Jet reader gives its tables only in this order.
        report.categories.read = copyTable(*old, target, categoryTable, {QStringLiteral("类别")}, progress);
        report.notes.read = copyTable(*old, target, noteTable,
                                      {QStringLiteral("类别"), QStringLiteral("日期"), QStringLiteral("标题"),
                                       QStringLiteral("内容")},
                                      progress);
        for (const QString &statement : std::as_const(indexes))
            target.run(statement);
        // Counted inside the still-open transaction, so this is exactly what COMMIT would keep.
        report.categories.written = countRows(target, categoryTable);
        report.notes.written = countRows(target, noteTable);
        if (report.categories.written != report.categories.read || report.notes.written != report.notes.read)
            throw ImportFailure(QStringLiteral("校验失败：读出类别 %1 行、笔记 %2 行，写入的却是类别 %3 行、笔记 %4 行。")
                                    .arg(report.categories.read).arg(report.notes.read)
                                    .arg(report.categories.written).arg(report.notes.written));
        // Gives the planner statistics for the new rows before they are committed.
        target.run(QStringLiteral("ANALYZE \"类别\", \"笔记\""));
        target.run(QStringLiteral("COMMIT"));
        return report;
    } catch (const ImportFailure &) {
        throw;
    } catch (const Failure &failure) {
        throw ImportFailure(failure.message());
    }
}
