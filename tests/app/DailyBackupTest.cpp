// The daily checked copy of the notes file as the real program takes it:
// after the window has read the file, once a day, its troubles told once,
// and nothing left of it when the program ends half-way.
#include "tests/support/NoteFile.h"
#include "tests/support/ScriptedPrompts.h"

#include "app/ProgramWindows.h"
#include "notesfile/backup/BackupFolder.h"
#include "notesfile/backup/NoteFileCheck.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTreeView>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

// The time as the program's schedule reads it; the test moves it.
struct TestClock {
    QDateTime now{QDate(2024, 5, 1), QTime(9, 0), Qt::LocalTime};

    ProgramWindows::BackupSchedule schedule(std::chrono::milliseconds checkEvery = 1h)
    {
        return {10ms, checkEvery, [this] { return now; }};
    }
};

// Every note of the file at `path`, one line each, in stored order.
QStringList notesIn(const QString &path)
{
    sqlite3 *db = nullptr;
    QStringList notes;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *rows = nullptr;
        sqlite3_prepare_v2(db, "SELECT 类别, 日期, 标题, 内容 FROM 笔记 ORDER BY rowid", -1, &rows, nullptr);
        while (rows && sqlite3_step(rows) == SQLITE_ROW) {
            QStringList fields;
            for (int i = 0; i < 4; ++i)
                fields << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(rows, i)));
            notes << fields.join(QLatin1Char('|'));
        }
        sqlite3_finalize(rows);
    }
    sqlite3_close(db);
    return notes;
}

QStringList namesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString treeText(ProgramWindows &windows)
{
    const auto *model = windows.mainWindow.findChild<QTreeView *>(QStringLiteral("categoryTree"))->model();
    QStringList nodes;
    for (int i = 0; i < model->rowCount(); ++i)
        nodes << model->index(i, 0).data().toString();
    return nodes.join(QLatin1Char(' '));
}

void addSomeNotes(const NoteFile &file)
{
    file.addCategory("工作");
    file.addNote("工作", "周会纪要", "第一行\r\n第二行");
    file.addNote("工作", "引\"号", "It's");
}

TEST(DailyBackupOnFile, TheWindowsTakeACheckedCopyOnceTheyHaveReadTheFile)
{
    NoteFile file;
    addSomeNotes(file);
    ScriptedPrompts prompts;
    TestClock clock;
    ProgramWindows windows;
    windows.keepDailyBackups(clock.schedule());
    QSignalSpy made(windows.dailyBackup(), &AutomaticBackup::backedUp);
    EXPECT_FALSE(windows.dailyBackup()->isRunning());

    windows.mainWindow.show();
    EXPECT_TRUE(windows.dailyBackup()->isRunning());
    ASSERT_TRUE(made.wait(30000));
    const QList<BackupCopy> copies = BackupFolder(file.path()).copies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies.first().path, made.first().first().toString());
    EXPECT_EQ(QFileInfo(copies.first().path).absolutePath(), QDir(file.dir()).filePath("backup"));
    EXPECT_EQ(copies.first().taken, clock.now);
    EXPECT_TRUE(NoteFileCheck::of(copies.first().path).good);
    EXPECT_EQ(notesIn(copies.first().path), notesIn(file.path()));
    EXPECT_EQ(notesIn(file.path()).size(), 2);

    // Later reloads of the same day take none.
    clock.now = clock.now.addSecs(8 * 3600);
    windows.mainWindow.refresh();
    EXPECT_FALSE(windows.dailyBackup()->isRunning());
    EXPECT_EQ(BackupFolder(file.path()).copies().size(), 1);
    EXPECT_EQ(prompts.texts(), QStringList());
}

TEST(DailyBackupOnFile, NoCopyIsTakenUntilAReloadHasReadTheFile)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        ScriptedPrompts prompts;
        TestClock clock;
        ProgramWindows windows;
        windows.keepDailyBackups(clock.schedule(5ms));
        windows.mainWindow.show();
        QTest::qWait(100);
        EXPECT_FALSE(windows.dailyBackup()->isRunning());
        EXPECT_EQ(prompts.texts(), (QStringList{"unable to open database file.", "unable to open database file."}));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("backup")));

        NoteFile supplied;
        addSomeNotes(supplied);
        QFile::copy(supplied.path(), dir.filePath("秘书.mdb"));
        QDir::setCurrent(dir.path());
        QSignalSpy made(windows.dailyBackup(), &AutomaticBackup::backedUp);
        windows.mainWindow.refresh();
        ASSERT_TRUE(made.wait(30000));
        EXPECT_EQ(notesIn(made.first().first().toString()), notesIn(dir.filePath("秘书.mdb")));
        EXPECT_EQ(prompts.texts().size(), 2);
    }
    QDir::setCurrent(previous);
}

TEST(DailyBackupOnFile, AProgramLeftRunningTakesTheNextDaysCopyWithoutAReload)
{
    NoteFile file;
    addSomeNotes(file);
    ScriptedPrompts prompts;
    TestClock clock;
    ProgramWindows windows;
    windows.keepDailyBackups(clock.schedule(20ms));
    QSignalSpy made(windows.dailyBackup(), &AutomaticBackup::backedUp);
    windows.mainWindow.show();
    ASSERT_TRUE(made.wait(30000));

    // The checks of the same day find the copy taken.
    QTest::qWait(200);
    EXPECT_EQ(made.size(), 1);

    const QDateTime firstDay = clock.now;
    clock.now = clock.now.addDays(1).addSecs(3600);
    ASSERT_TRUE(made.wait(30000));
    QTest::qWait(200);
    const QList<BackupCopy> copies = BackupFolder(file.path()).copies();
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies[0].taken, clock.now);
    EXPECT_EQ(copies[1].taken, firstDay);
    EXPECT_EQ(prompts.texts(), QStringList());
}

struct FolderCase {
    const char *name;
    // Makes the backup folder beside `notesFile` unusable; false when this
    // process cannot be kept from writing that way.
    bool (*spoil)(const QString &folder);
    void (*mend)(const QString &folder);
};

const FolderCase folderCases[] = {
    {"AFileWhereTheFolderShouldBe",
     [](const QString &folder) {
         QFile file(folder);
         return file.open(QIODevice::WriteOnly) && file.write("not a folder") > 0;
     },
     [](const QString &folder) { QFile::remove(folder); }},
    {"AReadOnlyFolder",
     [](const QString &folder) {
         // The superuser writes into any folder.
         return ::geteuid() != 0 && QDir().mkpath(folder)
                && QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
     },
     [](const QString &folder) {
         QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
     }},
};

class UnusableBackupFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(UnusableBackupFolder, IsReportedOnceAcrossReloadsAndTheProgramGoesOn)
{
    NoteFile file;
    addSomeNotes(file);
    const QString folder = QDir(file.dir()).filePath("backup");
    if (!GetParam().spoil(folder))
        GTEST_SKIP() << "this process cannot be kept from writing there";
    ScriptedPrompts prompts;
    TestClock clock;
    ProgramWindows windows;
    windows.keepDailyBackups(clock.schedule());
    QSignalSpy made(windows.dailyBackup(), &AutomaticBackup::backedUp);
    windows.mainWindow.show();
    windows.dailyBackup()->waitForFinished();

    // An hour later each reload tries again; the same trouble is not told twice.
    for (int attempt = 0; attempt < 3; ++attempt) {
        clock.now = clock.now.addSecs(3601);
        windows.mainWindow.refresh();
        EXPECT_TRUE(windows.dailyBackup()->isRunning()) << attempt;
        windows.dailyBackup()->waitForFinished();
    }
    ASSERT_EQ(prompts.texts().size(), 1) << prompts.texts().join('\n').toStdString();
    const Prompt &report = prompts.shown().first();
    EXPECT_EQ(report.caption, QString("Quorvane"));
    EXPECT_EQ(report.icon, Prompt::Icon::Critical);
    EXPECT_TRUE(report.text.contains(QDir::toNativeSeparators(folder))) << report.text.toStdString();
    // A Chinese sentence ends with its own "。", and the report adds no "." after it.
    EXPECT_TRUE(report.text.endsWith(u'。')) << report.text.toStdString();
    EXPECT_FALSE(report.text.contains("。.")) << report.text.toStdString();
    EXPECT_TRUE(made.isEmpty());
    EXPECT_EQ(treeText(windows), QString("工作"));

    // Once the folder can be written, the day's copy is made.
    GetParam().mend(folder);
    clock.now = clock.now.addSecs(3601);
    windows.mainWindow.refresh();
    ASSERT_TRUE(made.wait(30000));
    EXPECT_EQ(BackupFolder(file.path()).copies().size(), 1);
    EXPECT_EQ(prompts.texts().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(FoldersOnFile, UnusableBackupFolder, ::testing::ValuesIn(folderCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DailyBackupOnFile, QuittingWhileACopyIsMadeLeavesNothingOfIt)
{
    NoteFile file;
    file.addCategory("工作");
    file.exec("BEGIN");
    const QString content(4000, QChar(0x5185)); // 12,000 bytes
    for (int i = 0; i < 3000; ++i)
        file.addNote("工作", QStringLiteral("笔记%1").arg(i), content);
    file.exec("COMMIT");
    const QStringList notes = notesIn(file.path());

    ScriptedPrompts prompts;
    TestClock clock;
    std::optional<ProgramWindows> windows(std::in_place);
    ProgramWindows::BackupSchedule schedule = clock.schedule();
    schedule.startDelay = 1s;
    windows->keepDailyBackups(schedule);
    windows->mainWindow.show();

    // Once the window has read the file, another program takes it for
    // itself, so that the copy stands still at its start until the
    // program ends. Taken once the copy is under way instead, the lock
    // lost the race against a copy that ran to its end in the meantime.
    const QString folder = QDir(file.dir()).filePath("backup");
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file.path()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(other, 5000);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto partialCopies = [&] { return QDir(folder).entryList({"*.partial"}, QDir::Files | QDir::Hidden); };
    const QDeadlineTimer deadline(30s);
    while (partialCopies().isEmpty() && !deadline.hasExpired())
        QThread::usleep(200);
    ASSERT_EQ(partialCopies().size(), 1) << "the copy was never seen under way";
    QThread::msleep(100);
    ASSERT_TRUE(windows->dailyBackup()->isRunning());
    ASSERT_EQ(partialCopies().size(), 1);

    // The user quits: OK to the close question, and the program ends.
    prompts.answer(Prompt::Button::Ok);
    windows->mainWindow.close();
    windows.reset();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_EQ(namesIn(folder), QStringList());
    EXPECT_EQ(namesIn(file.dir()), (QStringList{"backup", "秘书.mdb"}));
    EXPECT_EQ(notesIn(file.path()), notes);
    EXPECT_EQ(prompts.texts(), QStringList{"确认退出？"});
}

}
