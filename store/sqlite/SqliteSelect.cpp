/*
 * Runs selects through SQLite's C interface. SqliteStatements keeps at most one idle prepared
 * statement per SQL text, for up to 16 texts. SqliteSelect takes a statement, binds its values,
 * steps through rows, and gives the statement back when it is destroyed, or at once if binding
 * throws.
 */
#include "store/sqlite/SqliteSelect.h"

#include "common/Failure.h"

#include <QDateTime>

#include <sqlite3.h>

namespace {

// More distinct texts than this are prepared for each use.
constexpr qsizetype keptStatements = 16;

QString engineMessage(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db)).trimmed();
}

// As QSqlQuery judges a bound value to be no value.
bool isNull(const QVariant &value)
{
    // A QVariant holding a null QString binds as NULL, while an empty but non-null string binds as
    // the text ''; invalid dates and times also bind as NULL.
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString().isNull();
    case QMetaType::QByteArray: return value.toByteArray().isNull();
    case QMetaType::QDate: return !value.toDate().isValid();
    case QMetaType::QTime: return !value.toTime().isValid();
    case QMetaType::QDateTime: return !value.toDateTime().isValid();
    default: return false;
    }
}

}

sqlite3_stmt *SqliteStatements::take(sqlite3 *db, const QString &sql)
{
    // Taking removes the statement from the hash, so two selects open on the same text never share
    // one; the second prepares its own.
    if (sqlite3_stmt *idle = m_idle.take(sql))
        return idle;
    const QByteArray text = sql.toUtf8();
    const char *tail = nullptr;
    sqlite3_stmt *statement = nullptr;
    const int result = sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                                          &statement, &tail);
    if (result != SQLITE_OK) {
        sqlite3_finalize(statement);
        throw Failure(engineMessage(db));
    }
    // A null statement (empty or comment-only text) or a non-blank tail is refused; "SELECT 1;
    // SELECT 2" leaves "SELECT 2" behind and throws, while "SELECT 1; " passes.
    if (!statement || !QByteArrayView(tail, text.constEnd() - tail).trimmed().isEmpty()) {
        sqlite3_finalize(statement);
        throw Failure(QStringLiteral("Only one sql statement allowed"));
    }
    return statement;
}

void SqliteStatements::giveBack(const QString &sql, sqlite3_stmt *statement)
{
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    // A second copy of a text already kept, or any text past the 16th, is finalized instead of
    // cached.
    if (m_idle.contains(sql) || m_idle.size() >= keptStatements)
        sqlite3_finalize(statement);
    else
        m_idle.insert(sql, statement);
}

void SqliteStatements::clear()
{
    // Only idle statements are finalized; those currently taken by a select are not in the hash.
    for (sqlite3_stmt *statement : std::as_const(m_idle))
        sqlite3_finalize(statement);
    m_idle.clear();
}

SqliteSelect::SqliteSelect(sqlite3 *db, SqliteStatements &statements, const QString &sql, const QVariantList &values)
    : m_statements(statements), m_sql(sql), m_db(db)
{
    m_statement = m_statements.take(m_db, m_sql);
    // A throwing constructor never runs the destructor, so the catch gives the statement back
    // before rethrowing.
    try {
        // Two placeholders with one value throw here before anything is bound.
        if (sqlite3_bind_parameter_count(m_statement) != values.size())
            throw Failure(QStringLiteral("Parameter count mismatch"));
        for (int i = 0; i < values.size(); ++i)
            bind(i + 1, values[i]);
    } catch (...) {
        m_statements.giveBack(m_sql, m_statement);
        throw;
    }
}

SqliteSelect::~SqliteSelect()
{
    if (m_statement)
        m_statements.giveBack(m_sql, m_statement);
}

bool SqliteSelect::next()
{
    const int result = sqlite3_step(m_statement);
    // Errors such as a busy lock throw with the engine's message; DONE returns false.
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        fail();
    return result == SQLITE_ROW;
}

qint64 SqliteSelect::integer(int column) const
{
    // No type check: SQLite converts the column's value to an integer itself.
    return sqlite3_column_int64(m_statement, column);
}

QVariant SqliteSelect::value(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(m_statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, column);
    case SQLITE_TEXT:
        return decoded(reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column)),
                       sqlite3_column_bytes(m_statement, column));
    case SQLITE_BLOB: {
        // An empty blob has no bytes to point at, yet is a value, not none.
        const void *bytes = sqlite3_column_blob(m_statement, column);
        // SQLite returns no pointer for a zero-length blob; "" keeps the QByteArray non-null, so
        // the QVariant is not null.
        return QByteArray(bytes ? static_cast<const char *>(bytes) : "", sqlite3_column_bytes(m_statement, column));
    }
    default:
        return QVariant();
    }
}

std::optional<QByteArrayView> SqliteSelect::text(int column)
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_TEXT: {
        // The pointer first, then its length, as the engine asks.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return QByteArrayView(text, sqlite3_column_bytes(m_statement, column));
    }
    default:
        break;
    }
    // Integers, floats and blobs are converted through QVariant, e.g. 42 becomes "42". The bytes
    // stay in m_converted, so the view is valid until the next call of text().
    const QVariant other = value(column);
    if (other.isNull())
        return std::nullopt;
    m_converted = other.toString().toUtf8();
    return QByteArrayView(m_converted);
}

void SqliteSelect::bind(int index, const QVariant &value)
{
    int result = SQLITE_OK;
    if (isNull(value)) {
        result = sqlite3_bind_null(m_statement, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::Bool:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            // Bool binds as 0 or 1; UInt fits in 64 bits unchanged.
            result = sqlite3_bind_int64(m_statement, index, value.toLongLong());
            break;
        case QMetaType::Double:
            result = sqlite3_bind_double(m_statement, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since `bytes` ends with this case.
            result = sqlite3_bind_blob(m_statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Every other type, dates and strings among them, binds as the UTF-8 of its
            // toString().
            const QByteArray text = value.toString().toUtf8();
            result = sqlite3_bind_text(m_statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (result != SQLITE_OK)
        fail();
}

void SqliteSelect::fail() const
{
    throw Failure(engineMessage(m_db));
}
