// Every file of every fuzz corpus runs through its target, so that a
// finding, once fixed and its reproducer added to the corpus, stays fixed.
// Reproducers of crashes inside a C parser ("contained-…") are not run in
// the test's process: like every file of those corpora, they go through the
// program's own path, where that parser runs in a helper, and must end
// there as the reader's normal failure.
#include "tests/support/QtPrinters.h"

#include "common/Failure.h"
#include "promo/BannerPicture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QDir corpus(const char *target)
{
    return QDir(QStringLiteral(QUORVANE_FUZZ_CORPUS "/") + QLatin1String(target));
}

QStringList filesOf(const char *target, bool withContained)
{
    QStringList files;
    const QDir dir = corpus(target);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
        if (withContained || !name.startsWith(QLatin1String("contained-")))
            files << dir.filePath(name);
    return files;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FuzzCorpus : public testing::TestWithParam<const char *> {};

TEST_P(FuzzCorpus, EveryFileRunsThroughItsTarget)
{
    const QStringList files = filesOf(GetParam(), false);
    ASSERT_FALSE(files.isEmpty());
    QProcess replay;
    replay.start(QStringLiteral(QUORVANE_FUZZ_REPLAY), QStringList{GetParam()} + files);
    ASSERT_TRUE(replay.waitForFinished(600000));
    EXPECT_EQ(replay.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(replay.exitCode(), 0) << replay.readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus,
                         testing::Values("settings-bytes", "ini", "bmp", "ico", "gif", "wmf", "emf", "jet"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(FuzzCorpus, EveryMetafileEndsAsAPictureOrTheReadersFailureInABanner)
{
    for (const char *format : {"wmf", "emf"}) {
        for (const QString &file : filesOf(format, true)) {
            SCOPED_TRACE(file.toStdString());
            try {
                EXPECT_FALSE(decodeBannerPicture(contentsOf(file), QLatin1String(format)).image.isNull());
            } catch (const Failure &failure) {
                EXPECT_EQ(failure.message(), QStringLiteral("Metafile is not valid"));
            }
        }
    }
}

TEST(FuzzCorpus, EveryJetFileImportsOrFailsWithAMessageAndLeavesNothingBehind)
{
    for (const QString &file : filesOf("jet", true)) {
        SCOPED_TRACE(file.toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(QFile::copy(file, dir.filePath(QStringLiteral("旧.mdb"))));
        QProcess tool;
        tool.setWorkingDirectory(dir.path());
        tool.start(QStringLiteral(QUORVANE_IMPORT_TOOL), {QStringLiteral("旧.mdb"), QStringLiteral("新.mdb")});
        ASSERT_TRUE(tool.waitForFinished(600000));
        ASSERT_EQ(tool.exitStatus(), QProcess::NormalExit);
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        if (tool.exitCode() == 0) {
            EXPECT_EQ(left, (QStringList{QStringLiteral("新.mdb"), QStringLiteral("旧.mdb")}));
        } else {
            EXPECT_EQ(tool.exitCode(), 1);
            EXPECT_EQ(left, QStringList{QStringLiteral("旧.mdb")});
            EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardError()).contains(QStringLiteral("“旧.mdb”")));
        }
    }
}

} // namespace
