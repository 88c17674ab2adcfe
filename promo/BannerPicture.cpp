#include "promo/BannerPicture.h"

#include "promo/MetafileReaderProcess.h"
#include "common/BoundedRead.h"
#include "common/Failure.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

// A decoded raster picture never takes more than this, whatever its header
// claims: four million pixels at four bytes a pixel, far more than a banner
// 48 pixels high can show. A GIF of a few bytes that claims a canvas of
// 65535 x 255 held the window on each of its frames, and its animation
// decodes them again and again.
constexpr int DecodedPictureMegabytes = 16;
constexpr qint64 MaxDecodedPixels = 4 * 1024 * 1024;

const QString BitmapInvalid = QStringLiteral("Bitmap image is not valid");
const QString IconInvalid = QStringLiteral("Icon image is not valid");
const QString GifInvalid = QStringLiteral("GIF image is not valid");
const QString MetafileInvalid = QStringLiteral("Metafile is not valid");

QString fileExtension(const QString &file)
{
    const QString name = QFileInfo(file).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QByteArray readWholeFile(const QString &file, const QString &invalid)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot open file \"%1\". %2")
                          .arg(QDir::toNativeSeparators(file), input.errorString()));
    if (input.size() > maxBannerFileBytes)
        throw Failure(invalid);
    const QByteArray bytes = readAtMost(input, maxBannerFileBytes);
    if (bytes.size() > maxBannerFileBytes)
        throw Failure(invalid);
    return bytes;
}

// A reader held to the one format, whatever the content looks like.
struct StrictReader {
    QBuffer buffer;
    QImageReader reader;

    StrictReader(const QByteArray &bytes, const char *format)
    {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setFormat(format);
        reader.setAutoDetectImageFormat(false);
        QImageReader::setAllocationLimit(DecodedPictureMegabytes);
    }

    QImage readFirst(const QString &invalid)
    {
        const QSize size = reader.size();
        if (size.isValid() && qint64(size.width()) * size.height() > MaxDecodedPixels)
            throw Failure(invalid);
        QImage image = reader.read();
        if (image.isNull())
            throw Failure(invalid);
        return image;
    }
};

BannerPicture stillPicture(BannerPicture::Format format, QImage image)
{
    BannerPicture picture;
    picture.format = format;
    picture.image = std::move(image);
    return picture;
}

BannerPicture readGif(const QByteArray &bytes)
{
    StrictReader probe(bytes, "gif");
    const int frames = probe.reader.imageCount();
    BannerPicture picture = stillPicture(BannerPicture::Format::Gif, probe.readFirst(GifInvalid));
    if (frames > 1) {
        auto *device = new QBuffer;
        device->setData(bytes);
        device->open(QIODevice::ReadOnly);
        picture.animation = std::make_unique<QMovie>(device, QByteArray("gif"));
        device->setParent(picture.animation.get());
        if (!picture.animation->isValid())
            throw Failure(GifInvalid);
    }
    return picture;
}

// The reader's message for content that does not suit the format, by the
// format's extension in lower case; empty for a format no reader takes.
QString invalidMessage(const QString &format)
{
    if (format == u"bmp")
        return BitmapInvalid;
    if (format == u"ico")
        return IconInvalid;
    if (format == u"wmf" || format == u"emf")
        return MetafileInvalid;
    if (format == u"gif")
        return GifInvalid;
    return {};
}

} // namespace

BannerPicture readBannerPicture(const QString &file)
{
    const QString extension = fileExtension(file);
    const QString format = extension.toLower();
    const QString invalid = invalidMessage(format);
    if (invalid.isEmpty())
        throw Failure(QStringLiteral("Unknown picture file extension (.%1)").arg(extension));
    return decodeBannerPicture(readWholeFile(file, invalid), format);
}

BannerPicture decodeBannerPicture(const QByteArray &bytes, const QString &format)
{
    using Format = BannerPicture::Format;
    if (format == u"bmp") {
        StrictReader bitmap(bytes, "bmp");
        return stillPicture(Format::Bitmap, bitmap.readFirst(BitmapInvalid));
    }
    if (format == u"ico") {
        StrictReader icon(bytes, "ico");
        return stillPicture(Format::Icon, icon.readFirst(IconInvalid));
    }
    if (format == u"wmf")
        return stillPicture(Format::Metafile, readMetafileApart(MetafileKind::Windows, bytes));
    if (format == u"emf")
        return stillPicture(Format::EnhancedMetafile, readMetafileApart(MetafileKind::Enhanced, bytes));
    if (format == u"gif")
        return readGif(bytes);
    throw Failure(QStringLiteral("Unknown picture file extension (.%1)").arg(format));
}
