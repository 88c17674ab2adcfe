#include "promo/PromotionPrelude.h"

#include "promo/BannerLoader.h"
#include "promo/PromotionSite.h"

void PromotionPrelude::run()
{
    // The download's result is not used: a failed one leaves the settings
    // file of an earlier run, or none.
    fetchSettingsFile(m_productCode);
    if (m_bannerLoadCount < 1) {
        loadBanner(m_topBanner, QStringLiteral("fname1"), m_productCode);
        loadBanner(m_bottomBanner, QStringLiteral("fname2"), m_productCode);
        ++m_bannerLoadCount;
    }
}
