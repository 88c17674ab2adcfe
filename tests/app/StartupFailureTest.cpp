// How the real program's start-up ends when the installation lacks the
// database engine's driver: with the start-up failure and status 1, as
// when any other part of start-up fails, not with a program that reports
// "Driver not loaded" at every command. Qt finds the driver among its
// plugins: in the directories of QT_PLUGIN_PATH, in the plugin directory
// of its installation (which a qt.conf beside the program replaces) and
// beside the program. The probe runs from a copy in a directory of its own
// whose qt.conf names an empty plugin directory; the platform plugin is
// named apart.
#include "tests/support/NoteFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ProbeRun {
    int status = -1;
    QStringList prompts;
    QString errors;
};

ProbeRun runProbe(const QString &program, const QProcessEnvironment &environment)
{
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.setWorkingDirectory(QDir::currentPath());
    probe.start(program, {});
    ProbeRun run;
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        probe.waitForFinished();
        return run;
    }
    run.status = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    run.prompts = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(probe.readAllStandardError());
    return run;
}

QProcessEnvironment probeEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The start-up reload fetches the promotion settings: through a proxy
    // on a closed local port, so it fails at once.
    environment.insert(QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:1"));
    environment.insert(QStringLiteral("https_proxy"), QStringLiteral("http://127.0.0.1:1"));
    environment.remove(QStringLiteral("no_proxy"));
    return environment;
}

TEST(StartupFailureOnFile, WithTheEnginesDriverTheProgramRunsAndEndsNormally)
{
    NoteFile file;
    file.addCategory("工作");
    const ProbeRun run = runProbe(QStringLiteral(STARTUP_PROBE), probeEnvironment());
    EXPECT_EQ(run.prompts, QStringList{QStringLiteral("提示\t确认退出？")}) << run.errors.toStdString();
    EXPECT_EQ(run.status, 0);
}

TEST(StartupFailureOnFile, WithoutTheEnginesDriverStartUpEndsWithStatusOne)
{
    NoteFile file;
    file.addCategory("工作");
    QTemporaryDir install;
    const QDir dir(install.path());
    ASSERT_TRUE(dir.mkdir(QStringLiteral("no-plugins")));
    const QString emptyPlugins = dir.filePath(QStringLiteral("no-plugins"));
    const QString program = dir.filePath(QStringLiteral("startup_probe"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(STARTUP_PROBE), program));
    QFile qtConf(dir.filePath(QStringLiteral("qt.conf")));
    ASSERT_TRUE(qtConf.open(QIODevice::WriteOnly));
    qtConf.write("[Paths]\nPlugins = " + emptyPlugins.toUtf8() + "\n");
    qtConf.close();
    QProcessEnvironment environment = probeEnvironment();
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), emptyPlugins);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"),
                       QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));

    const ProbeRun run = runProbe(program, environment);

    ASSERT_TRUE(run.errors.contains(QStringLiteral("QSQLITE driver not loaded"))) << run.errors.toStdString();
    ASSERT_EQ(run.prompts.size(), 1) << run.prompts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Application Error\tException Failure in module startup_probe "
                                                  "at [0-9A-F]{8}\\.\\\\nDriver not loaded\\.$"))
                    .match(run.prompts.first())
                    .hasMatch())
        << run.prompts.first().toStdString();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(file.scalar("SELECT count(*) FROM 类别").toInt(), 1);
}

} // namespace
