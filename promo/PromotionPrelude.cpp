#include "promo/PromotionPrelude.h"

#include "promo/BannerLoader.h"
#include "promo/PromotionSite.h"

void PromotionPrelude::run()
{
    // The downloads of this reload share one time budget, whatever the site
    // does. The settings download's result is not used: a failed one leaves
    // the settings file of an earlier run, or none.
    const QDeadlineTimer downloadsEnd(promotionDownloadTime);
    fetchSettingsFile(m_productCode, downloadsEnd);
    if (m_bannerLoadCount < 1) {
        loadBanner(m_topBanner, QStringLiteral("fname1"), m_productCode, downloadsEnd);
        loadBanner(m_bottomBanner, QStringLiteral("fname2"), m_productCode, downloadsEnd);
        ++m_bannerLoadCount;
    }
}
