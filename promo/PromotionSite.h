#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <chrono>

// Where the promotion settings come from and where they are kept.

// The maker's web site, ending in "/": where the settings file is fetched
// from, and the link of a banner that has no picture.
QString makerSiteBaseUrl();

// The directory that holds the settings file and the banner pictures,
// ending in "/": the user's cache directory for the program itself, else
// the running executable's directory.
QString appDirectory();

// How long the downloads that begin one reload of the main view may hold
// the window together: the settings file and the banner pictures share it,
// so that a slow or hostile site costs every reload at most this.
inline constexpr std::chrono::milliseconds promotionDownloadTime{3000};

// Downloads the product's settings file into appDirectory() +
// "SetConfig.ini", giving up by `deadline`.
bool fetchSettingsFile(const QString &productCode, QDeadlineTimer deadline);
