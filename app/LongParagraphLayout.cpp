#include "app/LongParagraphLayout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

void LongParagraphLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    // Before the base class lays the changed paragraphs out, so that the
    // first layout already keeps its glyphs.
    const int end = from + charsAdded;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= end;
         block = block.next()) {
        if (block.length() > longParagraph)
            block.layout()->setCacheEnabled(true);
    }
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
}
