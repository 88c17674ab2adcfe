#pragma once

#include "store/Dataset.h"
#include "store/FoundNotes.h"
#include "store/NoteEngine.h"
#include "store/StoreLocation.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Where the editor's note was opened from. Each place loads its note into
// a holder of its own, and a note left in the other holder is never written.
enum class NoteSource { Tree, Search };

// The note store: the one connection to the note database and the named
// operations through which every window reads and writes the notes and the
// categories. Created once at start-up; every statement of the program
// lives here.
//
// Every failure is thrown as Failure with the text the user is shown, and
// an operation ends at the step that failed: what it did before stays done.
// Operations that read many rows append to the caller's list as they read,
// so that the rows read before a failure stay with the caller.
class NoteStore {
public:
    // A failure to open the database while the store is created is handed
    // to `reportOpenFailure` and start-up goes on with the connection closed;
    // every later operation tries to open it again. Without the engine's
    // driver the store cannot be created at all: that throws Failure.
    // `location` names the notes file or the PostgreSQL database (see
    // StoreLocation).
    explicit NoteStore(const std::function<void(const QString &)> &reportOpenFailure,
                       const QString &location = StoreLocation::chosen());

    bool isConnected() const { return m_engine->isOpen(); }
    // Told while a command waits for the store (see NoteEngine::WaitReport):
    // the windows show that they wait.
    void setWaitReport(NoteEngine::WaitReport report) { m_engine->setWaitReport(std::move(report)); }
    // The notes file, for its checked copies; none when the notes are not
    // kept in a file.
    std::optional<QString> filePath() const { return m_engine->filePath(); }

    // ---- the main view ----------------------------------------------------

    struct CategoryTitles {
        QString category;
        QStringList titles;
    };
    // Re-reads the category table and then, category by category in the
    // table's order, the titles of the category's notes. A category is
    // appended before its titles are read.
    void readCategoryTree(QVector<CategoryTitles> &tree);
    // The category names as the last re-read of the category table found
    // them, without reading the table again.
    void readCategoryNames(QStringList &names);
    // Re-reads the category table and appends its names.
    void rereadCategoryNames(QStringList &names);
    // Re-reads the note table: the number of notes, also of those whose
    // category names no category.
    int noteCount();

    // ---- the editor's note ------------------------------------------------

    // Ends the current note, then loads the notes titled `title` into the
    // holder of `source`; the first of them is the note read by the field
    // readers below. It becomes the current note only by makeCurrentNote.
    void loadNote(NoteSource source, const QString &title);
    QString noteCategory(NoteSource source);
    QDateTime noteDate(NoteSource source);
    QString noteTitle(NoteSource source);
    QString noteContent(NoteSource source);
    bool holdsNote(NoteSource source) const;
    void makeCurrentNote(NoteSource source);
    // Without a current note both holders are closed, so that saveChanges
    // and deleteNote fail before they write.
    void endCurrentNote();

    void saveNewNote(const QString &category, const QDateTime &savedAt, const QString &title,
                     const QString &content);
    // Writes the current note; its date keeps the time of its first save.
    void saveChanges(const QString &category, const QString &title, const QString &content);
    void deleteNote();

    // ---- the search -------------------------------------------------------

    // Finds the notes whose title or content holds `keyword`, taken as
    // typed and bound as a value: "%" and "_" keep their meaning as pattern
    // characters, and a quote is searched for like any other character.
    // The rows found stay until the next search; a failed one leaves none.
    void searchNotes(const QString &keyword);
    // The notes found, for a list that reads only the titles it shows.
    void readFoundTitles(FoundNotes &titles);
    bool holdsSearchResults() const { return m_holdsSearchResults; }
    // The search's index of the notes file, built and kept up to date in
    // the background; its buildProgress() is for the status bar. None when
    // the engine keeps no index of its own.
    NoteIndex *searchIndex() { return m_engine->searchIndex(); }

    // ---- the category manager's current category ---------------------------

    void addCategory(const QString &name);
    // The first category named `name` becomes the current category, in
    // place of any earlier one.
    void loadCategory(const QString &name);
    // The current category's stored name.
    QString currentCategoryName();
    // Moves the notes of the current category to `newName` and renames it.
    void renameCategory(const QString &newName);
    int countNotesIn(const QString &category);
    void deleteCurrentCategory();

private:
    Dataset &holder(NoteSource source);
    const Dataset &holder(NoteSource source) const;
    Dataset &currentNote();

    std::unique_ptr<NoteEngine> m_engine;
    // The statements of the engine: the same rows in the same order on each.
    const NoteDialect &m_statements;
    Dataset m_categories;      // the whole table 类别
    Dataset m_allNotes;        // the whole table 笔记: counted, and new notes go in through it
    Dataset m_categoryTitles;  // the notes of one category, while the tree is filled
    Dataset m_treeNote;        // the editor's note loaded from the tree
    Dataset m_categoryNotes;   // the category manager's statements
    FoundNotes m_searchResults; // the notes found by the last search
    FoundNotes m_earlierResults; // those of the search before, or their room
    bool m_holdsSearchResults = false;
    Dataset m_searchNote;      // the editor's note opened from the search results
    Dataset m_currentCategory; // the category manager's current category
    std::optional<NoteSource> m_currentNote;
};
