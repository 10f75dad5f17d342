/*
 * Relates two parameters of an exam to each other: values are collected for an interval, reduced
 * to means, sums and a fitted line, and then turned into the text and geometry of a scatter chart.
 * The two value lists are collected separately, but by the same filter over the same records, so
 * equal indexes belong to the same measurement; the pairwise sums and the scatter points rely on
 * that. Results come back through reference parameters, and where there is a valid flag it must be
 * checked before the number is used. Nothing is kept between calls.
 */
#include "PresCorrelation.h"

#include "Common/CommonUnit.h"

#include <cmath>

namespace {

// Extremes of 83 and 127 give 70 and 140. The extra ten keeps points off the frame and also gives
// a constant parameter a usable width: 80 and 80 become 70 to 90.
void AxisRange(double lo, double hi, double &min, double &max)
{
    min = (std::floor(lo * 0.1) - 1) * 10;
    max = (std::ceil(hi * 0.1) + 1) * 10;
}

} // namespace

int GetCorrelateParam(const bool (&down)[6])
{
    // The sixth state is not read, because no button down and the sixth button down give the same
    // answer. With several down the lowest index wins: the third and fifth together give 3.
    for (int i = 0; i < 5; ++i)
        if (down[i])
            return i + 1;
    return apkDoubleProduct;
}

QString GetParamName(int kind)
{
    switch (kind) {
    case apkSad: return QStringLiteral("САД");
    case apkDad: return QStringLiteral("ДАД");
    case apkMean: return QStringLiteral("СрАД");
    case apkPulsePressure: return QStringLiteral("ПАД");
    case apkHeartRate: return QStringLiteral("ЧП");
    case apkDoubleProduct: return QStringLiteral("ИДП");
    default: return QStringLiteral("-");
    }
}

QString GetParamUnit(int kind)
{
    switch (kind) {
    case apkSad:
    case apkDad:
    case apkMean:
    case apkPulsePressure: return QStringLiteral("мм рт.ст.");
    case apkHeartRate: return QStringLiteral("уд/мин");
    case apkDoubleProduct: return QStringLiteral("мм рт.ст./мин");
    default: return QStringLiteral("-");
    }
}

QString GetParamAxisTitle(int kind)
{
    return GetParamName(kind) + QStringLiteral(", ") + GetParamUnit(kind);
}

void CalcSuccessfulMean(const TPresExam &exam, int param, int kind, double &mean, int &count)
{
    // `param` is the parameter here and `kind` the interval. The valid flag is dropped because a
    // count of 0 tells the caller the same.
    std::vector<double> values;
    exam.CollectParamValues(param, kind, values);
    bool valid = false;
    CalcVectorMean(values, mean, valid);
    count = static_cast<int>(values.size());
}

void CalcCorrelation(const TPresExam &exam, int paramX, int paramY, int kind, double &coefficient,
                     bool &valid)
{
    // On a return without a result `coefficient` keeps whatever the caller had in it.
    valid = false;
    std::vector<double> x, y;
    exam.CollectParamValues(paramX, kind, x);
    exam.CollectParamValues(paramY, kind, y);
    double mx = 0, my = 0;
    bool ok = false;
    CalcVectorMean(x, mx, ok);
    CalcVectorMean(y, my, ok);
    if (x.empty())
        return;
    double sxy = 0, sxx = 0, syy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double dx = x[i] - mx;
        const double dy = y[i] - my;
        sxy += dx * dy;
        sxx += dx * dx;
        syy += dy * dy;
    }
    // A parameter that does not vary makes one of the sums zero, and the division below would have
    // no meaning.
    if (sxx * syy == 0)
        return;
    // For x 120, 130, 140 and y 80, 85, 90 the sums are sxy 100, sxx 200 and syy 50, so the
    // coefficient is 100 / sqrt(10000) = 1.
    coefficient = sxy / std::sqrt(sxx * syy);
    valid = true;
}

void CalcVectorMean(const std::vector<double> &v, double &mean, bool &valid)
{
    mean = 0;
    valid = false;
    if (v.empty())
        return;
    double sum = 0;
    for (double x : v)
        sum += x;
    mean = sum / static_cast<double>(v.size());
    valid = true;
}

void CalcVectorStdDev(const std::vector<double> &v, double mean, double &deviation, bool &valid)
{
    deviation = 0;
    valid = false;
    if (v.empty())
        return;
    double sum = 0;
    for (double x : v)
        sum += (x - mean) * (x - mean);
    // The mean is the caller's and is not recomputed: 70, 80 and 90 around 80 give sqrt(200 / 3),
    // about 8.16.
    deviation = std::sqrt(sum / static_cast<double>(v.size()));
    valid = true;
}

void CalcRegression(const std::vector<double> &x, const std::vector<double> &y, double &intercept,
                    double &slope, bool &valid)
{
    intercept = 0;
    slope = 0;
    valid = false;
    // The products below pair the lists by index, so lists of different length are refused rather
    // than cut.
    if (x.empty() || x.size() != y.size())
        return;
    std::vector<double> xy(x.size()), xx(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        xy[i] = x[i] * y[i];
        xx[i] = x[i] * x[i];
    }
    double mx, my, mxy, mxx;
    // The flag is not looked at: x is not empty here and the four lists have the same length, so
    // each mean exists.
    bool ok;
    CalcVectorMean(x, mx, ok);
    CalcVectorMean(y, my, ok);
    CalcVectorMean(xy, mxy, ok);
    CalcVectorMean(xx, mxx, ok);
    // Slope is covariance over variance, both taken from means. Points (100, 60) and (120, 70)
    // give means 110 and 65, mxy 7200 and mxx 12200, so d is 100, the slope 50 / 100 = 0.5 and the
    // intercept 65 - 55 = 10.
    const double d = mxx - mx * mx;
    if (d == 0)
        return;
    slope = (mxy - my * mx) / d;
    intercept = my - slope * mx;
    valid = true;
}

QString FormatRegressionEquation(int paramX, int paramY, double intercept, double slope, bool compact)
{
    QString text = GetParamName(paramY);
    text += compact ? QStringLiteral("=") : QStringLiteral(" = ");
    // The signs follow the coefficients, not their rounded texts: a slope
    // of -0.001 is a falling line and reads "-0.00", as the equation has
    // always been written for the doctor.
    if (slope < 0)
        text += QLatin1Char('-');
    // Only the magnitude is written, since the sign is already in the text; the intercept below is
    // treated the same way.
    text += FixedText(std::fabs(slope), 2);
    text += compact ? QStringLiteral("*") : QStringLiteral(" * ");
    text += GetParamName(paramX);
    if (intercept < 0)
        text += compact ? QStringLiteral("-") : QStringLiteral(" - ");
    else
        text += compact ? QStringLiteral("+") : QStringLiteral(" + ");
    text += FixedText(std::fabs(intercept), 2);
    return text;
}

void FillCorrelationSeries(const TPresExam &exam, int paramX, int paramY, int interval,
                           std::vector<QPointF> &points)
{
    // Only the whole exam, the day and the night have a scatter chart.
    if (interval < aikWholeExam || interval > aikNight)
        return;
    std::vector<double> x, y;
    exam.CollectParamValues(paramX, interval, x);
    exam.CollectParamValues(paramY, interval, y);
    for (size_t i = 0; i < x.size(); ++i)
        points.emplace_back(x[i], y[i]);
}

void GetCorrelationAxisRanges(const std::vector<QPointF> &points, double &xMin, double &xMax,
                              double &yMin, double &yMax)
{
    xMin = yMin = 80;
    xMax = yMax = 120;
    if (points.empty())
        return;
    double loX = points[0].x(), hiX = loX, loY = points[0].y(), hiY = loY;
    for (const QPointF &p : points) {
        loX = std::min(loX, p.x());
        hiX = std::max(hiX, p.x());
        loY = std::min(loY, p.y());
        hiY = std::max(hiY, p.y());
    }
    AxisRange(loX, hiX, xMin, xMax);
    AxisRange(loY, hiY, yMin, yMax);
}

void ClipRegressionLine(double bottomMin, double bottomMax, double leftMin, double leftMax,
                        double intercept, double slope, bool swapped, QPointF &start, QPointF &end)
{
    // From here v is the variable the line runs over and w the computed one, whichever axes they
    // lie on, so one clipping routine serves both lines of the chart.
    const double vMin = swapped ? leftMin : bottomMin;
    const double vMax = swapped ? leftMax : bottomMax;
    const double wMin = swapped ? bottomMin : leftMin;
    const double wMax = swapped ? bottomMax : leftMax;
    // A horizontal line divides by 1 instead: it collapses onto the axis edge.
    const double divisor = slope == 0 ? 1 : slope;
    // An end that leaves the w range is put on the edge, and v is solved back from the line so
    // that the slope stays true. With slope 1, intercept -40 and a w range of 40 to 100, v = 70
    // gives w = 30, which becomes the point v = 80, w = 40.
    auto clip = [&](double v) {
        double w = slope * v + intercept;
        if (w < wMin) {
            w = wMin;
            v = (wMin - intercept) / divisor;
        }
        if (w > wMax) {
            w = wMax;
            v = (wMax - intercept) / divisor;
        }
        return swapped ? QPointF(w, v) : QPointF(v, w);
    };
    start = clip(vMin);
    end = clip(vMax);
}
