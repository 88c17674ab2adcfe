/*
 * Sends the note store's reload and search statements over a libpq connection of its own, so their
 * cost can be measured apart from the store. Every statement goes through exec, which sends up to
 * two text parameters in one PQexecParams call, owns the PGresult and throws Failure on any status
 * but rows or command done. reload and search add each key read, and the first and last byte of
 * each title, to m_touched, a running checksum that touched() reports.
 */
#include "bench/PostgresqlFloor.h"

#include "bench/BenchSupport.h"
#include "store/postgresql/ConnectOptions.h"

#include <libpq-fe.h>

#include <memory>
#include <vector>

// Clears the PGresult with PQclear when the Result is destroyed, which also happens when exec
// throws.
struct PostgresqlFloor::Result {
    std::unique_ptr<PGresult, void (*)(PGresult *)> rows{nullptr, &PQclear};
};

PostgresqlFloor::PostgresqlFloor(const QString &uri)
{
    // The store's own reading of the address, in libpq's keyword form.
    QString options = postgresqlConnectOptions(uri);
    // The store's options are separated by semicolons, while libpq's conninfo string separates
    // keyword=value pairs with spaces.
    options.replace(QLatin1Char(';'), QLatin1Char(' '));
    m_connection = PQconnectdb(options.toUtf8().constData());
    if (PQstatus(m_connection) != CONNECTION_OK)
        throw Failure(QString::fromUtf8(PQerrorMessage(m_connection)).trimmed());
    exec("SET extra_float_digits = 1");
    // The search's floor is the plain scan, whatever indexes the database
    // has (an earlier version's trigram indexes, say).
    exec("SET enable_bitmapscan = off");
    // With bitmap and index scans off, the planner falls back to sequential scans.
    exec("SET enable_indexscan = off");
}

PostgresqlFloor::~PostgresqlFloor()
{
    PQfinish(m_connection);
}

PostgresqlFloor::Result PostgresqlFloor::exec(const char *sql, const QByteArray *value, const QByteArray *second)
{
    const char *values[2] = {value ? value->constData() : nullptr, second ? second->constData() : nullptr};
    Result result;
    // The parameter count follows the pointers given: two when second is set, one for value alone,
    // none otherwise. Types are left to the server, and results come back as text.
    result.rows.reset(PQexecParams(m_connection, sql, second ? 2 : value ? 1 : 0, nullptr, values, nullptr,
                                   nullptr, 0));
    const ExecStatusType status = PQresultStatus(result.rows.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        throw Failure(QString::fromUtf8(PQerrorMessage(m_connection)).trimmed());
    return result;
}

PostgresqlFloor::ReloadCounts PostgresqlFloor::reload()
{
    const char *categories = R"(SELECT "编号","类别" FROM "类别" ORDER BY "编号")";
    // Orders titles by byte value (collate "C") and then by key, so the order does not depend on
    // the database's locale.
    const char *titles = R"(SELECT "编号","标题" FROM "笔记" where 类别=$1 order by 标题 collate "C", 编号)";
    ReloadCounts counts;
    const Result names = exec(categories);
    counts.categories = PQntuples(names.rows.get());
    for (int i = 0; i < counts.categories; ++i) {
        const QByteArray name(PQgetvalue(names.rows.get(), i, 1), PQgetlength(names.rows.get(), i, 1));
        const Result found = exec(titles, &name);
        for (int row = 0; row < PQntuples(found.rows.get()); ++row) {
            // Keys arrive as text and are parsed before being added to the checksum.
            m_touched += QByteArray(PQgetvalue(found.rows.get(), row, 0)).toULongLong();
            const char *title = PQgetvalue(found.rows.get(), row, 1);
            const int bytes = PQgetlength(found.rows.get(), row, 1);
            if (bytes > 0)
                m_touched += uchar(title[0]) + uchar(title[bytes - 1]);
            ++counts.titles;
        }
    }
    // Reads the category table a second time and discards its rows, repeating the reload's
    // sequence.
    exec(categories);
    const Result count = exec(R"(SELECT count(*) FROM "笔记")");
    counts.notes = QByteArray(PQgetvalue(count.rows.get(), 0, 0)).toLongLong();
    return counts;
}

qint64 PostgresqlFloor::search(const QString &keyword, std::vector<Row> *kept)
{
    // For keyword 春_秋 the pattern is %春_秋%. With escape '' nothing is escaped, so a _ or % typed
    // in the keyword stays a wildcard.
    const QByteArray pattern = (QLatin1Char('%') + keyword + QLatin1Char('%')).toUtf8();
    const Result found = exec(R"(SELECT "编号","标题" FROM "笔记" where (lower(标题 collate "C") like lower($1 collate "C") escape '')or(lower(内容 collate "C") like lower($2 collate "C") escape '') order by 编号)",
                              &pattern, &pattern);
    const int rows = PQntuples(found.rows.get());
    for (int row = 0; row < rows; ++row) {
        m_touched += QByteArray(PQgetvalue(found.rows.get(), row, 0)).toULongLong();
        const char *title = PQgetvalue(found.rows.get(), row, 1);
        const int bytes = PQgetlength(found.rows.get(), row, 1);
        if (bytes > 0)
            m_touched += uchar(title[0]) + uchar(title[bytes - 1]);
        if (kept)
            kept->push_back({QByteArray(PQgetvalue(found.rows.get(), row, 0)).toLongLong(),
                             PQgetisnull(found.rows.get(), row, 1) ? std::nullopt
                                                                    : std::optional(QString::fromUtf8(title, bytes))});
    }
    return rows;
}
