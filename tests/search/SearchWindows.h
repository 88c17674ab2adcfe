#pragma once

#include "tests/support/NoteFile.h"
#include "tests/support/ScriptedPrompts.h"

#include "app/CategoryBox.h"
#include "app/ProgramWindows.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

// The program's windows on a fresh note file, driven as a user would: the
// main window shown, the search box typed into and "搜索" clicked.
class SearchWindows : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program's windows on the notes added so far.
    void start();

    // Clicks into the search box, types `keyword` over its text and clicks
    // "搜索". An empty keyword leaves the box empty.
    void search(const QString &keyword);
    static void typeText(QWidget *widget, const QString &text);
    // Clicks "搜索" without touching the search box.
    void clickSearch();

    QStringList listed() const;
    QStringList selectedEntries() const;
    void clickEntry(int row);
    void doubleClickEntry(int row);
    // A double click on the empty part of the list, below its entries.
    void doubleClickBelowEntries();
    // Clicks the title node `title` under `category` in the main tree.
    void clickTreeTitle(const QString &category, const QString &title);

    template <typename T> T *form1(const char *name) const
    {
        T *widget = m_windows->mainWindow.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    template <typename T> T *results(const char *name) const
    {
        T *widget = m_windows->searchResultsWindow.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QLineEdit *searchBox() const { return form1<QLineEdit>("searchBox"); }
    QListView *list() const { return results<QListView>("resultsList"); }
    CategoryBox *categoryBox() const { return form1<CategoryBox>("categoryBox"); }
    QPlainTextEdit *titleBox() const { return form1<QPlainTextEdit>("titleBox"); }
    QPlainTextEdit *contentBox() const { return form1<QPlainTextEdit>("contentBox"); }
    QDateTimeEdit *dateHolder() const { return form1<QDateTimeEdit>("dateHolder"); }
    QPushButton *modifyButton() const { return form1<QPushButton>("modifyButton"); }
    QPushButton *saveButton() const { return form1<QPushButton>("saveButton"); }
    QPushButton *deleteButton() const { return form1<QPushButton>("deleteButton"); }
    QAction *deleteEntry() const { return form1<QAction>("deleteAction"); }

    ProgramWindows &windows() { return *m_windows; }
    SearchResultsDialog &resultsWindow() { return m_windows->searchResultsWindow; }

    std::unique_ptr<NoteFile> file;
    std::unique_ptr<ScriptedPrompts> prompts;

private:
    std::unique_ptr<ProgramWindows> m_windows;
};
