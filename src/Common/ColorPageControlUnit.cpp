/*
 * Draws a tab row with colour gradients and close boxes and turns mouse events on it into closed
 * pages or a highlighted box. The bar shifts each press and move into the page control's
 * coordinates and passes it on; the page control finds the box, and the bar reads back colours,
 * mask and hot page when it paints. Boxes are searched by visible-tab index, which GetRealTabIndex
 * must turn into a page index before the mask or the hot page is consulted. The mouse grab, the
 * hot page and the watched window are taken together on a move and given up together in
 * StopHotTracking.
 */
#include "ColorPageControlUnit.h"

#include "GuiHelpersUnit.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

TColorPageControl::TColorPageControl(QWidget *parent)
    : QTabWidget(parent),
      m_activeUp(VclColor::ToQColor(0x80C0FF)),
      m_activeDown(VclColor::ToQColor(VclColor::clBtnFace)),
      m_inactiveUp(VclColor::ToQColor(0x808080)),
      m_inactiveDown(VclColor::ToQColor(VclColor::clBtnFace)),
      m_activeFont(VclColor::ToQColor(0x802020)),
      m_inactiveFont(VclColor::ToQColor(0x000000))
{
    // QTabWidget wants its bar replaced before the first page is added, so this belongs here. The
    // other methods then use m_bar without a null check.
    m_bar = new TColorTabBar(this);
    setTabBar(m_bar);
}

void TColorPageControl::SetColorField(QColor &field, const QColor &value)
{
    if (field == value)
        return;
    field = value;
    m_bar->update();
    update();
}

void TColorPageControl::SetCloseTabMask(int32_t mask)
{
    if (mask == m_closeTabMask)
        return;
    m_closeTabMask = mask;
    RefreshTabs();
}

void TColorPageControl::RefreshTabs()
{
    // Re-lays the tabs out, as their widths depend on the close boxes.
    m_bar->setIconSize(m_bar->iconSize());
    m_bar->update();
    update();
}

int TColorPageControl::GetRealTabIndex(int tabIndex) const
{
    if (tabIndex < 0)
        return -1;
    // With pages 0, 1 and 2 and page 1 hidden, tab index 1 gives page 2 and tab index 2 gives -1.
    int visible = 0;
    for (int page = 0; page < count(); ++page) {
        if (!isTabVisible(page))
            continue;
        if (visible == tabIndex)
            return page;
        ++visible;
    }
    return -1;
}

bool TColorPageControl::CanCloseTab(int pageIndex) const
{
    if (pageIndex < 0)
        return false;
    // The mask has 32 bits and a shift by 32 or more is undefined, so these pages are answered
    // before the shift. A mask of 5 gives boxes to pages 0 and 2.
    if (pageIndex >= 32)
        return true;
    return (uint32_t(m_closeTabMask) >> pageIndex) & 1u;
}

QRect TColorPageControl::TabRect(int tabIndex) const
{
    const int page = GetRealTabIndex(tabIndex);
    if (page < 0)
        return QRect();
    // The bar reports rectangles in its own coordinates; adding its position gives the page
    // control's, which the hit tests expect.
    return m_bar->tabRect(page).translated(m_bar->pos());
}

TColorPageControl::TEdges TColorPageControl::GetCloseOnTab(int tabIndex) const
{
    const QRect r = TabRect(tabIndex);
    // The box is 8 by 8 pixels, 4 pixels in from the right edge and centred in height. A tab at x
    // 10, y 0, 100 wide and 24 high has right 110 and m 12, so its box is 98, 8, 106, 16.
    const int right = r.x() + r.width();
    const int m = (r.y() + r.y() + r.height()) / 2;
    return TEdges{right - 12, m - 4, right - 4, m + 4};
}

bool TColorPageControl::HitCloseInViewTab(int tabIndex, int x, int y) const
{
    const TEdges c = GetCloseOnTab(tabIndex);
    // All four edges count as hits here, so the area that reacts reaches one pixel beyond the
    // exclusive right and bottom edges used for drawing.
    return x >= c.Left && x <= c.Right && y >= c.Top && y <= c.Bottom;
}

bool TColorPageControl::HitInViewTab(int tabIndex, int x, int y) const
{
    const QRect r = TabRect(tabIndex);
    return x >= r.x() && x <= r.x() + r.width() && y >= r.y() && y <= r.y() + r.height();
}

QColor TColorPageControl::GradientColor(const QColor &up, const QColor &down, int y, int top,
                                        int bottom)
{
    const int span = bottom - top;
    auto channel = [&](int u, int d) {
        // From 100 to 200 over rows 0 to 20, row 5 gives 100 + 5 * 100 / 20 = 125. The
        // multiplication comes first, as dividing first would lose the fraction. A tab without
        // height keeps the upper colour instead of dividing by zero.
        const int v = span != 0 ? u + (y - top) * (d - u) / span : u;
        return v & 0xFF;
    };
    return QColor(channel(up.red(), down.red()), channel(up.green(), down.green()),
                  channel(up.blue(), down.blue()));
}

QPoint TColorPageControl::CaptionOffset(const QRect &tab, const QSize &text, bool active,
                                       bool atBottom, bool closable)
{
    const int w = tab.width(), h = tab.height(); // right - left, bottom - top
    // For a 100 x 24 tab and a 40 x 16 text, dx is 61 / 2 = 30, or 22 with a close box; dy is 9 /
    // 2 = 4, then 5 on the active tab or 1 on another tab at the bottom.
    int dx = (w + 1 - text.width()) / 2;
    if (closable)
        dx -= 8;
    int dy = (h + 1 - text.height()) / 2;
    if (active)
        dy += 1;
    else if (atBottom)
        dy -= 3;
    return QPoint(dx, dy);
}

int TColorPageControl::CloseBoxTabAt(int x, int y) const
{
    int tab = 0;
    for (int page = 0; page < count(); ++page) {
        if (!isTabVisible(page))
            continue;
        if (HitCloseInViewTab(tab, x, y))
            return tab;
        ++tab;
    }
    return -1;
}

void TColorPageControl::ColorPageControlMouseDown(int x, int y, bool &handled)
{
    // Stays false unless a page is really freed, so a press at the box position of a tab that may
    // not be closed goes on as an ordinary click.
    handled = false;
    const int tab = CloseBoxTabAt(x, y);
    if (tab < 0)
        return;
    const int page = GetRealTabIndex(tab);
    if (!CanCloseTab(page))
        return;
    // Deleting the page's widget also takes its tab out of the page control; the pages after it
    // move down by one index.
    delete widget(page);
    handled = true;
    update();
}

void TColorPageControl::ColorPageControlMouseMove(int x, int y)
{
    const int tab = CloseBoxTabAt(x, y);
    const int page = tab >= 0 ? GetRealTabIndex(tab) : -1;
    if (page >= 0 && !HotTracking()) {
        // The present grabber must be remembered before the bar takes the mouse, or there would be
        // nothing to hand back later.
        m_savedCapture = QWidget::mouseGrabber();
        m_bar->grabMouse();
        m_hotPage = page;
        // A modal window opened while the pointer rests on a box would never
        // get the mouse: the grab stays with a window whose mouse events are
        // dropped. Watch for that.
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
        m_bar->update();
        return;
    }
    // Resting on the same box keeps the grab. Leaving it, or reaching another tab's box, ends
    // tracking; the next move over that other box starts it afresh.
    if (page >= 0 && page == m_hotPage)
        return;
    StopHotTracking(true);
}

void TColorPageControl::StopHotTracking(bool handBack)
{
    if (!HotTracking())
        return;
    if (m_watchedWindow) {
        m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = nullptr;
    }
    // Another widget may have taken the mouse meanwhile; its grab is left alone. The remembered
    // control is a QPointer, so one destroyed in the meantime reads as null and is not handed the
    // mouse.
    if (QWidget::mouseGrabber() == m_bar) {
        m_bar->releaseMouse();
        if (handBack && m_savedCapture && m_savedCapture != m_bar)
            m_savedCapture->grabMouse();
    }
    m_savedCapture = nullptr;
    m_hotPage = -1;
    m_bar->update();
}

void TColorPageControl::hideEvent(QHideEvent *e)
{
    // A hidden control keeping the mouse grab would swallow the program's clicks.
    StopHotTracking(false);
    QTabWidget::hideEvent(e);
}

bool TColorPageControl::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed, not consumed: it still goes to the base class and on to the
    // window.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowBlocked)
        StopHotTracking(false);
    return QTabWidget::eventFilter(watched, event);
}

// --- tab strip ---------------------------------------------------------------

TColorTabBar::TColorTabBar(TColorPageControl *owner) : QTabBar(owner), m_owner(owner)
{
    // Without tracking, moves would arrive only while a button is held, and a box could not light
    // up under a resting pointer.
    setMouseTracking(true);
    setElideMode(Qt::ElideNone);
    setExpanding(false);
    setDrawBase(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // A click on a tab gives the row the keyboard.
    setFocusPolicy(Qt::StrongFocus);
}

QSize TColorTabBar::tabSizeHint(int index) const
{
    // Room for the bold caption, a 16 x 16 image place (the forms give every
    // page control an image list of empty images, which only makes the tabs
    // larger) and the close box.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    // Measured in bold for every tab, so turning pages does not change the widths. A 60-pixel
    // caption gives 60 + 33 = 93, or 109 with a close box.
    int w = fm.horizontalAdvance(tabText(index)) + 16 + 3 + 14;
    if (m_owner->CanCloseTab(index))
        w += 16;
    const int h = std::max(fm.height(), 16) + 8;
    return QSize(w, h);
}

void TColorTabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    // Counts visible tabs beside the page index: the drawing needs the tab index to find the close
    // box, while tabRect and currentIndex work with page indexes.
    int tabIndex = 0;
    for (int page = 0; page < count(); ++page) {
        if (!isTabVisible(page))
            continue;
        ColorPageControlDrawTab(p, tabIndex, tabRect(page), page == currentIndex());
        ++tabIndex;
    }
}

void TColorTabBar::ColorPageControlDrawTab(QPainter &p, int tabIndex, const QRect &r, bool active)
{
    const int page = m_owner->GetRealTabIndex(tabIndex);
    const int left = r.x(), top = r.y(), right = r.x() + r.width(), bottom = r.y() + r.height();

    p.fillRect(r, palette().color(QPalette::Window));
    QFont f = font();
    f.setBold(active);
    p.setFont(f);

    const QString caption = tabText(page);
    const QFontMetrics fm(f);
    const int tw = fm.horizontalAdvance(caption), th = fm.height();
    const bool closable = m_owner->CanCloseTab(page);
    const bool atBottom = shape() == QTabBar::RoundedSouth || shape() == QTabBar::TriangularSouth;
    const QPoint offset =
        TColorPageControl::CaptionOffset(r, QSize(tw, th), active, atBottom, closable);

    const QColor up = active ? m_owner->m_activeUp : m_owner->m_inactiveUp;
    const QColor down = active ? m_owner->m_activeDown : m_owner->m_inactiveDown;
    for (int y = top; y < bottom; ++y)
        GdiLine(p, left, y, right, y, TColorPageControl::GradientColor(up, down, y, top, bottom));

    p.save();
    // A caption wider than its tab gets a negative offset; the clip keeps it from running into the
    // neighbours. The ascent is added below because drawText places the baseline, not the top.
    p.setClipRect(r);
    p.setPen(active ? m_owner->m_activeFont : m_owner->m_inactiveFont);
    p.drawText(left + offset.x(), top + offset.y() + fm.ascent(), caption);
    p.restore();

    if (closable) {
        // Close boxes are found in the page control's coordinates; draw in ours.
        TColorPageControl::TEdges c = m_owner->GetCloseOnTab(tabIndex);
        const QPoint o = pos();
        c.Left -= o.x();
        c.Right -= o.x();
        c.Top -= o.y();
        c.Bottom -= o.y();
        const bool hot = page == m_owner->m_hotPage;
        const QColor pen = VclColor::ToQColor(hot ? VclColor::clMaroon : VclColor::clNavy);
        const QColor brush = VclColor::ToQColor(hot ? 0xA0A0FF : 0xFFA0A0);
        GdiRectangle(p, c.Left, c.Top, c.Right, c.Bottom, pen, brush);
        GdiLine(p, c.Left, c.Top, c.Right - 1, c.Bottom - 1, pen);
        GdiLine(p, c.Left, c.Bottom - 1, c.Right - 1, c.Top, pen);
    }
}

void TColorTabBar::mousePressEvent(QMouseEvent *e)
{
    const QPoint at = e->position().toPoint() + pos();
    bool handled = false;
    m_owner->ColorPageControlMouseDown(at.x(), at.y(), handled);
    // The base class must not see a press that freed a page: the tab under the pointer is gone,
    // and another one might be selected instead.
    if (handled) {
        e->accept();
        return;
    }
    // Decided before the base class runs, because turning the page may call handlers that change
    // the tabs.
    const bool onTab = e->button() == Qt::LeftButton && tabAt(e->position().toPoint()) >= 0;
    QTabBar::mousePressEvent(e);
    // The clicked row takes the keyboard, so the arrow keys turn it next,
    // even when the page just shown handed the focus elsewhere.
    if (onTab && isVisible())
        setFocus(Qt::MouseFocusReason);
}

void TColorTabBar::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint at = e->position().toPoint() + pos();
    m_owner->ColorPageControlMouseMove(at.x(), at.y());
    QTabBar::mouseMoveEvent(e);
}
