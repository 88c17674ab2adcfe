#pragma once

#include "app/Unit1.h"
#include "categories/Unit3.h"
#include "search/Unit5.h"
#include "store/Unit2.h"

// The program's windows and its data module, created in the start-up order:
// the main window, the data module (which opens the database), the category
// manager and the results window, the last two hidden. They live until the
// program ends.
class ProgramWindows {
public:
    explicit ProgramWindows(const QString &databaseFile = QStringLiteral("秘书.mdb"));

    TForm1 Form1;
    TData Data;
    TBox Box;
    TAboutBox1 AboutBox1;
};
