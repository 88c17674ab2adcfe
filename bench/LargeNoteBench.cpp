// large-note: the time the real main window takes to open a very large note
// (a pasted log) from the tree until the editor has painted it, to show the
// text cursor once the user clicks into the content box, and the longest the
// window then stalls while the cursor blinks, against the time the same row
// takes to be read and decoded through the sqlite3 C API. Notes of three
// shapes are written into a new database: many short lines, one long line of
// words, and one long line of Chinese text without spaces.
#include "app/ProgramWindows.h"
#include "bench/BenchCommand.h"
#include "bench/BenchSupport.h"
#include "store/sqlite/SqliteSchema.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeView>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

// largeNote uses title both to find the note's tree node and as the key of SqlFloor's query, so
// each shape needs a title of its own.
struct Shape {
    QString title;
    QString content;
};

// Log lines of about 100 characters.
QString manyLines(qsizetype bytes)
{
    QString text;
    // The extra 200 leaves room for the last line, which can go past bytes by up to one line.
    text.reserve(bytes + 200);
    for (int line = 0; text.size() < bytes; ++line)
        text += QStringLiteral("2024-05-01 12:%1:%2.%3 INFO worker-%4 request handled in %5 ms, status 200 OK\n")
                    .arg(line / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(line % 60, 2, 10, QLatin1Char('0'))
                    .arg(line % 1000, 3, 10, QLatin1Char('0'))
                    .arg(line % 16)
                    .arg(line % 997);
    return text;
}

// The same words without a single line break.
QString oneLineOfWords(qsizetype bytes)
{
    QString text = manyLines(bytes);
    // Each newline becomes a space, so the length matches manyLines exactly.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// Chinese text, three bytes a character in the file, with no space to
// break a line at.
QString oneLineOfHanzi(qsizetype bytes)
{
    const QString phrase = QStringLiteral("春眠不觉晓处处闻啼鸟夜来风雨声花落知多少床前明月光疑是地上霜举头望明月低头思故乡");
    QString text;
    text.reserve(bytes / 3 + phrase.size());
    // Each character takes three UTF-8 bytes, and whole 40-character phrases are appended. For
    // 10,000,000 bytes the loop stops at 3,333,360 characters, the first multiple of 40 whose
    // triple reaches bytes.
    while (text.size() * 3 < bytes)
        text += phrase;
    return text;
}

void writeNotes(const QString &path, const QList<Shape> &shapes)
{
    createNoteDatabase(path);
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        throw Failure(QStringLiteral("cannot open ") + path);
    const auto run = [&](const char *sql, const QStringList &values) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw Failure(QString::fromUtf8(sqlite3_errmsg(db)));
        // The UTF-8 copies must stay alive until the step, because SQLITE_STATIC binds their
        // buffers without copying them.
        QList<QByteArray> bytes;
        for (const QString &value : values)
            bytes << value.toUtf8();
        for (int i = 0; i < bytes.size(); ++i)
            sqlite3_bind_text(statement, i + 1, bytes[i].constData(), int(bytes[i].size()), SQLITE_STATIC);
        const int rc = sqlite3_step(statement);
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE)
            throw Failure(QString::fromUtf8(sqlite3_errmsg(db)));
    };
    // Every note goes into this single category, which is why largeNote searches only under the
    // tree's first top-level row.
    run(R"(INSERT INTO "类别" ("类别") VALUES (?))", {QStringLiteral("日志")});
    for (const Shape &shape : shapes)
        run(R"(INSERT INTO "笔记" ("类别", "日期", "标题", "内容") VALUES ('日志', 45000.5, ?, ?))",
            {shape.title, shape.content});
    sqlite3_close(db);
}

// Reading the note's row and decoding its texts, as little as opening it
// can possibly take.
class SqlFloor {
public:
    // The query is prepared once, so each run times only the bind, the step and the decoding.
    explicit SqlFloor(const QString &path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            fail();
        if (sqlite3_prepare_v2(m_db, R"(SELECT "标题", "内容" FROM "笔记" WHERE "标题" = ?)", -1, &m_read, nullptr)
            != SQLITE_OK)
            fail();
    }
    ~SqlFloor()
    {
        // Finalized before the close, because sqlite3_close refuses a connection that still has
        // unfinalized statements.
        sqlite3_finalize(m_read);
        sqlite3_close(m_db);
    }
    SqlFloor(const SqlFloor &) = delete;
    SqlFloor &operator=(const SqlFloor &) = delete;

    qsizetype run(const QString &title)
    {
        const QByteArray key = title.toUtf8();
        sqlite3_bind_text(m_read, 1, key.constData(), int(key.size()), SQLITE_STATIC);
        qsizetype characters = 0;
        if (sqlite3_step(m_read) == SQLITE_ROW) {
            // Counts the UTF-16 characters of title and content. It stays 0 when no row matches,
            // which largeNote then reports as a failed open.
            for (int column : {0, 1}) {
                const QString text = QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(m_read, column)),
                    sqlite3_column_bytes(m_read, column));
                characters += text.size();
            }
        }
        // The reset lets the next run step the same statement again.
        sqlite3_reset(m_read);
        return characters;
    }

private:
    [[noreturn]] void fail() const { throw Failure(QString::fromUtf8(sqlite3_errmsg(m_db))); }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_read = nullptr;
};

// The longest gap between the ticks of a 20 ms timer while the window sits
// two seconds with the text cursor in `box`: what a blinking cursor costs.
double longestStall(QPlainTextEdit *box)
{
    // Focus and activation are needed for the cursor to blink in box while the loop runs.
    box->setFocus();
    box->activateWindow();
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QEventLoop loop;
    QTimer tick;
    // Each tick records the gap since the previous one; the first gap counts from the clock's
    // start. Ticks at 20, 40 and 300 ms give 260. The first tick at or after 2000 ms ends the
    // loop.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (now >= 2000)
            loop.quit();
    });
    tick.start(20);
    loop.exec();
    return double(longest);
}

int largeNote(const QStringList &arguments)
{
    QStringList args = arguments;
    const int runs = Bench::takeCount(args, QStringLiteral("--runs"), 3);
    // Counted in decimal millions: the default 10 gives 10,000,000.
    const qsizetype bytes = qsizetype(Bench::takeCount(args, QStringLiteral("--megabytes"), 10)) * 1000 * 1000;
    // Every name is checked, and an unknown one throws before any directory or file is created.
    const QStringList shapeNames = Bench::takeOption(args, QStringLiteral("--shapes"))
                                       .value_or(QStringLiteral("lines,words,hanzi"))
                                       .split(QLatin1Char(','));
    QList<Shape> shapes;
    for (const QString &name : shapeNames) {
        if (name == QLatin1String("lines"))
            shapes.append({QStringLiteral("多行日志"), manyLines(bytes)});
        else if (name == QLatin1String("words"))
            shapes.append({QStringLiteral("一行文字"), oneLineOfWords(bytes)});
        else if (name == QLatin1String("hanzi"))
            shapes.append({QStringLiteral("一行汉字"), oneLineOfHanzi(bytes)});
        else
            throw Failure(QStringLiteral("no note shape ") + name);
    }
    if (args.size() != 1)
        throw Failure(QStringLiteral("give one directory"));
    QDir().mkpath(args.first());
    const QString path = Bench::databasePath(args.first());
    if (QFileInfo::exists(path))
        throw Failure(path + QStringLiteral(" exists; give a new directory"));

    // The file must exist before enterDatabaseDirectory, which throws when it is missing.
    writeNotes(path, shapes);
    Bench::enterDatabaseDirectory(args);
    // Sends any HTTP or HTTPS request the program makes to a proxy on the local machine, and
    // clears no_proxy so that no host is exempt.
    qputenv("http_proxy", "http://127.0.0.1:1");
    qputenv("https_proxy", "http://127.0.0.1:1");
    qunsetenv("no_proxy");

    // Declared before windows, so it is installed before the window is built and uninstalled only
    // after the window is destroyed.
    Bench::RecordedPrompts prompts;
    ProgramWindows windows;
    MainWindow &form = windows.mainWindow;
    form.resize(1280, 800);
    form.show();
    QApplication::processEvents();
    // Fails the run if startup showed any message box.
    prompts.check();
    auto *tree = form.findChild<QTreeView *>(QStringLiteral("categoryTree"));
    auto *content = form.findChild<QPlainTextEdit *>(QStringLiteral("contentBox"));
    SqlFloor floor(path);

    std::fprintf(stderr, "%lld MB notes, %d runs each; open_ms: from the click on the title until the editor "
                         "has painted the note (open_cpu_ms: the thread's CPU time of it); cursor_ms: from a click "
                         "into the content box until the text cursor is painted; stall_ms: the longest the window "
                         "then stays unresponsive in two seconds of idle editing (cursor blinks)\n",
                 static_cast<long long>(bytes / 1000 / 1000), runs);
    for (const Shape &shape : shapes) {
        QList<double> openTimes, openCpu, cursorTimes, floorTimes;
        for (int i = 0; i < runs; ++i) {
            // The tree is rebuilt on each run, so the node is looked up again under the single
            // category at row 0.
            form.refresh();
            QApplication::processEvents();
            tree->setFocus();
            const QModelIndex category = tree->model()->index(0, 0);
            QModelIndex node;
            // When no title matches, node stays invalid and the check after the open throws.
            for (int row = 0; row < tree->model()->rowCount(category); ++row)
                if (tree->model()->index(row, 0, category).data().toString() == shape.title)
                    node = tree->model()->index(row, 0, category);
            tree->setCurrentIndex(node);

            qsizetype read = 0;
            floorTimes << Bench::millisecondsOf([&] { read = floor.run(shape.title); });
            // processEvents delivers the work the open queued, and repaint forces a synchronous
            // paint, so the time reaches the painted editor.
            const Bench::Duration open = Bench::durationOf([&] {
                form.openSelectedTitle();
                QApplication::processEvents();
                form.repaint();
            });
            openTimes << open.wallMs;
            openCpu << open.cpuMs;
            cursorTimes << Bench::millisecondsOf([&] {
                content->setFocus();
                QApplication::processEvents();
                form.repaint();
            });
            prompts.check();
            // characterCount includes one extra character for the document's closing paragraph
            // separator, hence the +1.
            if (read != shape.title.size() + shape.content.size()
                || content->document()->characterCount() != shape.content.size() + 1)
                throw Failure(QStringLiteral("the editor did not open ") + shape.title);
        }
        // Measured once per shape, after all runs, with the last opened note in the editor.
        const double stallMs = longestStall(content);
        const double openMs = Bench::median(openTimes);
        const double floorMs = Bench::median(floorTimes);
        std::printf("note=%s open_ms=%.1f open_cpu_ms=%.1f cursor_ms=%.1f stall_ms=%.0f floor_ms=%.1f ratio=%.1f\n",
                    qPrintable(shape.title), openMs, Bench::median(openCpu), Bench::median(cursorTimes), stallMs,
                    floorMs, openMs / floorMs);
        // Flushed so that each shape's line appears as soon as it is done, even when stdout is a
        // pipe.
        std::fflush(stdout);
    }
    std::printf("peak_rss_mb=%.1f\n", Bench::peakResidentMegabytes());
    return 0;
}

const BenchCommand::Registration registration{
    "large-note", "DIR [--megabytes N] [--shapes lines,words,hanzi] [--runs N]", &largeNote};

}
