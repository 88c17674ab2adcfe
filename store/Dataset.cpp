#include "store/Dataset.h"

#include "store/Connection.h"
#include "store/DateTimeValue.h"
#include "store/EngineSelect.h"
#include "store/Failure.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace {

const QString nullToString = QStringLiteral("Could not convert variant of type (Null) into type (String)");
const QString nullToDouble = QStringLiteral("Could not convert variant of type (Null) into type (Double)");

// Long-text fields: one without a value reads as empty text.
bool isLongText(const QString &field)
{
    return field == QStringLiteral("内容");
}

QString quoted(const QString &identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

const QRegularExpression &selectStar()
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*select\s+\*\s+from\s+(\S+)(.*)$)"),
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::DotMatchesEverythingOption);
    return re;
}

}

Dataset::Dataset(Connection &connection, QString name, Kind kind, QString table)
    : m_connection(connection), m_name(std::move(name)), m_kind(kind), m_table(std::move(table))
{
}

void Dataset::fail(const QString &what) const
{
    throw Failure(m_name + QStringLiteral(": ") + what);
}

void Dataset::requireOpen() const
{
    if (m_state == State::Closed)
        fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void Dataset::setStatement(const QString &sql, const QVariantList &values)
{
    close();
    m_values = values;
    // The tree sets the same statement once per category with new values.
    if (m_hasStatement && sql == m_sql)
        return;
    m_hasStatement = true;
    m_sql = sql;
    const auto match = selectStar().match(sql);
    m_table = match.hasMatch() ? match.captured(1) : QString();
    m_selectRest = match.hasMatch() ? std::optional(match.captured(2)) : std::nullopt;
}

QString Dataset::selectFrom(const QString &columns, bool rows) const
{
    // A table's rows come in the order they were stored, whatever index the
    // engine would rather scan; a count needs no order.
    if (m_kind == Kind::Table && rows)
        return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
            .arg(columns, quoted(m_table), quoted(Connection::hiddenKey()));
    if (m_kind == Kind::Table)
        return QStringLiteral("SELECT %1 FROM %2").arg(columns, quoted(m_table));
    if (!m_selectRest) // not a select of this store's form: let the engine judge it
        return m_sql;
    return QStringLiteral("SELECT %1 FROM %2%3").arg(columns, quoted(m_table), *m_selectRest);
}

void Dataset::open()
{
    if (m_state != State::Closed)
        return;
    const QStringList fields = m_connection.fieldsOf(m_table);
    QVector<Row> rows = std::move(m_rows); // empty, with the room close kept
    int unread = 0;
    if (m_countOnly) {
        QSqlQuery query = m_connection.run(selectFrom(QStringLiteral("count(*)"), false), m_values);
        unread = query.next() ? query.value(0).toInt() : 0;
    } else {
        const QStringList read = m_readFields.isEmpty() ? fields : m_readFields;
        QStringList columns{quoted(Connection::hiddenKey())};
        QVector<int> slots;
        for (const QString &field : read) {
            columns << quoted(field);
            slots << fields.indexOf(field);
        }
        // Values are read into flat lists first and the rows built once at
        // their count: a list of rows growing row by row moves every row
        // again each time it grows, which dominated a search with 240,000
        // results.
        QVector<qint64> keys;
        QVector<QVariant> values;
        EngineSelect select(m_connection, selectFrom(columns.join(QLatin1Char(','))), m_values);
        while (select.next()) {
            keys.push_back(select.integer(0));
            for (int i = 0; i < slots.size(); ++i)
                values.push_back(select.value(i + 1));
        }
        rows.reserve(rows.size() + keys.size());
        for (qsizetype r = 0; r < keys.size(); ++r) {
            Row &row = rows.emplace_back();
            row.key = keys[r];
            row.values.resize(fields.size());
            for (int i = 0; i < slots.size(); ++i)
                row.values[slots[i]] = std::move(values[r * slots.size() + i]);
        }
    }
    m_fields = fields;
    m_rows = std::move(rows);
    m_unreadRows = unread;
    m_postedKeys.clear();
    m_state = State::Browsing;
    m_current = rowCount() > 0 ? 0 : -1;
}

void Dataset::close()
{
    m_state = State::Closed;
    m_fields.clear();
    // The tree opens a dataset once per category: the room of a modest
    // result is kept for the next open, that of a large one is given back.
    if (m_rows.capacity() > 1024)
        m_rows = {};
    else
        m_rows.clear();
    m_unreadRows = 0;
    m_postedKeys.clear();
    m_current = -1;
    m_pending.clear();
    m_written.clear();
}

void Dataset::reread()
{
    close();
    open();
}

void Dataset::first()
{
    requireOpen();
    m_current = rowCount() > 0 ? 0 : -1;
}

void Dataset::next()
{
    requireOpen();
    if (m_current + 1 < rowCount())
        ++m_current;
}

int Dataset::rowCount() const
{
    requireOpen();
    return m_unreadRows + m_rows.size();
}

void Dataset::loadUnreadRows()
{
    // Only a count-only dataset has unread rows. The rows it posted itself
    // are already held after them and are not taken twice.
    QSqlQuery query = m_connection.run(selectFrom(quoted(Connection::hiddenKey())), m_values);
    QVector<Row> rows;
    while (query.next()) {
        const qint64 key = query.value(0).toLongLong();
        if (!m_postedKeys.contains(key))
            rows.push_back(Row{key, Row::Values(m_fields.size())});
    }
    rows.resize(qMin<qsizetype>(rows.size(), m_unreadRows));
    m_current += rows.size() - m_unreadRows;
    m_rows = rows + m_rows;
    m_unreadRows = 0;
}

Dataset::Row &Dataset::rowAt(int index)
{
    if (index < m_unreadRows) {
        loadUnreadRows();
        return m_rows[qMin(index, int(m_rows.size()) - 1)];
    }
    return m_rows[index - m_unreadRows];
}

int Dataset::fieldIndex(const QString &field) const
{
    const int index = m_fields.indexOf(field);
    if (index < 0)
        fail(QStringLiteral("Field '%1' not found").arg(field));
    return index;
}

const QVariant &Dataset::fieldValue(const QString &field)
{
    static const QVariant noValue;
    const int index = fieldIndex(field); // a closed dataset has no fields
    if (m_state == State::Editing || m_state == State::Inserting)
        return m_pending[index];
    if (m_current < 0)
        return noValue;
    Row &row = rowAt(m_current);
    if (!row.values[index]) {
        QSqlQuery query = m_connection.run(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
                .arg(quoted(field), quoted(m_table), quoted(Connection::hiddenKey())),
            {row.key});
        row.values[index] = query.next() ? query.value(0) : QVariant();
    }
    return *row.values[index];
}

QString Dataset::fieldText(const QString &field)
{
    const QVariant &value = fieldValue(field);
    if (value.metaType() == QMetaType::fromType<QString>()) // never null: the common case, without a copy
        return *static_cast<const QString *>(value.constData());
    if (value.isNull()) {
        const bool hasRow = m_current >= 0 || m_state == State::Editing || m_state == State::Inserting;
        if (isLongText(field) && hasRow)
            return QStringLiteral("");
        throw Failure(nullToString);
    }
    return value.toString();
}

QDateTime Dataset::fieldDateTime(const QString &field)
{
    const QVariant &value = fieldValue(field);
    if (value.isNull())
        throw Failure(nullToDouble);
    bool ok = false;
    const double days = value.toDouble(&ok);
    if (!ok)
        throw Failure(QStringLiteral("Could not convert variant of type (String) into type (Double)"));
    return DateTimeValue::toDateTime(days);
}

void Dataset::insert()
{
    requireOpen();
    m_pending = QVector<QVariant>(m_fields.size());
    m_written = QVector<bool>(m_fields.size(), false);
    m_state = State::Inserting;
}

void Dataset::edit()
{
    requireOpen();
    if (m_state != State::Browsing)
        return;
    if (m_current < 0)
        fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    m_pending = QVector<QVariant>(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i)
        m_pending[i] = fieldValue(m_fields[i]);
    m_written = QVector<bool>(m_fields.size(), false);
    m_state = State::Editing;
}

void Dataset::setField(const QString &field, const QVariant &value)
{
    if (m_state != State::Editing && m_state != State::Inserting) {
        if (m_state == State::Closed)
            fieldIndex(field);
        fail(QStringLiteral("Dataset not in edit or insert mode"));
    }
    const int index = fieldIndex(field);
    // An empty text is stored as empty text, never as no value.
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        m_pending[index] = QStringLiteral("");
    else if (value.typeId() == QMetaType::QDateTime)
        m_pending[index] = DateTimeValue::fromDateTime(value.toDateTime());
    else
        m_pending[index] = value;
    m_written[index] = true;
}

void Dataset::post()
{
    if (m_state != State::Editing && m_state != State::Inserting) {
        requireOpen();
        fail(QStringLiteral("Dataset not in edit or insert mode"));
    }
    QStringList columns;
    QVariantList values;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_written[i]) {
            columns << quoted(m_fields[i]);
            values << m_pending[i];
        }
    }
    if (m_state == State::Inserting) {
        const QString sql = columns.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(m_table))
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoted(m_table), columns.join(QLatin1Char(',')),
                       QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')));
        QSqlQuery query = m_connection.run(sql, values);
        Row row{query.lastInsertId().toLongLong(), {}};
        for (const QVariant &value : std::as_const(m_pending))
            row.values.push_back(value);
        m_rows.push_back(std::move(row));
        m_postedKeys.push_back(m_rows.back().key);
        m_current = rowCount() - 1;
    } else {
        Row &row = rowAt(m_current);
        if (!columns.isEmpty()) {
            for (QString &column : columns)
                column += QStringLiteral("=?");
            values << row.key;
            QSqlQuery query = m_connection.run(
                QStringLiteral("UPDATE %1 SET %2 WHERE %3=?")
                    .arg(quoted(m_table), columns.join(QLatin1Char(',')), quoted(Connection::hiddenKey())),
                values);
            if (query.numRowsAffected() == 0)
                throw Failure(QStringLiteral(
                    "Row cannot be located for updating. Some values may have been changed since it was last read."));
        }
        for (int i = 0; i < m_fields.size(); ++i)
            row.values[i] = m_pending[i];
    }
    m_pending.clear();
    m_written.clear();
    m_state = State::Browsing;
}

void Dataset::deleteRow()
{
    requireOpen();
    if (m_state == State::Inserting) {
        m_pending.clear();
        m_written.clear();
        m_state = State::Browsing;
        return;
    }
    if (m_current < 0)
        fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    const qint64 key = rowAt(m_current).key;
    const QSqlQuery query = m_connection.run(
        QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(quoted(m_table), quoted(Connection::hiddenKey())),
        {key});
    // A row that another program deleted stays current here: dropping it
    // would make the row after it current, and the next post or delete
    // would change a row that was never loaded as this one.
    if (query.numRowsAffected() == 0)
        throw Failure(QStringLiteral(
            "Row cannot be located for deleting. Some values may have been changed since it was last read."));
    m_pending.clear();
    m_written.clear();
    m_state = State::Browsing;
    m_rows.remove(m_current - m_unreadRows);
    m_postedKeys.removeOne(key);
    if (m_current >= rowCount())
        m_current = rowCount() - 1;
}

void Dataset::execute()
{
    close();
    m_connection.run(m_sql, m_values);
}
