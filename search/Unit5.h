#pragma once

#include <QWidget>

#include <memory>

namespace Ui { class TAboutBox1; }
class TData;
class TForm1;

// The search results window "查询结果": the titles found by the last search
// of the main window; a double click opens one in the main window's editor.
// It is created once, hidden, and only ever hidden and shown again, keeping
// its list.
class TAboutBox1 : public QWidget {
    Q_OBJECT
public:
    TAboutBox1(TForm1 *mainForm, TData &data);
    ~TAboutBox1() override;

    // Fills the list with the titles of the rows of the last search.
    void FormShow();
    void ListBox1DblClick();
    void OKButtonClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<Ui::TAboutBox1> ui;
    TForm1 *m_mainForm;
    TData &m_data;
};
