/*
 * Draws and drives a horizontal strip of thumbnails. The free functions turn samples into polyline
 * points and widths into cell counts, while the widget maps scroll positions and mouse columns to
 * item numbers. ListTop is the shared state: scrolling and resizing set it through SetTop, and
 * painting and ItemAt read it. What an item is comes from the Count, PaintItem, IsPicked and
 * OnPick callbacks, each of which may be unset. Count is read afresh on every use, but the scroll
 * bar follows it only in PanelResize, so call that after the list changes.
 */
#include "PrintPicker.h"

#include "Common/GraphControlUnit.h"
#include "Common/ScrollBarSteps.h"

#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace PrintPicker {

// Counts whole cells only: a width of 500 gives 3, and a width of 100 still gives 1, so callers
// never page by zero.
int Capacity(int width)
{
    return std::max(width / kCellWidth, 1);
}

// With 10 items and room for 4, n = 9 is pulled back to 6 so that the last page is full. An empty
// list gives 0.
int ClampTop(int n, int count, int capacity)
{
    n = std::clamp(n, 0, std::max(count - 1, 0));
    if (n + capacity > count)
        n = std::max(count - capacity, 0);
    return n;
}

// The scale comes from the joint range of both leads, so their amplitudes stay comparable, while
// the offset comes from the lead's own range. With a height of 102 and leads spanning 0..99 and
// 0..49 the scale is 1. The second lead is then 50 rows high with its base at row 75, leaving 26
// rows free above and below.
std::vector<QPoint> FragmentLeadPoints(const std::vector<int> (&leads)[2], int lead, const QRect &rect)
{
    std::vector<QPoint> points;
    if (leads[0].empty() || leads[1].empty() || lead < 0 || lead > 1)
        return points;
    int lo[2], hi[2];
    for (int l = 0; l < 2; ++l) {
        const auto [mn, mx] = std::minmax_element(leads[l].begin(), leads[l].end());
        lo[l] = *mn;
        hi[l] = *mx;
    }
    const int max = std::max(hi[0], hi[1]), min = std::min(lo[0], lo[1]);
    const int height = rect.height(), width = rect.width();
    const float usable = height - 2 > 0 ? static_cast<float>(height - 2) : 0.0f;
    // The + 1 keeps the divisor above zero when both leads are flat and equal.
    const float scale = usable / static_cast<float>(max - min + 1);
    const int m = static_cast<int>(scale * static_cast<float>(hi[lead] - lo[lead] + 1));
    int b = (height - 1) - (height - m) / 2;
    if (b <= 0)
        b = 0;
    // The scale is held as 16.16 fixed point. The 64-bit product leaves room for large samples,
    // and v is never negative because the lead's minimum was subtracted.
    const int64_t f = static_cast<int64_t>(scale * 65536.0f);
    const std::vector<int> &s = leads[lead];
    const int n = static_cast<int>(s.size());
    points.reserve(s.size());
    for (int j = 0; j < n; ++j) {
        const int64_t v = s[static_cast<size_t>(j)] - lo[lead];
        const int x = rect.left() + j * (width - 1) / std::max(n - 1, 1);
        points.emplace_back(x, rect.top() + b - static_cast<int>((v * f) >> 16));
    }
    return points;
}

// The first sample lands on the left column and the last on the right one. In a rect 100 high with
// range 1000, a sample of 500 is drawn 25 rows above the middle. Samples beyond the range are not
// clipped and leave the rect.
std::vector<QPoint> ChannelPoints(const std::function<int(int)> &sample, int count, int range, const QRect &rect)
{
    std::vector<QPoint> points;
    // Below 2 samples there is no step across the cell, below a range of 1
    // no vertical scale.
    if (count < 2 || range < 1 || !sample)
        return points;
    const int half = rect.height() / 2;
    points.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int64_t v = sample(i);
        const int x = rect.left() + static_cast<int>(static_cast<int64_t>(i) * (rect.width() - 1) / (count - 1));
        points.emplace_back(x, rect.top() + half - static_cast<int>(v * half / range));
    }
    return points;
}

} // namespace PrintPicker

TPrintPicker::TPrintPicker(QWidget *parent, const QString &n) : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel") + n + QStringLiteral("Frags"));
    PaintBox = new TGraphCustomControl(this);
    PaintBox->setObjectName(QStringLiteral("PaintBox") + n + QStringLiteral("FragList"));
    ScrollBar = new QScrollBar(Qt::Horizontal, this);
    ScrollBar->setObjectName(QStringLiteral("ScrollBar") + n + QStringLiteral("FragList"));
    setMinimumHeight(96);
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu") + n + QStringLiteral("FragList"));
    NSelectForPrint = PopupMenu->addAction(QStringLiteral("Выбрать для печати"));
    NSelectForPrint->setCheckable(true);
    // MenuItem was fixed when the menu opened, so the pick goes to the item that was clicked even
    // if the strip has scrolled since.
    connect(NSelectForPrint, &QAction::triggered, this, [this] {
        if (MenuItem >= 0 && OnPick)
            OnPick(MenuItem);
    });
    connect(ScrollBar, &QScrollBar::valueChanged, this, [this](int v) { SetTop(v); });
    // The loop also paints the cell cut off by the right edge, which Capacity does not count: at a
    // width of 500 it paints four cells for a capacity of 3.
    PaintBox->OnPaint = [this](TGraphCustomControl *c) {
        QPainter &q = *c->Canvas();
        q.fillRect(0, 0, c->width(), c->height(), palette().window());
        const int count = Count ? Count() : 0;
        for (int k = 0; ListTop + k < count && k * PrintPicker::kCellWidth <= c->width(); ++k)
            if (PaintItem)
                PaintItem(q, ListTop + k, k * PrintPicker::kCellWidth, c->height());
    };
    PaintBox->OnMouseDown = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        MouseDown(b, x, y);
    };
    PaintBox->OnDblClick = [this](TGraphCustomControl *) { DblClick(); };
    PaintBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PaintBox, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        MenuPopup(at.x());
        PopupMenu->popup(PaintBox->mapToGlobal(at));
    });
}

int TPrintPicker::GetCapacity() const
{
    return PrintPicker::Capacity(PaintBox->width());
}

void TPrintPicker::SetTop(int n)
{
    ListTop = PrintPicker::ClampTop(n, Count ? Count() : 0, GetCapacity());
    PaintBox->update();
}

void TPrintPicker::PanelResize()
{
    const int sb = ScrollBar->sizeHint().height();
    PaintBox->setGeometry(0, 0, width(), std::max(height() - sb, 0));
    ScrollBar->setGeometry(0, std::max(height() - sb, 0), width(), sb);
    const int count = Count ? Count() : 0;
    const int capacity = GetCapacity();
    const bool hidden = capacity < count;
    ScrollBar->setEnabled(hidden);
    // The bar's signals are blocked while its range and value change, so valueChanged cannot move
    // ListTop halfway through. The SetTop call at the end does the clamping and the repaint.
    if (hidden) {
        // Positions run over the first items of full pages; a page click
        // moves a tenth of the list.
        const QSignalBlocker block(ScrollBar);
        const int maximum = count - 1;
        ScrollBarSteps::SetRange(ScrollBar, maximum, capacity, std::max(maximum / 10, 1));
        ScrollBar->setValue(ListTop);
    }
    SetTop(ListTop);
}

// Negative columns need their own test, because -1 / 160 truncates to 0 and would hit the first
// cell. With ListTop 4, column 330 gives item 6.
int TPrintPicker::ItemAt(int x) const
{
    if (x < 0)
        return -1;
    const int item = ListTop + x / PrintPicker::kCellWidth;
    return item < (Count ? Count() : 0) ? item : -1;
}

// Run before the menu is shown: it fixes MenuItem for the action and takes the check mark from
// IsPicked, overriding whatever the last click toggled.
void TPrintPicker::MenuPopup(int x)
{
    MenuItem = ItemAt(x);
    NSelectForPrint->setEnabled(MenuItem >= 0);
    NSelectForPrint->setChecked(MenuItem >= 0 && IsPicked && IsPicked(MenuItem));
}

// The double-click callback carries no coordinates, so the last left press is kept for DblClick.
// Until there is one, the initial -1 makes ItemAt find nothing.
void TPrintPicker::MouseDown(Qt::MouseButton button, int x, int y)
{
    if (button == Qt::LeftButton)
        LastMouse = QPoint(x, y);
}

void TPrintPicker::DblClick()
{
    const int item = ItemAt(LastMouse.x());
    if (item >= 0 && OnPick)
        OnPick(item);
}

void TPrintPicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PanelResize();
}
