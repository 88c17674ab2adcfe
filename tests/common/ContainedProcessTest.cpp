// A helper that crashes, hangs, spins, allocates without end or floods its
// output ends as the caller is told, within the limits it was given.
#include "common/ContainedProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using End = ContainedProcess::End;

// helperPath turns this name into a full path, as the installed-layout test uses.
const QString Helper = QStringLiteral("quorvane-test-helper");

// High enough that in each test only the limit it lowers can end the helper.
constexpr ProcessLimits Generous{.memoryBytes = 1024LL * 1024 * 1024,
                                 .cpuTime = std::chrono::seconds(10),
                                 .clockTime = std::chrono::milliseconds(20000)};

ContainedProcess::Result run(const QStringList &arguments, const ProcessLimits &limits = Generous,
                             const QByteArray &input = {})
{
    return ContainedProcess::run(Helper, arguments, input, limits);
}

TEST(ContainedProcess, PassesInputAndOutputThrough)
{
    // Because 7 is odd, i*7 wraps through every byte value, zero included, once in each 256 bytes,
    // across 3 MB of input.
    QByteArray input(3 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < input.size(); ++i)
        input[i] = char(i * 7);
    const auto result = run({"echo"}, Generous, input);
    EXPECT_EQ(result.end, End::Exited);
    EXPECT_EQ(result.exitCode, 0);
    // EXPECT_TRUE avoids printing both 3 MB arrays when they differ.
    EXPECT_TRUE(result.output == input);
}

TEST(ContainedProcess, ReportsTheExitStatus)
{
    const auto result = run({"exit", "5"});
    EXPECT_EQ(result.end, End::Exited);
    EXPECT_EQ(result.exitCode, 5);
}

TEST(ContainedProcess, ACrashEndsOnlyTheHelper)
{
    EXPECT_EQ(run({"crash"}).end, End::Crashed);
}

TEST(ContainedProcess, AHelperThatHangsIsKilledAtTheClockLimit)
{
    ProcessLimits limits = Generous;
    limits.clockTime = std::chrono::milliseconds(300);
    EXPECT_EQ(run({"hang"}, limits).end, End::TimedOut);
}

TEST(ContainedProcess, AHelperThatSpinsIsStoppedAtTheProcessorLimit)
{
    ProcessLimits limits = Generous;
    limits.cpuTime = std::chrono::seconds(1);
    // Runs through start and finish rather than run, so signal() can be read afterwards.
    ContainedProcess helper(Helper, {"spin"}, limits);
    ASSERT_TRUE(helper.start());
    EXPECT_EQ(helper.finish(std::chrono::milliseconds(-1)), End::Crashed);
    // Either SIGXCPU or SIGKILL is accepted as the ending signal.
    EXPECT_TRUE(helper.signal() == SIGXCPU || helper.signal() == SIGKILL) << helper.signal();
}

TEST(ContainedProcess, ARunawayAllocationIsRefused)
{
    ProcessLimits limits = Generous;
    limits.memoryBytes = 256LL * 1024 * 1024;
    // Asking for 4096 MB against a 256 MB limit; the helper returns 3 if malloc fails, but it may
    // also be ended another way, so the test only requires that it does not succeed. 16 MB fits.
    const auto refused = run({"allocate", "4096"}, limits);
    EXPECT_FALSE(refused.end == End::Exited && refused.exitCode == 0);
    const auto allowed = run({"allocate", "16"}, limits);
    EXPECT_EQ(allowed.end, End::Exited);
    EXPECT_EQ(allowed.exitCode, 0);
}

TEST(ContainedProcess, EndlessOutputIsCutOff)
{
    const auto result = run({"flood"});
    EXPECT_EQ(result.end, End::Crashed);
    // The output kept is bounded at 128 MiB.
    EXPECT_LE(result.output.size(), 128 * 1024 * 1024);
}

TEST(ContainedProcess, AMissingHelperIsNotStarted)
{
    EXPECT_EQ(ContainedProcess::run(QStringLiteral("quorvane-no-such-helper"), {}, {}, Generous).end,
              End::NotStarted);
}

// Installed, a program finds its helpers in the helper directory relative
// to its own, wherever the tree was put.
TEST(ContainedProcess, HelpersAreFoundInTheInstalledLayout)
{
    QTemporaryDir tree;
    const QString bin = tree.filePath(QStringLiteral("bin"));
    // The helper directory comes from the build and is joined to bin, so the tree mirrors an
    // installed layout.
    const QString helpers = QDir(bin).filePath(QStringLiteral(QUORVANE_HELPER_DIRECTORY));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(helpers));
    const QString program = QDir(bin).filePath(Helper);
    ASSERT_TRUE(QFile::copy(ContainedProcess::helperPath(Helper), program));
    ASSERT_TRUE(QFile::copy(ContainedProcess::helperPath(Helper), QDir(helpers).filePath("quorvane-other")));

    QProcess installed;
    // The copied helper's find mode prints the path ContainedProcess resolves, and that must be
    // the canonical path of the copy under the helper directory.
    installed.start(program, {"find", "quorvane-other"});
    ASSERT_TRUE(installed.waitForFinished(20000));
    EXPECT_EQ(QString::fromLocal8Bit(installed.readAllStandardOutput()).trimmed(),
              QFileInfo(QDir(helpers).filePath("quorvane-other")).canonicalFilePath());

    // For a helper that is not there, find prints an empty line.
    installed.start(program, {"find", "quorvane-missing"});
    ASSERT_TRUE(installed.waitForFinished(20000));
    EXPECT_EQ(QString::fromLocal8Bit(installed.readAllStandardOutput()).trimmed(), QString());
}

} // namespace
