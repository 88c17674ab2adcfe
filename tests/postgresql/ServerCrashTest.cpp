/*
 * Runs the stress tool against a PostgreSQL cluster of its own that is killed half-way, once for
 * each server settings case, and checks that no acknowledged save was lost. runCluster drives a
 * bash cluster script with start, stop and crash commands. The test starts a durable cluster with
 * the case's settings and reads the server address from the "uri" file in the cluster directory.
 * It creates the notes database with psql, then hands the bench a crash command that the bench
 * runs itself. A scope guard stops the cluster on every way out of the test, and the verdict comes
 * from the bench's summary figures.
 */
#include "tests/support/BenchReport.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Returns the script's standard output even when the script timed out or exited nonzero. Those
// cases only add a non-fatal failure carrying its standard error, so callers carry on.
QString runCluster(const QStringList &arguments)
{
    QProcess script;
    script.start(QStringLiteral("bash"), QStringList{QStringLiteral(QUORVANE_CLUSTER_SCRIPT)} + arguments);
    // 180000 ms gives the script three minutes to start, stop or crash the cluster.
    if (!script.waitForFinished(180000) || script.exitCode() != 0)
        ADD_FAILURE() << "postgresql-cluster.sh " << arguments.join(' ').toStdString() << ": "
                      << script.readAllStandardError().toStdString();
    return QString::fromUtf8(script.readAllStandardOutput());
}

struct CrashCase {
    const char *name;
    // Server settings beside its defaults.
    QStringList settings;
};

// Makes gtest print a case by its name instead of its raw bytes.
void PrintTo(const CrashCase &c, std::ostream *out)
{
    *out << c.name;
}

class ServerCrash : public ::testing::TestWithParam<CrashCase> {};

// A cluster of its own, with the server's default settings (fsync on):
// two writers save through the note store, the server is killed with
// SIGKILL half-way and started again, and every save the store had
// acknowledged is there after the crash recovery.
TEST_P(ServerCrash, KeepsEverySaveTheStoreAcknowledged)
{
    // A fresh UUID in the directory name keeps concurrent runs from sharing a cluster.
    const QString dir = QDir(QDir::tempPath()).filePath("quorvane-crash-" + QUuid::createUuid().toString(QUuid::Id128));
    runCluster(QStringList{"start", dir, "--durable"} + GetParam().settings);
    // Created right after the start, so even a failed ASSERT further down still stops the cluster.
    auto stop = qScopeGuard([&] { runCluster({"stop", dir}); });
    QFile uriFile(QDir(dir).filePath("uri"));
    ASSERT_TRUE(uriFile.open(QIODevice::ReadOnly));
    const QString server = QString::fromUtf8(uriFile.readAll()).trimmed();
    QProcess createdb;
    createdb.start("/usr/lib/postgresql/15/bin/psql", {server + "/postgres", "-q", "-c", "CREATE DATABASE notes"});
    ASSERT_TRUE(createdb.waitForFinished(60000));
    ASSERT_EQ(createdb.exitCode(), 0) << createdb.readAllStandardError().toStdString();

    QProcess bench;
    // The crash command is one shell line, with the script path and the directory each in single
    // quotes.
    bench.start(QStringLiteral(QUORVANE_BENCH),
                {"stress-shared", "--writers", "2", "--writes", "400", "--readers", "0", "--database",
                 server + "/notes", "--crash-server",
                 QStringLiteral("bash '%1' crash '%2'").arg(QStringLiteral(QUORVANE_CLUSTER_SCRIPT), dir)});
    ASSERT_TRUE(bench.waitForFinished(600000));
    const QString output = QString::fromUtf8(bench.readAllStandardOutput());
    std::fprintf(stderr, "%s\n", qPrintable(output));
    EXPECT_EQ(bench.exitCode(), 0) << output.toStdString() << bench.readAllStandardError().toStdString();
    // Exactly one crash shows the kill really happened during the run.
    EXPECT_EQ(benchFigure(output, "server_crashes"), "1") << output.toStdString();
    EXPECT_EQ(benchFigure(output, "lost"), "0") << output.toStdString();
    // Two writers of 400 writes each attempt 800, so this floor leaves room for writes near the
    // crash that were never acknowledged.
    EXPECT_GE(benchFigure(output, "acknowledged_writes").toInt(), 400) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Durability, ServerCrash,
    ::testing::Values(CrashCase{"ServerDefaults", {}},
                      CrashCase{"ServerWithoutSynchronousCommit", {"synchronous_commit=off"}}),
    [](const auto &info) { return std::string(info.param.name); });

}
