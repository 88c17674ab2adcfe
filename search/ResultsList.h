#pragma once

#include <QListView>
#include <QStringList>

#include <optional>

class QStringListModel;

// The list of found titles, a view on a model of strings: 80,000 titles are
// listed in milliseconds, where an item widget each took several times the
// search. Each entry holds a title's full text, line breaks included, so
// that it opens the very note it names, but is shown on one line. A left
// double click is reported wherever it lands, also below the last entry:
// what it opens is the selected entry, not the one under the mouse.
class ResultsList : public QListView {
    Q_OBJECT
public:
    explicit ResultsList(QWidget *parent = nullptr);

    // Lists `titles` in place of what was listed, with nothing selected.
    void setTitles(const QStringList &titles);
    // The title of the selected entry, if one is selected.
    std::optional<QString> selectedTitle() const;

Q_SIGNALS:
    void doubleClickedAnywhere();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QStringListModel *m_titles;
};
