#pragma once

#include <QString>

// Where the promotion settings come from and where they are kept.

// The maker's web site, ending in "/": where the settings file is fetched
// from, and the link of a banner that has no picture.
QString makerSiteBaseUrl();

// The directory that holds the settings file and the banner pictures,
// ending in "/": the user's cache directory for the program itself, else
// the running executable's directory.
QString appDirectory();

// Downloads the product's settings file into appDirectory() + "SetConfig.ini".
bool fetchSettingsFile(const QString &productCode);
