#pragma once
// Measuring labels of the full-ECG main strip ("calipers"): a time label is a
// horizontal bar between two moments, a level label a vertical bar between
// two heights. They live only on screen, at most 64, the last one being the
// one in use. Mouse handling and drawing are here, apart from the widget, so
// tests drive them with plain coordinates.
#include "FullEcgView.h"

#include <QFont>
#include <QSize>
#include <QString>

#include <array>

class QPainter;

namespace FullEcg {

constexpr int kMaxMeasureLabels = 64;
constexpr int32_t kTimeLabelColour = 0x008000;
constexpr int32_t kLevelLabelColour = 0xC00000;

struct TMeasureLabel
{
    int Kind = 0; // 0 time, 1 level
    int Flag = 1;
    // Time: ends in samples from the strip's left edge. Level: A is x in pixels.
    int64_t A = 0;
    int64_t B = 0;
    // Time: y of the bar. Level: C and D are levels in 1/800 mV from the centre line.
    int64_t C = 0;
    int64_t D = 0;
};

struct TLabelScreen
{
    int X1 = 0;
    int X2 = 0;
    int Y1 = 0;
    int Y2 = 0;
};

// Arial 8 pt, the labels' font.
QFont LabelFont();
// "0,250с (240уд)", "1,000мВ" with the system's decimal separator.
QString LabelValueText(const TMeasureLabel &label, int rate);

class TMeasureLabels
{
public:
    int LabelCount = 0;
    std::array<TMeasureLabel, kMaxMeasureLabels> Labels{};
    std::array<TLabelScreen, kMaxMeasureLabels> LabelScreen{};
    bool LabelDragging = false;
    int LabelDragMode = 0;
    TMeasureLabel LabelDragStart;
    int DragStartX = 0;
    int DragStartY = 0;
    int LabelMode = 0;
    bool ShowLabelAxes = false;

    // The strip is W x H; the view gives the paper speed, amplitude and rate.
    void MouseDown(int x, int y, bool shift, const TFullEcgView &view, int W, int H);
    void MouseMove(int x, int y, const TFullEcgView &view, int W, int H);
    void EndDrag();
    bool DeleteLast();
    bool DeleteAll();
    void Clear();

    // Screen positions, then axes or ticks, then value boxes, the kind in use on top.
    void Draw(QPainter &canvas, const TFullEcgView &view, int W, int H);

    // Hit mode 1..5 of label i at (x, y), 0 for none.
    int HitTest(int i, int x, int y, const TFullEcgView &view, int H) const;

    static int LevelOfY(int y, int H, int amplitudeIndex);
    static int YOfLevel(int64_t level, int H, int amplitudeIndex);

private:
    void ComputeScreen(const TFullEcgView &view, int H);
    TLabelScreen ScreenOf(const TMeasureLabel &l, const TFullEcgView &view, int H) const;
    void DrawLabelAxes(QPainter &canvas, const TMeasureLabel &l, const TLabelScreen &s, int W, int H) const;
    void DrawLabelTicks(QPainter &canvas, const TMeasureLabel &l, const TLabelScreen &s) const;
    void DrawLabelValues(QPainter &canvas, const TMeasureLabel &l, const TLabelScreen &s, int rate, int H) const;
    QSize TextSize(const TMeasureLabel &l, const TFullEcgView &view) const;
};

} // namespace FullEcg
