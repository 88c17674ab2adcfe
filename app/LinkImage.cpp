/*
 * Paints a pixmap at the widget's top-left corner. On a left-button release inside the widget, it
 * emits clicked and then passes a non-empty URL to the desktop handler.
 */
#include "app/LinkImage.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

LinkImage::LinkImage(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void LinkImage::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    update();
}

void LinkImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

void LinkImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    Q_EMIT clicked();
    if (!m_url.isEmpty())
        QDesktopServices::openUrl(QUrl(m_url));
}
