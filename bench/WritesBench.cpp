// writes: what the search index costs each write. On a copy of the
// database (the given file is left alone), the statements the data module
// runs to save, modify and delete a note are timed, each followed by the
// fold the index's maintainer then makes, in the file with its index; then
// the same writes on the same copy after the index is dropped: the floor.
#include "bench/BenchCommand.h"
#include "bench/BenchSupport.h"
#include "common/Failure.h"
#include "store/sqlite/searchindex/BigramTokenizer.h"
#include "store/sqlite/searchindex/SearchIndexTables.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

// Holds one SQLite connection on the copied file and the prepared statements for saving,
// modifying, deleting and reading notes; the constructor reads the keys once, so keys() lists the
// notes as they were at opening, never the ones saved later.
class Writer {
public:
    explicit Writer(const QString &path)
    {
        // Opens read-write without the create flag, so a missing file fails instead of becoming an
        // empty one.
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail();
        // A statement that meets a lock keeps retrying for up to five seconds before it fails as
        // busy.
        sqlite3_busy_timeout(m_db, 5000);
        // As the program's connection and its maintainer's write.
        exec("PRAGMA journal_mode = DELETE");
        // In DELETE journal mode, EXTRA also syncs the directory after the journal is removed, so
        // every timed write includes those syncs.
        exec("PRAGMA synchronous = EXTRA");
        m_save = prepare(R"(INSERT INTO "笔记" ("类别","日期","标题","内容") VALUES (?,?,?,?))");
        m_modify = prepare(R"(UPDATE "笔记" SET "类别"=?,"标题"=?,"内容"=? WHERE "编号"=?)");
        m_delete = prepare(R"(DELETE FROM "笔记" WHERE "编号"=?)");
        m_read = prepare(R"(SELECT "类别", "标题", "内容" FROM "笔记" WHERE "编号" = ?)");
        m_keys = prepare(R"(SELECT "编号" FROM "笔记")");
        while (sqlite3_step(m_keys) == SQLITE_ROW)
            m_allKeys.push_back(sqlite3_column_int64(m_keys, 0));
        sqlite3_reset(m_keys);
    }
    ~Writer()
    {
        // Every statement is finalized before the connection is closed, because sqlite3_close
        // refuses a connection that still has unfinalized statements.
        for (sqlite3_stmt *statement : {m_save, m_modify, m_delete, m_read, m_keys})
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    sqlite3 *handle() const { return m_db; }
    const std::vector<qint64> &keys() const { return m_allKeys; }

    // The category, title and content of a note, to write elsewhere.
    QList<QByteArray> note(qint64 key)
    {
        sqlite3_bind_int64(m_read, 1, key);
        QList<QByteArray> values;
        // A key with no row leaves values empty; the reset comes before the throw, so the
        // statement can still be used afterwards.
        if (sqlite3_step(m_read) == SQLITE_ROW)
            for (int i = 0; i < 3; ++i)
                values << QByteArray(static_cast<const char *>(sqlite3_column_blob(m_read, i)),
                                     sqlite3_column_bytes(m_read, i));
        sqlite3_reset(m_read);
        if (values.size() != 3)
            throw Failure(QStringLiteral("note %1 is missing").arg(key));
        return values;
    }

    void save(const QList<QByteArray> &note)
    {
        bind(m_save, 1, note[0]);
        // Every save gets the same fixed date value, so only the category, title and content vary
        // from one save to the next.
        sqlite3_bind_double(m_save, 2, 45000.5);
        bind(m_save, 3, note[1]);
        bind(m_save, 4, note[2]);
        step(m_save);
    }
    void modify(qint64 key, const QList<QByteArray> &note)
    {
        bind(m_modify, 1, note[0]);
        bind(m_modify, 2, note[1]);
        bind(m_modify, 3, note[2]);
        sqlite3_bind_int64(m_modify, 4, key);
        step(m_modify);
    }
    void remove(qint64 key)
    {
        sqlite3_bind_int64(m_delete, 1, key);
        step(m_delete);
    }
    void exec(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }

private:
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            fail();
        return statement;
    }
    static void bind(sqlite3_stmt *statement, int index, const QByteArray &text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so the QByteArray does not
        // have to outlive the step.
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    void step(sqlite3_stmt *statement)
    {
        const int rc = sqlite3_step(statement);
        // The statement is reset and its bindings cleared before rc is checked, so a write that
        // throws still leaves the statement ready for the next one.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (rc != SQLITE_DONE)
            fail();
    }
    [[noreturn]] void fail() const { throw Failure(QString::fromUtf8(sqlite3_errmsg(m_db))); }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_save = nullptr;
    sqlite3_stmt *m_modify = nullptr;
    sqlite3_stmt *m_delete = nullptr;
    sqlite3_stmt *m_read = nullptr;
    sqlite3_stmt *m_keys = nullptr;
    std::vector<qint64> m_allKeys;
};

// Holds one entry per write, in milliseconds; the fold lists stay empty in the round run without
// an index.
struct Costs {
    QList<double> writeCpu, foldCpu, writeWall, foldWall;
};

// The writes of one round, the same in both: which notes are copied,
// changed and deleted.
struct Plan {
    // sources give the content for each save and the next source's content for each modify;
    // targets are the notes modified; victims are the notes deleted.
    std::vector<qint64> sources, targets, victims;
};

Plan plan(const std::vector<qint64> &keys, int count)
{
    // A fixed seed means the same keys and count give the same plan on every run.
    std::mt19937_64 engine(20240614);
    Plan plan;
    for (int i = 0; i < count; ++i) {
        plan.sources.push_back(keys[engine() % keys.size()]);
        plan.targets.push_back(keys[engine() % keys.size()]);
        qint64 victim;
        // Each victim is drawn again until it differs from every victim and every target drawn so
        // far. For example, with count 2, v0 must differ from t0, and v1 must not be v0, t0 or t1.
        do
            victim = keys[engine() % keys.size()];
        while (std::find(plan.victims.begin(), plan.victims.end(), victim) != plan.victims.end()
               || std::find(plan.targets.begin(), plan.targets.end(), victim) != plan.targets.end());
        plan.victims.push_back(victim);
    }
    return plan;
}

// Saves, modifies and deletes as planned; with an index, each write is
// followed by the fold of its change.
std::array<Costs, 3> writeRound(Writer &writer, const Plan &plan, SearchIndexTables *index)
{
    std::array<Costs, 3> costs;
    // Times the write alone; with an index, it then times a separate transaction that folds the
    // change into the index, so write time and fold time are recorded apart.
    const auto timed = [&](Costs &cost, const std::function<void()> &write) {
        const Bench::Duration written = Bench::durationOf(write);
        cost.writeCpu << written.cpuMs;
        cost.writeWall << written.wallMs;
        if (!index)
            return;
        const Bench::Duration folded = Bench::durationOf([&] {
            // IMMEDIATE takes the write lock at BEGIN, so the fold never starts as a reader and
            // has to upgrade its lock partway through.
            index->exec("BEGIN IMMEDIATE");
            index->fold(SearchIndexTables::everything);
            index->exec("COMMIT");
        });
        cost.foldCpu << folded.cpuMs;
        cost.foldWall << folded.wallMs;
    };
    for (size_t i = 0; i < plan.sources.size(); ++i) {
        // The note is read before the timed lambda runs, so reads are not counted. Each step saves
        // a copy of source i, then overwrites target i with the next source's content (wrapping,
        // so with count 3, step 2 uses source 0), then deletes victim i.
        const QList<QByteArray> source = writer.note(plan.sources[i]);
        timed(costs[0], [&] { writer.save(source); });
        const QList<QByteArray> changed = writer.note(plan.sources[(i + 1) % plan.sources.size()]);
        timed(costs[1], [&] { writer.modify(plan.targets[i], changed); });
        timed(costs[2], [&] { writer.remove(plan.victims[i]); });
    }
    return costs;
}

int writes(const QStringList &arguments)
{
    QStringList args = arguments;
    const int count = Bench::takeCount(args, QStringLiteral("--count"), 30);
    if (args.size() != 1)
        throw Failure(QStringLiteral("give one directory"));
    const QString original = Bench::databasePath(args.first());
    QTemporaryDir copyDir;
    const QString path = copyDir.filePath(QStringLiteral("秘书.mdb"));
    if (!QFile::copy(original, path))
        throw Failure(QStringLiteral("cannot copy ") + original);

    Writer writer(path);
    std::array<Costs, 3> withIndex;
    std::array<Costs, 3> floor;
    const Plan firstPlan = plan(writer.keys(), count);
    {
        BigramTokenizer::registerWith(writer.handle());
        SearchIndexTables index(writer.handle());
        // Refuses a file whose index is missing, belongs to something else, or does not yet cover
        // every note.
        if (index.presence() != SearchIndexTables::Presence::Ours
            || index.coveredThrough() != SearchIndexTables::everything)
            throw Failure(QStringLiteral("the file has no complete search index: run the search benchmark on it "
                                         "first"));
        withIndex = writeRound(writer, firstPlan, &index);
        // The index and its tables are dropped in a transaction of their own, and the closing
        // brace ends the index object's life before the floor round begins.
        index.exec("BEGIN IMMEDIATE");
        index.drop();
        index.exec("COMMIT");
    }
    // The same kinds of write on notes the first round left alone.
    std::vector<qint64> left = writer.keys();
    // Removes every key the first plan used, including the deleted victims. keys() does not list
    // the notes saved in the first round, so they are never chosen either.
    for (const std::vector<qint64> *used : {&firstPlan.sources, &firstPlan.targets, &firstPlan.victims})
        std::erase_if(left, [&](qint64 key) { return std::find(used->begin(), used->end(), key) != used->end(); });
    floor = writeRound(writer, plan(left, count), nullptr);

    std::printf("%d writes of each kind; CPU and wall ms, medians; with the index = the write with its "
                "triggers, then the fold\n",
                count);
    const char *names[] = {"save", "modify", "delete"};
    // added_cpu_ms is the write plus the fold, minus the floor, and the trigger figure is the
    // write minus the floor. For example, a write of 1.20, a fold of 0.30 and a floor of 0.90
    // print cpu 1.50, added 0.60 and trigger 0.30.
    for (int kind = 0; kind < 3; ++kind) {
        const Costs &with = withIndex[kind];
        const double writeCpu = Bench::median(with.writeCpu);
        const double foldCpu = Bench::median(with.foldCpu);
        const double floorCpu = Bench::median(floor[kind].writeCpu);
        std::printf("op=%s cpu_ms=%.2f floor_cpu_ms=%.2f added_cpu_ms=%.2f (trigger %.2f, fold %.2f) "
                    "wall_ms=%.1f floor_wall_ms=%.1f fold_wall_ms=%.1f\n",
                    names[kind], writeCpu + foldCpu, floorCpu, writeCpu + foldCpu - floorCpu, writeCpu - floorCpu,
                    foldCpu, Bench::median(with.writeWall), Bench::median(floor[kind].writeWall),
                    Bench::median(with.foldWall));
    }
    return 0;
}

// Adds "writes" to the command list during static initialization, before main runs.
const BenchCommand::Registration registration{"writes", "DIR [--count N]", &writes};

}
