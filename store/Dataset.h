#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>
#include <QVector>

#include <optional>

class NoteEngine;

// One dataset of the data module: a client-side snapshot of a table or of a
// select statement, with a current row, and the record operations through
// which the windows read and write the notes. Every failure is thrown as
// Failure with the text the user is shown.
//
// The rows and their count are fixed when the dataset opens: it takes every
// row's hidden key then, in the same read as the values it takes. A field it
// did not take is fetched when first read, from the row with that key as
// long as the row still holds every value the dataset has of it; otherwise
// the field has no value. Post and delete change the row only under the same
// condition, so they never act on a row another program changed, or saved
// under the number of a deleted one, since it was read.
class Dataset {
public:
    enum class Kind { Table, Query };
    enum class State { Closed, Browsing, Editing, Inserting };

    // A table dataset reads `table`; a query dataset reads what its
    // statement selects and learns its table from the statement.
    Dataset(NoteEngine &engine, QString name, Kind kind, QString table = {});

    // Which fields the users of this dataset read: only these are taken when
    // it opens, any other is fetched when first read. Empty: all.
    void setReadFields(QStringList fields) { m_readFields = std::move(fields); }
    // A dataset whose users only count it takes the keys and no values; its
    // rows are built only if it is browsed after all.
    void setCountOnly(bool countOnly) { m_countOnly = countOnly; }

    const QString &name() const { return m_name; }
    State state() const { return m_state; }
    bool isOpen() const { return m_state != State::Closed; }

    // A select statement reads "select * from <table> ..." with ? for every
    // value; the values are bound, never put into the text.
    void setStatement(const QString &sql, const QVariantList &values = {});

    void open();
    void close();
    void reread();
    void first();
    void next();
    int rowCount() const;

    QString fieldText(const QString &field);
    // The failure of reading a field without a value as text, other than
    // the note's content.
    static QString noTextMessage();
    // fieldText() of every row, from the first on, appended to `out` as it
    // reads: the rows read before a failure stay in it. The last row is
    // the current one after. Finds the field once, not once a row: the
    // results of a search hold hundreds of thousands of rows.
    void appendFieldTexts(const QString &field, QStringList &out);
    QDateTime fieldDateTime(const QString &field);

    // A statement of this program's own changed `field` from `from` to `to`
    // in the table: the held rows that hold `from` there hold `to`, so that
    // the row check of their next write finds them as they are now stored.
    void followOwnChange(const QString &field, const QVariant &from, const QVariant &to);

    void insert();
    void edit();
    void setField(const QString &field, const QVariant &value);
    void post();
    void deleteRow();
    void execute();

private:
    struct Row {
        // One per field, empty until read; held in the row itself, as a
        // table has no more than a few fields.
        using Values = QVarLengthArray<std::optional<QVariant>, 4>;
        qint64 key = 0;
        Values values;
    };

    [[noreturn]] void fail(const QString &what) const;
    void requireOpen() const;
    int fieldIndex(const QString &field) const;
    const QVariant &fieldValue(const QString &field);
    const QVariant &fieldValueAt(int index);
    QString textOf(const QVariant &value, const QString &field) const;
    Row &rowAt(int index);
    void buildKeyOnlyRows();
    QString selectFrom(const QString &columns, bool rows = true) const;
    QString heldRowCondition(const Row &row, QVariantList &values) const;

    NoteEngine &m_engine;
    QString m_name;
    Kind m_kind;
    QString m_table;
    QString m_sql;
    bool m_hasStatement = false;
    std::optional<QString> m_selectRest; // what follows the table in a "select * from"
    QVariantList m_values;
    QStringList m_readFields;
    bool m_countOnly = false;

    State m_state = State::Closed;
    QStringList m_fields;
    // The rows found at open whose values nobody has asked for (count-only),
    // in the engine's order; they come before m_rows.
    QVector<qint64> m_keyOnlyRows;
    QVector<Row> m_rows;
    int m_current = -1;
    QVector<QVariant> m_pending;
    QVector<bool> m_written;
};
