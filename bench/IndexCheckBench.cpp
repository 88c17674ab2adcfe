// index-check: the full comparison of the search index with the notes that
// the index's maintainer makes once a day at an idle moment, and after the
// file's schema changed behind its back: on a snapshot of the file
// (IndexSnapshotCheck), and, for comparison, in place, where it would hold
// the file's write lock throughout. The floor: the bare reads of every
// note's title and content and of every page of the index, which the check
// cannot do without.
#include "bench/BenchCommand.h"
#include "bench/BenchSupport.h"
#include "common/Failure.h"
#include "store/sqlite/searchindex/BigramTokenizer.h"
#include "store/sqlite/searchindex/IndexSnapshotCheck.h"
#include "store/sqlite/searchindex/SearchIndexTables.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

void readAll(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw Failure(QString::fromUtf8(sqlite3_errmsg(db)));
    qint64 bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW)
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            sqlite3_column_blob(statement, column);
            bytes += sqlite3_column_bytes(statement, column);
        }
    sqlite3_finalize(statement);
    if (bytes < 0)
        std::puts("");
}

int indexCheck(const QStringList &args)
{
    const QString path = Bench::enterDatabaseDirectory(args);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw Failure(QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_busy_timeout(db, 5000);
    int status = 0;
    try {
        BigramTokenizer::registerWith(db);
        SearchIndexTables tables(db);
        tables.exec("BEGIN IMMEDIATE");
        if (tables.presence() != SearchIndexTables::Presence::Ours
            || tables.coveredThrough() != SearchIndexTables::everything)
            throw Failure(QStringLiteral("the file's search index is not built; run `search` on it first"));
        tables.fold(SearchIndexTables::everything);
        const qint64 notes = tables.noteCount();
        const Bench::Duration floor = Bench::durationOf([&] {
            readAll(db, R"(SELECT "标题", "内容" FROM "笔记")");
            readAll(db, R"(SELECT block FROM "笔记索引_data")");
        });
        const Bench::Duration inPlace = Bench::durationOf([&] { tables.checkIntegrity(); });
        tables.exec("ROLLBACK");
        IndexSnapshotCheck::Result result;
        const Bench::Duration snapshot =
            Bench::durationOf([&] { result = IndexSnapshotCheck::run(db, path, [] { return false; }); });
        if (result.outcome != IndexSnapshotCheck::Outcome::Passed)
            throw Failure(result.problem);
        std::printf("notes=%lld floor_ms=%.0f floor_cpu_ms=%.0f\n", notes, floor.wallMs, floor.cpuMs);
        std::printf("snapshot_check_ms=%.0f snapshot_check_cpu_ms=%.0f ratio=%.2f (writers wait one copy step)\n",
                    snapshot.wallMs, snapshot.cpuMs, snapshot.wallMs / std::max(1.0, floor.wallMs));
        std::printf("in_place_check_ms=%.0f in_place_check_cpu_ms=%.0f ratio=%.2f (writers would wait all of it)\n",
                    inPlace.wallMs, inPlace.cpuMs, inPlace.wallMs / std::max(1.0, floor.wallMs));
    } catch (const Failure &failure) {
        std::fprintf(stderr, "the check failed: %s\n", qPrintable(failure.message()));
        status = 1;
    }
    sqlite3_close(db);
    return status;
}

const BenchCommand::Registration registration{"index-check", "DIR", &indexCheck};

}
