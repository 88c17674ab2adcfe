#include "categories/Unit3.h"

TBox::TBox(TForm1 *mainForm, TData &data) : QWidget(nullptr), m_mainForm(mainForm), m_data(data)
{
    setWindowTitle(QStringLiteral("管理"));
}
