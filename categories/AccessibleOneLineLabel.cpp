/*
 * Reports a OneLineLabel to assistive technology as static text: its name is the accessible name
 * set on the widget, or the full text when none is set, and its value is always the full text.
 */
#include "categories/AccessibleOneLineLabel.h"

#include "categories/OneLineLabel.h"

AccessibleOneLineLabel::AccessibleOneLineLabel(OneLineLabel *label)
    : QAccessibleWidget(label, QAccessible::StaticText)
{
}

OneLineLabel *AccessibleOneLineLabel::label() const
{
    return static_cast<OneLineLabel *>(widget());
}

QString AccessibleOneLineLabel::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return label()->accessibleName().isEmpty() ? label()->text() : label()->accessibleName();
    case QAccessible::Value:
        return label()->text();
    default:
        return QAccessibleWidget::text(t);
    }
}
