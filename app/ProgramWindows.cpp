#include "app/ProgramWindows.h"

#include "app/Prompts.h"

ProgramWindows::ProgramWindows(const QString &databaseFile)
    : Data(&reportFailure, databaseFile), Box(&Form1, Data), AboutBox1(&Form1, Data)
{
    Form1.setDataModule(&Data);
    Form1.setWindows(&Box, &AboutBox1);
}
