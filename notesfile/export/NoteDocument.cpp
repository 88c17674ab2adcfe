/*
 * Renders a note as the bytes of its export file: render builds a header from the title, category
 * and date, then appends the content unchanged. The Markdown header is a front-matter block whose
 * values come from quoted, so each one is a JSON string or null. The plain-text header puts each
 * field on a single line through oneLine. A date stored as a double goes through isoDate, and any
 * other stored text is passed through as it is.
 */
#include "notesfile/export/NoteDocument.h"

#include "store/DateTimeValue.h"

namespace {

QString text(const std::optional<QByteArray> &value)
{
    return value ? QString::fromUtf8(*value) : QString();
}

QByteArray jsonValue(const std::optional<QByteArray> &value)
{
    return value ? NoteDocument::quoted(QString::fromUtf8(*value)) : QByteArrayLiteral("null");
}

QByteArray dateValue(const QVariant &date, bool json)
{
    // A null date gives null in the front matter and an empty value after 日期：.
    if (date.isNull())
        return json ? QByteArrayLiteral("null") : QByteArray();
    if (date.typeId() == QMetaType::Double)
        return NoteDocument::isoDate(date.toDouble()).toUtf8();
    // Text another program wrote where a date belongs: kept as it is.
    return json ? NoteDocument::quoted(date.toString()) : date.toString().toUtf8();
}

QString oneLine(QString text)
{
    // CRLF is replaced first as one unit, so a Windows line break becomes one space, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar &c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029))
            c = QLatin1Char(' ');
    return text;
}

}

QByteArray NoteDocument::render(ExportFormat format) const
{
    QByteArray out;
    // The 256 extra bytes are room for the header lines ahead of the content.
    out.reserve(content.size() + 256);
    if (format == ExportFormat::Markdown) {
        out += "---\ntitle: " + jsonValue(title) + "\ncategory: " + jsonValue(category)
               + "\ndate: " + dateValue(date, true) + "\n---\n";
    } else {
        out += "标题：" + oneLine(text(title)).toUtf8() + "\n类别：" + oneLine(text(category)).toUtf8()
               + "\n日期：" + dateValue(date, false) + "\n\n";
    }
    out += content;
    return out;
}

QString NoteDocument::suffix(ExportFormat format)
{
    return format == ExportFormat::Markdown ? QStringLiteral(".md") : QStringLiteral(".txt");
}

QString NoteDocument::isoDate(double days)
{
    const QDateTime local = DateTimeValue::toDateTime(days);
    const int offset = local.offsetFromUtc();
    // offsetFromUtc is in seconds, so its sign is written apart and its absolute value is split:
    // 28800 gives 480 minutes, written +08:00, and -12600 gives 210 minutes, written -03:30.
    const int minutes = qAbs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))
           + QStringLiteral("%1%2:%3")
                 .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                 .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                 .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QByteArray NoteDocument::quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case '"': out += QStringLiteral("\\\""); continue;
        case '\\': out += QStringLiteral("\\\\"); continue;
        case '\n': out += QStringLiteral("\\n"); continue;
        case '\r': out += QStringLiteral("\\r"); continue;
        case '\t': out += QStringLiteral("\\t"); continue;
        default: break;
        }
        // Control characters, and the line separators some YAML readers
        // take for line breaks, are written as escapes.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F) || u == 0x2028 || u == 0x2029 || u == 0xFEFF)
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out.toUtf8();
}
