#include "app/ProgramWindows.h"

#include "app/Prompts.h"

ProgramWindows::ProgramWindows(const QString &databaseFile)
    : store(&reportFailure, databaseFile), categoryManager(&mainWindow, store),
      searchResultsWindow(&mainWindow, store)
{
    mainWindow.setStore(&store);
    mainWindow.setWindows(&categoryManager, &searchResultsWindow);
}
