/*
 * Tests the code that places the note file shipped with the program at the user's notes path, and
 * the code that picks that path from the environment. Each fixture test starts with a source file
 * of 4 MiB of seeded random bytes in one temporary directory and an empty second directory as the
 * destination. Together the tests check four things: that a copy arrives whole, that something
 * already at the target is kept, that several simultaneous first starts each see a complete file,
 * and that a failure returns a message and leaves no stray files. The last test switches
 * environment variables and puts them back.
 */
#include "startup/NotesDirectory.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// An unreadable or absent file yields an empty array, so a missing target never equals the
// non-empty fixture content.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An ASSERT failure here returns only from this helper. The test records the failure but keeps
// running.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

// Hidden and system entries are listed, sorted by name. Any extra file left beside the target,
// dot-files included, therefore makes the comparison with the single expected name fail.
QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

// Two separate temporary directories keep the source and the destination apart, so entriesOf on
// the destination sees only what placing created.
class PlacingSuppliedNotes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Large enough that a copy takes many writes.
        m_content.resize(4 * 1024 * 1024);
        // Seed 7 gives the same bytes on every run. The buffer is 4 * 1024 * 1024 bytes, and
        // dividing by 4 gives 1,048,576 words, which fill every byte.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(m_content.data()),
                                      m_content.size() / sizeof(quint32));
        writeFile(m_supplied.filePath(QStringLiteral("秘书.mdb")), m_content);
    }

    // Source and target share one file name and differ only in directory.
    QString supplied() const { return m_supplied.filePath(QStringLiteral("秘书.mdb")); }
    QString target() const { return m_notes.filePath(QStringLiteral("秘书.mdb")); }

    QTemporaryDir m_supplied;
    QTemporaryDir m_notes;
    QByteArray m_content;
};

TEST_F(PlacingSuppliedNotes, PutsAWholeCopyAndNothingElse)
{
    // An empty message means success.
    EXPECT_EQ(placeSuppliedNotes(supplied(), target()), QString());
    EXPECT_EQ(contentOf(target()), m_content);
    EXPECT_EQ(entriesOf(m_notes.path()), QStringList{"秘书.mdb"});
    // The source must be unchanged afterwards, so placing copies rather than moves.
    EXPECT_EQ(contentOf(supplied()), m_content);
}

TEST_F(PlacingSuppliedNotes, NeverReplacesWhatIsThere)
{
    // A target that already exists still counts as success and keeps its own content.
    writeFile(target(), "the user's own notes");
    EXPECT_EQ(placeSuppliedNotes(supplied(), target()), QString());
    EXPECT_EQ(contentOf(target()), "the user's own notes");

    // Not even a link whose file has gone: the user may mean it.
    ASSERT_TRUE(QFile::remove(target()));
    // The link points to a file that was never created, so it dangles.
    ASSERT_TRUE(QFile::link(m_notes.filePath(QStringLiteral("elsewhere.mdb")), target()));
    EXPECT_EQ(placeSuppliedNotes(supplied(), target()), QString());
    EXPECT_TRUE(QFileInfo(target()).isSymLink());
    // The dangling link is not followed: no file appears at the place it names.
    EXPECT_FALSE(QFileInfo::exists(m_notes.filePath(QStringLiteral("elsewhere.mdb"))));
    EXPECT_EQ(entriesOf(m_notes.path()), QStringList{"秘书.mdb"});
}

// Two first starts at once: whichever returns, its program opens a whole file.
TEST_F(PlacingSuppliedNotes, StartsAtOnceEachFindAWholeCopy)
{
    // Each of the ten rounds first removes the target, so every round is a fresh first start.
    for (int round = 0; round < 10; ++round) {
        QFile::remove(target());
        std::vector<QString> results(6);
        // This is char, not bool, because std::vector<bool> packs bits and threads writing
        // neighbouring elements would race.
        std::vector<char> whole(results.size(), 0);
        std::vector<std::thread> starts;
        for (size_t i = 0; i < results.size(); ++i)
            starts.emplace_back([&, i] {
                results[i] = placeSuppliedNotes(supplied(), target());
                // Each thread reads the target right after its own call returns, so a half-written
                // file visible at that moment fails the check.
                whole[i] = contentOf(target()) == m_content;
            });
        for (std::thread &start : starts)
            start.join();
        for (size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i], QString());
            EXPECT_TRUE(whole[i]) << "start " << i << " of round " << round;
        }
        // After all six threads are joined, only the target name may remain in the directory.
        EXPECT_EQ(entriesOf(m_notes.path()), QStringList{"秘书.mdb"});
    }
}

TEST_F(PlacingSuppliedNotes, SaysWhatWentWrongAndLeavesNothingBehind)
{
    // This source name is never written, so reading it must fail.
    const QString missing = m_supplied.filePath(QStringLiteral("缺少.mdb"));
    const QString message = placeSuppliedNotes(missing, target());
    // The message must begin with the fixed prefix, with %1 replaced by the missing path.
    EXPECT_TRUE(message.startsWith(QStringLiteral("无法读取随程序提供的笔记文件“%1”：").arg(missing)))
        << message.toStdString();
    EXPECT_EQ(entriesOf(m_notes.path()), QStringList());

    // A directory that cannot hold files, even for root: a file stands in its way.
    writeFile(m_notes.filePath(QStringLiteral("not-a-directory")), "x");
    const QString blocked = m_notes.filePath(QStringLiteral("not-a-directory/秘书.mdb"));
    EXPECT_TRUE(placeSuppliedNotes(supplied(), blocked).startsWith(QStringLiteral("无法在“")));
    // The blocking file is left untouched and nothing else is added.
    EXPECT_EQ(entriesOf(m_notes.path()), QStringList{"not-a-directory"});
}

// With XDG_DATA_HOME set, its value is the base. With it unset, HOME plus .local/share is used.
TEST(UserNotesDirectory, FollowsXdgDataHomeOrDefaultsUnderHome)
{
    // The originals are saved so that other tests in the process see the environment unchanged.
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("XDG_DATA_HOME", "/data/of/someone");
    EXPECT_EQ(userNotesDirectory(), QStringLiteral("/data/of/someone/quorvane"));
    qunsetenv("XDG_DATA_HOME");
    qputenv("HOME", "/home/someone");
    EXPECT_EQ(userNotesDirectory(), QStringLiteral("/home/someone/.local/share/quorvane"));
    qputenv("HOME", savedHome);
    // isNull tells an unset variable apart from an empty one. A variable that was unset before
    // stays unset, since it was removed earlier in this test.
    if (!savedData.isNull())
        qputenv("XDG_DATA_HOME", savedData);
}

} // namespace
