#pragma once
// State rules of the averaged-ST panel: where sample 0 of the enlarged
// complex lies, which measuring point a click grabs, how the three points
// stay in order, the scroll model and the list cells. Kept free of widgets so
// the window and the painters share one copy of each rule.

// The three measuring points as sample indexes 0..77.
struct TStPoints {
    int Iso = 17;
    int J = 33;
    int St = 33;
    bool operator==(const TStPoints &) const = default;
};

namespace AverageSt {

constexpr int LastSample = 77;
constexpr int ListCellWidth = 126;

enum TStGrab { GrabIso = 1, GrabJ = 2, GrabSt = 3 };

// Horizontal part of the enlarged view's scroll state.
struct THScroll {
    bool Visible = false;
    int ContentWidth = 0;
    int ClientWidth = 0;
    int ScrollX = 0;
};

// x of sample 0 in a view `width` wide at paper-speed code `hZoom`.
int GetAverageStLeft(int width, int hZoom, const THScroll &scroll);
// Sample x of index i.
inline int SampleX(int left, int i, int hZoom) { return left + i * hZoom * 3 / 4; }
// Sample index under x, clamped to 0..77.
int SampleAt(int x, int left, int hZoom);

// Which point a press on index b grabs.
TStGrab ChooseGrab(int b, const TStPoints &p);
// Restores iso <= J <= ST after the grabbed point moved; the grabbed one wins.
void OrderStPoints(TStPoints &p, TStGrab grabbed);
// Moves the grabbed point to b and orders the others.
void MoveGrabbed(TStPoints &p, TStGrab grabbed, int b);
// Arrow keys: step -1 or +1, every point clamped, then ordered.
void StepGrabbed(TStPoints &p, TStGrab grabbed, int step);

// Scroll model of the enlarged view.
struct TScrollModel {
    int ContentWidth = 0, ViewWidth = 0;
    int ContentHeight = 0, HalfViewHeight = 0;
    bool HVisible = false, VVisible = false;
};
// range: the larger sample span of the two leads over all complexes.
TScrollModel ComputeScrollModel(int controlWidth, int controlHeight, int range, int hZoom, int vZoom);
// Offset setter rule: clamped to the content, and kept so the view stays full.
int ClampOffset(int value, int content, int view);

// Number of list cells for a list `width` wide.
int ListCellCount(int width);
// Minute of the list cell under px, or -1 (no cell, or a minute before the
// exam start).
int ListMinuteAt(int px, int listWidth, int cellCount, int currentMinute);

} // namespace AverageSt
