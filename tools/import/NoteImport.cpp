#include "tools/import/NoteImport.h"

#include "notesfile/FileSync.h"
#include "notesfile/TemporaryFile.h"
#include "tools/import/FilePlacement.h"
#include "tools/import/ImportInterruption.h"
#include "tools/import/LegacyJetReaderProcess.h"
#include "tools/import/NoteDatabaseWriter.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <functional>
#include <limits>
#include <optional>
#include <unistd.h>

namespace {

const QString categoryTable = QStringLiteral("类别");
const QString noteTable = QStringLiteral("笔记");

// Whether the import that wrote the temporary file `name` has ended
// without removing it: its process, named in the name, is gone; a file of
// an older build, without the process, has not changed for a day.
bool isAbandoned(const QFileInfo &file, const QString &prefix)
{
    const QString rest = file.fileName().mid(prefix.size());
    const qsizetype dash = rest.indexOf(u'-');
    bool isNumber = false;
    const qint64 process = dash > 0 ? rest.left(dash).toLongLong(&isNumber) : 0;
    if (isNumber && process > 0 && process <= std::numeric_limits<pid_t>::max())
        return ::kill(pid_t(process), 0) != 0 && errno == ESRCH;
    return file.lastModified().secsTo(QDateTime::currentDateTime()) > 24 * 60 * 60;
}

// The new database while it is being written (a TemporaryFile), whose name
// holds the importing process: removed, with any journal, unless it was put
// in place, also when the import is interrupted; what an import killed
// outright left is removed by the next one into that folder.
class ImportTemporaryFile {
public:
    explicit ImportTemporaryFile(const QString &target)
        : m_deferral(std::in_place),
          m_file(removeAbandoned(target), QStringLiteral("importing-%1").arg(QCoreApplication::applicationPid()))
    {
        ImportInterruption::removeOnInterruption(m_file.path());
        m_deferral.reset();
    }
    ~ImportTemporaryFile() { ImportInterruption::keepOnInterruption(); }
    ImportTemporaryFile(const ImportTemporaryFile &) = delete;
    ImportTemporaryFile &operator=(const ImportTemporaryFile &) = delete;

    const QString &path() const { return m_file.path(); }
    void placed()
    {
        ImportInterruption::keepOnInterruption();
        m_file.placed();
    }

private:
    static const QString &removeAbandoned(const QString &target)
    {
        const QFileInfo info(target);
        const QString prefix = QStringLiteral(".%1.importing-").arg(info.fileName());
        for (const QFileInfo &left : info.dir().entryInfoList({prefix + u'*'}, QDir::Files | QDir::Hidden))
            if (isAbandoned(left, prefix))
                QFile::remove(left.filePath());
        return target;
    }

    // Until the file is made and its name known to the handler.
    std::optional<ImportInterruption::Deferral> m_deferral;
    TemporaryFile m_file;
};

qint64 copyRows(LegacyJetReaderProcess &legacy, const QString &table, qint64 storedRows,
                ImportProgress &progress, const std::function<void(const QVariantList &)> &write)
{
    progress.tableStarted(table, storedRows);
    qint64 rows = 0;
    QVariantList row;
    while (legacy.next(row)) {
        write(row);
        progress.rowsCopied(++rows);
    }
    progress.tableFinished();
    return rows;
}

QString targetExistsMessage(const QString &newPath)
{
    return QStringLiteral("“%1”已经存在，为了不覆盖它，没有导入。请另选一个新文件名，或先把它移走。")
        .arg(newPath);
}

void verify(NoteDatabaseWriter &writer, ImportReport &report)
{
    report.categories.written = writer.rowCount(categoryTable);
    report.notes.written = writer.rowCount(noteTable);
    if (report.categories.written != report.categories.read || report.notes.written != report.notes.read)
        throw ImportFailure(QStringLiteral("新文件校验失败：读出类别 %1 行、笔记 %2 行，写入的却是类别 %3 行、笔记 %4 行。")
                                .arg(report.categories.read).arg(report.notes.read)
                                .arg(report.categories.written).arg(report.notes.written));
    const QString integrity = writer.integrityCheck();
    if (integrity != QLatin1String("ok"))
        throw ImportFailure(QStringLiteral("新文件校验失败：%1").arg(integrity));
}

ImportReport importInto(const QString &oldPath, const QString &newPath, bool inPlace, ImportProgress &progress)
{
    // Everything that can be wrong with the old file's make-up shows before
    // anything is written.
    LegacyJetReaderProcess legacy(oldPath);

    // Beside its final name and hidden while it is written.
    ImportTemporaryFile temporary(newPath);
    ImportReport report;
    {
        NoteDatabaseWriter writer(temporary.path());
        report.categories.read = copyRows(legacy, categoryTable, legacy.storedCategoryRows(), progress,
                                          [&](const QVariantList &row) { writer.addCategory(row); });
        report.notes.read = copyRows(legacy, noteTable, legacy.storedNoteRows(), progress,
                                     [&](const QVariantList &row) { writer.addNote(row); });
        writer.commit();
        verify(writer, report);
    }

    if (inPlace)
        report.backup = moveToBackup(oldPath);
    bool placed = false;
    try {
        placed = renameUnlessTaken(temporary.path(), newPath);
    } catch (const Failure &) {
        if (inPlace)
            renameUnlessTaken(report.backup, oldPath);
        throw;
    }
    if (!placed) {
        // Someone put a file there meanwhile: theirs stays, and so does the
        // old file under its backup name, which the message then names.
        if (inPlace && !renameUnlessTaken(report.backup, oldPath))
            throw ImportFailure(targetExistsMessage(newPath)
                                    + QStringLiteral("原文件现在是“%1”。").arg(report.backup),
                                targetExistsStatus);
        throw ImportFailure(targetExistsMessage(newPath), targetExistsStatus);
    }
    temporary.placed();
    FileSync::directoryOf(newPath);
    return report;
}

}

ImportReport importLegacyNotes(const QString &oldPath, const QString &newPath, ImportProgress &progress)
{
    const QFileInfo oldInfo(oldPath);
    const QFileInfo newInfo(newPath);
    const bool inPlace = oldInfo.exists() && newInfo.exists()
                         && oldInfo.canonicalFilePath() == newInfo.canonicalFilePath();
    if ((newInfo.exists() || newInfo.isSymLink()) && !inPlace)
        throw ImportFailure(targetExistsMessage(newPath), targetExistsStatus);
    try {
        return importInto(oldPath, newPath, inPlace, progress);
    } catch (const ImportFailure &) {
        throw;
    } catch (const Failure &failure) {
        throw ImportFailure(failure.message());
    }
}
