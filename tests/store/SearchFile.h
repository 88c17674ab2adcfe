#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>

struct sqlite3;
struct sqlite3_stmt;
class SqliteEngine;

// A value as stored by any program: no value, text of any bytes (valid
// UTF-8 or not, NUL included), or a blob.
struct StoredValue {
    enum class Kind { None, Text, Blob };
    Kind kind = Kind::None;
    QByteArray bytes;
    static StoredValue none() { return {}; }
    static StoredValue text(const QByteArray &bytes) { return {Kind::Text, bytes}; }
    static StoredValue blob(const QByteArray &bytes) { return {Kind::Blob, bytes}; }
};

// Direct access to a note database through the engine's own interface,
// as another program has it: text of any bytes, and optionally the search
// index's tokenizer for checking the index.
class SearchFile {
public:
    explicit SearchFile(const QString &path, bool withTokenizer = false);
    ~SearchFile();
    SearchFile(const SearchFile &) = delete;
    SearchFile &operator=(const SearchFile &) = delete;

    sqlite3 *handle() const { return m_db; }
    void exec(const char *sql) const;
    void exec(const QString &sql) const { exec(sql.toUtf8().constData()); }
    qint64 integer(const char *sql) const;
    // The first column of the first row of a select, as bytes.
    QByteArray bytes(const QString &sql) const;
    // A note with this title and content; `tag` goes into 类别.
    qint64 addNote(const QString &tag, const StoredValue &title, const StoredValue &content) const;
    void setNote(qint64 key, const StoredValue &title, const StoredValue &content) const;
    // INSERT OR REPLACE with the key of an existing note.
    void replaceNote(qint64 key, const QString &tag, const StoredValue &title, const StoredValue &content) const;
    void deleteNote(qint64 key) const;
    // Folds every pending change and has the full-text engine compare the
    // index with the notes; the engine's message when they differ.
    QString integrityProblem() const;

private:
    void bind(sqlite3_stmt *statement, int index, const StoredValue &value) const;

    sqlite3 *m_db = nullptr;
};

// What a search finds: the 类别 and the title of every note found, in
// order, or the failure it raised.
struct SearchOutcome {
    QStringList tags;
    QStringList titles; // "<none>" for a title without a value
    QString failure;
    bool operator==(const SearchOutcome &) const = default;
    friend void PrintTo(const SearchOutcome &outcome, std::ostream *out)
    {
        *out << outcome.tags.size() << " rows [" << outcome.tags.join(QLatin1Char(' ')).left(300).toStdString()
             << "] titles [" << outcome.titles.join(QLatin1Char(' ')).left(300).toStdString() << "] failure \"" << outcome.failure.toStdString() << '"';
    }
};

// The search through the store's entry, as the search command runs it.
SearchOutcome indexedSearch(SqliteEngine &connection, const QString &keyword);
// The plain LIKE scan. Both read the tags of the notes found right after,
// and the titles as a list asks for them.
SearchOutcome scanSearch(SqliteEngine &connection, const QString &keyword);
// Waits until the connection's search uses its index; false after `ms`.
bool waitForIndex(SqliteEngine &connection, int ms = 60000);
