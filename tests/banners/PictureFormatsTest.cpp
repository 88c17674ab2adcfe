// The picture readers behind a banner, chosen by the file's extension.
#include "tests/banners/BannerFiles.h"

#include "common/Failure.h"
#include "promo/BannerPicture.h"
#include "promo/MetafilePicture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

QString fileWith(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    // The QFile closes when it goes out of scope at the return, so the bytes are written before a
    // reader opens the path.
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

QString failureOf(const QString &file)
{
    // Turns a thrown Failure into its message and a successful read into "(read)".
    try {
        readBannerPicture(file);
    } catch (const Failure &failure) {
        return failure.message();
    }
    return QStringLiteral("(read)");
}

QImage halvesOf(QSize size, QColor left, QColor right)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(left);
    // The right colour starts at width / 2 and covers the remaining width. For a width of 6,
    // columns 0–2 get left and 3–5 get right; for a width of 5, the right part starts at column 2
    // and is 3 wide.
    QPainter(&image).fillRect(size.width() / 2, 0, size.width() - size.width() / 2,
                              size.height(), right);
    return image;
}

QByteArray pngFile()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // An 8 x 8 PNG encoded in memory. No reader here accepts the .png extension, and it is also
    // used as content wrongly named .bmp.
    halvesOf(QSize(8, 8), Qt::red, Qt::blue).save(&buffer, "PNG");
    return bytes;
}

// A bitmap header that claims an enormous picture over a few bytes.
QByteArray hugeBitmapHeader()
{
    QByteArray bytes = bitmapFile(halvesOf(QSize(2, 2), Qt::red, Qt::blue));
    // Two header fields are overwritten with 100000 while the pixel data stays that of a 2 x 2
    // picture, so a reader that trusted the header would need far more memory than the file holds.
    qToLittleEndian<qint32>(100000, bytes.data() + 18);
    qToLittleEndian<qint32>(100000, bytes.data() + 22);
    return bytes;
}

// A canvas of 65535 x 255: sixteen million pixels, each frame of which held
// the window while it was decoded.
QByteArray vastGifScreen()
{
    QByteArray bytes = gifFile(QSize(2, 1), {{0, 1}, {1, 0}});
    // Two 16-bit fields of the GIF header are set to 65535 and 255. Their product, 16,711,425, is
    // the pixel count the comment above gives, while the frames remain 2 x 1.
    qToLittleEndian<quint16>(65535, bytes.data() + 6);
    qToLittleEndian<quint16>(255, bytes.data() + 8);
    return bytes;
}

QByteArray hugeGifScreen()
{
    QByteArray bytes = gifFile(QSize(2, 1), {{0, 1}});
    // Like vastGifScreen but with one frame and 60000 x 60000, that is 3.6 billion pixels.
    qToLittleEndian<quint16>(60000, bytes.data() + 6);
    qToLittleEndian<quint16>(60000, bytes.data() + 8);
    return bytes;
}

// A metafile whose header claims a largest record of three gigabytes, which
// the player would set aside before reading a record.
QByteArray metafileClaimingAHugeRecord()
{
    QByteArray bytes = windowsMetafile(Qt::red);
    // Only the header's claim changes. The "MetafileClaimingAHugeRecord" case expects the picture
    // to read and draw normally despite it.
    qToLittleEndian<quint32>(0x60000000, bytes.data() + 22 + 12);
    return bytes;
}

struct PixelCheck {
    QPoint at;
    // An invalid QColor is compared by alpha only, so any colour with alpha 0 passes.
    QColor colour;  // an invalid colour stands for a transparent pixel
};

struct ReadableCase {
    const char *name;
    QString fileName;
    QByteArray content;
    BannerPicture::Format format;
    QSize size;
    // The points to sample and the colour expected at each.
    QList<PixelCheck> pixels;
};

void PrintTo(const ReadableCase &c, std::ostream *out) { *out << c.name; }

class ReadablePicture : public testing::TestWithParam<ReadableCase> {};

TEST_P(ReadablePicture, IsReadAtItsOwnSize)
{
    const ReadableCase &c = GetParam();
    QTemporaryDir dir;
    // Every case here is a single picture, so no animation is expected, and the image must have
    // the file's own size.
    const BannerPicture picture = readBannerPicture(fileWith(dir, c.fileName, c.content));
    EXPECT_EQ(picture.format, c.format);
    EXPECT_EQ(picture.animation, nullptr);
    // ASSERT stops the case on a wrong size, so the pixel checks never sample outside the image.
    ASSERT_EQ(picture.image.size(), c.size);
    for (const PixelCheck &check : c.pixels) {
        const QColor actual = picture.image.pixelColor(check.at);
        if (check.colour.isValid())
            EXPECT_EQ(actual.rgba(), check.colour.rgba()) << "at " << check.at.x() << "," << check.at.y();
        else
            EXPECT_EQ(actual.alpha(), 0) << "at " << check.at.x() << "," << check.at.y();
    }
}

// 16 x 16 and transparent, with a green square over 4..11 on both axes. (8, 8) is green and (1, 1)
// is transparent. It is also reused as bitmap content in failure cases.
const QImage GreenIcon = [] {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(4, 4, 8, 8, Qt::green);
    return image;
}();

// Every metafile reads as 60 x 30, whether drawn at the origin, at (200, 100) or without window
// records. (3, 3) and (56, 27) fall in its transparent margins. In gifFile, index 0 is red, 1 blue
// and 2 green: the 4 x 2 frame has indexes 0 0 1 1 on row 0, so (3, 0) is blue, and 2 2 3 3 on row
// 1, so (1, 1) is green.
INSTANTIATE_TEST_SUITE_P(
    Formats, ReadablePicture,
    testing::Values(
        ReadableCase{"Bitmap", "p.bmp", bitmapFile(halvesOf(QSize(6, 4), Qt::red, Qt::blue)),
                     BannerPicture::Format::Bitmap, QSize(6, 4),
                     {{QPoint(1, 1), Qt::red}, {QPoint(4, 2), Qt::blue}}},
        ReadableCase{"BitmapUpperCase", "p.BMP", bitmapFile(halvesOf(QSize(6, 4), Qt::red, Qt::blue)),
                     BannerPicture::Format::Bitmap, QSize(6, 4), {{QPoint(5, 3), Qt::blue}}},
        ReadableCase{"Icon", "p.ico", iconFile(GreenIcon), BannerPicture::Format::Icon, QSize(16, 16),
                     {{QPoint(8, 8), Qt::green}, {QPoint(1, 1), QColor()}}},
        // The frame is kept: the drawing's margins stay transparent.
        ReadableCase{"Metafile", "p.wmf", windowsMetafile(Qt::red), BannerPicture::Format::Metafile,
                     QSize(60, 30), {{QPoint(30, 15), Qt::red}, {QPoint(3, 3), QColor()},
                                     {QPoint(56, 27), QColor()}}},
        ReadableCase{"MetafileAwayFromTheOrigin", "p.Wmf", windowsMetafile(Qt::blue, QPoint(200, 100)),
                     BannerPicture::Format::Metafile, QSize(60, 30),
                     {{QPoint(30, 15), Qt::blue}, {QPoint(3, 3), QColor()}}},
        ReadableCase{"MetafileWithoutWindowRecords", "p.wmf",
                     windowsMetafile(Qt::blue, QPoint(200, 100), WindowRecords::None),
                     BannerPicture::Format::Metafile, QSize(60, 30),
                     {{QPoint(30, 15), Qt::blue}, {QPoint(3, 3), QColor()}}},
        ReadableCase{"MetafileClaimingAHugeRecord", "p.wmf", metafileClaimingAHugeRecord(),
                     BannerPicture::Format::Metafile, QSize(60, 30), {{QPoint(30, 15), Qt::red}}},
        ReadableCase{"EnhancedMetafile", "p.emf", enhancedMetafile(Qt::green),
                     BannerPicture::Format::EnhancedMetafile, QSize(60, 30),
                     {{QPoint(30, 15), Qt::green}, {QPoint(3, 3), QColor()}, {QPoint(56, 27), QColor()}}},
        ReadableCase{"GifOfOneFrame", "p.gif", gifFile(QSize(4, 2), {{0, 0, 1, 1, 2, 2, 3, 3}}),
                     BannerPicture::Format::Gif, QSize(4, 2),
                     {{QPoint(0, 0), Qt::red}, {QPoint(3, 0), Qt::blue}, {QPoint(1, 1), Qt::green}}},
        ReadableCase{"GifUpperCase", "p.GIF", gifFile(QSize(2, 1), {{1, 0}}), BannerPicture::Format::Gif,
                     QSize(2, 1), {{QPoint(0, 0), Qt::blue}}}),
    [](const testing::TestParamInfo<ReadableCase> &info) { return std::string(info.param.name); });

TEST(GifOfSeveralFrames, ComesWithItsAnimation)
{
    QTemporaryDir dir;
    const BannerPicture picture =
        readBannerPicture(fileWith(dir, "p.gif", gifFile(QSize(2, 2), {{0, 0, 0, 0}, {1, 1, 1, 1}})));
    EXPECT_EQ(picture.format, BannerPicture::Format::Gif);
    ASSERT_NE(picture.animation, nullptr);
    EXPECT_TRUE(picture.animation->isValid());
    EXPECT_EQ(picture.animation->frameCount(), 2);
    // The still image is the first frame, so (0, 0) is red.
    EXPECT_EQ(picture.image.pixelColor(0, 0), QColor(Qt::red));
}

// Text in a metafile is drawn whatever it holds: the characters SVG markup
// gives a meaning, letters outside ASCII, Chinese in the GBK character set,
// and each of them written a byte at a time with a spacing array.
struct TextCase {
    const char *name;
    // Passed to windowsMetafileWithText as raw bytes with charset, which selects how the reader
    // interprets them.
    QByteArray text;  // in the code page of the font's character set
    quint8 charset;
    // Plain or WithSpacing selects how the text record is written: the WithSpacing form carries a
    // spacing array.
    TextRecord record;
};

void PrintTo(const TextCase &c, std::ostream *out) { *out << c.name; }

class MetafileText : public testing::TestWithParam<TextCase> {};

TEST_P(MetafileText, IsDrawn)
{
    const TextCase &c = GetParam();
    QTemporaryDir dir;
    const BannerPicture picture =
        readBannerPicture(fileWith(dir, "p.wmf", windowsMetafileWithText(c.text, c.charset, c.record)));
    // Every text metafile reads as 240 x 40. The image is saved to the temp directory under the
    // case's name so it can be looked at.
    ASSERT_EQ(picture.image.size(), QSize(240, 40));
    picture.image.save(QDir::temp().filePath(QStringLiteral("quorvane-metafile-text-%1.png").arg(c.name)));

    // The text's red, between the left margin and where four characters of
    // its size end at the most.
    int red = 0;
    int right = 0;
    // Counts clearly red pixels and remembers the rightmost of them.
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 240; ++x) {
            const QColor colour = picture.image.pixelColor(x, y);
            if (colour.red() > 200 && colour.green() < 90 && colour.blue() < 90) {
                ++red;
                right = std::max(right, x);
            }
        }
    }
    // More than 40 red pixels means glyphs were drawn. A rightmost red pixel past x = 8 + 16 = 24
    // means the text reaches beyond its first glyph. The white pixel at (230, 35) shows the
    // background was painted and not covered.
    EXPECT_GT(red, 40);
    EXPECT_GT(right, 8 + 16);
    EXPECT_EQ(picture.image.pixelColor(230, 35), QColor(Qt::white));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MetafileText,
    testing::Values(TextCase{"Ampersand", "R&D", 0, TextRecord::Plain},
                    TextCase{"LessThan", "a<b>\"c'", 0, TextRecord::Plain},
                    TextCase{"Accent", "caf\xE9", 0, TextRecord::Plain},
                    TextCase{"AccentAlone", "\xE9\xE9", 0, TextRecord::Plain},
                    TextCase{"Chinese", "\xD6\xD0\xCE\xC4\xB9\xE3\xB8\xE6", 134, TextRecord::Plain},
                    TextCase{"ChineseBySpacing", "\xD6\xD0\xCE\xC4\xB9\xE3\xB8\xE6", 134,
                             TextRecord::WithSpacing},
                    TextCase{"ChineseInTheDefaultSet", "R&D \xD6\xD0\xCE\xC4", 1, TextRecord::Plain},
                    TextCase{"ControlCharacters", "a\x01\x02b", 0, TextRecord::WithSpacing}),
    [](const testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

struct UnreadableCase {
    const char *name;
    QString fileName;
    QByteArray content;
    QString message;
};

void PrintTo(const UnreadableCase &c, std::ostream *out) { *out << c.name; }

class UnreadablePicture : public testing::TestWithParam<UnreadableCase> {};

// The message must match exactly, so a case fails if the wrong reader runs or a different Failure
// is thrown.
TEST_P(UnreadablePicture, FailsWithTheReadersMessage)
{
    QTemporaryDir dir;
    EXPECT_EQ(failureOf(fileWith(dir, GetParam().fileName, GetParam().content)), GetParam().message);
}

const QString BitmapInvalid = QStringLiteral("Bitmap image is not valid");
const QString IconInvalid = QStringLiteral("Icon image is not valid");
const QString GifInvalid = QStringLiteral("GIF image is not valid");
const QString MetafileInvalid = QStringLiteral("Metafile is not valid");

// The reader is chosen by extension alone, and the extension's case is kept in the message. A file
// with no extension reports "(.)", and a name with a query reports ".gif?v=2". Content that does
// not match its extension fails in the reader that the extension picks: a PNG named .bmp fails as
// a bitmap, a standard metafile named .emf fails as a metafile.
INSTANTIATE_TEST_SUITE_P(
    Content, UnreadablePicture,
    testing::Values(
        UnreadableCase{"Png", "p.png", pngFile(), "Unknown picture file extension (.png)"},
        UnreadableCase{"Jpg", "p.jpg", "\xFF\xD8\xFF", "Unknown picture file extension (.jpg)"},
        UnreadableCase{"CaseOfTheExtensionKept", "p.JPEG", "", "Unknown picture file extension (.JPEG)"},
        UnreadableCase{"NoExtension", "fname1", bitmapFile(GreenIcon), "Unknown picture file extension (.)"},
        UnreadableCase{"Query", "p.gif?v=2", gifFile(QSize(1, 1), {{0}}),
                       "Unknown picture file extension (.gif?v=2)"},
        UnreadableCase{"TextAsBitmap", "p.bmp", "not a picture", BitmapInvalid},
        UnreadableCase{"EmptyBitmap", "p.bmp", "", BitmapInvalid},
        UnreadableCase{"PngAsBitmap", "p.bmp", pngFile(), BitmapInvalid},
        UnreadableCase{"EnormousBitmap", "p.bmp", hugeBitmapHeader(), BitmapInvalid},
        UnreadableCase{"TextAsIcon", "p.ico", "not a picture", IconInvalid},
        UnreadableCase{"BitmapAsIcon", "p.ico", bitmapFile(GreenIcon), IconInvalid},
        UnreadableCase{"TextAsGif", "p.gif", "GIF89a but nothing more", GifInvalid},
        UnreadableCase{"BitmapAsGif", "p.gif", bitmapFile(GreenIcon), GifInvalid},
        UnreadableCase{"EnormousGif", "p.gif", hugeGifScreen(), GifInvalid},
        UnreadableCase{"VastGif", "p.gif", vastGifScreen(), GifInvalid},
        UnreadableCase{"TextAsMetafile", "p.wmf", "not a picture", MetafileInvalid},
        UnreadableCase{"EnhancedAsMetafile", "p.wmf", enhancedMetafile(Qt::red), MetafileInvalid},
        UnreadableCase{"MetafileCutShort", "p.wmf", windowsMetafile(Qt::red).left(30), MetafileInvalid},
        UnreadableCase{"TextAsEnhancedMetafile", "p.emf", "not a picture", MetafileInvalid},
        UnreadableCase{"MetafileAsEnhanced", "p.emf", windowsMetafile(Qt::red), MetafileInvalid},
        UnreadableCase{"EnhancedCutShort", "p.emf", enhancedMetafile(Qt::red).left(60), MetafileInvalid}),
    [](const testing::TestParamInfo<UnreadableCase> &info) { return std::string(info.param.name); });

TEST(PictureFile, ThatIsMissingFailsWithItsName)
{
    QTemporaryDir dir;
    // The message starts with the path in quotes. Only that start is compared, so any text after
    // it is not checked.
    EXPECT_TRUE(failureOf(dir.filePath("fname1.bmp")).startsWith("Cannot open file \"" + dir.filePath("fname1.bmp") + "\""));
}

// Bytes changed at random in every format: each either reads or fails with
// the reader's message, and the program goes on. A metafile's reader runs in
// a helper process, whose start costs more than the drawing: every damaged
// metafile is drawn here, in the test's process, by the code the helper
// runs, so that a crash would end the test, and one in twenty also goes
// through the helper as a banner reads it.
TEST(DamagedPictures, FailWithoutCrashing)
{
    QTemporaryDir dir;
    const QList<std::pair<QString, QByteArray>> originals = {
        {"p.bmp", bitmapFile(halvesOf(QSize(6, 4), Qt::red, Qt::blue))},
        {"p.ico", iconFile(GreenIcon)},
        {"p.gif", gifFile(QSize(2, 2), {{0, 1, 2, 3}, {3, 2, 1, 0}})},
        {"p.wmf", windowsMetafile(Qt::red)},
        {"p.emf", enhancedMetafile(Qt::green)}};
    // No "Unknown extension" message is listed, because every name here has a known extension.
    const QStringList messages = {BitmapInvalid, IconInvalid, GifInvalid, MetafileInvalid};
    // Names ending "wmf" go to renderWindowsMetafile and the rest to renderEnhancedMetafile. Only
    // metafiles are passed here.
    const auto drawnHere = [](const QString &name, const QByteArray &bytes) {
        try {
            (name.endsWith(u"wmf") ? renderWindowsMetafile : renderEnhancedMetafile)(bytes);
        } catch (const Failure &failure) {
            return failure.message();
        }
        return QStringLiteral("(read)");
    };
    quint32 seed = 7;
    // A linear congruential generator with a fixed seed of 7, so the damage is the same on every
    // run. The comma expression stores the new seed and then returns its top 24 bits.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (const auto &[name, original] : originals) {
        // "mf" matches both .wmf and .emf.
        const bool metafile = name.endsWith(u"mf");
        for (int round = 0; round < 200; ++round) {
            QByteArray damaged = original;
            // Four bytes are overwritten at positions next() % size. A position can be hit twice,
            // and a byte may be given its old value.
            for (int n = 0; n < 4; ++n)
                damaged[qsizetype(next() % damaged.size())] = char(next());
            if (metafile) {
                const QString message = drawnHere(name, damaged);
                EXPECT_TRUE(message == "(read)" || message == MetafileInvalid) << qPrintable(message);
                // Only rounds 0, 20, …, 180 (10 of the 200 for each metafile) also go through
                // readBannerPicture. Bitmaps, icons and GIFs go through it every round.
                if (round % 20 != 0)
                    continue;
            }
            const QString message = failureOf(fileWith(dir, name, damaged));
            EXPECT_TRUE(message == "(read)" || messages.contains(message)) << qPrintable(message);
        }
    }
}

} // namespace
