#include "promo/PromotionPrelude.h"

#include "common/Failure.h"
#include "promo/BannerLoader.h"
#include "promo/PromotionSite.h"

void PromotionPrelude::run()
{
    // The download's result is not used: a failed one leaves the settings
    // file of an earlier run, or none.
    fetchSettingsFile(m_productCode);
    if (m_bannerLoadCount < 1) {
        const bool topFilled = fillBanner(m_topBanner, QStringLiteral("fname1"));
        const bool bottomFilled = fillBanner(m_bottomBanner, QStringLiteral("fname2"));
        if (topFilled && bottomFilled)
            ++m_bannerLoadCount;
    }
}

bool PromotionPrelude::fillBanner(BannerControl &control, const QString &key)
{
    try {
        loadBanner(control, key, m_productCode);
    } catch (const std::exception &failure) {
        const QString message = failureMessage(failure);
        const auto reported = m_reportedFailures.constFind(key);
        if (reported == m_reportedFailures.constEnd() || *reported != message) {
            m_reportedFailures.insert(key, message);
            m_reportFailure(message);
        }
        return false;
    }
    m_reportedFailures.remove(key);
    return true;
}
