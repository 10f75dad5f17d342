/*
 * Builds the correlation page's table and its three charts in one pass over the whole exam, the
 * day and the night. For each interval the two value lists are collected once and then serve the
 * deviations, both regression equations and the chart's regression lines, so table and chart rest
 * on the same numbers. A result that cannot be calculated becomes "---" in the table and a cleared
 * flag in the chart.
 */
#include "PresCorrelationView.h"

#include "PresPageText.h"
#include "bpdata/PresCorrelation.h"
#include "bpdata/PresStatRound.h"
#include "Common/CommonUnit.h"

namespace {

const QString kNone = QStringLiteral("---");

QString DeviationText(const std::vector<double> &values)
{
    return CorrelationDeviationText(values, kNone);
}

void FillChart(const TPresExam &exam, int x, int y, int interval, const std::vector<double> &xs,
               const std::vector<double> &ys, TPresCorrelationChart &c)
{
    // Resets a chart the caller may be reusing; the flags below are only ever set to true, so an
    // old centre or line would otherwise stay.
    c = TPresCorrelationChart();
    FillCorrelationSeries(exam, x, y, interval, c.Points);
    // The ranges must be known before the regression lines, which are clipped to this box.
    GetCorrelationAxisRanges(c.Points, c.XMin, c.XMax, c.YMin, c.YMax);
    double mx = 0, my = 0;
    int nx = 0, ny = 0;
    CalcSuccessfulMean(exam, x, interval, mx, nx);
    CalcSuccessfulMean(exam, y, interval, my, ny);
    if (nx != 0 && ny != 0) {
        c.HasCenter = true;
        c.Center = QPointF(mx, my);
    }
    double a = 0, b = 0;
    bool ok = false;
    CalcRegression(xs, ys, a, b, ok);
    if (ok) {
        c.HasLine1 = true;
        ClipRegressionLine(c.XMin, c.XMax, c.YMin, c.YMax, a, b, false, c.Line1[0], c.Line1[1]);
    }
    // Swapping the lists makes a and b describe x as a function of y; the true flag passed below
    // tells the clipping so.
    CalcRegression(ys, xs, a, b, ok);
    if (ok) {
        c.HasLine2 = true;
        ClipRegressionLine(c.XMin, c.XMax, c.YMin, c.YMax, a, b, true, c.Line2[0], c.Line2[1]);
    }
}

} // namespace

QString CorrelationDeviationText(const std::vector<double> &values, const QString &none)
{
    if (values.empty())
        return none;
    double mean = 0, deviation = 0;
    bool ok = false;
    // The mean has to come first because the deviation is taken around it. Values 118 and 122 give
    // mean 120 and deviation 2.
    CalcVectorMean(values, mean, ok);
    CalcVectorStdDev(values, mean, deviation, ok);
    return FixedText(deviation, 2) + QStringLiteral(" / ") + QString::number(RoundToIntSaturated(mean));
}

void FillCorrelationTable(const TPresExam &exam, int paramX, int paramY, TPresCorrelationTable &table,
                          TPresCorrelationChart (&charts)[3])
{
    auto &c = table.Cells;
    const QString day = PresTimeText(exam.AnalyseParams.DayBegin);
    const QString night = PresTimeText(exam.AnalyseParams.NightBegin);
    c[0][0] = QStringLiteral("Параметры");
    c[0][1] = QStringLiteral("Весь интервал");
    c[0][2] = QStringLiteral("Дневные часы\n") + day + QStringLiteral(" - ") + night;
    c[0][3] = QStringLiteral("Ночные часы\n") + night + QStringLiteral(" - ") + day;
    c[1][0] = QStringLiteral("Число успешных измерений");
    c[2][0] = QStringLiteral("Коэф. корреляции");
    c[3][0] = QStringLiteral("СКО / Средний ") + GetParamName(paramY);
    c[4][0] = QStringLiteral("СКО / Средний ") + GetParamName(paramX);
    c[5][0] = QStringLiteral("Уравнение регрессии ") + GetParamName(paramY);
    c[6][0] = QStringLiteral("Уравнение регрессии ") + GetParamName(paramX);
    // The interval number is also the table column, as column 0 holds the row names, while the
    // charts count from 0.
    for (int interval = aikWholeExam; interval <= aikNight; ++interval) {
        const int col = interval;
        int successful = 0, total = 0;
        exam.CountRecords(interval, successful, total);
        // An interval with records but no successful one shows 0; "---" is kept for an interval
        // without records.
        c[1][col] = total ? QString::number(successful) : kNone;
        double r = 0;
        bool ok = false;
        CalcCorrelation(exam, paramX, paramY, interval, r, ok);
        c[2][col] = ok ? FixedText(r, 4) : kNone;
        std::vector<double> xs, ys;
        exam.CollectParamValues(paramX, interval, xs);
        exam.CollectParamValues(paramY, interval, ys);
        c[3][col] = DeviationText(ys);
        c[4][col] = DeviationText(xs);
        double a = 0, b = 0;
        CalcRegression(xs, ys, a, b, ok);
        c[5][col] = ok ? FormatRegressionEquation(paramX, paramY, a, b, false) : kNone;
        // Lists and parameters are swapped together, so the equation is written for paramX while
        // the last argument stays false, unlike in the chart.
        CalcRegression(ys, xs, a, b, ok);
        c[6][col] = ok ? FormatRegressionEquation(paramY, paramX, a, b, false) : kNone;
        FillChart(exam, paramX, paramY, interval, xs, ys, charts[interval - 1]);
    }
}
