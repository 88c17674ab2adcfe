#pragma once

#include "app/MainWindow.h"
#include "promo/PromotionPrelude.h"

#include <QTest>

// The banners fill in once the downloads of a reload have ended, beside the
// window. Waits for that, long enough for any download's time budget; false
// if they never ended.
inline bool bannersSettled(const MainWindow &window)
{
    return QTest::qWaitFor([&] { return !window.promotionPrelude().downloading(); }, 30000);
}
