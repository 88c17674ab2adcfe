// A checked copy of the notes file: consistent while other connections
// write, whole whatever tables the file holds, never counted when it is
// damaged, and never leaving anything behind when it fails.
#include "tests/backup/BackupFiles.h"

#include "notesfile/SqliteHandle.h"
#include "notesfile/backup/BackupFailure.h"
#include "notesfile/backup/BackupFolder.h"
#include "notesfile/backup/CopyDigest.h"
#include "notesfile/backup/NoteBackup.h"
#include "notesfile/backup/NoteFileCheck.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QThread>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <set>
#include <thread>

#include <sys/stat.h>

namespace {

// A fixed local time passed to every create, so copy names in the folder are predictable and two
// copies made with it fall in the same second.
const QDateTime noon(QDate(2024, 5, 1), QTime(12, 0, 0), Qt::LocalTime);

// A copy in steps of a few pages, so that a small file takes many steps,
// none of them in a read transaction that lasts: how a file too large to
// be copied in one read is copied.
NoteBackup smallSteps(const QString &path)
{
    NoteBackup backup(path);
    SteppedCopy::Tuning tuning;
    tuning.heldReadMs = 0;
    tuning.pagesPerStep = 4;
    backup.setTuning(tuning);
    return backup;
}

// The names in the backup folder other than our copies.
QStringList leftoversIn(const NoteFile &file)
{
    const BackupFolder folder(file.path());
    QStringList names = namesIn(folder.path());
    // Lists the folder and drops every name the folder itself counts as a copy, so anything else
    // left by a failed create, such as a partial file, shows up here.
    names.removeIf([&](const QString &name) { return folder.isCopyName(name); });
    return names;
}

TEST(NoteBackup, CopyTakenWhileAnotherConnectionIsInsideAWriteTransactionHoldsOnlyWhatWasCommitted)
{
    NoteFile file;
    addNotes(file, 300, 3000);
    // Read before the write transaction opens, so it is exactly what the copy may hold.
    const QList<QVariantList> committed = notesAndCategoriesOf(file.path());

    // Another program has begun writing and not yet committed.
    file.exec(QStringLiteral("BEGIN IMMEDIATE"));
    file.addNote(QStringLiteral("类别0"), QStringLiteral("未提交"), QStringLiteral("还没有提交的笔记"));
    file.exec(QStringLiteral(R"(DELETE FROM "笔记" WHERE rowid <= 10)"));
    NoteBackup backup = smallSteps(file.path());
    // The copy is taken while the other connection still holds its write transaction open; the
    // commit comes only afterwards.
    const BackupReport report = backup.create(noon);
    file.exec(QStringLiteral("COMMIT"));

    EXPECT_EQ(report.counts, (NoteCounts{3, 300}));
    EXPECT_TRUE(NoteFileCheck::of(report.path).good);
    EXPECT_EQ(notesAndCategoriesOf(report.path), committed);
    // The file itself ends with 300 + 1 - 10 = 291 notes, while the copy kept the 300 that were
    // committed when it ran.
    EXPECT_EQ(countsOf(file.path()), (NoteCounts{3, 291}));
}

struct CommitCase {
    const char *name;
    // Step numbers count across restarts, since the observer's counter is never reset, so steps 20
    // and 21 can both be reached even if a commit at step 2 restarts the copy.
    std::set<int> commitAfterSteps; // the steps after which another connection commits a note
};

// Lets gtest print a case by its name instead of raw bytes when a test fails.
void PrintTo(const CommitCase &c, std::ostream *out)
{
    *out << c.name;
}

class CommitsDuringACopy : public ::testing::TestWithParam<CommitCase> {};

TEST_P(CommitsDuringACopy, StartItAgainAndTheCopyIsTheFileAsItWasAtTheEnd)
{
    NoteFile file;
    addNotes(file, 200, 3000);
    NoteBackup backup = smallSteps(file.path());
    int step = 0;
    int committed = 0;
    backup.setStepObserver([&](int, int) {
        if (GetParam().commitAfterSteps.count(++step)) {
            file.addNote(QStringLiteral("类别1"), QStringLiteral("复制时保存的 %1").arg(++committed), QStringLiteral("内容"));
            // Also changes the content of the note whose rowid equals the step, so the copy must
            // hold updates as well as inserts.
            file.exec(QStringLiteral(R"(UPDATE "笔记" SET "内容" = ? WHERE rowid = ?)"), {QStringLiteral("改过"), step});
        }
    });
    const BackupReport report = backup.create(noon);

    // Proves every listed step was reached; a copy with fewer steps would leave commits out and
    // test nothing.
    EXPECT_EQ(committed, int(GetParam().commitAfterSteps.size()));
    // Each commit lands mid-copy, so each forces at least one restart.
    EXPECT_GE(report.restarts, committed);
    // For the case {2, 20, 21, 40}, four commits give 204 notes.
    EXPECT_EQ(report.counts, (NoteCounts{3, 200 + committed}));
    EXPECT_TRUE(NoteFileCheck::of(report.path).good);
    EXPECT_EQ(notesAndCategoriesOf(report.path), notesAndCategoriesOf(file.path()));
}

INSTANTIATE_TEST_SUITE_P(Steps, CommitsDuringACopy,
                         ::testing::Values(CommitCase{"AfterTheFirstStep", {1}},
                                           CommitCase{"InTheMiddle", {20}},
                                           CommitCase{"AgainAndAgain", {2, 20, 21, 40}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(NoteBackup, ConstantCommitsEndTheCopyAsBusyAndLeaveNothingBehind)
{
    NoteFile file;
    addNotes(file, 100, 3000);
    NoteBackup backup = smallSteps(file.path());
    SteppedCopy::Tuning tuning;
    tuning.heldReadMs = 0;
    tuning.pagesPerStep = 4;
    tuning.maxRestarts = 3;
    // setTuning replaces the whole tuning set by smallSteps, so the step settings are repeated
    // here beside maxRestarts.
    backup.setTuning(tuning);
    // A commit after every single step means no pass can finish, so the copy runs out of its 3
    // restarts.
    backup.setStepObserver([&](int, int) { file.addNote(QStringLiteral("类别0"), QStringLiteral("又一条"), QString()); });
    try {
        backup.create(noon);
        FAIL() << "a copy that never got a quiet moment was made";
    } catch (const BackupFailure &failure) {
        EXPECT_EQ(failure.kind(), BackupFailure::Kind::Busy);
    }
    // Neither a kept copy nor a leftover partial or lock name may remain after the Busy failure.
    EXPECT_TRUE(BackupFolder(file.path()).copies().isEmpty());
    EXPECT_EQ(leftoversIn(file), QStringList());
}

TEST(NoteBackup, CopiesEveryTableOfTheFileAndCountsOnlyCategoriesAndNotes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("秘书.mdb"));
    {
        // An older layout: no hidden key, other indexes, a search index and
        // a table of changes beside the two tables.
        SqliteHandle db(path, SqliteHandle::Mode::Create);
        db.exec(R"(CREATE TABLE "类别" ("类别" TEXT);
                   CREATE TABLE "笔记" ("类别" TEXT, "日期" REAL, "标题" TEXT, "内容" TEXT);
                   CREATE INDEX "旧索引" ON "笔记" ("日期");
                   CREATE VIRTUAL TABLE "搜索" USING fts5("标题", "内容");
                   CREATE TABLE "变更" ("编号" INTEGER PRIMARY KEY AUTOINCREMENT, "动作" TEXT);
                   INSERT INTO "类别" VALUES ('甲'), ('乙');
                   INSERT INTO "笔记" VALUES ('甲', 45000.25, '一', '内容一'), ('丙', NULL, '二', NULL);
                   INSERT INTO "搜索" VALUES ('一', '内容一'), ('二', '');
                   INSERT INTO "变更" ("动作") VALUES ('新增'), ('删除');)");
    }
    const BackupReport report = NoteBackup(path).create(noon);

    // Counts are rows of the two note tables only: two category rows and two note rows, though one
    // note names a category with no row.
    EXPECT_EQ(report.counts, (NoteCounts{2, 2}));
    const QString everything = QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name");
    // Compares the whole schema by name: tables, the extra index, the shadow tables fts5 creates,
    // and sqlite_sequence.
    EXPECT_EQ(rowsOf(report.path, everything), rowsOf(path, everything));
    // sqlite_sequence exists because the changes table uses AUTOINCREMENT; its row must match so
    // new ids in the copy continue from the same number.
    for (const QString &table : {QStringLiteral("搜索"), QStringLiteral("变更"), QStringLiteral("sqlite_sequence")})
        EXPECT_EQ(rowsOf(report.path, QStringLiteral(R"(SELECT * FROM "%1")").arg(table)),
                  rowsOf(path, QStringLiteral(R"(SELECT * FROM "%1")").arg(table)))
            << table.toStdString();
    // A MATCH on the copy must find the row, so the full-text index came across usable, not just
    // its rows.
    EXPECT_EQ(rowsOf(report.path, QStringLiteral(R"(SELECT rowid FROM "搜索" WHERE "搜索" MATCH '内容一')")),
              (QList<QVariantList>{{1}}));
}

TEST(NoteBackup, CopyOfADamagedFileFailsItsCheckAndIsRemoved)
{
    NoteFile file;
    addNotes(file, 300, 3000);
    damageMiddleOf(file.path());
    try {
        NoteBackup(file.path()).create(noon);
        FAIL() << "a copy of a damaged file was kept";
    } catch (const BackupFailure &failure) {
        // Either kind is accepted; in both the message must contain "损坏".
        EXPECT_TRUE(failure.kind() == BackupFailure::Kind::CopyDamaged
                    || failure.kind() == BackupFailure::Kind::NotesFileUnusable)
            << failure.message().toStdString();
        EXPECT_TRUE(failure.message().contains(QStringLiteral("损坏"))) << failure.message().toStdString();
    }
    EXPECT_TRUE(BackupFolder(file.path()).copies().isEmpty());
    EXPECT_EQ(leftoversIn(file), QStringList());
}

TEST(NoteFileCheck, FindsACopyDamagedAfterItWasMade)
{
    NoteFile file;
    addNotes(file, 300, 3000);
    const BackupReport report = NoteBackup(file.path()).create(noon);
    ASSERT_TRUE(NoteFileCheck::of(report.path).good);

    // Damages the copy after its check passed, so the check must read the pages, not trust that
    // the copy was made.
    damageMiddleOf(report.path);
    const NoteFileCheck check = NoteFileCheck::of(report.path);
    EXPECT_FALSE(check.good);
    EXPECT_FALSE(check.problem.isEmpty());
}

struct UnusableCase {
    const char *name;
    // Runs on a notes file that already holds one category, turning it into the case to fail.
    std::function<void(const NoteFile &)> spoil;
    BackupFailure::Kind kind;
};

void PrintTo(const UnusableCase &c, std::ostream *out)
{
    *out << c.name;
}

class BackupThatCannotBeMade : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(BackupThatCannotBeMade, FailsWithItsKindAndChangesNothing)
{
    NoteFile file;
    file.addCategory(QStringLiteral("甲"));
    GetParam().spoil(file);
    // The folder's names and the notes file's bytes are recorded after spoiling, so the comparison
    // covers only what create does.
    const QStringList before = namesIn(file.dir());
    // In the missing-file case there is nothing to read, and only the names are compared.
    const QByteArray notes = QFileInfo::exists(file.path()) ? contentsOf(file.path()) : QByteArray();
    try {
        NoteBackup(file.path()).create(noon);
        FAIL() << "no failure";
    } catch (const BackupFailure &failure) {
        EXPECT_EQ(failure.kind(), GetParam().kind) << failure.message().toStdString();
        EXPECT_FALSE(failure.message().isEmpty());
    }
    QStringList after = namesIn(file.dir());
    after.removeOne(QStringLiteral("backup")); // an empty folder may have been made for the copy
    QStringList expected = before;
    // "backup" is dropped from both lists, so in the case where it is a file the comparison still
    // holds.
    expected.removeOne(QStringLiteral("backup"));
    EXPECT_EQ(after, expected);
    // A folder made for the copy must be left empty.
    if (QFileInfo(BackupFolder(file.path()).path()).isDir()) {
        EXPECT_EQ(namesIn(BackupFolder(file.path()).path()), QStringList());
    }
    if (!notes.isEmpty()) {
        EXPECT_EQ(contentsOf(file.path()), notes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupThatCannotBeMade,
    ::testing::Values(
        UnusableCase{"MissingNotesFile", [](const NoteFile &f) { QFile::remove(f.path()); },
                     BackupFailure::Kind::NotesFileUnusable},
        UnusableCase{"NotADatabase", [](const NoteFile &f) { writeFile(f.path(), QByteArray(8192, 'x')); },
                     BackupFailure::Kind::NotesFileUnusable},
        UnusableCase{"DatabaseWithoutTheTables",
                     [](const NoteFile &f) {
                         // The notes file is replaced by a fresh database holding only an
                         // unrelated table.
                         QFile::remove(f.path());
                         SqliteHandle(f.path(), SqliteHandle::Mode::Create).exec("CREATE TABLE other (x)");
                     },
                     BackupFailure::Kind::NotesFileUnusable},
        UnusableCase{"BackupFolderIsAFile",
                     [](const NoteFile &f) { writeFile(QDir(f.dir()).filePath(QStringLiteral("backup")), "mine"); },
                     BackupFailure::Kind::FolderUnusable}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(NoteBackup, WaitsForNoOtherProgramsCopyAndSaysSo)
{
    NoteFile file;
    const BackupFolder folder(file.path());
    folder.create();
    // The lock file's name in the backup folder is what another program's copy would hold.
    QLockFile other(QDir(folder.path()).filePath(QStringLiteral(".秘书.mdb.backup-lock")));
    // tryLock(0) returns at once, so the test never hangs if the lock is taken.
    ASSERT_TRUE(other.tryLock(0));
    try {
        NoteBackup(file.path()).create(noon);
        FAIL() << "a second copy was written at the same time";
    } catch (const BackupFailure &failure) {
        // create fails at once with CopyingElsewhere instead of waiting for the lock.
        EXPECT_EQ(failure.kind(), BackupFailure::Kind::CopyingElsewhere);
    }
    other.unlock();
    // Once the lock is released a copy is made, so the failure came from the lock alone.
    EXPECT_TRUE(QFileInfo::exists(NoteBackup(file.path()).create(noon).path));
}

TEST(NoteBackup, RemovesWhatAnInterruptedCopyLeftAndNothingElse)
{
    NoteFile file;
    const BackupFolder folder(file.path());
    folder.create();
    // Names that look like copies but differ: an extra suffix, a partial file whose time part is
    // shorter, a copy of another file.
    const QStringList theirs{QStringLiteral("notes.txt"), QStringLiteral("秘书-2024-05-01-120000.mdb.bak"),
                             QStringLiteral(".秘书-2024-05-01-1200.mdb.partial"),
                             QStringLiteral("其他-2024-04-01-120000.mdb")};
    for (const QString &name : theirs)
        writeFile(QDir(folder.path()).filePath(name), "theirs");
    // Only this partial file, whose name follows the copy pattern in full, counts as left by an
    // interrupted copy.
    writeFile(QDir(folder.path()).filePath(QStringLiteral(".秘书-2024-04-30-090000.mdb.partial")), "interrupted");

    const BackupReport report = NoteBackup(file.path()).create(noon);

    QStringList expected = theirs;
    // After create the folder holds their files, the new copy and its digest, nothing else.
    expected << QFileInfo(report.path).fileName() << QFileInfo(CopyDigest::pathFor(report.path)).fileName();
    expected.sort();
    EXPECT_EQ(namesIn(folder.path()), expected);
    for (const QString &name : theirs)
        EXPECT_EQ(contentsOf(QDir(folder.path()).filePath(name)), "theirs");
}

// Another program saving notes one after another without a pause, on a
// connection that waits for a lock as long as the program's does.
class SteadyWriter {
public:
    // The thread starts in the initializer list; m_thread is declared after the atomics, so they
    // exist before run reads them.
    explicit SteadyWriter(const QString &path) : m_thread([this, path] { run(path); }) {}
    // Stopping and joining here keeps a failed assertion from destroying a joinable std::thread,
    // which would call std::terminate.
    ~SteadyWriter() { stop(); }
    void stop()
    {
        m_stop = true;
        // joinable makes a second stop, as from the destructor after the test's own call, do
        // nothing.
        if (m_thread.joinable())
            m_thread.join();
    }
    int saves() const { return m_saves; }
    int failures() const { return m_failures; }

private:
    void run(const QString &path)
    {
        SqliteHandle db(path, SqliteHandle::Mode::ReadWrite);
        // Waits up to 10000 ms for a lock before a save fails.
        db.setBusyTimeout(10000);
        while (!m_stop) {
            try {
                db.exec(R"(BEGIN IMMEDIATE; INSERT INTO "笔记" ("类别", "标题", "内容") VALUES ('类别0', '又一条', '内容'); COMMIT)");
                ++m_saves;
            } catch (const SqliteError &) {
                // Ends any transaction the failed statement left open; the result is ignored
                // because none may be open.
                sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
                ++m_failures;
            }
        }
    }

    std::atomic_bool m_stop{false};
    std::atomic_int m_saves{0};
    std::atomic_int m_failures{0};
    std::thread m_thread;
};

TEST(NoteBackup, IsMadeInOneReadBesideAWriterThatNeverPausesAndNoSaveFails)
{
    NoteFile file;
    addNotes(file, 2000, 3000);
    SteadyWriter writer(file.path());
    // Waits until the writer is running, or has already failed.
    while (writer.saves() < 20 && writer.failures() == 0)
        QThread::msleep(5);
    const BackupReport report = NoteBackup(file.path()).create(noon);
    const int savedBefore = writer.saves();
    // Waits for 20 more saves, so the writer is shown to keep saving after the copy too.
    while (writer.saves() < savedBefore + 20 && writer.failures() == 0)
        QThread::msleep(5);
    writer.stop();

    EXPECT_TRUE(report.inOneRead);
    EXPECT_EQ(report.restarts, 0);
    EXPECT_EQ(writer.failures(), 0);
    const NoteFileCheck check = NoteFileCheck::ofCopy(report.path);
    EXPECT_TRUE(check.good) << check.problem.toStdString();
    EXPECT_TRUE(check.verified);
    EXPECT_EQ(check.counts, report.counts);
    // At least 2000 notes plus the 20 saved before the copy began.
    EXPECT_GE(report.counts.notes, 2020);
}

TEST(NoteBackup, ACopyThatDoesNotFitInOneReadGoesOnInStepsAndIsWhole)
{
    NoteFile file;
    addNotes(file, 2000, 3000);
    NoteBackup backup(file.path());
    SteppedCopy::Tuning tuning;
    // With one page per step and 1 ms of held read, the copy cannot be made in one read and must
    // go on in steps.
    tuning.heldReadMs = 1; // hundreds of pages, one at a time, take longer
    tuning.pagesPerStep = 1;
    backup.setTuning(tuning);
    const BackupReport report = backup.create(noon);

    EXPECT_FALSE(report.inOneRead);
    // No other connection writes here, so the counts are exact.
    EXPECT_EQ(report.counts, (NoteCounts{3, 2000}));
    const NoteFileCheck check = NoteFileCheck::ofCopy(report.path);
    EXPECT_TRUE(check.good) << check.problem.toStdString();
    EXPECT_TRUE(check.verified);
    EXPECT_EQ(notesAndCategoriesOf(report.path), notesAndCategoriesOf(file.path()));
}

// Restores the process's umask when it goes.
class Umask {
public:
    // umask returns the previous mask, kept to restore it.
    explicit Umask(mode_t mask) : m_before(::umask(mask)) {}
    ~Umask() { ::umask(m_before); }

private:
    mode_t m_before;
};

TEST(NoteBackup, CopiesTheirDigestsAndTheirFolderAreForTheOwnerAloneAndOlderOnesAreTightened)
{
    // With 022 new files would be readable by group and others, so the owner-only modes must come
    // from create itself.
    const Umask usual(022);
    NoteFile fresh;
    const BackupReport first = NoteBackup(fresh.path()).create(noon);
    EXPECT_EQ(modeOf(BackupFolder(fresh.path()).path()), 0700u);
    EXPECT_EQ(modeOf(first.path), 0600u);
    EXPECT_EQ(modeOf(CopyDigest::pathFor(first.path)), 0600u);

    // What an earlier version left: a folder and a copy anyone could read,
    // beside a file of the user's own.
    NoteFile file;
    const BackupFolder folder(file.path());
    ASSERT_TRUE(QDir().mkdir(folder.path()));
    const QString older = QDir(folder.path()).filePath(QStringLiteral("秘书-2024-04-30-090000.mdb"));
    const QString theirs = QDir(folder.path()).filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(QFile::copy(file.path(), older));
    writeFile(theirs, "theirs");
    ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
    ::chmod(QFile::encodeName(older).constData(), 0644);
    ::chmod(QFile::encodeName(theirs).constData(), 0644);

    const BackupReport next = NoteBackup(file.path()).create(noon);
    EXPECT_EQ(modeOf(folder.path()), 0700u);
    EXPECT_EQ(modeOf(older), 0600u);
    EXPECT_EQ(modeOf(next.path), 0600u);
    EXPECT_EQ(modeOf(CopyDigest::pathFor(next.path)), 0600u);
    // A file in the folder that is not a copy keeps its mode.
    EXPECT_EQ(modeOf(theirs), 0644u);
}

TEST(BackupFolder, NamesCopiesByLocalDateAndTimeAndNumbersThoseOfTheSameSecond)
{
    NoteFile file;
    const QString first = NoteBackup(file.path()).create(noon).path;
    const QString second = NoteBackup(file.path()).create(noon).path;
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("秘书-2024-05-01-120000.mdb"));
    // A second copy in the same second gets "-2" after the time.
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("秘书-2024-05-01-120000-2.mdb"));
    EXPECT_EQ(QFileInfo(first).dir().dirName(), QStringLiteral("backup"));

    const QList<BackupCopy> copies = BackupFolder(file.path()).copies();
    ASSERT_EQ(copies.size(), 2);
    // The list comes back with the "-2" copy first.
    EXPECT_EQ(copies[0].path, second);
    // The time taken is read back from the name and equals the time it was made with.
    EXPECT_EQ(copies[1].taken, noon);
}

}
