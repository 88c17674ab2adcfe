/*
 * Restores a checked copy as the notes file and reports what it did in a RestoreReport that the
 * private methods fill in. run() refuses a damaged copy, or a copy that is the notes file itself.
 * When no notes file exists, it renames the copy into place. Otherwise it probes the live file's
 * write lock, keeps the current file in the backup folder, and writes the copy into it with the
 * engine's backup interface, raising the key counters back afterwards. A file the engine reports
 * as damaged is kept byte for byte and then replaced by renaming. Refusals are thrown as
 * BackupFailure.
 */
#include "notesfile/backup/NoteRestore.h"

#include "notesfile/FileSync.h"
#include "notesfile/SqliteHandle.h"
#include "notesfile/SqliteStatement.h"
#include "notesfile/TemporaryFile.h"
#include "notesfile/backup/BackupFailure.h"
#include "notesfile/backup/BackupFolder.h"
#include "notesfile/backup/NoteBackup.h"
#include "notesfile/backup/NoteFileCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>
#include <optional>

namespace {

using Kind = BackupFailure::Kind;

// How long to wait for another program's write before refusing.
constexpr int writeWaitMs = 2000;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool isBusy(int code)
{
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool isDamaged(int code)
{
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// Copies `from` byte for byte into `temporary` and makes it durable.
void copyFileDurably(const QString &from, const TemporaryFile &temporary, const QString &folderForMessages)
{
    QFile source(from);
    QFile target(temporary.path());
    // If either open fails, copied starts false, so the loop is skipped and the error text is
    // still gathered below.
    bool copied = source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    while (copied) {
        const qint64 read = source.read(chunk.data(), chunk.size());
        // read() returns 0 at end of file and -1 on error, so only 0 ends the loop as a success.
        if (read <= 0) {
            copied = read == 0;
            break;
        }
        // A short write counts as a failure.
        copied = target.write(chunk.constData(), read) == read;
    }
    copied = copied && target.flush();
    // The source's error is reported when it has one; otherwise the target's text is used, and it
    // only reaches a message when the copy failed.
    const QString problem = source.error() != QFileDevice::NoError ? source.errorString() : target.errorString();
    target.close();
    // The short-circuit means the file is synced only after a complete copy.
    if (!copied || !FileSync::file(temporary.path()))
        throw BackupFailure(Kind::FolderUnusable,
                            QStringLiteral("无法在“%1”中写入“%2”的副本（%3）。")
                                .arg(native(folderForMessages), native(from), problem));
}

// The key counters of the file's tables (AUTOINCREMENT keeps them in
// "sqlite_sequence"): name, last key given.
QList<std::pair<QString, qint64>> keyCountersOf(SqliteHandle &db)
{
    QList<std::pair<QString, qint64>> counters;
    // A file with no AUTOINCREMENT table has no sqlite_sequence table, so an empty list is
    // returned instead of querying a table that is not there.
    if (db.integer(R"(SELECT count(*) FROM sqlite_master WHERE "type" = 'table' AND "name" = 'sqlite_sequence')") == 0)
        return counters;
    SqliteStatement rows(db.get(), R"(SELECT "name", "seq" FROM sqlite_sequence)");
    while (rows.next())
        counters.append({QString::fromUtf8(rows.text(0).value_or(QByteArray())), rows.integer(1)});
    return counters;
}

}

// Both paths are made absolute once, against the current directory at construction.
NoteRestore::NoteRestore(const QString &notesFile, const QString &copyPath)
    : m_notesFile(QDir::current().absoluteFilePath(notesFile)),
      m_copyPath(QDir::current().absoluteFilePath(copyPath))
{
}

RestoreReport NoteRestore::run(const QDateTime &now)
{
    const NoteFileCheck check = NoteFileCheck::ofCopy(m_copyPath);
    if (!check.good)
        throw BackupFailure(Kind::CopyDamaged, QStringLiteral("“%1”未通过检查（%2），没有恢复，笔记文件没有改动。")
                                                   .arg(native(m_copyPath), check.problem));
    const QFileInfo notes(m_notesFile);
    // canonicalFilePath() is empty for a missing file, hence the exists() test. Both sides resolve
    // links, so a link to the copy is refused too.
    if (notes.exists() && notes.canonicalFilePath() == QFileInfo(m_copyPath).canonicalFilePath())
        throw BackupFailure(Kind::Refused, QStringLiteral("“%1”就是笔记文件本身，没有恢复。").arg(native(m_copyPath)));

    RestoreReport report;
    report.restored = check.counts;
    report.copyVerified = check.verified;
    // A dangling symbolic link gives exists() false but isSymLink() true, so it is not treated as
    // a missing file.
    if (!notes.exists() && !notes.isSymLink()) {
        renameIntoPlace(false, report);
        return report;
    }
    // Collected before opening, so the rename path can refuse while another program holds the
    // file.
    report.holders = processesHoldingOpen(m_notesFile);

    std::optional<SqliteHandle> live;
    try {
        live.emplace(m_notesFile, SqliteHandle::Mode::ReadWrite);
        // With a 2000 ms busy timeout, a writer that commits within that wait lets the lock probe
        // through.
        live->setBusyTimeout(writeWaitMs);
        // Takes the write lock for a moment: a program in the middle of
        // writing holds it, and then nothing is done at all.
        live->exec("BEGIN IMMEDIATE");
        live->exec("ROLLBACK");
    } catch (const SqliteError &error) {
        // refuseWhileWritten() throws, so a busy file never reaches the damaged-file path.
        if (isBusy(error.code()))
            refuseWhileWritten();
        if (!isDamaged(error.code()))
            throw BackupFailure(Kind::NotesFileUnusable,
                                QStringLiteral("无法打开笔记文件“%1”（%2），没有恢复。").arg(native(m_notesFile), error.message()));
        // A file the engine cannot open cannot be written into: its bytes are kept, then the copy
        // replaces it by renaming.
        keepDamagedFile(now, report);
        renameIntoPlace(true, report);
        return report;
    }
    keepCurrentFile(*live, now, report);
    // false means the backup step reported a damaged database. The current file, already kept
    // above, is then replaced by renaming.
    if (!writeIntoFile(*live, report))
        renameIntoPlace(true, report);
    return report;
}

void NoteRestore::keepCurrentFile(SqliteHandle &live, const QDateTime &now, RestoreReport &report) const
{
    // A note another program saves between the copy and the restore would
    // be lost: the copy is taken again when the file changed meanwhile.
    try {
        // Up to three tries: a try ends the loop only when dataVersion() is the same before and
        // after the kept copy, so that copy matches the file about to be overwritten.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const qint64 before = live.dataVersion();
            NoteBackup keep(m_notesFile);
            keep.setRetention(std::nullopt);
            // Waits as long as keepDamagedFile() does for the backup folder's lock.
            keep.setLockTimeout(30000);
            try {
                report.keptPath = keep.create(now).path;
                report.keptChecked = true;
            } catch (const BackupFailure &failure) {
                // A kept copy that fails the check, or a file that cannot be read, means the
                // current file is damaged. It is kept byte for byte instead, and the restore goes
                // on to writeIntoFile(). Other kinds end the restore.
                if (failure.kind() != Kind::CopyDamaged && failure.kind() != Kind::NotesFileUnusable)
                    throw BackupFailure(failure.kind(),
                                        QStringLiteral("无法先保留现在的笔记文件：%1没有恢复。").arg(failure.message()));
                keepDamagedFile(now, report);
                return;
            }
            if (live.dataVersion() == before)
                return;
        }
    } catch (const SqliteError &error) {
        if (isBusy(error.code()))
            refuseWhileWritten();
        throw BackupFailure(Kind::NotesFileUnusable,
                            QStringLiteral("无法读取笔记文件“%1”（%2），没有恢复。").arg(native(m_notesFile), error.message()));
    }
    // Reached only when all three tries saw the file change.
    throw BackupFailure(Kind::Busy, QStringLiteral("“%1”在恢复前一直被另一个程序改动，没有恢复；这期间保留的副本都在备份文件夹中。")
                                        .arg(native(m_notesFile)));
}

void NoteRestore::refuseWhileWritten() const
{
    throw BackupFailure(Kind::Busy, QStringLiteral("另一个程序正在写入“%1”，没有恢复，笔记文件没有改动。请等它写完，或先关闭它。")
                                        .arg(native(m_notesFile)));
}

void NoteRestore::keepDamagedFile(const QDateTime &now, RestoreReport &report) const
{
    BackupFolder folder(m_notesFile);
    folder.create();
    // The folder is locked before a fresh name is chosen, so two backups cannot pick the same
    // name.
    if (!folder.lock(30000))
        throw BackupFailure(Kind::CopyingElsewhere, QStringLiteral("另一个程序正在备份“%1”，没有恢复。").arg(native(m_notesFile)));
    const QString kept = folder.freshCopyPath(now);
    std::optional<TemporaryFile> temporary;
    try {
        // The bytes go to a partial file first, and take the final name only once complete and
        // synced.
        temporary.emplace(BackupFolder::partialPathFor(kept));
    } catch (const Failure &failure) {
        throw BackupFailure(Kind::FolderUnusable, QStringLiteral("无法保留现在的笔记文件（%1），没有恢复。").arg(failure.message()));
    }
    copyFileDurably(m_notesFile, *temporary, folder.path());
    QString error;
    // Never replacing: a file that already holds that name is left alone, and the restore stops.
    if (!FileSync::renameWithoutReplacing(temporary->path(), kept, &error))
        throw BackupFailure(Kind::FolderUnusable, QStringLiteral("无法保留现在的笔记文件（%1），没有恢复。").arg(error));
    temporary->placed();
    FileSync::directoryOf(kept);
    report.keptPath = kept;
    // false marks a copy kept byte for byte without passing the check.
    report.keptChecked = false;
}

bool NoteRestore::writeIntoFile(SqliteHandle &live, RestoreReport &report) const
{
    SqliteHandle copy(m_copyPath, SqliteHandle::Mode::ReadOnly);
    // Read before the backup step overwrites sqlite_sequence with the copy's counters.
    const QList<std::pair<QString, qint64>> counters = keyCountersOf(live);
    // With FULL, the engine syncs at commit, so the one transaction of the backup step is on disk
    // once it returns.
    live.exec("PRAGMA synchronous = FULL");
    // The destination is the live file and the source is the copy, each through its "main"
    // database.
    sqlite3_backup *backup = sqlite3_backup_init(live.get(), "main", copy.get(), "main");
    if (!backup)
        live.fail();
    // One step: the whole copy in one transaction of the notes file.
    const int rc = sqlite3_backup_step(backup, -1);
    // Rolls the notes file back when the step did not finish.
    sqlite3_backup_finish(backup);
    // Extended result codes keep their primary code in the low 8 bits; for example,
    // SQLITE_BUSY_SNAPSHOT masks to SQLITE_BUSY.
    if (isDamaged(rc & 0xff))
        return false;
    if (isBusy(rc & 0xff))
        refuseWhileWritten();
    if (rc != SQLITE_DONE)
        throw BackupFailure(rc == SQLITE_FULL ? Kind::DiskFull : Kind::Other,
                            QStringLiteral("无法写入笔记文件“%1”（%2），没有恢复，笔记文件没有改动。")
                                .arg(native(m_notesFile), QString::fromUtf8(sqlite3_errstr(rc))));
    // The written rows must match the counts the check found in the copy.
    const NoteCounts now{live.integer(R"(SELECT count(*) FROM "类别")"), live.integer(R"(SELECT count(*) FROM "笔记")")};
    if (now != report.restored)
        throw BackupFailure(Kind::Other, QStringLiteral("恢复后的笔记文件有类别 %1 行、笔记 %2 行，与副本不符。")
                                             .arg(now.categories).arg(now.notes));
    keepHigherKeyCounters(live, counters);
    return true;
}

// Example: a table's counter is 120 in the notes file and 100 in the copy. After the restore,
// sqlite_sequence holds 100; the UPDATE raises it to 120, so the next note gets 121 instead of
// reusing 101 to 120.
void NoteRestore::keepHigherKeyCounters(SqliteHandle &live, const QList<std::pair<QString, qint64>> &counters)
{
    // The copy brings its own counters back: keys given since the copy,
    // to notes that may since have been deleted, would be given again.
    if (counters.isEmpty())
        return;
    try {
        // A restored file without sqlite_sequence has no AUTOINCREMENT table, so there is nothing
        // to raise.
        if (keyCountersOf(live).isEmpty())
            return;
        live.exec("BEGIN IMMEDIATE");
        for (const auto &[table, last] : counters) {
            // Only raises: a counter that is already higher in the restored file stays as it is.
            SqliteStatement raise(live.get(), R"(UPDATE sqlite_sequence SET "seq" = ?1 WHERE "name" = ?2 AND "seq" < ?1)");
            raise.bind(1, last);
            raise.bind(2, table);
            raise.next();
            // Adds a counter only for a table that exists in the restored file but has no row in
            // sqlite_sequence.
            SqliteStatement add(live.get(), R"(INSERT INTO sqlite_sequence ("name", "seq") SELECT ?2, ?1
                WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE "name" = ?2)
                  AND EXISTS (SELECT 1 FROM sqlite_master WHERE "type" = 'table' AND "name" = ?2))");
            add.bind(1, last);
            add.bind(2, table);
            add.next();
        }
        live.exec("COMMIT");
    } catch (const SqliteError &error) {
        // Called directly with its result ignored, so the rollback cannot throw over the error
        // being reported.
        sqlite3_exec(live.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        // By now the copy has been written and committed, so the file is restored with the copy's
        // counters.
        throw BackupFailure(Kind::Other, QStringLiteral("笔记文件“%1”已经恢复，但没能保留恢复前较大的编号计数（%2）。")
                                             .arg(native(live.path()), error.message()));
    }
}

void NoteRestore::renameIntoPlace(bool replacing, RestoreReport &report) const
{
    // Only replacing the file needs it closed; an absent file has no holder to mislead.
    if (replacing && !report.holders.isEmpty())
        throw BackupFailure(Kind::Refused, QStringLiteral("笔记文件“%1”已经损坏，而且正被另一个程序（进程 %2）打开着，没有恢复。请先关闭它。")
                                               .arg(native(m_notesFile)).arg(report.holders.first().pid));
    // A leftover journal under this name would be taken by the engine as belonging to whatever
    // file has the name, including the copy renamed in.
    const QString journal = m_notesFile + QStringLiteral("-journal");
    if (QFileInfo::exists(journal))
        throw BackupFailure(Kind::Refused, QStringLiteral("笔记文件旁有一个未完成写入的日志“%1”，没有恢复。").arg(native(journal)));
    std::optional<TemporaryFile> temporary;
    try {
        // The temporary file lies beside the notes file, so the rename stays within one folder.
        temporary.emplace(m_notesFile, QStringLiteral("restoring"));
    } catch (const Failure &failure) {
        throw BackupFailure(Kind::FolderUnusable, QStringLiteral("%1没有恢复。").arg(failure.message()));
    }
    copyFileDurably(m_copyPath, *temporary, QFileInfo(m_notesFile).absolutePath());
    // The placed bytes are checked again, and their counts must equal those from the copy's first
    // check.
    const NoteFileCheck placed = NoteFileCheck::of(temporary->path());
    if (!placed.good || placed.counts != report.restored)
        throw BackupFailure(Kind::CopyDamaged, QStringLiteral("复制“%1”时出错（%2），没有恢复。").arg(native(m_copyPath), placed.problem));
    if (replacing) {
        if (std::rename(QFile::encodeName(temporary->path()).constData(), QFile::encodeName(m_notesFile).constData()) != 0)
            throw BackupFailure(Kind::FolderUnusable,
                                QStringLiteral("无法替换笔记文件“%1”（%2），没有恢复。").arg(native(m_notesFile), FileSync::systemError(errno)));
    } else {
        QString error;
        // An empty error means the name was taken in the meantime.
        if (!FileSync::renameWithoutReplacing(temporary->path(), m_notesFile, &error))
            throw BackupFailure(Kind::Refused, QStringLiteral("无法放入笔记文件“%1”（%2），没有恢复。")
                                                   .arg(native(m_notesFile), error.isEmpty() ? QStringLiteral("这期间另一个程序放了一个文件在那里") : error));
    }
    temporary->placed();
    FileSync::directoryOf(m_notesFile);
    report.renamedIntoPlace = true;
}
