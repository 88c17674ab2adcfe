#pragma once

#include <QImage>
#include <QMovie>
#include <QString>

#include <memory>

// A banner's picture as read from its file: a still image, or for a GIF of
// several frames also the animation that plays it.
struct BannerPicture {
    enum class Format { Bitmap, Icon, Metafile, EnhancedMetafile, Gif };

    Format format = Format::Bitmap;
    QImage image;                       // the still picture, or the first frame
    std::unique_ptr<QMovie> animation;  // not started; null unless several frames
};

// The largest picture file that is read at all; a downloaded picture is
// capped at the same size.
inline constexpr qint64 maxBannerFileBytes = 16 * 1024 * 1024;

// Reads the whole of `file` as the format its extension names, without
// regard to case: bmp, ico, wmf, emf or gif. Throws Failure with
// "Unknown picture file extension (.{ext})" for any other extension, and
// with the reader's message when the content does not suit the extension.
BannerPicture readBannerPicture(const QString &file);

// The same for content already read, in `format`: one of the extensions
// above in lower case.
BannerPicture decodeBannerPicture(const QByteArray &bytes, const QString &format);
