// The search benchmark on a small generated file, run as it is run: a
// file generated without the index gets it built by the program's own
// builder, which the benchmark times and weighs against the one-transaction
// floor; a file generated with it is searched at once. Either way every
// keyword's notes are the scan's.
#include "tests/support/BenchReport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString runBench(const QStringList &arguments)
{
    QProcess bench;
    bench.setProgram(QStringLiteral(QUORVANE_BENCH));
    bench.setArguments(arguments);
    bench.start();
    if (!bench.waitForFinished(5 * 60 * 1000)) {
        ADD_FAILURE() << "quorvane-bench " << arguments.join(' ').toStdString() << " did not end";
        return {};
    }
    const QString output = QString::fromUtf8(bench.readAllStandardOutput());
    EXPECT_EQ(bench.exitCode(), 0) << arguments.join(' ').toStdString() << "\n"
                                   << output.toStdString() << bench.readAllStandardError().toStdString();
    return output;
}

struct Case {
    const char *name;
    QStringList generateOptions;
    bool built; // whether the search benchmark had the index built first
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class SearchBench : public ::testing::TestWithParam<Case> {};

TEST_P(SearchBench, BuildsWhatIsMissingAndFindsWhatTheScanFinds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    runBench(QStringList{"generate", dir.path(), "--notes", "300", "--categories", "10"} + GetParam().generateOptions);
    const QString output = runBench({"search", dir.path(), "--runs", "1", "--idle-ms", "1"});
    if (GetParam().built) {
        EXPECT_GT(benchFigure(output, "index_build_s").toDouble(), 0) << output.toStdString();
        // The program's build writes the index about once; a build in
        // small steps wrote it many times over.
        const double writtenPerIndexByte = benchFigure(output, "written_per_index_byte").toDouble();
        EXPECT_GT(writtenPerIndexByte, 0) << output.toStdString();
        EXPECT_LT(writtenPerIndexByte, 2) << output.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String("after_the_build "))) << output.toStdString();
    } else {
        EXPECT_EQ(benchFigure(output, "index_build_s"), "-") << output.toStdString();
    }
    // One line per keyword, each searched through the index; a keyword
    // whose notes or order differ from the scan's ends the run with a
    // failure instead.
    const qsizetype keywords = output.count(QLatin1String("\nkeyword="));
    EXPECT_GT(keywords, 5) << output.toStdString();
    EXPECT_EQ(output.count(QLatin1String(" index=yes")), keywords) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, SearchBench,
                         ::testing::Values(Case{"OlderFileWithoutIndex", {"--without-index"}, true},
                                           Case{"FileWithIndex", {}, false}),
                         [](const auto &info) { return std::string(info.param.name); });

}
