/*
 * Helpers for the import tests. runImport starts the built import tool with a given working
 * directory and environment, and returns its exit code and both output streams decoded as UTF-8.
 * The file helpers throw std::runtime_error on failure, so a test stops at once instead of going
 * on with empty or partial bytes.
 */
#include "tests/import/ImportToolRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <stdexcept>

ImportRun runImport(const QStringList &arguments, const QString &workingDirectory,
                    const QProcessEnvironment &environment)
{
    QProcess tool;
    tool.setWorkingDirectory(workingDirectory);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(QUORVANE_IMPORT_TOOL), arguments);
    // A run that takes longer than 60 seconds or crashes returns the default ImportRun. Its status
    // of -1 cannot be confused with any exit code.
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return {};
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()),
            QString::fromUtf8(tool.readAllStandardError())};
}

QString legacySmallFixture()
{
    return QStringLiteral(LEGACY_SMALL_FIXTURE);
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
    // A short write fails here too, not only a file that will not open.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}
