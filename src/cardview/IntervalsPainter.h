#pragma once
// The intervals page's heart-rate graph: the per-minute rate on its own
// scrolling axis, the span the RR graph shows tinted, the current RR interval
// marked, and a band of the fragment minutes under it.
#include "GraphPrimitives.h"
#include "HrTrendPainter.h"

#include <vector>

class QPainter;
class TEcgCard;

struct TIntervalsGraphData {
    std::vector<int> MinuteHr;
    int MinHr = 0, MaxHr = 0;
    std::vector<int> RrMinutes; // elapsed minute of each RR interval
    std::vector<int> FragmentMinutes;
    int StartHour = 0, StartMinute = 0;
};
TIntervalsGraphData PrepareIntervalsGraphData(const TEcgCard &card);

struct TIntervalsGraphView {
    int FirstMinute = 0; // the graph's own, apart from the heart-rate page
    int Zoom = 1;        // shared with the heart-rate page
    bool BarsMode = false;
    bool FullLevelMode = false;
    bool ZoomPending = false;
    int FirstRr = 0;        // first interval the RR graph shows
    int VisibleRrCount = 0; // intervals the RR graph shows at its zoom
    int CurrentRr = 0;
    THrTrendAreas Areas{};
};

namespace IntervalsPaint {
void DrawIntervalsGraph(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TIntervalsGraphData &data,
                        const TIntervalsGraphView &view);
void DrawIntervalsFragmentBand(QPainter &canvas, QImage &bitmap, const TGraphArea &area,
                               const TIntervalsGraphData &data, const TIntervalsGraphView &view);
// Draws nothing for a card without RR intervals.
void PaintBoxIntPaint(QPainter &canvas, QImage &bitmap, int width, int height, const TIntervalsGraphData &data,
                      const TIntervalsGraphView &view);
} // namespace IntervalsPaint
