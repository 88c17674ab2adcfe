#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariantList>

#include <memory>

// libmdb's handles, kept out of this header so that its C declarations
// reach only the one file that reads through it.
struct LegacyJetHandles;
struct LegacyJetTableHandles;

// A notes file of the Windows edition: a Jet 3/4 (Access) database, opened
// read-only through libmdb. Every failure is a Failure whose message names
// the file and says what is wrong with it.
class LegacyJetFile {
public:
    explicit LegacyJetFile(const QString &path);
    ~LegacyJetFile();
    LegacyJetFile(const LegacyJetFile &) = delete;
    LegacyJetFile &operator=(const LegacyJetFile &) = delete;

    const QString &path() const { return m_path; }
    // The file's length in bytes: nothing stored in it is longer.
    qint64 size() const { return m_size; }

    [[noreturn]] void failDamaged(const QString &detail) const;

private:
    friend class LegacyJetTable;
    QString m_path;
    qint64 m_size = 0;
    std::unique_ptr<LegacyJetHandles> m_handles;
};

// A field to read, and what it must hold.
struct LegacyJetField {
    enum class Kind { Text, DateTime };
    QString name;
    Kind kind = Kind::Text;
};

// One table of a legacy file, read row by row in the order the file holds
// the rows, keeping only the current row in memory. A text field is a text
// or a long text (memo):
// - text: its text, or a null QString variant when it holds no value;
// - long text: its text, and empty text when it holds no value, as the
//   Windows edition reads such a field;
// - date-time: the stored count of days since 30 December 1899 as a
//   double, exactly as stored, or a null double variant.
class LegacyJetTable {
public:
    LegacyJetTable(LegacyJetFile &file, const QString &table, const QList<LegacyJetField> &fields);
    ~LegacyJetTable();
    LegacyJetTable(const LegacyJetTable &) = delete;
    LegacyJetTable &operator=(const LegacyJetTable &) = delete;

    const QString &name() const { return m_name; }
    // The number of rows that the table's definition records.
    qint64 storedRowCount() const;
    // Fills `values` with the next row's fields, in the order they were
    // asked for; false after the last row. Fails when the rows read fall
    // short of the recorded count.
    bool next(QVariantList &values);

private:
    QVariant readField(int column);
    QVariant readLongText(int column, int start, int size);
    QString decodeText(QByteArrayView stored) const;

    LegacyJetFile &m_file;
    QString m_name;
    std::unique_ptr<LegacyJetTableHandles> m_handles;
    qint64 m_rowsRead = 0;
    bool m_finished = false;
};

// The Windows edition's two tables, opened with the fields the import reads:
// "类别" (类别) and "笔记" (类别, 日期, 标题, 内容), in that order.
struct LegacyNoteTables {
    explicit LegacyNoteTables(LegacyJetFile &file);

    LegacyJetTable categories;
    LegacyJetTable notes;
};
