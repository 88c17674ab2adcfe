// quorvane-import run as the user runs it, on the Windows edition's file
// whose every row the fixtures' README lists.
#include "tests/import/ImportToolRun.h"
#include "tests/support/ScriptedPrompts.h"

#include "app/CategoryBox.h"
#include "app/NoteEditor.h"
#include "app/ProgramWindows.h"
#include "store/DateTimeValue.h"
#include "store/sqlite/SqliteSchema.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

#include <bit>
#include <csignal>
#include <optional>
#include <utility>

namespace {

// Every row of a statement over the database at `path`, read apart from
// the program.
QList<QVariantList> rowsOf(const QString &path, const QString &sql)
{
    const QString name = QUuid::createUuid().toString();
    QList<QVariantList> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(sql);
            while (query.next()) {
                QVariantList row;
                for (int i = 0; i < query.record().count(); ++i)
                    row << query.value(i);
                rows << row;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// The working directory for as long as it lives.
class InDirectory {
public:
    explicit InDirectory(const QString &dir) : m_previous(QDir::currentPath()) { QDir::setCurrent(dir); }
    ~InDirectory() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

struct ExpectedNote {
    QString category;
    std::optional<int> marchDay; // 2009-03-<day> 09:26:53.589 local; none: no value
    QString title;
    QString content;
};

QString longContent()
{
    QString block;
    for (int i = 0; i < 10; ++i)
        block += QStringLiteral("长文本%1").arg(i);
    return block.repeated(80000 / block.size());
}

// The README's table, in the order the file holds the rows.
QList<ExpectedNote> readmeNotes()
{
    return {
        {"工作", 14, "周会纪要", "一、进度\r\n二、风险\r\n三、下周计划"},
        {"工作", 15, "两行\r\n标题", "标题里有换行"},
        {"生活", 16, "重复标题", "甲"},
        {"生活", 17, "重复标题", "乙"},
        {"学习", 18, "空内容", ""},
        {"学习", std::nullopt, "无日期", "日期为空"},
        {"无此类", 19, "孤儿笔记", "类别不存在"},
        {"", 20, "空类别名", "类别为空文本"},
        {"引\"号类", 21, "It's \"quoted\"", "单引号' 双引号\" 百分号% 下划线_"},
        {"学习", 22, "很长的内容", longContent()},
        {"生活", 23, "表情😀与生僻字𠀀", "ASCII mixed 中文 ½ ©"},
    };
}

const QTime readmeTime(9, 26, 53, 589);

TEST(ImportTool, CopiesEveryRowExactlyAndTheEditorLoadsTheResult)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("秘书.mdb"));
    const QByteArray before = contentsOf(legacySmallFixture());

    const ImportRun run = runImport({legacySmallFixture(), target}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("类别 [########################################] 6/6")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("笔记 [########################################] 11/11")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("读出：类别 6 行，笔记 11 行")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("写入：类别 6 行，笔记 11 行")));
    EXPECT_EQ(contentsOf(legacySmallFixture()), before);
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("秘书.mdb")});

    QStringList categories;
    for (const QVariantList &row : rowsOf(target, QStringLiteral("SELECT 类别 FROM 类别 ORDER BY 编号")))
        categories << row[0].toString();
    EXPECT_EQ(categories, QStringList({"工作", "生活", "学习", "引\"号类", "空类别", "工作"}));

    const QList<QVariantList> notes = rowsOf(
        target, QStringLiteral("SELECT 类别, typeof(类别), 日期, 标题, 内容, typeof(内容) FROM 笔记 ORDER BY 编号"));
    const QList<ExpectedNote> expected = readmeNotes();
    ASSERT_EQ(notes.size(), expected.size());
    for (int i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE("note " + std::to_string(i + 1));
        const QVariantList &note = notes[i];
        EXPECT_EQ(note[0].toString(), expected[i].category);
        EXPECT_EQ(note[1].toString(), QStringLiteral("text")); // empty stays empty, not null
        if (expected[i].marchDay) {
            const QDateTime date = DateTimeValue::toDateTime(note[2].toDouble());
            EXPECT_EQ(date.date(), QDate(2009, 3, *expected[i].marchDay));
            EXPECT_EQ(date.time(), readmeTime);
        } else {
            EXPECT_TRUE(note[2].isNull());
        }
        EXPECT_EQ(note[3].toString(), expected[i].title);
        EXPECT_EQ(note[4].toString(), expected[i].content);
        EXPECT_EQ(note[5].toString(), QStringLiteral("text")); // a long text without a value reads as empty
    }
    EXPECT_EQ(notes[9][4].toString().size(), 80000);
    // The stored date itself, bit for bit, not a value rebuilt from a
    // formatted one.
    EXPECT_EQ(std::bit_cast<quint64>(notes[0][2].toDouble()), 0x40E379CC98FDFD08ull);

    // The program opens the result and its editor shows note 11.
    InDirectory inTarget(dir.path());
    ScriptedPrompts prompts;
    ProgramWindows windows;
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join("|").toStdString();
    windows.mainWindow.editor().loadNote(expected[10].title, NoteSource::Tree, true);
    EXPECT_EQ(windows.mainWindow.findChild<CategoryBox *>("categoryBox")->shownText(), QStringLiteral("生活"));
    const QDateTime shown = windows.mainWindow.findChild<QDateTimeEdit *>("dateHolder")->dateTime();
    EXPECT_EQ(shown.date(), QDate(2009, 3, 23));
    EXPECT_EQ(shown.time(), readmeTime);
    EXPECT_EQ(windows.mainWindow.findChild<QPlainTextEdit *>("titleBox")->toPlainText(), expected[10].title);
    EXPECT_EQ(windows.mainWindow.findChild<QPlainTextEdit *>("contentBox")->toPlainText(), expected[10].content);
    EXPECT_FALSE(windows.mainWindow.findChild<QPushButton *>("modifyButton")->isHidden());
    EXPECT_FALSE(windows.mainWindow.findChild<QPushButton *>("deleteButton")->isHidden());
    EXPECT_TRUE(windows.mainWindow.findChild<QPushButton *>("saveButton")->isHidden());
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join("|").toStdString();
}

// In the file at `path`: the number of the last row of `table`, and the
// number the file gives a new row once that one is deleted.
std::pair<qint64, qint64> numbersAfterDeletingTheLastRow(const QString &path, const QString &table)
{
    const QString name = QUuid::createUuid().toString();
    std::pair<qint64, qint64> numbers;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("SELECT max(编号) FROM %1").arg(table));
            query.next();
            numbers.first = query.value(0).toLongLong();
            query.exec(QStringLiteral("DELETE FROM %1 WHERE 编号=%2").arg(table).arg(numbers.first));
            query.exec(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table));
            numbers.second = query.lastInsertId().toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return numbers;
}

TEST(ImportTool, TheNewFileNeverGivesADeletedRowsNumberAgain)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("秘书.mdb"));
    const ImportRun run = runImport({legacySmallFixture(), target}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    for (const QString &table : {QStringLiteral("笔记"), QStringLiteral("类别")}) {
        const auto [last, next] = numbersAfterDeletingTheLastRow(target, table);
        EXPECT_GT(last, 0) << table.toStdString();
        EXPECT_GT(next, last) << table.toStdString();
    }
}

// Without a new file named, the target is the notes file the menu entry
// opens, wherever the tool is started.
TEST(ImportTool, RefusesAnExistingTargetAndLeavesItAsItWas)
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString notesDir = dir.filePath(QStringLiteral("quorvane"));
    QDir().mkpath(notesDir);
    const QString target = QDir(notesDir).filePath(QStringLiteral("秘书.mdb"));
    writeFile(target, "notes of someone else");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.path());
    environment.remove(QStringLiteral("QUORVANE_DATABASE"));

    const ImportRun run = runImport({legacySmallFixture()}, elsewhere.path(), environment);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("“%1”已经存在").arg(target))) << run.err.toStdString();
    EXPECT_EQ(contentsOf(target), "notes of someone else");
    EXPECT_EQ(filesIn(notesDir), QStringList{QStringLiteral("秘书.mdb")});
    EXPECT_TRUE(filesIn(elsewhere.path()).isEmpty());
}

TEST(ImportTool, FillsTheNotesFileTheMenuEntryOpens)
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.path());
    environment.remove(QStringLiteral("QUORVANE_DATABASE"));

    const ImportRun run = runImport({legacySmallFixture()}, elsewhere.path(), environment);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QString target = dir.filePath(QStringLiteral("quorvane/秘书.mdb"));
    EXPECT_TRUE(run.out.contains(target)) << run.out.toStdString();
    EXPECT_EQ(rowsOf(target, QStringLiteral("SELECT count(*) FROM 笔记")).value(0).value(0), 11);
    EXPECT_TRUE(filesIn(elsewhere.path()).isEmpty());
}

TEST(ImportTool, InPlaceMovesTheOldFileToAnUnusedBackupName)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("秘书.mdb"));
    QFile::copy(legacySmallFixture(), file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    writeFile(file + QStringLiteral(".bak"), "an older backup");

    const ImportRun run = runImport({QStringLiteral("秘书.mdb"), QStringLiteral("秘书.mdb")}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("原文件已改名为“秘书.mdb.bak.2”"))) << run.out.toStdString();
    EXPECT_EQ(filesIn(dir.path()), QStringList({"秘书.mdb", "秘书.mdb.bak", "秘书.mdb.bak.2"}));
    EXPECT_EQ(contentsOf(file + QStringLiteral(".bak")), "an older backup");
    EXPECT_EQ(contentsOf(file + QStringLiteral(".bak.2")), contentsOf(legacySmallFixture()));
    EXPECT_EQ(rowsOf(file, QStringLiteral("SELECT count(*) FROM 笔记")).value(0).value(0), 11);
    EXPECT_EQ(rowsOf(file, QStringLiteral("SELECT count(*) FROM 类别")).value(0).value(0), 6);
}

// A copy of the fixture with the first occurrence of `name` (as Jet stores
// it, UTF-16LE) replaced by `other`, of the same length: a table or field
// renamed in the file's own catalog.
QByteArray fixtureRenaming(const QString &name, const QString &other)
{
    QByteArray bytes = contentsOf(legacySmallFixture());
    const QByteArray from(reinterpret_cast<const char *>(name.utf16()), name.size() * 2);
    const QByteArray to(reinterpret_cast<const char *>(other.utf16()), other.size() * 2);
    const qsizetype at = bytes.indexOf(from);
    if (at < 0 || from.size() != to.size())
        throw std::runtime_error("fixture does not hold the name");
    bytes.replace(at, from.size(), to);
    return bytes;
}

// A copy of the fixture whose table definition gives the notes' date and
// content fields each other's names: "日期" is then a long text.
QByteArray fixtureSwappingDateAndContent()
{
    const QString date = QStringLiteral("日期");
    const QString content = QStringLiteral("内容");
    QByteArray bytes = contentsOf(legacySmallFixture());
    const QByteArray dateBytes(reinterpret_cast<const char *>(date.utf16()), 4);
    const QByteArray contentBytes(reinterpret_cast<const char *>(content.utf16()), 4);
    const qsizetype dateAt = bytes.indexOf(dateBytes);
    const qsizetype contentAt = bytes.indexOf(contentBytes);
    if (dateAt < 0 || contentAt < 0)
        throw std::runtime_error("fixture does not hold the names");
    bytes.replace(dateAt, 4, contentBytes);
    bytes.replace(contentAt, 4, dateBytes);
    return bytes;
}

// A copy of the fixture with `bytes` written at `offset`.
QByteArray fixtureWith(qsizetype offset, const QByteArray &bytes)
{
    QByteArray file = contentsOf(legacySmallFixture());
    file.replace(offset, bytes.size(), bytes);
    return file;
}

constexpr qsizetype JetPage = 4096;
// The notes table's definition (page 26) names the row that holds the map
// of its data pages at byte 55; the tenth note's long content (page 30)
// begins with its length at byte 3396.
constexpr qsizetype NoteTablePageMapRow = 26 * JetPage + 55;
constexpr qsizetype TenthNoteContentLength = 30 * JetPage + 3396;

QByteArray fixtureCutTo(qsizetype bytes)
{
    return contentsOf(legacySmallFixture()).left(bytes);
}

QByteArray sqliteNoteDatabase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("秘书.mdb"));
    createNoteDatabase(path);
    return contentsOf(path);
}

struct BadInput {
    const char *name;
    QByteArray contents;
    QString message;
    friend void PrintTo(const BadInput &input, std::ostream *out) { *out << input.name; }
};

class ImportingBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(ImportingBadInput, FailsWithAClearMessageAndWritesNothing)
{
    const BadInput &input = GetParam();
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("旧.mdb"));
    writeFile(old, input.contents);

    const ImportRun run = runImport({QStringLiteral("旧.mdb"), QStringLiteral("新.mdb")}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(input.message)) << run.err.toStdString();
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("旧.mdb")});
    EXPECT_EQ(contentsOf(old), input.contents);
}

INSTANTIATE_TEST_SUITE_P(
    ImportTool, ImportingBadInput,
    ::testing::Values(
        BadInput{"NotAJetFile", "名称,内容\r\n", "“旧.mdb”不是 Access (Jet) 数据库文件"},
        BadInput{"EmptyFile", "", "“旧.mdb”不是 Access (Jet) 数据库文件"},
        BadInput{"AlreadyImported", sqliteNoteDatabase(), "“旧.mdb”已经是本程序的笔记文件"},
        BadInput{"WithoutTheNoteTable", fixtureRenaming("笔记", "笔迹"), "“旧.mdb”中没有表“笔记”"},
        BadInput{"WithoutTheDateField", fixtureRenaming("日期", "日子"), "“旧.mdb”的表“笔记”中没有字段“日期”"},
        BadInput{"DateFieldOfAnotherType", fixtureSwappingDateAndContent(),
                 "“旧.mdb”的表“笔记”中，字段“日期”不是日期/时间"},
        BadInput{"CutInsideAPage", fixtureCutTo(150000), "“旧.mdb”已损坏或不完整（文件长度不是整页数）"},
        BadInput{"CutBeforeTheTables", fixtureCutTo(16 * 4096), "“旧.mdb”已损坏或不完整（读不出表“类别”的定义）"},
        BadInput{"CutBeforeALongTextsPages", fixtureCutTo(49 * 4096),
                 "“旧.mdb”已损坏或不完整（表“笔记”第 10 行的字段“内容”的内容读不出来）"},
        // libmdb follows the damaged pointer to an empty row and would
        // dereference a null page map when the rows are read.
        BadInput{"PageMapPointingAtAnotherRow", fixtureWith(NoteTablePageMapRow, "\x48"),
                 "“旧.mdb”已损坏或不完整（读不出表“笔记”的数据页图），无法从中导入笔记。"},
        BadInput{"LongTextClaimingAGigabyte", fixtureWith(TenthNoteContentLength, "\xF0\xFF\xFF\x3F"),
                 "“旧.mdb”已损坏或不完整（表“笔记”第 10 行的字段“内容”比整个文件还长）"}),
    [](const auto &info) { return std::string(info.param.name); });

// The reader of the old file misbehaves (a stand-in for libmdb taken over
// by a hostile file): it crashes at once or once the new file has been
// begun, stalls, sends rows without end, claims a text of 2 GB or sends
// bytes that are no message. The import ends within the reader's limits,
// fails as for any damaged file, and leaves nothing behind.
struct Misbehaviour {
    const char *mode; // the stand-in reads it from the old file's name
    const char *detail;
    friend void PrintTo(const Misbehaviour &misbehaviour, std::ostream *out) { *out << misbehaviour.mode; }
};

// A folder with the import tool and, beside it in place of the Jet reader,
// the test helper; and a folder to import in.
class StandInReader {
public:
    StandInReader()
    {
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        m_work = m_dir.filePath(QStringLiteral("work"));
        QDir().mkpath(bin);
        QDir().mkpath(m_work);
        m_tool = QDir(bin).filePath(QStringLiteral("quorvane-import"));
        QFile::copy(QStringLiteral(QUORVANE_IMPORT_TOOL), m_tool);
        QFile::copy(QStringLiteral(QUORVANE_TEST_HELPER), QDir(bin).filePath(QStringLiteral("quorvane-jet-reader")));
    }
    const QString &work() const { return m_work; }
    // Starts importing the fixture, copied to `old`, into 新.mdb.
    void start(QProcess &import, const QString &old) const
    {
        QFile::copy(legacySmallFixture(), QDir(m_work).filePath(old));
        import.setWorkingDirectory(m_work);
        import.start(m_tool, {old, QStringLiteral("新.mdb")});
    }

private:
    QTemporaryDir m_dir;
    QString m_work;
    QString m_tool;
};

class MisbehavingReader : public testing::TestWithParam<Misbehaviour> {};

TEST_P(MisbehavingReader, MeansADamagedFileAndLeavesNothingBehind)
{
    const StandInReader reader;
    const QString old = QString::fromLatin1(GetParam().mode);
    QProcess import;
    reader.start(import, old);
    ASSERT_TRUE(import.waitForFinished(120000));
    EXPECT_EQ(import.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(import.exitCode(), 1);
    const QString err = QString::fromUtf8(import.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("“%1”已损坏或不完整（%2），无法从中导入笔记。")
                                 .arg(old, QString::fromUtf8(GetParam().detail))))
        << err.toStdString();
    EXPECT_EQ(filesIn(reader.work()), QStringList{old});
}

INSTANTIATE_TEST_SUITE_P(ImportTool, MisbehavingReader,
                         testing::Values(Misbehaviour{"crash", "读取时出错，读取程序异常终止"},
                                         Misbehaviour{"opened-then-crash", "读取时出错，读取程序异常终止"},
                                         Misbehaviour{"opened-then-hang", "读取用时过长"},
                                         Misbehaviour{"opened-then-rows", "读出的内容比整个文件还多"},
                                         Misbehaviour{"opened-then-huge-text", "读出的内容比整个文件还多"},
                                         Misbehaviour{"flood", "读取时出错，读取程序异常终止"}),
                         [](const auto &info) {
                             std::string name = info.param.mode;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

class InterruptedImport : public testing::TestWithParam<int> {};

TEST_P(InterruptedImport, LeavesNothingBehind)
{
    const StandInReader reader;
    const QString old = QStringLiteral("opened-then-hang");
    QProcess import;
    reader.start(import, old);
    // The new file is begun once the reader has found the old one fit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return filesIn(reader.work()).size() > 1; }, 30000));
    ::kill(pid_t(import.processId()), GetParam());
    ASSERT_TRUE(import.waitForFinished(30000));
    EXPECT_EQ(import.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(filesIn(reader.work()), QStringList{old});
}

INSTANTIATE_TEST_SUITE_P(ImportTool, InterruptedImport, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto &info) {
                             return std::string(info.param == SIGINT    ? "SIGINT"
                                                : info.param == SIGTERM ? "SIGTERM"
                                                                        : "SIGHUP");
                         });

TEST(ImportTool, RemovesWhatAnImportKilledOutrightLeft)
{
    QTemporaryDir dir;
    QProcess ended;
    ended.start(QStringLiteral("true"));
    const qint64 endedProcess = ended.processId();
    ASSERT_TRUE(ended.waitForFinished(10000));
    const QString abandoned = QStringLiteral(".新.mdb.importing-%1-0123456789ab").arg(endedProcess);
    const QString running = QStringLiteral(".新.mdb.importing-%1-0123456789ab").arg(QCoreApplication::applicationPid());
    for (const QString &name : {abandoned, abandoned + QStringLiteral("-journal"), running})
        writeFile(dir.filePath(name), "left");
    ASSERT_TRUE(QFile::copy(legacySmallFixture(), dir.filePath(QStringLiteral("旧.mdb"))));

    const ImportRun run = runImport({QStringLiteral("旧.mdb"), QStringLiteral("新.mdb")}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // What a running import writes stays.
    EXPECT_EQ(filesIn(dir.path()), (QStringList{running, QStringLiteral("新.mdb"), QStringLiteral("旧.mdb")}));
}

TEST(ImportTool, AMissingOldFileIsNamed)
{
    QTemporaryDir dir;
    QTemporaryDir data;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    environment.remove(QStringLiteral("QUORVANE_DATABASE"));
    const ImportRun run = runImport({QStringLiteral("没有这个.mdb")}, dir.path(), environment);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("找不到“没有这个.mdb”"))) << run.err.toStdString();
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
}

}
