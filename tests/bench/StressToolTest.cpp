// Short runs of the stress tool: a writer killed at random moments keeps
// every acknowledged write, two writers and a reader share one file without
// a failure, and the checker does find writes that were acknowledged before
// they were made.
#include "tests/support/QtPrinters.h"

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

struct BenchRun {
    int status = -1;
    QMap<QString, QString> figures; // the key=value pairs of the report line
    QString output;
};

BenchRun runBench(const QStringList &arguments)
{
    QProcess bench;
    bench.setProgram(QStringLiteral(QUORVANE_BENCH));
    bench.setArguments(arguments);
    bench.start();
    BenchRun run;
    if (!bench.waitForFinished(5 * 60 * 1000))
        return run;
    run.status = bench.exitStatus() == QProcess::NormalExit ? bench.exitCode() : -1;
    run.output = QString::fromUtf8(bench.readAllStandardOutput()) + QString::fromUtf8(bench.readAllStandardError());
    static const QRegularExpression pair(QStringLiteral("(\\w+)=(\\S+)"));
    for (const QString &line : run.output.split(QLatin1Char('\n'))) {
        if (!line.contains(QLatin1String("kills=")) && !line.contains(QLatin1String("writers=")))
            continue;
        for (const QRegularExpressionMatch &m : pair.globalMatch(line))
            run.figures.insert(m.captured(1), m.captured(2));
    }
    return run;
}

int figure(const BenchRun &run, const char *name)
{
    return run.figures.value(QString::fromLatin1(name), QStringLiteral("-1")).toInt();
}

struct Case {
    const char *name;
    QStringList arguments;
    // The figures that must be exactly these.
    QMap<QString, QString> exactly;
    // Writes made or refused with an error, all told; 0 for the kills.
    int writes = 0;
};

const Case cases[] = {
    {"KilledWriterOfEveryKind",
     {"stress-kills", "--kills", "20"},
     {{"kills", "20"}, {"lost", "0"}, {"extra", "0"}, {"integrity_failures", "0"}, {"errors", "0"},
      {"never_ready", "0"}, {"malformed_lines", "0"}}},
    // How many writes wait past the store's patience depends on the
    // machine's load: they are counted, and must lose nothing.
    {"TwoSavingWritersAndAReader",
     {"stress-shared", "--writers", "2", "--writes", "60"},
     {{"lost", "0"}, {"extra", "0"}, {"integrity", "ok"}, {"hung", "0"}, {"malformed_lines", "0"}},
     120},
    {"TwoWritersOfNotesAndAReader",
     {"stress-shared", "--writers", "2", "--writes", "60", "--mixed"},
     {{"lost", "0"}, {"extra", "0"}, {"integrity", "ok"}, {"hung", "0"}, {"malformed_lines", "0"}},
     120},
};

class StressTool : public ::testing::TestWithParam<Case> {};

TEST_P(StressTool, KeepsEveryAcknowledgedWrite)
{
    const Case &c = GetParam();
    const BenchRun run = runBench(c.arguments);
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    for (auto it = c.exactly.cbegin(); it != c.exactly.cend(); ++it)
        EXPECT_EQ(run.figures.value(it.key()), it.value()) << it.key().toStdString() << "\n" << run.output.toStdString();
    EXPECT_GT(figure(run, "acknowledged_writes"), 0);
    if (c.writes > 0) {
        EXPECT_EQ(figure(run, "acknowledged_writes") + figure(run, "writer_errors"), c.writes);
        EXPECT_GT(figure(run, "reader_rounds"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, StressTool, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A writer that says a write is done before doing it: the kills must find
// such writes missing, or the checker checks nothing.
TEST(StressToolChecker, FindsWritesAcknowledgedBeforeTheyWereMade)
{
    const BenchRun run = runBench({"stress-kills", "--kills", "20", "--early-ack"});
    EXPECT_EQ(run.status, 1) << run.output.toStdString();
    EXPECT_EQ(figure(run, "kills"), 20);
    EXPECT_GT(figure(run, "lost") + figure(run, "extra"), 0) << run.output.toStdString();
    EXPECT_EQ(figure(run, "integrity_failures"), 0);
}

}
