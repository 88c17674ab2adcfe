/*
 * Presents a CategoryBox as a combo box. It is named by its own accessible name or else by its
 * label relation, and its value is the box's shown text, not the list's current item. The popup
 * view is its single child, and both show-menu and press actions open the popup.
 */
#include "app/AccessibleCategoryBox.h"

#include "app/CategoryBox.h"

#include <QAbstractItemView>

AccessibleCategoryBox::AccessibleCategoryBox(CategoryBox *box) : QAccessibleWidget(box, QAccessible::ComboBox)
{
}

CategoryBox *AccessibleCategoryBox::box() const
{
    return static_cast<CategoryBox *>(widget());
}

QString AccessibleCategoryBox::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name: {
        if (!box()->accessibleName().isEmpty())
            return box()->accessibleName();
        // The label whose buddy the box is.
        const auto labels = relations(QAccessible::Label);
        // With no accessible name and no label relation, the name is empty.
        return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
    }
    case QAccessible::Value:
        return box()->shownText();
    default:
        return QAccessibleWidget::text(t);
    }
}

int AccessibleCategoryBox::childCount() const
{
    // Child index 0 is the popup view when the box has one; any other index or object maps to
    // nothing or to -1.
    return box()->view() ? 1 : 0;
}

QAccessibleInterface *AccessibleCategoryBox::child(int index) const
{
    return index == 0 && box()->view() ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
}

int AccessibleCategoryBox::indexOfChild(const QAccessibleInterface *child) const
{
    return child && box()->view() && child->object() == box()->view() ? 0 : -1;
}

QStringList AccessibleCategoryBox::actionNames() const
{
    return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
}

// Both open the list, as a click on the box does.
void AccessibleCategoryBox::doAction(const QString &actionName)
{
    if (actionName == showMenuAction() || actionName == pressAction())
        box()->showPopup();
    else
        QAccessibleWidget::doAction(actionName);
}
