#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

// One INI text file, read and written the way the Windows private-profile
// functions do: section and key names match without regard to case, a
// missing file, section or key reads as empty, at most MaxValueLength bytes
// of a value are read, and a write touches only the line of its key. Names
// and values are bytes in the program's code page (936). Nothing is kept
// between calls: every read and write goes to the file.
//
// What a web server may send is read as well: a line ends at CR LF, LF or a
// lone CR, and a file that begins with the UTF-8 byte-order mark is UTF-8
// text whose names and values are compared and returned in the program's
// code page (a write keeps the mark and the encoding). Reading takes little
// memory whatever the file's size: of a line longer than
// MaxReadLineLength bytes only that many are read.
class IniFile {
public:
    static constexpr qsizetype MaxValueLength = 2047;
    static constexpr qsizetype MaxReadLineLength = 64 * 1024;
    // A larger file is not rewritten: the write fails.
    static constexpr qint64 MaxWritableFileSize = 16 * 1024 * 1024;

    explicit IniFile(const QString &path);

    QByteArray readValue(const QByteArray &section, const QByteArray &key) const;
    // The same read from the text `device` gives, from where it stands.
    static QByteArray readValueFrom(QIODevice &device, const QByteArray &section,
                                    const QByteArray &key);

    // Creates the file, the section or the key where missing, or replaces the
    // key's value; every other line stays as it was. Throws
    // Failure("Unable to write to {path}") when the file cannot be written.
    void writeValue(const QByteArray &section, const QByteArray &key, const QByteArray &value);

private:
    QString m_path;
};
