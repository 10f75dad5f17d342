/*
 * Paints prepared sheets in two ways: one per page on a paged device, and stacked on a scrolled
 * desk with zoom. For the desk, Relayout turns the sheet sizes into the rectangles in Places, and
 * scrolling, hit finding and painting all read those, so a change of sheets or zoom must lay out
 * again before it scrolls. Current follows the user's scrolling through FollowScroll, while the
 * Scrolling flag keeps the view's own scroll bar moves from changing it.
 */
#include "ReportPreview.h"

#include "ReportSheet.h"

#include <QPagedPaintDevice>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Report {

// The range is clamped to the existing sheets, and an empty one succeeds without opening the
// device. A stopped run still returns what end() says, so the caller has to remember the stop
// itself.
bool PaintSheets(QPagedPaintDevice &device, int resolution, const TPreparedPages &pages, int from, int to,
                 const std::function<void(int sheet)> &painted, const std::function<bool()> &stop)
{
    from = qMax(0, from);
    to = qMin(pages.GetCount() - 1, to);
    if (from > to)
        return true;
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (int i = from; i <= to; ++i) {
        if (stop && stop())
            break;
        // Opening the painter already began the first page; a call for that sheet too would leave
        // a blank page in front.
        if (i > from)
            device.newPage();
        pages.Sheet(i).Paint(painter, resolution / kUnitsPerInch);
        if (painted)
            painted(i);
    }
    return painter.end();
}

namespace {
constexpr int kGap = 10; // desk around and between the sheets, in screen pixels
} // namespace

class TPreviewCanvas : public QWidget {
public:
    TPreviewCanvas(TReportPreview *owner, QWidget *parent) : QWidget(parent), Owner(owner)
    {
        // Qt no longer clears the background before a paint event, so PaintDesk has to fill the
        // whole exposed area.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        Owner->PaintDesk(painter, event->rect());
    }

private:
    TReportPreview *Owner;
};

TReportPreview::TReportPreview(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Scroller = new QScrollArea(this);
    Scroller->setBackgroundRole(QPalette::Dark);
    Scroller->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Scroller->setWidgetResizable(false);
    Canvas = new TPreviewCanvas(this, Scroller);
    Scroller->setWidget(Canvas);
    layout->addWidget(Scroller);
    connect(Scroller->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { FollowScroll(); });
    Relayout();
}

TReportPreview::~TReportPreview() = default;

double TReportPreview::Scale() const
{
    // At zoom 0.5 on a 96 dpi screen an inch of the sheet takes 48 pixels. The vertical dpi serves
    // both axes, which keeps the sheet's proportions.
    return ZoomFactor * logicalDpiY() / kUnitsPerInch;
}

QRect TReportPreview::SheetRect(int index) const
{
    return index >= 0 && index < static_cast<int>(Places.size()) ? Places[static_cast<size_t>(index)] : QRect();
}

void TReportPreview::Relayout()
{
    Places.clear();
    const double scale = Scale();
    int width = 0, y = kGap;
    for (int i = 0; i < PageCount(); ++i) {
        const QSizeF size = Pages->Sheet(i).Size * scale;
        const QRect place(kGap, y, std::max(1, int(std::lround(size.width()))), std::max(1, int(std::lround(size.height()))));
        Places.push_back(place);
        // QRect::bottom() is the last row inside: a sheet 100 pixels high at y = 10 ends at 109,
        // and the next starts at 120.
        y = place.bottom() + 1 + kGap;
        width = std::max(width, place.right() + 1 + kGap);
    }
    // A shorter desk clamps the scroll position; the current sheet is kept
    // all the same and scrolled to by the caller.
    Scrolling = true;
    Canvas->resize(std::max(width, 2 * kGap), std::max(y, 2 * kGap));
    Scrolling = false;
    Canvas->update();
}

void TReportPreview::ShowPrepared(const TPreparedPages *pages)
{
    Pages = pages;
    // Sheet 7 becomes 3 when only three sheets are left, and 0 becomes 1 when the first sheets
    // arrive.
    Current = PageCount() == 0 ? 0 : std::clamp(Current, 1, PageCount());
    Relayout();
    ScrollToPage(Current);
    emit PageChanged();
}

void TReportPreview::SetZoom(double factor)
{
    if (factor <= 0 || factor == ZoomFactor)
        return;
    ZoomFactor = factor;
    Relayout();
    ScrollToPage(Current);
    emit PageChanged();
}

double TReportPreview::Zoom() const
{
    return ZoomFactor;
}

int TReportPreview::CurrentPage() const
{
    return PageCount() > 0 ? Current : 0;
}

int TReportPreview::PageCount() const
{
    return Pages ? Pages->GetCount() : 0;
}

void TReportPreview::SetCurrentPage(int page)
{
    if (page >= 1 && page <= PageCount()) {
        Current = page;
        ScrollToPage(page);
        emit PageChanged();
    }
}

void TReportPreview::ScrollToPage(int page)
{
    const QRect place = SheetRect(page - 1);
    // setValue calls FollowScroll at once. A short last sheet cannot reach the top of the view, so
    // without the flag the sheet above it could take over as current.
    Scrolling = true;
    Scroller->verticalScrollBar()->setValue(place.isNull() ? 0 : place.top() - kGap);
    Scrolling = false;
}

void TReportPreview::FollowScroll()
{
    if (Scrolling || PageCount() == 0)
        return;
    // The sheet that fills the most of the view is the current one.
    const QRect view(Scroller->horizontalScrollBar()->value(), Scroller->verticalScrollBar()->value(),
                     Scroller->viewport()->width(), Scroller->viewport()->height());
    // Starting at -1 lets the first sheet win even with no overlap; on equal areas the upper sheet
    // stays.
    int best = Current, bestArea = -1;
    for (int i = 0; i < std::min(PageCount(), static_cast<int>(Places.size())); ++i) {
        const QRect overlap = Places[static_cast<size_t>(i)] & view;
        const int area = overlap.isEmpty() ? 0 : overlap.width() * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = i + 1;
        }
    }
    if (best != Current) {
        Current = best;
        emit PageChanged();
    }
}

void TReportPreview::PaintDesk(QPainter &painter, const QRect &exposed) const
{
    painter.fillRect(exposed, palette().color(QPalette::Dark));
    // Sheets being prepared again are painted only once shown again.
    const int shown = std::min(PageCount(), static_cast<int>(Places.size()));
    for (int i = 0; i < shown; ++i) {
        const QRect place = Places[static_cast<size_t>(i)];
        // The test takes in the 3-pixel shadow, so a strip exposing only the shadow still repaints
        // it.
        if (!place.adjusted(0, 0, 3, 3).intersects(exposed))
            continue;
        painter.fillRect(place.translated(3, 3), palette().color(QPalette::Shadow));
        painter.fillRect(place, Qt::white);
        painter.save();
        painter.translate(place.topLeft());
        // Set after the translation, the clip is in the sheet's own coordinates and keeps its
        // content off the desk.
        painter.setClipRect(QRect(QPoint(0, 0), place.size()));
        Pages->Sheet(i).Paint(painter, Scale());
        painter.restore();
    }
}

} // namespace Report
