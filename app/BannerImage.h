#pragma once

#include "promo/BannerControl.h"
#include "promo/BannerPicture.h"
#include "widgets/AccessibleInterfaceSource.h"

#include <QImage>
#include <QWidget>

#include <memory>

class QMovie;

// A banner: shows its picture at the picture's own size from the top-left
// corner, clipped at its edges, with a hand cursor; a GIF of several frames
// plays. A click opens `URL` with the user's default handler when it is a
// web address; any other link, an empty one included, opens nothing.
// Assistive technology meets it as a link (see AccessibleBanner).
class BannerImage : public QWidget, public BannerControl, public AccessibleInterfaceSource {
    Q_OBJECT
    Q_PROPERTY(QString URL READ url WRITE setUrl)
public:
    explicit BannerImage(QWidget *parent = nullptr);
    ~BannerImage() override;

    QString url() const { return m_url; }
    void setUrl(const QString &url) override;

    // The picture as it shows now: the still picture or the current frame.
    QImage picture() const;
    QMovie *animation() const { return m_animation.get(); }
    bool autoSize() const { return m_autoSize; }

    void setHeight(int pixels) override;
    void loadPicture(const QString &file) override;
    void setAutoSize(bool on) override;
    void drawOnSurface(const std::function<void(QPainter &)> &draw) override;

    // What a click does: clicked(), then the link opened when it is a web
    // address.
    void openLink();

    QAccessibleInterface *createAccessibleInterface() override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showPicture(BannerPicture picture);
    void fitToPicture();

    QString m_url;
    BannerPicture::Format m_format = BannerPicture::Format::Bitmap;
    QImage m_still;
    std::unique_ptr<QMovie> m_animation;
    bool m_autoSize = false;
};
