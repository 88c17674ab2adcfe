// generate: a note database of a chosen size whose titles, categories and
// contents are cut from real Chinese text, so that text lengths and
// character frequencies look like a user's. Fixed seed: the same arguments
// always give the same rows.
#include "bench/BenchCommand.h"
#include "bench/BenchSupport.h"
#include "common/Failure.h"
#include "store/sqlite/searchindex/BigramTokenizer.h"
#include "store/sqlite/SqliteSchema.h"
#include "store/sqlite/searchindex/SearchIndexTables.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Debian's fortunes-zh: modern prose, Tang and Song poems.
const QString corpusDirectory = QStringLiteral("/usr/share/games/fortunes");
const QStringList corpusFiles{QStringLiteral("chinese"), QStringLiteral("tang300"), QStringLiteral("song100")};

constexpr double meanContentBytes = 2048;
constexpr int shortestContent = 16;
constexpr int longestContent = 64 * 1024;

bool isHanzi(char32_t c)
{
    return c >= 0x4E00 && c <= 0x9FFF;
}

// Half or more of the visible characters are Chinese ones.
bool mostlyHanzi(QStringView text)
{
    qsizetype hanzi = 0;
    qsizetype visible = 0;
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isSpace(c))
            continue;
        ++visible;
        hanzi += isHanzi(c);
    }
    return visible > 0 && 2 * hanzi >= visible;
}

// The corpus as UTF-8 text and its non-empty lines.
struct Corpus {
    std::string text;
    std::vector<std::string_view> lines;
};

Corpus readCorpus()
{
    Corpus corpus;
    // The fortunes colour their attributions with terminal escapes.
    static const QRegularExpression escapes(QStringLiteral("\x1b\\[[0-9;]*[A-Za-z]"));
    static const QRegularExpression separators(QStringLiteral("(^|\n)%\n"));
    for (const QString &name : corpusFiles) {
        QFile file(QDir(corpusDirectory).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            throw Failure(QStringLiteral("cannot read %1 (install Debian's fortunes-zh)").arg(file.fileName()));
        QString text = QString::fromUtf8(file.readAll());
        text.remove(escapes);
        // Some entries are command tables and listings: keep the prose.
        for (const QString &entry : text.split(separators, Qt::SkipEmptyParts)) {
            if (mostlyHanzi(entry))
                corpus.text += entry.toStdString() + '\n';
        }
    }
    std::string_view all(corpus.text);
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        std::string_view line = all.substr(start, end - start);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
            line.remove_prefix(1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.remove_suffix(1);
        if (!line.empty() && mostlyHanzi(QString::fromUtf8(line.data(), qsizetype(line.size()))))
            corpus.lines.push_back(line);
        start = end + 1;
    }
    if (corpus.text.size() < size_t(longestContent) || corpus.lines.empty())
        throw Failure(QStringLiteral("the text in %1 is too short").arg(corpusDirectory));
    return corpus;
}

bool continuesCharacter(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The code points of a UTF-8 text.
std::u32string codePoints(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toStdU32String();
}

std::string utf8(const std::u32string &text)
{
    return QString::fromStdU32String(text).toStdString();
}

// Draws everything random from one fixed-seed engine with distributions of
// its own, so the rows do not depend on the standard library's.
class Draw {
public:
    explicit Draw(const Corpus &corpus) : m_corpus(corpus) {}

    quint64 below(quint64 bound) { return m_engine() % bound; }
    double unit() { return double(m_engine() >> 11) * 0x1.0p-53; }

    std::string_view line() { return m_corpus.lines[below(m_corpus.lines.size())]; }

    // A category name: two to five consecutive Chinese characters of a line.
    std::string categoryName()
    {
        for (;;) {
            std::u32string hanzi;
            for (char32_t c : codePoints(line()))
                if (isHanzi(c))
                    hanzi += c;
            const size_t length = 2 + below(4);
            if (hanzi.size() < length)
                continue;
            return utf8(hanzi.substr(below(hanzi.size() - length + 1), length));
        }
    }

    // A title: the start of a line, four to thirty characters long.
    std::string title()
    {
        const std::string_view chosen = line();
        const QString text = QString::fromUtf8(chosen.data(), qsizetype(chosen.size())).trimmed();
        return text.first(std::min<qsizetype>(text.size(), qsizetype(4 + below(27)))).toStdString();
    }

    // A content: a stretch of the corpus whose length in bytes is drawn
    // from a log-normal law with the chosen mean, so most notes are short
    // and a few are long.
    std::string content()
    {
        constexpr double sigma = 1.0;
        const double mu = std::log(meanContentBytes) - sigma * sigma / 2;
        const double gauss = std::sqrt(-2 * std::log(1 - unit())) * std::cos(2 * M_PI * unit());
        const size_t bytes = size_t(std::clamp(std::exp(mu + sigma * gauss), double(shortestContent),
                                               double(longestContent)));
        const std::string &text = m_corpus.text;
        size_t start = below(text.size() - bytes);
        while (start > 0 && continuesCharacter(text[start]))
            --start;
        size_t end = start + bytes;
        while (end < text.size() && continuesCharacter(text[end]))
            ++end;
        return text.substr(start, end - start);
    }

    // A first-save time between 2005 and 2024, to the millisecond, as days
    // since 30 December 1899.
    double date()
    {
        constexpr double first = 38353; // 2005-01-01
        constexpr double last = 45657;  // 2024-12-31
        const double days = first + unit() * (last - first);
        return std::round(days * 86400000.0) / 86400000.0;
    }

private:
    const Corpus &m_corpus;
    std::mt19937_64 m_engine{20240601};
};

class Sqlite {
public:
    explicit Sqlite(const QString &path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail();
    }
    ~Sqlite()
    {
        sqlite3_close(m_db);
    }
    Sqlite(const Sqlite &) = delete;
    Sqlite &operator=(const Sqlite &) = delete;

    void exec(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            fail();
        return statement;
    }
    void step(sqlite3_stmt *statement)
    {
        if (sqlite3_step(statement) != SQLITE_DONE)
            fail();
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    [[noreturn]] void fail() const { throw Failure(QString::fromUtf8(sqlite3_errmsg(m_db))); }
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

void bindText(sqlite3_stmt *statement, int index, const std::string &text)
{
    sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_STATIC);
}

int generate(const QStringList &arguments)
{
    QStringList args = arguments;
    const int notes = Bench::takeCount(args, QStringLiteral("--notes"), 100000);
    const int categories = Bench::takeCount(args, QStringLiteral("--categories"), 1000);
    // As an older file comes: the Windows edition's import, a file of an
    // earlier build. The program builds its index on first start.
    const bool withoutIndex = args.removeAll(QStringLiteral("--without-index")) > 0;
    if (args.size() != 1)
        throw Failure(QStringLiteral("give one directory"));
    const QString path = Bench::databasePath(args.first());
    if (QFileInfo::exists(path))
        throw Failure(path + QStringLiteral(" already exists; remove it first"));
    if (!QDir().mkpath(args.first()))
        throw Failure(QStringLiteral("cannot create ") + args.first());

    QElapsedTimer timer;
    timer.start();
    const Corpus corpus = readCorpus();
    Draw draw(corpus);

    createNoteDatabase(path);
    Sqlite db(path);
    // A half-written file is thrown away anyway: no need to wait for the disk.
    db.exec("PRAGMA synchronous = OFF");
    db.exec("BEGIN");

    std::vector<std::string> names;
    std::set<std::string> taken;
    sqlite3_stmt *addCategory = db.prepare(R"(INSERT INTO "类别" ("类别") VALUES (?))");
    while (int(names.size()) < categories) {
        std::string name = draw.categoryName();
        for (int attempt = 0; taken.count(name) && attempt < 20; ++attempt)
            name = draw.categoryName();
        if (taken.count(name))
            name += std::to_string(names.size());
        taken.insert(name);
        names.push_back(name);
        bindText(addCategory, 1, name);
        db.step(addCategory);
    }
    sqlite3_finalize(addCategory);

    qint64 contentBytes = 0;
    sqlite3_stmt *addNote = db.prepare(
        R"(INSERT INTO "笔记" ("类别", "日期", "标题", "内容") VALUES (?, ?, ?, ?))");
    for (int i = 0; i < notes; ++i) {
        const std::string &category = names[draw.below(names.size())];
        const double date = draw.date();
        const std::string title = draw.title();
        const std::string content = draw.content();
        contentBytes += qint64(content.size());
        bindText(addNote, 1, category);
        sqlite3_bind_double(addNote, 2, date);
        bindText(addNote, 3, title);
        bindText(addNote, 4, content);
        db.step(addNote);
    }
    sqlite3_finalize(addNote);
    db.exec("COMMIT");
    BigramTokenizer::registerWith(db.handle());
    if (withoutIndex) {
        db.exec("BEGIN");
        SearchIndexTables(db.handle()).drop();
        db.exec("COMMIT");
        // The index's pages, empty now, would be taken again by the build
        // on first start; an older file has none to give.
        db.exec("VACUUM");
    } else {
        // The notes go into the file's search index, as the program's own
        // maintainer would put them.
        db.exec("BEGIN");
        SearchIndexTables(db.handle()).fold(SearchIndexTables::everything);
        db.exec("COMMIT");
    }

    std::printf("%s: %d notes in %d categories, contents %.1f MB, file %.1f MB, %.1f s\n",
                qPrintable(QDir::toNativeSeparators(path)), notes, categories, double(contentBytes) / 1e6,
                double(QFileInfo(path).size()) / 1e6, double(timer.elapsed()) / 1e3);
    return 0;
}

const BenchCommand::Registration registration{"generate", "DIR [--notes N] [--categories C] [--without-index]", &generate};

}
