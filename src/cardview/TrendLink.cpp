/*
 * Gives linked graphs flicker-free painting and a shared mouse behaviour that drives the trend's
 * minute cursor through the callbacks in TTrendLink. The caller owns one drag flag per graph: Down
 * sets it, Move reads it and Up clears it.
 */
#include "TrendLink.h"

#include "Common/ConfigFileFormat.h"
#include "Common/GraphControlUnit.h"

#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QToolTip>

void PaintOffScreen(TGraphCustomControl *control, QImage &image, const std::function<void(QImage &)> &render)
{
    if (control->size().isEmpty())
        return;
    // The caller's image is kept between paints and reallocated only when the control changes
    // size.
    if (image.size() != control->size())
        image = QImage(control->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    render(image);
    control->Canvas()->drawImage(0, 0, image);
}

namespace LinkedGraphMouse {

void Down(const TTrendLink &link, TGraphCustomControl *control, QMenu *menu, bool &dragging, Qt::MouseButton button,
          int x, int y, const TGraphArea &graph)
{
    if (link.FocusTrend)
        link.FocusTrend();
    if (button == Qt::LeftButton && graph.Contains(x, y)) {
        // Qt keeps the mouse with the pressed control until the release,
        // which is the capture the drag needs.
        dragging = true;
        link.SetCurrentMinute(link.MinuteAt(x, graph));
        return;
    }
    // A right press during a left drag is ignored, so it neither hides the cursor nor opens the
    // menu.
    if (button == Qt::RightButton && !dragging) {
        if (link.AnyCursorShown())
            link.ClearCursorMode();
        else if (menu)
            menu->popup(control->mapToGlobal(QPoint(x, y)));
    }
}

void Move(const TTrendLink &link, TGraphCustomControl *control, bool &dragging, int x, int y, const TGraphArea &graph,
          const std::function<QString(int, int)> &hint)
{
    if (dragging) {
        // The graph bounds are not checked during a drag, so the minute passed on may lie outside
        // the visible range.
        link.SetHrCursorMinute(link.MinuteAt(x, graph));
        return;
    }
    const QString text = GlobalConfig().ShowGraphHints ? hint(x, y) : QString();
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(control->mapToGlobal(QPoint(x, y)), text, control);
}

void Up(bool &dragging, Qt::MouseButton button)
{
    // Releasing another button leaves the drag running.
    if (button == Qt::LeftButton)
        dragging = false;
}

} // namespace LinkedGraphMouse
