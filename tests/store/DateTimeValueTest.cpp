/*
 * Tests the conversion between QDateTime and a count of days since midnight of 30 December 1899,
 * with the fraction giving the time of day, and checks that milliseconds survive a round trip.
 */
#include "tests/support/QtPrinters.h"

#include "store/DateTimeValue.h"

#include <gtest/gtest.h>

TEST(DateTimeValue, CountsDaysSinceTheEndOf1899InLocalTime)
{
    EXPECT_DOUBLE_EQ(DateTimeValue::fromDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    EXPECT_DOUBLE_EQ(DateTimeValue::fromDateTime(QDateTime(QDate(1900, 1, 1), QTime(18, 0))), 2.75);
    // For negative values the fraction still counts forward from the day's midnight: -1.25 gives
    // the 29th at 06:00, not the 28th at 18:00.
    EXPECT_EQ(DateTimeValue::toDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
}

TEST(DateTimeValue, KeepsTheMillisecondAcrossARoundTrip)
{
    for (const QDateTime &t : {QDateTime(QDate(2009, 3, 14), QTime(9, 26, 53, 589)),
                               QDateTime(QDate(2026, 12, 12), QTime(23, 59, 59, 999)),
                               QDateTime(QDate(2000, 2, 29), QTime(0, 0, 0, 1))})
        EXPECT_EQ(DateTimeValue::toDateTime(DateTimeValue::fromDateTime(t)), t) << t.toString(Qt::ISODateWithMs).toStdString();
}
