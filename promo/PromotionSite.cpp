#include "promo/PromotionSite.h"

#include "promo/Download.h"

#include <QCoreApplication>

QString appDirectory()
{
    return QCoreApplication::applicationDirPath() + u'/';
}

bool fetchSettingsFile(const QString &productCode, QDeadlineTimer deadline)
{
    return downloadFile(makerSiteBaseUrl() + productCode + QStringLiteral(".rar"),
                        appDirectory() + QStringLiteral("SetConfig.ini"),
                        DownloadLimits{.deadline = deadline});
}
