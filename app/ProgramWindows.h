#pragma once

#include "app/MainWindow.h"
#include "categories/CategoryManagerDialog.h"
#include "search/SearchResultsDialog.h"
#include "store/NoteStore.h"

// The program's windows and its note store, created in the start-up order:
// the main window, the note store (which opens the database), the category
// manager and the results window, the last two hidden. They live until the
// program ends.
class ProgramWindows {
public:
    explicit ProgramWindows(const QString &databaseFile = QStringLiteral("秘书.mdb"));

    MainWindow mainWindow;
    NoteStore store;
    CategoryManagerDialog categoryManager;
    SearchResultsDialog searchResultsWindow;
};
