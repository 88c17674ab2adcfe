/*
 * Runs one SQL statement through libpq. "?" placeholders are rewritten to $n, and each QVariant is
 * bound as a text parameter. Without a session it blocks in PQexecParams; with one it sends the
 * statement and drains every result, waiting through the session. The whole result is kept and
 * read row by row, starting before the first row: call next() before value(), integer() or text().
 * value() converts by column type: integers to qlonglong, float and numeric to double, bool to
 * bool, and anything else is decoded as text.
 */
#include "store/postgresql/PostgresQuery.h"

#include "common/Failure.h"
#include "store/RowCursor.h"
#include "store/postgresql/PostgresqlSession.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <vector>

namespace {

// Type numbers of the built-in types this store reads (pg_type.oid).
constexpr Oid int2Type = 21, int4Type = 23, int8Type = 20, float4Type = 700, float8Type = 701, numericType = 1700,
              boolType = 16;

bool succeeded(const PGresult *result)
{
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
}

// A null QString counts as SQL NULL even inside a variant that is not itself null.
bool isNull(const QVariant &value)
{
    if (value.isNull())
        return true;
    return value.typeId() == QMetaType::QString && value.toString().isNull();
}

QByteArray parameterText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? "1" : "0";
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return QByteArray::number(value.toLongLong());
    case QMetaType::Double:
        // Seventeen digits bring back the very same double.
        return QByteArray::number(value.toDouble(), 'g', 17);
    default: {
        QByteArray text = value.toString().toUtf8();
        // Parameters are passed as C strings with no lengths, so a zero byte would end the value
        // early. It is refused here instead.
        if (text.contains('\0'))
            throw Failure(QStringLiteral("invalid byte sequence for encoding \"UTF8\": 0x00"));
        return text;
    }
    }
}

}

QByteArray PostgresQuery::numberedParameters(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    // While inside '…' or "…", quote holds the opening character. A doubled quote closes and
    // reopens it, so the state stays right. For example, "a=? and b='?'" becomes "a=$1 and b='?'".
    QChar quote;
    int number = 0;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++number);
            continue;
        }
        out += c;
    }
    return out.toUtf8();
}

PostgresQuery::PostgresQuery(PGconn *connection, const QString &sql, const QVariantList &values,
                             PostgresqlSession *session)
    : m_result(nullptr, &PQclear)
{
    // texts is reserved for every value, so push_back never reallocates. That keeps the constData
    // pointers already stored in pointers valid.
    std::vector<QByteArray> texts;
    std::vector<const char *> pointers;
    texts.reserve(values.size());
    for (const QVariant &value : values) {
        if (isNull(value)) {
            pointers.push_back(nullptr);
        } else {
            texts.push_back(parameterText(value));
            pointers.push_back(texts.back().constData());
        }
    }
    const QByteArray statement = numberedParameters(sql);
    if (!session) {
        // Null types let the server infer each parameter's type; the final 0 asks for the result
        // in text format.
        m_result.reset(PQexecParams(connection, statement.constData(), int(pointers.size()), nullptr,
                                    pointers.data(), nullptr, nullptr, 0));
    } else {
        if (!PQsendQueryParams(connection, statement.constData(), int(pointers.size()), nullptr, pointers.data(),
                               nullptr, nullptr, 0))
            throw Failure(PostgresqlSession::failureMessage(nullptr, connection));
        // One statement gives one result; the first failure is the one
        // to report, and every result is read so that the connection is
        // ready for the next statement.
        for (;;) {
            session->awaitResult(connection);
            PGresult *result = PQgetResult(connection);
            if (!result)
                break;
            // Keeps the first result, unless a result kept so far succeeded and this one failed.
            // The failure then replaces it; every result not kept is freed at once.
            if (!m_result || (succeeded(m_result.get()) && !succeeded(result)))
                m_result.reset(result);
            else
                PQclear(result);
        }
    }
    // No result at all, as when libpq runs out of memory, is reported as a failure too.
    if (!m_result || !succeeded(m_result.get()))
        throw Failure(PostgresqlSession::failureMessage(m_result.get(), connection));
}

bool PostgresQuery::next()
{
    // m_row starts at -1 and stops at rowCount(), so calls to next() past the end stay false.
    if (m_row < rowCount())
        ++m_row;
    return m_row < rowCount();
}

int PostgresQuery::rowCount() const
{
    return PQntuples(m_result.get());
}

qint64 PostgresQuery::integer(int column) const
{
    // Parses the column's text; a null value reads as an empty string and so gives 0.
    return std::strtoll(PQgetvalue(m_result.get(), m_row, column), nullptr, 10);
}

QVariant PostgresQuery::value(int column) const
{
    PGresult *result = m_result.get();
    if (PQgetisnull(result, m_row, column))
        return QVariant();
    const char *text = PQgetvalue(result, m_row, column);
    const int length = PQgetlength(result, m_row, column);
    switch (PQftype(result, column)) {
    case int2Type:
    case int4Type:
    case int8Type:
        return qlonglong(QByteArray(text, length).toLongLong());
    case float4Type:
    case float8Type:
    case numericType:
        return QByteArray(text, length).toDouble();
    case boolType:
        // In text format the server sends a bool as "t" or "f".
        return text[0] == 't';
    default:
        return RowCursor::decoded(text, length);
    }
}

std::optional<QByteArrayView> PostgresQuery::text(int column) const
{
    PGresult *result = m_result.get();
    if (PQgetisnull(result, m_row, column))
        return std::nullopt;
    switch (PQftype(result, column)) {
    case int2Type:
    case int4Type:
    case int8Type:
    case float4Type:
    case float8Type:
    case numericType:
    case boolType:
        // Number and bool columns give none, so a caller has to convert them from value().
        return std::nullopt;
    default:
        return QByteArrayView(PQgetvalue(result, m_row, column), PQgetlength(result, m_row, column));
    }
}

QStringList PostgresQuery::fieldNames() const
{
    QStringList names;
    for (int i = 0; i < PQnfields(m_result.get()); ++i)
        names << QString::fromUtf8(PQfname(m_result.get(), i));
    return names;
}

qint64 PostgresQuery::rowsAffected() const
{
    // PQcmdTuples is empty for statements that report no count, which gives 0.
    return QByteArray(PQcmdTuples(m_result.get())).toLongLong();
}
