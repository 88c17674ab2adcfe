#pragma once

#include <QByteArray>
#include <QString>

// One INI text file, read and written the way the Windows private-profile
// functions do: section and key names match without regard to case, a
// missing file, section or key reads as empty, at most MaxValueLength bytes
// of a value are read, and a write touches only the line of its key. Names
// and values are bytes in the file's own code page. Nothing is kept between
// calls: every read and write goes to the file.
class IniFile {
public:
    static constexpr qsizetype MaxValueLength = 2047;

    explicit IniFile(const QString &path);

    QByteArray readValue(const QByteArray &section, const QByteArray &key) const;

    // Creates the file, the section or the key where missing, or replaces the
    // key's value; every other line stays as it was. Throws
    // Failure("Unable to write to {path}") when the file cannot be written.
    void writeValue(const QByteArray &section, const QByteArray &key, const QByteArray &value);

private:
    QString m_path;
};
