// The keyword search of the main window's tool bar.
#include "app/MainWindow.h"

#include "store/NoteStore.h"
#include "ui_MainWindow.h"

// Every click selects the whole box, so that typing replaces the prompt or
// the last keyword.
void MainWindow::selectSearchText()
{
    ui->searchBox->selectAll();
}

// The keyword is taken as typed, untrimmed and possibly empty or still the
// prompt, and bound as a value: "%" and "_" keep their meaning as pattern
// characters, and a quote is searched for like any other character.
void MainWindow::search()
{
    store().searchNotes(ui->searchBox->text());
    Q_EMIT searchResultsReady();
}
