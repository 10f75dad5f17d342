#pragma once
// Texts of the card window that several pages and the printed reports share:
// clock times of recording minutes, patient values as the information page
// and the report header write them, ST levels in millivolts. Plain functions
// of their inputs, so the reports and the tests get the same texts as the
// screen without a window.
#include <QString>

#include <cstdint>

namespace CardTexts {

// Recording minute m as a time of day, from the exam start hour and minute.
// Hours without a leading zero: "9:05".
QString MinuteToClockText(int startHour, int startMinute, int hoursOffset, int minutesOffset);
// Two-digit hours: "09:05".
QString MinuteToFullClockText(int startHour, int startMinute, int hoursOffset, int minutesOffset);
// "09ч 05м".
QString MinuteToHourMinText(int startHour, int startMinute, int hoursOffset, int minutesOffset);
// "9ч 05м".
QString MinuteToShortHourMinText(int startHour, int startMinute, int hoursOffset, int minutesOffset);

// Minutes as hours and minutes, both two digits, hours not wrapped: 1440 gives
// "24:00".
QString DurationText(int minutes);

// The box of a card whose recording, `recordedMs` long, runs past the day
// the window shows: "В карте больше 24 часов; показаны первые 24 часа из 48".
// The length is given in whole hours from an hour past the day on, in
// minutes and then seconds below that, rounded to the nearest but never
// down to the 24 hours shown.
QString PastDayText(int64_t recordedMs);

// ST level in microvolts as millivolts with two decimals in the locale's
// decimal separator (120 gives "0,12" under a decimal comma).
QString StLevelText(int microvolts);

// Patient values of the card's info keys.
QString AgeText(const QString &stored);          // "54 года", "-" when not a number
QString SexText(const QString &stored);          // "0" female, anything else male
QString HeightText(const QString &stored);       // "178 см" or "-"
QString WeightText(const QString &stored);       // "81 кг" or "-"
QString TreatmentKindText(const QString &stored); // "0" outpatient, else inpatient
QString TrimmedOrDash(const QString &stored);

// "05 марта 2009 года".
QString ExamDateText(double examStart);

} // namespace CardTexts
