#include "search/Unit5.h"

TAboutBox1::TAboutBox1(TForm1 *mainForm, TData &data) : QWidget(nullptr), m_mainForm(mainForm), m_data(data)
{
    setWindowTitle(QStringLiteral("查询结果"));
}
