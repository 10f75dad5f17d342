#pragma once
// Day and night statistics of the card's marked period: the numbers the
// heart-rate summary prints in its day and night columns. The marked period
// is one range of minutes stored in the card; the other period is every
// minute outside it.
#include <QString>

class TEcgCard;

struct TCircadianStats {
    int NightQrsCount = 0;
    int DayQrsCount = 0;
    int NightMeanHr = 0;
    int DayMeanHr = 0;
    int NightMinHrMinute = 0, NightMaxHrMinute = 0;
    int DayMinHrMinute = 0, DayMaxHrMinute = 0;
    int NightMinHr = 999, NightMaxHr = 0;
    int DayMinHr = 999, DayMaxHr = 0;
    QString DayPeriodText;
    QString NightPeriodText;
    QString CircadianIndexText = QStringLiteral("-");
};

TCircadianStats CalcCircadianStats(const TEcgCard &card);
