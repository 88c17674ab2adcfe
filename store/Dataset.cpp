#include "store/Dataset.h"

#include "store/DateTimeValue.h"
#include "store/NoteEngine.h"
#include "common/Failure.h"

#include <QRegularExpression>

#include <algorithm>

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

// Stored bytes that are no UTF-8 read as U+FFFD: such a text may not be what
// the row holds, so it cannot tell the row apart.
bool mayDifferFromStored(const QVariant &value)
{
    return value.typeId() == QMetaType::QString
           && static_cast<const QString *>(value.constData())->contains(QChar::ReplacementCharacter);
}

const QRegularExpression &selectStar()
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*select\s+\*\s+from\s+(\S+)(.*)$)"),
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::DotMatchesEverythingOption);
    return re;
}

}

Dataset::Dataset(NoteEngine &engine, QString name, Kind kind, QString table)
    : m_engine(engine), m_name(std::move(name)), m_kind(kind), m_table(std::move(table))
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
            .arg(columns, quoted(m_table), quoted(NoteEngine::hiddenKey()));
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
    const QStringList fields = m_engine.fieldsOf(m_table);
    QVector<Row> rows = std::move(m_rows); // empty, with the room close kept
    QVector<qint64> keys = std::move(m_keyOnlyRows);
    if (m_countOnly) {
        // The keys rather than a count: the rows must stay the ones counted
        // here, whatever is written before they are browsed. Unordered, a
        // table's keys come from its smallest index; they are put in stored
        // order only if the rows are built.
        const std::unique_ptr<RowCursor> cursor =
            m_engine.select(selectFrom(quoted(NoteEngine::hiddenKey()), false), m_values);
        RowCursor &select = *cursor;
        while (select.next())
            keys.push_back(select.integer(0));
    } else {
        const QStringList read = m_readFields.isEmpty() ? fields : m_readFields;
        QStringList columns{quoted(NoteEngine::hiddenKey())};
        QVector<int> slots;
        for (const QString &field : read) {
            columns << quoted(field);
            slots << fields.indexOf(field);
        }
        const std::unique_ptr<RowCursor> cursor = m_engine.select(selectFrom(columns.join(QLatin1Char(','))), m_values);
        RowCursor &select = *cursor;
        const auto newRow = [&](qint64 key) -> Row & {
            Row &row = rows.emplace_back();
            row.key = key;
            row.values.resize(fields.size());
            return row;
        };
        // A modest result goes straight into the list, which keeps its room
        // between opens. The rest of a large one is read into flat lists and
        // its rows built once at their count: a list of rows growing row by
        // row moves every row again each time it grows, a large share of a
        // search with very many results.
        const qsizetype direct = std::max<qsizetype>(rows.capacity(), 1024);
        bool more = false;
        while (rows.size() < direct && (more = select.next())) {
            Row &row = newRow(select.integer(0));
            for (int i = 0; i < slots.size(); ++i)
                row.values[slots[i]] = select.value(i + 1);
        }
        QVector<qint64> moreKeys;
        QVector<QVariant> moreValues;
        while (more && select.next()) {
            moreKeys.push_back(select.integer(0));
            for (int i = 0; i < slots.size(); ++i)
                moreValues.push_back(select.value(i + 1));
        }
        rows.reserve(rows.size() + moreKeys.size());
        for (qsizetype r = 0; r < moreKeys.size(); ++r) {
            Row &row = newRow(moreKeys[r]);
            for (int i = 0; i < slots.size(); ++i)
                row.values[slots[i]] = std::move(moreValues[r * slots.size() + i]);
        }
    }
    // Memory taken afresh for a large result costs a page fault per page,
    // more than the engine's reads: the room of the last result serves the
    // next one, and is given back only when it is far larger than the
    // result it holds.
    if (rows.capacity() > 1024 && rows.capacity() > 4 * rows.size())
        rows.squeeze();
    m_fields = fields;
    m_rows = std::move(rows);
    m_keyOnlyRows = std::move(keys);
    m_state = State::Browsing;
    m_current = rowCount() > 0 ? 0 : -1;
}

void Dataset::close()
{
    m_state = State::Closed;
    m_fields.clear();
    // The room of the rows is kept for the next open, which decides what
    // to give back: a search closes its results only to open the next.
    m_rows.clear();
    m_keyOnlyRows.clear();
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
    return int(m_keyOnlyRows.size() + m_rows.size());
}

void Dataset::buildKeyOnlyRows()
{
    if (m_kind == Kind::Table)
        std::sort(m_keyOnlyRows.begin(), m_keyOnlyRows.end());
    QVector<Row> rows;
    rows.reserve(m_keyOnlyRows.size() + m_rows.size());
    for (const qint64 key : std::as_const(m_keyOnlyRows))
        rows.push_back(Row{key, Row::Values(m_fields.size())});
    for (Row &row : m_rows) // posted through this dataset since it opened
        rows.push_back(std::move(row));
    m_rows = std::move(rows);
    m_keyOnlyRows.clear();
}

Dataset::Row &Dataset::rowAt(int index)
{
    if (!m_keyOnlyRows.isEmpty())
        buildKeyOnlyRows();
    Q_ASSERT(index >= 0 && index < m_rows.size());
    return m_rows[index];
}

// The row as this dataset holds it: its key and every value taken of it.
// NULL matches NULL; a date matches to the last bit. Values are bound.
QString Dataset::heldRowCondition(const Row &row, QVariantList &values) const
{
    const QString &sameAs = m_engine.dialect().sameValue;
    QString condition = quoted(NoteEngine::hiddenKey()) + QStringLiteral("=?");
    values << row.key;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (row.values[i] && !mayDifferFromStored(*row.values[i])) {
            condition += sameAs.arg(quoted(m_fields[i]));
            values << *row.values[i];
        }
    }
    return condition;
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
    return fieldValueAt(fieldIndex(field)); // a closed dataset has no fields
}

const QVariant &Dataset::fieldValueAt(int index)
{
    static const QVariant noValue;
    if (m_state == State::Editing || m_state == State::Inserting)
        return m_pending[index];
    if (m_current < 0)
        return noValue;
    Row &row = rowAt(m_current);
    if (!row.values[index]) {
        // A row deleted since it was found, or one that no longer holds
        // what was taken of it, gives no value: never another row's.
        QVariantList values;
        const QString condition = heldRowCondition(row, values);
        const std::unique_ptr<RowCursor> select = m_engine.select(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(quoted(m_fields[index]), quoted(m_table), condition), values);
        row.values[index] = select->next() ? select->value(0) : QVariant();
    }
    return *row.values[index];
}

QString Dataset::noTextMessage()
{
    return nullToString;
}

QString Dataset::fieldText(const QString &field)
{
    return textOf(fieldValue(field), field);
}

void Dataset::appendFieldTexts(const QString &field, QStringList &out)
{
    first();
    const int n = rowCount();
    if (n == 0)
        return;
    const int index = fieldIndex(field);
    out.reserve(out.size() + n);
    for (m_current = 0; m_current < n; ++m_current)
        out.append(textOf(fieldValueAt(index), field));
    m_current = n - 1;
}

QString Dataset::textOf(const QVariant &value, const QString &field) const
{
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

void Dataset::followOwnChange(const QString &field, const QVariant &from, const QVariant &to)
{
    const int index = m_fields.indexOf(field); // none while closed
    if (index < 0)
        return;
    for (Row &row : m_rows) {
        if (row.values[index] && *row.values[index] == from)
            row.values[index] = to;
    }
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
        const qint64 key = m_engine.insertRow(sql, values);
        // What it wrote is what the row holds; a field it did not write
        // holds what the file gave it, read when asked for.
        Row row{key, Row::Values(m_fields.size())};
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_written[i])
                row.values[i] = m_pending[i];
        }
        m_rows.push_back(std::move(row));
        m_current = rowCount() - 1;
    } else {
        Row &row = rowAt(m_current);
        if (!columns.isEmpty()) {
            for (QString &column : columns)
                column += QStringLiteral("=?");
            const QString condition = heldRowCondition(row, values);
            const qint64 changed = m_engine.change(
                QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                    .arg(quoted(m_table), columns.join(QLatin1Char(',')), condition),
                values);
            if (changed == 0)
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
    QVariantList values;
    const QString condition = heldRowCondition(rowAt(m_current), values);
    const qint64 deleted =
        m_engine.change(QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoted(m_table), condition), values);
    // A row that another program deleted or changed stays current here:
    // dropping it would make the row after it current, and the next post or
    // delete would change a row that was never loaded as this one.
    if (deleted == 0)
        throw Failure(QStringLiteral(
            "Row cannot be located for deleting. Some values may have been changed since it was last read."));
    m_pending.clear();
    m_written.clear();
    m_state = State::Browsing;
    m_rows.remove(m_current);
    if (m_current >= rowCount())
        m_current = rowCount() - 1;
}

void Dataset::execute()
{
    close();
    m_engine.change(m_sql, m_values);
}
