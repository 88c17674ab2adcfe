// The promotion prelude with which every main view reload begins.
#include "app/Unit1Promotion.h"

#include "app/Unit1.h"
#include "promo/Communal.h"
#include "promo/LoadBanner.h"
#include "ui_Unit1.h"

int BannerLoadCount = 0;

void TForm1::promotionPrelude()
{
    FetchSettingsFile(ProductCode);
    if (BannerLoadCount < 1) {
        LoadBanner(*ui->img1, QStringLiteral("fname1"), ProductCode);
        LoadBanner(*ui->img2, QStringLiteral("fname2"), ProductCode);
        ++BannerLoadCount;
    }
}
