#pragma once

#include <QListWidget>

// The list of found titles. Each entry holds a title's full text, line
// breaks included, so that it opens the very note it names, but is shown on
// one line. A left double click is reported wherever it lands, also below
// the last entry: what it opens is the selected entry, not the one under
// the mouse.
class ResultsList : public QListWidget {
    Q_OBJECT
public:
    explicit ResultsList(QWidget *parent = nullptr);

Q_SIGNALS:
    void doubleClickedAnywhere();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
