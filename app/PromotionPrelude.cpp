// The promotion prelude with which every main view reload begins.
#include "app/PromotionPrelude.h"

#include "app/MainWindow.h"
#include "promo/PromotionSite.h"
#include "promo/BannerLoader.h"
#include "ui_MainWindow.h"

int bannerLoadCount = 0;

void MainWindow::promotionPrelude()
{
    // The downloads of this reload share one time budget, whatever the site does.
    const QDeadlineTimer downloadsEnd(promotionDownloadTime);
    fetchSettingsFile(productCode, downloadsEnd);
    if (bannerLoadCount < 1) {
        loadBanner(*ui->topBanner, QStringLiteral("fname1"), productCode, downloadsEnd);
        loadBanner(*ui->bottomBanner, QStringLiteral("fname2"), productCode, downloadsEnd);
        ++bannerLoadCount;
    }
}
