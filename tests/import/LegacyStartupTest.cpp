// Starting the program where "秘书.mdb" is the Windows edition's file.
#include "tests/import/ImportToolRun.h"
#include "tests/support/ScriptedPrompts.h"

#include "app/ProgramWindows.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A working directory holding the given "秘书.mdb", for as long as it lives.
class NotesDirectory {
public:
    // The temporary directory is created before this body runs, because members are built in
    // declaration order. The current path is saved first so that the destructor can return to it
    // after the working directory moves into m_dir.
    explicit NotesDirectory(const QByteArray &notesFile) : m_previous(QDir::currentPath())
    {
        writeFile(m_dir.filePath(QStringLiteral("秘书.mdb")), notesFile);
        QDir::setCurrent(m_dir.path());
    }
    // The old directory is restored here, before m_dir removes the temporary directory. Later
    // tests therefore do not run inside a directory that no longer exists.
    ~NotesDirectory() { QDir::setCurrent(m_previous); }
    QByteArray notesFile() const { return contentsOf(m_dir.filePath(QStringLiteral("秘书.mdb"))); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// ScriptedPrompts exists before ProgramWindows is constructed. Whatever the windows show while
// starting up is therefore already recorded by the time shown() is read.
TEST(LegacyStartup, AJetFileIsNamedAndTheImportCommandGiven)
{
    const QByteArray legacy = contentsOf(legacySmallFixture());
    NotesDirectory dir(legacy);
    ScriptedPrompts prompts;
    ProgramWindows windows;

    ASSERT_EQ(prompts.shown().size(), 1);
    const Prompt &report = prompts.shown().first();
    EXPECT_EQ(report.caption, QStringLiteral("Quorvane"));
    EXPECT_EQ(report.icon, Prompt::Icon::Critical);
    EXPECT_EQ(report.text,
              QStringLiteral("“秘书.mdb”是 Windows 版的笔记文件，不能直接打开。\n"
                             "请在它所在的文件夹中运行下面的命令，把笔记转换过来\n"
                             "（原文件会改名保留为备份）：\n\n"
                             "quorvane-import 秘书.mdb\n"));
    // The store stays unconnected and the file keeps the fixture's exact bytes. The refused file
    // is neither opened by the program nor renamed or rewritten.
    EXPECT_FALSE(windows.store.isConnected());
    EXPECT_EQ(dir.notesFile(), legacy);
}

TEST(LegacyStartup, AnyOtherFileThatIsNoDatabaseKeepsTheEngineMessage)
{
    // Jet's page signature without its name is not a Jet file.
    NotesDirectory dir(QByteArray("\x00\x01\x00\x00Standard Kit DB\0", 20) + QByteArray(4076, 'x'));
    ScriptedPrompts prompts;
    ProgramWindows windows;
    // The 20 header bytes plus 4076 filler bytes make a file 4096 bytes long. For such a file the
    // database engine's own error text must be the one prompt shown.
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("file is not a database.")});
}

}
