#pragma once

#include <QDateTime>

// "日期" is stored as a count of days since 30 December 1899 in local time,
// the time of day being the fraction, to the millisecond.
namespace DateTimeValue {
double fromDateTime(const QDateTime &local);
QDateTime toDateTime(double days);
}
