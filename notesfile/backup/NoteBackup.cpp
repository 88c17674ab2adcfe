/*
 * Takes one checked copy of a notes file. create runs fixed steps in order: validate the source,
 * prepare and lock the folder, reserve a hidden partial name, copy into it through SteppedCopy,
 * check it, record its digest, rename it into place and apply the retention rule. Each failure
 * becomes a BackupFailure of a specific kind with a message for the user. Timings, row counts and
 * removed copies go into the BackupReport.
 */
#include "notesfile/backup/NoteBackup.h"

#include "notesfile/FileSync.h"
#include "notesfile/SqliteHandle.h"
#include "notesfile/backup/BackupFailure.h"
#include "notesfile/backup/CopyDigest.h"
#include "notesfile/backup/NoteFileCheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Kind = BackupFailure::Kind;

// Room left on the disk after a copy, so that the program's own saves
// still find space.
constexpr qint64 spareBytes = 64ll * 1024 * 1024;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

// Sends the copy's pages to the disk while it grows, between steps. Left
// to the system, the copy of a large file piles up in the cache and goes
// out in one burst, and a save by the program, whose sync must wait for the
// file system's journal, waits behind that whole burst.
class GradualWriteback {
public:
    // If opening fails, m_fd stays negative and pace does nothing, so the copy goes on without
    // pacing.
    explicit GradualWriteback(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~GradualWriteback()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    GradualWriteback(const GradualWriteback &) = delete;
    GradualWriteback &operator=(const GradualWriteback &) = delete;

    // Waits for what the last call sent, and sends what was written since.
    void pace() const
    {
        if (m_fd >= 0)
            ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE);
    }

private:
    int m_fd;
};

// Maps the engine's result code to a failure kind: a full disk, an unwritable folder (naming the
// folder), an unusable notes file including a plain SQLITE_ERROR, or anything else (naming the
// notes file).
[[noreturn]] void failCopy(const SqliteError &error, const QString &notesFile, const QString &folder)
{
    switch (error.code()) {
    case SQLITE_FULL:
        throw BackupFailure(Kind::DiskFull, QStringLiteral("备份文件夹“%1”所在的磁盘已满，没有备份。").arg(native(folder)));
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        throw BackupFailure(Kind::FolderUnusable,
                            QStringLiteral("无法在备份文件夹“%1”中写入（%2），没有备份。").arg(native(folder), error.message()));
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_ERROR:
        throw BackupFailure(Kind::NotesFileUnusable,
                            QStringLiteral("无法复制笔记文件“%1”（%2），没有备份。").arg(native(notesFile), error.message()));
    default:
        throw BackupFailure(Kind::Other,
                            QStringLiteral("复制笔记文件“%1”时出错（%2），没有备份。").arg(native(notesFile), error.message()));
    }
}

}

NoteBackup::NoteBackup(const QString &notesFile) : m_notesFile(notesFile)
{
}

BackupReport NoteBackup::create(const QDateTime &now)
{
    // The folder object holds the lock until create returns or throws, so the copy, check, rename
    // and pruning all run under it.
    BackupFolder folder(m_notesFile);
    prepareFolder(folder);
    BackupReport report;
    report.path = folder.freshCopyPath(now);
    std::optional<TemporaryFile> partial;
    startPartialCopy(folder, report.path, partial);
    QElapsedTimer timer;
    timer.start();
    copyInto(folder, partial->path(), report);
    report.copyMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    check(folder, partial->path(), report);
    report.checkMs = timer.nsecsElapsed() / 1e6;
    place(partial->path(), report);
    partial->placed();
    removeSurplus(folder, report);
    return report;
}

void NoteBackup::prepareFolder(BackupFolder &folder) const
{
    const QFileInfo source(folder.notesFile());
    if (!source.isFile())
        throw BackupFailure(Kind::NotesFileUnusable,
                            QStringLiteral("找不到笔记文件“%1”，没有备份。").arg(native(folder.notesFile())));
    // The order matters. The folder must exist before it can be locked, and leftovers are removed
    // only with the lock held, so another writer's partial copy is not removed while it is being
    // written.
    folder.create();
    if (!folder.lock(m_lockTimeoutMs))
        throw BackupFailure(Kind::CopyingElsewhere, QStringLiteral("另一个程序正在备份“%1”，这次没有备份。").arg(native(folder.notesFile())));
    folder.removeLeftovers();
    folder.tighten();

    const QStorageInfo disk(folder.path());
    // The space check is skipped when the storage query is invalid. For a 100 MB notes file the
    // disk needs 164 MB free: the copy plus 64 MB to spare.
    if (disk.isValid() && disk.bytesAvailable() < source.size() + spareBytes)
        throw BackupFailure(Kind::DiskFull,
                            QStringLiteral("备份文件夹“%1”所在的磁盘空间不足：需要 %2，只剩 %3，没有备份。")
                                .arg(native(folder.path()), megabytes(source.size() + spareBytes),
                                     megabytes(disk.bytesAvailable())));
}

void NoteBackup::startPartialCopy(const BackupFolder &folder, const QString &copyPath, std::optional<TemporaryFile> &partial)
{
    try {
        // A Failure thrown while creating the hidden file is turned into FolderUnusable.
        partial.emplace(BackupFolder::partialPathFor(copyPath));
    } catch (const Failure &failure) {
        throw BackupFailure(Kind::FolderUnusable,
                            QStringLiteral("无法在备份文件夹“%1”中写入（%2），没有备份。").arg(native(folder.path()), failure.message()));
    }
}

void NoteBackup::copyInto(const BackupFolder &folder, const QString &partialPath, BackupReport &report) const
{
    try {
        // Read and write: a reader may have to finish what a program that
        // crashed while saving left in the journal.
        std::optional<SqliteHandle> notes;
        try {
            notes.emplace(folder.notesFile(), SqliteHandle::Mode::ReadWrite);
        } catch (const SqliteError &error) {
            throw BackupFailure(Kind::NotesFileUnusable,
                                QStringLiteral("无法打开笔记文件“%1”（%2），没有备份。").arg(native(folder.notesFile()), error.message()));
        }
        // This handle is opened after the notes file, so an unopenable notes file reports
        // NotesFileUnusable. A SqliteError from this line goes to failCopy, where CANTOPEN or
        // READONLY become FolderUnusable.
        SqliteHandle copy(partialPath, SqliteHandle::Mode::Create);
        // The copy needs no journal of its own: until it is checked and
        // renamed it is nothing but a file to throw away.
        copy.exec("PRAGMA journal_mode = OFF");
        copy.exec("PRAGMA synchronous = OFF");
        SteppedCopy stepped(notes->get(), copy.get(), m_tuning);
        const GradualWriteback writeback(partialPath);
        stepped.setStepObserver([&](int remaining, int total) {
            // pace runs between steps, so each step's pages start going to disk while the next
            // step is copied.
            writeback.pace();
            if (m_observer)
                m_observer(remaining, total);
        });
        stepped.setCancelFlag(m_cancel);
        report.counts = stepped.run();
        report.restarts = stepped.restarts();
        report.longestLockMs = stepped.longestLockMs();
        report.inOneRead = stepped.inOneRead();
    } catch (const SqliteError &error) {
        failCopy(error, folder.notesFile(), folder.path());
    }
    // With synchronous off the engine never syncs the copy, so this single sync makes it durable
    // before the check and the rename. A failure here is reported as a full disk.
    if (!FileSync::file(partialPath))
        throw BackupFailure(Kind::DiskFull,
                            QStringLiteral("备份无法写入磁盘（“%1”），没有备份。").arg(native(folder.path())));
}

void NoteBackup::check(const BackupFolder &folder, const QString &partialPath, const BackupReport &report) const
{
    const NoteFileCheck check = NoteFileCheck::of(partialPath, m_cancel);
    // A cancel makes the check fail, so the flag is tested first to report Cancelled rather than
    // CopyDamaged.
    if (m_cancel && m_cancel->load())
        throw BackupFailure(Kind::Cancelled, QStringLiteral("备份已取消。"));
    if (!check.good)
        throw BackupFailure(Kind::CopyDamaged,
                            QStringLiteral("“%1”的备份未通过检查，已删除：%2。复制是逐页进行的，笔记文件本身可能已经损坏。")
                                .arg(native(folder.notesFile()), check.problem));
    // Passing the integrity check is not enough: the copy must also hold as many category and note
    // rows as SteppedCopy counted in the source.
    if (check.counts != report.counts)
        throw BackupFailure(Kind::CopyDamaged,
                            QStringLiteral("“%1”的备份有类别 %2 行、笔记 %3 行，复制时笔记文件却有类别 %4 行、笔记 %5 行；备份已删除。")
                                .arg(native(folder.notesFile()))
                                .arg(check.counts.categories).arg(check.counts.notes)
                                .arg(report.counts.categories).arg(report.counts.notes));
}

void NoteBackup::place(const QString &partialPath, BackupReport &report)
{
    // The digest first: a copy under its own name always has one, and one
    // left without its copy by a crash goes with the next copy's leftovers.
    try {
        CopyDigest::record(partialPath, report.path);
    } catch (const Failure &failure) {
        throw BackupFailure(Kind::FolderUnusable, failure.message() + QStringLiteral("没有备份。"));
    }
    QString error;
    // If the rename fails, the digest just written under the copy's name is removed because no
    // copy stands behind it. An empty error text means the name was already taken.
    if (!FileSync::renameWithoutReplacing(partialPath, report.path, &error)) {
        QFile::remove(CopyDigest::pathFor(report.path));
        throw BackupFailure(Kind::FolderUnusable,
                            QStringLiteral("无法把备份命名为“%1”（%2），没有备份。")
                                .arg(native(report.path), error.isEmpty() ? QStringLiteral("名字已被占用") : error));
    }
    FileSync::directoryOf(report.path);
    report.bytes = QFileInfo(report.path).size();
}

void NoteBackup::removeSurplus(const BackupFolder &folder, BackupReport &report) const
{
    if (!m_retention)
        return;
    // The new copy is passed as keep, so it survives even when a clock set back makes it look the
    // oldest.
    for (const BackupCopy &old : BackupRetention(*m_retention).surplus(folder.copies(), report.path))
        if (QFile::remove(old.path)) {
            QFile::remove(CopyDigest::pathFor(old.path));
            report.removed << old.path;
        }
    if (!report.removed.isEmpty())
        FileSync::directoryOf(report.path);
}
