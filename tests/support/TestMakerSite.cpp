// The maker's web site as the tests see it, in place of the configured one.
#include "promo/PromotionSite.h"

QString makerSiteBaseUrl()
{
    return QStringLiteral("http://www.quorvane.example/");
}
