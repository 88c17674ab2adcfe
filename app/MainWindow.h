#pragma once

#include "widgets/AccessibleInterfaceSource.h"

#include <QWidget>

#include <memory>

namespace Ui { class MainWindow; }
class CategoryTreeModel;
class NoteEditor;
class NoteStore;
class PromotionPrelude;
class QMenu;
class QHelpEvent;
class QKeyEvent;
class QMouseEvent;

// The main window: the category tree, the note editor, the search box, the
// two banners and the status bar. Its commands are guarded where they are
// connected; called directly, they throw Failure.
class MainWindow : public QWidget, public AccessibleInterfaceSource {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The note store is created after this window; start-up hands it over
    // before the window is shown.
    void setStore(NoteStore *store);

    NoteEditor &editor() { return *m_editor; }
    const PromotionPrelude &promotionPrelude() const { return *m_promotionPrelude; }

    // The main view reload: starts the promotion prelude's downloads, which
    // fill the banners when they end, then rebuildView() at once.
    void reloadView();
    // The date holder, the tree, the category list, the editor's buttons
    // and the note count. Apart so that its time can be measured without
    // the prelude's downloads.
    void rebuildView();
    // Asks "确认退出？"; true on OK, with the event loop told to end.
    bool confirmClose();

    // A frame, as assistive technology knows a program's main window.
    QAccessibleInterface *createAccessibleInterface() override;

    void openSelectedTitle();
    void startNewNote();
    void saveNewNote();
    void saveChanges();
    void deleteCurrentNote();
    void refresh();
    void showCategoryManager();
    void selectSearchText();
    void search();
    // Opens a title chosen in the search results: the editor is cleared
    // and its date holder set to today before the load.
    void openSearchResult(const QString &title);
    // The category manager renamed a category: the editor shows the new name.
    void followCategoryRename(const QString &from, const QString &to);
    // The status bar's bar of the search index's background build, shown
    // until the index is ready.
    void showIndexProgress(qint64 done, qint64 total);
    void showIndexReadiness(bool ready);
    void hideIndexProgress();

Q_SIGNALS:
    // "分类管理": the category manager is to be shown.
    void categoryManagerRequested();
    // The search found its rows: the results are to be listed and shown.
    void searchResultsReady();
    // A rebuild read the notes file to its end: the tree, the category
    // list and the note count are the file's.
    void viewRebuilt();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wireCommands();
    bool filterTreeClick(const QMouseEvent &mouse);
    // True when the key opened a title and the tree must not see it.
    bool openTitleByKey(const QKeyEvent &key);
    void showCutTitle(const QHelpEvent &help);
    void showTreeMenu(const QPoint &pos);
    NoteStore &store();

    std::unique_ptr<Ui::MainWindow> ui;
    std::unique_ptr<NoteEditor> m_editor;
    std::unique_ptr<PromotionPrelude> m_promotionPrelude;
    CategoryTreeModel *m_tree = nullptr;
    QMenu *m_treeMenu = nullptr;
    NoteStore *m_store = nullptr;
};
