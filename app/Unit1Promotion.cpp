// The promotion prelude with which every main view reload begins.
#include "app/Unit1.h"

void TForm1::promotionPrelude()
{
}
