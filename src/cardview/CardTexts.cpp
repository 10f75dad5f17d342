/*
 * Turns recording minutes, stored patient values and measurements into the Russian texts shown on
 * screen and in print. The four clock formats share one calculation, Clock, and differ only in how
 * they pad and join its hour and minute. Numeric patient values go through ToInt, whose failure
 * becomes a dash. Nothing is kept between calls; apart from the locale used for ST levels, a text
 * depends only on the arguments.
 */
#include "CardTexts.h"

#include "Common/CommonUnit.h"
#include "Common/DelphiTime.h"

#include <QLocale>

#include <algorithm>

namespace CardTexts {

namespace {

// A time of day after normalising: Hour is 0 to 23 and Minute 0 to 59, whatever the offsets were.
struct ClockParts {
    int Hour;
    int Minute;
};

// Adds the offsets to the start time and wraps at midnight; the day change itself is not reported.
// 23:50 plus 20 minutes gives total 70, carried 1, minute 10 and hour 24 % 24 = 0, so 0:10.
ClockParts Clock(int startHour, int startMinute, int hoursOffset, int minutesOffset)
{
    const int total = startMinute + minutesOffset;
    // Division in C++ truncates toward zero, so negative totals are shifted by 59 to round down
    // instead. A total of -1 gives carried -1 and minute 59; plain division would leave minute at
    // -1.
    const int carried = total >= 0 ? total / 60 : (total - 59) / 60;
    int minute = total - carried * 60;
    int hour = (startHour + hoursOffset + carried) % 24;
    // The remainder of a negative hour is negative too: -1 % 24 is -1, which becomes 23.
    if (hour < 0)
        hour += 24;
    return {hour, minute};
}

// The whole trimmed text must be a decimal integer that fits an int. Empty text, "70.5" or "70 кг"
// fail, and value is then 0, so callers must test the result and not the value.
bool ToInt(const QString &text, int &value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

QString MinuteToClockText(int startHour, int startMinute, int hoursOffset, int minutesOffset)
{
    const ClockParts c = Clock(startHour, startMinute, hoursOffset, minutesOffset);
    return QString::number(c.Hour) + QLatin1Char(':') + IntToStrZeroPad(c.Minute, 2);
}

QString MinuteToFullClockText(int startHour, int startMinute, int hoursOffset, int minutesOffset)
{
    const ClockParts c = Clock(startHour, startMinute, hoursOffset, minutesOffset);
    return IntToStrZeroPad(c.Hour, 2) + QLatin1Char(':') + IntToStrZeroPad(c.Minute, 2);
}

QString MinuteToHourMinText(int startHour, int startMinute, int hoursOffset, int minutesOffset)
{
    const ClockParts c = Clock(startHour, startMinute, hoursOffset, minutesOffset);
    return IntToStrZeroPad(c.Hour, 2) + QStringLiteral("ч ") + IntToStrZeroPad(c.Minute, 2) + QStringLiteral("м");
}

QString MinuteToShortHourMinText(int startHour, int startMinute, int hoursOffset, int minutesOffset)
{
    const ClockParts c = Clock(startHour, startMinute, hoursOffset, minutesOffset);
    return QString::number(c.Hour) + QStringLiteral("ч ") + IntToStrZeroPad(c.Minute, 2) + QStringLiteral("м");
}

QString DurationText(int minutes)
{
    return IntToStrZeroPad(minutes / 60, 2) + QLatin1Char(':') + IntToStrZeroPad(minutes % 60, 2);
}

QString PastDayText(int64_t recordedMs)
{
    constexpr int64_t Second = 1000, Minute = 60 * Second, Hour = 60 * Minute, Day = 24 * Hour;
    // The genitive after "из": "из 21 часа", "из 25 часов".
    auto counted = [](int64_t n, const char *one, const char *many) {
        // Numbers ending in 1 take the singular, except those ending in 11: 21 is single, 11 and
        // 111 are not.
        const bool single = n % 10 == 1 && n % 100 != 11;
        return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(single ? one : many);
    };
    // At least 1 ms over is assumed, so a length of a day or less still yields a text, with 1
    // second as the smallest excess.
    const int64_t over = std::max<int64_t>(recordedMs - Day, 1);
    const int64_t seconds = std::max<int64_t>((over + Second / 2) / Second, 1);
    // Testing the rounded values moves to the next unit before a 60 can appear. An excess of 59.5
    // s rounds to 60 seconds and is written as 1 minute; 59 min 30 s rounds to 60 minutes and is
    // written as 25 hours.
    const int64_t minutes = (over + Minute / 2) / Minute;
    QString total;
    if (over >= Hour || minutes >= 60)
        total = QString::number((std::max(recordedMs, Day + Hour) + Hour / 2) / Hour);
    else if (seconds >= 60)
        total = QStringLiteral("24 часов ") + counted(minutes, "минуты", "минут");
    else
        total = QStringLiteral("24 часов ") + counted(seconds, "секунды", "секунд");
    return QStringLiteral("В карте больше 24 часов; показаны первые 24 часа из ") + total;
}

QString StLevelText(int microvolts)
{
    return QLocale().toString(microvolts * 0.001, 'f', 2);
}

QString AgeText(const QString &stored)
{
    int n = 0;
    if (!ToInt(stored, n))
        return QStringLiteral("-");
    // The last two digits are tested before the last one, because 11 to 14 take "лет" although
    // they end in 1 to 4. So 21 gives "год", 22 "года", and 112 "лет".
    const int tens = n % 100;
    const int ones = n % 10;
    QString unit;
    if (tens >= 11 && tens <= 14)
        unit = QStringLiteral(" лет");
    else if (ones == 1)
        unit = QStringLiteral(" год");
    else if (ones >= 2 && ones <= 4)
        unit = QStringLiteral(" года");
    else
        unit = QStringLiteral(" лет");
    return QString::number(n) + unit;
}

QString SexText(const QString &stored)
{
    // The comparison is exact, without trimming, so an empty value also takes the second text.
    return stored == QLatin1String("0") ? QStringLiteral("Женский") : QStringLiteral("Мужской");
}

QString HeightText(const QString &stored)
{
    int n = 0;
    return ToInt(stored, n) ? QString::number(n) + QStringLiteral(" см") : QStringLiteral("-");
}

QString WeightText(const QString &stored)
{
    int n = 0;
    return ToInt(stored, n) ? QString::number(n) + QStringLiteral(" кг") : QStringLiteral("-");
}

QString TreatmentKindText(const QString &stored)
{
    return stored == QLatin1String("0") ? QStringLiteral("Амбулаторный") : QStringLiteral("Клинический");
}

QString TrimmedOrDash(const QString &stored)
{
    const QString t = stored.trimmed();
    return t.isEmpty() ? QStringLiteral("-") : t;
}

QString ExamDateText(double examStart)
{
    static const char *const kMonths[12] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                            "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    // The validity check must precede the table lookup: it ensures that month() is 1 to 12 and the
    // index 0 to 11. An invalid date gives an empty text, not a dash.
    const QDate d = DelphiTime::ToDate(examStart);
    if (!d.isValid())
        return QString();
    return IntToStrZeroPad(d.day(), 2) + QLatin1Char(' ') + QString::fromUtf8(kMonths[d.month() - 1]) +
           QLatin1Char(' ') + IntToStrZeroPad(d.year(), 4) + QStringLiteral(" года");
}

} // namespace CardTexts
