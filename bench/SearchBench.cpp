// search: the keyword search of the program on a database, with the file's
// search index, against the plain LIKE statement through the sqlite3 C API
// in the same run; the rows found are checked to be the same.
//
// search_ms is the note store's search (NoteStore::searchNotes) and the
// hand-over of the notes found (readFoundTitles) to the results list, which
// reads the titles it shows; window_ms is the real main window's search command ("搜索")
// until the results window has listed what the search found.
//
// A file without the index gets it built first, by the program's own
// background builder, which is timed (index_build_s); --rebuild builds it
// anew for that.
//
// Given a postgresql:// address instead of DIR, the same on that database,
// with the store's statement sent through libpq (PostgresqlFloor) as the
// scan: the server has no index of ours to build.
#include "app/ProgramWindows.h"
#include "bench/BenchCommand.h"
#include "bench/BenchSupport.h"
#include "bench/PostgresqlFloor.h"
#include "search/ResultsList.h"
#include "store/SearchIndex.h"
#include "store/StoreLocation.h"
#include "widgets/Prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QThread>
#include <QToolButton>

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

// The kinds of keyword a user types: one and two Chinese characters, a
// long phrase, ASCII in mixed case (matched without regard to case),
// patterns with "_" and "%" with and without a literal run of two
// characters or more, and a keyword found nowhere.
const QStringList defaultKeywords{
    QStringLiteral("人"),      QStringLiteral("春风"),      QStringLiteral("聪明人宜敛"), QStringLiteral("LiNuX"),
    QStringLiteral("春_秋"),   QStringLiteral("明月_人"),   QStringLiteral("春风%明月"),  QStringLiteral("%人%"),
    QStringLiteral("量子纠缠"),
};

// The search's statement through the C API: the same text and pattern,
// reading the key and the title of every row found, as the program does.
class SqlFloor {
public:
    explicit SqlFloor(const QString &path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            fail();
        sqlite3_busy_timeout(m_db, 5000);
        const char *sql = R"(SELECT "编号", "标题" FROM "笔记" WHERE (标题 like ?)or(内容 like ?))";
        if (sqlite3_prepare_v2(m_db, sql, -1, &m_search, nullptr) != SQLITE_OK)
            fail();
    }
    ~SqlFloor()
    {
        sqlite3_finalize(m_search);
        sqlite3_close(m_db);
    }
    SqlFloor(const SqlFloor &) = delete;
    SqlFloor &operator=(const SqlFloor &) = delete;

    // The number of rows found; the title bytes are touched so that
    // reading them is not skipped.
    qint64 run(const QString &keyword)
    {
        const QByteArray pattern = ('%' + keyword + '%').toUtf8();
        sqlite3_bind_text(m_search, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_search, 2, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
        qint64 hits = 0;
        int rc;
        while ((rc = sqlite3_step(m_search)) == SQLITE_ROW) {
            m_touched += sqlite3_column_int64(m_search, 0);
            const unsigned char *title = sqlite3_column_text(m_search, 1);
            const int bytes = sqlite3_column_bytes(m_search, 1);
            if (title && bytes > 0)
                m_touched += title[0] + title[bytes - 1];
            ++hits;
        }
        sqlite3_reset(m_search);
        if (rc != SQLITE_DONE)
            fail();
        return hits;
    }

    // The pages of the search index's tables and indexes, in MB.
    double indexMegabytes()
    {
        sqlite3_stmt *statement = nullptr;
        const char *sql = R"(SELECT total("pgsize") FROM dbstat WHERE "name" IN
            ('笔记索引_data', '笔记索引_idx', '笔记索引_docsize', '笔记索引_config',
             '笔记变更', '笔记变更_编号', '笔记索引状态', '笔记_编号_标题'))";
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            fail();
        const double bytes = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_double(statement, 0) : 0;
        sqlite3_finalize(statement);
        return bytes / 1e6;
    }

    quint64 touched() const { return m_touched; }

private:
    [[noreturn]] void fail() const { throw Bench::Error{QString::fromUtf8(sqlite3_errmsg(m_db))}; }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_search = nullptr;
    quint64 m_touched = 0;
};

// The process's CPU time in seconds: the builder works on a thread of its
// own.
double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Build {
    double seconds = 0; // 0: the index was there and sound already
    double cpuSeconds = 0;
};

// Waits for the program's background builder, reporting its progress on
// stderr; with `rebuild`, has it build the index anew once it is ready.
Build waitForIndex(SearchIndex &index, bool rebuild)
{
    QElapsedTimer timer;
    timer.start();
    double cpuStart = processCpuSeconds();
    bool built = false;
    qint64 lastShown = -1;
    const QMetaObject::Connection progress =
        QObject::connect(&index, &SearchIndex::buildProgress, [&](qint64 done, qint64 total) {
            built = true;
            const qint64 tenth = total > 0 ? done * 10 / total : 10;
            if (tenth != lastShown) {
                std::fprintf(stderr, "building the search index: %lld of %lld notes, %.0f s\n", done, total,
                             double(timer.elapsed()) / 1e3);
                lastShown = tenth;
            }
        });
    QString failure;
    const QMetaObject::Connection unavailable = QObject::connect(
        &index, &SearchIndex::unavailable, [&](const QString &reason) { failure = reason; });
    const auto settle = [&] {
        while (!index.isReady() && failure.isEmpty()) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
    };
    settle();
    if (rebuild) {
        timer.restart();
        cpuStart = processCpuSeconds();
        index.rebuild();
        built = false;
        lastShown = -1;
        // The rebuild reports its start before it can be ready again.
        while (!built && failure.isEmpty()) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
        settle();
    }
    QApplication::processEvents();
    QObject::disconnect(progress);
    QObject::disconnect(unavailable);
    if (!failure.isEmpty())
        throw Bench::Error{QStringLiteral("no search index: ") + failure};
    if (!built)
        return {};
    return {double(timer.elapsed()) / 1e3, processCpuSeconds() - cpuStart};
}

int search(const QStringList &arguments)
{
    QStringList args = arguments;
    const int runs = Bench::takeCount(args, QStringLiteral("--runs"), 5);
    const bool rebuild = args.removeAll(QStringLiteral("--rebuild")) > 0;
    QStringList keywords;
    while (const std::optional<QString> keyword = Bench::takeOption(args, QStringLiteral("--keyword")))
        keywords << *keyword;
    if (keywords.isEmpty())
        keywords = defaultKeywords;
    const QString path = Bench::enterDatabaseDirectory(args);

    Bench::RecordedPrompts prompts;
    // The main window stays unshown: its reload is not what is timed, and
    // the search command needs nothing that the reload fills.
    ProgramWindows windows;
    NoteStore &store = windows.store;
    const bool postgresql = StoreLocation::isPostgresql(path);
    SearchIndex &index = store.searchIndex();
    const Build build = postgresql ? Build{} : waitForIndex(index, rebuild);
    prompts.check();
    auto *box = windows.mainWindow.findChild<QLineEdit *>(QStringLiteral("searchBox"));
    auto *button = windows.mainWindow.findChild<QToolButton *>(QStringLiteral("searchButton"));
    auto *resultsList = windows.searchResultsWindow.findChild<ResultsList *>(QStringLiteral("resultsList"));
    QListView *list = resultsList;
    SearchResultsDialog &results = windows.searchResultsWindow;
    std::unique_ptr<SqlFloor> fileFloor;
    std::unique_ptr<PostgresqlFloor> serverFloor;
    if (postgresql)
        serverFloor = std::make_unique<PostgresqlFloor>(path);
    else
        fileFloor = std::make_unique<SqlFloor>(path);
    const auto scan = [&](const QString &keyword) {
        return fileFloor ? fileFloor->run(keyword) : serverFloor->search(keyword);
    };

    // The server's indexes were made when the notes were imported.
    if (serverFloor) {
        if (const std::optional<double> megabytes = serverFloor->searchIndexMegabytes())
            std::printf("index_mb=%.1f (the server's search index)\n", *megabytes);
        else
            std::printf("index_mb=- (the database has no search index: quorvane-import --search-index)\n");
    } else if (fileFloor && build.seconds > 0)
        std::printf("index_mb=%.1f index_build_s=%.1f index_build_cpu_s=%.1f\n", fileFloor->indexMegabytes(),
                    build.seconds, build.cpuSeconds);
    else if (fileFloor)
        std::printf("index_mb=%.1f index_build_s=- (built before; --rebuild times a build)\n",
                    fileFloor->indexMegabytes());
    std::fflush(stdout);

    // The store's search and the hand-over of the notes found to the list,
    // which then holds them alone, as after the search command.
    qint64 titleBytes = 0;
    const auto storeSearch = [&](const QString &keyword) {
        FoundNotes found;
        store.searchNotes(keyword);
        store.readFoundTitles(found);
        resultsList->setTitles(found);
        titleBytes += found.size();
        return qint64(found.size());
    };
    // From "搜索" until the window has laid out and painted its list.
    const auto windowSearch = [&] {
        button->click();
        QApplication::processEvents();
    };

    std::fprintf(stderr, "%d runs per keyword\n", runs);
    for (const QString &keyword : std::as_const(keywords)) {
        box->setText(keyword);
        // Untimed: warms the file cache for every side and checks that they
        // find the same rows.
        const qint64 hits = scan(keyword);
        if (storeSearch(keyword) != hits)
            throw Bench::Error{QStringLiteral("the search finds %1 notes for %2, the SQL %3")
                                   .arg(list->model()->rowCount()).arg(keyword).arg(hits)};
        results.hide();
        windowSearch();
        prompts.check();
        if (!results.isVisible() || list->model()->rowCount() != hits)
            throw Bench::Error{QStringLiteral("the window lists %1 titles for %2, the SQL finds %3")
                                   .arg(list->model()->rowCount()).arg(keyword).arg(hits)};

        // The sides take turns at going first, after another side's reads
        // of their own, so that all see the same state of the machine.
        QList<double> searchTimes;
        QList<double> searchCpu;
        QList<double> floorTimes;
        QList<double> floorCpu;
        QList<double> windowTimes;
        const std::function<void()> sides[] = {
            [&] {
                const Bench::Duration scanned = Bench::durationOf([&] { scan(keyword); });
                floorTimes << scanned.wallMs;
                floorCpu << scanned.cpuMs;
            },
            [&] {
                const Bench::Duration searched = Bench::durationOf([&] { storeSearch(keyword); });
                searchTimes << searched.wallMs;
                searchCpu << searched.cpuMs;
            },
            [&] { windowTimes << Bench::millisecondsOf(windowSearch); },
        };
        for (int i = 0; i < runs; ++i) {
            for (int side = 0; side < 3; ++side)
                sides[(i + side) % 3]();
            prompts.check();
        }
        const double searchMs = Bench::median(searchTimes);
        const double scanMs = Bench::median(floorTimes);
        std::printf("keyword=%s hits=%lld search_ms=%.1f scan_ms=%.1f speedup=%.1f window_ms=%.1f "
                    "search_cpu_ms=%.1f scan_cpu_ms=%.1f index=%s\n",
                    qPrintable(keyword), hits, searchMs, scanMs, scanMs / searchMs, Bench::median(windowTimes),
                    Bench::median(searchCpu), Bench::median(floorCpu),
                    postgresql ? "-" : index.statementFor(keyword).usesIndex ? "yes" : "no");
        std::fflush(stdout);
    }
    std::fprintf(stderr, "checksum %llu %lld; peak_rss_mb=%.1f\n", static_cast<unsigned long long>(fileFloor ? fileFloor->touched() : serverFloor->touched()),
                 titleBytes, Bench::peakResidentMegabytes());
    return 0;
}

const BenchCommand::Registration registration{"search", "DIR|postgresql://… [--keyword K]... [--runs N] [--rebuild]", &search};

}
