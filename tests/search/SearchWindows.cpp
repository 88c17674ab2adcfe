/*
 * Implements the SearchWindows fixture's helpers, which act on the real widgets, found by object
 * name, with QTest mouse and key events. SetUp makes the note file and the scripted prompts;
 * start() creates and shows the windows, so it must come before any helper that reaches a widget,
 * because those dereference the windows. TearDown destroys the objects in reverse order of
 * creation, windows first.
 */
#include "tests/search/SearchWindows.h"

#include "app/CategoryTreeModel.h"

#include <QApplication>
#include <QTest>

void SearchWindows::SetUp()
{
    file = std::make_unique<NoteFile>();
    prompts = std::make_unique<ScriptedPrompts>();
}

void SearchWindows::TearDown()
{
    m_windows.reset();
    prompts.reset();
    file.reset();
}

void SearchWindows::start()
{
    m_windows = std::make_unique<ProgramWindows>();
    m_windows->mainWindow.resize(996, 642);
    m_windows->mainWindow.show();
    // Any prompt raised while the windows start fails the test at once and prints the prompts.
    ASSERT_TRUE(prompts->texts().isEmpty()) << prompts->texts().join("|").toStdString();
}

void SearchWindows::search(const QString &keyword)
{
    QLineEdit *box = searchBox();
    // A click in the middle selects the box's whole text, so typing replaces it; an empty keyword
    // is made by deleting that selection with Backspace.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
    if (keyword.isEmpty())
        QTest::keyClick(box, Qt::Key_Backspace);
    else
        typeText(box, keyword);
    // Fails before searching if the box does not hold exactly the keyword.
    ASSERT_EQ(box->text(), keyword);
    clickSearch();
}

void SearchWindows::typeText(QWidget *widget, const QString &text)
{
    // Key events carry their text; those the test keyboard has no key for
    // (Chinese, full-width) arrive as the key an input method would send.
    for (const QChar ch : text) {
        // Printable ASCII, 0x20 to 0x7e, goes as an ordinary key; any other character goes as
        // Qt::Key_unknown carrying the character as its text.
        if (ch.unicode() >= 0x20 && ch.unicode() < 0x7f)
            QTest::keyClick(widget, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

void SearchWindows::clickSearch()
{
    QToolButton *button = form1<QToolButton>("searchButton");
    QTest::mouseClick(button, Qt::LeftButton);
}

QStringList SearchWindows::listed() const
{
    QStringList titles;
    const QAbstractItemModel *model = list()->model();
    // Reads the display text of column 0, row by row, in the list's order.
    for (int i = 0; i < model->rowCount(); ++i)
        titles << model->index(i, 0).data().toString();
    return titles;
}

QStringList SearchWindows::selectedEntries() const
{
    QStringList titles;
    for (const QModelIndex &entry : list()->selectionModel()->selectedIndexes())
        titles << entry.data().toString();
    return titles;
}

void SearchWindows::clickEntry(int row)
{
    QListView *view = list();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
}

void SearchWindows::doubleClickEntry(int row)
{
    QListView *view = list();
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    // A press before the double click gives the same sequence of events as a real double click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

void SearchWindows::doubleClickBelowEntries()
{
    QListView *view = list();
    // Three pixels above the bottom of the viewport, asserted to be below every row.
    const QPoint at(view->viewport()->width() / 2, view->viewport()->height() - 3);
    ASSERT_FALSE(view->indexAt(at).isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

void SearchWindows::clickTreeTitle(const QString &category, const QString &title)
{
    QTreeView *tree = form1<QTreeView>("categoryTree");
    // Expanding every category gives the title nodes screen positions; scrollTo then brings the
    // node into view before its centre is clicked.
    tree->expandAll();
    QAbstractItemModel *model = tree->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex categoryNode = model->index(i, 0);
        if (categoryNode.data().toString() != category)
            continue;
        for (int j = 0; j < model->rowCount(categoryNode); ++j) {
            const QModelIndex titleNode = model->index(j, 0, categoryNode);
            if (titleNode.data().toString() == title) {
                tree->scrollTo(titleNode);
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(titleNode).center());
                return;
            }
        }
    }
    // Reached only when no category and title pair matched.
    FAIL() << "no title node " << title.toStdString() << " under " << category.toStdString();
}
