// The keyword search of the main window's tool bar.
#include "app/Unit1.h"

#include "search/Unit5.h"
#include "store/SearchIndex.h"
#include "store/Unit2.h"
#include "ui_Unit1.h"

// Every click selects the whole box, so that typing replaces the prompt or
// the last keyword.
void TForm1::bsSkinEdit1Click()
{
    ui->bsSkinEdit1->selectAll();
}

// The keyword is taken as typed, untrimmed and possibly empty or still the
// prompt, and bound as a value: "%" and "_" keep their meaning as pattern
// characters, and a quote is searched for like any other character.
void TForm1::bsSkinSpeedButton4Click()
{
    data().ADOConnection1.searchIndex().openResults(data().ADOQuery3, ui->bsSkinEdit1->text());
    m_aboutBox->FormShow();
    m_aboutBox->show();
    m_aboutBox->raise();
    m_aboutBox->activateWindow();
}
