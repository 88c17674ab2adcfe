#include "store/SearchIndexTables.h"

#include "common/Failure.h"
#include "store/BigramTokenizer.h"

#include <sqlite3.h>

#include <array>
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

// The full-text engine's own tables behind the index.
const std::array<const char *, 5> shadowTables{
    {"笔记索引_data", "笔记索引_idx", "笔记索引_docsize", "笔记索引_config", "笔记索引_content"}};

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
        for (const char *name : shadowTables)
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
    static_assert(version == 1, "the statement below names the version");
    const bool stateRight = integer(R"(SELECT count(*) = 1 AND min("版本") = 1 FROM "笔记索引状态")") == 1;
    return stateRight ? Presence::Ours : Presence::Foreign;
}

void SearchIndexTables::create()
{
    for (const SchemaObject &object : schemaObjects)
        exec(object.sql);
    // No key is below every key: "nothing" is written as no value.
    integer(R"(INSERT INTO "笔记索引状态" ("版本", "已建到") VALUES (?1, NULL))", {version});
}

void SearchIndexTables::drop()
{
    // Statements prepared on the tables would keep them from being dropped.
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    m_statements.clear();
    const QList<QByteArray> found = existing(true);
    for (const QByteArray &entry : found) {
        const QList<QByteArray> typeAndName = entry.mid(1).split(' ');
        const QByteArray type = typeAndName.value(0).toUpper();
        // An index may have gone with its table, the engine's own tables
        // with the full-text table.
        const QByteArray name = typeAndName.value(1);
        const QByteArray sql = "DROP " + type + " IF EXISTS \"" + name + '"';
        exec(sql.constData());
    }
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    m_statements.clear();
}

std::int64_t SearchIndexTables::coveredThrough()
{
    return integer(R"(SELECT coalesce("已建到", -9223372036854775807 - 1) FROM "笔记索引状态")");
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
        integer(R"(INSERT INTO "笔记索引" ("笔记索引", rank) VALUES ('automerge', 4))");
        integer(R"(INSERT INTO "笔记索引" ("笔记索引", rank) VALUES ('crisismerge', 16))");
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
    exec(R"(INSERT INTO "笔记索引" ("笔记索引") VALUES ('integrity-check'))");
}
