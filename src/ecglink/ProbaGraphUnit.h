#pragma once
// The live-test graph: one band per lead on millimetre paper (3 pixels a
// millimetre), the newest sample at the right edge, rulers, a column-stroke
// trace, up to 32 measuring labels, the band titles and, in the first band,
// a box with the scale, the battery and the body position. Each band is
// drawn into a 16-bit image and copied in one block. The painter reads the
// view state; only the window's commands and the mouse handlers below
// change it. No widgets here.
#include "ProbaStreamUnit.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

class QPainter;

namespace ProbaScale {
constexpr int MaxZoom = 4;
// Pixels per 400 samples (2 s) and per 1000 µV; level ruler spacing (2 mV).
int TimeStep(int hzoom);
int AmplitudeStep(int vzoom);
int RulerSpacing(int vzoom);
QString MmPerSecText(int hzoom);
QString MvPerCmText(int vzoom);
} // namespace ProbaScale

constexpr int ProbaMaxLabels = 32;
constexpr int ProbaGridSize = 300;

struct TProbaLabel
{
    int Kind = 0; // 0 time, 1 level
    int Lead = 1; // band 1..3
    int X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
    bool operator==(const TProbaLabel &) const = default;
};

// What the painter reads.
struct TProbaView
{
    int PortKind = 1;
    bool ShowGrid = true;
    bool ShowAxes = true;
    bool ShowAccel = false;
    bool AccelAvailable = false; // framed Bluetooth stream: the accelerometer button shows
    int HZoom = 4;
    int VZoom = 2;
    int LabelType = 0;
    int32_t BatteryColor = 0xFFFFFF; // 0xBBGGRR
    bool BlinkRunning = false;
    std::array<QRect, 3> Bands;
    std::vector<TProbaLabel> Labels;
    int BandCount() const { return PortKind == 3 ? 3 : PortKind == 1 || PortKind == 2 ? 2 : 0; }
};

// Band rectangles: two for COM and USB, three for Bluetooth; bands the port
// does not use keep what they had.
void ProbaBandLayout(int portKind, int width, int height, std::array<QRect, 3> &bands);
// 1000..1400 mV as 0..100 %.
int ProbaBatteryPercent(int millivolts);
QString ProbaBatteryAdvice(int percent);
// Whether the battery row blinks after a reading of `percent`: on at 72 %
// and below, off above 77 %, unchanged between.
bool ProbaBlinkAfter(int percent, bool running);
QString ProbaPositionText(int x, int y, int z);
// The rows of the info box: scale; over Bluetooth battery and advice; with
// the accelerometer the body position.
QStringList ProbaInfoTexts(const TProbaView &view, const TProbaRings &rings);
QString ProbaTimeLabelText(const TProbaLabel &label, bool accel);
QString ProbaLevelLabelText(const TProbaLabel &label, bool accel);

class TProbaGraph
{
public:
    TProbaGraph();

    // The three grid tiles, one per lead.
    void CreateProbaGridBitmaps();
    void FreeProbaGridBitmaps();
    static void BuildProbaGridBitmap(QImage &bitmap, int32_t background, const std::array<int32_t, 4> &colors);
    const QImage &GridBitmap(int lead) const { return m_grid[lead - 1]; }

    // All bands of the port; the result is whether the battery row should
    // blink from now on.
    bool Paint(QPainter &painter, const TProbaView &view, const TProbaRings &rings);
    QImage DrawProbaBand(const TProbaView &view, const TProbaRings &rings, int lead, bool &blink);

    // Mouse: a press in a band grabs a label end, a whole label or starts a
    // new label; moves change the grabbed one (the last of the list).
    bool MouseDown(TProbaView &view, QPoint pos, bool shift);
    void MouseMove(TProbaView &view, QPoint pos);
    void MouseUp();
    bool Dragging() const { return m_dragging; }
    int DragMode() const { return m_dragMode; }

    QFont TitleFont() const;
    QFont LabelFont() const;
    QFont InfoFont() const;

private:
    struct TScreen { int X1s = 0, X2s = 0, Ys = 0, Xs = 0, Y1s = 0, Y2s = 0; };
    static TScreen ScreenOf(const TProbaView &view, const TProbaLabel &label, const QRect &band);
    void DrawProbaBackground(QImage &img, int lead, const TProbaView &view) const;
    void DrawProbaRulers(QPainter &p, const QImage &img, const TProbaView &view) const;
    void DrawProbaTrace(QImage &img, const TProbaView &view, const TProbaRings &rings, int lead) const;
    void DrawProbaLabels(QPainter &p, const QImage &img, const TProbaView &view, int lead) const;
    void DrawProbaBandTitle(QPainter &p, const QImage &img, const TProbaView &view, int lead) const;
    bool DrawProbaInfoBox(QPainter &p, const TProbaView &view, const TProbaRings &rings) const;
    int BandAt(const TProbaView &view, QPoint pos) const;

    std::array<QImage, 3> m_grid;
    bool m_dragging = false;
    int m_dragMode = 0;
    TProbaLabel m_dragStart;
    QPoint m_pressPos;
};
