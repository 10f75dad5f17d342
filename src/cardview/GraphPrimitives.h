#pragma once
// Drawing helpers shared by the card window's graphs. Each helper that takes
// a bitmap sizes that off-screen image to its area, draws there with the
// area's top-left corner as origin, and copies the image to the target
// canvas in one block, so a graph never shows half drawn. The caller keeps one
// image for all the areas of one paint.
#include <QColor>
#include <QImage>
#include <QPolygon>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;
struct TFragment;

// Left, top, width, height (not right and bottom), in pixels of the control.
struct TGraphArea {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Contains(int x, int y) const { return x >= Left && x < Left + Width && y >= Top && y < Top + Height; }
    bool IsEmpty() const { return Width <= 0 || Height <= 0; }
};

namespace GraphPaint {

// Colour of a 0x00BBGGRR value.
QColor Bgr(uint32_t value);

// The plain 8-pt face of the axes and scales.
QFont AxisFont();
void SetGraphLabelFont(QPainter &canvas); // Verdana 7 pt bold black
void SetMarkLabelFont(QPainter &canvas);  // Arial 8 pt white

// Sizes the caller's off-screen image to the area and fills it.
void BeginBitmap(QImage &bitmap, const TGraphArea &area, const QColor &fill);
void ClearGraphArea(QPainter &canvas, QImage &bitmap, const TGraphArea &area);

// Cursor and mark lines: two pixels set in every four, from the image's
// first row (column) on.
void DottedVertical(QImage &img, int x, const QColor &colour);
void DottedHorizontal(QImage &img, int y, const QColor &colour);

// Lines written straight into an image: a day of short segments costs no
// painter calls. PlotLine leaves out its last point, as a pen does; the
// polyline sets every point of the list.
void PlotLine(QImage &img, int x0, int y0, int x1, int y1, QRgb rgb);
void PlotPixel(QImage &img, int x, int y, QRgb rgb);
void PlotPolyline(QImage &img, const QPolygon &points, QRgb rgb);

// Every fourth pixel of a row, from x 0, complemented: the level lines of the
// trends. A pixel of colour `keep` (when not 0) is left as it is.
void InvertRowDots(QImage &img, int row, QRgb keep = 0);

// The level-over-time graphs' shared layout: a 36-pixel level scale on each
// side and, where the graph has one, a 20-pixel time axis under it.
enum TLevelArea { LvGraph, LvLeftScale, LvRightScale, LvTimeAxis, LvCornerLeft, LvCornerRight, LvAreaCount };
using TLevelAreas = std::array<TGraphArea, LvAreaCount>;
TLevelAreas ComputeLevelGraphAreas(int width, int height, bool timeAxis);

// Where a minute axis that scrolls with the heart-rate trend stands.
struct TMinuteView {
    int FirstMinute = 0;
    int Zoom = 1; // pixels per minute
    int CursorMinute = 0;
    bool CursorShown = false; // the minute cursor mode
};

// A rounded information box beside a cursor line at x, lines from the top.
void CursorInfoBox(QPainter &q, int x, int areaWidth, const QStringList &lines, const QColor &textColour,
                   const QColor &pen, const QColor &brush);

// "Увеличение = 4x" in a yellow box at the top left, while a zoom is new.
void DrawZoomCaption(QPainter &q, int zoom);
void DrawZoomCaptionText(QPainter &q, const QString &zoomText); // "1/16", "2x"

struct TTimeAxis {
    int Zoom = 1;        // pixels per minute
    int FirstMinute = 0; // first minute shown
    int MinuteCount = 0;
    int StartHour = 0;   // exam start
    int StartMinute = 0;
};
void DrawTimeAxis(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TTimeAxis &axis);
// Left edge of a clock label centred on its tick at x, moved inwards as far
// as needed for the whole label to fit the axis: "10:00" on the first minute
// would otherwise lose its hour to the axis' left edge.
int TimeLabelLeft(int x, int textWidth, int axisWidth);

// The heart-rate scale's geometry, shared by the scales and the trend's
// level lines so the lines meet the labels.
struct THrScale {
    int Lower = 0;      // L
    int Upper = 0;      // highest rate H
    double K = 0;       // pixels per beat per minute
    int Step = 1;
    int FirstValue = 0;
};
THrScale HrScaleFor(int height, int textHeight, int minHr, int maxHr, bool fullRange);
// Row of value v in an area of `height` (-1 based from the bottom).
inline int HrScaleRow(const THrScale &s, int height, int v)
{
    return (height - 1) - static_cast<int>((v - s.Lower) * s.K);
}
void DrawHrScale(QPainter &canvas, QImage &bitmap, const TGraphArea &area, int minHr, int maxHr, bool fullRange);

// Fragment strip state the lead painters read.
struct TStripMark {
    int Kind = 0; // 0 time mark, 1 level mark
    int Lead = 1;
    int X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
};
struct TFragmentStrip {
    int SpeedCode = 1; // 1, 2, 4, 8: 25..200 mm/s
    int GainCode = 2;  // 1, 2, 4, 8: 2.0..0.25 mV/cm
    int LineWidth = 1;
    int FirstSample = 0;
    bool VScrollVisible = false;
    int ContentHeight = 0, PageHeight = 0, ScrollPos = 0;
    std::vector<TStripMark> Marks;
};

void DrawScaleCaptionFor(QPainter &canvas, const TGraphArea &area, int speedCode, int gainCode);
void DrawScaleCaptionText(QPainter &canvas, const TGraphArea &area, const QString &speed, int gainCode);
// Rows of grid tiles from the baseline y0 down and up, each from x0 on.
void TileGridRows(QPainter &p, const QImage &tile, int x0, int y0, int w, int h);
// Alternating silver and white millivolt blocks, 4 pixels wide from `left`,
// down from y0 silver first and up from it white first.
void MillivoltRuler(QPainter &p, int left, int y0, int h, int gain);

// The millimetre grid tile of a lead (1 or 2), 300 x 300, built once.
const QImage &GridTile(int lead);
// One lead of a fragment on the grid; fragment null draws the grid alone.
void DrawFragmentChannel(const TFragment *fragment, QPainter &canvas, QImage &bitmap, const TGraphArea &area, int lead,
                         const TFragmentStrip &strip);
void DrawCalibrationStrip(bool hasFragment, QPainter &canvas, QImage &bitmap, const TGraphArea &area, int lead,
                          const TFragmentStrip &strip);

} // namespace GraphPaint
