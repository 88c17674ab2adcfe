#pragma once

#include "widgets/AccessibleInterfaceSource.h"

#include <QWidget>

#include <memory>

namespace Ui { class SearchResultsDialog; }
class NoteStore;

// The search results window "查询结果": the titles found by the last search
// of the main window; a double click asks for one to be opened in the main
// window's editor. It is created once, hidden, and only ever hidden and
// shown again, keeping its list.
class SearchResultsDialog : public QWidget, public AccessibleInterfaceSource {
    Q_OBJECT
public:
    explicit SearchResultsDialog(NoteStore &store);
    ~SearchResultsDialog() override;

    // Fills the list with the titles of the rows of the last search.
    void fillList();
    // After a search: fills the list and shows the window in front. When
    // the fill fails, the window is not shown.
    void showResults();
    void openSelectedResult();
    void closeResults();

    QAccessibleInterface *createAccessibleInterface() override;

Q_SIGNALS:
    // A double click on an entry: the title it lists is to be opened.
    void titleActivated(const QString &title);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<Ui::SearchResultsDialog> ui;
    NoteStore &m_store;
};
