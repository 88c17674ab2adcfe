#pragma once

#include "app/LineBreaks.h"
#include "store/NoteStore.h"

#include <QString>

class CategoryBox;
class QAction;
class QDateTimeEdit;
class QPlainTextEdit;
class QPushButton;

// The note editor of the main window: the category box, the hidden date
// holder, the title box, the content box, the buttons "修改", "保存" and
// "删除" and the tree's pop-up "删除". The visible buttons are the editor's
// mode, which the later commands test. Commands that write leave the main
// view reload to the window, which runs it once they have returned.
class NoteEditor {
public:
    struct Widgets {
        CategoryBox *categoryBox;
        QDateTimeEdit *dateHolder;
        QPlainTextEdit *titleBox;
        QPlainTextEdit *contentBox;
        QPushButton *modifyButton;
        QPushButton *saveButton;
        QPushButton *deleteButton;
        QAction *deleteAction; // enabled exactly while "删除" is shown
    };

    explicit NoteEditor(const Widgets &widgets) : m_ui(widgets) {}

    // The note store is created after the main window; start-up hands it
    // over before any command runs.
    void setStore(NoteStore *store) { m_store = store; }

    // Fills the editor from the first note titled `title`, which then is the
    // current note. A failure leaves what the load had set and no current
    // note.
    void loadNote(const QString &title, NoteSource source, bool offerDelete);
    // Before a note is opened from the search results.
    void clearWithTodaysDate();
    void startNewNote();
    // False when the category, the title and the content are all empty:
    // nothing was saved and nothing changed.
    bool saveNewNote();
    void saveChanges();
    // False unless the delete question was answered "&Yes".
    bool deleteCurrentNote();
    // Disables and empties the boxes; there is no current note afterwards.
    void clearForRefresh();

    // What the main view reload changes of the editor.
    void setDateToToday();
    void refillCategoryList();
    // A category renamed by this program while the editor shows it: the
    // note is saved under the new name, as its stored row now has it.
    void followCategoryRename(const QString &from, const QString &to);
    void hideCommands();

private:
    NoteStore &store();
    void setBoxesEnabled(bool enabled);
    void clearBoxes();
    void closeCurrentNote();
    // A loaded text exactly as read, and as its box gave it back once it
    // was loaded: the box turns CR LF, a lone CR and a paragraph separator
    // into its own line breaks. "修改" writes a box whose text is still the
    // loaded one back exactly as read.
    struct LoadedText {
        QString read;
        QString shown;
    };
    static LoadedText load(QPlainTextEdit *box, const QString &text);
    QString textToWrite(const QPlainTextEdit *box, const LoadedText &loaded) const;

    Widgets m_ui;
    NoteStore *m_store = nullptr;
    LoadedText m_title;
    LoadedText m_content;
    LineBreakStyle m_readLineBreaks = LineBreakStyle::None;
};
