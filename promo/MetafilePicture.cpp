#include "promo/MetafilePicture.h"

#include "common/Failure.h"
#include "promo/AnsiText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPoint>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QtEndian>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string_view>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/font.h>
#include <libwmf/ipa.h>
#include <libwmf/macro.h>
#include <libwmf/svg.h>
}
#include <emf2svg.h>

namespace {

constexpr double ScreenDpi = 96.0;

[[noreturn]] void invalidMetafile()
{
    throw Failure(QStringLiteral("Metafile is not valid"));
}

template <typename T>
T readLittleEndian(const QByteArray &bytes, qsizetype offset)
{
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

// A drawing size in whole pixels, refused when empty or absurd.
QSize pixelSize(double width, double height)
{
    if (!(width >= 0.5 && height >= 0.5 && width < 1e7 && height < 1e7))
        invalidMetafile();
    return QSize(int(std::lround(width)), int(std::lround(height)));
}

// The converters copy texts of the metafile into the SVG unescaped, so its
// markup is checked before Qt reads it: well-formed, and referring to
// nothing outside itself (its own elements and inline data only).
bool isSelfContainedSvg(const QByteArray &svg)
{
    QXmlStreamReader xml(svg);
    xml.setNamespaceProcessing(false);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        for (const QXmlStreamAttribute &attribute : xml.attributes()) {
            const QStringView name = attribute.qualifiedName();
            if (name != u"href" && !name.endsWith(u":href"))
                continue;
            const QStringView target = attribute.value().trimmed();
            if (!target.startsWith(u'#') && !target.startsWith(u"data:", Qt::CaseInsensitive))
                return false;
        }
    }
    return !xml.hasError();
}

QImage renderSvg(const QByteArray &svg, QSize size)
{
    if (!isSelfContainedSvg(svg))
        invalidMetafile();
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        invalidMetafile();
    QImage image(size.boundedTo(QSize(maxMetafilePixels, maxMetafilePixels)),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        invalidMetafile();
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// The placeable header in front of a Windows metafile.
struct PlaceableHeader {
    static constexpr quint32 Key = 0x9AC6CDD7;
    static constexpr qsizetype Size = 22;
    static constexpr qsizetype MetaHeaderSize = 18;

    qint16 left, top, right, bottom;
    quint16 unitsPerInch;

    static PlaceableHeader read(const QByteArray &bytes)
    {
        if (bytes.size() < Size + MetaHeaderSize || readLittleEndian<quint32>(bytes, 0) != Key)
            invalidMetafile();
        PlaceableHeader header{readLittleEndian<qint16>(bytes, 6), readLittleEndian<qint16>(bytes, 8),
                               readLittleEndian<qint16>(bytes, 10), readLittleEndian<qint16>(bytes, 12),
                               readLittleEndian<quint16>(bytes, 14)};
        if (header.unitsPerInch == 0 || header.right <= header.left || header.bottom <= header.top)
            invalidMetafile();
        return header;
    }

    QSize pixels() const
    {
        return pixelSize((right - left) * ScreenDpi / unitsPerInch,
                         (bottom - top) * ScreenDpi / unitsPerInch);
    }

    // The frame in the player's units: points from the window origin.
    wmfD_Rect frame(QPoint windowOrigin) const
    {
        const double scale = 72.0 / unitsPerInch;
        const double x = (left - windowOrigin.x()) * scale, y = (top - windowOrigin.y()) * scale;
        return wmfD_Rect{{float(x), float(y)},
                         {float(x + (right - left) * scale), float(y + (bottom - top) * scale)}};
    }
};

// The window origin the drawing is made from: the first one a record sets,
// (0,0) when none does.
QPoint windowOrigin(const QByteArray &bytes)
{
    constexpr quint16 SetWindowOrg = 0x020B, EndOfFile = 0x0000;
    qsizetype at = PlaceableHeader::Size + PlaceableHeader::MetaHeaderSize;
    while (at + 6 <= bytes.size()) {
        const quint32 words = readLittleEndian<quint32>(bytes, at);
        const quint16 function = readLittleEndian<quint16>(bytes, at + 4);
        if (function == EndOfFile || words < 3 || words > quint32(bytes.size() - at) / 2)
            break;
        if (function == SetWindowOrg && words >= 5)
            return QPoint(readLittleEndian<qint16>(bytes, at + 8), readLittleEndian<qint16>(bytes, at + 6));
        at += qsizetype(words) * 2;
    }
    return {};
}

// The fields of the header that follows the placeable one that the
// player trusts.
struct MetaHeader {
    static constexpr qsizetype MaxRecordOffset = PlaceableHeader::Size + 12;

    // The player sets aside a buffer of the size the header gives for the
    // largest record before reading any; no record is larger than the file,
    // so a larger size is a lie that would claim gigabytes from 200 bytes.
    static void boundLargestRecord(QByteArray &bytes)
    {
        const quint32 fileWords = quint32(bytes.size() / 2);
        if (readLittleEndian<quint32>(bytes, MaxRecordOffset) > fileWords)
            qToLittleEndian<quint32>(fileWords, bytes.data() + MaxRecordOffset);
    }
};

// The code page a font's character set stands for, as Windows reads the
// text of a metafile; the default character set is the system's, which
// for this program is code page 936.
const char *textEncoding(quint8 charset)
{
    switch (charset) {
    case 0: case 2: case 77: return "CP1252";
    case 128: return "CP932";
    case 129: return "CP949";
    case 136: return "CP950";
    case 161: return "CP1253";
    case 162: return "CP1254";
    case 163: return "CP1258";
    case 177: return "CP1255";
    case 178: return "CP1256";
    case 186: return "CP1257";
    case 204: return "CP1251";
    case 222: return "CP874";
    case 238: return "CP1250";
    default: return "CP936";
    }
}

bool isDoubleByteLead(quint8 charset, unsigned char byte)
{
    switch (charset) {
    case 128: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 129: case 136: return byte >= 0x81 && byte <= 0xFE;
    default: return std::string_view(textEncoding(charset)) == "CP936" && byte >= 0x81 && byte <= 0xFE;
    }
}

QString fontText(wmfFont *font, const QByteArray &bytes)
{
    return decodeCodePageText(bytes, textEncoding(font ? WMF_FONT_CHARSET(font) : 1));
}

// The family, style and weight of the standard font the player chose, from
// its PostScript name ("Helvetica-BoldOblique").
struct SvgFont {
    QString family = QStringLiteral("Helvetica");
    bool italic = false;
    bool bold = false;

    explicit SvgFont(const char *postScriptName)
    {
        if (!postScriptName)
            return;
        const QString name = QString::fromLatin1(postScriptName);
        family = name.section(u'-', 0, 0);
        const QString style = name.section(u'-', 1);
        italic = style.contains(QLatin1String("Italic")) || style.contains(QLatin1String("Oblique"));
        bold = style.contains(QLatin1String("Bold"));
    }
};

// Text as SVG character data: markup escaped, and the characters XML cannot
// hold at all left out.
QByteArray svgCharacterData(const QString &text)
{
    QString kept;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            continue;
        kept += c;
    }
    return kept.toHtmlEscaped().replace(u'\'', QLatin1String("&#39;")).toUtf8();
}

// Text drawn through our own hands: the player's SVG output copies a
// metafile's text bytes unescaped and in their own code page, and its font
// engine knows no glyph outside Latin text, which fails the whole playback
// when a string holds none it knows. Widths come from Qt's fonts (which
// need a QGuiApplication) and text is written as escaped UTF-8.
class MetafileText {
public:
    explicit MetafileText(wmfAPI *api)
    {
        api->user_data = this;
        static_cast<wmfFontData *>(api->font_data)->stringwidth = &MetafileText::stringWidth;
        static_cast<wmfFunctionReference *>(api->function_reference)->draw_text = &MetafileText::drawText;
    }

private:
    static MetafileText &of(wmfAPI *api) { return *static_cast<MetafileText *>(api->user_data); }

    // The width of `text` at a size of one point, in points.
    static float stringWidth(wmfAPI *, wmfFont *font, char *text)
    {
        QFont measured(SvgFont(WMF_FONT_PSNAME(font)).family);
        measured.setPixelSize(100);
        const QString decoded = fontText(font, QByteArray(text));
        return float(QFontMetricsF(measured).horizontalAdvance(decoded.isEmpty() ? QStringLiteral("x") : decoded)
                     / 100.0);
    }

    // The player hands over text drawn with a spacing array one byte at a
    // time: a double-byte character's lead byte waits for its trail byte,
    // and the pair is drawn where the lead byte would have been. What the
    // lead byte needs is kept by value: the player's device context and
    // font may be gone by the next call.
    static void drawText(wmfAPI *api, wmfDrawText_t *text)
    {
        MetafileText &self = of(api);
        wmfFont *font = WMF_DC_FONT(text->dc);
        const quint8 charset = font ? WMF_FONT_CHARSET(font) : 1;
        const QByteArray bytes(text->str);
        if (!self.m_lead.isEmpty()) {
            const QByteArray pair = self.m_lead + bytes;
            self.m_lead.clear();
            if (bytes.size() == 1)
                return write(api, self.m_leadTag, decodeCodePageText(pair, textEncoding(self.m_leadCharset)));
        }
        const QByteArray tag = openingTag(api, *text);
        if (tag.isEmpty())
            return;
        if (bytes.size() == 1 && isDoubleByteLead(charset, static_cast<unsigned char>(bytes[0]))) {
            self.m_lead = bytes;
            self.m_leadTag = tag;
            self.m_leadCharset = charset;
            return;
        }
        write(api, tag, fontText(font, bytes));
    }

    // The text element's start: where, in what font and colour. Empty when
    // the device has nothing to draw on.
    static QByteArray openingTag(wmfAPI *api, const wmfDrawText_t &text)
    {
        const wmf_svg_t *device = WMF_SVG_GetData(api);
        wmfFont *font = WMF_DC_FONT(text.dc);
        const double frameWidth = double(device->bbox.BR.x) - device->bbox.TL.x;
        const double frameHeight = double(device->bbox.BR.y) - device->bbox.TL.y;
        if (!device->out || !font || frameWidth <= 0 || frameHeight <= 0)
            return {};
        const double x = (text.pt.x - device->bbox.TL.x) / frameWidth * device->width;
        const double y = (text.pt.y - device->bbox.TL.y) / frameHeight * device->height;
        const double size = text.font_height / frameHeight * device->height;
        const double angle = -WMF_TEXT_ANGLE(font);
        const SvgFont svgFont(WMF_FONT_PSNAME(font));
        const wmfRGB *colour = WMF_DC_TEXTCOLOR(text.dc);
        return QStringLiteral("<text x=\"0\" y=\"0\" xml:space=\"preserve\" style=\"font-family:%1; "
                              "font-style:%2; font-weight:%3; font-size:%4; fill:rgb(%5,%6,%7)\" "
                              "transform=\"matrix(%8 %9 %10 %11 %12 %13)\">")
            .arg(svgFont.family.toHtmlEscaped(), svgFont.italic ? QStringLiteral("italic") : QStringLiteral("normal"),
                 svgFont.bold ? QStringLiteral("bold") : QStringLiteral("normal"))
            .arg(size)
            .arg(colour->r).arg(colour->g).arg(colour->b)
            .arg(std::cos(angle)).arg(std::sin(angle)).arg(-std::sin(angle)).arg(std::cos(angle))
            .arg(x).arg(y)
            .toUtf8();
    }

    static void write(wmfAPI *api, const QByteArray &openingTag, const QString &text)
    {
        const QByteArray element = openingTag + svgCharacterData(text) + "</text>\n";
        // Straight to the stream: its formatted print reuses its argument
        // list when a text outgrows its buffer.
        wmfStream *out = WMF_SVG_GetData(api)->out;
        out->sputs(const_cast<char *>(element.constData()), out->context);
    }

    QByteArray m_lead;
    QByteArray m_leadTag;
    quint8 m_leadCharset = 1;
};

struct WmfApiDeleter {
    void operator()(wmfAPI *api) const { wmf_api_destroy(api); }
};

QByteArray windowsMetafileToSvg(QByteArray bytes, const PlaceableHeader &header)
{
    MetaHeader::boundLargestRecord(bytes);
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL
                                | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI *created = nullptr;
    if (wmf_api_create(&created, flags, &options) != wmf_E_None) {
        if (created)
            wmf_api_destroy(created);
        invalidMetafile();
    }
    std::unique_ptr<wmfAPI, WmfApiDeleter> api(created);
    MetafileText textDrawing(api.get());

    // The player reads the bytes in place; they outlive it here.
    auto *data = reinterpret_cast<unsigned char *>(const_cast<char *>(bytes.constData()));
    wmfD_Rect scanned;
    if (wmf_mem_open(api.get(), data, long(bytes.size())) != wmf_E_None
        || wmf_scan(api.get(), 0, &scanned) != wmf_E_None)
        invalidMetafile();

    // The picture is the header's frame, not the box the drawing happens
    // to cover, so that its margins stay where they were drawn. The player
    // measures from the window origin where the header does not.
    wmf_svg_t *device = WMF_SVG_GetData(api.get());
    const QSize pixels = header.pixels();
    wmfD_Rect frame = header.frame(windowOrigin(bytes));
    device->out = wmf_stream_create(api.get(), nullptr);
    device->bbox = frame;
    device->width = unsigned(pixels.width());
    device->height = unsigned(pixels.height());
    device->flags |= WMF_SVG_INLINE_IMAGES;  // never image files on the side
    if (!device->out)
        invalidMetafile();
    const wmf_error_t played = wmf_play(api.get(), 0, &frame);

    // The text belongs to the player and goes with it.
    char *text = nullptr;
    unsigned long length = 0;
    wmf_stream_destroy(api.get(), device->out, &text, &length);
    if (played != wmf_E_None || !text)
        invalidMetafile();
    return QByteArray(text, qsizetype(length));
}

// The fields of an enhanced metafile's header record that size it.
struct EnhancedHeader {
    static constexpr quint32 HeaderType = 1;
    static constexpr quint32 Signature = 0x464D4520;  // " EMF"
    static constexpr qsizetype MinSize = 88;

    qint32 frameLeft, frameTop, frameRight, frameBottom;  // hundredths of a millimetre
    qint32 devicePixels, deviceMillimetres;              // horizontal, reference device

    static EnhancedHeader read(const QByteArray &bytes)
    {
        if (bytes.size() < MinSize || readLittleEndian<quint32>(bytes, 0) != HeaderType
            || readLittleEndian<quint32>(bytes, 40) != Signature)
            invalidMetafile();
        const quint32 recordSize = readLittleEndian<quint32>(bytes, 4);
        if (recordSize < MinSize || recordSize > quint64(bytes.size()))
            invalidMetafile();
        EnhancedHeader header{readLittleEndian<qint32>(bytes, 24), readLittleEndian<qint32>(bytes, 28),
                              readLittleEndian<qint32>(bytes, 32), readLittleEndian<qint32>(bytes, 36),
                              readLittleEndian<qint32>(bytes, 72), readLittleEndian<qint32>(bytes, 80)};
        if (header.frameRight <= header.frameLeft || header.frameBottom <= header.frameTop)
            invalidMetafile();
        return header;
    }

    QSize pixels() const
    {
        // A reference device that does not say its size is taken as a screen.
        const double pixelsPerHundredthMm = devicePixels > 0 && deviceMillimetres > 0
            ? double(devicePixels) / (100.0 * deviceMillimetres)
            : ScreenDpi / 2540.0;
        return pixelSize((double(frameRight) - frameLeft) * pixelsPerHundredthMm,
                         (double(frameBottom) - frameTop) * pixelsPerHundredthMm);
    }
};

QByteArray enhancedMetafileToSvg(QByteArray bytes, QSize pixels)
{
    generatorOptions options{};
    options.nameSpace = nullptr;
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    options.imgWidth = pixels.width();
    options.imgHeight = pixels.height();
    char *text = nullptr;
    size_t length = 0;
    const int converted = emf2svg(bytes.data(), size_t(bytes.size()), &text, &length, &options);
    const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    if (converted != 1 || !text)
        invalidMetafile();
    return QByteArray(text, qsizetype(length));
}

} // namespace

QImage renderWindowsMetafile(const QByteArray &bytes)
{
    const PlaceableHeader header = PlaceableHeader::read(bytes);
    return renderSvg(windowsMetafileToSvg(bytes, header), header.pixels());
}

QImage renderEnhancedMetafile(const QByteArray &bytes)
{
    const EnhancedHeader header = EnhancedHeader::read(bytes);
    const QSize pixels = header.pixels();
    return renderSvg(enhancedMetafileToSvg(bytes, pixels), pixels);
}
