#include "app/ProgramWindows.h"

#include "widgets/GuardedConnect.h"
#include "widgets/Prompts.h"

ProgramWindows::ProgramWindows(const QString &databaseFile)
    : store(&reportFailure, databaseFile), categoryManager(store), searchResultsWindow(store)
{
    mainWindow.setStore(&store);

    // The windows only signal each other. Each connection is guarded at the
    // receiving handler: its failure is reported there, once, and ends that
    // handler alone, while the sender goes on with what follows its signal
    // (the manager hides after a failed main view reload).
    connectGuarded(&mainWindow, &MainWindow::categoryManagerRequested, &categoryManager,
                   &CategoryManagerDialog::present);
    connectGuarded(&mainWindow, &MainWindow::searchResultsReady, &searchResultsWindow,
                   &SearchResultsDialog::showResults);
    connectGuarded(&searchResultsWindow, &SearchResultsDialog::titleActivated, &mainWindow,
                   &MainWindow::openSearchResult);
    connectGuarded(&categoryManager, &CategoryManagerDialog::closed, &mainWindow, &MainWindow::reloadView);
}
