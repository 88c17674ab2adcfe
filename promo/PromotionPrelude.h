#pragma once

#include "promo/BannerControl.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QString>

#include <functional>

// The promotion prelude with which every main view reload begins: the
// settings file is fetched every time, and the two banners are filled until
// one prelude has filled both in this run of the program.
//
// A banner whose picture cannot be read keeps what it showed, and its
// failure goes to `reportFailure`; the other banner and the rest of the
// reload go on, for a picture on the web site must never keep the user from
// the notes. As long as a banner keeps failing with the same message, that
// message is reported once in the run, not at every reload.
class PromotionPrelude {
public:
    PromotionPrelude(BannerControl &topBanner, BannerControl &bottomBanner,
                     std::function<void(const QString &)> reportFailure)
        : m_topBanner(topBanner), m_bottomBanner(bottomBanner), m_reportFailure(std::move(reportFailure))
    {
    }

    void run();

    // How many preludes have filled both banners: 0 or 1.
    int bannerLoadCount() const { return m_bannerLoadCount; }

private:
    // True when the banner was filled; its download gives up by `deadline`.
    bool fillBanner(BannerControl &control, const QString &key, QDeadlineTimer deadline);

    BannerControl &m_topBanner;
    BannerControl &m_bottomBanner;
    std::function<void(const QString &)> m_reportFailure;
    // Names the settings file on the web site and prefixes its sections.
    const QString m_productCode = QStringLiteral("kovadu");
    int m_bannerLoadCount = 0;
    // The message last reported for each banner key, until it loads.
    QHash<QString, QString> m_reportedFailures;
};
