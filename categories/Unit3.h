#pragma once

#include <QWidget>

class TData;
class TForm1;

// The category manager window.
class TBox : public QWidget {
    Q_OBJECT
public:
    TBox(TForm1 *mainForm, TData &data);

private:
    TForm1 *m_mainForm;
    TData &m_data;
};
