/*
 * Exports every note of a notes file as one document per note, in one folder per category. run()
 * first copies the file step by step into a snapshot in a temporary folder and checks it, so the
 * export reads one consistent state while other programs go on saving. Then, inside one
 * transaction on the snapshot, it makes a folder for each distinct category name and writes each
 * note under a name from ExportNames, through a hidden temporary file that is then renamed. Engine
 * errors become NotesFileUnusable failures, and file errors become FolderUnusable or DiskFull.
 */
#include "store/export/NoteExport.h"

#include "store/backup/BackupFailure.h"
#include "store/backup/FileSync.h"
#include "store/backup/SqliteHandle.h"
#include "store/backup/SteppedCopy.h"
#include "store/export/ExportNames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>

namespace {

using Kind = BackupFailure::Kind;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Null comes back as no value, apart from empty text, so a missing category or title can be told
// from an empty one. The text is read before its byte count and taken by length, so zero bytes
// inside it are kept.
std::optional<QByteArray> textColumn(sqlite3_stmt *statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QByteArray(bytes, sqlite3_column_bytes(statement, column));
}

// Numbers come back as doubles and text as strings, so the document gets the stored value
// unconverted; any other type is read as text.
QVariant dateColumn(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    default:
        return QString::fromUtf8(*textColumn(statement, column));
    }
}

// Owns one prepared statement and finalizes it when it goes out of scope, including when the loops
// below end by an exception. Failures to prepare or step go to SqliteHandle::fail.
class Select {
public:
    Select(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            SqliteHandle::fail(db);
    }
    ~Select() { sqlite3_finalize(m_statement); }
    Select(const Select &) = delete;
    Select &operator=(const Select &) = delete;

    bool next()
    {
        const int rc = sqlite3_step(m_statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            SqliteHandle::fail(sqlite3_db_handle(m_statement));
        return rc == SQLITE_ROW;
    }
    sqlite3_stmt *get() const { return m_statement; }

private:
    sqlite3_stmt *m_statement = nullptr;
};

[[noreturn]] void failWrite(const QString &path, int error)
{
    // ENOSPC and EDQUOT (disk quota exceeded) count as a full disk, and any other error as an
    // unusable folder.
    throw BackupFailure(error == ENOSPC || error == EDQUOT ? Kind::DiskFull : Kind::FolderUnusable,
                        QStringLiteral("无法写入“%1”：%2").arg(native(path), FileSync::systemError(error)));
}

// Writes `bytes` under a hidden name beside `path`, then gives it that name.
void writeFile(const QString &path, const QByteArray &bytes, bool overwrite)
{
    const QFileInfo info(path);
    // A leading dot and eight characters of a fresh UUID keep the temporary file hidden and apart
    // from others; NewOnly refuses a name that already exists.
    const QString temporary = info.dir().filePath(
        QStringLiteral(".%1.%2.tmp").arg(info.fileName(), QUuid::createUuid().toString(QUuid::Id128).left(8)));
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        failWrite(temporary, errno);
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    // errno is saved before close(), which may change it.
    const int error = errno;
    file.close();
    if (!written) {
        QFile::remove(temporary);
        failWrite(path, error);
    }
    QString renameError;
    // With overwrite, std::rename replaces a file of that name; otherwise an existing name is
    // refused, and an empty reason is reported as a same-named file being there.
    if (overwrite) {
        if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
            const int code = errno;
            QFile::remove(temporary);
            failWrite(path, code);
        }
    } else if (!FileSync::renameWithoutReplacing(temporary, path, &renameError)) {
        QFile::remove(temporary);
        throw BackupFailure(Kind::FolderUnusable, QStringLiteral("无法写入“%1”：%2")
                                                      .arg(native(path), renameError.isEmpty()
                                                                             ? QStringLiteral("已有同名文件")
                                                                             : renameError));
    }
}

void makeFolder(const QString &path)
{
    // mkpath also succeeds for a folder that already exists; isDir then confirms the path really
    // is a folder.
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        throw BackupFailure(Kind::FolderUnusable, QStringLiteral("无法建立文件夹“%1”。").arg(native(path)));
}

}

// Both paths are made absolute against the current directory now, so a later change of directory
// does not move them.
NoteExport::NoteExport(const QString &notesFile, const QString &targetDir, ExportFormat format)
    : m_notesFile(QDir::current().absoluteFilePath(notesFile)),
      m_targetDir(QDir::current().absoluteFilePath(targetDir)), m_format(format)
{
}

ExportReport NoteExport::run(ExportProgress &progress)
{
    if (!QFileInfo(m_notesFile).isFile())
        throw BackupFailure(Kind::NotesFileUnusable, QStringLiteral("找不到笔记文件“%1”。").arg(native(m_notesFile)));
    const QFileInfo target(m_targetDir);
    if (target.exists() && !target.isDir())
        throw BackupFailure(Kind::FolderUnusable, QStringLiteral("“%1”不是文件夹。").arg(native(m_targetDir)));
    // Any entry, hidden or system files included, makes the folder count as not empty, and the
    // export is then refused unless overwriting.
    if (target.isDir() && !m_overwrite
        && !QDir(m_targetDir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        throw BackupFailure(Kind::Refused, QStringLiteral("“%1”不是空文件夹，没有导出。要写入其中（同名文件会被替换），请加 --force。")
                                               .arg(native(m_targetDir)));
    makeFolder(m_targetDir);

    ExportReport report;
    QElapsedTimer timer;
    timer.start();
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw BackupFailure(Kind::FolderUnusable, QStringLiteral("无法建立临时文件夹：%1").arg(scratch.errorString()));
    const QStorageInfo scratchDisk(scratch.path());
    // The snapshot needs about as much space as the notes file; the check is skipped when the disk
    // cannot be queried.
    if (scratchDisk.isValid() && scratchDisk.bytesAvailable() < QFileInfo(m_notesFile).size())
        throw BackupFailure(Kind::DiskFull, QStringLiteral("临时文件夹“%1”所在的磁盘空间不足，放不下笔记文件的副本。")
                                                .arg(native(QDir::tempPath())));
    const QString snapshotPath = QDir(scratch.path()).filePath(QStringLiteral("snapshot.db"));
    std::optional<SqliteHandle> snapshot;
    try {
        SqliteHandle notes(m_notesFile, SqliteHandle::Mode::ReadOnly);
        snapshot.emplace(snapshotPath, SqliteHandle::Mode::Create);
        // The snapshot is deleted with the temporary folder, so it is written with no journal and
        // no syncing.
        snapshot->exec("PRAGMA journal_mode = OFF");
        snapshot->exec("PRAGMA synchronous = OFF");
        SteppedCopy(notes.get(), snapshot->get(), {}).run();
        // quick_check(5) reports at most five problems; anything other than the single row "ok" is
        // treated as a damaged file.
        const QStringList findings = snapshot->texts("PRAGMA quick_check(5)");
        if (findings != QStringList{QStringLiteral("ok")})
            throw SqliteError(SQLITE_CORRUPT, findings.join(QStringLiteral("；")));
    } catch (const SqliteError &error) {
        throw BackupFailure(Kind::NotesFileUnusable, QStringLiteral("无法读取笔记文件“%1”（%2），没有导出。")
                                                         .arg(native(m_notesFile), error.message()));
    }
    // A single timer, restarted here, measures the snapshot phase and then the writing phase,
    // converted from nanoseconds to milliseconds.
    report.snapshotMs = timer.nsecsElapsed() / 1e6;
    timer.restart();

    ExportNames names;
    const QString suffix = NoteDocument::suffix(m_format);
    QHash<QByteArray, QString> folders; // a category's name as stored -> its folder
    try {
        snapshot->exec("BEGIN");
        {
            Select categories(snapshot->get(), R"(SELECT "类别" FROM "类别" ORDER BY rowid)");
            while (categories.next()) {
                const std::optional<QByteArray> name = textColumn(categories.get(), 0);
                // A null category name gets no folder, and a repeated name keeps the first folder
                // it got, so that category is counted once.
                if (!name || folders.contains(*name))
                    continue;
                const QString folder = QDir(m_targetDir).filePath(
                    names.allocate(m_targetDir, ExportNames::safeStem(QString::fromUtf8(*name), QStringLiteral("无名类别")),
                                   QString()));
                makeFolder(folder);
                folders.insert(*name, folder);
            }
        }
        report.categories = folders.size();
        // The name of the folder for uncategorized notes is reserved among the category folders
        // now, but the folder itself is only made for the first note that needs it.
        const QString uncategorized = QDir(m_targetDir).filePath(names.allocate(m_targetDir, QStringLiteral("未归类"), QString()));

        progress.started(snapshot->integer(R"(SELECT count(*) FROM "笔记")"));
        Select notes(snapshot->get(), R"(SELECT "类别", "日期", "标题", "内容" FROM "笔记" ORDER BY rowid)");
        while (notes.next()) {
            NoteDocument note;
            note.category = textColumn(notes.get(), 0);
            note.date = dateColumn(notes.get(), 1);
            note.title = textColumn(notes.get(), 2);
            note.content = textColumn(notes.get(), 3).value_or(QByteArray());
            // A note whose category is null, or names no category row, gets an empty folder here
            // and goes to the uncategorized folder.
            QString folder = note.category ? folders.value(*note.category) : QString();
            if (folder.isEmpty()) {
                folder = uncategorized;
                // The counter is still 0 only for the first such note, so the folder is made once;
                // after that note the counter reads 1.
                if (report.uncategorized++ == 0) {
                    makeFolder(folder);
                    report.uncategorizedFolder = folder;
                }
            }
            // A note with no title is saved under "无标题".
            const QString stem = ExportNames::safeStem(QString::fromUtf8(note.title.value_or(QByteArray())),
                                                       QStringLiteral("无标题"));
            writeFile(QDir(folder).filePath(names.allocate(folder, stem, suffix)), note.render(m_format), m_overwrite);
            progress.exported(++report.notes);
        }
        // A SqliteError in the loop or at COMMIT ends the export as NotesFileUnusable, and files
        // already written stay in the target folder.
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
