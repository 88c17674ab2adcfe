#pragma once

#include "promo/BannerControl.h"

#include <QDeadlineTimer>
#include <QString>

// The text of a web address from its last "." to its end, the dot included,
// as long as no backslash or colon follows that dot; otherwise empty.
// Slashes do not end it, so an address whose last segment has no dot takes
// an earlier one, such as the host's ("http://host.com/banner" gives
// ".com/banner"): a name that loadBanner cannot store beside the program.
QString pictureAddressExtension(const QString &address);

// Fills one banner from the settings file beside the program: its picture,
// downloaded from the address under [{productCode}path] `key` into
// appDirectory() + key + extension, or the copy an earlier download left
// there, with the link under [{productCode}link] `key`; without either, a
// drawn placeholder linked to the maker's web site. A download still
// running at `deadline` is given up, as one that failed. Throws Failure
// when the picture file cannot be read; the banner's picture and link then
// stay as they were.
void loadBanner(BannerControl &control, const QString &key, const QString &productCode,
                QDeadlineTimer deadline);

// loadBanner in its two halves, so that the download can run beside the
// window. The first touches no widget and may run on any thread: it
// downloads the picture the settings file names for `key` and says whether
// a complete one arrived. The second fills the banner as loadBanner does,
// from that answer and the files beside the program.
bool downloadBannerPicture(const QString &key, const QString &productCode, QDeadlineTimer deadline);
void showBanner(BannerControl &control, const QString &key, const QString &productCode, bool downloaded);
