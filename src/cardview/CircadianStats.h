#pragma once
// Day and night statistics of the card's marked period: the numbers the
// heart-rate summary prints in its day and night columns and the texts of the
// circadian page. The marked period is one range of minutes stored in the
// card; the other period is every minute outside it.
#include <QString>

#include <vector>

class TEcgCard;

struct TCircadianStats {
    int DayMinutes = 0, NightMinutes = 0; // of the recording, in each period
    int NightQrsCount = 0;
    int DayQrsCount = 0;
    int NightMeanHr = 0;
    int DayMeanHr = 0;
    int NightMinHrMinute = 0, NightMaxHrMinute = 0;
    int DayMinHrMinute = 0, DayMaxHrMinute = 0;
    // Working values until a minute of the period is met: a period without
    // minutes keeps them, and they are no rates to show.
    int NightMinHr = 999, NightMaxHr = 0;
    int DayMinHr = 999, DayMaxHr = 0;
    QString DayPeriodText;
    QString NightPeriodText;
    QString CircadianIndexText = QStringLiteral("-");
    // The page's lines: day, night, day rate, night rate, whole recording,
    // circadian index.
    QString DayLine, NightLine, DayHrLine, NightHrLine, RecordingLine, IndexLine;
};

struct TCircadianInput {
    std::vector<int> MinuteHr;
    int Begin = 0, End = 0; // marked period, first and last minute
    bool MarkedIsDay = false;
    int StartHour = 0, StartMinute = 0;
};
TCircadianStats CalcCircadianStats(const TCircadianInput &input);
TCircadianStats CalcCircadianStats(const TEcgCard &card);

// Moves bound 1 (first minute) or 2 (last minute) of the marked period to a
// minute: the period keeps at least one minute and, with two minutes or more,
// never covers the whole recording.
struct TMarkedPeriod {
    int Begin = 0, End = 0;
};
TMarkedPeriod MoveMarkedPeriodBound(TMarkedPeriod period, int activeBound, int minute, int minuteCount);

// Minute under x in an area of `width` pixels showing `minuteCount` minutes,
// and which bound a press at x grabs (the nearer one).
int CircadianMinuteAt(int x, int width, int minuteCount);
int NearerPeriodBound(int x, int width, int minuteCount, TMarkedPeriod period);
