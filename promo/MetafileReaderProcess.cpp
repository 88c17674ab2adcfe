/*
 * Draws a metafile in a separate helper process and turns what that helper prints back into a
 * QImage. readMetafileApart passes the kind as the only argument and the metafile bytes on
 * standard input, under ReaderLimits, then hands the output to decodeHelperPicture.
 * encodeHelperPicture is the helper's side of the same format: a 12-byte header and then unpadded
 * rows of premultiplied ARGB32 pixels. The two functions must stay in step.
 */
#include "promo/MetafileReaderProcess.h"

#include "common/ContainedProcess.h"
#include "common/Failure.h"
#include "promo/MetafilePicture.h"

#include <QtEndian>

#include <cstring>

namespace {

// The header is these four bytes, then width and height as little-endian 32-bit numbers, 12 bytes
// in all.
constexpr char Magic[4] = {'Q', 'V', 'P', 'R'};
constexpr qsizetype HeaderSize = 12;

// A banner's metafile draws, and the helper starts (fonts included), well
// within these bounds; a file that keeps the parser busier is given up, so
// that a hostile picture costs the reload at most the clock time below on
// top of its downloads.
const ProcessLimits ReaderLimits{
    .memoryBytes = 1024LL * 1024 * 1024,
    .cpuTime = std::chrono::seconds(1),
    .clockTime = std::chrono::milliseconds(2000),
};

} // namespace

QString metafileKindArgument(MetafileKind kind)
{
    return kind == MetafileKind::Windows ? QStringLiteral("wmf") : QStringLiteral("emf");
}

QImage readMetafileApart(MetafileKind kind, const QByteArray &bytes)
{
    const ContainedProcess::Result result =
        ContainedProcess::run(pictureReaderHelper, {metafileKindArgument(kind)}, bytes, ReaderLimits);
    // Only a helper that cannot be started gets its own message; every other ending becomes the
    // single "not valid" failure below.
    if (result.end == ContainedProcess::End::NotStarted)
        throw Failure(QStringLiteral("Cannot start the metafile reader %1").arg(pictureReaderHelper));
    // A crash, a reached limit or a nonzero exit gives a null image, just as unreadable output
    // does.
    const QImage image = result.end == ContainedProcess::End::Exited && result.exitCode == 0
        ? decodeHelperPicture(result.output)
        : QImage();
    if (image.isNull())
        throw Failure(QStringLiteral("Metafile is not valid"));
    return image;
}

QByteArray encodeHelperPicture(const QImage &image)
{
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QByteArray bytes(HeaderSize, Qt::Uninitialized);
    std::memcpy(bytes.data(), Magic, sizeof Magic);
    qToLittleEndian<quint32>(quint32(pixels.width()), bytes.data() + 4);
    qToLittleEndian<quint32>(quint32(pixels.height()), bytes.data() + 8);
    // Rows are copied one at a time, width * 4 bytes each, so no scan-line padding reaches the
    // output; a 2×3 picture gives 12 + 2*3*4 = 36 bytes.
    bytes.reserve(HeaderSize + qsizetype(pixels.width()) * pixels.height() * 4);
    for (int y = 0; y < pixels.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(pixels.constScanLine(y)), qsizetype(pixels.width()) * 4);
    return bytes;
}

QImage decodeHelperPicture(const QByteArray &bytes)
{
    if (bytes.size() < HeaderSize || std::memcmp(bytes.constData(), Magic, sizeof Magic) != 0)
        return {};
    const quint32 width = qFromLittleEndian<quint32>(bytes.constData() + 4);
    const quint32 height = qFromLittleEndian<quint32>(bytes.constData() + 8);
    // The length must match exactly. The side limit also caps the pixel data at 4096*4096*4 bytes,
    // so the size product cannot overflow.
    if (width == 0 || height == 0 || width > quint32(maxMetafilePixels) || height > quint32(maxMetafilePixels)
        || bytes.size() != HeaderSize + qsizetype(width) * height * 4)
        return {};
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    // A picture that cannot be allocated yields a null image as well.
    if (image.isNull())
        return {};
    const qsizetype rowBytes = qsizetype(width) * 4;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), bytes.constData() + HeaderSize + y * rowBytes, size_t(rowBytes));
    return image;
}
