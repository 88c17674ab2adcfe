/*
 * Turns titles into file names and keeps the names given in each folder apart. safeStem maps each
 * character, tidies both ends, marks device names, and cuts the result to maxStemBytes of UTF-8.
 * allocate() then numbers a name that its folder already holds. Names are compared after NFC
 * normalisation and case folding, so "Note" and "note", or composed and decomposed forms, count as
 * one. m_taken keeps those keys per folder for the life of the object.
 */
#include "notesfile/export/ExportNames.h"

#include <QStringList>

namespace {

QChar replacementFor(QChar c)
{
    switch (c.unicode()) {
    case '/': return QChar(0xFF0F);
    case '\\': return QChar(0xFF3C);
    case ':': return QChar(0xFF1A);
    case '*': return QChar(0xFF0A);
    case '?': return QChar(0xFF1F);
    case '"': return QChar(0xFF02);
    case '<': return QChar(0xFF1C);
    case '>': return QChar(0xFF1E);
    case '|': return QChar(0xFF5C);
    default: break;
    }
    const char16_t u = c.unicode();
    // C0 controls, DEL, C1 controls, and the line and paragraph separators each become one space.
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F) || u == 0x2028 || u == 0x2029)
        return QLatin1Char(' ');
    return c;
}

bool isWindowsDeviceName(const QString &name)
{
    static const QStringList devices = [] {
        QStringList names{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
        for (int i = 1; i <= 9; ++i)
            names << QStringLiteral("COM%1").arg(i) << QStringLiteral("LPT%1").arg(i);
        return names;
    }();
    // Trimmed and case-insensitive, so "con " matches CON.
    return devices.contains(name.trimmed(), Qt::CaseInsensitive);
}

// Spaces trimmed, and dots at either end made full-width.
QString tidyEnds(QString name)
{
    name = name.trimmed();
    // Example: "..a." becomes "．．a．".
    for (int i = 0; i < name.size() && name[i] == QLatin1Char('.'); ++i)
        name[i] = QChar(0xFF0E);
    for (qsizetype i = name.size() - 1; i >= 0 && name[i] == QLatin1Char('.'); --i)
        name[i] = QChar(0xFF0E);
    return name;
}

// The longest start of `name`, ending at a whole character, whose UTF-8 form
// fits in `bytes`.
QString cutToBytes(const QString &name, int bytes)
{
    int used = 0;
    qsizetype end = 0;
    while (end < name.size()) {
        const bool pair = name[end].isHighSurrogate() && end + 1 < name.size() && name[end + 1].isLowSurrogate();
        const char32_t u = pair ? QChar::surrogateToUcs4(name[end], name[end + 1]) : name[end].unicode();
        // UTF-8 lengths, for example 3 bytes for a CJK character, so 180 bytes hold 60 of them. A
        // surrogate without its pair is counted as 3.
        const int size = u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
        if (used + size > bytes)
            break;
        used += size;
        end += pair ? 2 : 1;
    }
    return name.left(end);
}

}

QString ExportNames::safeStem(const QString &text, const QString &fallback)
{
    QString name;
    name.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skipping the '\r' of a "\r\n" pair leaves one space for the pair instead of two.
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            continue; // one space for the pair, written at the '\n'
        name += replacementFor(text[i]);
    }
    name = tidyEnds(name);
    // Only the part before the first dot is tested: "CON.txt" becomes "CON_.txt".
    if (isWindowsDeviceName(name.section(QLatin1Char('.'), 0, 0)))
        name.insert(name.section(QLatin1Char('.'), 0, 0).size(), QLatin1Char('_'));
    // A cut may end the name in a space or a dot: those go, as making the
    // dot full-width would lengthen the name again.
    name = cutToBytes(name, maxStemBytes);
    while (!name.isEmpty() && (name.back() == QLatin1Char('.') || name.back().isSpace()))
        name.chop(1);
    return name.isEmpty() ? fallback : name;
}

QString ExportNames::allocate(const QString &folder, const QString &stem, const QString &suffix)
{
    QSet<QString> &taken = m_taken[folder];
    QString name = stem + suffix;
    // Example: with "a.txt" taken, the next names are "a (2).txt", then "a (3).txt".
    for (int number = 2; taken.contains(name.normalized(QString::NormalizationForm_C).toCaseFolded()); ++number)
        name = QStringLiteral("%1 (%2)%3").arg(stem).arg(number).arg(suffix);
    // Counted once per name, however many numbers were tried.
    if (name != stem + suffix)
        ++m_renamed;
    taken.insert(name.normalized(QString::NormalizationForm_C).toCaseFolded());
    return name;
}
