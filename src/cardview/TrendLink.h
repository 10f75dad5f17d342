#pragma once
// What a page whose graphs scroll with the heart-rate trend needs of the
// window: the trend's view to read, and the minute-cursor commands to call.
#include "HrTrendPainter.h"

#include <functional>

struct TTrendLink {
    std::function<const THrTrendView &()> View;
    std::function<void(int)> SetCurrentMinute;
    std::function<void(int)> SetHrCursorMinute;
    std::function<void(int)> SetHrZoom;
    std::function<void()> ClearCursorMode;
    std::function<void()> FocusTrend;

    GraphPaint::TMinuteView MinuteView() const
    {
        const THrTrendView &v = View();
        return {v.HrFirstMinute, v.HrZoom, v.HrCursorMinute, v.MinuteCursorMode};
    }
    bool AnyCursorShown() const
    {
        const THrTrendView &v = View();
        return v.MinuteCursorMode || v.FragmentCursorMode;
    }
    int MinuteAt(int x, const TGraphArea &graph) const
    {
        const THrTrendView &v = View();
        return (x - graph.Left) / std::max(v.HrZoom, 1) + v.HrFirstMinute;
    }
};

// First minute with the largest (or smallest) value; ties keep the earlier
// minute, and an empty series gives 0.
int FindExtremeMinute(int count, const std::function<int(int)> &value, bool largest);

class QImage;
class QMenu;
class QString;
class TGraphCustomControl;

// A paint of a graph control: its whole image rendered off-screen, then
// copied in one block.
void PaintOffScreen(TGraphCustomControl *control, QImage &image, const std::function<void(QImage &)> &render);

// Mouse on a graph that moves the heart-rate trend's minute cursor: a left
// press in the graph area puts the cursor there and drags it; a right press
// opens the menu only while no cursor is shown, and otherwise hides the cursor.
namespace LinkedGraphMouse {
void Down(const TTrendLink &link, TGraphCustomControl *control, QMenu *menu, bool &dragging, Qt::MouseButton button,
          int x, int y, const TGraphArea &graph);
// `hint` gives the text for the point, empty for none.
void Move(const TTrendLink &link, TGraphCustomControl *control, bool &dragging, int x, int y, const TGraphArea &graph,
          const std::function<QString(int x, int y)> &hint);
void Up(bool &dragging, Qt::MouseButton button);
} // namespace LinkedGraphMouse
