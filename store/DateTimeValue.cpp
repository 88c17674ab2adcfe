#include "store/DateTimeValue.h"

#include <cmath>

namespace {
const QDate epoch(1899, 12, 30);
constexpr double msPerDay = 86400000.0;
}

namespace DateTimeValue {

double fromDateTime(const QDateTime &local)
{
    const QDateTime t = local.toLocalTime();
    const qint64 days = epoch.daysTo(t.date());
    const double fraction = t.time().msecsSinceStartOfDay() / msPerDay;
    // Before the epoch the fraction still counts forward from midnight and
    // carries the sign of the day part, as the stored format has it.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime toDateTime(double days)
{
    const double whole = std::trunc(days);
    const qint64 ms = std::llround(std::fabs(days - whole) * msPerDay);
    QDate date = epoch.addDays(static_cast<qint64>(whole));
    qint64 dayMs = ms;
    if (dayMs >= qint64(msPerDay)) { // rounding reached the next midnight
        date = date.addDays(1);
        dayMs -= qint64(msPerDay);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(dayMs)), Qt::LocalTime);
}

}
