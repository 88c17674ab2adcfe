#include "app/CategoryBox.h"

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
    m_shownText = text;
    update();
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
    option.currentText = m_shownText;
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
