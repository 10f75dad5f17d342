#pragma once
// The heart-rate trend of the "ЧСС" page: its seven areas, the data it draws
// (prepared once from the card, so a paint never decodes the card again) and
// the painters. The window owns the view state and hands it over read-only.
#include "GraphPrimitives.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;
class TEcgCard;

// What the trend shows of the card, prepared when the card is loaded and
// again when the fragment filter changes.
struct THrTrendData {
    std::vector<int> MinuteHr;
    int MinHr = 0, MaxHr = 0;
    int StartHour = 0, StartMinute = 0;
    struct TFragmentMark {
        int Minute = 0;
        bool MatchesFilter = true;
        QString ClassTexts[3]; // one per class-flag byte, empty when none
    };
    std::vector<TFragmentMark> Fragments;
    bool FilterActive = false;
    std::vector<int> FilteredToCard; // card index of each fragment that passes the filter
    std::vector<int> EventMarkMinutes;

    // -1 when the filtered index does not map to a fragment.
    int FilteredToFragmentIndex(int n) const;
};

namespace CardFilling {
struct TFragmentFilter;
}
THrTrendData PrepareHrTrendData(const TEcgCard &card, const CardFilling::TFragmentFilter &filter);

enum THrArea { HrGraph, HrLeftAxis, HrRightAxis, HrFragmentStrip, HrTimeAxis, HrCornerLeft, HrCornerRight, HrAreaCount };
using THrTrendAreas = std::array<TGraphArea, HrAreaCount>;
THrTrendAreas ComputeHrTrendAreas(int width, int height);

struct THrTrendView {
    int HrFirstMinute = 0;
    int HrCursorMinute = 0;
    int HrZoom = 1;
    bool HrZoomPending = false;
    bool MinuteCursorMode = false;
    bool FragmentCursorMode = false;
    bool HrBarsMode = false;
    bool HrFullLevelMode = false;
    int CurrentFragment = -1; // filtered index
    bool MiniFragPanelShown = false;
    int MiniFragPanelFragment = -1; // filtered index
    THrTrendAreas HrTrendAreas{};
};

namespace HrTrendPaint {
// x of minute m in the trend: the middle of the minute's cell.
inline int MinuteX(int m, const THrTrendView &v)
{
    return (m - v.HrFirstMinute) * v.HrZoom + (v.HrZoom >> 1);
}
QColor FirstTrendColour(const THrTrendView &view);
// The per-minute curve (bars, stepped trace or line by the view's zoom and
// mode) on the scale s with its 16.16 factor K; the intervals graph draws its
// rates the same way.
void DrawHrSeries(QPainter &q, QImage &img, const std::vector<int> &minuteHr, const THrTrendView &view,
                  const GraphPaint::THrScale &s, int K);
// Black frames of a trend box: the box itself and, one pixel outside, the
// graph, the fragment band and the time axis (those not 0 high).
void FrameTrendBox(QPainter &canvas, int width, int height, const THrTrendAreas &areas);
void PaintBoxHSSPaint(QPainter &canvas, QImage &bitmap, int width, int height, const THrTrendData &data,
                      const THrTrendView &view);
void DrawHrTrend(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const THrTrendData &data,
                 const THrTrendView &view);
void DrawFragmentBand(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const THrTrendData &data,
                      const THrTrendView &view);
} // namespace HrTrendPaint
