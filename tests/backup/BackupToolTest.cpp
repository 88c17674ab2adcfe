// quorvane-backup run as the user runs it: list, create and restore on real
// files, and what it refuses.
#include "tests/backup/BackupFiles.h"

#include "notesfile/backup/BackupFolder.h"
#include "notesfile/backup/CopyDigest.h"
#include "notesfile/backup/NoteFileCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The one copy the tool made, from its output's first line.
QString createCopy(const NoteFile &file)
{
    // Runs the tool's create command in the notes file's own folder, so it finds the file there
    // without --file. A non-zero status fails the calling test, but this still goes on to look for
    // a copy.
    const ToolRun run = runBackupTool({QStringLiteral("create")}, file.dir());
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // The copy is found by reading the backup folder, not the tool's output. With no copy listed
    // the result is an empty string, which each caller checks before using it.
    const QList<BackupCopy> copies = BackupFolder(file.path()).copies();
    return copies.isEmpty() ? QString() : copies.first().path;
}

TEST(BackupTool, CreateListsAndRestoreBringsBackTheNotesAndKeepsTheReplacedFile)
{
    NoteFile file;
    addNotes(file, 30, 300);
    // The notes and categories as copied; the restore must bring back exactly these rows.
    const QList<QVariantList> before = notesAndCategoriesOf(file.path());
    const QString copy = createCopy(file);
    ASSERT_FALSE(copy.isEmpty());

    // A category's notes deleted by mistake, and a note added since.
    file.exec(QStringLiteral(R"(DELETE FROM "笔记" WHERE "类别" = '类别1')"));
    // Added after the copy, so the file now differs from the copy both ways: rows are missing and
    // a row is added.
    file.addNote(QStringLiteral("类别0"), QStringLiteral("新的"), QStringLiteral("复制之后写的"));
    // The state the restore replaces; the test later expects it preserved in a second copy.
    const QList<QVariantList> replaced = notesAndCategoriesOf(file.path());

    const ToolRun list = runBackupTool({QStringLiteral("list")}, file.dir());
    EXPECT_EQ(list.status, 0);
    EXPECT_TRUE(list.out.contains(QFileInfo(copy).fileName()));
    // The list line reports the copy's counts, 3 categories and 30 notes here, and that its check
    // passed.
    EXPECT_TRUE(list.out.contains(QStringLiteral("类别 3  笔记 30  已检查：完好"))) << list.out.toStdString();

    // The copy is named by its file name alone, as the list prints it, not by its full path.
    const ToolRun restore = runBackupTool({QStringLiteral("restore"), QFileInfo(copy).fileName()}, file.dir());
    ASSERT_EQ(restore.status, 0) << restore.err.toStdString();
    // Equal to the snapshot means both changes were undone: the deleted category's notes are back
    // and the note added after the copy is gone.
    EXPECT_EQ(notesAndCategoriesOf(file.path()), before);
    EXPECT_TRUE(NoteFileCheck::of(file.path()).good);

    // The file as it was before the restore is a copy of its own.
    const QList<BackupCopy> copies = BackupFolder(file.path()).copies();
    // One copy comes from create and one from the restore, made of the file it replaced.
    ASSERT_EQ(copies.size(), 2);
    // Picks whichever copy is not the original, so the test does not depend on the order copies()
    // returns them in.
    const QString kept = copies.first().path == copy ? copies.last().path : copies.first().path;
    EXPECT_EQ(notesAndCategoriesOf(kept), replaced);
    // The restore's output names the kept copy with the platform's separators.
    EXPECT_TRUE(restore.out.contains(QDir::toNativeSeparators(kept))) << restore.out.toStdString();
    // Restoring from a copy leaves that copy's contents as they were.
    EXPECT_EQ(notesAndCategoriesOf(copy), before);
}

TEST(BackupTool, ADamagedCopyIsListedAsDamagedAndNeverRestored)
{
    NoteFile file;
    addNotes(file, 300, 3000);
    const QString copy = createCopy(file);
    damageMiddleOf(copy);
    // Changes the file after the copy, so a restore that went ahead would show in the byte
    // comparison below.
    file.addNote(QStringLiteral("类别0"), QStringLiteral("之后"), QString());
    const QByteArray notes = contentsOf(file.path());

    const ToolRun list = runBackupTool({QStringLiteral("list")}, file.dir());
    EXPECT_EQ(list.status, 0);
    EXPECT_TRUE(list.out.contains(QStringLiteral("损坏，不能用来恢复"))) << list.out.toStdString();
    // The summary counts no good copies when the only copy is damaged.
    EXPECT_TRUE(list.out.contains(QStringLiteral("完好 0 份")));

    // Here the copy is named by its full path rather than its file name.
    const ToolRun restore = runBackupTool({QStringLiteral("restore"), copy}, file.dir());
    // A copy that fails its check exits with status 1, apart from the status 2 of a file that is
    // being written.
    EXPECT_EQ(restore.status, 1);
    EXPECT_TRUE(restore.err.contains(QStringLiteral("未通过检查"))) << restore.err.toStdString();
    EXPECT_EQ(contentsOf(file.path()), notes);
    // A refused restore makes no copy of the current file; only the one made by create remains.
    EXPECT_EQ(BackupFolder(file.path()).copies().size(), 1);
}

TEST(BackupTool, RefusesToRestoreWhileAnotherProgramWritesAndChangesNothing)
{
    NoteFile file;
    addNotes(file, 30, 300);
    const QString copy = createCopy(file);
    file.addNote(QStringLiteral("类别0"), QStringLiteral("之后"), QString());
    const QByteArray notes = contentsOf(file.path());

    // Takes the write lock on NoteFile's connection and holds it, with an uncommitted note, for
    // the whole tool run.
    file.exec(QStringLiteral("BEGIN IMMEDIATE"));
    file.addNote(QStringLiteral("类别0"), QStringLiteral("正在写"), QString());
    const ToolRun restore = runBackupTool({QStringLiteral("restore"), copy}, file.dir());
    // Rolls back only after the tool has ended, dropping the uncommitted note, so the file should
    // match the bytes taken before the transaction.
    file.exec(QStringLiteral("ROLLBACK"));

    // Status 2 tells a file in use apart from a bad copy, which exits with 1.
    EXPECT_EQ(restore.status, 2);
    EXPECT_TRUE(restore.err.contains(QStringLiteral("正在写入"))) << restore.err.toStdString();
    EXPECT_EQ(contentsOf(file.path()), notes);
    // As with a damaged copy, the refusal keeps no copy of the current file.
    EXPECT_EQ(BackupFolder(file.path()).copies().size(), 1);
}

TEST(BackupTool, RestoresUnderAProgramThatHoldsTheFileOpenWhichThenSeesTheRestoredNotes)
{
    NoteFile file;
    addNotes(file, 30, 300);
    const QString copy = createCopy(file);
    // The copy holds 30 notes and the file now none, so the counts read afterwards show which of
    // the two the open connection sees.
    file.exec(QStringLiteral(R"(DELETE FROM "笔记")"));
    // NoteFile's own connection stands for the running program: it has read
    // the file and keeps it open.
    ASSERT_EQ(file.scalar(QStringLiteral(R"(SELECT count(*) FROM "笔记")")).toInt(), 0);

    const ToolRun restore = runBackupTool({QStringLiteral("restore"), copy}, file.dir());
    ASSERT_EQ(restore.status, 0) << restore.err.toStdString();
    // The output reports this test process, by its id, as one that holds the notes file open.
    EXPECT_TRUE(restore.out.contains(QStringLiteral("进程 %1").arg(QCoreApplication::applicationPid())))
        << restore.out.toStdString();

    // The same connection that read 0 before now reads the copy's 30 notes without being reopened.
    EXPECT_EQ(file.scalar(QStringLiteral(R"(SELECT count(*) FROM "笔记")")).toInt(), 30);
    file.addNote(QStringLiteral("类别0"), QStringLiteral("恢复后保存"), QString());
    // 30 restored plus the 1 written through the old connection makes 31, read through the file's
    // path. So the write landed in the restored file, not in one the restore set aside.
    EXPECT_EQ(countsOf(file.path()).notes, 31);
    EXPECT_TRUE(NoteFileCheck::of(file.path()).good);
}

TEST(BackupTool, RestoresAMissingNotesFileAndActsOnTheFileNamedByFile)
{
    NoteFile file;
    addNotes(file, 12, 300);
    const QList<QVariantList> before = notesAndCategoriesOf(file.path());
    QTemporaryDir elsewhere;
    // The tool runs in an empty folder elsewhere and reaches the notes only through --file; the
    // copy is then looked for beside the notes file.
    const ToolRun create = runBackupTool({QStringLiteral("--file"), file.path(), QStringLiteral("create")}, elsewhere.path());
    ASSERT_EQ(create.status, 0) << create.err.toStdString();
    // value(0) gives a default copy with an empty path when none was made, which the check below
    // catches.
    const QString copy = BackupFolder(file.path()).copies().value(0).path;
    ASSERT_FALSE(copy.isEmpty());

    // No notes file at all before the restore.
    QFile::remove(file.path());
    const ToolRun restore = runBackupTool({QStringLiteral("--file"), file.path(), QStringLiteral("restore"), copy},
                                          elsewhere.path());
    ASSERT_EQ(restore.status, 0) << restore.err.toStdString();
    // With nothing to replace, the output says there was no notes file instead of naming a kept
    // copy.
    EXPECT_TRUE(restore.out.contains(QStringLiteral("恢复前没有笔记文件")));
    EXPECT_EQ(notesAndCategoriesOf(file.path()), before);
    // The working folder stays empty, so nothing is written relative to it.
    EXPECT_EQ(namesIn(elsewhere.path()), QStringList());
}

TEST(BackupTool, KeepsADamagedNotesFileAsItWasWhenRestoring)
{
    NoteFile file;
    addNotes(file, 300, 3000);
    const QList<QVariantList> before = notesAndCategoriesOf(file.path());
    const QString copy = createCopy(file);
    // This time the current file, not the copy, is damaged; the copy made before stays good.
    damageMiddleOf(file.path());
    const QByteArray damaged = contentsOf(file.path());

    const ToolRun restore = runBackupTool({QStringLiteral("restore"), copy}, file.dir());
    ASSERT_EQ(restore.status, 0) << restore.err.toStdString();
    // A damaged file does not stop the restore; the output says it failed its check and was kept
    // as it was.
    EXPECT_TRUE(restore.out.contains(QStringLiteral("未通过检查，已按原样保留"))) << restore.out.toStdString();
    EXPECT_EQ(notesAndCategoriesOf(file.path()), before);
    EXPECT_TRUE(NoteFileCheck::of(file.path()).good);
    const QList<BackupCopy> copies = BackupFolder(file.path()).copies();
    ASSERT_EQ(copies.size(), 2);
    // The kept copy holds the damaged bytes unchanged.
    EXPECT_EQ(contentsOf(copies.first().path == copy ? copies.last().path : copies.first().path), damaged);
}

// One changed byte anywhere in a copy: what the engine's check does not see
// (a character of a note's text) as much as what it may (a page's header).
struct FlipCase {
    const char *name;
    // Computes, from the copy's bytes, the offset of the byte to flip.
    std::function<qint64(const QByteArray &copy)> offset;
};

// Makes googletest print the case by its name instead of its raw bytes.
void PrintTo(const FlipCase &c, std::ostream *out)
{
    *out << c.name;
}

// Text that is in no other note, so indexOf finds this note's own bytes in the copy.
const QByteArray uniqueText = QStringLiteral("征服王的笔记，只此一条").toUtf8();

class FlippedByteInACopy : public ::testing::TestWithParam<FlipCase> {};

TEST_P(FlippedByteInACopy, IsListedAsDamagedAndNeverRestored)
{
    NoteFile file;
    addNotes(file, 300, 300);
    // The note whose text the InANotesText case looks for.
    file.addNote(QStringLiteral("类别0"), QStringLiteral("征服王"), QString::fromUtf8(uniqueText));
    const QString copy = createCopy(file);
    ASSERT_FALSE(copy.isEmpty());
    // The file moves on from the copy, so any restore would change its bytes.
    file.addNote(QStringLiteral("类别0"), QStringLiteral("之后"), QString());
    const QByteArray notes = contentsOf(file.path());
    // The offset is taken from the copy as written, so it follows wherever that copy stored the
    // note or the page.
    const qint64 offset = GetParam().offset(contentsOf(copy));
    ASSERT_GT(offset, 0);
    flipByteOf(copy, offset);

    const ToolRun list = runBackupTool({QStringLiteral("list")}, file.dir());
    EXPECT_EQ(list.status, 0);
    // One flipped byte, of either kind, is enough for the list to call the copy damaged.
    EXPECT_TRUE(list.out.contains(QStringLiteral("已检查：损坏，不能用来恢复"))) << list.out.toStdString();
    EXPECT_TRUE(list.out.contains(QStringLiteral("共 1 份，完好 0 份。"))) << list.out.toStdString();

    const ToolRun restore = runBackupTool({QStringLiteral("restore"), copy}, file.dir());
    // Refused with status 1 and the same message as a damaged copy.
    EXPECT_EQ(restore.status, 1);
    EXPECT_TRUE(restore.err.contains(QStringLiteral("未通过检查"))) << restore.err.toStdString();
    EXPECT_EQ(contentsOf(file.path()), notes);
    EXPECT_EQ(BackupFolder(file.path()).copies().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, FlippedByteInACopy,
    ::testing::Values(FlipCase{"InANotesText", [](const QByteArray &copy) { return copy.indexOf(uniqueText) + 3; }},
                      FlipCase{"InAPageHeader",
                               [](const QByteArray &copy) {
                                   // The page size is at offset 16 of the file's header; the
                                   // third page's header begins right after two pages. Its
                                   // byte 7 counts fragmented free bytes.
                                   const qint64 pageSize = (quint8(copy[16]) << 8) | quint8(copy[17]);
                                   // The two bytes are read big-endian: with 0x10 then 0x00 the
                                   // page size is 4096, and the flipped byte is at 2 × 4096 + 7 =
                                   // 8199.
                                   return 2 * pageSize + 7;
                               }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BackupTool, ACopyMadeBeforeCopiesHadADigestIsListedAsUnverifiedAndCanBeRestored)
{
    NoteFile file;
    addNotes(file, 30, 300);
    const QList<QVariantList> before = notesAndCategoriesOf(file.path());
    const QString copy = createCopy(file);
    // Removing the digest file that CopyDigest::pathFor names makes the copy look like one made
    // without a digest. The remove must succeed for the rest of the test to mean anything.
    ASSERT_TRUE(QFile::remove(CopyDigest::pathFor(copy)));
    // Empties the file so that the restore's effect is visible.
    file.exec(QStringLiteral(R"(DELETE FROM "笔记")"));

    const ToolRun list = runBackupTool({QStringLiteral("list")}, file.dir());
    EXPECT_EQ(list.status, 0);
    EXPECT_TRUE(list.out.contains(QStringLiteral("类别 3  笔记 30  已检查：未校验"))) << list.out.toStdString();
    // Without a digest, the copy is never reported as good.
    EXPECT_FALSE(list.out.contains(QStringLiteral("已检查：完好"))) << list.out.toStdString();
    // The summary counts it separately: 0 good, 1 unverified.
    EXPECT_TRUE(list.out.contains(QStringLiteral("共 1 份，完好 0 份，未校验 1 份。"))) << list.out.toStdString();

    const ToolRun restore = runBackupTool({QStringLiteral("restore"), copy}, file.dir());
    // Unlike a damaged copy, an unverified one is restored, and the output notes that it had no
    // check value.
    ASSERT_EQ(restore.status, 0) << restore.err.toStdString();
    EXPECT_TRUE(restore.out.contains(QStringLiteral("没有校验值"))) << restore.out.toStdString();
    EXPECT_EQ(notesAndCategoriesOf(file.path()), before);
}

TEST(BackupTool, ARestoreNeverGivesAKeyAgainThatWasGivenAfterTheCopy)
{
    NoteFile file;
    addNotes(file, 30, 300);
    const QString copy = createCopy(file);
    // Given after the copy, and deleted again.
    file.addCategory(QStringLiteral("之后的类别"));
    // The largest key right after adding is the new category's key.
    const qint64 category = file.scalar(QStringLiteral(R"(SELECT max("编号") FROM "类别")")).toLongLong();
    file.exec(QStringLiteral(R"(DELETE FROM "类别" WHERE "编号" = ?)"), {category});
    // addNote returns the new note's key, used below as the bound.
    const qint64 note = file.addNote(QStringLiteral("类别0"), QStringLiteral("之后"), QStringLiteral("删掉了"));
    // Both rows are gone, so their keys were given out but appear in no row; the copy, made
    // earlier, never saw them.
    file.exec(QStringLiteral(R"(DELETE FROM "笔记" WHERE "编号" = ?)"), {note});

    const ToolRun restore = runBackupTool({QStringLiteral("restore"), copy}, file.dir());
    ASSERT_EQ(restore.status, 0) << restore.err.toStdString();

    // After the restore, a new note's key must be above the deleted one's, so the restored file
    // does not hand that key out again.
    EXPECT_GT(file.addNote(QStringLiteral("类别0"), QStringLiteral("恢复之后"), QString()), note);
    file.addCategory(QStringLiteral("恢复之后的类别"));
    // The same holds for categories: the newest key is above the one given and deleted before the
    // restore.
    EXPECT_GT(file.scalar(QStringLiteral(R"(SELECT max("编号") FROM "类别")")).toLongLong(), category);
    EXPECT_TRUE(NoteFileCheck::of(file.path()).good);
}

struct BadRun {
    const char *name;
    QStringList arguments;
    // The exit status expected: 64 where the arguments are wrong, 1 where they name something that
    // is not there.
    int status;
    QString message; // a part of stderr
};

void PrintTo(const BadRun &c, std::ostream *out)
{
    *out << c.name;
}

class BackupToolArguments : public ::testing::TestWithParam<BadRun> {};

TEST_P(BackupToolArguments, EndWithAClearMessageAndChangeNothing)
{
    NoteFile file;
    addNotes(file, 3, 100);
    const QByteArray notes = contentsOf(file.path());
    // Runs in the notes file's folder, so only the arguments differ between cases.
    const ToolRun run = runBackupTool(GetParam().arguments, file.dir());
    EXPECT_EQ(run.status, GetParam().status) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(GetParam().message)) << run.err.toStdString();
    EXPECT_EQ(contentsOf(file.path()), notes);
    // No backup folder is created, so none of these runs made a copy.
    EXPECT_FALSE(QFileInfo::exists(BackupFolder(file.path()).path()));
}

// UnknownOption expects only the option's name in stderr; the first five cases exit with 64 and
// the last two with 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupToolArguments,
    ::testing::Values(BadRun{"NoCommand", {}, 64, QStringLiteral("缺少命令")},
                      BadRun{"UnknownCommand", {QStringLiteral("copy")}, 64, QStringLiteral("未知的命令")},
                      BadRun{"UnknownOption", {QStringLiteral("--verbose"), QStringLiteral("list")}, 64,
                             QStringLiteral("verbose")},
                      BadRun{"RestoreWithoutCopy", {QStringLiteral("restore")}, 64, QStringLiteral("需要一份备份")},
                      BadRun{"ListWithExtra", {QStringLiteral("list"), QStringLiteral("x")}, 64,
                             QStringLiteral("不需要其他参数")},
                      BadRun{"RestoreOfNoSuchCopy", {QStringLiteral("restore"), QStringLiteral("无此备份.mdb")}, 1,
                             QStringLiteral("找不到备份")},
                      BadRun{"MissingNotesFile",
                             {QStringLiteral("--file"), QStringLiteral("无此文件.mdb"), QStringLiteral("create")}, 1,
                             QStringLiteral("找不到笔记文件")}),
    [](const auto &info) { return std::string(info.param.name); });

}
