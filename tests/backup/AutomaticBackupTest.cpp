// The program's daily copy: taken once a day off the window's thread, its
// failures told once.
#include "tests/backup/BackupFiles.h"

#include "notesfile/backup/AutomaticBackup.h"
#include "notesfile/backup/BackupFolder.h"
#include "notesfile/backup/NoteFileCheck.h"

#include <QDir>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A fixed local 09:00 that every test measures its later calls from, so a day or an hour is an
// offset from it and not from the real clock.
const QDateTime morning(QDate(2024, 5, 1), QTime(9, 0), Qt::LocalTime);

// Runs one call and waits for the copy it started, if any.
bool backupNow(AutomaticBackup &backup, const QDateTime &now)
{
    // The result says whether a copy was started. Waiting afterwards means the next call sees the
    // copy on disk and the signals already emitted.
    const bool started = backup.backupIfDue(now);
    backup.waitForFinished();
    return started;
}

TEST(AutomaticBackup, TakesOneCheckedCopyADayOnAThreadOfItsOwn)
{
    NoteFile file;
    addNotes(file, 20, 500);
    // The zero delay lets the copy start at once; the default constructor in the last test waits
    // before copying.
    AutomaticBackup backup(QStringLiteral("秘书.mdb"), std::chrono::milliseconds(0));
    QSignalSpy made(&backup, &AutomaticBackup::backedUp);
    QSignalSpy failed(&backup, &AutomaticBackup::failed);

    // The call returns while the copy is still being made.
    ASSERT_TRUE(backup.backupIfDue(morning));
    EXPECT_TRUE(backup.isRunning());
    // A second call one second later, while the first copy still runs, starts nothing.
    EXPECT_FALSE(backup.backupIfDue(morning.addSecs(1)));
    backup.waitForFinished();
    ASSERT_EQ(made.size(), 1);
    // The backedUp signal carries the copy's path as its first argument, and that file is then
    // checked as a notes file.
    EXPECT_TRUE(NoteFileCheck::of(made.first().first().toString()).good);

    // Six hours later is still the same day, so nothing starts. The next day starts one, and a
    // minute after that none.
    EXPECT_FALSE(backupNow(backup, morning.addSecs(6 * 3600)));
    EXPECT_TRUE(backupNow(backup, morning.addDays(1)));
    EXPECT_FALSE(backupNow(backup, morning.addDays(1).addSecs(60)));
    EXPECT_EQ(made.size(), 2);
    // Each started copy has left one file in the backup folder.
    EXPECT_EQ(BackupFolder(file.path()).copies().size(), 2);
    EXPECT_TRUE(failed.isEmpty());
}

TEST(AutomaticBackup, FindsTodaysCopyTakenByAnotherRunningCopy)
{
    NoteFile file;
    AutomaticBackup first(QStringLiteral("秘书.mdb"), std::chrono::milliseconds(0));
    ASSERT_TRUE(backupNow(first, morning));
    AutomaticBackup second(QStringLiteral("秘书.mdb"), std::chrono::milliseconds(0));
    // The second instance has no record of the first one's call, so it can decline at 10:00 only
    // by finding today's copy in the folder.
    EXPECT_FALSE(backupNow(second, morning.addSecs(3600)));
    EXPECT_TRUE(backupNow(second, morning.addDays(1)));
}

TEST(AutomaticBackup, ACopyOfTheDayThatChangedSinceDoesNotCountAndAnotherIsTaken)
{
    NoteFile file;
    addNotes(file, 20, 500);
    AutomaticBackup first(QStringLiteral("秘书.mdb"), std::chrono::milliseconds(0));
    ASSERT_TRUE(backupNow(first, morning));
    const QString changed = BackupFolder(file.path()).copies().value(0).path;
    // Flipping one bit halfway into today's copy makes it differ from what was written, so the
    // second instance must not count it as today's copy.
    flipByteOf(changed, QFileInfo(changed).size() / 2);

    AutomaticBackup second(QStringLiteral("秘书.mdb"), std::chrono::milliseconds(0));
    QSignalSpy made(&second, &AutomaticBackup::backedUp);
    EXPECT_TRUE(backupNow(second, morning.addSecs(3600)));
    ASSERT_EQ(made.size(), 1);
    // The new copy is a different file beside the changed one, and it passes the copy check.
    EXPECT_NE(made.first().first().toString(), changed);
    EXPECT_TRUE(NoteFileCheck::ofCopy(made.first().first().toString()).verified);
    EXPECT_EQ(BackupFolder(file.path()).copies().size(), 2);
}

TEST(AutomaticBackup, ReportsAFileThatCannotBeBackedUpOnceAndTriesAgainAnHourLater)
{
    NoteFile file;
    // A plain file named backup, in the folder of the notes file, stands where the backup folder
    // would be made, so the copy fails.
    writeFile(QDir(file.dir()).filePath(QStringLiteral("backup")), "a file where the folder should be");
    AutomaticBackup backup(QStringLiteral("秘书.mdb"), std::chrono::milliseconds(0));
    QSignalSpy failed(&backup, &AutomaticBackup::failed);

    // The call returns true because a copy was started, even though that copy then fails.
    EXPECT_TRUE(backupNow(backup, morning));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed.first().first().toString().contains(QStringLiteral("备份文件夹"))) << failed.first().first().toString().toStdString();

    // Every reload asks; only an hour later is it tried again, and the same
    // trouble is not told twice.
    for (int minutes : {1, 10, 59})
        EXPECT_FALSE(backupNow(backup, morning.addSecs(minutes * 60))) << minutes;
    // At exactly one hour the copy is tried again, and again two hours later, yet the repeated
    // failure adds no second signal.
    EXPECT_TRUE(backupNow(backup, morning.addSecs(3600)));
    EXPECT_TRUE(backupNow(backup, morning.addSecs(3 * 3600)));
    EXPECT_EQ(failed.size(), 1);

    // A different trouble is told, once.
    QFile::remove(QDir(file.dir()).filePath(QStringLiteral("backup")));
    // With the folder free again, overwriting the notes file with 4096 'x' bytes gives a different
    // failure, which is reported once across two tries.
    writeFile(file.path(), QByteArray(4096, 'x'));
    EXPECT_TRUE(backupNow(backup, morning.addSecs(5 * 3600)));
    EXPECT_TRUE(backupNow(backup, morning.addSecs(7 * 3600)));
    EXPECT_EQ(failed.size(), 2);

    // Once it works again, a copy is made.
    QFile::remove(file.path());
    // A new notes file and a new instance with no failures remembered, so the same morning yields
    // a copy.
    NoteFile healthy;
    AutomaticBackup later(QStringLiteral("秘书.mdb"), std::chrono::milliseconds(0));
    QSignalSpy made(&later, &AutomaticBackup::backedUp);
    EXPECT_TRUE(backupNow(later, morning));
    EXPECT_EQ(made.size(), 1);
}

TEST(AutomaticBackup, WaitsBeforeCopyingAndLeavesNothingWhenTheProgramEndsFirst)
{
    NoteFile file;
    addNotes(file, 20, 500);
    {
        // The default instance waits before copying. At 200 ms it is still in that wait, so it
        // runs and has not finished.
        AutomaticBackup backup; // the program's own: "秘书.mdb" here, copied after a delay
        QSignalSpy finished(&backup, &AutomaticBackup::finished);
        ASSERT_TRUE(backup.backupIfDue(morning));
        QThread::msleep(200);
        EXPECT_TRUE(backup.isRunning());
        EXPECT_TRUE(finished.isEmpty());
    }
    // The instance was destroyed inside the block during its wait, and the folder, if it exists at
    // all, must hold no names.
    const QString folder = BackupFolder(file.path()).path();
    EXPECT_TRUE(!QFileInfo::exists(folder) || namesIn(folder).isEmpty()) << namesIn(folder).join(' ').toStdString();
}

}
