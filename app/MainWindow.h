#pragma once

#include "app/CategoryTreeModel.h"
#include "store/NoteStore.h"

#include <QWidget>

#include <memory>

namespace Ui { class MainWindow; }
class QMenu;

// The main window: the category tree, the note editor, the search box and
// the status bar.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The note store is created after this window; start-up hands it over.
    void setStore(NoteStore *store) { m_store = store; }

    QString productCode;

    void setUpOnCreation();
    void reloadView();
    // The reload after its promotion prelude: the date holder, the tree, the
    // category list, the editor's buttons and the note count. Apart so that
    // its time can be measured without the prelude's downloads.
    void rebuildView();
    void confirmClose(bool &canClose);
    void openSelectedTitle();
    void startNewNote();
    void showCategoryManager();
    void refresh();
    void saveChanges();
    void saveNewNote();
    void deleteCurrentNote();
    void search();
    void selectSearchText();

    // Fills the editor from the first note with `title`, which then is the
    // editor's current note.
    void loadNote(const QString &title, NoteSource source, bool offerDelete);
    // Opens a title chosen in the search results: the editor is cleared
    // and its date holder set to today before the load.
    void openSearchResult(const QString &title);

Q_SIGNALS:
    // "分类管理": the category manager is to be shown.
    void categoryManagerRequested();
    // The search found its rows: the results are to be listed and shown.
    void searchResultsReady();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void promotionPrelude();
    void wireCommands();
    void setEditorEnabled(bool enabled);
    void clearEditor();
    void clearEditorAndDate();
    void closeCurrentNote();
    void showTreeMenu(const QPoint &pos);
    NoteStore &store();

    std::unique_ptr<Ui::MainWindow> ui;
    CategoryTreeModel *m_tree = nullptr;
    QMenu *m_treeMenu = nullptr;
    NoteStore *m_store = nullptr;
};
