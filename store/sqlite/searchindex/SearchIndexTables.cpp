#include "store/sqlite/searchindex/SearchIndexTables.h"

#include "common/Failure.h"
#include "store/sqlite/searchindex/BigramTokenizer.h"

#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>
#include <cstring>

namespace {

struct SchemaObject {
    const char *type;
    const char *name;
    const char *sql;
};

// The index's tables and triggers, created in this order. The texts are
// also how an index of this version is recognised: the engine keeps each
// as it was written.
//
// The insert trigger that runs first records the row an INSERT OR REPLACE
// is about to delete (no delete trigger runs for it), the one before an
// update the row an UPDATE OR REPLACE of the key is about to delete.
const std::array<SchemaObject, 10> schemaObjects{{
    {"table", "笔记索引状态",
     R"(CREATE TABLE "笔记索引状态" ("版本" INTEGER NOT NULL, "已建到" INTEGER))"},
    {"table", "笔记变更",
     R"(CREATE TABLE "笔记变更" ("序号" INTEGER PRIMARY KEY, "编号" INTEGER, "种类" INTEGER NOT NULL, "旧标题", "旧内容"))"},
    {"index", "笔记变更_编号", R"(CREATE INDEX "笔记变更_编号" ON "笔记变更" ("编号", "序号"))"},
    {"table", "笔记索引",
     R"(CREATE VIRTUAL TABLE "笔记索引" USING fts5("标题", "内容", content='笔记', content_rowid='编号', detail=none, prefix='1', tokenize='quorvane_bigram'))"},
    // The search reads the titles of the notes it found from here.
    {"index", "笔记_编号_标题", R"(CREATE INDEX "笔记_编号_标题" ON "笔记" ("编号", "标题"))"},
    {"trigger", "笔记索引_插入前", R"(CREATE TRIGGER "笔记索引_插入前" BEFORE INSERT ON "笔记" BEGIN
  INSERT INTO "笔记变更" ("编号", "种类", "旧标题", "旧内容")
    SELECT "编号", 1, "标题", "内容" FROM "笔记" WHERE "编号" = new."编号";
END)"},
    {"trigger", "笔记索引_插入", R"(CREATE TRIGGER "笔记索引_插入" AFTER INSERT ON "笔记" BEGIN
  INSERT INTO "笔记变更" ("编号", "种类") VALUES (new."编号", 0);
END)"},
    {"trigger", "笔记索引_修改前", R"(CREATE TRIGGER "笔记索引_修改前" BEFORE UPDATE ON "笔记" WHEN new."编号" IS NOT old."编号" BEGIN
  INSERT INTO "笔记变更" ("编号", "种类", "旧标题", "旧内容")
    SELECT "编号", 1, "标题", "内容" FROM "笔记" WHERE "编号" = new."编号";
END)"},
    {"trigger", "笔记索引_修改", R"(CREATE TRIGGER "笔记索引_修改" AFTER UPDATE ON "笔记"
WHEN new."编号" IS NOT old."编号" OR new."标题" IS NOT old."标题" COLLATE BINARY
  OR new."内容" IS NOT old."内容" COLLATE BINARY BEGIN
  INSERT INTO "笔记变更" ("编号", "种类", "旧标题", "旧内容") VALUES (old."编号", 1, old."标题", old."内容");
  INSERT INTO "笔记变更" ("编号", "种类") SELECT new."编号", 0 WHERE new."编号" IS NOT old."编号";
END)"},
    {"trigger", "笔记索引_删除", R"(CREATE TRIGGER "笔记索引_删除" AFTER DELETE ON "笔记" BEGIN
  INSERT INTO "笔记变更" ("编号", "种类", "旧标题", "旧内容") VALUES (old."编号", 1, old."标题", old."内容");
END)"},
}};

const char *const fullTextTable = "笔记索引";

// The full-text engine's own tables behind the index, and the record of
// the last full check, which an index of an earlier build lacks.
const std::array<const char *, 6> otherTables{
    {"笔记索引_data", "笔记索引_idx", "笔记索引_docsize", "笔记索引_config", "笔记索引_content", "笔记索引检查"}};

}

SearchIndexTables::SearchIndexTables(sqlite3 *db) : m_db(db)
{
}

SearchIndexTables::~SearchIndexTables()
{
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
}

void SearchIndexTables::fail()
{
    m_lastError = sqlite3_errcode(m_db) & 0xFF;
    throw Failure(QString::fromUtf8(sqlite3_errmsg(m_db)));
}

sqlite3_stmt *SearchIndexTables::prepared(const char *sql)
{
    if (sqlite3_stmt *statement = m_statements.value(sql))
        return statement;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        fail();
    }
    m_statements.insert(sql, statement);
    return statement;
}

void SearchIndexTables::rollback()
{
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SearchIndexTables::exec(const char *sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail();
}

std::int64_t SearchIndexTables::integer(const char *sql, std::initializer_list<std::int64_t> values)
{
    sqlite3_stmt *statement = prepared(sql);
    int index = 0;
    for (const std::int64_t value : values)
        sqlite3_bind_int64(statement, ++index, value);
    const int rc = sqlite3_step(statement);
    const std::int64_t value = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail();
    return value;
}

QList<QByteArray> SearchIndexTables::existing(bool withShadowTables)
{
    // The names, and whether each is there exactly as this version makes it.
    sqlite3_stmt *statement = prepared(R"(SELECT "type", "sql" FROM sqlite_master WHERE "name" = ?1)");
    QList<QByteArray> found;
    const auto look = [&](const char *name, const SchemaObject *expected) {
        sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto *type = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            const auto *sql = reinterpret_cast<const char *>(sqlite3_column_text(statement, 1));
            const bool same = expected && type && sql && std::strcmp(type, expected->type) == 0
                              && std::strcmp(sql, expected->sql) == 0;
            found << QByteArray(same ? "=" : "~") + (type ? type : "") + ' ' + name;
        }
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE)
            fail();
    };
    for (const SchemaObject &object : schemaObjects)
        look(object.name, &object);
    if (withShadowTables)
        for (const char *name : otherTables)
            look(name, nullptr);
    return found;
}

SearchIndexTables::Presence SearchIndexTables::presence()
{
    const QList<QByteArray> found = existing(false);
    if (found.isEmpty() && existing(true).isEmpty())
        return Presence::Absent;
    if (found.size() != qsizetype(schemaObjects.size())
        || std::any_of(found.begin(), found.end(), [](const QByteArray &f) { return !f.startsWith('='); }))
        return Presence::Foreign;
    const bool stateRight = integer(R"(SELECT count(*) = 1 AND min("版本") = ?1 FROM "笔记索引状态")", {version}) == 1;
    return stateRight ? Presence::Ours : Presence::Foreign;
}

void SearchIndexTables::create()
{
    for (const SchemaObject &object : schemaObjects)
        exec(object.sql);
    // No key is below every key: "nothing" is written as no value.
    integer(R"(INSERT INTO "笔记索引状态" ("版本", "已建到") VALUES (?1, NULL))", {version});
    // Made here, the index and its triggers are as this schema version has
    // them; it has never been checked.
    recordCheck(0);
}

void SearchIndexTables::drop()
{
    // Statements prepared on the tables would keep them from being dropped.
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    m_statements.clear();
    // The engine's own tables are read-only to SQL in defensive mode.
    int defensive = 0;
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
    const auto restore = qScopeGuard([&] { sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, defensive, nullptr); });
    const QList<QByteArray> found = existing(true);
    bool fullText = false;
    for (const QByteArray &entry : found) {
        const QList<QByteArray> typeAndName = entry.mid(1).split(' ');
        const QByteArray type = typeAndName.value(0).toUpper();
        const QByteArray name = typeAndName.value(1);
        if (type == "TABLE" && name == fullTextTable) {
            fullText = true;
            continue;
        }
        // An index may have gone with its table.
        const QByteArray sql = "DROP " + type + " IF EXISTS \"" + name + '"';
        exec(sql.constData());
    }
    if (fullText)
        dropFullTextTable();
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    m_statements.clear();
}

const char *SearchIndexTables::coveredThroughSql()
{
    static const QByteArray sql = QByteArray(R"(SELECT coalesce("已建到", )") + nothingSql + R"() FROM "笔记索引状态")";
    return sql.constData();
}

void SearchIndexTables::dropFullTextTable()
{
    // DROP TABLE would open the full-text table first, which fails for one
    // the engine cannot open: made with a tokenizer it does not know, or
    // with its own tables emptied or gone. Its own tables are dropped
    // above like any table; what is left is a line in the schema that owns
    // no page, removed as the engine's guide to schema changes it does not
    // make itself describes, with the schema's version moved on so that
    // every connection reads the schema again. A table of that name that
    // is not a virtual one owns pages, and is dropped as usual.
    if (integer(R"(SELECT count(*) FROM sqlite_master WHERE "name" = '笔记索引' AND "type" = 'table' AND "rootpage" = 0)")
        == 0) {
        exec(R"(DROP TABLE IF EXISTS "笔记索引")");
        return;
    }
    const std::int64_t schema = schemaVersion();
    {
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
        const auto readOnly =
            qScopeGuard([&] { sqlite3_db_config(m_db, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 0, nullptr); });
        exec(R"(DELETE FROM sqlite_master WHERE "name" = '笔记索引' AND "type" = 'table' AND "rootpage" = 0)");
        exec(QByteArray("PRAGMA schema_version = " + QByteArray::number(schema + 1)).constData());
    }
    // This connection reads the schema anew before its next statement.
    exec("PRAGMA writable_schema = RESET");
}

std::int64_t SearchIndexTables::coveredThrough()
{
    return integer(coveredThroughSql());
}

std::int64_t SearchIndexTables::pendingChanges()
{
    return integer(R"(SELECT count(*) FROM "笔记变更" WHERE "种类" < 2)");
}

void SearchIndexTables::fold(std::int64_t notes)
{
    if (integer(R"(SELECT EXISTS (SELECT 1 FROM "笔记变更" WHERE "种类" < 2))") == 0)
        return;
    // The highest key of the notes folded now.
    const std::int64_t last = integer(R"(SELECT max("编号") FROM
        (SELECT DISTINCT "编号" FROM "笔记变更" WHERE "种类" < 2 ORDER BY "编号" LIMIT ?1))", {notes});
    const std::int64_t covered = coveredThrough();
    if (covered != nothing) {
        // For each changed note it covers, the index holds the title and
        // content that the note's first change recorded: out with them. A
        // note whose first change is its insert was not in the index.
        integer(R"(INSERT INTO "笔记索引" ("笔记索引", rowid, "标题", "内容")
            SELECT 'delete', c."编号", c."旧标题", c."旧内容" FROM "笔记变更" c
            WHERE c."编号" <= ?1 AND c."编号" <= ?2 AND c."种类" = 1
              AND c."序号" = (SELECT min("序号") FROM "笔记变更" WHERE "编号" = c."编号" AND "种类" < 2))",
                {last, covered});
        integer(R"(INSERT INTO "笔记索引" (rowid, "标题", "内容")
            SELECT "编号", "标题", "内容" FROM "笔记"
            WHERE "编号" IN (SELECT "编号" FROM "笔记变更" WHERE "种类" < 2 AND "编号" <= ?1 AND "编号" <= ?2))",
                {last, covered});
        integer(R"(DELETE FROM "笔记变更" WHERE "种类" = 2
            AND "编号" IN (SELECT "编号" FROM "笔记变更" WHERE "种类" < 2 AND "编号" <= ?1 AND "编号" <= ?2))",
                {last, covered});
        integer(R"(INSERT INTO "笔记变更" ("编号", "种类") SELECT "编号", 2 FROM "笔记"
            WHERE "编号" IN (SELECT "编号" FROM "笔记变更" WHERE "种类" < 2 AND "编号" <= ?1 AND "编号" <= ?2)
              AND (typeof("标题") = 'blob' OR typeof("内容") = 'blob'))",
                {last, covered});
    }
    integer(R"(DELETE FROM "笔记变更" WHERE "种类" < 2 AND "编号" <= ?1)", {last});
}

std::int64_t SearchIndexTables::indexNext(std::int64_t notes)
{
    const std::int64_t covered = coveredThrough();
    if (covered == everything)
        return 0;
    const std::int64_t from = covered == nothing ? nothing : covered + 1;
    if (integer(R"(SELECT EXISTS (SELECT 1 FROM "笔记" WHERE "编号" >= ?1))", {from}) == 0) {
        integer(R"(UPDATE "笔记索引状态" SET "已建到" = ?1)", {everything});
        return 0;
    }
    const std::int64_t last = integer(R"(SELECT max("编号") FROM
        (SELECT "编号" FROM "笔记" WHERE "编号" >= ?1 ORDER BY "编号" LIMIT ?2))", {from, notes});
    integer(R"(INSERT INTO "笔记索引" (rowid, "标题", "内容")
        SELECT "编号", "标题", "内容" FROM "笔记" WHERE "编号" >= ?1 AND "编号" <= ?2)", {from, last});
    const std::int64_t indexed = sqlite3_changes64(m_db);
    // These notes are in the index as they are now: what was recorded
    // about them before no longer describes it.
    integer(R"(DELETE FROM "笔记变更" WHERE "编号" >= ?1 AND "编号" <= ?2)", {from, last});
    integer(R"(INSERT INTO "笔记变更" ("编号", "种类") SELECT "编号", 2 FROM "笔记"
        WHERE "编号" >= ?1 AND "编号" <= ?2 AND (typeof("标题") = 'blob' OR typeof("内容") = 'blob'))",
            {from, last});
    integer(R"(UPDATE "笔记索引状态" SET "已建到" = ?1)", {last});
    return indexed;
}

void SearchIndexTables::setBuilding(bool building)
{
    // The engine's defaults are 4, 16 and 1 MB. A segment is written for
    // every megabyte taken in and merged with three more of its size again
    // and again: twenty times the index's size for a build in small steps.
    if (building) {
        integer(R"(INSERT INTO "笔记索引" ("笔记索引", rank) VALUES ('automerge', 0))");
        integer(R"(INSERT INTO "笔记索引" ("笔记索引", rank) VALUES ('crisismerge', 1000))");
        integer(R"(INSERT INTO "笔记索引" ("笔记索引", rank) VALUES ('hashsize', 67108864))");
    } else {
        // The build leaves many segments of one level. At the default crisis
        // limit the next write would merge them all in one transaction, long
        // enough for a save waiting for the file to give up; above it, the
        // engine's own merging folds them a little with every later write.
        integer(R"(INSERT INTO "笔记索引" ("笔记索引", rank) VALUES ('automerge', 4))");
        integer(R"(INSERT INTO "笔记索引" ("笔记索引", rank) VALUES ('hashsize', 1048576))");
    }
}

std::int64_t SearchIndexTables::noteCount()
{
    return integer(R"(SELECT count(*) FROM "笔记")");
}

std::int64_t SearchIndexTables::notesThrough(std::int64_t key)
{
    return integer(R"(SELECT count(*) FROM "笔记" WHERE "编号" <= ?1)", {key});
}

bool SearchIndexTables::coversSameNotes()
{
    // The count and two sums of the keys, kept within 64 bits.
    return integer(R"(SELECT
        (SELECT count(*) FROM "笔记") = (SELECT count(*) FROM "笔记索引_docsize")
        AND (SELECT sum("编号" % 2147483647) FROM "笔记") IS (SELECT sum("id" % 2147483647) FROM "笔记索引_docsize")
        AND (SELECT sum(("编号" % 1000003) * ("编号" % 1000003)) FROM "笔记")
            IS (SELECT sum(("id" % 1000003) * ("id" % 1000003)) FROM "笔记索引_docsize"))")
           == 1;
}

void SearchIndexTables::checkIntegrity()
{
    // With a rank of 1 the engine also compares the index with the notes'
    // own text; without it only the index's structure.
    exec(R"(INSERT INTO "笔记索引" ("笔记索引", rank) VALUES ('integrity-check', 1))");
    checkTermPages();
}

void SearchIndexTables::checkTermPages()
{
    // The engine's check reads each segment's pages in order; a search
    // finds a term's first page through the table 笔记索引_idx, which holds
    // a row for every page on which a term begins, and which that check
    // does not compare. A page's bytes 2 and 3 say where its list of the
    // terms beginning on it starts: before the page's end when there are
    // any. Page keys: segment << 37, then flags (a page of a doclist's
    // index) and the page number in the low 31 bits. A merge that took the
    // first pages of a segment deletes them and may leave their rows in
    // 笔记索引_idx, where no search looks.
    constexpr std::int64_t pageBits = 31;
    constexpr std::int64_t segmentShift = 37;
    std::set<std::pair<std::int64_t, std::int64_t>> expected;
    std::map<std::int64_t, std::int64_t> firstPage;
    sqlite3_stmt *pages = prepared(R"(SELECT id, substr(block, 1, 4), length(block) FROM "笔记索引_data" WHERE id >= ?1)");
    sqlite3_bind_int64(pages, 1, std::int64_t(1) << segmentShift);
    int rc;
    while ((rc = sqlite3_step(pages)) == SQLITE_ROW) {
        const std::int64_t id = sqlite3_column_int64(pages, 0);
        if (((id >> pageBits) & 0x3F) != 0)
            continue;
        const auto *head = static_cast<const unsigned char *>(sqlite3_column_blob(pages, 1));
        const int headSize = sqlite3_column_bytes(pages, 1);
        const std::int64_t size = sqlite3_column_int64(pages, 2);
        const std::int64_t segment = id >> segmentShift;
        const std::int64_t page = id & ((std::int64_t(1) << pageBits) - 1);
        const auto [first, added] = firstPage.emplace(segment, page);
        if (!added)
            first->second = std::min(first->second, page);
        if (head && headSize == 4 && ((head[2] << 8) | head[3]) < size)
            expected.emplace(segment, page);
    }
    sqlite3_reset(pages);
    if (rc != SQLITE_DONE)
        fail();
    std::set<std::pair<std::int64_t, std::int64_t>> found;
    sqlite3_stmt *rows = prepared(R"(SELECT segid, pgno >> 1 FROM "笔记索引_idx")");
    while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
        const std::int64_t segment = sqlite3_column_int64(rows, 0);
        const std::int64_t page = sqlite3_column_int64(rows, 1);
        const auto first = firstPage.find(segment);
        if (first != firstPage.end() && page >= first->second)
            found.emplace(segment, page);
    }
    sqlite3_reset(rows);
    if (rc != SQLITE_DONE)
        fail();
    if (found != expected) {
        m_lastError = SQLITE_CORRUPT;
        throw Failure(QStringLiteral("The search index's term pages do not match its segments"));
    }
}

std::int64_t SearchIndexTables::schemaVersion()
{
    return integer("PRAGMA schema_version");
}

std::optional<SearchIndexTables::Check> SearchIndexTables::lastCheck()
{
    if (integer(R"(SELECT count(*) FROM sqlite_master WHERE "name" = '笔记索引检查' AND "type" = 'table')") == 0)
        return std::nullopt;
    sqlite3_stmt *statement = prepared(R"(SELECT "检查于", "结构版本" FROM "笔记索引检查")");
    const int rc = sqlite3_step(statement);
    std::optional<Check> check;
    if (rc == SQLITE_ROW)
        check = Check{sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1)};
    sqlite3_reset(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail();
    return check;
}

std::int64_t SearchIndexTables::recordCheck(std::int64_t secondsSinceEpoch)
{
    exec(R"(CREATE TABLE IF NOT EXISTS "笔记索引检查" ("检查于" INTEGER NOT NULL, "结构版本" INTEGER NOT NULL))");
    const std::int64_t schema = schemaVersion();
    exec(R"(DELETE FROM "笔记索引检查")");
    integer(R"(INSERT INTO "笔记索引检查" ("检查于", "结构版本") VALUES (?1, ?2))", {secondsSinceEpoch, schema});
    return schema;
}
