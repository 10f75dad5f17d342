#pragma once
// The "Интервалы" page: the per-minute intervals graph, the rhythmogram of
// every RR interval and the beat strip around the RR cursor, stacked. The
// navigator holds where the three stand; the page only lays them out, turns
// input into navigator calls and repaints.
#include "IntervalsPainter.h"
#include "RrNavigation.h"
#include "RrPainter.h"

#include <QImage>
#include <QWidget>

class QAction;
class QMenu;
class QPushButton;
class TRepeatButton;
class QStackedLayout;
class TFullRrTable;
class QScrollBar;
class QToolButton;
class QTimer;
class TGraphCustomControl;

class TIntervalsPage : public QWidget {
    Q_OBJECT
public:
    explicit TIntervalsPage(QWidget *parent);

    // New card data; the cursor returns to the first interval.
    void SetData(TIntervalsGraphData graph, TRrGraphData rr, std::function<int(int)> minuteFirstRr);
    const TRrNavigator &Navigator() const { return Nav; }
    bool HasGrnData() const { return !Rr.Templates.empty(); }

    void SetRrZoom(int z);
    void SetShowRrNoise(bool on);
    void GoToIntervalsMinute(int m, bool update);
    void SetCurrentRrInterval(int i);
    void UpdateIntervalGraphs();
    void Timer2Timer();

    void ShowFullRR();
    void ShowShortRR();

    // The heart-rate trend's zoom and drawing modes, which this page's graph
    // shares; a zoom change keeps the graph's middle minute in the middle.
    void HrViewChanged(int zoom, bool barsMode, bool fullLevelMode, bool zoomPending);
    // The fragment strip's line width and vertical zoom, used by the beat strip.
    void SetBeatStripView(int lineWidth, int vZoom);
    // The window's commands behind this page's menu, keys and tool buttons.
    std::function<void(int)> OnSetHrZoom;
    std::function<void(bool)> OnSetBarsMode;
    std::function<void(bool)> OnSetFullLevelMode;
    std::function<void(int)> OnSetVZoom;
    std::function<void(int)> OnSetLineWidth;

    void UpdateIntScrollBar();
    void UpdateRrGroupsScrollBar();
    void PopupMenuIntPopup();
    void PopupMenuRRPopup();
    // The hint of the RR graph at (x, y): empty where none shows.
    QString RrGraphHintAt(int x, int y) const;

    QWidget *PanelInt1 = nullptr;
    TFullRrTable *StringGridRR = nullptr;
    TGraphCustomControl *PaintBoxInt = nullptr;
    TGraphCustomControl *PaintBoxRR = nullptr;
    TGraphCustomControl *PaintBoxRRGroups = nullptr;
    QScrollBar *ScrollBarRR = nullptr;
    QScrollBar *ScrollBarInt = nullptr;
    QScrollBar *ScrollBarRRGroups = nullptr;
    QWidget *PanelRRGroups = nullptr;
    QWidget *Panel3 = nullptr;
    QPushButton *SpeedButton1a = nullptr;    // "Толщина линий графика"
    TRepeatButton *RepeatButton2a = nullptr; // vertical zoom in
    TRepeatButton *RepeatButton3a = nullptr; // vertical zoom out
    QToolButton *SpeedButtonRRtoFullECG = nullptr; // the current interval in the full ECG
    QMenu *PopupMenuRR = nullptr;
    QMenu *PopupMenuInt = nullptr;
    QAction *N42 = nullptr; // "Линии/График"
    QAction *N43 = nullptr; // "Постоянный уровень ЧСС"
    QTimer *Timer2 = nullptr;
    bool ShowRrNoise = true;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void CreateBeatStripTools();
    void BuildMenus();
    void PanelInt1Resize();
    void PanelRRGroupsResize();
    void UpdateRrScrollBar();
    void PaintBoxRRMouseMove(int x, int y);
    TRrGraphView RrView() const;
    TIntervalsGraphView IntView() const;
    void PaintBoxRRMouseDown(Qt::MouseButton button, int x, int y);

    TIntervalsGraphData IntData;
    TRrGraphData Rr;
    TRrNavigator Nav;
    TIntervalsGraphView IntLayout;
    GraphPaint::TLevelAreas RrAreas{};
    std::array<TGraphArea, RgAreaCount> RrGroupsAreas{};
    QImage Bitmap;
    bool RrDragging = false;
    bool IntDragging = false;
    int BeatLineWidth = 1, BeatVZoom = 2;
    bool FullRrJustShown = false;
    int LastMouseX = -1, LastMouseY = -1;
    QStackedLayout *Panels = nullptr;
};
