#include "categories/OneLineLabel.h"

#include "categories/AccessibleOneLineLabel.h"

#include <QAccessible>
#include <QPainter>

OneLineLabel::OneLineLabel(QWidget *parent) : QFrame(parent)
{
}

void OneLineLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

QAccessibleInterface *OneLineLabel::createAccessibleInterface()
{
    return new AccessibleOneLineLabel(this);
}

void OneLineLabel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    // Control characters would be drawn as boxes or break the line; they
    // take no room, like the rest of the text past the frame.
    QString shown = m_text;
    shown.remove(QLatin1Char('\r'));
    shown.remove(QLatin1Char('\n'));
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setClipRect(area);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    const int baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPoint(area.left(), baseline), shown);
}
