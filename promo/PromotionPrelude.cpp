#include "promo/PromotionPrelude.h"

#include "common/Failure.h"
#include "promo/BannerLoader.h"
#include "promo/PromotionSite.h"

#include <QDeadlineTimer>
#include <QThread>

// What the downloads of one reload brought, written by the worker thread
// and read after it has ended.
struct PromotionPrelude::Downloads {
    bool fillBanners = false;
    bool topDownloaded = false;
    bool bottomDownloaded = false;
};

PromotionPrelude::PromotionPrelude(BannerControl &topBanner, BannerControl &bottomBanner,
                                   std::function<void(const QString &)> reportFailure)
    : m_topBanner(topBanner), m_bottomBanner(bottomBanner), m_reportFailure(std::move(reportFailure))
{
}

PromotionPrelude::~PromotionPrelude()
{
    if (m_worker)
        m_worker->wait();
}

void PromotionPrelude::run()
{
    if (m_downloading)
        return;
    m_downloading = true;
    auto downloads = std::make_shared<Downloads>();
    downloads->fillBanners = m_bannerLoadCount < 1;
    const QString productCode = m_productCode;
    m_worker.reset(QThread::create([downloads, productCode] {
        // The downloads of this reload share one time budget, whatever the
        // site does. The settings download's result is not used: a failed
        // one leaves the settings file of an earlier run, or none.
        const QDeadlineTimer downloadsEnd(promotionDownloadTime);
        fetchSettingsFile(productCode, downloadsEnd);
        if (downloads->fillBanners) {
            downloads->topDownloaded = downloadBannerPicture(QStringLiteral("fname1"), productCode, downloadsEnd);
            downloads->bottomDownloaded = downloadBannerPicture(QStringLiteral("fname2"), productCode, downloadsEnd);
        }
    }));
    QObject::connect(m_worker.get(), &QThread::finished, &m_receiver, [this, downloads] {
        m_worker->wait();
        m_worker.reset();
        // Still downloading while the banners take the pictures: a failure
        // report's message box lets reloads run meanwhile.
        showDownloads(*downloads);
        m_downloading = false;
    });
    m_worker->start();
}

void PromotionPrelude::showDownloads(const Downloads &downloads)
{
    if (!downloads.fillBanners)
        return;
    const bool topFilled = fillBanner(m_topBanner, QStringLiteral("fname1"), downloads.topDownloaded);
    const bool bottomFilled = fillBanner(m_bottomBanner, QStringLiteral("fname2"), downloads.bottomDownloaded);
    if (topFilled && bottomFilled)
        ++m_bannerLoadCount;
}

bool PromotionPrelude::fillBanner(BannerControl &control, const QString &key, bool downloaded)
{
    try {
        showBanner(control, key, m_productCode, downloaded);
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
