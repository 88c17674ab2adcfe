#include "tests/support/NoteFile.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// One figure of the stress tool's summary line ("lost=0").
QString figure(const QString &output, const QString &name)
{
    const QRegularExpression re(QStringLiteral("(?:^|\\s)%1=(\\S+)").arg(name));
    return re.match(output).captured(1);
}

class TwoPrograms : public ::testing::TestWithParam<bool> {};

// Two writers, each a program of its own through the note store, and a
// reader, at once on one database: every acknowledged write is there and
// nothing else, and no write failed.
TEST_P(TwoPrograms, KeepEveryAcknowledgedWriteWithoutAFailure)
{
    NoteFile file;
    file.exec("DROP TABLE 笔记");
    file.exec("DROP TABLE 类别");
    QStringList arguments{"stress-shared", "--writers", "2", "--writes", "100", "--database", file.location()};
    if (GetParam())
        arguments << "--mixed";
    QProcess bench;
    bench.start(QStringLiteral(QUORVANE_BENCH), arguments);
    ASSERT_TRUE(bench.waitForFinished(300000));
    const QString output = QString::fromUtf8(bench.readAllStandardOutput());
    EXPECT_EQ(bench.exitCode(), 0) << output.toStdString() << bench.readAllStandardError().toStdString();
    EXPECT_EQ(figure(output, "store"), "postgresql") << output.toStdString();
    EXPECT_EQ(figure(output, "acknowledged_writes"), "200") << output.toStdString();
    for (const char *zero : {"lost", "extra", "writer_errors", "reader_errors", "hung", "malformed_lines"})
        EXPECT_EQ(figure(output, zero), "0") << zero << ": " << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stress, TwoPrograms, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "SavingModifyingDeleting" : "Saving"; });

}
