#pragma once

#include "promo/BannerControl.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QThread;

// The promotion prelude with which every main view reload begins: the
// settings file is fetched every time, and the two banners are filled until
// one prelude has filled both in this run of the program.
//
// The downloads run on a thread of their own, so that a site that is slow
// or never answers holds neither the reload nor the window: run() returns
// at once, and the banners take the new settings and pictures in the
// caller's thread once the downloads have ended (their shared time budget
// bounds how long that takes).
//
// A banner whose picture cannot be read keeps what it showed, and its
// failure goes to `reportFailure`; the other banner goes on, for a picture
// on the web site must never keep the user from the notes. As long as a
// banner keeps failing with the same message, that message is reported once
// in the run, not at every reload.
class PromotionPrelude {
public:
    PromotionPrelude(BannerControl &topBanner, BannerControl &bottomBanner,
                     std::function<void(const QString &)> reportFailure);
    // Waits for downloads still running; their time budget bounds the wait.
    ~PromotionPrelude();

    // Starts this reload's downloads and returns. While those of an earlier
    // reload are still under way, nothing more is started: they fetch the
    // same files.
    void run();

    // True from the start of the downloads until the banners have taken
    // what they brought.
    bool downloading() const { return m_downloading; }

    // How many preludes have filled both banners: 0 or 1.
    int bannerLoadCount() const { return m_bannerLoadCount; }

private:
    struct Downloads;

    void showDownloads(const Downloads &downloads);
    // True when the banner was filled.
    bool fillBanner(BannerControl &control, const QString &key, bool downloaded);

    BannerControl &m_topBanner;
    BannerControl &m_bottomBanner;
    std::function<void(const QString &)> m_reportFailure;
    // Names the settings file on the web site and prefixes its sections.
    const QString m_productCode = QStringLiteral("kovadu");
    int m_bannerLoadCount = 0;
    // The message last reported for each banner key, until it loads.
    QHash<QString, QString> m_reportedFailures;
    bool m_downloading = false;
    // Lives in the caller's thread: the end of the downloads is handled
    // there, and never after this prelude is gone.
    QObject m_receiver;
    std::unique_ptr<QThread> m_worker;
};
