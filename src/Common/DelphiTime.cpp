#include "DelphiTime.h"

#include <cmath>

namespace DelphiTime {
namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
}

double FromDate(const QDate &d)
{
    return static_cast<double>(kEpoch.daysTo(d));
}

double FromTime(const QTime &t)
{
    return t.msecsSinceStartOfDay() / kMsPerDay;
}

double FromDateTime(const QDateTime &dt)
{
    // Days before the epoch keep the classic convention: the fraction is still
    // added as a positive time of day (-1.25 is 1899-12-29 06:00).
    const double days = FromDate(dt.date());
    const double frac = FromTime(dt.time());
    return days >= 0 ? days + frac : days - frac;
}

namespace {
// Whole days from the epoch and milliseconds into the day; false outside
// the years 1..9999.
bool Split(double value, QDate &date, QTime &time)
{
    if (!std::isfinite(value) || value < -693593.0 || value > 2958466.0)
        return false;
    double whole = std::trunc(value);
    double frac = std::fabs(value - whole);
    auto ms = static_cast<qint64>(std::llround(frac * kMsPerDay));
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += value >= 0 ? 1 : -1;
    }
    date = kEpoch.addDays(static_cast<qint64>(whole));
    time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
    return true;
}
} // namespace

QDateTime ToDateTime(double value)
{
    QDate d;
    QTime t;
    return Split(value, d, t) ? QDateTime(d, t) : QDateTime();
}

QDate ToDate(double value)
{
    QDate d;
    QTime t;
    return Split(value, d, t) ? d : QDate();
}

QTime ToTime(double value)
{
    QDate d;
    QTime t;
    return Split(value, d, t) ? t : QTime();
}

} // namespace DelphiTime
