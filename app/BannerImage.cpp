#include "app/BannerImage.h"

#include "app/AccessibleBanner.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QUrl>

namespace {

// The box layout that holds `widget` directly, searched from `layout` down.
QBoxLayout *boxHolding(QLayout *layout, QWidget *widget)
{
    if (!layout)
        return nullptr;
    if (layout->indexOf(widget) >= 0)
        return qobject_cast<QBoxLayout *>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        if (QBoxLayout *found = boxHolding(layout->itemAt(i)->layout(), widget))
            return found;
    }
    return nullptr;
}

// A link read as a browser reads what is typed or pasted into it: spaces
// around it dropped, and characters that a strict reading refuses (a
// space, |, {, }, ^, ", <, >, \ or a lone %) taken as the characters they
// are.
QUrl linkAddress(const QString &link)
{
    return QUrl(link.trimmed(), QUrl::TolerantMode);
}

// Links come from a file off the network: only web addresses are handed on.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

} // namespace

BannerImage::BannerImage(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

BannerImage::~BannerImage() = default;

void BannerImage::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    QAccessibleValueChangeEvent changed(this, m_url);
    QAccessible::updateAccessibility(&changed);
}

QImage BannerImage::picture() const
{
    return m_animation ? m_animation->currentImage() : m_still;
}

// A banner in a row takes the row's height; one along the edge of a column
// takes the height it is given.
void BannerImage::setHeight(int pixels)
{
    const QBoxLayout *box = parentWidget() ? boxHolding(parentWidget()->layout(), this) : nullptr;
    if (box && (box->direction() == QBoxLayout::LeftToRight
                || box->direction() == QBoxLayout::RightToLeft))
        return;
    setFixedHeight(pixels);
    resize(width(), pixels);
}

void BannerImage::loadPicture(const QString &file)
{
    showPicture(readBannerPicture(file));
}

void BannerImage::setAutoSize(bool on)
{
    m_autoSize = on;
    fitToPicture();
}

void BannerImage::drawOnSurface(const std::function<void(QPainter &)> &draw)
{
    if (m_format != BannerPicture::Format::Bitmap || m_still.isNull() || m_animation) {
        BannerPicture surface;
        surface.image = QImage(size(), QImage::Format_RGB32);
        surface.image.fill(Qt::white);
        showPicture(std::move(surface));
    }
    if (!m_still.isNull()) {
        // A bitmap of few colours keeps them in a palette, which a painter
        // cannot draw on.
        if (m_still.format() == QImage::Format_Indexed8 || m_still.format() == QImage::Format_Mono
            || m_still.format() == QImage::Format_MonoLSB)
            m_still.convertTo(m_still.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                        : QImage::Format_RGB32);
        QPainter painter(&m_still);
        draw(painter);
    }
    update();
}

void BannerImage::showPicture(BannerPicture picture)
{
    m_format = picture.format;
    m_still = std::move(picture.image);
    m_animation = std::move(picture.animation);
    if (m_animation) {
        connect(m_animation.get(), &QMovie::frameChanged, this, [this] { update(); });
        m_animation->start();
    }
    fitToPicture();
    update();
}

void BannerImage::fitToPicture()
{
    if (m_autoSize && !m_still.isNull())
        resize(m_still.size());
}

void BannerImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(0, 0, picture());
}

void BannerImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    openLink();
}

void BannerImage::openLink()
{
    Q_EMIT clicked();
    const QUrl address = linkAddress(m_url);
    if (isWebAddress(address))
        QDesktopServices::openUrl(address);
}

QAccessibleInterface *BannerImage::createAccessibleInterface()
{
    return new AccessibleBanner(this);
}
