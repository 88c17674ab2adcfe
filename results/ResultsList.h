#pragma once

#include <QListView>

#include <optional>

class FoundNotes;
class FoundTitlesModel;

// The list of found titles, a view on a model that reads a title only when
// it is shown, so that a long list costs no more than the entries in sight;
// an item widget or a string made for each title would cost more than the
// search itself. Each entry holds a title's full text, line breaks included, so
// that it opens the very note it names, but is shown on one line. A left
// double click is reported wherever it lands, also below the last entry:
// what it opens is the selected entry, not the one under the mouse.
class ResultsList : public QListView {
    Q_OBJECT
public:
    explicit ResultsList(QWidget *parent = nullptr);

    // Lists the titles of `found` in place of what was listed, with
    // nothing selected.
    void setTitles(const FoundNotes &found);
    // The title of the selected entry, if one is selected.
    std::optional<QString> selectedTitle() const;

Q_SIGNALS:
    void doubleClickedAnywhere();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    FoundTitlesModel *m_titles;
};
