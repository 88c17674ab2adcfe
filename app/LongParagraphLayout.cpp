#include "app/LongParagraphLayout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

void LongParagraphLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    // Before the base class lays the changed paragraphs out, so that the
    // first layout already keeps its glyphs.
    const QTextBlock last = document()->findBlock(from + charsAdded);
    for (QTextBlock block = document()->findBlock(from); block.isValid(); block = block.next()) {
        if (block.length() > longParagraph)
            block.layout()->setCacheEnabled(true);
        if (block == last)
            break;
    }
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
}
