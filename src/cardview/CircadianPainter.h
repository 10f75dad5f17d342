#pragma once
// The circadian chart: the whole exam's per-minute heart rate squeezed into
// the graph width over the day and night backgrounds, a heart-rate scale on
// both sides, the fragment minutes and a clock axis; and the day/night bar
// under it.
#include "GraphPrimitives.h"
#include "HrTrendPainter.h"

#include <vector>

class QPainter;
class TEcgCard;

struct TCircadianChartData {
    std::vector<int> MinuteHr;
    int MinHr = 0, MaxHr = 0;
    std::vector<int> FragmentMinutes;
    int StartHour = 0, StartMinute = 0;
    // The marked period of the card.
    int Begin = 0, End = 0;
    bool MarkedIsDay = false;
    int MinuteCount() const { return static_cast<int>(MinuteHr.size()); }
};
// Everything but the marked period, which the window refreshes on each move.
TCircadianChartData PrepareCircadianChartData(const TEcgCard &card);

// Bar, left part, right part of the day/night bar control.
enum TDayNightArea { DnBar, DnLeft, DnRight, DnAreaCount };
using TDayNightAreas = std::array<TGraphArea, DnAreaCount>;
TDayNightAreas ComputeDayNightAreas(int width, int height);

namespace CircadianPaint {

// Minute i covers [trunc(i c), trunc(c + i c)) with c = width / n.
struct TMinuteCells {
    double C = 0;
    int Left(int i) const { return static_cast<int>(i * C); }
    int Right(int i) const { return static_cast<int>(C + i * C); }
};

// Tick and label steps of the clock axis, in minutes, by pixels per minute.
void TimeAxisSteps(double pixelsPerMinute, int &tickStep, int &labelStep);

void DrawCircadeGraph(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TCircadianChartData &data,
                      bool fullRange);
void DrawCircadeScale(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TCircadianChartData &data,
                      bool fullRange);
void DrawCircadeFragmentBand(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TCircadianChartData &data);
void DrawCircadeTimeAxis(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TCircadianChartData &data);
void CircadeBoxPaint(QPainter &canvas, QImage &bitmap, int width, int height, const THrTrendAreas &areas,
                     const TCircadianChartData &data, bool fullRange);

void PaintDayNightBar(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TCircadianChartData &data);
void TimeBoxPaint(QPainter &canvas, QImage &bitmap, int width, int height, const TDayNightAreas &areas,
                  const TCircadianChartData &data);

} // namespace CircadianPaint
