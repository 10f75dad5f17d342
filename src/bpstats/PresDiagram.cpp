/*
 * Counts the analysed records of one interval against a normal range and turns the counts into
 * coloured, labelled pie slices. BuildDiagram translates the span item, takes the mean and extreme
 * labels from the histogram code and has CountByLimits do the counting. Below, above and within
 * add up to the total, so a total of 0 ends with labels but no slices.
 */
#include "PresDiagram.h"

#include "Common/PresNorms.h"

void CountByLimits(const TPresExam &exam, int param, int interval, int low, int high, int &below, int &above,
                   int &within, int &total)
{
    below = above = within = total = 0;
    // The outputs are zeroed before this test, so a rejected kind reads like an empty span.
    if (interval < aikWholeExam || interval > aikNight)
        return;
    for (const auto &r : exam.RecordList) {
        if (!TPresExam::IsAnalysed(r.get()) || !exam.IsInInterval(interval, r->GetEffectiveTime()))
            continue;
        ++total;
        const int v = TPresExam::GetRecordParam(param, r.get());
        // The lower limit is tested first: with limits 140 and 100 the wrong way round, 120 counts
        // as below.
        if (v < low)
            ++below;
        else if (v > high)
            ++above;
        else
            ++within;
    }
}

int DiagramIntervalKind(int spanItem)
{
    if (spanItem == 0)
        return aikWholeExam;
    return spanItem == 1 ? aikDay : aikNight;
}

TPresDiagramData BuildDiagram(const TPresExam &exam, int param, int spanItem, const TPresStatNorm &norm)
{
    TPresDiagramData d;
    const int interval = DiagramIntervalKind(spanItem);
    d.Labels = GetHistogramLabels(exam, param, interval, QStringLiteral("мм.рт.ст."), QStringLiteral("---"));
    int below = 0, above = 0, within = 0;
    const int low = norm.NormMin, high = norm.NormMax;
    CountByLimits(exam, param, interval, low, high, below, above, within, d.Total);
    if (d.Total == 0)
        return d;
    const QString lo = QString::number(low), hi = QString::number(high);
    // The text comes with its bracket still open and is closed here, as in "Норма (100 .. 140),
    // N=12".
    auto add = [&d](int count, const QColor &color, const QString &text) {
        if (count != 0)
            d.Slices.push_back({count, color, text + QStringLiteral("), N=") + QString::number(count)});
    };
    add(below, QColor(0, 0, 255), QStringLiteral("Ниже нормы (< ") + lo);
    add(within, QColor(0, 128, 0), QStringLiteral("Норма (") + lo + QStringLiteral(" .. ") + hi);
    add(above, QColor(255, 0, 0), QStringLiteral("Выше нормы (> ") + hi);
    return d;
}
