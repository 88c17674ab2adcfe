#pragma once

#include "tests/support/QtPrinters.h"

#include <QModelIndex>
#include <QString>

#include <optional>
#include <ostream>

class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeView;
class NoteStore;
class MainWindow;
class CategoryBox;

// What the user sees of the note editor, and the note the editor holds.
struct EditorState {
    bool modifyShown = false;      // "修改"
    bool saveShown = false;        // "保存"
    bool deleteShown = false;      // "删除"
    bool popupDeleteEnabled = false;
    bool boxesEnabled = false;
    QString category;              // the category box's shown text
    QString title;
    QString content;
    QString selectedNode;          // empty when no node is selected
    std::optional<QString> heldNote; // content of the note the editor holds

    bool operator==(const EditorState &) const = default;
};

void PrintTo(const EditorState &state, std::ostream *out);

// Works the main window's editor the way a user does: mouse clicks on tree
// nodes, buttons and menu entries, Chinese text committed by an input
// method, keys.
class EditorDriver {
public:
    EditorDriver(MainWindow &form, NoteStore &data);

    // Shows the window and lets its layouts settle.
    void show();

    void clickTitle(const QString &title, int nth = 0);
    void clickCategory(const QString &name);
    void clickEmptyTreePart();
    void rightClickTitle(const QString &title, int nth = 0);
    void clickPopupDelete();
    void pressKeyInTree(Qt::Key key);
    void closePopup();

    void pressNewNote();
    void pressRefresh();
    void pressSave();
    void pressModify();
    void pressDelete();

    void appendToTitle(const QString &text);
    void appendToContent(const QString &text);
    void pasteContent(const QString &text);
    void pickCategory(const QString &name);

    EditorState state() const;
    // The tree as "category: title, title | category: ...", the titles of a
    // category sorted, since the engine lists them in no particular order.
    QString tree() const;
    QString titleText() const;
    QString contentText() const;

    QTreeView *treeView() const { return m_tree; }

private:
    QModelIndex titleNode(const QString &title, int nth) const;
    QModelIndex categoryNode(const QString &name) const;
    void makeVisible(const QModelIndex &node);
    void leftClick(const QModelIndex &node);
    void press(QWidget *button);
    void typeInto(QPlainTextEdit *box, const QString &text);

    MainWindow &m_form;
    NoteStore &m_store;
    QTreeView *m_tree;
    QPlainTextEdit *m_title;
    QPlainTextEdit *m_content;
    CategoryBox *m_category;
    QMenu *m_menu;
    QAction *m_popupDelete;
};

// The text of a plain-text box exactly as it holds it, line breaks as "\n".
QString boxText(const QPlainTextEdit *box);
