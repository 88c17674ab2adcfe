/*
 * Exports every note of a notes file as one file per note under the target folder. run checks the
 * target and works out the file and folder modes before any folder is made. It then copies the
 * notes file into a scratch database and reads that copy in one transaction: first the categories,
 * each given a folder, then the notes, each written into its category's folder or into a shared
 * folder for notes without a known category. A single ExportNames hands out every folder and file
 * name, and the report collects counts and timings along the way.
 */
#include "notesfile/export/NoteExport.h"

#include "notesfile/FileSync.h"
#include "notesfile/SqliteHandle.h"
#include "notesfile/SqliteStatement.h"
#include "notesfile/TemporaryFile.h"
#include "notesfile/backup/BackupFailure.h"
#include "notesfile/backup/SteppedCopy.h"
#include "notesfile/export/ExportNames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>

namespace {

using Kind = BackupFailure::Kind;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QVariant dateColumn(const SqliteStatement &row, int column)
{
    // Integers and reals both come back as a double, which NoteDocument treats as a stored date.
    // Any other type is read through text(), and NULL never gets there because it is handled
    // first.
    switch (row.type(column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return row.real(column);
    default:
        return QString::fromUtf8(*row.text(column));
    }
}

[[noreturn]] void failWrite(const QString &path, int error)
{
    // Only a full disk or an exceeded quota counts as DiskFull; any other errno means the folder
    // cannot be used.
    throw BackupFailure(error == ENOSPC || error == EDQUOT ? Kind::DiskFull : Kind::FolderUnusable,
                        QStringLiteral("无法写入“%1”：%2").arg(native(path), FileSync::systemError(error)));
}

QFileDevice::Permissions permissionsOf(mode_t mode)
{
    QFileDevice::Permissions permissions;
    // For example, a mode of 0640 yields ReadOwner, WriteOwner and ReadGroup.
    const std::pair<mode_t, QFileDevice::Permission> bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner}, {S_IWUSR, QFileDevice::WriteOwner}, {S_IXUSR, QFileDevice::ExeOwner},
        {S_IRGRP, QFileDevice::ReadGroup}, {S_IWGRP, QFileDevice::WriteGroup}, {S_IXGRP, QFileDevice::ExeGroup},
        {S_IROTH, QFileDevice::ReadOther}, {S_IWOTH, QFileDevice::WriteOther}, {S_IXOTH, QFileDevice::ExeOther}};
    for (const auto &[bit, permission] : bits)
        if (mode & bit)
            permissions |= permission;
    return permissions;
}

}

NoteExport::NoteExport(const QString &notesFile, const QString &targetDir, ExportFormat format)
    : m_notesFile(QDir::current().absoluteFilePath(notesFile)),
      m_targetDir(QDir::current().absoluteFilePath(targetDir)), m_format(format)
{
}

ExportReport NoteExport::run(ExportProgress &progress)
{
    // The checks run before makeFolder, so a refused export creates no folder. The modes must be
    // decided before makeFolder reads m_folderMode.
    checkTarget();
    decideModes();
    makeFolder(m_targetDir);

    ExportReport report;
    QElapsedTimer timer;
    timer.start();
    // scratch is declared before snapshot, so the snapshot's handle is destroyed before the
    // temporary folder holding its file is removed.
    QTemporaryDir scratch;
    std::optional<SqliteHandle> snapshot;
    takeSnapshot(scratch, snapshot);
    report.snapshotMs = timer.nsecsElapsed() / 1e6;
    timer.restart();

    ExportNames names;
    try {
        snapshot->exec("BEGIN");
        const QHash<QByteArray, QString> folders = writeCategoryFolders(*snapshot, names);
        report.categories = folders.size();
        writeNotes(*snapshot, folders, names, progress, report);
        snapshot->exec("COMMIT");
    } catch (const SqliteError &error) {
        throw BackupFailure(Kind::NotesFileUnusable, QStringLiteral("读取笔记文件“%1”时出错（%2），导出没有完成。")
                                                         .arg(native(m_notesFile), error.message()));
    }
    progress.finished();
    FileSync::fileSystemOf(m_targetDir);
    report.renamed = names.renamed();
    report.writeMs = timer.nsecsElapsed() / 1e6;
    return report;
}

void NoteExport::checkTarget() const
{
    if (!QFileInfo(m_notesFile).isFile())
        throw BackupFailure(Kind::NotesFileUnusable, QStringLiteral("找不到笔记文件“%1”。").arg(native(m_notesFile)));
    const QFileInfo target(m_targetDir);
    if (target.exists() && !target.isDir())
        throw BackupFailure(Kind::FolderUnusable, QStringLiteral("“%1”不是文件夹。").arg(native(m_targetDir)));
    // Hidden and system entries count too, so a folder holding only dotfiles is still refused
    // unless overwrite is on. A target that does not exist passes.
    if (target.isDir() && !m_overwrite
        && !QDir(m_targetDir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        throw BackupFailure(Kind::Refused, QStringLiteral("“%1”不是空文件夹，没有导出。要写入其中（同名文件会被替换），请加 --force。")
                                               .arg(native(m_targetDir)));
}

void NoteExport::decideModes()
{
    // The files hold the notes: never readable by more people than the
    // notes file is. Within that, the umask decides, as for any file the
    // user asks for; a folder may be entered by whoever may read it.
    struct stat notes {};
    // Only the notes file's read and write bits are kept. If stat fails, the files fall back to
    // the owner-only mode 0600.
    const mode_t allowed = ::stat(QFile::encodeName(m_notesFile).constData(), &notes) == 0 ? notes.st_mode & 0666 : 0600;
    m_fileMode = allowed;
    // Each read bit also grants search on folders: notes at 0644 give files 0644 and folders 0755,
    // and notes at 0600 give 0700.
    m_folderMode = allowed | ((allowed & 0444) >> 2);
}

void NoteExport::makeFolder(const QString &path) const
{
    if (QFileInfo(path).isDir())
        return;
    const QString parent = QFileInfo(path).absolutePath();
    if (!QFileInfo(parent).isDir())
        QDir().mkpath(parent);
    // mkdir may fail because the folder appeared in the meantime, so only a failure that leaves no
    // folder throws. Parents made by mkpath above do not get m_folderMode.
    if (::mkdir(QFile::encodeName(path).constData(), m_folderMode) != 0 && !QFileInfo(path).isDir())
        throw BackupFailure(Kind::FolderUnusable, QStringLiteral("无法建立文件夹“%1”。").arg(native(path)));
}

void NoteExport::takeSnapshot(const QTemporaryDir &scratch, std::optional<SqliteHandle> &snapshot) const
{
    if (!scratch.isValid())
        throw BackupFailure(Kind::FolderUnusable, QStringLiteral("无法建立临时文件夹：%1").arg(scratch.errorString()));
    const QStorageInfo scratchDisk(scratch.path());
    // The scratch disk must hold at least the notes file's size. When QStorageInfo cannot read
    // that disk, the check is skipped.
    if (scratchDisk.isValid() && scratchDisk.bytesAvailable() < QFileInfo(m_notesFile).size())
        throw BackupFailure(Kind::DiskFull, QStringLiteral("临时文件夹“%1”所在的磁盘空间不足，放不下笔记文件的副本。")
                                                .arg(native(QDir::tempPath())));
    const QString snapshotPath = QDir(scratch.path()).filePath(QStringLiteral("snapshot.db"));
    try {
        SqliteHandle notes(m_notesFile, SqliteHandle::Mode::ReadOnly);
        snapshot.emplace(snapshotPath, SqliteHandle::Mode::Create);
        // No journal and no syncing are needed, because the copy lives only in the scratch folder
        // and is discarded after the export.
        snapshot->exec("PRAGMA journal_mode = OFF");
        snapshot->exec("PRAGMA synchronous = OFF");
        SteppedCopy(notes.get(), snapshot->get(), {}).run();
        // quick_check returns the single row "ok" when it finds nothing, otherwise up to five
        // findings, which become the error's message.
        const QStringList findings = snapshot->texts("PRAGMA quick_check(5)");
        if (findings != QStringList{QStringLiteral("ok")})
            throw SqliteError(SQLITE_CORRUPT, findings.join(QStringLiteral("；")));
    } catch (const SqliteError &error) {
        throw BackupFailure(Kind::NotesFileUnusable, QStringLiteral("无法读取笔记文件“%1”（%2），没有导出。")
                                                         .arg(native(m_notesFile), error.message()));
    }
}

QHash<QByteArray, QString> NoteExport::writeCategoryFolders(SqliteHandle &snapshot, ExportNames &names) const
{
    QHash<QByteArray, QString> folders; // a category's name as stored -> its folder
    SqliteStatement categories(snapshot.get(), R"(SELECT "类别" FROM "类别" ORDER BY rowid)");
    while (categories.next()) {
        const std::optional<QByteArray> name = categories.text(0);
        // Categories with a NULL name, and repeats of a name, get no folder; the first row by
        // rowid claims the name.
        if (!name || folders.contains(*name))
            continue;
        const QString folder = QDir(m_targetDir).filePath(
            names.allocate(m_targetDir, ExportNames::safeStem(QString::fromUtf8(*name), QStringLiteral("无名类别")),
                           QString()));
        makeFolder(folder);
        folders.insert(*name, folder);
    }
    return folders;
}

void NoteExport::writeNotes(SqliteHandle &snapshot, const QHash<QByteArray, QString> &folders, ExportNames &names,
                            ExportProgress &progress, ExportReport &report) const
{
    const QString suffix = NoteDocument::suffix(m_format);
    // The name for uncategorized notes is allocated after every category folder and before any
    // note, but the folder itself is made only when a note needs it.
    const QString uncategorized = QDir(m_targetDir).filePath(names.allocate(m_targetDir, QStringLiteral("未归类"), QString()));
    progress.started(snapshot.integer(R"(SELECT count(*) FROM "笔记")"));
    SqliteStatement notes(snapshot.get(), R"(SELECT "类别", "日期", "标题", "内容" FROM "笔记" ORDER BY rowid)");
    while (notes.next()) {
        NoteDocument note;
        note.category = notes.text(0);
        note.date = dateColumn(notes, 1);
        note.title = notes.text(2);
        note.content = notes.text(3).value_or(QByteArray());
        // A NULL category and a name missing from folders both give an empty string from value(),
        // which sends the note to the uncategorized folder.
        QString folder = note.category ? folders.value(*note.category) : QString();
        if (folder.isEmpty()) {
            folder = uncategorized;
            // The post-increment counts every uncategorized note, but only the first one creates
            // the folder and records it in the report.
            if (report.uncategorized++ == 0) {
                makeFolder(folder);
                report.uncategorizedFolder = folder;
            }
        }
        const QString stem = ExportNames::safeStem(QString::fromUtf8(note.title.value_or(QByteArray())),
                                                   QStringLiteral("无标题"));
        writeFile(QDir(folder).filePath(names.allocate(folder, stem, suffix)), note.render(m_format));
        progress.exported(++report.notes);
    }
}

void NoteExport::writeFile(const QString &path, const QByteArray &bytes) const
{
    // Under a hidden name beside `path` first, so that no half-written
    // file ever carries a note's name.
    std::optional<TemporaryFile> temporary;
    try {
        temporary.emplace(path, QStringLiteral("tmp"), permissionsOf(m_fileMode));
    } catch (const Failure &failure) {
        throw BackupFailure(Kind::FolderUnusable, QStringLiteral("无法写入“%1”：%2").arg(native(path), failure.message()));
    }
    QFile file(temporary->path());
    if (!file.open(QIODevice::WriteOnly))
        failWrite(path, errno);
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    file.close();
    if (!written)
        failWrite(path, error);
    QString renameError;
    if (m_overwrite) {
        // With overwrite on, rename replaces any file already at path.
        if (std::rename(QFile::encodeName(temporary->path()).constData(), QFile::encodeName(path).constData()) != 0)
            failWrite(path, errno);
    } else if (!FileSync::renameWithoutReplacing(temporary->path(), path, &renameError)) {
        // When renameWithoutReplacing gives no message, the failure is reported as a file of that
        // name already existing.
        throw BackupFailure(Kind::FolderUnusable, QStringLiteral("无法写入“%1”：%2")
                                                      .arg(native(path), renameError.isEmpty()
                                                                             ? QStringLiteral("已有同名文件")
                                                                             : renameError));
    }
    temporary->placed();
}
