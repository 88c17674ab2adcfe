// The promotion prelude with which every main view reload begins.
#include "app/PromotionPrelude.h"

#include "app/MainWindow.h"
#include "promo/PromotionSite.h"
#include "promo/BannerLoader.h"
#include "ui_MainWindow.h"

int bannerLoadCount = 0;

void MainWindow::promotionPrelude()
{
    fetchSettingsFile(productCode);
    if (bannerLoadCount < 1) {
        loadBanner(*ui->topBanner, QStringLiteral("fname1"), productCode);
        loadBanner(*ui->bottomBanner, QStringLiteral("fname2"), productCode);
        ++bannerLoadCount;
    }
}
