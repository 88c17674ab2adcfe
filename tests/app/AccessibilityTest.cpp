// What assistive technology finds in the real windows: every window
// announced as one, every text a sighted user reads readable, the category
// box named by its label, the banners as links, the trees without a header
// to trip over.
#include "tests/banners/OpenedLinks.h"
#include "tests/support/BannerDownloads.h"
#include "tests/support/NoteFile.h"
#include "tests/support/ScriptedPrompts.h"

#include "app/ProgramWindows.h"
#include "promo/PromotionSite.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <optional>

namespace {

const QString message = QStringLiteral("该项有2条下级内容,不能删除,") + QString(15, QLatin1Char(' '))
                        + QLatin1Char('\r') + QStringLiteral("否则会遗失数据.");
// The maker's site as the tests link it: where a placeholder banner leads.
const QString siteLink = makerSiteBaseUrl();

// The three windows after a user has opened a note from the tree,
// searched, and tried to delete a category that holds notes.
class Program {
public:
    Program()
    {
        file.addCategory("工作");
        file.addCategory("生活");
        file.addNote("工作", "周会纪要", "第一行\r\n第二行");
        file.addNote("工作", "周报", "内容");
        windows.emplace();
        windows->mainWindow.resize(996, 642);
        windows->mainWindow.show();

        auto *tree = windows->mainWindow.findChild<QTreeView *>("categoryTree");
        const QModelIndex work = tree->model()->index(0, 0);
        tree->expand(work);
        tree->setCurrentIndex(tree->model()->index(0, 0, work));
        windows->mainWindow.openSelectedTitle();

        windows->mainWindow.findChild<QLineEdit *>("searchBox")->setText("周");
        windows->mainWindow.search();

        windows->mainWindow.showCategoryManager();
        auto *list = windows->categoryManager.findChild<QTreeWidget *>("categoryList");
        list->setCurrentItem(list->topLevelItem(0));
        windows->categoryManager.loadSelectedCategory();
        windows->categoryManager.deleteCategory();
        QCoreApplication::processEvents();
        // The banners take their links when the downloads beside the window
        // end; what is read before that would depend on the machine's speed.
        settled = bannersSettled(windows->mainWindow);
    }

    QWidget &window(const QString &name)
    {
        if (name == "main")
            return windows->mainWindow;
        if (name == "manager")
            return windows->categoryManager;
        return windows->searchResultsWindow;
    }

    QAccessibleInterface *interfaceOf(const QString &windowName, const QString &objectName)
    {
        QWidget &top = window(windowName);
        QWidget *widget = top.objectName() == objectName ? &top : top.findChild<QWidget *>(objectName);
        return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    }

    NoteFile file;
    ScriptedPrompts prompts;
    OpenedLinks links;
    std::optional<ProgramWindows> windows;
    bool settled = false;
};

struct Case {
    const char *label;
    QString window; // main, manager, results
    QString objectName;
    QAccessible::Role role;
    QString name;
    std::optional<QString> value; // unchecked when absent
};

const Case cases[] = {
    {"MainWindow", "main", "MainWindow", QAccessible::Window, "Quorvane", {}},
    {"ManagerWindow", "manager", "CategoryManagerDialog", QAccessible::Dialog, "管理", {}},
    {"ResultsWindow", "results", "SearchResultsDialog", QAccessible::Dialog, "查询结果", {}},

    {"NewNoteButton", "main", "newNoteButton", QAccessible::Button, "新增笔记", {}},
    {"ManagerButton", "main", "categoryManagerButton", QAccessible::Button, "分类管理", {}},
    {"RefreshButton", "main", "refreshButton", QAccessible::Button, "刷新", {}},
    {"SearchBox", "main", "searchBox", QAccessible::EditableText, "关键字", "周"},
    {"SearchButton", "main", "searchButton", QAccessible::Button, "搜索", {}},
    {"TreeCaption", "main", "categoryGroup", QAccessible::Grouping, "笔记分类", {}},
    {"Tree", "main", "categoryTree", QAccessible::Tree, "笔记分类", {}},
    {"ModifyButton", "main", "modifyButton", QAccessible::Button, "修改", {}},
    {"DeleteButton", "main", "deleteButton", QAccessible::Button, "删除", {}},
    {"CategoryLabel", "main", "categoryLabel", QAccessible::StaticText, "分类", {}},
    {"CategoryBox", "main", "categoryBox", QAccessible::ComboBox, "分类", "工作"},
    {"TopBanner", "main", "topBanner", QAccessible::Link, "推广图片1", siteLink},
    {"TitleCaption", "main", "titleGroup", QAccessible::Grouping, "笔记标题", {}},
    {"TitleBox", "main", "titleBox", QAccessible::EditableText, "笔记标题", "周会纪要"},
    {"ContentCaption", "main", "contentGroup", QAccessible::Grouping, "详细内容", {}},
    {"ContentBox", "main", "contentBox", QAccessible::EditableText, "详细内容", "第一行\n第二行"},
    {"BottomBanner", "main", "bottomBanner", QAccessible::Link, "推广图片2", siteLink},
    {"NoteCountPanel", "main", "noteCountPanel", QAccessible::StaticText, "现共有记录: 2 个", {}},
    {"SitePanel", "main", "sitePanel", QAccessible::StaticText, siteLink.section("://", 1), {}},
    {"ContactPanel", "main", "contactPanel", QAccessible::StaticText, "Emali：support@quorvane.example", {}},

    {"CategoryList", "manager", "categoryList", QAccessible::Tree, "类别", {}},
    {"NameLabel", "manager", "nameLabel", QAccessible::StaticText, "类别名称", {}},
    {"NameBox", "manager", "nameBox", QAccessible::EditableText, "类别名称", ""},
    {"MessageLabel", "manager", "messageLabel", QAccessible::StaticText, message, message},
    {"NewCategoryButton", "manager", "newButton", QAccessible::Button, "新增", {}},
    {"SaveCategoryButton", "manager", "saveButton", QAccessible::Button, "保存", {}},
    {"CloseManagerButton", "manager", "closeButton", QAccessible::Button, "关闭", {}},

    {"ResultsList", "results", "resultsList", QAccessible::List, "查询结果", {}},
    {"CloseResultsButton", "results", "closeButton", QAccessible::Button, "关闭", {}},
};

class WhatIsRead : public ::testing::TestWithParam<Case> {};

TEST_P(WhatIsRead, RoleNameAndValue)
{
    const Case &c = GetParam();
    Program program;
    ASSERT_TRUE(program.settled);
    QAccessibleInterface *iface = program.interfaceOf(c.window, c.objectName);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), c.role);
    EXPECT_EQ(iface->text(QAccessible::Name), c.name);
    if (c.value) {
        EXPECT_EQ(iface->text(QAccessible::Value), *c.value);
    }
    EXPECT_EQ(program.prompts.texts(), QStringList());
    if (c.objectName == "messageLabel")
        program.windows->categoryManager.grab().save(QDir(program.file.dir()).filePath("manager.png"));
}

INSTANTIATE_TEST_SUITE_P(Windows, WhatIsRead, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(Accessibility, TheCategoryBoxIsLabelledByItsLabelAndValuedByTheShownName)
{
    Program program;
    QAccessibleInterface *box = program.interfaceOf("main", "categoryBox");
    QAccessibleInterface *label = program.interfaceOf("main", "categoryLabel");
    const auto labels = box->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first().first->object(), label->object());

    // The program may show a name that the list does not hold; that is what
    // the user reads, and so the value.
    program.windows->mainWindow.startNewNote();
    EXPECT_EQ(box->text(QAccessible::Value), "工作");
    program.windows->mainWindow.refresh();
    EXPECT_EQ(box->text(QAccessible::Value), "");
    EXPECT_EQ(box->text(QAccessible::Name), "分类");
    ASSERT_EQ(box->childCount(), 1);
    EXPECT_EQ(box->child(0)->role(), QAccessible::List);
}

TEST(Accessibility, TheBannersAreLinksThatOpenWhenPressed)
{
    Program program;
    ASSERT_TRUE(program.settled);
    for (const char *name : {"topBanner", "bottomBanner"}) {
        QAccessibleInterface *banner = program.interfaceOf("main", name);
        EXPECT_TRUE(banner->state().linked) << name;
        EXPECT_EQ(banner->text(QAccessible::Description), siteLink) << name;
        QAccessibleActionInterface *actions = banner->actionInterface();
        ASSERT_NE(actions, nullptr);
        EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction())) << name;
        QSignalSpy clicked(banner->object(), SIGNAL(clicked()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(clicked.size(), 1) << name;
    }
    EXPECT_EQ(program.links.links, (QStringList{siteLink, siteLink}));
}

// Qt's trees always count a header as their first child, also a hidden one,
// and their own focus and selection reports count it too. It is reported
// invisible, and names the tree's caption instead of a column number;
// every child that can be seen is a node the user sees.
TEST(Accessibility, TheTreesHaveNoHeaderToBeSeenOrRead)
{
    Program program;
    struct Tree {
        QString window, objectName, caption;
        QStringList nodes;
    };
    for (const Tree &tree : {Tree{"main", "categoryTree", "笔记分类", {"工作", "周会纪要", "周报", "生活"}},
                             Tree{"manager", "categoryList", "类别", {"工作", "生活"}}}) {
        QAccessibleInterface *iface = program.interfaceOf(tree.window, tree.objectName);
        QStringList seen;
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface *child = iface->child(i);
            if (child->role() == QAccessible::ColumnHeader) {
                EXPECT_TRUE(child->state().invisible) << tree.objectName.toStdString();
                EXPECT_EQ(child->text(QAccessible::Name), tree.caption);
                continue;
            }
            EXPECT_EQ(child->role(), QAccessible::TreeItem);
            EXPECT_FALSE(child->state().invisible);
            seen << child->text(QAccessible::Name);
        }
        EXPECT_EQ(seen, tree.nodes) << tree.objectName.toStdString();
    }
}

}
