/*
 * Integer rules for the three measuring points, the scrolling and the minute cells. SampleAt turns
 * an x into a sample index, ChooseGrab picks the point for an index, and MoveGrabbed or
 * StepGrabbed shifts that point and then restores the order. No state is kept here; the caller
 * owns the points.
 */
#include "AverageStModel.h"

#include <algorithm>
#include <cstdlib>

namespace AverageSt {

int GetAverageStLeft(int width, int hZoom, const THScroll &scroll)
{
    // Subtracts half of 78 samples at hZoom * 3 / 4 pixels each, which centres the complex: width
    // 400 and hZoom 2 give 142.
    int o = width / 2 - (hZoom * 117) / 4;
    if (scroll.Visible)
        o = o + (scroll.ContentWidth - scroll.ClientWidth) / 2 - scroll.ScrollX;
    return o;
}

int SampleAt(int x, int left, int hZoom)
{
    const int z = std::max(1, hZoom);
    return std::clamp(((x - left) * 4) / (z * 3), 0, LastSample);
}

TStGrab ChooseGrab(int b, const TStPoints &p)
{
    // Equal distances need a rule because points may coincide: with J and St both at 33 and Iso at
    // 17, a press at 30 grabs J and one at 40 grabs St.
    const int dI = std::abs(b - p.Iso), dJ = std::abs(b - p.J), dS = std::abs(b - p.St);
    if (dI == dJ && dJ == dS)
        return b > p.Iso ? GrabSt : GrabIso;
    if (dI <= dJ && dJ <= dS)
        return (dJ == dI && b > p.Iso) ? GrabJ : GrabIso;
    if (dS <= dJ && dJ <= dI)
        return (dJ == dS && b < p.St) ? GrabJ : GrabSt;
    return GrabJ;
}

void OrderStPoints(TStPoints &p, TStGrab grabbed)
{
    switch (grabbed) {
    case GrabIso:
        if (p.St < p.Iso)
            p.St = p.Iso;
        p.J = std::min(std::max(p.J, p.Iso), p.St);
        break;
    case GrabJ:
        if (p.J < p.Iso)
            p.Iso = p.J;
        if (p.J > p.St)
            p.St = p.J;
        break;
    case GrabSt:
        if (p.St < p.Iso)
            p.Iso = p.St;
        p.J = std::min(std::max(p.J, p.Iso), p.St);
        break;
    }
}

static int &PointOf(TStPoints &p, TStGrab grabbed)
{
    return grabbed == GrabIso ? p.Iso : grabbed == GrabJ ? p.J : p.St;
}

void MoveGrabbed(TStPoints &p, TStGrab grabbed, int b)
{
    PointOf(p, grabbed) = std::clamp(b, 0, LastSample);
    OrderStPoints(p, grabbed);
}

void StepGrabbed(TStPoints &p, TStGrab grabbed, int step)
{
    PointOf(p, grabbed) += step;
    for (int *v : {&p.Iso, &p.J, &p.St})
        *v = std::clamp(*v, 0, LastSample);
    OrderStPoints(p, grabbed);
}

TScrollModel ComputeScrollModel(int controlWidth, int controlHeight, int range, int hZoom, int vZoom)
{
    TScrollModel m;
    m.ContentWidth = (hZoom * 234) / 4 + 100;
    m.ViewWidth = controlWidth;
    m.ContentHeight = range * vZoom * 15 / 1000 + 64;
    m.HalfViewHeight = std::max(0, (controlHeight - 1) / 2);
    m.HVisible = m.ViewWidth < m.ContentWidth;
    m.VVisible = m.HalfViewHeight < m.ContentHeight;
    return m;
}

int ClampOffset(int value, int content, int view)
{
    value = std::max(0, std::min(value, content - 1));
    // Content 217 and view 100 turn 150 into 117, the last offset that fills the view.
    if (value + view - 1 > content - 1)
        value = std::max(0, content - view);
    return value;
}

int ListCellCount(int width)
{
    return std::max(1, width / ListCellWidth);
}

int ListMinuteAt(int px, int listWidth, int cellCount, int currentMinute)
{
    if (cellCount < 1)
        return -1;
    // Cells run from the right edge as AverageStListPaint draws them, and the narrow gap between
    // two cells hits nothing.
    const double cw = static_cast<double>(listWidth) / cellCount;
    double x = listWidth - cw;
    for (int k = 0; k < cellCount; ++k, x -= cw) {
        const int left = static_cast<int>(x);
        if (px >= left && px < left + static_cast<int>(cw - 2)) {
            const int minute = currentMinute - 1 - k;
            return minute >= 0 ? minute : -1;
        }
    }
    return -1;
}

} // namespace AverageSt
