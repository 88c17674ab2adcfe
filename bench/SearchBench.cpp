// search: the keyword search of the program on a database, with the file's
// search index, against the program's own scan of the same file in the
// same run: the plain LIKE statement read through the engine's cursor into
// the notes found, on a connection set up as the engine sets up its own
// (page cache, memory map). The rows found and their order are checked to
// be the same. Each figure has the CPU time of the thread beside the clock.
//
// search_ms is the note store's search (NoteStore::searchNotes) and the
// hand-over of the notes found (readFoundTitles) to the results list, which
// reads the titles it shows; window_ms is the real main window's search command ("搜索")
// until the results window has listed what the search found. first_search_ms
// is the first keyword's first search in the process, after the window has
// been idle for --idle-ms as while a user types.
//
// A file without the index gets it built first, by the program's own
// background builder, which is timed (index_build_s) with the bytes it has
// written; --rebuild builds it anew for that. The floor of a build is the
// same index built in one transaction on a copy of the file.
//
// Given a postgresql:// address instead of DIR, the same on that database,
// with the store's plain statement sent through libpq (PostgresqlFloor),
// index scans off, as the scan; the server builds its index itself.
#include "app/ProgramWindows.h"
#include "bench/BenchCommand.h"
#include "bench/BenchSupport.h"
#include "bench/PostgresqlFloor.h"
#include "results/ResultsList.h"
#include "store/FoundNotes.h"
#include "store/NoteIndex.h"
#include "store/sqlite/SqliteSelect.h"
#include "store/sqlite/searchindex/BigramTokenizer.h"
#include "store/sqlite/searchindex/SearchIndex.h"
#include "store/sqlite/searchindex/SearchIndexTables.h"
#include "store/StoreLocation.h"
#include "widgets/Prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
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

// The file through the sqlite3 C API, set up as the engine sets up its
// own connection: the floor's scan reads it as the program does.
class ScanFloor {
public:
    explicit ScanFloor(const QString &path, int flags = SQLITE_OPEN_READONLY)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr) != SQLITE_OK)
            fail();
        sqlite3_busy_timeout(m_db, 5000);
        // SqliteEngine::open's page cache and memory map (the file lies on
        // a local disk here).
        for (const char *pragma : {"PRAGMA cache_size = -32768", "PRAGMA mmap_size = 2147418112"})
            if (sqlite3_exec(m_db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK)
                fail();
    }
    ~ScanFloor()
    {
        m_statements.clear();
        sqlite3_close(m_db);
    }
    ScanFloor(const ScanFloor &) = delete;
    ScanFloor &operator=(const ScanFloor &) = delete;

    // The program's scan (SearchIndex::scanStatement) read into `found` as
    // the engine reads a search's rows.
    qint64 run(const QString &keyword, FoundNotes &found)
    {
        const SearchIndex::Statement scan = SearchIndex::scanStatement(keyword);
        SqliteSelect select(m_db, m_statements, scan.sql, scan.values);
        found.readFrom(select);
        return found.size();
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

    sqlite3 *handle() const { return m_db; }

private:
    [[noreturn]] void fail() const { throw Failure(QString::fromUtf8(sqlite3_errmsg(m_db))); }

    sqlite3 *m_db = nullptr;
    SqliteStatements m_statements;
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
    qint64 bytesWritten = 0;
};

// The floor of a build: the index of a copy of the file built in one
// transaction, as durable as the program's builder writes it.
Build oneTransactionBuild(const QString &path)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.mdb"));
    if (!dir.isValid() || !QFile::copy(path, copy))
        throw Failure(QStringLiteral("cannot copy ") + path);
    ScanFloor file(copy, SQLITE_OPEN_READWRITE);
    BigramTokenizer::registerWith(file.handle());
    SearchIndexTables tables(file.handle());
    tables.exec("PRAGMA synchronous = EXTRA");
    tables.exec("BEGIN IMMEDIATE");
    tables.drop();
    tables.exec("COMMIT");
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = processCpuSeconds();
    const qint64 written = Bench::bytesWritten();
    tables.exec("BEGIN IMMEDIATE");
    tables.create();
    while (tables.indexNext(SearchIndexTables::everything) > 0) {
    }
    tables.exec("COMMIT");
    return {double(timer.elapsed()) / 1e3, processCpuSeconds() - cpuStart, Bench::bytesWritten() - written};
}

// Waits for the program's background builder, reporting its progress on
// stderr; with `rebuild`, has it build the index anew once it is ready.
Build waitForIndex(NoteIndex &index, bool rebuild)
{
    QElapsedTimer timer;
    timer.start();
    double cpuStart = processCpuSeconds();
    qint64 writtenStart = Bench::bytesWritten();
    bool built = false;
    qint64 lastShown = -1;
    const QMetaObject::Connection progress =
        QObject::connect(&index, &NoteIndex::buildProgress, [&](qint64 done, qint64 total) {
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
        &index, &NoteIndex::unavailable, [&](const QString &reason) { failure = reason; });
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
        writtenStart = Bench::bytesWritten();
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
        throw Failure(QStringLiteral("no search index: ") + failure);
    if (!built)
        return {};
    return {double(timer.elapsed()) / 1e3, processCpuSeconds() - cpuStart, Bench::bytesWritten() - writtenStart};
}

int search(const QStringList &arguments)
{
    QStringList args = arguments;
    const int runs = Bench::takeCount(args, QStringLiteral("--runs"), 5);
    const int idleMs = Bench::takeCount(args, QStringLiteral("--idle-ms"), 2000);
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
    const bool postgresql = StoreLocation(path).isServer();
    NoteIndex *index = store.searchIndex();
    const Build build = index ? waitForIndex(*index, rebuild) : Build{};
    // Before the floor's build below, whose memory is the benchmark's.
    if (build.seconds > 0)
        std::printf("after_the_build %s\n", qPrintable(Bench::residentMemory(path)));
    // Whether a search takes its candidates from the file's index.
    const auto *fileIndex = qobject_cast<const SearchIndex *>(index);
    prompts.check();
    auto *box = windows.mainWindow.findChild<QLineEdit *>(QStringLiteral("searchBox"));
    auto *button = windows.mainWindow.findChild<QToolButton *>(QStringLiteral("searchButton"));
    auto *resultsList = windows.searchResultsWindow.findChild<ResultsList *>(QStringLiteral("resultsList"));
    QListView *list = resultsList;
    SearchResultsDialog &results = windows.searchResultsWindow;
    std::unique_ptr<ScanFloor> fileFloor;
    std::unique_ptr<PostgresqlFloor> serverFloor;
    if (postgresql)
        serverFloor = std::make_unique<PostgresqlFloor>(path);
    else
        fileFloor = std::make_unique<ScanFloor>(path);
    // The floor: the program's own scan, whose keys and titles the search
    // must give in the same order.
    FoundNotes scanned;
    const auto scan = [&](const QString &keyword) {
        return fileFloor ? fileFloor->run(keyword, scanned) : serverFloor->search(keyword);
    };

    // The server's indexes were made when the notes were imported.
    if (fileFloor && build.seconds > 0) {
        const double indexMb = fileFloor->indexMegabytes();
        const Build floor = oneTransactionBuild(path);
        std::printf("index_mb=%.1f index_build_s=%.1f index_build_cpu_s=%.1f index_build_written_mb=%.1f "
                    "one_transaction_s=%.1f one_transaction_cpu_s=%.1f one_transaction_written_mb=%.1f "
                    "cpu_ratio=%.2f written_per_index_byte=%.2f\n",
                    indexMb, build.seconds, build.cpuSeconds, double(build.bytesWritten) / 1e6, floor.seconds,
                    floor.cpuSeconds, double(floor.bytesWritten) / 1e6, build.cpuSeconds / floor.cpuSeconds,
                    double(build.bytesWritten) / 1e6 / indexMb);
    } else if (fileFloor) {
        std::printf("index_mb=%.1f index_build_s=- (built before; --rebuild times a build)\n",
                    fileFloor->indexMegabytes());
    }
    std::fflush(stdout);

    // The store's search and the hand-over of the notes found to the list,
    // which then holds them alone, as after the search command.
    FoundNotes found;
    const auto storeSearch = [&](const QString &keyword) {
        store.searchNotes(keyword);
        store.readFoundTitles(found);
        resultsList->setTitles(found);
        return qint64(found.size());
    };
    // From "搜索" until the window has laid out and painted its list.
    const auto windowSearch = [&] {
        button->click();
        QApplication::processEvents();
    };

    // Idle as while a user types the first keyword.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < idleMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    std::printf("at_the_window %s\n", qPrintable(Bench::residentMemory(path)));
    const Bench::Duration first = Bench::durationOf([&] { storeSearch(keywords.first()); });
    std::fflush(stdout);

    std::fprintf(stderr, "%d runs per keyword\n", runs);
    for (const QString &keyword : std::as_const(keywords)) {
        box->setText(keyword);
        // Untimed: warms the file cache for every side and checks that they
        // find the same rows in the same order.
        std::vector<PostgresqlFloor::Row> serverRows;
        const qint64 hits = fileFloor ? fileFloor->run(keyword, scanned) : serverFloor->search(keyword, &serverRows);
        if (storeSearch(keyword) != hits)
            throw Failure(QStringLiteral("the search finds %1 notes for %2, the scan %3")
                              .arg(found.size()).arg(keyword).arg(hits));
        for (qsizetype row = 0; row < hits; ++row) {
            const bool same = fileFloor ? found.key(row) == scanned.key(row) && found.title(row) == scanned.title(row)
                                        : found.key(row) == serverRows[size_t(row)].key
                                              && found.title(row) == serverRows[size_t(row)].title;
            if (!same)
                throw Failure(QStringLiteral("the search's row %1 for %2 is not the scan's").arg(row).arg(keyword));
        }
        results.hide();
        windowSearch();
        prompts.check();
        if (!results.isVisible() || list->model()->rowCount() != hits)
            throw Failure(QStringLiteral("the window lists %1 titles for %2, the scan finds %3")
                              .arg(list->model()->rowCount()).arg(keyword).arg(hits));

        // The sides take turns at going first, after another side's reads
        // of their own, so that all see the same state of the machine.
        QList<double> searchTimes;
        QList<double> searchCpu;
        QList<double> floorTimes;
        QList<double> floorCpu;
        QList<double> windowTimes;
        const std::function<void()> sides[] = {
            [&] {
                const Bench::Duration timed = Bench::durationOf([&] { scan(keyword); });
                floorTimes << timed.wallMs;
                floorCpu << timed.cpuMs;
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
        std::printf("keyword=%s hits=%lld search_ms=%.1f scan_ms=%.1f speedup=%.1f search_cpu_ms=%.1f "
                    "scan_cpu_ms=%.1f cpu_speedup=%.1f window_ms=%.1f index=%s\n",
                    qPrintable(keyword), hits, searchMs, scanMs, scanMs / searchMs, Bench::median(searchCpu),
                    Bench::median(floorCpu), Bench::median(floorCpu) / Bench::median(searchCpu),
                    Bench::median(windowTimes),
                    !fileIndex ? "-" : fileIndex->statementFor(keyword).usesIndex ? "yes" : "no");
        if (keyword == keywords.first())
            std::printf("first_search keyword=%s first_search_ms=%.1f first_search_cpu_ms=%.1f warm_search_ms=%.1f "
                        "warm_search_cpu_ms=%.1f first_per_warm_cpu=%.2f\n",
                        qPrintable(keyword), first.wallMs, first.cpuMs, searchMs, Bench::median(searchCpu),
                        first.cpuMs / Bench::median(searchCpu));
        std::fflush(stdout);
    }
    std::printf("after_the_searches %s peak_rss_mb=%.1f\n", qPrintable(Bench::residentMemory(path)),
                Bench::peakResidentMegabytes());
    if (serverFloor)
        std::fprintf(stderr, "checksum %llu\n", static_cast<unsigned long long>(serverFloor->touched()));
    return 0;
}

const BenchCommand::Registration registration{
    "search", "DIR|postgresql://… [--keyword K]... [--runs N] [--idle-ms MS] [--rebuild]", &search};

}
