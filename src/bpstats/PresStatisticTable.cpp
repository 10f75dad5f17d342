/*
 * Builds the statistics table of an exam, with parameters down the rows and intervals across the
 * columns, and publishes part of its figures to the print and conclusion lists. FillStatisticTable
 * writes headers and counts, then blocks of six rows for means, maxima, minima and three kinds of
 * variability. Only FillMeans and FillVar1 also write report values, through TReportStat, so that
 * a cell and its keys come from the same number. The row blocks are addressed by fixed offsets
 * plus the parameter number, which ties the code to the order of the row titles.
 */
#include "PresStatisticTable.h"

#include "PresResidual.h"
#include "bpdata/PresCardNodes.h"
#include "bpdata/PresNormText.h"
#include "bpdata/PresStatistics.h"
#include "Common/CommonUnit.h"

namespace {

// The order is a contract with the fill code: parameter p (SAD = 1 to ИДП = 6) goes to row 1 + p
// for means, 7 + p for maxima, 13 + p for minima, then 19 + p, 25 + p and 31 + p for ВАР1 to ВАР3.
// Moving a title without its offset would put it beside another row's numbers.
const char *const kRowTitles[TPresStatTable::RowCount] = {
    "Параметры",
    "Число измерений (всего/успешных)",
    "САД среднее, мм рт.ст.",
    "ДАД среднее, мм рт.ст.",
    "СрАД среднее, мм.рт.ст.",
    "ПАД среднее, мм.рт.ст.",
    "ЧП средняя, уд/мин",
    "ИДП средний, мм.рт.ст./мин",
    "САД максимальное, мм рт.ст.",
    "ДАД максимальное, мм рт.ст.",
    "СрАД максимальное, мм.рт.ст.",
    "ПАД максимальное, мм.рт.ст.",
    "ЧП максимальная, уд/мин",
    "ИДП максимальный, мм.рт.ст./мин",
    "САД минимальное, мм рт.ст.",
    "ДАД минимальное, мм рт.ст.",
    "СрАД минимальное, мм.рт.ст.",
    "ПАД минимальное, мм.рт.ст.",
    "ЧП минимальная, уд/мин",
    "ИДП минимальный, мм.рт.ст./мин",
    "ВАР1 САД, мм рт.ст.",
    "ВАР1 ДАД, мм рт.ст.",
    "ВАР1 СрАД, мм.рт.ст.",
    "ВАР1 ПАД, мм.рт.ст.",
    "ВАР1 ЧП, уд/мин",
    "ВАР1 ИДП, мм.рт.ст./мин",
    "ВАР2 САД, мм рт.ст.",
    "ВАР2 ДАД, мм рт.ст.",
    "ВАР2 СрАД, мм.рт.ст.",
    "ВАР2 ПАД, мм.рт.ст.",
    "ВАР2 ЧП, уд/мин",
    "ВАР2 ИДП, мм.рт.ст./мин",
    "ВАР3 САД, мм рт.ст.",
    "ВАР3 ДАД, мм рт.ст.",
    "ВАР3 СрАД, мм.рт.ст.",
    "ВАР3 ПАД, мм.рт.ст.",
    "ВАР3 ЧП, уд/мин",
    "ВАР3 ИДП, мм.рт.ст./мин",
};

// Below this many minutes from the first to the last measurement, or below
// this many analysed measurements, a cosinor fit says nothing.
constexpr int kVar3MinSpanMinutes = 240;
constexpr int kVar3MinAnalysed = 4;

// One statistic published to both lists: "<value> мм рт.ст.", its class text
// and its class word, or "---" everywhere when it has no value.
struct TReportStat {
    // Filled by position in braces, so the order of these fields must match the initialisers in
    // FillMeans and FillVar1. NormKind 0 means that the statistic has no norm text.
    bool Present = false;
    int Value = 0;
    int NormKind = 0;
    int Interval = 0;
};

// The unit is fixed, so only statistics measured in mm Hg may be passed through here; the callers
// publish SAD, DAD and pulse pressure.
QString ValueText(const TReportStat &s)
{
    return s.Present ? QString::number(s.Value) + QStringLiteral(" мм рт.ст.") : PresEmptyCellText;
}

void WritePrintKeys(const TPresAnalyseParams &params, const TReportStat &s, TPresValueList &pv,
                    const QString &stem)
{
    pv.SetValue(stem + QStringLiteral("_value"), ValueText(s));
    pv.SetValue(stem + QStringLiteral("_note"),
                s.Present ? GetNormText(params, s.Value, s.NormKind, s.Interval) : PresEmptyCellText);
}

void WriteConclusionKeys(const TPresAnalyseParams &params, const TReportStat &s, TPresValueList &cv,
                         const QString &stem)
{
    const bool p = s.Present;
    cv.SetValue(stem + QStringLiteral("_value"), ValueText(s));
    cv.SetValue(stem + QStringLiteral("_note"),
                p ? GetNormText(params, s.Value, s.NormKind, s.Interval) : PresEmptyCellText);
    cv.SetValue(stem + QStringLiteral("_desc"),
                p ? GetNormWord(params, s.Value, s.NormKind, s.Interval) : PresEmptyCellText);
}

// The day and night pair of one row: print keys of both, then conclusion keys of both.
void WriteDayNightKeys(const TPresAnalyseParams &params, const TReportStat &day, const TReportStat &night,
                       TPresValueList &pv, const QString &printStem, TPresValueList &cv,
                       const QString &dayStem, const QString &nightStem)
{
    // Print keys share one stem and take a _day or _night suffix, while conclusion keys carry the
    // day or night inside the name and so need two complete stems.
    WritePrintKeys(params, day, pv, printStem + QStringLiteral("_day"));
    WritePrintKeys(params, night, pv, printStem + QStringLiteral("_night"));
    WriteConclusionKeys(params, day, cv, dayStem);
    WriteConclusionKeys(params, night, cv, nightStem);
}

QString CountCell(const TPresExam &exam, int interval)
{
    int successful = 0, total = 0;
    exam.CountRecords(interval, successful, total);
    // Returning here also keeps the percentage from dividing by zero. Integer division drops the
    // fraction: 67 successful of 72 gives 6700 / 72 = 93, shown as "72 / 67 (93 %)".
    if (total == 0)
        return PresEmptyCellText;
    return QStringLiteral("%1 / %2 (%3 %)").arg(total).arg(successful).arg(successful * 100 / total);
}

QString ExtremeCell(int param, const TAdExamRecord *r)
{
    if (!r)
        return PresEmptyCellText;
    QString text = QString::number(TPresExam::GetRecordParam(param, r));
    // A heart-rate extreme already shows the heart rate as its value; the other parameters add the
    // rate measured in the same record.
    if (param != apkHeartRate)
        text += QStringLiteral("  ЧП=") + QString::number(TPresExam::GetRecordParam(apkHeartRate, r));
    text += QStringLiteral("  (") + QString::number(r->Data.Day) + QStringLiteral("д) ");
    text += FormatTimeOfDay(r->GetEffectiveTime());
    return text;
}

bool Var3Possible(const TPresExam &exam)
{
    if (exam.CountAnalysedMeasurements() < kVar3MinAnalysed)
        return false;
    const TAdExamRecord *first = exam.GetFirstMeasurement();
    const TAdExamRecord *last = exam.GetLastMeasurement();
    if (!first || !last)
        return false;
    // Times are in days, hence the factor 1440. Rounding to whole minutes removes floating-point
    // noise, and the + 1 counts both end minutes: 08:00 to 11:59 is 239 + 1 = 240 and just passes.
    const double span = RoundHalfAway((last->GetEffectiveTime() - first->GetEffectiveTime()) * 1440.0) + 1;
    return span >= kVar3MinSpanMinutes;
}

void FillMeans(const TPresExam &exam, TPresStatTable &t, TPresValueList &pv, TPresValueList &cv)
{
    const TPresAnalyseParams &params = exam.AnalyseParams;
    for (int p = apkSad; p <= apkDoubleProduct; ++p) {
        const int row = p + 1;
        // Indexed directly by interval kind 1..5, so slot 0 stays unused.
        TReportStat stats[6];
        for (int i = aikWholeExam; i <= aikSpec2; ++i) {
            int mean = 0, count = 0;
            CalcMean(exam, p, i, mean, count);
            int kind = 0;
            // SAD and DAD means are classed for the whole exam, day and night but not for the
            // special intervals; pulse pressure is classed for the whole exam only. Everything
            // else keeps kind 0 and shows a bare number.
            if ((p == apkSad || p == apkDad) && i <= aikNight)
                kind = p == apkSad ? 1 : 2;
            else if (p == apkPulsePressure && i == aikWholeExam)
                kind = 21;
            // Presence follows the count, not the mean, so that without measurements the initial 0
            // is never published as a value.
            stats[i] = {count > 0, mean, kind, i};
            QString text = count > 0 ? QString::number(mean) : PresEmptyCellText;
            if (count > 0 && kind != 0)
                text += QStringLiteral("  ") + GetNormText(params, mean, kind, i);
            t.Cells[row][i] = text;
        }
        // Publishing waits until the interval loop has ended, because the day and night entries
        // must both be filled. The whole-exam means of SAD and DAD appear in the table only.
        if (p == apkSad)
            WriteDayNightKeys(params, stats[aikDay], stats[aikNight], pv, QStringLiteral("aver_sad"), cv,
                              QStringLiteral("exam_stat_day_aver_sad"), QStringLiteral("exam_stat_night_aver_sad"));
        else if (p == apkDad)
            WriteDayNightKeys(params, stats[aikDay], stats[aikNight], pv, QStringLiteral("aver_dad"), cv,
                              QStringLiteral("exam_stat_day_aver_dad"), QStringLiteral("exam_stat_night_aver_dad"));
        else if (p == apkPulsePressure) {
            WritePrintKeys(params, stats[aikWholeExam], pv, QStringLiteral("aver_pad_all"));
            WriteConclusionKeys(params, stats[aikWholeExam], cv, QStringLiteral("exam_stat_aver_pad"));
        }
    }
}

void FillVar1(const TPresExam &exam, TPresStatTable &t, TPresValueList &pv, TPresValueList &cv)
{
    const TPresAnalyseParams &params = exam.AnalyseParams;
    for (int p = apkSad; p <= apkDoubleProduct; ++p) {
        const int row = 19 + p;
        TReportStat stats[6];
        for (int i = aikWholeExam; i <= aikSpec2; ++i) {
            double mean = 0;
            int count = 0, sd = 0;
            bool ok = false;
            // The deviation is taken around the unrounded mean, so the integer mean shown by
            // FillMeans cannot be reused here. Whether there is a result is decided by ok alone;
            // count is not looked at.
            CalcMeanValue(exam, p, i, mean, count);
            CalcStdDev(exam, p, i, mean, sd, ok);
            // Gives kind 19 for SAD and 20 for DAD, by day and night only. Unlike the means, the
            // whole-exam deviation gets no norm text.
            const int kind = (p == apkSad || p == apkDad) && (i == aikDay || i == aikNight) ? 18 + p : 0;
            stats[i] = {ok, sd, kind, i};
            QString text = ok ? QString::number(sd) : PresEmptyCellText;
            if (ok && kind != 0)
                text += QStringLiteral("  ") + GetNormText(params, sd, kind, i);
            t.Cells[row][i] = text;
        }
        if (p == apkSad)
            WriteDayNightKeys(params, stats[aikDay], stats[aikNight], pv, QStringLiteral("var1_sad"), cv,
                              QStringLiteral("exam_stat_day_var_sad"), QStringLiteral("exam_stat_night_var_sad"));
        else if (p == apkDad)
            WriteDayNightKeys(params, stats[aikDay], stats[aikNight], pv, QStringLiteral("var1_dad"), cv,
                              QStringLiteral("exam_stat_day_var_dad"), QStringLiteral("exam_stat_night_var_dad"));
    }
}

} // namespace

QString StatisticRowTitle(int row)
{
    return row >= 0 && row < TPresStatTable::RowCount ? QString::fromUtf8(kRowTitles[row]) : QString();
}

QString StatisticColumnHeader(const TPresAnalyseParams &params, int col)
{
    // Puts the title and the hours on two lines, for example "Дневные часы" above "07:00 - 23:00".
    // The night column swaps the two day bounds, so day and night meet without a gap.
    auto range = [](const char *title, double begin, double end) {
        return QString::fromUtf8(title) + QLatin1Char('\n') + FormatTimeOfDay(begin) + QStringLiteral(" - ") +
               FormatTimeOfDay(end);
    };
    switch (col) {
    case 0: return QStringLiteral("Параметры");
    case 1: return QStringLiteral("Весь интервал");
    case 2: return range("Дневные часы", params.DayBegin, params.NightBegin);
    case 3: return range("Ночные часы", params.NightBegin, params.DayBegin);
    case 4: return range("Спец интервал 1", params.SpecIntervals[0].Begin, params.SpecIntervals[0].End);
    case 5: return range("Спец интервал 2", params.SpecIntervals[1].Begin, params.SpecIntervals[1].End);
    default: return {};
    }
}

// Rewrites the header row, the title column and body rows 1 to 37 for each interval, so a table
// filled earlier for another exam keeps no old values there.
void FillStatisticTable(const TPresExam &exam, TPresStatTable &t, TPresValueList &pv, TPresValueList &cv)
{
    for (int col = 0; col < TPresStatTable::ColCount; ++col)
        t.Cells[0][col] = StatisticColumnHeader(exam.AnalyseParams, col);
    for (int row = 1; row < TPresStatTable::RowCount; ++row)
        t.Cells[row][0] = StatisticRowTitle(row);

    for (int i = aikWholeExam; i <= aikSpec2; ++i)
        t.Cells[1][i] = CountCell(exam, i);

    FillMeans(exam, t, pv, cv);

    for (int p = apkSad; p <= apkDoubleProduct; ++p)
        for (int i = aikWholeExam; i <= aikSpec2; ++i) {
            // Declared afresh for each cell and starting as null, so a record found for one
            // interval cannot show up in the next; a null record becomes the empty-cell text.
            TAdExamRecord *maxRecord = nullptr, *minRecord = nullptr;
            FindMaxRecord(exam, p, i, maxRecord);
            FindMinRecord(exam, p, i, minRecord);
            t.Cells[7 + p][i] = ExtremeCell(p, maxRecord);
            t.Cells[13 + p][i] = ExtremeCell(p, minRecord);
        }

    FillVar1(exam, t, pv, cv);

    for (int p = apkSad; p <= apkDoubleProduct; ++p)
        for (int i = aikWholeExam; i <= aikSpec2; ++i) {
            int value = 0;
            bool ok = false;
            // ВАР2 goes to the table only: it gets neither a norm text nor report keys.
            CalcSuccessiveVar(exam, p, i, value, ok);
            t.Cells[25 + p][i] = ok ? QString::number(value) : PresEmptyCellText;
        }

    // Depends on the exam and not on the parameter, so one check serves all six rows.
    const bool var3 = Var3Possible(exam);
    for (int p = apkSad; p <= apkDoubleProduct; ++p) {
        QStringList cells;
        // When a fit is not worthwhile the list stays empty, and the size test below then turns
        // every cell of the row into the empty-cell text. Otherwise method 0 selects the 24-hour
        // curve and any other value the combined 24 and 12-hour one.
        if (var3)
            cells = exam.AnalyseParams.CosinorMethod == 0 ? FillVar3Row24(exam, p, PresEmptyCellText)
                                                          : FillVar3Row24x12(exam, p, PresEmptyCellText);
        // The list starts at 0 but interval kinds start at 1, so column i reads cell i - 1.
        for (int i = aikWholeExam; i <= aikSpec2; ++i)
            t.Cells[31 + p][i] = i - 1 < cells.size() ? cells[i - 1] : PresEmptyCellText;
    }
}
