/*
 * Builds in memory the picture and settings files that banner tests hand the program, so each test
 * shows its input in code. Raster formats go through Qt's image writers, while GIF, Windows
 * metafile and enhanced metafile bytes are assembled with LittleEndianBytes. The metafile builders
 * write their records first, so the header can state their size, largest record and count.
 * ProgramDirectoryFiles takes a lock shared by processes running from the same directory and
 * clears the matching files when made and again when destroyed. The settings helpers write banner
 * entries through accessSetting and can return the resulting file's text.
 */
#include "tests/banners/BannerFiles.h"

#include "promo/PromotionSite.h"
#include "promo/SettingsAccess.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

// Little-endian record writer for the metafiles.
struct LittleEndianBytes {
    // Grows in call order; u16 and u32 only ever append.
    QByteArray bytes;
    // Keeps the low 16 bits: -24 is written as 0xFFE8.
    void u16(int value)
    {
        char raw[2];
        qToLittleEndian<quint16>(quint16(value), raw);
        bytes.append(raw, 2);
    }
    void u32(quint32 value)
    {
        char raw[4];
        qToLittleEndian<quint32>(value, raw);
        bytes.append(raw, 4);
    }
};

quint32 colourRef(QColor colour)
{
    // Red in the low byte, then green, then blue: pure blue gives 0x00FF0000.
    return quint32(colour.red()) | quint32(colour.green()) << 8 | quint32(colour.blue()) << 16;
}

// LZW data that never grows its table: a clear code before every pixel,
// so every code keeps the width of the first.
QByteArray gifImageData(const QList<int> &pixels)
{
    // A minimum code size of 2 makes the clear code 4 and the end code 5, with codes one bit
    // wider, 3.
    constexpr int MinCodeSize = 2, Clear = 4, End = 5, CodeBits = 3;
    QByteArray packed;
    quint32 accumulator = 0;
    int bits = 0;
    // Codes are packed lowest bit first: clear 4 then pixel 1 gives 4 | 1 << 3 = 12 in six bits,
    // and the next clear makes 268 in nine bits, so byte 0x0C goes out and one bit waits.
    auto put = [&](int code) {
        accumulator |= quint32(code) << bits;
        bits += CodeBits;
        while (bits >= 8) {
            packed.append(char(accumulator & 0xFF));
            accumulator >>= 8;
            bits -= 8;
        }
    };
    // A clear before each pixel means the decoder never adds a table entry, so every code stays 3
    // bits; indices must be 0 to 3.
    for (const int index : pixels) {
        put(Clear);
        put(index);
    }
    put(End);
    // Flushes the last partial byte with its unused high bits zero.
    if (bits > 0)
        packed.append(char(accumulator & 0xFF));

    QByteArray data(1, char(MinCodeSize));
    // Splits the codes into sub-blocks of at most 255 bytes, each led by its length: 300 bytes
    // become blocks of 255 and 45, then the empty block.
    for (qsizetype at = 0; at < packed.size(); at += 255) {
        const QByteArray block = packed.mid(at, 255);
        data.append(char(block.size()));
        data.append(block);
    }
    data.append('\0');
    return data;
}

} // namespace

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The result of save is not checked; a format Qt cannot write leaves the buffer with whatever
    // it received.
    image.save(&buffer, format);
    return bytes;
}

QByteArray bitmapFile(const QImage &image)
{
    return encoded(image, "BMP");
}

QByteArray iconFile(const QImage &image)
{
    return encoded(image, "ICO");
}

QByteArray gifFile(QSize size, const QList<QList<int>> &frames, int delay)
{
    LittleEndianBytes gif;
    gif.bytes = "GIF89a";
    gif.u16(size.width());
    gif.u16(size.height());
    gif.bytes.append(char(0x91));  // a global palette of four colours
    // Background index and aspect ratio, both zero.
    gif.bytes.append('\0');
    gif.bytes.append('\0');
    // The flags byte above states a four-colour global palette, so GifPalette must keep four
    // entries.
    for (const QColor &colour : GifPalette) {
        gif.bytes.append(char(colour.red()));
        gif.bytes.append(char(colour.green()));
        gif.bytes.append(char(colour.blue()));
    }
    // The loop extension is written only for several frames; a single frame does not loop.
    if (frames.size() > 1)
        gif.bytes.append(QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19));
    for (const QList<int> &frame : frames) {
        // Each frame gets its own control extension carrying the delay.
        gif.bytes.append("\x21\xF9\x04\x00", 4);
        gif.u16(delay);
        gif.bytes.append("\x00\x00", 2);
        gif.bytes.append(char(0x2C));
        gif.u16(0);
        gif.u16(0);
        gif.u16(size.width());
        gif.u16(size.height());
        // A zero flags byte, so the frame has no local palette and uses the global one.
        gif.bytes.append('\0');
        gif.bytes.append(gifImageData(frame));
    }
    gif.bytes.append(char(0x3B));
    return gif.bytes;
}

QByteArray windowsMetafile(QColor fill, QPoint origin, WindowRecords window)
{
    LittleEndianBytes records;
    int largest = 0;
    auto record = [&](int function, const QList<int> &parameters) {
        // Record size in 16-bit words: two for the size itself, one for the function, one per
        // parameter.
        records.u32(quint32(3 + parameters.size()));
        records.u16(function);
        for (const int parameter : parameters)
            records.u16(parameter);
        largest = std::max(largest, int(3 + parameters.size()));
    };
    const int x = origin.x(), y = origin.y();
    if (window == WindowRecords::SetToTheFrame) {
        // Here and below, y comes before x.
        record(0x020B, {y, x});                // window origin
        record(0x020C, {30, 60});              // window extent
    }
    const quint32 colour = colourRef(fill);
    // The colour is split into its low word then its high word.
    record(0x02FC, {0, int(colour & 0xFFFF), int(colour >> 16), 0});  // solid brush
    record(0x012D, {0});                       // select it
    // The rectangle from (x+10, y+5) to (x+50, y+25), given with its far corner first.
    record(0x041B, {y + 25, x + 50, y + 5, x + 10});  // rectangle
    record(0x0000, {});                        // end

    LittleEndianBytes header;
    header.u16(1);
    header.u16(9);
    header.u16(0x0300);
    // Size in words: the 9-word header plus the records; the placeable part is not counted.
    header.u32(quint32(9 + records.bytes.size() / 2));
    // One object, the brush; windowsMetafileWithText states 2 for its brush and font.
    header.u16(1);
    header.u32(quint32(largest));
    header.u16(0);

    LittleEndianBytes placeable;
    placeable.u32(0x9AC6CDD7);
    placeable.u16(0);
    placeable.u16(x);
    placeable.u16(y);
    placeable.u16(x + 60);
    placeable.u16(y + 30);
    placeable.u16(96);  // units per inch: one unit a screen pixel
    placeable.u32(0);
    quint16 checksum = 0;
    // XOR of the ten 16-bit words written above: 4 + 2 + 8 + 2 + 4 = 20 bytes.
    for (int i = 0; i < 10; ++i)
        checksum ^= qFromLittleEndian<quint16>(placeable.bytes.constData() + 2 * i);
    placeable.u16(checksum);
    return placeable.bytes + header.bytes + records.bytes;
}

QByteArray windowsMetafileWithText(const QByteArray &text, quint8 charset, TextRecord textRecord)
{
    LittleEndianBytes records;
    int largest = 0;
    auto record = [&](int function, const QByteArray &parameters) {
        // Takes raw parameter bytes, so their length must be even for the word count to be right.
        records.u32(quint32(3 + parameters.size() / 2));
        records.u16(function);
        records.bytes.append(parameters);
        largest = std::max(largest, int(3 + parameters.size() / 2));
    };
    auto words = [](const QList<int> &values) {
        LittleEndianBytes out;
        for (const int value : values)
            out.u16(value);
        return out.bytes;
    };
    // Pads odd text to an even length: 5 bytes become 6.
    const QByteArray padded = text.size() % 2 ? text + '\0' : text;

    record(0x020B, words({0, 0}));                             // window origin
    record(0x020C, words({40, 240}));                          // window extent
    record(0x02FC, words({0, 0xFFFF, 0x00FF, 0}));             // white brush
    record(0x012D, words({0}));
    record(0x041B, words({40, 240, 0, 0}));                    // background
    // Five words, then 8 single bytes with the character set, then a 32-byte face name: 50 bytes,
    // 25 words.
    QByteArray font = words({quint16(-24), 0, 0, 0, 400});     // height, width, angles, weight
    font += QByteArray("\0\0\0", 3) + char(charset) + QByteArray(4, '\0');
    // The face name follows the character set: SimSun for 134, else Arial.
    font += QByteArray(charset == 134 ? "SimSun" : "Arial").leftJustified(32, '\0');
    record(0x02FB, font);                                      // the font
    record(0x012D, words({1}));
    record(0x0209, words({0x00FF, 0}));                        // red text
    record(0x0102, words({1}));                                // transparent background
    if (textRecord == TextRecord::Plain) {
        // The count is the unpadded length, and the position 6, 8 follows the text.
        record(0x0521, words({int(text.size())}) + padded + words({6, 8}));
    } else {
        QList<int> spacing;
        for (qsizetype i = 0; i < text.size(); ++i)
            spacing.append(12);
        // One advance of 12 per byte, after the position, the count and a zero word.
        record(0x0A32, words({6, 8, int(text.size()), 0}) + padded + words(spacing));
    }
    record(0x0000, {});

    LittleEndianBytes header;
    header.u16(1);
    header.u16(9);
    header.u16(0x0300);
    header.u32(quint32(9 + records.bytes.size() / 2));
    header.u16(2);
    header.u32(quint32(largest));
    header.u16(0);

    LittleEndianBytes placeable;
    placeable.u32(0x9AC6CDD7);
    placeable.u16(0);
    placeable.u16(0);
    placeable.u16(0);
    placeable.u16(240);
    placeable.u16(40);
    placeable.u16(96);
    placeable.u32(0);
    quint16 checksum = 0;
    for (int i = 0; i < 10; ++i)
        checksum ^= qFromLittleEndian<quint16>(placeable.bytes.constData() + 2 * i);
    placeable.u16(checksum);
    return placeable.bytes + header.bytes + records.bytes;
}

QByteArray enhancedMetafile(QColor fill)
{
    LittleEndianBytes records;
    // Starts at 1 so the header record is counted with the four below.
    int count = 1;
    auto record = [&](quint32 type, const QList<quint32> &parameters) {
        records.u32(type);
        // Record size in bytes: type and size take 8, plus 4 per parameter.
        records.u32(quint32(8 + 4 * parameters.size()));
        for (const quint32 parameter : parameters)
            records.u32(parameter);
        ++count;
    };
    record(39, {1, 0, colourRef(fill), 0});  // solid brush in slot 1
    record(37, {1});                          // select it
    record(43, {10, 5, 49, 24});              // rectangle
    record(14, {0, 16, 20});                  // end

    // The header's fields written below add up to 88 bytes, so this size must change with them.
    constexpr int HeaderSize = 88;
    LittleEndianBytes header;
    header.u32(1);
    header.u32(HeaderSize);
    for (const quint32 bound : {0, 0, 59, 29})  // device pixels, inclusive
        header.u32(bound);
    // At four pixels to the millimetre, 60 x 30 pixels are 15 x 7.5 mm, so 1500 x 750 hundredths.
    for (const quint32 frame : {0, 0, 1500, 750})  // hundredths of a millimetre
        header.u32(frame);
    header.u32(0x464D4520);
    header.u32(0x10000);
    // Total bytes: the header plus records, with the record count beside it.
    header.u32(quint32(HeaderSize + records.bytes.size()));
    header.u32(quint32(count));
    // Two handle slots, slot 0 and the brush's slot 1.
    header.u16(2);
    header.u16(0);
    header.u32(0);
    header.u32(0);
    header.u32(0);
    header.u32(1000);  // reference device: 1000 x 750 pixels on 250 x 187 mm,
    header.u32(750);   // four pixels to the millimetre
    header.u32(250);
    header.u32(187);
    return header.bytes + records.bytes;
}

ProgramDirectoryFiles::ProgramDirectoryFiles()
    : m_lock(QDir::temp().filePath(QStringLiteral("quorvane-banners-%1.lock")
                                       .arg(qHash(appDirectory()))))
{
    // Blocks until another process holding the lock releases it; the lock is then held until this
    // object goes.
    m_lock.lock();
    removeAll();
}

ProgramDirectoryFiles::~ProgramDirectoryFiles()
{
    removeAll();
}

QString ProgramDirectoryFiles::path(const QString &name)
{
    // The name is appended with no separator added.
    return appDirectory() + name;
}

void ProgramDirectoryFiles::write(const QString &name, const QByteArray &content)
{
    QFile file(path(name));
    // A file that cannot be opened is skipped without error.
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

QByteArray ProgramDirectoryFiles::read(const QString &name)
{
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList ProgramDirectoryFiles::names()
{
    // Directories and hidden entries match too, so files such as settings written beside the
    // program are all found.
    return QDir(appDirectory())
        .entryList({QStringLiteral("SetConfig.ini*"), QStringLiteral("fname1*"),
                    QStringLiteral("fname2*")},
                   QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

void ProgramDirectoryFiles::removeAll()
{
    for (const QString &name : names()) {
        QFileInfo entry(path(name));
        // Matching directories are removed with everything in them.
        if (entry.isDir())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

void writeBannerSettings(const QString &iniPath, const QList<BannerSetting> &settings)
{
    for (const BannerSetting &setting : settings) {
        // Each banner writes two entries under the same key, one in the "kovadupath" section and
        // one in "kovadulink".
        accessSetting(iniPath, settingsWriteMode, QStringLiteral("kovadupath"), setting.key,
                      setting.address);
        accessSetting(iniPath, settingsWriteMode, QStringLiteral("kovadulink"), setting.key,
                      setting.link);
    }
}

QByteArray settingsFileText(const QList<BannerSetting> &settings)
{
    // The temporary directory and the file in it are removed when this returns, after the text is
    // read; an unreadable file gives empty bytes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SetConfig.ini"));
    writeBannerSettings(path, settings);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
