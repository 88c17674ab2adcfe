#pragma once

#include "app/CategoryTreeModel.h"

#include <QWidget>

#include <memory>

namespace Ui { class TForm1; }
class Dataset;
class QMenu;
class TAboutBox1;
class TBox;
class TData;

// The main window: the category tree, the note editor, the search box and
// the status bar.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The data module and the two secondary windows are created after this
    // window; start-up hands them over as it creates them.
    void setDataModule(TData *data) { m_data = data; }
    void setWindows(TBox *box, TAboutBox1 *aboutBox) { m_box = box; m_aboutBox = aboutBox; }

    QString ProductCode;

    void FormCreate();
    void FormShow();
    // The reload after its promotion prelude: the date holder, the tree, the
    // category list, the editor's buttons and the note count. Apart so that
    // its time can be measured without the prelude's downloads.
    void rebuildView();
    void FormCloseQuery(bool &canClose);
    void TreeView1Click();
    void bsSkinSpeedButton1Click();
    void bsSkinSpeedButton2Click();
    void bsSkinSpeedButton7Click();
    void Button1Click();
    void Button2Click();
    void Button4Click();
    void bsSkinSpeedButton4Click();
    void bsSkinEdit1Click();

    // Fills the editor from the first note with `title`, read through
    // `holder`, which then holds the editor's current note.
    void loadNote(const QString &title, Dataset &holder, bool offerDelete);
    // Empties the category box's shown text, the title box and the content
    // box and sets the date holder to today, before a note is opened from
    // the search results.
    void clearEditorAndDate();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void TreeView1Addition(CategoryTreeModel::Node &node, int level);
    void promotionPrelude();
    void wireCommands();
    void setEditorEnabled(bool enabled);
    void clearEditor();
    void endCurrentNote();
    void closeCurrentNote();
    void showTreeMenu(const QPoint &pos);
    Dataset &currentNoteHolder();
    TData &data();

    std::unique_ptr<Ui::TForm1> ui;
    CategoryTreeModel *m_tree = nullptr;
    QMenu *pm1 = nullptr;
    TData *m_data = nullptr;
    TBox *m_box = nullptr;
    TAboutBox1 *m_aboutBox = nullptr;
    Dataset *m_currentNote = nullptr;
};
