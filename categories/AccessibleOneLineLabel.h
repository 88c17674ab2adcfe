#pragma once

#include <QAccessibleWidget>

class OneLineLabel;

// A one-line label as assistive technology meets it: a static text whose
// name is the whole text, line-break characters and what lies past the
// frame included (as Qt names a QLabel; an accessible name set on the
// widget takes its place), and whose value is that text too.
class AccessibleOneLineLabel : public QAccessibleWidget {
public:
    explicit AccessibleOneLineLabel(OneLineLabel *label);

    QString text(QAccessible::Text t) const override;

private:
    OneLineLabel *label() const;
};
