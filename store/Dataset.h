#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>
#include <QVector>

#include <optional>

class Connection;

// One dataset of the data module: a client-side snapshot of a table or of a
// select statement, with a current row, and the record operations through
// which the windows read and write the notes. Every failure is thrown as
// Failure with the text the user is shown.
//
// A held row is the row with its hidden key that still holds every value
// the dataset has taken of it: post and delete change it only then, so they
// never act on a row another program changed, or saved under the number of
// a deleted one, since it was read. A field fetched later is fetched under
// the same condition; otherwise it has no value.
class Dataset {
public:
    enum class Kind { Table, Query };
    enum class State { Closed, Browsing, Editing, Inserting };

    // A table dataset reads `table`; a query dataset reads what its
    // statement selects and learns its table from the statement.
    Dataset(Connection &connection, QString name, Kind kind, QString table = {});

    // Which fields the users of this dataset read: only these are taken when
    // it opens, any other is fetched when first read. Empty: all.
    void setReadFields(QStringList fields) { m_readFields = std::move(fields); }
    // A dataset whose users only count it reads the count and no rows; rows
    // are fetched only if it is browsed after all.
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
    QDateTime fieldDateTime(const QString &field);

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
    Row &rowAt(int index);
    void loadUnreadRows();
    QString selectFrom(const QString &columns, bool rows = true) const;
    QString heldRowCondition(const Row &row, QVariantList &values) const;

    Connection &m_connection;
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
    QVector<Row> m_rows;
    int m_unreadRows = 0;       // counted at open but not yet taken (count-only)
    QVector<qint64> m_postedKeys; // rows added through this dataset since it opened
    int m_current = -1;
    QVector<QVariant> m_pending;
    QVector<bool> m_written;
};
