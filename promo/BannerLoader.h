#pragma once

#include "promo/BannerControl.h"

#include <QString>

// The text of a web address from its last "." to its end, the dot included,
// as long as no backslash or colon follows that dot; otherwise empty.
// Slashes do not end it, so an address whose last segment has no dot takes
// an earlier one, such as the host's. An extension holding a slash is
// empty too: it names a file beside the program and must not reach into
// another directory.
QString pictureAddressExtension(const QString &address);

// Fills one banner from the settings file beside the program: its picture,
// downloaded from the address under [{productCode}path] `key` into
// appDirectory() + key + extension, or the copy an earlier download left
// there, with the link under [{productCode}link] `key`; without either, a
// drawn placeholder linked to the maker's web site. Throws Failure when the
// picture file cannot be read; the banner's picture and link then stay as
// they were.
void loadBanner(BannerControl &control, const QString &key, const QString &productCode);
