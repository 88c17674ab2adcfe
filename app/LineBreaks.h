#pragma once

#include <QString>
#include <QStringList>

// The line breaks a note was stored with. Notes written by this program
// break lines with LF; notes brought over from the Windows edition break
// them with CR LF, and some with a lone CR. The editor's boxes show every
// kind as a new line and give back LF.
enum class LineBreakStyle {
    None,  // no line break at all
    Lf,
    CrLf,
    Cr,
    Mixed, // more than one kind
};

// The one style all line breaks of the texts share, taken together.
LineBreakStyle lineBreakStyleOf(const QStringList &texts);

// Text typed in a box (LF line breaks) with its line breaks in `style`;
// unchanged unless the style is CR LF or CR.
QString withLineBreakStyle(QString typed, LineBreakStyle style);
