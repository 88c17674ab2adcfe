#pragma once

#include <QWidget>

class TData;
class TForm1;

// The search results window.
class TAboutBox1 : public QWidget {
    Q_OBJECT
public:
    TAboutBox1(TForm1 *mainForm, TData &data);

private:
    TForm1 *m_mainForm;
    TData &m_data;
};
