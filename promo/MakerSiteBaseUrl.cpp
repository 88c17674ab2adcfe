// Alone in its file: the tests link a plain http site in its place, which
// a server on 127.0.0.1 can stand in for as the proxy. Nothing else may
// join this file, or both definitions would meet in the tests.
#include "promo/PromotionSite.h"

QString makerSiteBaseUrl()
{
    return QStringLiteral(QUORVANE_BASE_URL);
}
