#include "promo/PromotionSite.h"

#include "promo/Download.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

// The program lies in …/libexec/quorvane, installed as in the build tree; an
// installed program's directory is not its user's to write, so the program
// keeps these files in the user's cache directory: they are downloaded copies
// that the next reload fetches again, and losing them costs only the fallback
// picture. Other executables on this core (tests, benchmarks) keep them beside
// themselves, as the Windows edition does.
QString appDirectory()
{
    const QString executableDir = QCoreApplication::applicationDirPath();
    if (!executableDir.endsWith(QStringLiteral("/" QUORVANE_PROGRAM_DIR)))
        return executableDir + u'/';
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/quorvane/");
    QDir().mkpath(cache);
    return cache;
}

bool fetchSettingsFile(const QString &productCode, QDeadlineTimer deadline)
{
    return downloadFile(makerSiteBaseUrl() + productCode + QStringLiteral(".rar"),
                        appDirectory() + QStringLiteral("SetConfig.ini"),
                        DownloadLimits{.deadline = deadline});
}
