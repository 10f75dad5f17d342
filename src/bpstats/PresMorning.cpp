/*
 * Computes the morning figures of each exam day and writes them as a SAD and a DAD row into a text
 * grid, with some also going to the report. FillMorningTable sizes the grid and calls
 * FillMorningDayRows per day, which checks the day and both morning intervals, sets their clock
 * times on the day's date and combines record searches, means, the successive index and the hourly
 * change. Times are in days with the clock time as fraction, so a factor of 1440 gives minutes and
 * 24 gives hours. MorningBandRange turns a grid row and an interval number back into a time range.
 */
#include "PresMorning.h"

#include "PresPageText.h"
#include "bpdata/PresNormText.h"
#include "bpdata/PresStatRound.h"
#include "bpdata/PresStatistics.h"
#include "Common/CommonUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

double TimePart(double t)
{
    // Floor instead of truncation keeps the result in 0 to 1 for negative times as well: -0.25
    // gives 0.75.
    return t - std::floor(t);
}

// Interval bounds as minutes of day; the interval is usable when it runs
// forwards within one day.
bool IntervalValid(const TPresMorningInterval &i)
{
    // An interval from 23:00 to 01:00 compares 1380 with 60 and is refused; equal bounds are
    // refused too.
    return MinuteOfDay(i.Begin) < MinuteOfDay(i.End);
}

const TAdExamRecord *FirstMeasurementOfDay(const TPresExam &exam, int day)
{
    // Only kind and day number are tested, not IsAnalysed. A day whose measurements are all
    // excluded therefore still gets its date and shows placeholders rather than the message about
    // missing measurements.
    for (const auto &r : exam.RecordList)
        if (r->Kind == adrMeasurement && r->Data.Day == day)
            return r.get();
    return nullptr;
}

QString RecordText(int param, const TAdExamRecord *r, const QString &empty)
{
    if (!r)
        return empty;
    return QString::number(TPresExam::GetRecordParam(param, r)) + QStringLiteral(" (") +
           PresTimeText(r->GetEffectiveTime()) + QLatin1Char(')');
}

int64_t MinuteNumber(double t)
{
    // Rounding matters because most clock times have no exact binary day fraction; truncation
    // could drop a time into the minute before.
    return std::llround(RoundHalfAway(t * 1440.0));
}

// Running maximum and minimum of one window with the slots where they occur. Slot -1 means nothing
// was added yet, and strict comparisons keep the earliest slot among equal values.
struct TWindowExtremes {
    double Max = 0, Min = 0;
    int64_t MaxSlot = -1, MinSlot = -1;
    void Add(double v, int64_t k)
    {
        if (MaxSlot < 0 || v > Max)
            Max = v, MaxSlot = k;
        if (MinSlot < 0 || v < Min)
            Min = v, MinSlot = k;
    }
    // The sign shows the direction: positive when the maximum comes after the minimum, negative
    // for a fall. With 120 in slot 10 and 150 in slot 40 the change is +30 and the rate 30 * 60 /
    // 30 = 60 per hour.
    double Change() const { return MaxSlot > MinSlot ? Max - Min : Min - Max; }
    double Rate() const
    {
        // Equal slots mean a flat window or a single value, where the division would be by zero.
        return MaxSlot != MinSlot ? Change() * 60.0 / double(std::llabs(MaxSlot - MinSlot)) : 0.0;
    }
};

void WriteDayPrintValues(TPresValueList &pv, int day, const QString (&values)[8])
{
    // The order is shared with the print array of FillMorningDayRows: SAD and DAD alternate, in
    // pairs of vup value, vup note, sup value and sup note.
    static const char *const kKeys[8] = {"vup_sad_value_", "vup_dad_value_", "vup_sad_note_", "vup_dad_note_",
                                         "sup_sad_value_", "sup_dad_value_", "sup_sad_note_", "sup_dad_note_"};
    for (int i = 0; i < 8; ++i)
        pv.SetValue(QString::fromLatin1(kKeys[i]) + QString::number(day), values[i]);
}

} // namespace

int GetExamDayCount(const TPresExam &exam)
{
    // This is the day number of the last measurement in the list, not a count of days with data:
    // measurements on days 1 and 3 give 3.
    for (auto it = exam.RecordList.rbegin(); it != exam.RecordList.rend(); ++it)
        if ((*it)->Kind == adrMeasurement)
            return (*it)->Data.Day;
    return 0;
}

// Compares each analysed record in the range with the one before it and keeps the largest index
// and its time, separately for SAD and DAD. The index is the change times the later heart rate
// times the later pressure, divided by the minutes between. From 120 to 130 in 15 minutes at a
// heart rate of 70 that is 10 * 70 * 130 / 15, about 6067.
void CalcMaxSuccessiveIndex(const TPresExam &exam, double begin, double end, int &sadIndex, int &dadIndex,
                            double &sadTime, double &dadTime, bool &found)
{
    found = false;
    sadIndex = dadIndex = 0;
    sadTime = dadTime = 0;
    const TAdExamRecord *previous = nullptr;
    for (const auto &rec : exam.RecordList) {
        const TAdExamRecord *r = rec.get();
        if (!TPresExam::IsAnalysed(r))
            continue;
        const double t = r->GetEffectiveTime();
        // Skipped records do not become the previous one, so both members of a pair lie inside the
        // range.
        if (t < begin || t > end)
            continue;
        // Two records at the same time would divide by zero. The pair is passed over, but the
        // later record still becomes the next predecessor.
        if (previous && previous->GetEffectiveTime() != t) {
            const double dt = (t - previous->GetEffectiveTime()) * 1440.0;
            const int64_t hr = TPresExam::GetRecordParam(apkHeartRate, r);
            // Card values can be anything; the product must not wrap.
            auto index = [&](int param) {
                const int64_t v = TPresExam::GetRecordParam(param, r);
                const int64_t dv = v - int64_t(TPresExam::GetRecordParam(param, previous));
                return RoundToIntSaturated(double(dv * hr * v) / dt);
            };
            const int s = index(apkSad), d = index(apkDad);
            // The first pair is taken whatever its sign. Starting from 0 instead would hide the
            // result when pressure only falls in the range.
            if (!found) {
                found = true;
                sadIndex = s, dadIndex = d;
                sadTime = dadTime = t;
            } else {
                if (s > sadIndex)
                    sadIndex = s, sadTime = t;
                if (d > dadIndex)
                    dadIndex = d, dadTime = t;
            }
        }
        previous = r;
    }
}

// Slides a window of up to 60 minutes through the range in steps of one minute, over SAD and DAD
// resampled to minutes, and keeps the change of largest size with its sign and rate. The result
// stays at zero with found false when there is no analysed record, a bound is not finite or no
// window meets the data.
void CalcMaxHourlyChange(const TPresExam &exam, double begin, double end, double &sadChange, double &dadChange,
                         double &sadRate, double &dadRate, double &sadTime, double &dadTime, bool &found)
{
    found = false;
    sadChange = dadChange = sadRate = dadRate = sadTime = dadTime = 0;
    const int first = exam.FindFirstAnalysedRecord();
    if (first < 0 || !std::isfinite(begin) || !std::isfinite(end))
        return;
    std::vector<double> sad(PresMinuteGridSize, 0.0), dad(PresMinuteGridSize, 0.0);
    int last = -1;
    ResampleToMinutes(exam, apkSad, first, sad, last);
    last = -1;
    ResampleToMinutes(exam, apkDad, first, dad, last);
    // Slot 0 of both grids is the minute of the first analysed record; the slot numbers below are
    // offsets from it.
    const int64_t base = MinuteNumber(exam.RecordList[size_t(first)]->GetEffectiveTime());
    const int64_t mStart = MinuteNumber(begin), mEnd = MinuteNumber(end);
    // A morning range is hours long; anything wider is a damaged setting.
    if (mEnd - mStart > 2 * 1440)
        return;
    for (int64_t m = mStart; m <= mEnd; ++m) {
        // Both ends belong to the window, so m + 59 makes 60 minutes. Near the end of the range it
        // is cut short.
        const int64_t wEnd = std::min(m + 59, mEnd);
        // Slot k stands for minute base + k, so the window's slots are a run.
        const int64_t k0 = std::max<int64_t>(m - base, 0), k1 = std::min<int64_t>(wEnd - base, last);
        if (k0 <= k1) {
            TWindowExtremes s, d;
            for (int64_t k = k0; k <= k1; ++k) {
                s.Add(sad[size_t(k)], k);
                d.Add(dad[size_t(k)], k);
            }
            // The time reported is the end of the window, not the moment of the maximum or
            // minimum.
            const double time = double(wEnd) / 1440.0;
            if (!found) {
                found = true;
                sadChange = s.Change(), sadRate = s.Rate(), sadTime = time;
                dadChange = d.Change(), dadRate = d.Rate(), dadTime = time;
            } else {
                // Sizes are compared without sign, so a steep fall can win over a smaller rise.
                // Ties keep the earlier window, and SAD and DAD may come from different windows.
                if (std::fabs(s.Change()) > std::fabs(sadChange))
                    sadChange = s.Change(), sadRate = s.Rate(), sadTime = time;
                if (std::fabs(d.Change()) > std::fabs(dadChange))
                    dadChange = d.Change(), dadRate = d.Rate(), dadTime = time;
            }
        }
        // Later windows would only be shorter tails of this one and could not hold a larger
        // change. For 06:00 to 08:00 the last start is minute 421, and a range under an hour is
        // examined once.
        if (wEnd == mEnd)
            break;
    }
}

void FillMorningDayRows(const TPresExam &exam, int day, TStringMatrix &grid, int row, const QString &empty,
                        TPresValueList &printValues)
{
    const int dadRow = row + 1;
    grid.SetCell(row, 0, QStringLiteral("САД (") + QString::number(day) + QStringLiteral("д)"));
    grid.SetCell(dadRow, 0, QStringLiteral("ДАД (") + QString::number(day) + QStringLiteral("д)"));
    for (int col = 1; col < kMorningColCount; ++col) {
        grid.SetCell(row, col, empty);
        grid.SetCell(dadRow, col, empty);
    }
    // Every way out rewrites the day's print values: a value left from an
    // earlier state of the card must not reach the report.
    QString print[8];
    std::fill(std::begin(print), std::end(print), empty);
    const TPresAnalyseParams &params = exam.AnalyseParams;
    const TPresMorningInterval &i1 = params.MorningIntervals[0], &i2 = params.MorningIntervals[1];
    const TAdExamRecord *dayRecord = FirstMeasurementOfDay(exam, day);
    QString message;
    int messageCol = 1;
    // A non-empty message also serves as the stop flag. It goes to column 1, where the results of
    // interval 1 begin, or to column 5 when interval 2 is unusable.
    if (!dayRecord)
        message = QStringLiteral("Измерения отсутствуют");
    else if (!IntervalValid(i1))
        message = QStringLiteral("Измените интервал 1");
    else if (!IntervalValid(i2))
        message = QStringLiteral("Измените интервал 2"), messageCol = 5;
    if (!message.isEmpty()) {
        grid.SetCell(row, messageCol, message);
        grid.SetCell(dadRow, messageCol, message);
        WriteDayPrintValues(printValues, day, print);
        return;
    }

    // The stored intervals contribute only their clock time; the date comes from the day's first
    // measurement. With that measurement at 45000.4 and a begin of 0.25, the range starts at
    // 45000.25.
    const double date = std::floor(dayRecord->GetEffectiveTime());
    const double r1b = date + TimePart(i1.Begin), r1e = date + TimePart(i1.End);
    const double r2b = date + TimePart(i2.Begin), r2e = date + TimePart(i2.End);
    // The hourly change is searched from the earlier begin to the later end, including any gap
    // between the two intervals.
    const double ub = std::min(r1b, r2b), ue = std::max(r1e, r2e);

    const int params2[2] = {apkSad, apkDad};
    TAdExamRecord *maxRec[2] = {}, *minRec[2] = {}, *maxRec2[2] = {};
    for (int i = 0; i < 2; ++i) {
        FindMaxRecordInRange(exam, params2[i], r1b, r1e, maxRec[i]);
        FindMinRecordInRange(exam, params2[i], r1b, r1e, minRec[i]);
        FindMaxRecordInRange(exam, params2[i], r2b, r2e, maxRec2[i]);
    }
    for (int i = 0; i < 2; ++i) {
        const int p = params2[i], r = row + i;
        grid.SetCell(r, 1, RecordText(p, maxRec[i], empty));
        grid.SetCell(r, 2, RecordText(p, minRec[i], empty));
        if (maxRec[i] && minRec[i]) {
            // The difference of maximum and minimum carries no direction; the rate below does. For
            // 120 at 06:00 and 150 at 08:00 the two are 30 and 15 per hour, and with the times
            // swapped 30 and -15.
            const int vup = TPresExam::GetRecordParam(p, maxRec[i]) - TPresExam::GetRecordParam(p, minRec[i]);
            grid.SetCell(r, 3, QString::number(vup));
            print[i] = QString::number(vup) + QStringLiteral(" мм рт.ст.");
            print[2 + i] = GetNormText(params, vup, 22 + i, aikWholeExam);
            const double tMax = maxRec[i]->GetEffectiveTime(), tMin = minRec[i]->GetEffectiveTime();
            // One record can be both maximum and minimum. The rate would then divide by zero, so
            // its cell and print values keep the placeholder.
            if (tMax != tMin) {
                const int sup = RoundToIntSaturated(vup / ((tMax - tMin) * 24.0));
                grid.SetCell(r, 4, QString::number(sup));
                print[4 + i] = QString::number(sup) + QStringLiteral(" мм рт.ст./час");
                print[6 + i] = GetNormText(params, sup, 24 + i, aikWholeExam);
            }
        }
        grid.SetCell(r, 5, RecordText(p, maxRec2[i], empty));
        int nightMean = 0, nightCount = 0;
        // The night mean is taken over the exam, not over this day's night, so all day rows are
        // measured against the same value.
        CalcMean(exam, p, aikNight, nightMean, nightCount);
        if (maxRec2[i] && nightCount) {
            // A mean below 1 is replaced by 1 to keep the division defined. A maximum of 140
            // against a night mean of 112 gives 125 percent.
            const double divisor = nightMean < 1 ? 1.0 : double(nightMean);
            const double share = double(TPresExam::GetRecordParam(p, maxRec2[i])) * 100.0 / divisor;
            grid.SetCell(r, 6, QString::number(RoundToIntSaturated(share)));
        }
    }
    // The print values are complete here; the two columns filled below appear only in the grid.
    WriteDayPrintValues(printValues, day, print);

    int sadIndex = 0, dadIndex = 0;
    double sadTime = 0, dadTime = 0;
    bool found = false;
    CalcMaxSuccessiveIndex(exam, r2b, r2e, sadIndex, dadIndex, sadTime, dadTime, found);
    if (found) {
        grid.SetCell(row, 7, QString::number(sadIndex) + QStringLiteral(" (") + PresTimeText(sadTime) + QLatin1Char(')'));
        grid.SetCell(dadRow, 7, QString::number(dadIndex) + QStringLiteral(" (") + PresTimeText(dadTime) + QLatin1Char(')'));
    }
    double change[2] = {}, rate[2] = {}, time[2] = {};
    CalcMaxHourlyChange(exam, ub, ue, change[0], change[1], rate[0], rate[1], time[0], time[1], found);
    if (found)
        for (int i = 0; i < 2; ++i)
            grid.SetCell(row + i, 8,
                         FixedText(change[i], 1) + QStringLiteral(" (") + FixedText(rate[i], 1) +
                             QStringLiteral(") (") + PresTimeText(time[i]) + QLatin1Char(')'));
}

QStringList MorningHeaders(const TPresAnalyseParams &params)
{
    const TPresMorningInterval &i1 = params.MorningIntervals[0], &i2 = params.MorningIntervals[1];
    auto text = [](double b, double e) { return PresTimeText(b) + QStringLiteral(" - ") + PresTimeText(e); };
    const QString t1 = text(i1.Begin, i1.End), t2 = text(i2.Begin, i2.End);
    // Finds the outer limits by time of day, so the last header names the span that
    // FillMorningDayRows searches for the hourly change.
    const double ub = MinuteOfDay(i1.Begin) <= MinuteOfDay(i2.Begin) ? i1.Begin : i2.Begin;
    const double ue = MinuteOfDay(i1.End) >= MinuteOfDay(i2.End) ? i1.End : i2.End;
    // One header per grid column: FillMorningTable indexes this list up to kMorningColCount, so
    // the two must change together.
    return {QStringLiteral("Вид АД"),
            QStringLiteral("МАКС,\nмм рт.ст.\n") + t1,
            QStringLiteral("МИН,\nмм рт.ст.\n") + t1,
            QStringLiteral("ВУП,\nмм рт.ст.\n") + t1,
            QStringLiteral("СУП,\nмм рт.ст./час\n") + t1,
            QStringLiteral("УТРМАКС,\nмм рт.ст.\n") + t2,
            QStringLiteral("УТРМАКСН,\n%\n") + t2,
            QStringLiteral("МаксИУЧ,\nмм рт.ст./мин\n") + t2,
            QStringLiteral("МаксСУЧ,\nмм рт.ст. в час\n(скорость в час)\n") + text(ub, ue)};
}

int MorningTableDays(const TPresExam &exam)
{
    // The lower bound of 1 gives an exam without measurements one pair of rows, which then carries
    // the message.
    return std::clamp(GetExamDayCount(exam), 1, kMorningMaxDays);
}

void FillMorningTable(const TPresExam &exam, TStringMatrix &grid, TPresValueList &printValues)
{
    const int days = MorningTableDays(exam);
    grid.Clear();
    grid.Resize(2 * days + 1, kMorningColCount);
    const QStringList headers = MorningHeaders(exam.AnalyseParams);
    for (int col = 0; col < kMorningColCount; ++col)
        grid.SetCell(0, col, headers[col]);
    // Row 0 holds the headers, so day 1 uses rows 1 and 2, day 2 rows 3 and 4.
    for (int day = 1; day <= days; ++day)
        FillMorningDayRows(exam, day, grid, 2 * day - 1, QStringLiteral("---"), printValues);
}

bool MorningBandRange(const TPresExam &exam, int row, int interval, double &from, double &to)
{
    if (row < 1 || interval < 1 || interval > 2)
        return false;
    const TAdExamRecord *first = FirstMeasurementOfDay(exam, 1);
    if (!first)
        return false;
    const TPresMorningInterval &i = exam.AnalyseParams.MorningIntervals[interval - 1];
    if (!IntervalValid(i))
        return false;
    // Integer division gives both rows of a day the same offset: rows 1 and 2 add 0 days, rows 3
    // and 4 add 1. The date is counted from the first measurement of day 1, without looking for
    // records on the chosen day.
    const double base = std::floor(first->GetEffectiveTime() + (row - 1) / 2);
    from = base + TimePart(i.Begin);
    to = base + TimePart(i.End);
    return true;
}
