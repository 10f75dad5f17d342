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

class QMenu;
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

    QWidget *PanelInt1 = nullptr;
    TFullRrTable *StringGridRR = nullptr;
    TGraphCustomControl *PaintBoxInt = nullptr;
    TGraphCustomControl *PaintBoxRR = nullptr;
    TGraphCustomControl *PaintBoxRRGroups = nullptr;
    QScrollBar *ScrollBarRR = nullptr;
    QToolButton *SpeedButtonRRtoFullECG = nullptr; // the current interval in the full ECG
    QMenu *PopupMenuRR = nullptr;
    QTimer *Timer2 = nullptr;
    bool ShowRrNoise = true;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void PanelInt1Resize();
    void UpdateRrScrollBar();
    TRrGraphView RrView() const;
    TIntervalsGraphView IntView() const;
    void PaintBoxRRMouseDown(Qt::MouseButton button, int x, int y);
    void PopupMenuRRPopup(const QPoint &at);

    TIntervalsGraphData IntData;
    TRrGraphData Rr;
    TRrNavigator Nav;
    TIntervalsGraphView IntLayout;
    GraphPaint::TLevelAreas RrAreas{};
    std::array<TGraphArea, RgAreaCount> RrGroupsAreas{};
    QImage Bitmap;
    bool RrDragging = false;
    bool FullRrJustShown = false;
    int LastMouseX = -1, LastMouseY = -1;
    QStackedLayout *Panels = nullptr;
};
