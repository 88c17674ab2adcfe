#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QList>
#include <QLockFile>
#include <QSize>
#include <QString>
#include <QStringList>

// Pictures of every banner format, made here so that each test shows what
// it feeds the program.

// The image in any format Qt writes ("PNG", "JPG", "BMP", "ICO").
QByteArray encoded(const QImage &image, const char *format);
QByteArray bitmapFile(const QImage &image);
QByteArray iconFile(const QImage &image);

// A GIF whose frames are given as one palette index per pixel, row by row,
// over the palette GifPalette; each frame shows for `delay` hundredths of
// a second, and a GIF of several frames loops for ever.
inline const QList<QColor> GifPalette = {Qt::red, Qt::blue, Qt::green, Qt::white};
QByteArray gifFile(QSize size, const QList<QList<int>> &frames, int delay = 5);

// A placeable Windows metafile 60 x 30 pixels whose frame starts at
// `origin`: a rectangle filled with `fill`, from 10,5 to 50,25 within the
// frame, outlined in black. Its records set the window to the frame, or
// leave it to the header.
enum class WindowRecords { SetToTheFrame, None };
QByteArray windowsMetafile(QColor fill, QPoint origin = {},
                           WindowRecords window = WindowRecords::SetToTheFrame);

// A placeable Windows metafile 240 x 40 pixels on white that writes `text`
// (bytes in the code page of `charset`, the font's character set: 0 for
// Windows Latin, 134 for GBK) in red, 24 pixels high, from 8,6. The text is
// written with one record, or with a spacing array of one advance per byte
// (as Windows itself records text), which the player hands over a byte at a
// time.
enum class TextRecord { Plain, WithSpacing };
QByteArray windowsMetafileWithText(const QByteArray &text, quint8 charset,
                                   TextRecord record = TextRecord::Plain);

// An enhanced metafile 60 x 30 pixels on its reference device: a rectangle
// filled with `fill` from 10,5 to 49,24, outlined in black.
QByteArray enhancedMetafile(QColor fill);

// The settings file and the picture files the banners leave beside the
// test program: removed when made and again when destroyed. Tests run in
// parallel processes share that directory, so one at a time holds it.
class ProgramDirectoryFiles {
public:
    ProgramDirectoryFiles();
    ~ProgramDirectoryFiles();
    ProgramDirectoryFiles(const ProgramDirectoryFiles &) = delete;
    ProgramDirectoryFiles &operator=(const ProgramDirectoryFiles &) = delete;

    static QString path(const QString &name);
    static void write(const QString &name, const QByteArray &content);
    static QByteArray read(const QString &name);
    static QStringList names();

private:
    static void removeAll();

    QLockFile m_lock;
};

// One banner's entries in the settings file of the product "kovadu".
struct BannerSetting {
    QString key;
    QString address;
    QString link;
};

// Writes the entries, scrambled, into the settings file at `iniPath`.
void writeBannerSettings(const QString &iniPath, const QList<BannerSetting> &settings);

// A settings file holding the entries, as the web site serves it.
QByteArray settingsFileText(const QList<BannerSetting> &settings);
