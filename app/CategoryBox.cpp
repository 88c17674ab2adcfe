/*
 * Keeps a shown text apart from the combo box's current item. A user activation goes through pick,
 * which sets both, while setShownText alone changes only what is painted and reported. Each change
 * repaints and sends an accessibility value-change event.
 */
#include "app/CategoryBox.h"

#include "app/AccessibleCategoryBox.h"

#include <QAccessible>
#include <QStyleOptionComboBox>
#include <QStylePainter>

CategoryBox::CategoryBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    setMaxVisibleItems(8);
    connect(this, &QComboBox::activated, this, &CategoryBox::pick);
}

void CategoryBox::setShownText(const QString &text)
{
    if (text == m_shownText)
        return;
    m_shownText = text;
    update();
    QAccessibleValueChangeEvent changed(this, m_shownText);
    QAccessible::updateAccessibility(&changed);
}

void CategoryBox::pick(int index)
{
    if (index < 0 || index >= count())
        return;
    setCurrentIndex(index);
    setShownText(itemText(index));
}

void CategoryBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style draws the shown text with no icon in place of the current item, so a name not in
    // the list still appears.
    option.currentText = m_shownText;
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

QAccessibleInterface *CategoryBox::createAccessibleInterface()
{
    return new AccessibleCategoryBox(this);
}
