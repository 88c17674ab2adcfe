#pragma once

#include <QByteArray>
#include <QImage>

// Metafiles are drawn through SVG: each is converted by its library and the
// SVG rendered by Qt at the metafile's own size (96 pixels to the inch),
// on a transparent background. A picture larger than maxMetafilePixels on
// a side keeps only its top-left part, which is all a banner can show.
// Both throw Failure("Metafile is not valid") for content they cannot draw.

inline constexpr int maxMetafilePixels = 4096;

// A Windows metafile with its placeable header, which gives its size.
QImage renderWindowsMetafile(const QByteArray &bytes);

// An enhanced metafile, sized by its frame on its reference device.
QImage renderEnhancedMetafile(const QByteArray &bytes);
