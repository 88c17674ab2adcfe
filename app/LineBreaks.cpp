/*
 * Classifies line breaks by scanning each text and merging the kinds pairwise through combined. It
 * also converts typed LF text back to a stored style.
 */
#include "app/LineBreaks.h"

namespace {

LineBreakStyle combined(LineBreakStyle a, LineBreakStyle b)
{
    if (a == LineBreakStyle::None)
        return b;
    if (b == LineBreakStyle::None || a == b)
        return a;
    // Example: Lf combined with CrLf gives Mixed, and Mixed then stays Mixed whatever follows,
    // which lets the scan stop early.
    return LineBreakStyle::Mixed;
}

LineBreakStyle styleOf(QStringView text)
{
    LineBreakStyle style = LineBreakStyle::None;
    for (qsizetype i = 0; i < text.size() && style != LineBreakStyle::Mixed; ++i) {
        if (text[i] == u'\n') {
            style = combined(style, LineBreakStyle::Lf);
        } else if (text[i] == u'\r') {
            // A CR followed by LF counts as one CrLf break and the LF is skipped; a CR at the
            // text's end is a lone Cr.
            const bool crLf = i + 1 < text.size() && text[i + 1] == u'\n';
            style = combined(style, crLf ? LineBreakStyle::CrLf : LineBreakStyle::Cr);
            i += crLf;
        }
    }
    return style;
}

}

LineBreakStyle lineBreakStyleOf(const QStringList &texts)
{
    LineBreakStyle style = LineBreakStyle::None;
    for (const QString &text : texts)
        style = combined(style, styleOf(text));
    return style;
}

QString withLineBreakStyle(QString typed, LineBreakStyle style)
{
    switch (style) {
    case LineBreakStyle::CrLf: return typed.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    case LineBreakStyle::Cr: return typed.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    default: return typed;
    }
}
