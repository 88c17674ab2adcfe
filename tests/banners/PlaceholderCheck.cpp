/*
 * Checks that a rendered picture shows the banner placeholder: a red square outline in the
 * top-left corner, dark text to its right, and white everywhere else. hasPlaceholderDrawing
 * samples the outline's four edges and counts dark pixels in a band beside it. isPlaceholder runs
 * that check first and then adds a size check and checks for a white background. Each returns a
 * gtest AssertionResult whose message names the check that failed.
 */
#include "tests/banners/PlaceholderCheck.h"

namespace {

bool isRed(QColor colour)
{
    // Only exact pure red counts, so blended edge pixels are not taken as outline.
    return colour.red() == 255 && colour.green() == 0 && colour.blue() == 0;
}

bool isDark(QColor colour)
{
    // Red is excluded so outline pixels never count as text.
    return colour.lightness() < 128 && !isRed(colour);
}

} // namespace

testing::AssertionResult hasPlaceholderDrawing(const QImage &picture)
{
    // The outline, where the text leaves it showing.
    int red = 0, outline = 0;
    // Ten positions on each of four edges give 40 samples; each corner is sampled twice.
    for (int i = 0; i < 10; ++i) {
        for (const QPoint at : {QPoint(i, 0), QPoint(i, 9), QPoint(0, i), QPoint(9, i)}) {
            ++outline;
            red += isRed(picture.pixelColor(at));
        }
    }
    // At least half of the 40 (20) must be red, because text drawn from (0,0) may cover some of
    // the outline.
    if (red < outline / 2)
        return testing::AssertionFailure() << red << " of " << outline << " outline pixels red";
    // The outline spans 0..9, so a red pixel at x or y 10 means it was drawn too large.
    if (isRed(picture.pixelColor(10, 10)) || isRed(picture.pixelColor(10, 0)))
        return testing::AssertionFailure() << "the outline reaches past (9,9)";

    // The text: dark strokes right of the rectangle, within its first line.
    int textPixels = 0;
    // The band runs x 12..119 and y 0..19, clipped to the picture; a small picture only has its
    // own pixels counted.
    for (int y = 0; y < 20 && y < picture.height(); ++y)
        for (int x = 12; x < 120 && x < picture.width(); ++x)
            textPixels += isDark(picture.pixelColor(x, y));
    if (textPixels < 20)
        return testing::AssertionFailure() << "only " << textPixels << " text pixels";
    return testing::AssertionSuccess();
}

testing::AssertionResult isPlaceholder(const QImage &picture, QSize size)
{
    if (picture.size() != size)
        return testing::AssertionFailure() << "size " << picture.width() << "x" << picture.height();
    // A failed drawing check is returned with its own message.
    if (testing::AssertionResult drawn = hasPlaceholderDrawing(picture); !drawn)
        return drawn;

    // Below the text and right of it, the white picture.
    for (int y = 24; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (picture.pixelColor(x, y) != QColor(Qt::white))
                return testing::AssertionFailure() << "not white at " << x << "," << y;
    // Rows 0..23 are otherwise unchecked, so row 0 from x=160 on must be white, which shows the
    // text ends before there.
    for (int x = 160; x < size.width(); ++x)
        if (picture.pixelColor(x, 0) != QColor(Qt::white))
            return testing::AssertionFailure() << "not white at " << x << ",0";
    return testing::AssertionSuccess();
}
