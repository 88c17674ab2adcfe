/*
 * Drives the real main window the way a user would, and reads it back. The constructor looks up
 * the tree, the three edit boxes, the pop-up menu and its delete action by object name, so
 * `show()` and the other actions work on fixed widget pointers. Each action sends real mouse
 * clicks, key presses or input-method commits through QTest, then lets pending events run.
 * `state()` and `tree()` turn the widgets and the store's held note into plain values that tests
 * can compare. Any widget that cannot be found, pressed or opened throws `std::runtime_error`,
 * which ends the test at that step.
 */
#include "tests/editor/EditorDriver.h"

#include "app/CategoryBox.h"
#include "app/MainWindow.h"
#include "store/NoteStore.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include <stdexcept>

namespace {

// Three rounds let events posted by handlers, and events those handlers post in turn, run before
// the next action or read.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Throws with the missing object name, so a renamed widget fails the test with a clear message.
template <typename T>
T *child(QObject &parent, const char *name)
{
    T *found = parent.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("no ") + name);
    return found;
}

// Turns a failed condition into an exception carrying `what`, which ends the current test step.
void require(bool condition, const QString &what)
{
    if (!condition)
        throw std::runtime_error(what.toStdString());
}

}

// Prints every field for googletest's failure messages; a missing held note prints as "none".
void PrintTo(const EditorState &s, std::ostream *out)
{
    auto flag = [](bool b) { return b ? "yes" : "no"; };
    *out << "{修改 " << flag(s.modifyShown) << ", 保存 " << flag(s.saveShown) << ", 删除 "
         << flag(s.deleteShown) << ", N1 " << flag(s.popupDeleteEnabled) << ", boxes enabled "
         << flag(s.boxesEnabled) << ", category \"" << s.category.toStdString() << "\", title \""
         << s.title.toStdString() << "\", content \"" << s.content.toStdString() << "\", selected \""
         << s.selectedNode.toStdString() << "\", held "
         << (s.heldNote ? "\"" + s.heldNote->toStdString() + "\"" : std::string("none")) << '}';
}

// toRawText separates blocks with U+2029; replacing it with '\n' makes the text comparable with
// typed strings. For example, "牛奶\n面包" is held as two blocks.
QString boxText(const QPlainTextEdit *box)
{
    QString text = box->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// Every widget is looked up once, and construction throws if any of the six is missing.
EditorDriver::EditorDriver(MainWindow &form, NoteStore &data)
    : m_form(form), m_store(data),
      m_tree(child<QTreeView>(form, "categoryTree")),
      m_title(child<QPlainTextEdit>(form, "titleBox")),
      m_content(child<QPlainTextEdit>(form, "contentBox")),
      m_category(child<CategoryBox>(form, "categoryBox")),
      m_menu(child<QMenu>(form, "treeMenu")),
      m_popupDelete(child<QAction>(form, "deleteAction"))
{
}

// A fixed size keeps the layout the same on every run, including the empty area below the tree's
// nodes that clickEmptyTreePart clicks.
void EditorDriver::show()
{
    m_form.resize(996, 642);
    m_form.show();
    require(QTest::qWaitForWindowExposed(&m_form), "window not exposed");
    settle();
}

// Walks the categories and then their titles in model order. `nth` counts down on each match, so
// ("周会纪要", 1) skips the first match and returns the second; it throws if there are fewer matches.
QModelIndex EditorDriver::titleNode(const QString &title, int nth) const
{
    const QAbstractItemModel *model = m_tree->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex category = model->index(i, 0);
        for (int j = 0; j < model->rowCount(category); ++j) {
            const QModelIndex node = model->index(j, 0, category);
            if (node.data().toString() == title && nth-- == 0)
                return node;
        }
    }
    throw std::runtime_error("no title node " + title.toStdString());
}

// Searches only the top-level nodes and returns the first with this name.
QModelIndex EditorDriver::categoryNode(const QString &name) const
{
    const QAbstractItemModel *model = m_tree->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        if (model->index(i, 0).data().toString() == name)
            return model->index(i, 0);
    }
    throw std::runtime_error("no category node " + name.toStdString());
}

// Opens the node's category with a click on its expand button, as a user
// would, and scrolls the node into view.
void EditorDriver::makeVisible(const QModelIndex &node)
{
    const QModelIndex category = node.parent();
    if (category.isValid() && !m_tree->isExpanded(category)) {
        const QRect rect = m_tree->visualRect(category);
        QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {},
                          QPoint(rect.left() - m_tree->indentation() / 2, rect.center().y()));
        settle();
        require(m_tree->isExpanded(category), "the expand button did not open the category");
    }
    m_tree->scrollTo(node);
    settle();
}

// Clicks just right of the node's icon, on its text, after making the node visible.
void EditorDriver::leftClick(const QModelIndex &node)
{
    makeVisible(node);
    const QRect rect = m_tree->visualRect(node);
    // On the node's text, right of its picture.
    const QPoint onText(rect.left() + m_tree->iconSize().width() + 8, rect.center().y());
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, onText);
    settle();
}

void EditorDriver::clickTitle(const QString &title, int nth)
{
    leftClick(titleNode(title, nth));
}

void EditorDriver::clickCategory(const QString &name)
{
    leftClick(categoryNode(name));
}

// Clicks 5 px above the bottom of the viewport, 40 px in from its left edge, and first checks that
// no node is there.
void EditorDriver::clickEmptyTreePart()
{
    const QRect viewport = m_tree->viewport()->rect();
    const QPoint below(viewport.left() + 40, viewport.bottom() - 5);
    require(!m_tree->indexAt(below).isValid(), "no empty part of the tree to click");
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, below);
    settle();
}

// Through the window, so that the platform's press turns into the
// context-menu request as it does for a real mouse.
void EditorDriver::rightClickTitle(const QString &title, int nth)
{
    const QModelIndex node = titleNode(title, nth);
    makeVisible(node);
    const QRect rect = m_tree->visualRect(node);
    const QPoint inWindow =
        m_tree->viewport()->mapTo(&m_form, QPoint(rect.left() + m_tree->iconSize().width() + 8, rect.center().y()));
    QTest::mouseClick(m_form.windowHandle(), Qt::RightButton, {}, inWindow);
    settle();
    // Throws if no menu opened, so later popup steps do not act on a closed menu.
    require(m_menu->isVisible(), "the right click opened no pop-up menu");
}

// Clicks the centre of the delete action in the open menu; a disabled action is not triggered by
// the click.
void EditorDriver::clickPopupDelete()
{
    require(m_menu->isVisible(), "the pop-up menu is not open");
    QTest::mouseClick(m_menu, Qt::LeftButton, {}, m_menu->actionGeometry(m_popupDelete).center());
    settle();
}

void EditorDriver::pressKeyInTree(Qt::Key key)
{
    // The tree needs focus first, or the key would go to whichever widget holds it.
    m_tree->setFocus();
    QTest::keyClick(m_tree, key);
    settle();
}

// Sends Escape only when the menu is open, then lets events settle either way.
void EditorDriver::closePopup()
{
    if (m_menu->isVisible())
        QTest::keyClick(m_menu, Qt::Key_Escape);
    settle();
}

// Refuses a hidden or disabled button, so a step cannot do what a user could not.
void EditorDriver::press(QWidget *button)
{
    require(button->isVisible() && button->isEnabled(),
            button->objectName() + " cannot be pressed: hidden or disabled");
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
}

// Each button is looked up by name on every press.
void EditorDriver::pressNewNote() { press(child<QToolButton>(m_form, "newNoteButton")); }
void EditorDriver::pressRefresh() { press(child<QToolButton>(m_form, "refreshButton")); }
void EditorDriver::pressSave() { press(child<QPushButton>(m_form, "saveButton")); }
void EditorDriver::pressModify() { press(child<QPushButton>(m_form, "modifyButton")); }
void EditorDriver::pressDelete() { press(child<QPushButton>(m_form, "deleteButton")); }

// Chinese is typed through an input method, which commits whole strings;
// Enter starts a new line.
void EditorDriver::typeInto(QPlainTextEdit *box, const QString &text)
{
    require(box->isEnabled(), box->objectName() + " is disabled");
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(box, Qt::Key_Return);
        QInputMethodEvent commit;
        commit.setCommitString(lines[i]);
        QApplication::sendEvent(box, &commit);
    }
    settle();
}

void EditorDriver::appendToTitle(const QString &text) { typeInto(m_title, text); }
void EditorDriver::appendToContent(const QString &text) { typeInto(m_content, text); }

// Ctrl+A before Ctrl+V means the paste replaces whatever the box held. The clipboard keeps the
// pasted text afterwards.
void EditorDriver::pasteContent(const QString &text)
{
    require(m_content->isEnabled(), "the content box is disabled");
    QApplication::clipboard()->setText(text);
    QTest::mouseClick(m_content->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(m_content, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_content, Qt::Key_V, Qt::ControlModifier);
    settle();
}

// Opens the drop-down with a click and picks the entry with a click.
void EditorDriver::pickCategory(const QString &name)
{
    require(m_category->isEnabled(), "the category box is disabled");
    const int row = m_category->findText(name, Qt::MatchExactly);
    require(row >= 0, "no entry " + name);
    QTest::mouseClick(m_category, Qt::LeftButton);
    settle();
    QAbstractItemView *list = m_category->view();
    require(list->isVisible(), "the drop-down did not open");
    // The drop-down ignores a release that follows its opening too closely,
    // as the tail of the click that opened it.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QPoint onEntry = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onEntry);
    settle();
    // Throws if the drop-down stays open, which would mean the entry click did not register.
    require(!list->isVisible(), "the drop-down stayed open");
}

// Reads button visibility, the popup action, the boxes' texts, the first selected tree node and
// the note the store holds from the tree. The title box stands for all three boxes, and the method
// throws if the category or content box disagrees with it.
EditorState EditorDriver::state() const
{
    EditorState s;
    s.modifyShown = child<QPushButton>(m_form, "modifyButton")->isVisible();
    s.saveShown = child<QPushButton>(m_form, "saveButton")->isVisible();
    s.deleteShown = child<QPushButton>(m_form, "deleteButton")->isVisible();
    s.popupDeleteEnabled = m_popupDelete->isEnabled();
    s.boxesEnabled = m_title->isEnabled();
    if (m_category->isEnabled() != s.boxesEnabled || m_content->isEnabled() != s.boxesEnabled)
        throw std::runtime_error("the three boxes are not enabled together");
    s.category = m_category->shownText();
    s.title = titleText();
    s.content = contentText();
    const QModelIndexList selected = m_tree->selectionModel()->selectedIndexes();
    if (!selected.isEmpty())
        s.selectedNode = selected.first().data().toString();
    if (m_store.holdsNote(NoteSource::Tree))
        s.heldNote = m_store.noteContent(NoteSource::Tree);
    return s;
}

// Lists categories in model order, each with its titles sorted and joined by ", ", separated by "
// | ". A tree with no categories gives an empty string.
QString EditorDriver::tree() const
{
    const QAbstractItemModel *model = m_tree->model();
    QStringList categories;
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex category = model->index(i, 0);
        QStringList titles;
        for (int j = 0; j < model->rowCount(category); ++j)
            titles << model->index(j, 0, category).data().toString();
        titles.sort();
        categories << category.data().toString() + QStringLiteral(": ") + titles.join(QStringLiteral(", "));
    }
    return categories.join(QStringLiteral(" | "));
}

QString EditorDriver::titleText() const { return boxText(m_title); }
QString EditorDriver::contentText() const { return boxText(m_content); }
