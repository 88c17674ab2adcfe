#pragma once

#include <QImage>
#include <QSize>
#include <gtest/gtest.h>

// Whether `picture` is the drawn placeholder on a new white picture of
// `size`: a red outline from (0,0) to (10,10), text from (0,0) over it
// running on to the right, and white everywhere else.
testing::AssertionResult isPlaceholder(const QImage &picture, QSize size);

// Whether the outline and the text are drawn on `picture`, whatever else
// it shows.
testing::AssertionResult hasPlaceholderDrawing(const QImage &picture);
