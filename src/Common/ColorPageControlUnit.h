#pragma once
// The program's page control: tabs painted with a vertical colour gradient, a
// bold caption on the active tab, and optional close boxes that free a page
// when clicked. Pages are counted two ways: the page index (all pages) and the
// tab index (only pages whose tab is visible). CloseTabMask and the hot page
// use page indexes; tab rectangles and close boxes use tab indexes.
// Coordinates of the public operations are the page control's own.
#include <QColor>
#include <QPointer>
#include <QRect>
#include <QTabBar>
#include <QTabWidget>
#include <cstdint>

class TColorTabBar;

class TColorPageControl : public QTabWidget
{
    Q_OBJECT
public:
    explicit TColorPageControl(QWidget *parent = nullptr);

    // Bit n set: page n has a close box; pages 32 and later always have one.
    int32_t CloseTabMask() const { return m_closeTabMask; }
    void SetCloseTabMask(int32_t mask);
    QColor ActiveTabUpColor() const { return m_activeUp; }
    QColor ActiveTabDownColor() const { return m_activeDown; }
    QColor InactiveTabUpColor() const { return m_inactiveUp; }
    QColor InactiveTabDownColor() const { return m_inactiveDown; }
    QColor ActiveTabFontColor() const { return m_activeFont; }
    QColor InactiveTabFontColor() const { return m_inactiveFont; }
    void SetActiveTabUpColor(const QColor &c) { SetColorField(m_activeUp, c); }
    void SetActiveTabDownColor(const QColor &c) { SetColorField(m_activeDown, c); }
    void SetInactiveTabUpColor(const QColor &c) { SetColorField(m_inactiveUp, c); }
    void SetInactiveTabDownColor(const QColor &c) { SetColorField(m_inactiveDown, c); }
    void SetActiveTabFontColor(const QColor &c) { SetColorField(m_activeFont, c); }
    void SetInactiveTabFontColor(const QColor &c) { SetColorField(m_inactiveFont, c); }

    // Page index of the n-th visible tab; -1 when there is none.
    int GetRealTabIndex(int tabIndex) const;
    bool CanCloseTab(int pageIndex) const;
    // Rectangle of a visible tab (tab index), in the page control's coordinates.
    QRect TabRect(int tabIndex) const;
    // Close box of a tab as left, top, right, bottom edges (right and bottom
    // exclusive when drawn); use Left/Top/Right/Bottom of the result.
    struct TEdges {
        int Left = 0, Top = 0, Right = 0, Bottom = 0;
    };
    TEdges GetCloseOnTab(int tabIndex) const;
    bool HitCloseInViewTab(int tabIndex, int x, int y) const;
    bool HitInViewTab(int tabIndex, int x, int y) const;
    // Page whose close box is under the pointer; -1 for none.
    int HotPage() const { return m_hotPage; }
    // The bar holds the mouse while the pointer rests on a close box.
    bool HotTracking() const { return m_hotPage >= 0; }

    // One colour of a tab's gradient at pixel row y of a tab spanning
    // top..bottom-1; each channel truncated toward zero, low 8 bits kept.
    static QColor GradientColor(const QColor &up, const QColor &down, int y, int top, int bottom);

    // Offset of a tab's caption from the tab's left edge and the drawn
    // rectangle's top: centred (halvings truncate), 8 pixels left for a close
    // box, one down on the active tab, three up on other tabs at the bottom.
    static QPoint CaptionOffset(const QRect &tab, const QSize &text, bool active, bool atBottom,
                                bool closable);

    TColorTabBar *ColorTabBar() const { return m_bar; }

protected:
    void hideEvent(QHideEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TColorTabBar;
    void SetColorField(QColor &field, const QColor &value);
    // First visible tab (tab index) whose close box holds the point; -1.
    int CloseBoxTabAt(int x, int y) const;
    void ColorPageControlMouseDown(int x, int y, bool &handled);
    void ColorPageControlMouseMove(int x, int y);
    // Ends hot tracking; the mouse goes back to the remembered control only
    // when `handBack` (not when the window is hidden or blocked).
    void StopHotTracking(bool handBack);
    void RefreshTabs();

    TColorTabBar *m_bar = nullptr;
    int m_hotPage = -1;
    QPointer<QWidget> m_savedCapture;
    QPointer<QWidget> m_watchedWindow;
    int32_t m_closeTabMask = 0;
    QColor m_activeUp;
    QColor m_activeDown;
    QColor m_inactiveUp;
    QColor m_inactiveDown;
    QColor m_activeFont;
    QColor m_inactiveFont;
};

// The tab strip of TColorPageControl; it paints every tab itself.
class TColorTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit TColorTabBar(TColorPageControl *owner);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

private:
    void ColorPageControlDrawTab(QPainter &p, int tabIndex, const QRect &r, bool active);
    TColorPageControl *m_owner;
};
