/*
 * Sets up a fresh note database for a test, on SQLite or on the PostgreSQL test cluster, and gives
 * the test a connection of its own to it. The constructor picks the store with onPostgresql(),
 * creates the schema, and opens a connection registered under the name m_connection. It also
 * points the working directory and QUORVANE_DATABASE at the new store. The destructor closes that
 * connection, puts the directory and variable back, and tries to drop the server database. Query
 * helpers all go through rows(), which throws std::runtime_error on any failure, while setup
 * errors throw through failSetup().
 */
#include "tests/support/NoteFile.h"

#include "store/postgresql/ConnectOptions.h"
#include "store/postgresql/PostgresqlSchema.h"
#include "store/sqlite/SqliteSchema.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <stdexcept>

namespace {

// Turns a setup error into a std::runtime_error carrying its text; [[noreturn]] lets callers use
// it where a value would otherwise be returned.
[[noreturn]] void failSetup(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

// The cluster's address, from the directory ctest's fixture started it in.
QString clusterUri()
{
    const QString dir = qEnvironmentVariable("QUORVANE_TEST_CLUSTER");
    QFile file(QDir(dir).filePath(QStringLiteral("uri")));
    if (!file.open(QIODevice::ReadOnly))
        failSetup(QStringLiteral("no PostgreSQL test cluster in %1 (%2): did its start fail? See the test "
                                 "postgresql_cluster_start")
                      .arg(dir, file.errorString()));
    // trimmed() drops surrounding whitespace such as a final newline, which would otherwise end up
    // inside a URI that callers append "/postgres" or a database name to.
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Runs statements on a database of the cluster over a connection of its own.
void runOn(const QString &uri, const QStringList &statements)
{
    // Connections are registered process-wide by name, so a fresh UUID keeps this one apart from
    // m_connection and from any other runOn.
    const QString name = QStringLiteral("cluster-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(postgresqlConnectOptions(uri));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            for (const QString &statement : statements) {
                // Statements run in order and stop at the first failure; nothing here wraps them
                // in a transaction, so the ones before it stay done.
                if (!query.exec(statement)) {
                    error = statement + QStringLiteral(": ") + query.lastError().text();
                    break;
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // Thrown only after removeDatabase, so a failure leaves no registered connection behind.
    if (!error.isEmpty())
        failSetup(QStringLiteral("PostgreSQL test cluster at %1: %2").arg(uri, error));
}

}

bool NoteFile::onPostgresql()
{
    // Any non-empty value selects PostgreSQL; unset or empty means SQLite.
    return !qEnvironmentVariableIsEmpty("QUORVANE_TEST_CLUSTER");
}

QString NoteFile::storedBytes(const QString &column)
{
    // On PostgreSQL convert_to gives the text as UTF-8 bytea; on SQLite the CAST gives the stored
    // bytes. For example, storedBytes("标题") gives "CAST(标题 AS BLOB)" on SQLite.
    return onPostgresql() ? QStringLiteral("convert_to(%1, 'UTF8')").arg(column)
                          : QStringLiteral("CAST(%1 AS BLOB)").arg(column);
}

// The previous directory and variable are read before anything changes them. qgetenv returns a
// null array for an unset variable, which the destructor tells apart from an empty one.
NoteFile::NoteFile()
    : m_previousDir(QDir::currentPath()),
      m_connection(QStringLiteral("notefile-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_previousLocation(qgetenv("QUORVANE_DATABASE"))
{
    if (onPostgresql()) {
        createPostgresqlDatabase();
    } else {
        createNoteDatabase(path());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(path());
        // The program's index keeps up beside the window in its own
        // transactions; a long note takes it seconds in an unoptimised,
        // sanitised build. What the tests write themselves waits for that.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
        if (!db.open())
            failSetup(db.lastError().text());
        // Cleared so that no outer setting points the program away from the file in the working
        // directory.
        qunsetenv("QUORVANE_DATABASE");
    }
    QDir::setCurrent(m_dir.path());
}

void NoteFile::createPostgresqlDatabase()
{
    m_serverUri = clusterUri();
    // Id128 gives 32 hex digits with no braces or hyphens, so the name needs nothing beyond the
    // double quotes below.
    m_databaseName = QStringLiteral("notes_") + QUuid::createUuid().toString(QUuid::Id128);
    // Created from the "postgres" database, since the new one cannot be connected to yet.
    runOn(m_serverUri + QStringLiteral("/postgres"),
          {QStringLiteral("CREATE DATABASE \"%1\"").arg(m_databaseName)});
    // Runs first on runOn's single connection, so it quiets notices from every schema statement
    // after it.
    QStringList schema{QStringLiteral("SET client_min_messages = warning")};
    schema << postgresqlNoteSchema();
    // What refusalTrigger's triggers run: the refusal is their argument.
    schema << QStringLiteral("CREATE FUNCTION refuse_with() RETURNS trigger LANGUAGE plpgsql AS "
                             "$$BEGIN RAISE EXCEPTION USING MESSAGE = TG_ARGV[0]; END$$");
    // m_databaseName is set by now, so location() gives m_serverUri + "/" + m_databaseName rather
    // than the file path.
    runOn(location(), schema);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
    db.setConnectOptions(postgresqlConnectOptions(location()));
    if (!db.open())
        failSetup(db.lastError().text());
    // Set only once the connection has opened, so a failed setup leaves the variable as it was.
    qputenv("QUORVANE_DATABASE", location().toUtf8());
}

void NoteFile::emptyDatabase() const
{
    // Meant for the server. CASCADE also removes refuse_with and every trigger and table made in
    // public, and the second statement leaves an empty public schema.
    exec(QStringLiteral("DROP SCHEMA public CASCADE"));
    exec(QStringLiteral("CREATE SCHEMA public"));
}

NoteFile::~NoteFile()
{
    // database(name, false) does not open the connection, and its temporary is gone before
    // removeDatabase runs.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
    QDir::setCurrent(m_previousDir);
    // A null array means the variable was unset before, so it is unset again rather than set to
    // empty.
    if (m_previousLocation.isNull())
        qunsetenv("QUORVANE_DATABASE");
    else
        qputenv("QUORVANE_DATABASE", m_previousLocation);
    if (!m_databaseName.isEmpty()) {
        try {
            // WITH (FORCE) ends sessions still connected to the database, such as the program's
            // own, so the drop is not refused. Errors are swallowed because a destructor must not
            // throw.
            runOn(m_serverUri + QStringLiteral("/postgres"),
                  {QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_databaseName)});
        } catch (const std::exception &) {
            // The cluster goes with all its databases when the tests end.
        }
    }
}

QString NoteFile::path() const
{
    return m_dir.filePath(QStringLiteral("秘书.mdb"));
}

QString NoteFile::location() const
{
    // Example: on SQLite this is the path of 秘书.mdb in the temporary directory; on PostgreSQL it
    // is the cluster URI, "/" and notes_ followed by the hex name.
    return m_databaseName.isEmpty() ? path() : m_serverUri + QLatin1Char('/') + m_databaseName;
}

QList<QVariantList> NoteFile::rows(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // PostgreSQL prepares no CREATE or DROP: a statement without values
    // runs as it is.
    if (values.isEmpty()) {
        if (!query.exec(sql))
            throw std::runtime_error(query.lastError().text().toStdString());
    } else {
        if (!query.prepare(sql))
            throw std::runtime_error(query.lastError().text().toStdString());
        // Values bind by position, one for each "?" in order.
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec())
            throw std::runtime_error(query.lastError().text().toStdString());
    }
    QList<QVariantList> result;
    while (query.next()) {
        QVariantList row;
        // Every column is taken by position. A statement that returns no rows, such as an INSERT,
        // yields an empty list.
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i);
        result << row;
    }
    return result;
}

void NoteFile::exec(const QString &sql, const QVariantList &values) const
{
    rows(sql, values);
}

QVariant NoteFile::scalar(const QString &sql, const QVariantList &values) const
{
    const auto result = rows(sql, values);
    // First column of the first row; with no rows this is an invalid QVariant, whose toLongLong()
    // is 0.
    return result.isEmpty() ? QVariant() : result.first().value(0);
}

QString NoteFile::refusalTrigger(const QString &name, const QString &when, const QString &table,
                                 const QString &message)
{
    // Arguments are pasted in as given. For example, ("no_add", "BEFORE INSERT", "笔记", "refused")
    // gives "CREATE TRIGGER no_add BEFORE INSERT ON 笔记 BEGIN SELECT RAISE(ABORT, 'refused'); END"
    // on SQLite.
    if (onPostgresql())
        return QStringLiteral("CREATE TRIGGER %1 %2 ON %3 FOR EACH ROW EXECUTE FUNCTION refuse_with('%4')")
            .arg(name, when, table, message);
    return QStringLiteral("CREATE TRIGGER %1 %2 ON %3 BEGIN SELECT RAISE(ABORT, '%4'); END")
        .arg(name, when, table, message);
}

QString NoteFile::dropTrigger(const QString &name, const QString &table)
{
    // On PostgreSQL a trigger belongs to its table, so the table must be named; SQLite names the
    // trigger alone.
    if (onPostgresql())
        return QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table);
    return QStringLiteral("DROP TRIGGER %1").arg(name);
}

void NoteFile::addCategory(const QString &name) const
{
    exec(QStringLiteral("INSERT INTO 类别 (类别) VALUES (?)"), {name});
}

qint64 NoteFile::addNote(const QVariant &category, const QVariant &title, const QVariant &content,
                         const QVariant &date) const
{
    // The bound values follow the column order, which puts date before title and content, unlike
    // the parameter order.
    exec(QStringLiteral("INSERT INTO 笔记 (类别, 日期, 标题, 内容) VALUES (?, ?, ?, ?)"),
         {category, date, title, content});
    // Taken as the new note's number: the largest 编号 once the insert is done.
    return scalar(QStringLiteral("SELECT max(编号) FROM 笔记")).toLongLong();
}
