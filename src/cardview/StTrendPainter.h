#pragma once
// The ST trends of the two leads: the per-minute levels around a zero line,
// the zones past the card's rise and decline thresholds, a millivolt scale on
// both sides and the heart-rate page's minute cursor. The same trend of one
// lead is drawn under the arrhythmia chart. Painters read the prepared data and
// a view they cannot change.
#include "GraphPrimitives.h"

#include <QString>

#include <array>
#include <vector>

class QPainter;
class TEcgCard;

struct TStTrendData {
    std::array<std::vector<int>, 2> MinuteSt; // microvolts per minute, lead 0 and 1
    std::vector<int> MinuteHr;
    int StScale = 100;       // full-scale value, microvolts
    int RiseThreshold = 133; // 128 + threshold in device units
    int DropThreshold = 123;
    int DeviceScale = 20;    // microvolts per device unit
    int StartHour = 0, StartMinute = 0;
    int MinuteCount() const { return static_cast<int>(MinuteSt[0].size()); }
};
TStTrendData PrepareStTrendData(const TEcgCard &card);

struct TStTrendView {
    GraphPaint::TMinuteView Minutes; // scrolls and zooms with the heart-rate trend
    int StDrawMode = 1;              // 1 line, 2 bars
};

namespace StTrendPaint {

// The 20 scale steps in microvolts, and the first one that fits n labels over
// the full scale (2000 when none does).
int ScaleStep(int labels, int fullScale);

// lead 0 or 1, captioned "ST1" or "ST2".
void DrawStTrend(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TStTrendData &data,
                 const TStTrendView &view, int lead);
void DrawSt1Trend(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TStTrendData &data,
                  const TStTrendView &view);
void DrawSt2Trend(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TStTrendData &data,
                  const TStTrendView &view);
void DrawStScale(QPainter &canvas, QImage &bitmap, const TGraphArea &area, int fullScale);

// A whole ST graph box: trend, both scales and the frames. lead -1 draws
// the frames alone (the arrhythmia page's strip with no trend chosen).
void PaintStBox(QPainter &canvas, QImage &bitmap, int width, int height, const GraphPaint::TLevelAreas &areas,
                const TStTrendData &data, const TStTrendView &view, int lead);

} // namespace StTrendPaint
