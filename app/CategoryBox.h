#pragma once

#include "widgets/AccessibleInterfaceSource.h"

#include <QComboBox>

// The editor's category box: the user can only pick a name from its list,
// and picking one makes it the shown text; the program can also show any
// name, listed or not, without touching the list or its selection. The
// shown text is what a note is saved under, and what assistive technology
// reads as the box's value (see AccessibleCategoryBox).
class CategoryBox : public QComboBox, public AccessibleInterfaceSource {
    Q_OBJECT
public:
    explicit CategoryBox(QWidget *parent = nullptr);

    QString shownText() const { return m_shownText; }
    void setShownText(const QString &text);
    // Picks an entry of the list, as the user would.
    void pick(int index);

    QAccessibleInterface *createAccessibleInterface() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_shownText;
};
