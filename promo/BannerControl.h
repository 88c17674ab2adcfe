#pragma once

#include <QString>

#include <functional>

class QPainter;

// What loadBanner needs of a banner on the screen. The window's banner
// widget implements it; the promotion routines stay free of widgets.
class BannerControl {
public:
    virtual ~BannerControl() = default;

    // Asks for a height; how the banner is laid out in its parent may
    // still decide its final size.
    virtual void setHeight(int pixels) = 0;

    // Replaces the picture with the one read from `file`, the format chosen
    // by the file's extension. Throws Failure and keeps the picture as it
    // was when the file cannot be read.
    virtual void loadPicture(const QString &file) = 0;

    // When on, the banner takes the size of its picture.
    virtual void setAutoSize(bool on) = 0;

    // Runs `draw` on the banner's drawing surface and shows the result. The
    // surface is the banner's still bitmap when it holds one, otherwise a
    // new white picture of the banner's size that replaces its picture.
    virtual void drawOnSurface(const std::function<void(QPainter &)> &draw) = 0;

    // The link a click on the banner opens.
    virtual void setUrl(const QString &url) = 0;
};
