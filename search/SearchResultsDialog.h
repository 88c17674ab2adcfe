#pragma once

#include <QWidget>

#include <memory>

namespace Ui { class SearchResultsDialog; }
class NoteStore;
class MainWindow;

// The search results window "查询结果": the titles found by the last search
// of the main window; a double click opens one in the main window's editor.
// It is created once, hidden, and only ever hidden and shown again, keeping
// its list.
class SearchResultsDialog : public QWidget {
    Q_OBJECT
public:
    SearchResultsDialog(MainWindow *mainWindow, NoteStore &data);
    ~SearchResultsDialog() override;

    // Fills the list with the titles of the rows of the last search.
    void fillList();
    void openSelectedResult();
    void closeResults();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<Ui::SearchResultsDialog> ui;
    MainWindow *m_mainWindow;
    NoteStore &m_store;
};
