#pragma once

#include "promo/BannerControl.h"

#include <QString>

// The promotion prelude with which every main view reload begins: the
// settings file is fetched every time, and the two banners are filled until
// one prelude has filled both in this run of the program. A banner that
// fails to load ends the prelude, and the next one tries both again.
class PromotionPrelude {
public:
    PromotionPrelude(BannerControl &topBanner, BannerControl &bottomBanner)
        : m_topBanner(topBanner), m_bottomBanner(bottomBanner)
    {
    }

    void run();

    // How many preludes have filled both banners: 0 or 1.
    int bannerLoadCount() const { return m_bannerLoadCount; }

private:
    BannerControl &m_topBanner;
    BannerControl &m_bottomBanner;
    // Names the settings file on the web site and prefixes its sections.
    const QString m_productCode = QStringLiteral("kovadu");
    int m_bannerLoadCount = 0;
};
