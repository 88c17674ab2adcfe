#include "promo/PromotionPrelude.h"

#include "common/Failure.h"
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
        const bool topFilled = fillBanner(m_topBanner, QStringLiteral("fname1"), downloadsEnd);
        const bool bottomFilled = fillBanner(m_bottomBanner, QStringLiteral("fname2"), downloadsEnd);
        if (topFilled && bottomFilled)
            ++m_bannerLoadCount;
    }
}

bool PromotionPrelude::fillBanner(BannerControl &control, const QString &key, QDeadlineTimer deadline)
{
    try {
        loadBanner(control, key, m_productCode, deadline);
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
