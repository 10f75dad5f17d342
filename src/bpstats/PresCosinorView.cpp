/*
 * Builds the text table and the sampled curves of the cosinor page from four point sequences.
 * BuildCosinorView fills headers, placeholders and exam means, empties the curves and then lets
 * the first sequence decide whether any fit is tried. Each Draw function splits its points into
 * times and values, runs one fit, overwrites its cells and samples the fitted model. The means
 * have to come first, because FillCosinorMeans resets the whole table and would wipe fitted
 * values. Model time is in hours from the first point of the sequence, while the curves stay on
 * the day scale of the plot.
 */
#include "PresCosinorView.h"

#include "PresCosinor.h"
#include "PresPageText.h"
#include "PresStatisticTable.h"
#include "bpdata/PresStatistics.h"
#include "Common/CommonUnit.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 2 * M_PI;
// The curves are sampled every 15 minutes.
constexpr double kCurveStep = 1.0 / 96;
// A plot wider than this comes from a damaged record time; no curve then.
constexpr double kMaxCurveDays = 400;
// Row order of the table: SAD, mean pressure, DAD, heart rate.
const int kRowParams[4] = {apkSad, apkMean, apkDad, apkHeartRate};

void Split(const TCosinorPoints &points, std::vector<double> &times, std::vector<double> &values)
{
    times.clear();
    values.clear();
    for (const QPointF &p : points) {
        times.push_back(p.x());
        values.push_back(p.y());
    }
}

template <class Model>
void SampleCurve(double from, double to, double time0, Model model, std::vector<QPointF> &curve)
{
    curve.clear();
    // The negated comparison also catches NaN bounds. An infinite end would otherwise keep the
    // loop below adding points without limit.
    if (!(to >= from) || !std::isfinite(from) || !std::isfinite(to) || (to - from) > kMaxCurveDays)
        return;
    // x is in days, the model wants hours since time0: a point a quarter of a day after time0 is
    // evaluated at t = 6.
    for (double x = from; x <= to; x += kCurveStep)
        curve.emplace_back(x, model((x - time0) * 24));
}

QString UnitOfRow(int row)
{
    // Rows are counted as in the table, with the header as row 0, so row 4 is heart rate.
    return row == 4 ? QStringLiteral(" уд/мин") : QStringLiteral(" мм рт.ст.");
}

} // namespace

void FillCosinorMeans(const TPresExam &exam, TPresCosinorTable &table)
{
    static const char *const kHeaders[7] = {"Параметры",       "Среднее",         "Месор",          "24-ч. Амплитуда",
                                            "24-ч. Акрофаза", "12-ч. Амплитуда", "12-ч. Акрофаза"};
    static const char *const kTitles[4] = {"САД", "СрАД", "ДАД", "ЧП"};
    auto &c = table.Cells;
    for (int col = 0; col < TPresCosinorTable::ColCount; ++col)
        c[0][col] = QString::fromUtf8(kHeaders[col]);
    for (int row = 1; row < TPresCosinorTable::RowCount; ++row) {
        c[row][0] = QString::fromUtf8(kTitles[row - 1]);
        for (int col = 1; col < TPresCosinorTable::ColCount; ++col)
            c[row][col] = PresEmptyCellText;
        int mean = 0, count = 0;
        CalcMean(exam, kRowParams[row - 1], aikWholeExam, mean, count);
        // With a count of 0 the placeholder stays, so a missing parameter is not shown as a mean
        // of 0.
        if (count)
            c[row][1] = QString::number(mean) + UnitOfRow(row);
    }
}

bool CosinorFitPossible(const TCosinorPoints &points)
{
    if (points.size() < 4)
        return false;
    const double hours = (points.back().x() - points.front().x()) * 24;
    // Truncation makes 3 h 59 min count as 3 hours and fail. The span is last minus first, so a
    // list running backwards in time gives a negative span and fails too.
    return std::isfinite(hours) && std::trunc(hours) >= 4;
}

QString CosinorAcrophaseText(double time0, double acrophase, double periodHours)
{
    // The acrophase is zero or negative, so subtracting it moves forward in time. With time0 at
    // midnight, -pi gives 12:00 for a period of 24 hours and 06:00 for one of 12.
    return PresTimeText(time0 - acrophase / kTwoPi * (periodHours / 24));
}

bool DrawCosinor24(TPresCosinorTable &table, int col, int row, const QString &unit, const TCosinorPoints &points,
                   double from, double to, std::vector<QPointF> &curve)
{
    curve.clear();
    std::vector<double> times, values;
    Split(points, times, values);
    double mesor = 0, amplitude = 0, acrophase = 0;
    // The empty test must stay in front: times[0] is read below as the origin of the model's
    // hours.
    if (times.empty() || !FitCosinor24(times, values, mesor, amplitude, acrophase))
        return false;
    table.Cells[row][col] = FixedText(mesor, 1) + unit;
    table.Cells[row][col + 1] = FixedText(amplitude, 1) + unit;
    table.Cells[row][col + 2] = CosinorAcrophaseText(times[0], acrophase, 24);
    SampleCurve(from, to, times[0],
                [&](double t) { return amplitude * std::cos(kTwoPi * t / 24 + acrophase) + mesor; }, curve);
    return true;
}

bool DrawCosinor24x12(TPresCosinorTable &table, int col, int row, const QString &unit,
                      const TCosinorPoints &points, double from, double to, std::vector<QPointF> &curve)
{
    curve.clear();
    std::vector<double> times, values;
    Split(points, times, values);
    double mesor = 0, a24 = 0, p24 = 0, a12 = 0, p12 = 0;
    if (times.empty() || !FitCosinor24x12(times, values, mesor, a24, p24, a12, p12))
        return false;
    // Only the 12-hour part gets cells. The mesor and 24-hour terms of this fit shape the curve
    // alone, so the table keeps those of the plain 24-hour fit.
    table.Cells[row][col] = FixedText(a12, 1) + unit;
    table.Cells[row][col + 1] = CosinorAcrophaseText(times[0], p12, 12);
    SampleCurve(from, to, times[0],
                [&](double t) {
                    return a24 * std::cos(kTwoPi * t / 24 + p24) + mesor + a12 * std::cos(kTwoPi * t / 12 + p12);
                },
                curve);
    return true;
}

void BuildCosinorView(const TPresExam &exam, const TCosinorPoints (&points)[4], double from, double to,
                      TPresCosinorView &view)
{
    FillCosinorMeans(exam, view.Table);
    for (auto &c : view.Curves24)
        c.clear();
    for (auto &c : view.Curves24x12)
        c.clear();
    // The first sequence (SAD) gates all four. If a later one cannot be fitted, the false result
    // is ignored below and its row keeps the placeholders.
    view.Fitted = CosinorFitPossible(points[0]);
    if (!view.Fitted)
        return;
    for (int i = 0; i < 4; ++i)
        DrawCosinor24(view.Table, 2, i + 1, UnitOfRow(i + 1), points[i], from, to, view.Curves24[i]);
    if (exam.AnalyseParams.CosinorMethod)
        for (int i = 0; i < 4; ++i)
            DrawCosinor24x12(view.Table, 5, i + 1, UnitOfRow(i + 1), points[i], from, to, view.Curves24x12[i]);
}
