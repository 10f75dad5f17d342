/*
 * Fills the two pressure-load tables with limits and index texts, and passes the day and night
 * time indices of the hyper table on to the report and the conclusion. Both fills use the same
 * helpers and differ in their limits and in the three index functions bundled in TLoadFuncs.
 * FillParam writes the four index rows of one parameter for all interval kinds and returns the day
 * and night time indices. WriteReportEntries turns those into values, notes and descriptions; the
 * hypo fill has no use for them.
 */
#include "PresLoadTable.h"

#include "PresStatisticTable.h"
#include "bpdata/PresLoad.h"
#include "bpdata/PresNormText.h"
#include "Common/CommonUnit.h"

namespace {

// The row order is tied to FillParam, which writes area, normalised area, time and measurement
// index downwards from row 3 for SAD and row 7 for DAD. kRowKinds must follow the same order.
const char *const kRowLabels[TPresLoadTable::RowCount] = {
    "",
    "Границы САД, мм рт.ст.",
    "Границы ДАД, мм рт.ст.",
    "Индекс площади САД, мм рт.ст.",
    "Нормир. инд. площади САД, мм рт.ст.",
    "Индекс времени САД, %",
    "Индекс измерений САД, %",
    "Индекс площади ДАД, мм рт.ст.",
    "Нормир. инд. площади ДАД, мм рт.ст.",
    "Индекс времени ДАД, %",
    "Индекс измерений ДАД, %",
};
const char *const kColumnHeaders[TPresLoadTable::ColCount] = {"", "Сутки", "День", "Ночь", "Спец 1", "Спец 2"};
const int kRowKinds[TPresLoadTable::RowCount] = {0, 1, 2, 1, 1, 1, 1, 2, 2, 2, 2};

using TIndexFunc = void (*)(const TPresExam &, int, int, double &, int &);

// Each function yields an index and the amount of data behind it: minutes for area and time, a
// count for measurements.
struct TLoadFuncs {
    TIndexFunc Area, Time, Measure;
};

QString IndexText(double v, int n)
{
    // Without data the index is meaningless, so the placeholder replaces a 0.0 that would look
    // like a real result.
    return n ? FixedText(v, 1) : PresEmptyCellText;
}

void WriteLabels(TPresLoadTable &t)
{
    for (int col = 0; col < TPresLoadTable::ColCount; ++col)
        t.Cells[0][col] = QString::fromUtf8(kColumnHeaders[col]);
    for (int row = 1; row < TPresLoadTable::RowCount; ++row)
        t.Cells[row][0] = QString::fromUtf8(kRowLabels[row]);
}

void WriteLimits(TPresLoadTable &t, int row, const TPresLimits &l)
{
    // The limits are given per interval, so the whole-exam column has none to show.
    t.Cells[row][1] = PresEmptyCellText;
    t.Cells[row][2] = QString::number(l.Day);
    t.Cells[row][3] = QString::number(l.Night);
    t.Cells[row][4] = QString::number(l.Spec1);
    t.Cells[row][5] = QString::number(l.Spec2);
}

// Time indices of day (column 2) and night (column 3), kept for the report.
struct TDayNightIndex {
    double Value[2] = {};
    // Slot 0 is day and slot 1 night. Zero minutes mark an index without data.
    int Minutes[2] = {};
};

TDayNightIndex FillParam(const TPresExam &exam, TPresLoadTable &t, int param, int firstRow, const TLoadFuncs &f)
{
    TDayNightIndex dn;
    for (int kind = aikWholeExam; kind <= aikSpec2; ++kind) {
        // Interval kinds double as column numbers, so their order must match kColumnHeaders.
        const int col = kind;
        double area = 0, time = 0, measure = 0;
        int minutes = 0, timeMinutes = 0, count = 0;
        f.Area(exam, param, kind, area, minutes);
        // An area of 1200 gathered over 480 minutes shows as 20.0 here and, divided by its
        // minutes, as 2.5 in the next row.
        t.Cells[firstRow][col] = IndexText(area / 60.0, minutes);
        // The zero test belongs here because the quotient is computed before IndexText can look at
        // the minutes.
        t.Cells[firstRow + 1][col] = IndexText(minutes ? area / minutes : 0.0, minutes);
        f.Time(exam, param, kind, time, timeMinutes);
        t.Cells[firstRow + 2][col] = IndexText(time, timeMinutes);
        f.Measure(exam, param, kind, measure, count);
        t.Cells[firstRow + 3][col] = IndexText(measure, count);
        if (kind == aikDay || kind == aikNight) {
            // Relies on the night kind directly following the day kind; WriteReportEntries does
            // the same with aikDay + i.
            dn.Value[kind - aikDay] = time;
            dn.Minutes[kind - aikDay] = timeMinutes;
        }
    }
    return dn;
}

void WriteReportEntries(const TPresAnalyseParams &params, const TDayNightIndex &dn, int param,
                        TPresValueList &pv, TPresValueList &cv)
{
    const QString p = param == apkSad ? QStringLiteral("sad") : QStringLiteral("dad");
    const int normKind = param == apkSad ? 17 : 18;
    QString value[2], note[2], desc[2];
    for (int i = 0; i < 2; ++i) {
        if (!dn.Minutes[i]) {
            value[i] = note[i] = desc[i] = PresEmptyCellText;
            continue;
        }
        // Shown rounded to one decimal, classed on the truncated whole.
        const int n = int(dn.Value[i]);
        // An index of 24.96 is thus displayed as 25.0 % but looked up in the norms as 24.
        value[i] = FixedText(dn.Value[i], 1) + QStringLiteral(" %");
        note[i] = GetNormText(params, n, normKind, aikDay + i);
        desc[i] = GetNormWord(params, n, normKind, aikDay + i);
    }
    const QString periods[2] = {QStringLiteral("day"), QStringLiteral("night")};
    for (int i = 0; i < 2; ++i) {
        // The two lists order their key parts differently: load_pres_hyper_sad_day_value here,
        // exam_stat_day_index_sad_value below. Only the conclusion also receives the descriptive
        // word.
        pv.SetValue(QStringLiteral("load_pres_hyper_%1_%2_value").arg(p, periods[i]), value[i]);
        pv.SetValue(QStringLiteral("load_pres_hyper_%1_%2_note").arg(p, periods[i]), note[i]);
    }
    for (int i = 0; i < 2; ++i) {
        const QString stem = QStringLiteral("exam_stat_%1_index_%2_").arg(periods[i], p);
        cv.SetValue(stem + QStringLiteral("value"), value[i]);
        cv.SetValue(stem + QStringLiteral("note"), note[i]);
        cv.SetValue(stem + QStringLiteral("desc"), desc[i]);
    }
}

} // namespace

int PressureLoadRowKind(int row)
{
    // Rows outside the table answer like the header, so callers may pass a row number unchecked.
    return row >= 0 && row < TPresLoadTable::RowCount ? kRowKinds[row] : 0;
}

void FillPressureLoadHyperTable(const TPresExam &exam, TPresLoadTable &table, TPresValueList &printValues,
                                TPresValueList &conclusionValues)
{
    const TPresAnalyseParams &params = exam.AnalyseParams;
    WriteLabels(table);
    WriteLimits(table, 1, params.NormalHyperSad);
    WriteLimits(table, 2, params.NormalHyperDad);
    const TLoadFuncs f{&CalcAreaIndexHyper, &CalcTimeIndexHyper, &CalcMeasureIndexHyper};
    WriteReportEntries(params, FillParam(exam, table, apkSad, 3, f), apkSad, printValues, conclusionValues);
    WriteReportEntries(params, FillParam(exam, table, apkDad, 7, f), apkDad, printValues, conclusionValues);
}

void FillPressureLoadHypoTable(const TPresExam &exam, TPresLoadTable &table)
{
    const TPresAnalyseParams &params = exam.AnalyseParams;
    WriteLabels(table);
    WriteLimits(table, 1, params.NormalHypoSad);
    WriteLimits(table, 2, params.NormalHypoDad);
    const TLoadFuncs f{&CalcAreaIndexHypo, &CalcTimeIndexHypo, &CalcMeasureIndexHypo};
    FillParam(exam, table, apkSad, 3, f);
    FillParam(exam, table, apkDad, 7, f);
}
