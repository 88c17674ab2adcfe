/*
 * Helpers that read and damage database files outside the program and run the built command-line
 * tools as child processes. rowsOf opens each file read-only under a fresh connection name, and
 * the count and comparison queries build on it. The file helpers throw std::runtime_error on any
 * failed step instead of returning a flag, so a test stops at the step that broke. Tool runs get
 * the test's own notes file in the working directory unless their arguments name one.
 */
#include "tests/backup/BackupFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <stdexcept>

#include <sys/stat.h>

QList<QVariantList> rowsOf(const QString &path, const QString &sql)
{
    // A random connection name for each call lets reads repeat or overlap without reusing a
    // registered connection.
    const QString name = QUuid::createUuid().toString();
    QList<QVariantList> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // The file is opened read-only so a read cannot change the file under test. The busy
        // timeout waits up to five seconds for a lock held elsewhere.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            throw std::runtime_error("cannot open " + path.toStdString());
        QSqlQuery query(db);
        if (!query.exec(sql))
            throw std::runtime_error(sql.toStdString() + ": " + query.lastError().text().toStdString());
        while (query.next()) {
            QVariantList row;
            // Each row holds every result column, in column order.
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
            rows << row;
        }
    }
    // This runs only after the inner block has destroyed db and query, because Qt wants no copy of
    // the connection alive when its name is removed.
    QSqlDatabase::removeDatabase(name);
    return rows;
}

NoteCounts countsOf(const QString &path)
{
    const auto rows = rowsOf(path, QStringLiteral(R"(SELECT (SELECT count(*) FROM "类别"), (SELECT count(*) FROM "笔记"))"));
    // value(0) on an empty list yields an empty QVariant, so a missing row reads as zero counts.
    return {rows.value(0).value(0).toLongLong(), rows.value(0).value(1).toLongLong()};
}

QList<QVariantList> notesAndCategoriesOf(const QString &path)
{
    // Category rows are padded with NULLs to the six columns of the note rows so UNION ALL accepts
    // them. Ordering by kind, then rowid, puts every 'c' row before the 'n' rows.
    return rowsOf(path, QStringLiteral(R"(SELECT 'c', rowid, "类别", NULL, NULL, NULL FROM "类别")"
                                       R"( UNION ALL SELECT 'n', rowid, "类别", "日期", "标题", "内容" FROM "笔记" ORDER BY 1, 2)"));
}

void addNotes(const NoteFile &file, int count, int contentBytes, int categories)
{
    // Wrapping every insert in one transaction makes the many writes a single commit.
    file.exec(QStringLiteral("BEGIN"));
    for (int c = 0; c < categories; ++c)
        file.addCategory(QStringLiteral("类别%1").arg(c));
    // Notes cycle through the categories by i % categories: with 3, notes 0, 3 and 6 land in 类别0.
    // The content repeats one CJK character, which takes three bytes in UTF-8, contentBytes / 3
    // times, so 500 gives 166 characters or 498 bytes.
    for (int i = 0; i < count; ++i)
        file.addNote(QStringLiteral("类别%1").arg(i % categories), QStringLiteral("标题 %1").arg(i),
                     QString(contentBytes / 3, QChar(0x4E00 + i % 500)), 45000.5 + i);
    file.exec(QStringLiteral("COMMIT"));
}

void damageMiddleOf(const QString &path, int pages)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot open " + path.toStdString());
    constexpr qint64 pageSize = 4096;
    // The middle page index is rounded down. A 10-page file has its damage start at page 5, offset
    // 20480.
    const qint64 middle = file.size() / pageSize / 2;
    file.seek(middle * pageSize);
    file.write(QByteArray(pages * pageSize, '\xA5'));
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // WriteOnly truncates any existing file, and a short write counts as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

unsigned modeOf(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        throw std::runtime_error("cannot read the mode of " + path.toStdString());
    // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
    // sticky bits, so a regular 0644 file reads as 0644.
    return status.st_mode & 07777;
}

void flipByteOf(const QString &path, qint64 offset)
{
    QFile file(path);
    char byte = 0;
    // The byte is read, the file seeks back to the same offset, and the byte is written back with
    // its lowest bit inverted, so 0x41 becomes 0x40. Any failed step throws.
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset) || !file.getChar(&byte) || !file.seek(offset)
        || !file.putChar(char(byte ^ 1)))
        throw std::runtime_error("cannot change " + path.toStdString());
}

QStringList namesIn(const QString &dir)
{
    // Files, folders and dot entries are all listed; only . and .. are left out.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

ToolRun runTool(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                const QProcessEnvironment &environment)
{
    QProcess tool;
    tool.setWorkingDirectory(workingDirectory);
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    // A tool that runs past two minutes or crashes yields the default ToolRun, whose status is -1.
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit)
        return {};
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()),
            QString::fromUtf8(tool.readAllStandardError())};
}

namespace {

// Left to themselves the tools use the user's notes file; these runs use
// the test's, "秘书.mdb" in the working directory, unless they name one.
QStringList namingTheNotesFile(const QStringList &arguments, const QString &workingDirectory)
{
    // A --file anywhere among the arguments leaves them as given.
    if (arguments.contains(QStringLiteral("--file")))
        return arguments;
    // The prepended pair comes before the caller's own arguments.
    return QStringList{QStringLiteral("--file"), QDir(workingDirectory).filePath(QStringLiteral("秘书.mdb"))} + arguments;
}

}

ToolRun runBackupTool(const QStringList &arguments, const QString &workingDirectory)
{
    // Runs with the system environment, the default of runTool.
    return runTool(QStringLiteral(QUORVANE_BACKUP_TOOL), namingTheNotesFile(arguments, workingDirectory), workingDirectory);
}

ToolRun runExportTool(const QStringList &arguments, const QString &workingDirectory,
                      const QProcessEnvironment &environment)
{
    return runTool(QStringLiteral(QUORVANE_EXPORT_TOOL), namingTheNotesFile(arguments, workingDirectory), workingDirectory,
                   environment);
}
