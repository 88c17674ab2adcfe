/*
 * Reaches a note database straight through sqlite3, as another program would, to write notes of
 * any bytes and to compare the store's indexed search with its plain LIKE scan. The constructor
 * opens an existing file and, when asked, registers the bigram tokenizer, which the fold and
 * integrity check of the full-text tables need. Every note helper binds each StoredValue by its
 * kind and throws std::runtime_error with sqlite's message when the step does not finish.
 * indexedSearch and scanSearch both go through readOutcome, so their outcomes are gathered the
 * same way and compare field by field.
 */
#include "tests/store/SearchFile.h"

#include "common/Failure.h"
#include "store/sqlite/searchindex/BigramTokenizer.h"
#include "store/sqlite/SqliteEngine.h"
#include "store/FoundNotes.h"
#include "store/sqlite/searchindex/SearchIndex.h"
#include "store/sqlite/searchindex/SearchIndexTables.h"

#include <QTest>

#include <sqlite3.h>

#include <stdexcept>

SearchFile::SearchFile(const QString &path, bool withTokenizer)
{
    // Without SQLITE_OPEN_CREATE a missing file fails here instead of being made empty.
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    // Waits up to 5000 ms for another connection's lock before giving SQLITE_BUSY, so these writes
    // take turns with the engine's own upkeep.
    sqlite3_busy_timeout(m_db, 5000);
    if (withTokenizer)
        BigramTokenizer::registerWith(m_db);
}

SearchFile::~SearchFile()
{
    sqlite3_close(m_db);
}

void SearchFile::exec(const char *sql) const
{
    char *error = nullptr;
    // sqlite allocates the message; it is copied before sqlite3_free, and "?" stands in when none
    // was given.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(message + " in " + sql);
    }
}

qint64 SearchFile::integer(const char *sql) const
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    // No row, or a step that fails, reads as 0, so an empty result and a count of zero look the
    // same.
    const qint64 value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    sqlite3_finalize(statement);
    return value;
}

QByteArray SearchFile::bytes(const QString &sql) const
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    QByteArray bytes;
    // With no row the result stays empty; a NULL column also gives an empty array.
    if (sqlite3_step(statement) == SQLITE_ROW)
        bytes = QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, 0)),
                           sqlite3_column_bytes(statement, 0));
    sqlite3_finalize(statement);
    return bytes;
}

void SearchFile::bind(sqlite3_stmt *statement, int index, const StoredValue &value) const
{
    switch (value.kind) {
    case StoredValue::Kind::None:
        sqlite3_bind_null(statement, index);
        break;
    case StoredValue::Kind::Text:
        // Passing the byte length keeps NUL and invalid UTF-8 as they are; SQLITE_TRANSIENT has
        // sqlite copy the bytes before the call returns.
        sqlite3_bind_text(statement, index, value.bytes.constData(), int(value.bytes.size()), SQLITE_TRANSIENT);
        break;
    case StoredValue::Kind::Blob:
        sqlite3_bind_blob(statement, index, value.bytes.constData(), int(value.bytes.size()), SQLITE_TRANSIENT);
        break;
    }
}

qint64 SearchFile::addNote(const QString &tag, const StoredValue &title, const StoredValue &content) const
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(m_db, "INSERT INTO 笔记 (类别, 日期, 标题, 内容) VALUES (?, 45000.5, ?, ?)", -1, &statement,
                       nullptr);
    const QByteArray tagText = tag.toUtf8();
    sqlite3_bind_text(statement, 1, tagText.constData(), int(tagText.size()), SQLITE_TRANSIENT);
    bind(statement, 2, title);
    bind(statement, 3, content);
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    // The rowid of the new row, which callers pass back as the key to setNote, replaceNote and
    // deleteNote.
    return sqlite3_last_insert_rowid(m_db);
}

void SearchFile::setNote(qint64 key, const StoredValue &title, const StoredValue &content) const
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(m_db, "UPDATE 笔记 SET 标题 = ?, 内容 = ? WHERE 编号 = ?", -1, &statement, nullptr);
    bind(statement, 1, title);
    bind(statement, 2, content);
    sqlite3_bind_int64(statement, 3, key);
    const int rc = sqlite3_step(statement);
    // Finalized before the check so the statement is released on failure too; the message is then
    // read from the connection.
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(m_db));
}

void SearchFile::replaceNote(qint64 key, const QString &tag, const StoredValue &title,
                             const StoredValue &content) const
{
    sqlite3_stmt *statement = nullptr;
    // Replaces the whole row under the existing key, 类别 and 日期 included, instead of updating
    // columns in place.
    sqlite3_prepare_v2(m_db, "INSERT OR REPLACE INTO 笔记 (编号, 类别, 日期, 标题, 内容) VALUES (?, ?, 45000.5, ?, ?)", -1,
                       &statement, nullptr);
    sqlite3_bind_int64(statement, 1, key);
    const QByteArray tagText = tag.toUtf8();
    sqlite3_bind_text(statement, 2, tagText.constData(), int(tagText.size()), SQLITE_TRANSIENT);
    bind(statement, 3, title);
    bind(statement, 4, content);
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(m_db));
}

void SearchFile::deleteNote(qint64 key) const
{
    exec(QStringLiteral("DELETE FROM 笔记 WHERE 编号 = %1").arg(key).toUtf8().constData());
}

QString SearchFile::integrityProblem() const
{
    SearchIndexTables tables(m_db);
    try {
        // The fold and its commit come before the check, so pending changes are part of what is
        // compared; any Failure rolls back and returns its message, and an empty string means no
        // problem.
        tables.exec("BEGIN IMMEDIATE");
        tables.fold(SearchIndexTables::everything);
        tables.exec("COMMIT");
        tables.checkIntegrity();
    } catch (const Failure &failure) {
        tables.rollback();
        return failure.message();
    }
    return {};
}

namespace {

// The tags of the notes found, read right after the search.
SearchOutcome readOutcome(SqliteEngine &connection, const std::function<void(FoundNotes &)> &search)
{
    SearchOutcome outcome;
    try {
        FoundNotes found;
        search(found);
        for (qsizetype i = 0; i < found.size(); ++i) {
            // Each tag is read on the engine's connection right after the search; a key whose row
            // no longer exists reads as "<gone>".
            const std::unique_ptr<RowCursor> tag =
                connection.select(QStringLiteral("select 类别 from 笔记 where 编号 = ?"), {found.key(i)});
            outcome.tags << (tag->next() ? tag->value(0).toString() : QStringLiteral("<gone>"));
        }
        for (qsizetype i = 0; i < found.size(); ++i)
            outcome.titles << found.title(i).value_or(QStringLiteral("<none>"));
    } catch (const Failure &failure) {
        // A failure keeps whatever tags and titles were gathered before it, so both searches must
        // fail at the same point to compare equal.
        outcome.failure = failure.message();
    }
    return outcome;
}

}

SearchOutcome indexedSearch(SqliteEngine &connection, const QString &keyword)
{
    return readOutcome(connection, [&](FoundNotes &found) { connection.findNotes(keyword, found); });
}

SearchOutcome scanSearch(SqliteEngine &connection, const QString &keyword)
{
    return readOutcome(connection, [&](FoundNotes &found) {
        const SearchIndex::Statement scan = SearchIndex::scanStatement(keyword);
        found.readFrom(*connection.select(scan.sql, scan.values));
    });
}

bool waitForIndex(SqliteEngine &connection, int ms)
{
    connection.ensureOpen();
    // ensureOpen comes first so the index exists; the wait then polls isReady while Qt's events
    // run, and gives false after `ms`.
    return QTest::qWaitFor([&] { return connection.searchIndex()->isReady(); }, ms);
}
