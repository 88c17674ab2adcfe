/*
 * Builds a notes file with two categories and two notes under one, shows the main window at a
 * fixed size, checks that no prompt appeared and that the status label reports the two notes, then
 * saves a picture of the window with its tree expanded.
 */
#include "NoteFile.h"
#include "ScriptedPrompts.h"

#include "app/CategoryTreeModel.h"
#include "app/ProgramWindows.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTreeView>
#include <gtest/gtest.h>

TEST(MainWindow, Screenshot)
{
    NoteFile file;
    file.addCategory("工作");
    file.addCategory("生活");
    file.addNote("工作", "周会纪要", "内容");
    file.addNote("工作", "第二条", "内容");
    ScriptedPrompts prompts;
    ProgramWindows windows;
    windows.Form1.resize(996, 642);
    windows.Form1.show();
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join("|").toStdString();
    auto *status = windows.Form1.findChild<QLabel *>("bsSkinStatusPanel1");
    EXPECT_EQ(status->text(), "现共有记录: 2 个");
    windows.Form1.findChild<QTreeView *>("TreeView1")->expandAll();
    // Lets the expanded tree be laid out before the window is grabbed.
    QCoreApplication::processEvents();
    windows.Form1.grab().save("/tmp/main.png");
}
