#include "fuzz/FuzzTargets.h"

#include "common/Failure.h"
#include "promo/BannerPicture.h"
#include "promo/IniFile.h"
#include "promo/MetafilePicture.h"
#include "promo/SettingsScrambling.h"
#include "tools/import/LegacyJetFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A broken rule is a finding like a crash.
void require(bool holds, const char *rule)
{
    if (!holds) {
        std::fprintf(stderr, "broken rule: %s\n", rule);
        std::abort();
    }
}

QByteArray bytesOf(QByteArrayView input)
{
    return input.toByteArray();
}

// The first two bytes are the start value, the rest the text.
void settingsBytes(QByteArrayView input)
{
    if (input.size() < 2)
        return;
    const quint16 start = qFromLittleEndian<quint16>(input.data());
    const QByteArray text = bytesOf(input.sliced(2));

    const QByteArray hex = hexEncode(text);
    require(hex.size() == 2 * text.size(), "hex text is twice as long as its bytes");
    require(hexDecode(hex) == text, "hex decoding gives back the encoded bytes");
    for (const char digit : hex)
        require((digit >= '0' && digit <= '9') || (digit >= 'A' && digit <= 'F'), "hex digits are 0-9 and A-F");

    const QByteArray scrambled = scrambleSetting(text, start);
    require(scrambled.size() == 2 * text.size(), "a scrambled value is twice as long as its plain value");
    if (!text.contains('\0'))
        require(unscrambleSetting(scrambled, start) == text, "unscrambling gives back a value without zero bytes");
    // Any text, hex or not, unscrambles to half as many bytes.
    require(unscrambleSetting(text, start).size() == text.size() / 2, "unscrambling any text");
    for (const char c : text)
        hexDigitValue(c);
}

// Reads a few names from the text as a settings file; then writes a value
// into it and reads that value back.
void iniReader(QByteArrayView input)
{
    const QByteArray text = bytesOf(input);
    for (const auto &[section, key] : {std::pair{"kovadupath", "fname1"}, std::pair{"kovadulink", "fname2"},
                                       std::pair{"a", "k"}, std::pair{"", ""}}) {
        QBuffer buffer;
        buffer.setData(text);
        buffer.open(QIODevice::ReadOnly);
        require(IniFile::readValueFrom(buffer, section, key).size() <= IniFile::MaxValueLength,
                "at most 2047 characters of a value are read");
    }

    // In memory where there is such a file system: every write syncs.
    static QTemporaryDir directory(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/quorvane-fuzz-XXXXXX")
                                       : QDir::temp().filePath(QStringLiteral("quorvane-fuzz-XXXXXX")));
    const QString path = directory.filePath(QStringLiteral("SetConfig.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return;
    file.close();
    IniFile ini(path);
    ini.writeValue("kovadupath", "fname1", "61CDD6");
    require(ini.readValue("kovadupath", "fname1") == "61CDD6", "a written value reads back");
}

void picture(QByteArrayView input, const QString &format)
{
    try {
        const BannerPicture read = decodeBannerPicture(bytesOf(input), format);
        require(!read.image.isNull(), "a picture that reads has pixels");
    } catch (const Failure &) {
    }
}

void bitmap(QByteArrayView input) { picture(input, QStringLiteral("bmp")); }
void icon(QByteArrayView input) { picture(input, QStringLiteral("ico")); }
void gif(QByteArrayView input) { picture(input, QStringLiteral("gif")); }

void metafile(QImage (*render)(const QByteArray &), QByteArrayView input)
{
    try {
        const QImage image = render(bytesOf(input));
        require(!image.isNull() && image.width() <= maxMetafilePixels && image.height() <= maxMetafilePixels,
                "a metafile draws within the largest picture");
    } catch (const Failure &) {
    }
}

void windowsMetafile(QByteArrayView input) { metafile(renderWindowsMetafile, input); }
void enhancedMetafile(QByteArrayView input) { metafile(renderEnhancedMetafile, input); }

// libmdb opens files by name: the input is one in memory.
void jetFile(QByteArrayView input)
{
    const int fd = ::memfd_create("jet", MFD_CLOEXEC);
    if (fd < 0)
        return;
    for (qsizetype written = 0; written < input.size();) {
        const ssize_t n = ::write(fd, input.data() + written, size_t(input.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    try {
        LegacyJetFile file(QStringLiteral("/proc/self/fd/%1").arg(fd));
        LegacyNoteTables tables(file);
        QVariantList row;
        for (LegacyJetTable *table : {&tables.categories, &tables.notes}) {
            qint64 rows = 0;
            while (table->next(row)) {
                require(row.size() == (table == &tables.categories ? 1 : 4), "a row has the fields asked for");
                ++rows;
            }
            require(rows == table->storedRowCount(), "a table ends after the rows it records");
        }
    } catch (const Failure &) {
    }
    ::close(fd);
}

} // namespace

// libemf2svg ends fontconfig (FcFini) after each text it places, which
// fontconfig refuses with an assertion while Qt still holds its caches: once
// Qt has drawn a text in the process. The picture reader helper draws one
// metafile a process and never meets it; the fuzzers and the replay tool
// read many, so here fontconfig stays up for the life of the process.
extern "C" void FcFini(void) {}

const QList<FuzzTarget> &fuzzTargets()
{
    static const QList<FuzzTarget> targets = {
        {"settings-bytes", settingsBytes, false},
        {"ini", iniReader, false},
        {"bmp", bitmap, false},
        {"ico", icon, false},
        {"gif", gif, false},
        {"wmf", windowsMetafile, true},
        {"emf", enhancedMetafile, true},
        {"jet", jetFile, true},
    };
    return targets;
}

const FuzzTarget *fuzzTarget(QByteArrayView name)
{
    for (const FuzzTarget &target : fuzzTargets())
        if (name == target.name)
            return &target;
    return nullptr;
}
