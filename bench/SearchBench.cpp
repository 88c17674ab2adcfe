// search: the time the search command of the real main window takes on a
// database, from "搜索" until the results window shows its list, against the
// time the same LIKE query takes through the sqlite3 C API.
#include "app/ProgramWindows.h"
#include "bench/BenchCommand.h"
#include "bench/BenchSupport.h"
#include "widgets/Prompts.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

#include <sqlite3.h>

#include <cstdio>

namespace {

// Keywords of the kinds a user types: a common character, a common word, a
// rare phrase, a Latin word (matched without regard to case) and a pattern
// with "_" standing for any one character.
const QStringList defaultKeywords{QStringLiteral("人"), QStringLiteral("春风"), QStringLiteral("聪明人宜敛"),
                                  QStringLiteral("Linux"), QStringLiteral("春_秋")};

// The search's query through the C API: the same statement and pattern,
// reading the key and the title of every row found, as the program does.
class SqlFloor {
public:
    explicit SqlFloor(const QString &path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            fail();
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

    quint64 touched() const { return m_touched; }

private:
    [[noreturn]] void fail() const { throw Bench::Error{QString::fromUtf8(sqlite3_errmsg(m_db))}; }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_search = nullptr;
    quint64 m_touched = 0;
};

int search(const QStringList &arguments)
{
    QStringList args = arguments;
    const int runs = Bench::takeCount(args, QStringLiteral("--runs"), 5);
    QStringList keywords = defaultKeywords;
    if (const std::optional<QString> given = Bench::takeOption(args, QStringLiteral("--keywords")))
        keywords = given->split(QLatin1Char(','));
    const QString path = Bench::enterDatabaseDirectory(args);

    Bench::RecordedPrompts prompts;
    // The main window stays unshown: its reload is not what is timed, and
    // the search command needs nothing that the reload fills.
    ProgramWindows windows;
    auto *box = windows.mainWindow.findChild<QLineEdit *>(QStringLiteral("searchBox"));
    auto *button = windows.mainWindow.findChild<QToolButton *>(QStringLiteral("searchButton"));
    auto *list = windows.searchResultsWindow.findChild<QListWidget *>(QStringLiteral("resultsList"));
    SearchResultsDialog &results = windows.searchResultsWindow;
    SqlFloor floor(path);

    // From "搜索" until the window has handled what the search left for it:
    // its list laid out and painted.
    const auto searchTime = [&] {
        return Bench::millisecondsOf([&] {
            button->click();
            QApplication::processEvents();
        });
    };

    std::fprintf(stderr, "%d runs per keyword; search_ms with the results window open, "
                         "from_hidden_ms with it closed before each search\n", runs);
    for (const QString &keyword : std::as_const(keywords)) {
        box->setText(keyword);
        // Untimed: warms the file cache for both sides and checks that
        // they find the same rows.
        const qint64 hits = floor.run(keyword);
        results.hide();
        button->click();
        QApplication::processEvents();
        prompts.check();
        if (!results.isVisible() || list->count() != hits)
            throw Bench::Error{QStringLiteral("the window lists %1 titles for %2, the SQL finds %3")
                                   .arg(list->count()).arg(keyword).arg(hits)};

        // Alternate the two so that both see the same state of the machine.
        QList<double> searchTimes;
        QList<double> hiddenTimes;
        QList<double> floorTimes;
        for (int i = 0; i < runs; ++i) {
            floorTimes << Bench::millisecondsOf([&] { floor.run(keyword); });
            searchTimes << searchTime();
            results.hide();
            QApplication::processEvents();
            hiddenTimes << searchTime();
            prompts.check();
        }
        const double searchMs = Bench::median(searchTimes);
        const double floorMs = Bench::median(floorTimes);
        std::printf("keyword=%s hits=%lld search_ms=%.1f floor_ms=%.1f ratio=%.2f from_hidden_ms=%.1f\n",
                    qPrintable(keyword), hits, searchMs, floorMs, searchMs / floorMs,
                    Bench::median(hiddenTimes));
        std::fflush(stdout);
    }
    std::fprintf(stderr, "checksum %llu; peak_rss_mb=%.1f\n", static_cast<unsigned long long>(floor.touched()),
                 Bench::peakResidentMegabytes());
    return 0;
}

const BenchCommand::Registration registration{"search", "DIR [--runs N] [--keywords K1,K2,...]", &search};

}
