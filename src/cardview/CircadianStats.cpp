/*
 * Splits a recording's minutes into day and night by one marked range, sums and compares the two
 * sides, and formats the results as page text. The card overload gathers the input and passes it
 * to the overload that works on plain data. The bound functions serve dragging: a pixel becomes a
 * minute or a choice of bound, and the mover returns an adjusted copy of the period. No state is
 * kept between calls.
 */
#include "CircadianStats.h"

#include "CardFilling.h"
#include "CardTexts.h"
#include "Common/CommonUnit.h"
#include "card/EcgCard.h"

#include <QLocale>

#include <algorithm>

namespace {

// The length is in minutes and is split into hours and padded minutes: 485 prints as 8:05.
QString PeriodLine(const QString &name, const QString &start, const QString &end, int length)
{
    return name + QStringLiteral(":  ") + start + QStringLiteral(" - ") + end + QStringLiteral("  (Длительность: ") +
           QString::number(length / 60) + QLatin1Char(':') + IntToStrZeroPad(length % 60, 2) + QLatin1Char(')');
}

QString HrLine(int length, int minHr, int maxHr, int meanHr)
{
    if (length == 0)
        return QStringLiteral("-");
    return QStringLiteral("ЧСС:  ") + QString::number(minHr) + QStringLiteral(" - ") + QString::number(maxHr) +
           QStringLiteral(" уд/мин  (ср. ") + QString::number(meanHr) + QLatin1Char(')');
}

} // namespace

TCircadianStats CalcCircadianStats(const TCircadianInput &in)
{
    TCircadianStats s;
    const int n = static_cast<int>(in.MinuteHr.size());
    const int b = in.Begin, e = in.End;
    const bool markedIsDay = in.MarkedIsDay;
    const QString begin = CardTexts::MinuteToClockText(in.StartHour, in.StartMinute, 0, b);
    const QString end = CardTexts::MinuteToClockText(in.StartHour, in.StartMinute, 0, e);
    // Both bounds belong to the marked period, hence the + 1: 10 to 19 is ten minutes. Lengths
    // come from the bounds, not from the loop below, so 0 <= Begin <= End < n must hold for them
    // to agree with DayMinutes and NightMinutes.
    const int markedLength = e - b + 1;
    const int otherLength = n - markedLength;
    const int dayLength = markedIsDay ? markedLength : otherLength;
    const int nightLength = markedIsDay ? otherLength : markedLength;
    // The other period starts where the marked one ends and ends where it starts, so its texts are
    // the same two clock times swapped: night 23:00 - 07:00 gives day 07:00 - 23:00.
    const QString dayStart = markedIsDay ? begin : end, dayEnd = markedIsDay ? end : begin;
    const QString nightStart = markedIsDay ? end : begin, nightEnd = markedIsDay ? begin : end;
    s.DayLine = PeriodLine(QStringLiteral("День"), dayStart, dayEnd, dayLength);
    s.NightLine = PeriodLine(QStringLiteral("Ночь"), nightStart, nightEnd, nightLength);
    s.DayPeriodText = QStringLiteral("(") + dayStart + QStringLiteral(" - ") + dayEnd + QStringLiteral(")");
    s.NightPeriodText = QStringLiteral("(") + nightStart + QStringLiteral(" - ") + nightEnd + QStringLiteral(")");

    long long total = 0;
    for (int i = 0; i < n; ++i) {
        const bool inMarked = i >= b && i <= e;
        // Equal flags mean day. With minutes 2 to 4 marked as night, minute 3 gives true == false,
        // so night, and minute 5 gives false == false, so day.
        const bool isDay = inMarked == markedIsDay;
        ++(isDay ? s.DayMinutes : s.NightMinutes);
        int &sum = isDay ? s.DayQrsCount : s.NightQrsCount;
        int &minHr = isDay ? s.DayMinHr : s.NightMinHr;
        int &maxHr = isDay ? s.DayMaxHr : s.NightMaxHr;
        int &minMinute = isDay ? s.DayMinHrMinute : s.NightMinHrMinute;
        int &maxMinute = isDay ? s.DayMaxHrMinute : s.NightMaxHrMinute;
        const int hr = in.MinuteHr[i];
        // A rate in beats per minute over one minute is also that minute's beat count, so the
        // summed rates serve as the QRS count.
        sum += hr;
        total += hr;
        // The strict comparisons keep the first minute that reaches an extreme; a later equal rate
        // does not move it.
        if (hr < minHr)
            minHr = hr, minMinute = i;
        if (hr > maxHr)
            maxHr = hr, maxMinute = i;
    }
    // Integer division drops the fraction: 725 beats in 10 minutes give 72. An empty period gets 0
    // instead of a division by zero.
    s.DayMeanHr = dayLength > 0 ? s.DayQrsCount / dayLength : 0;
    s.NightMeanHr = nightLength > 0 ? s.NightQrsCount / nightLength : 0;
    s.DayHrLine = HrLine(dayLength, s.DayMinHr, s.DayMaxHr, s.DayMeanHr);
    s.NightHrLine = HrLine(nightLength, s.NightMinHr, s.NightMaxHr, s.NightMeanHr);
    s.IndexLine = QStringLiteral("-");
    // The ratio uses fresh float means, not the truncated ones above: 709 and 509 beats in 10
    // minutes each give 70.9 / 50.9 = 1.39, where 70 / 50 would give 1.40.
    if (dayLength > 0 && nightLength > 0) {
        const float d = static_cast<float>(s.DayQrsCount) / static_cast<float>(dayLength);
        float nightMean = static_cast<float>(s.NightQrsCount) / static_cast<float>(nightLength);
        // A night without beats would divide by zero; with 1 in its place the index equals the day
        // mean.
        if (nightMean == 0.0f)
            nightMean = 1.0f;
        s.CircadianIndexText = QLocale().toString(static_cast<double>(d / nightMean), 'f', 2);
        s.IndexLine = QStringLiteral("Циркадный индекс Ci = ") + s.CircadianIndexText +
                      QStringLiteral("  (Норма: 1,24 - 1,42)");
    }
    // An empty recording counts as one minute, so that the mean below is 0 / 1.
    const int minutes = std::max(n, 1);
    s.RecordingLine = QStringLiteral("Длительность измерения: ") + IntToStrZeroPad(minutes / 60, 2) + QLatin1Char(':') +
                      IntToStrZeroPad(minutes % 60, 2) + QStringLiteral("  (Средняя ЧСС: ") +
                      QString::number(total / minutes) + QLatin1Char(')');
    return s;
}

TCircadianStats CalcCircadianStats(const TEcgCard &card)
{
    TCircadianInput in;
    CardFilling::ExamStartParts(card, in.StartHour, in.StartMinute);
    in.MinuteHr = CardFilling::MinuteHrSeries(card);
    in.Begin = card.GetMarkedPeriodBegin();
    in.End = card.GetMarkedPeriodEnd();
    in.MarkedIsDay = card.IsMarkedPeriodDay() != 0;
    return CalcCircadianStats(in);
}

TMarkedPeriod MoveMarkedPeriodBound(TMarkedPeriod p, int activeBound, int minute, int n)
{
    // std::clamp needs a low limit no higher than the high one, so an empty recording gets the
    // range 0 to 0.
    const int m = std::clamp(minute, 0, std::max(n - 1, 0));
    if (activeBound == 1) {
        p.Begin = m;
        // A bound pushed past the other takes it along: moving bound 1 of 3 to 5 to minute 8 gives
        // 8 to 8.
        if (p.End < p.Begin)
            p.End = p.Begin;
        // The bound being moved gives way by one minute, so the other period keeps a minute and
        // the index stays defined. With n = 10 and End = 9, moving bound 1 to 0 gives 1 to 9.
        if (n >= 2 && p.End == n - 1 && p.Begin == 0)
            p.Begin = 1;
    } else {
        p.End = m;
        if (p.End < p.Begin)
            p.Begin = p.End;
        // The mirror case: with n = 10 and Begin = 0, moving bound 2 to 9 gives 0 to 8. A
        // one-minute recording is left out because n - 2 would be negative.
        if (n >= 2 && p.Begin == 0 && p.End == n - 1)
            p.End = n - 2;
    }
    return p;
}

int CircadianMinuteAt(int x, int width, int n)
{
    const float s = n > 0 ? static_cast<float>(width) / static_cast<float>(n) : 0.0f;
    // s is pixels per minute: 600 pixels for 1200 minutes give 0.5, so x = 100 is minute 200. The
    // result is not limited to the recording, x = width gives about n; MoveMarkedPeriodBound
    // clamps it.
    return s > 0 ? static_cast<int>(static_cast<float>(x) / s) : 0;
}

int NearerPeriodBound(int x, int width, int n, TMarkedPeriod p)
{
    const float s = n > 0 ? static_cast<float>(width) / static_cast<float>(n) : 0.0f;
    // The left edge of the first minute and the right edge of the last one. For 600 pixels, 300
    // minutes and the period 100 to 199 these are 200 and 400; x = 300, exactly halfway, takes
    // bound 2.
    const int xb = static_cast<int>(static_cast<float>(p.Begin) * s);
    const int xe = static_cast<int>(s + static_cast<float>(p.End) * s);
    return x >= (xb + xe) / 2 ? 2 : 1;
}
