#pragma once

#include <QPlainTextDocumentLayout>

// The layout of the editor's boxes: a plain-text layout that keeps the
// shaped glyphs of a very long paragraph once it has been laid out.
//
// Qt lays out a paragraph as a whole and then frees what the shaping
// produced; drawing the text cursor, placing the input method or moving
// the cursor lays the whole paragraph out again. For a pasted log of one
// long line (megabytes without a line break) that is a long stall each
// time: the editor froze on every cursor blink. Keeping the glyphs of
// paragraphs above `longParagraph` characters costs memory in proportion to
// their length while the note is shown, and changes nothing that is drawn.
class LongParagraphLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    static constexpr int longParagraph = 64 * 1024;

    explicit LongParagraphLayout(QTextDocument *document) : QPlainTextDocumentLayout(document) {}

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;
};
