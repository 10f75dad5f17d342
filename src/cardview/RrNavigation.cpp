/*
 * Keeps the RR cursor, the RR graph's first interval and the intervals graph's first minute
 * consistent with one another. Moving the cursor or the RR graph ends in SyncIntWithRr, which
 * pulls the intervals graph along; moving the intervals graph does not act back on the RR graph,
 * so the chain cannot loop. Positions are clamped on the way in, so callers may pass values past
 * either end. Without intervals the moves do nothing.
 */
#include "RrNavigation.h"

#include <algorithm>
#include <cstdlib>

namespace {
enum : int {
    VkPrior = 33,
    VkNext = 34,
    VkEnd = 35,
    VkHome = 36,
    VkLeft = 37,
    VkRight = 39,
    VkEscape = 27,
    VkAdd = 107,
    VkSubtract = 109,
};
} // namespace

// Zoom 256 means one interval per pixel. For a graph 600 pixels wide, zoom 64 shows 4 * 600 = 2400
// intervals and zoom 1024 shows 600 / 4 = 150. The minimum of 1 keeps the arithmetic usable before
// the width is set.
int TRrNavigator::GetVisibleRrCount() const
{
    const int z = RrZoom;
    const int v = z < 256 ? (256 / z) * RrGraphWidth : RrGraphWidth / (z / 256);
    return std::max(v, 1);
}

// The result counts from the first visible interval and is not clamped: 10 pixels into the graph
// is offset 40 at zoom 64 and 2 at zoom 1024.
int TRrNavigator::RrOffsetAtX(int x) const
{
    const int z = RrZoom;
    return z < 256 ? (x - RrGraphLeft) * (256 / z) : (x - RrGraphLeft) / (z / 256);
}

void TRrNavigator::SetCurrentRr(int i)
{
    if (!HasRrData())
        return;
    const int last = RrCount() - 1;
    i = std::clamp(i, 0, last);
    CurrentRr = i;
    const int v = GetVisibleRrCount();
    if (i < RrFirstVisible)
        RrFirstVisible = i;
    // Scrolls just far enough to make the cursor the last visible interval: with 100 visible from
    // 0, moving to 150 makes 51 the first.
    if (RrFirstVisible < i - v + 1)
        RrFirstVisible = i - v + 1;
    RrFirstVisible = std::clamp(RrFirstVisible, 0, last);
    // The RR scroll bar follows, and its change brings the intervals graph along.
    SyncIntWithRr();
}

void TRrNavigator::SetCurrentRrInterval(int i)
{
    RrCursorMode = true;
    SetCurrentRr(i);
}

void TRrNavigator::ClearRrCursor()
{
    // The current interval itself stays; the mode flag alone is dropped.
    RrCursorMode = false;
    SetRrFirstVisible(RrFirstVisible);
}

void TRrNavigator::SetRrFirstVisible(int p)
{
    if (!HasRrData())
        return;
    const int last = RrCount() - 1;
    p = std::clamp(p, 0, last);
    const int v = GetVisibleRrCount();
    // Keeps the last page full: of 1000 intervals with 300 visible, a request for 900 becomes 700.
    // When all of them fit, the start is 0.
    if (p + v - 1 > last)
        p = std::clamp(RrCount() - v, 0, last);
    RrFirstVisible = p;
    SyncIntWithRr();
}

void TRrNavigator::SyncIntWithRr()
{
    if (!HasRrData())
        return;
    const int last = RrCount() - 1;
    const int a = std::clamp(RrFirstVisible, 0, last);
    const int b = std::clamp(RrFirstVisible + GetVisibleRrCount() - 1, 0, last);
    const int ma = RrMinutes[a], mb = RrMinutes[b];
    const int w = HrZoom > 0 ? IntGraphWidth / HrZoom : 0;
    int first = IntFirstMinute;
    if (ma < IntFirstMinute)
        first = ma;
    else if (mb > IntFirstMinute + w - 1)
        first = std::min(ma, mb - w + 1);
    SetIntFirstMinute(first);
}

void TRrNavigator::SetIntFirstMinute(int p)
{
    if (!HasRrData())
        return;
    p = std::clamp(p, 0, std::max(MinuteCount - 1, 0));
    const int w = HrZoom > 0 ? IntGraphWidth / HrZoom : 0;
    if (p + w - 1 > MinuteCount - 1)
        p = std::max(MinuteCount - w, 0);
    IntFirstMinute = p;
}

void TRrNavigator::SetHrZoom(int z)
{
    // Taken before the zoom changes. At width 600, going from zoom 1 to 2 with first minute 100
    // gives 300 + 100 - 150 = 250, and minute 400 stays in the middle.
    const int oldVisible = HrZoom > 0 ? IntGraphWidth / HrZoom : 0;
    const int oldFirst = IntFirstMinute;
    HrZoom = std::max(z, 1);
    SetIntFirstMinute(oldVisible / 2 + oldFirst - (IntGraphWidth / HrZoom) / 2);
}

void TRrNavigator::GoToIntervalsMinute(int m)
{
    if (!HasRrData())
        return;
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // does not allow.
    m = std::clamp(m, RrMinutes.front(), std::max(RrMinutes.front(), RrMinutes.back()));
    if (m >= 0 && m < 1440 && MinuteFirstRr) {
        const int i = MinuteFirstRr(m);
        if (i >= 0)
            SetCurrentRr(i);
    }
}

void TRrNavigator::SetRrZoom(int z)
{
    const int oldVisible = GetVisibleRrCount();
    const int oldFirst = RrFirstVisible;
    if (z < 16)
        z = 16;
    else if (z > 4096)
        z = 4096;
    else if ((z & (z - 1)) != 0)
        z = 256;
    RrZoom = z;
    RrZoomMarkShown = true;
    SetRrFirstVisible(oldVisible / 2 + oldFirst - GetVisibleRrCount() / 2);
}

bool TRrNavigator::RrGraphKey(int key, bool shift)
{
    switch (key) {
    case VkAdd: SetRrZoom(RrZoom * 2); return true;
    case VkSubtract: SetRrZoom(RrZoom / 2); return true;
    case VkEscape: ClearRrCursor(); return true;
    case VkLeft: SetCurrentRrInterval(CurrentRr - (shift ? 10 : 1)); return true;
    case VkRight: SetCurrentRrInterval(CurrentRr + (shift ? 10 : 1)); return true;
    case VkHome: SetCurrentRrInterval(0); return true;
    // One past the last interval on purpose; SetCurrentRr clamps it.
    case VkEnd: SetCurrentRrInterval(RrCount()); return true;
    case VkPrior: SetCurrentRrInterval(CurrentRr - GetVisibleRrCount()); return true;
    case VkNext: SetCurrentRrInterval(CurrentRr + GetVisibleRrCount()); return true;
    default: return false;
    }
}

// Moves the cursor without switching the cursor mode on, unlike the keys of the RR graph.
bool TRrNavigator::IntGraphKey(int key, bool shift)
{
    switch (key) {
    case VkLeft: SetCurrentRr(CurrentRr - (shift ? 100 : 1)); return true;
    case VkRight: SetCurrentRr(CurrentRr + (shift ? 100 : 1)); return true;
    case VkHome: SetCurrentRr(0); return true;
    case VkEnd: SetCurrentRr(RrCount()); return true;
    default: return false;
    }
}

void TRrNavigator::RrGroupsDragTo(int x, int currentRrMs)
{
    // Smaller moves return without updating the anchor, so they add up over calls. With an
    // interval of 800 ms the step comes at 60 pixels: 60 * 1000 / 150 = 400.
    if (std::abs(x - RrGroupsLastX) * 1000 / 150 < currentRrMs / 2)
        return;
    SetCurrentRr(x < RrGroupsLastX ? CurrentRr + 1 : CurrentRr - 1);
    RrGroupsLastX = x;
}

namespace FullRrTable {

int DataColumnWidth(int clientWidth, int columnCount, int gridLineWidth)
{
    return std::max(clientWidth - columnCount * gridLineWidth - 80, 256);
}

int RowCount(int rrCount, int w)
{
    if (w <= 0 || rrCount <= 0)
        return 0;
    // Rounded up for a partly filled last row: 1000 intervals at 300 per row take 4 rows.
    return rrCount / w + (rrCount % w != 0 ? 1 : 0);
}

} // namespace FullRrTable
