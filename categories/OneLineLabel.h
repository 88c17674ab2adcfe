#pragma once

#include "widgets/AccessibleInterfaceSource.h"

#include <QFrame>
#include <QString>

// A framed message area that draws its text on one line from its left
// edge, vertically centred and cut off at the frame. Line-break characters
// in the text start no new line, so a message can carry them unchanged
// while the user sees only what fits. Assistive technology reads the whole
// text (see AccessibleOneLineLabel).
class OneLineLabel : public QFrame, public AccessibleInterfaceSource {
    Q_OBJECT
public:
    explicit OneLineLabel(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    QAccessibleInterface *createAccessibleInterface() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};
