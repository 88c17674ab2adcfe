// The keyword search of the main window's tool bar.
#include "app/Unit1.h"

void TForm1::bsSkinEdit1Click()
{
}

void TForm1::bsSkinSpeedButton4Click()
{
}
