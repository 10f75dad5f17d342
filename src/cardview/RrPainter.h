#pragma once
// The intervals page's beat-by-beat graphs: the rhythmogram of every RR
// interval at one of nine zoom steps, and the beat strip that draws the beats
// around the RR cursor as their templates, spaced by their real intervals.
#include "GraphPrimitives.h"
#include "card/EcgCardRecords.h"

#include <array>
#include <vector>

class QPainter;
class TEcgCard;

struct TRrGraphData {
    std::vector<TRRInterval> Intervals;
    std::vector<TGRSpectrum> Templates; // indexed by an interval's code; empty without beat templates
    int StartHour = 0, StartMinute = 0;

    int Count() const { return static_cast<int>(Intervals.size()); }
    // An index outside the card reads as an all-zero interval.
    TRRInterval At(int i) const { return i >= 0 && i < Count() ? Intervals[i] : TRRInterval{}; }
};
TRrGraphData PrepareRrGraphData(const TEcgCard &card);

enum TRrGroupsArea { RgLead1, RgLead2, RgAreaCount };

struct TRrGraphView {
    int FirstRrInterval = 0;
    int CurrentRrInterval = 0;
    bool RrCursorVisible = false;
    bool ShowRrNoise = true;
    bool RrZoomCaptionVisible = false;
    int Zoom = 256; // 16..4096; 256 is one pixel per interval
    GraphPaint::TLevelAreas RrAreas{};
    std::array<TGraphArea, RgAreaCount> RrGroupsAreas{};
    int LineWidth = 1; // beat strip curves
    int GainCode = 2;
};

namespace RrPaint {

// The visible intervals' range [lo, hi] and the row of a value in an area
// `height` high, shared by the curve, its grid rows and both scales.
struct TRrScale {
    int Lo = 0, Hi = 0, Mid = 0, Centre = 0;
    int64_t K = 0; // 16.16 pixels per millisecond
    int Row(int v) const { return Centre - static_cast<int>((static_cast<int64_t>(v - Mid) * K) >> 16); }
};
TRrScale RrScaleFor(const TRrGraphData &data, const TRrGraphView &view, int graphWidth, int height);
// Values of the dotted grid rows (and of the scale labels).
std::vector<int> RrGridValues(const TRrScale &s, int height, int textHeight);
// Column of the cursor in the graph.
int RrCursorColumn(const TRrGraphView &view);
QString ZoomText(int zoom); // "1/16" .. "16x"
// The hint of interval i: its length, the rate it makes and its clock time;
// empty outside the card.
QString IntervalHint(const TRrGraphData &data, int i);

void DrawRrGraph(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TRrGraphData &data,
                 const TRrGraphView &view);
void DrawRrScale(QPainter &canvas, QImage &bitmap, const TGraphArea &graph, const TGraphArea &scale,
                 const TRrGraphData &data, const TRrGraphView &view);
void DrawRrTimeAxis(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TRrGraphData &data,
                    const TRrGraphView &view);
// Draws nothing for a card without RR intervals.
void PaintBoxRRPaint(QPainter &canvas, QImage &bitmap, int width, int height, const TRrGraphData &data,
                     const TRrGraphView &view);

void DrawBeatTemplate(QPainter &q, int x, const int32_t *samples, int y0, int gain);
void DrawRrGroupsLead(QPainter &canvas, QImage &bitmap, int lead, const TGraphArea &area, const TRrGraphData &data,
                      const TRrGraphView &view);
void DrawRrGroupsLabel(QPainter &canvas, const TGraphArea &lead1, const TRrGraphData &data,
                       const TRrGraphView &view);
// Draws nothing for a card without beat templates.
void PaintBoxRRGroupsPaint(QPainter &canvas, QImage &bitmap, int width, int height, const TRrGraphData &data,
                           const TRrGraphView &view);

// One row of the full RR table, intervals first..last one per pixel column,
// into a bitmap already sized to the cell.
void PaintFullRrRow(QImage &bitmap, const QColor &background, int first, int last, const TRrGraphData &data,
                    bool showNoise);

} // namespace RrPaint
