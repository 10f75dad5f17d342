#pragma once
// The arrhythmia chart: for one class, the count of each 5-minute period on
// the heart-rate trend's time axis, with a count scale on both sides.
#include "GraphPrimitives.h"
#include "card/EcgCardRecords.h"

#include <QString>

#include <vector>

class QPainter;
class TEcgCard;

struct TArrhythmiaChartData {
    std::vector<TArithm> ShownCounts; // one record per 5-minute period
    int MinuteCount = 0;
    int StartHour = 0, StartMinute = 0;
    int PeriodCount() const { return static_cast<int>(ShownCounts.size()); }
    int Count(int period, int cls) const
    {
        return period >= 0 && period < PeriodCount() && cls >= 0 && cls < 14 ? ShownCounts[period].Count[cls] : 0;
    }
    // Largest count of the class over all periods.
    int MaxCount(int cls) const;
};
TArrhythmiaChartData PrepareArrhythmiaChartData(const TEcgCard &card);

struct TArrhythmiaChartView {
    GraphPaint::TMinuteView Minutes;
    int Class = -1;         // chosen class, -1 with an empty combo
    QString ClassCaption;   // the combo item's text
    bool ClassSelected = false; // marked for printing
    bool BarsMode = false;  // "Линии/График" checked
};

namespace ArrhythmiaPaint {

// The picture beside a class marked for printing.
const QImage &PrintMark();

void DrawArrhythmiaChart(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TArrhythmiaChartData &data,
                         const TArrhythmiaChartView &view);
void DrawArrhythmiaScale(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TArrhythmiaChartData &data,
                         const TArrhythmiaChartView &view);
void PaintBoxArithmPaint(QPainter &canvas, QImage &bitmap, int width, int height, const GraphPaint::TLevelAreas &areas,
                         const TArrhythmiaChartData &data, const TArrhythmiaChartView &view);

} // namespace ArrhythmiaPaint
