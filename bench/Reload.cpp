// reload: the time the main view reload of the real main window takes on a
// database, against the time the bare SQL reads it needs take through the
// sqlite3 C API. The promotion prelude is left out: its downloads take the
// network's time, not ours. So are the tree view's layout and the repaint
// that follow the reload, which depend on the window, not on the data read.
// Given a postgresql:// address instead of DIR, the same on that database,
// against the same statements sent through libpq (PostgresqlFloor).
#include "app/CategoryTreeModel.h"
#include "app/ProgramWindows.h"
#include "bench/BenchCommand.h"
#include "bench/BenchSupport.h"
#include "bench/PostgresqlFloor.h"
#include "store/StoreLocation.h"
#include "widgets/Prompts.h"

#include <QApplication>
#include <QTreeView>

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// What one reload reads, counted by both sides so that they can be seen to
// do the same work.
struct ReadCounts {
    qint64 categories = 0;
    qint64 titles = 0;
    qint64 notes = 0;
    bool operator==(const ReadCounts &) const = default;
};

ReadCounts countsShownBy(const MainWindow &form)
{
    const auto *tree = form.findChild<QTreeView *>(QStringLiteral("categoryTree"));
    const auto *model = qobject_cast<const CategoryTreeModel *>(tree->model());
    ReadCounts counts;
    counts.categories = model->categories().size();
    for (const NoteStore::CategoryTitles &category : model->categories())
        counts.titles += category.titles.size();
    const QString status = form.findChild<QWidget *>(QStringLiteral("noteCountPanel"))->property("text").toString();
    counts.notes = status.section(QLatin1Char(' '), 1, 1).toLongLong();
    return counts;
}

// The reads of one reload through the C API: the category table, the
// titles of each category, the category table again and the note count.
// Statements are prepared once; reading a text column touches its bytes.
class SqlFloor {
public:
    explicit SqlFloor(const QString &path)
    {
        // Without a mutex, as the program's own connection is opened.
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK)
            fail();
        m_categories = prepare(R"(SELECT "编号", "类别" FROM "类别")");
        m_titles = prepare(R"(SELECT "编号", "标题" FROM "笔记" WHERE "类别" = ? ORDER BY "类别")");
        m_count = prepare(R"(SELECT count(*) FROM "笔记")");
    }
    ~SqlFloor()
    {
        for (sqlite3_stmt *statement : {m_categories, m_titles, m_count})
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }
    SqlFloor(const SqlFloor &) = delete;
    SqlFloor &operator=(const SqlFloor &) = delete;

    ReadCounts run()
    {
        ReadCounts counts;
        const std::vector<std::string> names = readCategories();
        counts.categories = qint64(names.size());
        for (const std::string &name : names) {
            sqlite3_bind_text(m_titles, 1, name.data(), int(name.size()), SQLITE_STATIC);
            while (step(m_titles)) {
                m_touched += sqlite3_column_int64(m_titles, 0);
                touch(m_titles, 1);
                ++counts.titles;
            }
            sqlite3_reset(m_titles);
        }
        readCategories();
        if (step(m_count))
            counts.notes = sqlite3_column_int64(m_count, 0);
        sqlite3_reset(m_count);
        return counts;
    }

    quint64 touched() const { return m_touched; }

private:
    std::vector<std::string> readCategories()
    {
        std::vector<std::string> names;
        while (step(m_categories)) {
            m_touched += sqlite3_column_int64(m_categories, 0);
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_categories, 1));
            names.emplace_back(text ? text : "", size_t(sqlite3_column_bytes(m_categories, 1)));
        }
        sqlite3_reset(m_categories);
        return names;
    }
    void touch(sqlite3_stmt *statement, int column)
    {
        const unsigned char *text = sqlite3_column_text(statement, column);
        const int bytes = sqlite3_column_bytes(statement, column);
        if (text && bytes > 0)
            m_touched += text[0] + text[bytes - 1];
    }
    bool step(sqlite3_stmt *statement)
    {
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail();
        return rc == SQLITE_ROW;
    }
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            fail();
        return statement;
    }
    [[noreturn]] void fail() const { throw Failure(QString::fromUtf8(sqlite3_errmsg(m_db))); }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_categories = nullptr;
    sqlite3_stmt *m_titles = nullptr;
    sqlite3_stmt *m_count = nullptr;
    quint64 m_touched = 0;
};

int reload(const QStringList &arguments)
{
    QStringList args = arguments;
    const int runs = Bench::takeCount(args, QStringLiteral("--runs"), 9);
    const QString path = Bench::enterDatabaseDirectory(args);
    // The promotion prelude of the first show downloads; here it goes
    // through a proxy on a closed local port and fails at once instead of
    // reaching out of the machine.
    qputenv("http_proxy", "http://127.0.0.1:1");
    qputenv("https_proxy", "http://127.0.0.1:1");
    qunsetenv("no_proxy");

    Bench::RecordedPrompts prompts;
    ProgramWindows windows;
    windows.mainWindow.resize(1280, 800);
    // The first show runs the whole reload, prelude included, and warms the
    // file cache for both sides; it is not counted.
    windows.mainWindow.show();
    QApplication::processEvents();
    prompts.check();

    std::unique_ptr<SqlFloor> sqliteFloor;
    std::unique_ptr<PostgresqlFloor> postgresqlFloor;
    if (StoreLocation(path).isServer())
        postgresqlFloor = std::make_unique<PostgresqlFloor>(path);
    else
        sqliteFloor = std::make_unique<SqlFloor>(path);
    const auto runFloor = [&] {
        if (sqliteFloor)
            return sqliteFloor->run();
        const PostgresqlFloor::ReloadCounts counts = postgresqlFloor->reload();
        return ReadCounts{counts.categories, counts.titles, counts.notes};
    };
    const ReadCounts floorCounts = runFloor();
    if (floorCounts != countsShownBy(windows.mainWindow))
        throw Failure(QStringLiteral("the window does not show what the SQL reads"));

    // Alternate the two so that both see the same state of the machine. What
    // is timed is the reload itself; the tree view's layout and the repaint
    // that follow it are timed apart and reported, not counted.
    QList<double> reloadTimes, reloadCpu;
    QList<double> floorTimes, floorCpu;
    QList<double> viewTimes;
    for (int i = 0; i < runs; ++i) {
        const Bench::Duration floorRun = Bench::durationOf([&] { runFloor(); });
        const Bench::Duration reloadRun = Bench::durationOf([&] { windows.mainWindow.rebuildView(); });
        viewTimes << Bench::millisecondsOf([] { QApplication::processEvents(); });
        prompts.check();
        floorTimes << floorRun.wallMs;
        floorCpu << floorRun.cpuMs;
        reloadTimes << reloadRun.wallMs;
        reloadCpu << reloadRun.cpuMs;
    }

    const double reloadMs = Bench::median(reloadTimes);
    const double floorMs = Bench::median(floorTimes);
    std::fprintf(stderr,
                 "%lld categories, %lld titles, %lld notes; %d runs; checksum %llu\n"
                 "thread CPU time: reload %.1f ms, floor %.1f ms, ratio %.2f; "
                 "the view's layout and repaint after a reload, not counted: %.1f ms\n",
                 floorCounts.categories, floorCounts.titles, floorCounts.notes, runs,
                 static_cast<unsigned long long>(sqliteFloor ? sqliteFloor->touched() : postgresqlFloor->touched()), Bench::median(reloadCpu),
                 Bench::median(floorCpu), Bench::median(reloadCpu) / Bench::median(floorCpu),
                 Bench::median(viewTimes));
    std::printf("reload_ms=%.1f floor_ms=%.1f ratio=%.2f peak_rss_mb=%.1f\n", reloadMs, floorMs,
                reloadMs / floorMs, Bench::peakResidentMegabytes());
    return 0;
}

const BenchCommand::Registration registration{"reload", "DIR|postgresql://… [--runs N]", &reload};

}
