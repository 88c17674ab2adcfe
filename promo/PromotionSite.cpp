#include "promo/PromotionSite.h"

#include "promo/Download.h"

#include <QCoreApplication>

QString makerSiteBaseUrl()
{
    return QStringLiteral(QUORVANE_BASE_URL);
}

QString appDirectory()
{
    return QCoreApplication::applicationDirPath() + u'/';
}

bool fetchSettingsFile(const QString &productCode)
{
    return downloadFile(makerSiteBaseUrl() + productCode + QStringLiteral(".rar"),
                        appDirectory() + QStringLiteral("SetConfig.ini"));
}
