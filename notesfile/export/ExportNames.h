#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// File and folder names for exported notes and categories.
//
// A title becomes a name that every common file system accepts: line breaks
// and other control characters become spaces; "/" and the characters
// Windows forbids (\ : * ? " < > |) become their full-width forms (／ ＼ ：
// ＊ ？ ＂ ＜ ＞ ｜), which read the same; leading and trailing dots become
// "．" (a leading dot hides a file, Windows drops trailing ones); Windows'
// device names (CON, NUL, COM1 ...) get a "_"; the name is cut, at a
// character, to a length in bytes that leaves room for a suffix on file
// systems that allow 255 bytes. The exact title is kept inside the file.
//
// Two notes whose names come out the same (also when they differ only in
// case, which some file systems do not tell apart) both get a file: the
// later one is named "name (2)", "name (3)" ...
class ExportNames {
public:
    static constexpr int maxStemBytes = 180;

    // `text` made safe as a name; `fallback` when nothing is left of it.
    static QString safeStem(const QString &text, const QString &fallback);

    // A name for `stem` + `suffix` not yet given in `folder`.
    QString allocate(const QString &folder, const QString &stem, const QString &suffix);
    // How many names had to be numbered apart.
    qint64 renamed() const { return m_renamed; }

private:
    QHash<QString, QSet<QString>> m_taken;
    qint64 m_renamed = 0;
};
