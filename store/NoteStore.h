#pragma once

#include "store/Connection.h"
#include "store/Dataset.h"

#include <functional>

// The data module: the one connection to the note database and every
// dataset the windows read and write through. Created once at start-up.
class NoteStore {
public:
    // A failure to open the database while the module is created is handed
    // to `reportOpenFailure` and start-up goes on with the connection closed.
    explicit NoteStore(const std::function<void(const QString &)> &reportOpenFailure,
                   const QString &fileName = QStringLiteral("秘书.mdb"));

    Connection connection;
    Dataset categories;        // the whole table 类别
    Dataset allNotes;        // the whole table 笔记: counted, and new notes go in through it
    Dataset categoryTitles;       // the notes of one category, while the tree is filled
    Dataset treeNote; // the editor's note loaded from the tree
    Dataset categoryNotes; // the category manager's statements
    Dataset searchResults; // the rows found by the last search
    Dataset searchNote; // the editor's note opened from the search results
    Dataset currentCategory; // the category manager's current category
};
