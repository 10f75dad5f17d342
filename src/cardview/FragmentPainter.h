#pragma once
// The fragments page's pictures: the full-size strip of the current fragment
// with its readout boxes and measurement labels, and the thumbnails of the
// fragment row (also the floating panel's picture over the heart-rate
// trend). The page owns the view state below and hands it over read-only;
// everything here draws into off-screen images and is tested without widgets.
#include "GraphPrimitives.h"

#include <QFontMetrics>
#include <QString>

#include <vector>

struct TFragment;

// A measurement label on one lead of the strip. Time label: X1, X2 samples
// (0..500), Y the bar's row. Level label: X1 the column, Y and Level2 the two
// levels in sample units.
struct TFragLabel {
    int Kind = 0; // 0 time, 1 level
    int Strip = 1;
    int X1 = 0;
    int X2 = 0;
    int Y = 0;
    int Level2 = 0;
};

constexpr int MaxFragLabels = 128;

struct TFragmentsView {
    int CurrentFragment = 0;   // filtered index, -1 when the list is empty
    int FirstMiniFragment = 0; // filtered index shown by the first thumbnail
    int FragHZoom = 2;
    int FragVZoom = 2;
    int LineThickness = 1;
    int FragHScrollPos = 0;
    int FragVScrollPos = 0;
    int FragContentHeight = 0;
    int FragStripHeight = 0;
    bool VScrollVisible = false;
    TGraphArea FragAxisRect1, FragStripRect1, FragAxisRect2, FragStripRect2;
    TGraphArea FragReadoutRect1, FragReadoutRect2;
    TGraphArea MiniFragRect1, MiniFragRect2;
    std::vector<TFragLabel> FragLabels;
    int FragCursorSample1 = -1, FragCursorSample2 = -1;
    int FragCursorValue1 = 0, FragCursorValue2 = 0;
};

namespace FragmentPaint {

// Rows from top to bottom, each component top + i*(bottom-top)/h.
void FillVerticalGradient(QPainter &canvas, const QColor &top, const QColor &bottom, const TGraphArea &area);

// One lead of a thumbnail; fragment null is an empty slot (grey gradient).
void DrawFragmentThumbnail(const TFragment *fragment, bool current, QPainter &canvas, QImage &bitmap,
                           const TGraphArea &area, int lead, bool plainBackground);

// A whole thumbnail of w x h: both leads, the print mark, the frame (double
// on the current fragment).
void PaintMiniFrag(QPainter &canvas, QImage &bitmap, int width, int height, const TFragmentsView &view,
                   const TFragment *fragment, bool current, bool printMarked);

// The strip state the lead painters read.
GraphPaint::TFragmentStrip StripOf(const TFragmentsView &view);
void PaintBoxFragPaint(QPainter &canvas, QImage &bitmap, const TFragment *fragment, const TFragmentsView &view);
void DrawFragmentReadouts(QPainter &canvas, QImage &bitmap, const TFragmentsView &view);
QString ReadoutText(int sample, int value);
// "Уровень = -0,00 мВ, Время = 0,00 сек" in the graph label font.
QSize ReadoutBoxSize();

} // namespace FragmentPaint

// The labels' mouse work, without widgets: hit tests, creation, drags.
namespace FragmentLabels {

int StripBaseline(const TFragmentsView &view, const TGraphArea &strip);
int SampleAtX(const TFragmentsView &view, int x); // x within the strip
int LevelAtY(const TFragmentsView &view, int y0, int y);
QFontMetrics LabelMetrics();

struct THit {
    int Index = -1;
    int Mode = 0; // 1 first end, 3 second end, 2 body, 4/5 level ends
};
THit HitTest(const TFragmentsView &view, int stripNo, int x, int y, const QFontMetrics &fm);

// A press inside strip `stripNo` at (x, y) within that strip: grabs a label
// (the grabbed end becomes the second) or creates one. Returns the drag mode.
int LabelMouseDown(TFragmentsView &view, int stripNo, int x, int y, int newKind, bool shift,
                   TFragLabel &dragStart);
// A drag step of the last label in its own strip; x, y within that strip.
void LabelMouseMove(TFragmentsView &view, int mode, const TFragLabel &dragStart, int dragStartX, int dragStartY,
                    int x, int y);

} // namespace FragmentLabels
