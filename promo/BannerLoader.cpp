#include "promo/BannerLoader.h"

#include "promo/BannerPicture.h"
#include "promo/Download.h"
#include "promo/PromotionSite.h"
#include "promo/SettingsAccess.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int bannerHeight = 48;

// Characters that file names on the program's home platform cannot hold,
// and the separator that would put the file in a directory of its own. A
// picture address whose extension holds one (a query, ".gif?v=2", or the
// path after a dot in the host or an earlier segment, ".com/banner")
// cannot be stored, so it behaves as a download that failed and left no
// earlier copy, wherever the program runs.
bool isStorableFileName(const QString &name)
{
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringView(u"<>\"|?*/").contains(c))
            return false;
    }
    return true;
}

void drawPlaceholder(QPainter &painter)
{
    painter.setPen(QColor(255, 0, 0));
    painter.setBrush(Qt::white);
    // Corners (0,0) and (10,10), the far one just outside the outline.
    painter.drawRect(0, 0, 9, 9);
    // The text's top-left corner at (0,0), over the rectangle, in the
    // default font's colour rather than the pen's.
    painter.setPen(Qt::black);
    painter.drawText(QPoint(0, painter.fontMetrics().ascent()),
                     QStringLiteral("点击领取神秘大奖！"));
}

} // namespace

QString pictureAddressExtension(const QString &address)
{
    const qsizetype dot = address.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    const QStringView extension = QStringView(address).mid(dot);
    if (extension.contains(u'\\') || extension.contains(u':'))
        return {};
    return extension.toString();
}

namespace {

struct BannerSource {
    QString link;
    QString fileName;
    QString localFile;
};

BannerSource bannerSource(const QString &key, const QString &productCode, QString *address = nullptr)
{
    const QString settingsPath = appDirectory() + QStringLiteral("SetConfig.ini");
    const QString pictureAddress = accessSetting(settingsPath, settingsReadMode,
                                                 productCode + QStringLiteral("path"), key, {});
    if (address)
        *address = pictureAddress;
    BannerSource source;
    source.link = accessSetting(settingsPath, settingsReadMode, productCode + QStringLiteral("link"), key, {});
    source.fileName = key + pictureAddressExtension(pictureAddress);
    source.localFile = appDirectory() + source.fileName;
    return source;
}

} // namespace

bool downloadBannerPicture(const QString &key, const QString &productCode, QDeadlineTimer deadline)
{
    QString address;
    const BannerSource source = bannerSource(key, productCode, &address);
    return isStorableFileName(source.fileName)
        && downloadFile(address, source.localFile,
                        DownloadLimits{.maxBytes = maxBannerFileBytes, .deadline = deadline});
}

void showBanner(BannerControl &control, const QString &key, const QString &productCode, bool downloaded)
{
    control.setHeight(bannerHeight);
    const BannerSource source = bannerSource(key, productCode);
    const bool pictureAtHand = isStorableFileName(source.fileName)
        && (downloaded || QFileInfo(source.localFile).isFile());
    if (pictureAtHand) {
        control.loadPicture(source.localFile);
        control.setAutoSize(false);
        control.setUrl(source.link);
    } else {
        control.drawOnSurface(drawPlaceholder);
        control.setUrl(makerSiteBaseUrl());
    }
}

void loadBanner(BannerControl &control, const QString &key, const QString &productCode,
                QDeadlineTimer deadline)
{
    showBanner(control, key, productCode, downloadBannerPicture(key, productCode, deadline));
}
