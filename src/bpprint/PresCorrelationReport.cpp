/*
 * Fills a value list with the texts of a correlation report on one pair of exam parameters. The
 * pair code is split into x and y, and record counts, coefficient, relative deviations and both
 * regression equations are then written for each interval. Samples are collected once per interval
 * and shared by the deviations and regressions. A value that cannot be computed is written as a
 * dash, so its key is still set.
 */
#include "PresCorrelationReport.h"

#include "PresPrintSections.h"
#include "bpdata/PresCorrelation.h"
#include "bpdata/PresExam.h"
#include "bpstats/PresCorrelationView.h"
#include "bpstats/PresValueList.h"
#include "Common/CommonUnit.h"

#include <vector>

namespace {

const QString kNone = QStringLiteral("-");
const char *const kSuffix[3] = {"_all", "_day", "_night"};

// Intervals count from 1, so interval 1 with "koef" gives "pres_corr_koef_all"; a value outside
// 1..3 would index past the suffixes.
QString Key(const char *measure, int interval)
{
    return QStringLiteral("pres_corr_") + QLatin1String(measure) + QLatin1String(kSuffix[interval - 1]);
}

QString DeviationText(int param, const std::vector<double> &values)
{
    return values.empty() ? kNone
                          : QStringLiteral("СКО/Ср") + GetParamName(param) + QStringLiteral(": ") +
                                CorrelationDeviationText(values, kNone);
}

} // namespace

bool IsPresCorrPairValid(int pairCode)
{
    // Each of the two low bytes is a zero-based index: 0x0205 gives 2 and 5 and passes, 0x0600
    // gives 6 and fails. Higher bits are ignored.
    return ((pairCode >> 8) & 0xFF) <= 5 && (pairCode & 0xFF) <= 5;
}

void FillCorrelationReportValues(const TPresExam &exam, int pairCode, TPresValueList &values)
{
    values.Clear();
    const bool valid = IsPresCorrPairValid(pairCode);
    // Parameter numbers start at 1, so 0x0205 becomes x = 3, y = 6. For an invalid pair they are
    // out of range, hence the checks of valid below.
    const int x = ((pairCode >> 8) & 0xFF) + 1, y = (pairCode & 0xFF) + 1;
    const QStringList &names = PresCorrParamNames();
    values.SetValue(QStringLiteral("pres_corr_name"), valid ? names[x - 1] + QLatin1Char('/') + names[y - 1] : kNone);
    for (int interval = aikWholeExam; interval <= aikNight; ++interval) {
        int successful = 0, total = 0;
        exam.CountRecords(interval, successful, total);
        // Counts do not depend on the pair; records with no success show "0", no records a dash.
        values.SetValue(Key("rec_count", interval), total > 0 ? QString::number(successful) : kNone);
    }
    for (int interval = aikWholeExam; interval <= aikNight; ++interval) {
        double r = 0;
        bool ok = false;
        if (valid)
            CalcCorrelation(exam, x, y, interval, r, ok);
        values.SetValue(Key("koef", interval), ok ? FixedText(r, 4) : kNone);
    }
    std::vector<double> xs[3], ys[3];
    if (valid)
        for (int interval = aikWholeExam; interval <= aikNight; ++interval) {
            exam.CollectParamValues(x, interval, xs[interval - 1]);
            exam.CollectParamValues(y, interval, ys[interval - 1]);
        }
    for (int interval = aikWholeExam; interval <= aikNight; ++interval)
        values.SetValue(Key("sko_y", interval), valid ? DeviationText(y, ys[interval - 1]) : kNone);
    for (int interval = aikWholeExam; interval <= aikNight; ++interval)
        values.SetValue(Key("sko_x", interval), valid ? DeviationText(x, xs[interval - 1]) : kNone);
    for (const bool yOnX : {true, false})
        for (int interval = aikWholeExam; interval <= aikNight; ++interval) {
            double a = 0, b = 0;
            bool ok = false;
            const auto &from = yOnX ? xs[interval - 1] : ys[interval - 1];
            const auto &to = yOnX ? ys[interval - 1] : xs[interval - 1];
            if (valid)
                CalcRegression(from, to, a, b, ok);
            // The parameter order must swap together with from and to.
            values.SetValue(Key(yOnX ? "func_y" : "func_x", interval),
                            ok ? (yOnX ? FormatRegressionEquation(x, y, a, b, true)
                                       : FormatRegressionEquation(y, x, a, b, true))
                               : kNone);
        }
}
