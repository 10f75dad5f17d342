/*
 * Fits one cosinor curve to the analysed measurements of the whole exam and then measures the
 * scatter around it separately for each of five intervals. The row functions collect parallel time
 * and value vectors, fit the curve once, and pass the same coefficients to every interval. The
 * interval filter acts only on the residuals, never on the fit.
 */
#include "PresResidual.h"

#include "PresCosinor.h"

namespace {

// The lambda keeps a reference to the exam, so the filter must not outlive it; the callers here
// use it only within one call.
TCosinorSampleFilter IntervalFilter(const TPresExam &exam, int interval)
{
    return [&exam, interval](double t) { return exam.IsInInterval(interval, t); };
}

QStringList RowTexts(const int (&sd)[5], const bool (&ok)[5], const QString &emptyText)
{
    QStringList cells;
    for (int i = 0; i < 5; ++i)
        cells << (ok[i] ? QString::number(sd[i]) : emptyText);
    return cells;
}

} // namespace

void CollectCosinorSamples(const TPresExam &exam, int param, std::vector<double> &times,
                           std::vector<double> &values)
{
    // Both vectors are cleared and then grow together, so index i is the same measurement in each
    // and reused vectors carry nothing over.
    times.clear();
    values.clear();
    for (const auto &r : exam.RecordList) {
        if (!TPresExam::IsAnalysed(r.get()))
            continue;
        times.push_back(r->GetEffectiveTime());
        values.push_back(TPresExam::GetRecordParam(param, r.get()));
    }
}

void CalcCosinorResidualSd24(const TPresExam &exam, int interval, const std::vector<double> &times,
                             const std::vector<double> &values, double mesor, double amplitude,
                             double acrophase, int &sd, bool &ok)
{
    // The filter as first argument selects the overload from PresCosinor.h rather than this
    // function itself.
    ok = CalcCosinorResidualSd24(IntervalFilter(exam, interval), times, values, mesor, amplitude,
                                 acrophase, sd);
}

void CalcCosinorResidualSd24x12(const TPresExam &exam, int interval,
                                const std::vector<double> &times, const std::vector<double> &values,
                                double mesor, double amplitude24, double acrophase24,
                                double amplitude12, double acrophase12, int &sd, bool &ok)
{
    ok = CalcCosinorResidualSd24x12(IntervalFilter(exam, interval), times, values, mesor,
                                    amplitude24, acrophase24, amplitude12, acrophase12, sd);
}

QStringList FillVar3Row24(const TPresExam &exam, int param, const QString &emptyText)
{
    std::vector<double> times, values;
    CollectCosinorSamples(exam, param, times, values);
    int sd[5] = {};
    bool ok[5] = {};
    double mesor, amplitude, acrophase;
    // The coefficients are read only after a successful fit. If it fails, every ok flag keeps its
    // initial false and the row consists of five emptyText cells.
    if (FitCosinor24(times, values, mesor, amplitude, acrophase))
        for (int i = 0; i < 5; ++i)
            CalcCosinorResidualSd24(exam, i + 1, times, values, mesor, amplitude, acrophase, sd[i], ok[i]);
    return RowTexts(sd, ok, emptyText);
}

QStringList FillVar3Row24x12(const TPresExam &exam, int param, const QString &emptyText)
{
    std::vector<double> times, values;
    CollectCosinorSamples(exam, param, times, values);
    int sd[5] = {};
    bool ok[5] = {};
    double mesor, a24, p24, a12, p12;
    // Index i holds interval kind i + 1, which is the cell order that the statistics table
    // expects.
    if (FitCosinor24x12(times, values, mesor, a24, p24, a12, p12))
        for (int i = 0; i < 5; ++i)
            CalcCosinorResidualSd24x12(exam, i + 1, times, values, mesor, a24, p24, a12, p12, sd[i],
                                       ok[i]);
    return RowTexts(sd, ok, emptyText);
}
