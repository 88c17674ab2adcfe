#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Metafiles are drawn by C libraries that a hostile file can crash, hang or
// make claim gigabytes, so they are drawn in a helper process of their own,
// quorvane-picture-reader, held to a few seconds and a bounded amount of
// memory. The banner sees only a picture, or the reader's usual failure.

enum class MetafileKind { Windows, Enhanced };

inline const QString pictureReaderHelper = QStringLiteral("quorvane-picture-reader");

// The picture the helper draws from `bytes`, as renderWindowsMetafile or
// renderEnhancedMetafile would draw it. Throws Failure("Metafile is not
// valid") for whatever does not end in a picture: content the libraries
// refuse, a crash, a limit reached. A missing helper is a broken install
// and says so.
QImage readMetafileApart(MetafileKind kind, const QByteArray &bytes);

// How the helper hands its picture over on its standard output: a short
// header and the premultiplied ARGB pixels.
QByteArray encodeHelperPicture(const QImage &image);
// The picture in `bytes`, or a null image when they are not one whole
// picture of at most maxMetafilePixels a side.
QImage decodeHelperPicture(const QByteArray &bytes);

// The argument that names each kind to the helper.
QString metafileKindArgument(MetafileKind kind);
