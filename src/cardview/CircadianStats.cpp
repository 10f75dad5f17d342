#include "CircadianStats.h"

#include "CardFilling.h"
#include "CardTexts.h"
#include "card/EcgCard.h"

#include <QLocale>

TCircadianStats CalcCircadianStats(const TEcgCard &card)
{
    TCircadianStats s;
    int startHour = 0, startMinute = 0;
    CardFilling::ExamStartParts(card, startHour, startMinute);
    const int n = card.GetMinuteCount();
    const int b = card.GetMarkedPeriodBegin();
    const int e = card.GetMarkedPeriodEnd();
    const bool markedIsDay = card.IsMarkedPeriodDay() != 0;
    const QString begin = CardTexts::MinuteToClockText(startHour, startMinute, 0, b);
    const QString end = CardTexts::MinuteToClockText(startHour, startMinute, 0, e);
    const int markedLength = e - b + 1;
    const int otherLength = n - markedLength;
    const int dayLength = markedIsDay ? markedLength : otherLength;
    const int nightLength = markedIsDay ? otherLength : markedLength;
    const QString dayStart = markedIsDay ? begin : end, dayEnd = markedIsDay ? end : begin;
    const QString nightStart = markedIsDay ? end : begin, nightEnd = markedIsDay ? begin : end;
    s.DayPeriodText = QStringLiteral("(") + dayStart + QStringLiteral(" - ") + dayEnd + QStringLiteral(")");
    s.NightPeriodText = QStringLiteral("(") + nightStart + QStringLiteral(" - ") + nightEnd + QStringLiteral(")");

    for (int i = 0; i < n; ++i) {
        const bool inMarked = i >= b && i <= e;
        const bool isDay = inMarked == markedIsDay;
        int &sum = isDay ? s.DayQrsCount : s.NightQrsCount;
        int &minHr = isDay ? s.DayMinHr : s.NightMinHr;
        int &maxHr = isDay ? s.DayMaxHr : s.NightMaxHr;
        int &minMinute = isDay ? s.DayMinHrMinute : s.NightMinHrMinute;
        int &maxMinute = isDay ? s.DayMaxHrMinute : s.NightMaxHrMinute;
        const int hr = card.GetMinuteHr(i);
        sum += hr;
        if (hr < minHr)
            minHr = hr, minMinute = i;
        if (hr > maxHr)
            maxHr = hr, maxMinute = i;
    }
    s.DayMeanHr = dayLength > 0 ? s.DayQrsCount / dayLength : 0;
    s.NightMeanHr = nightLength > 0 ? s.NightQrsCount / nightLength : 0;
    if (dayLength > 0 && nightLength > 0) {
        const float d = static_cast<float>(s.DayQrsCount) / static_cast<float>(dayLength);
        float nightMean = static_cast<float>(s.NightQrsCount) / static_cast<float>(nightLength);
        if (nightMean == 0.0f)
            nightMean = 1.0f;
        s.CircadianIndexText = QLocale().toString(static_cast<double>(d / nightMean), 'f', 2);
    }
    return s;
}
