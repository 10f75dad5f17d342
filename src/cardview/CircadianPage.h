#pragma once
// The "Циркадный индекс" page: the whole exam's heart rate over the day and
// night backgrounds, the day/night bar whose bounds the mouse and the arrow
// keys move, and the statistics lines of both periods.
#include "CircadianPainter.h"
#include "CircadianStats.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class TGraphCustomControl;

class TCircadianPage : public QWidget {
    Q_OBJECT
public:
    explicit TCircadianPage(QWidget *parent);

    // New chart data and statistics (after a load, a move or a swap).
    void SetData(TCircadianChartData data, const TCircadianStats &stats);
    const TCircadianChartData &Data() const { return ChartData; }
    void SetCircadianZeroBasedHr(bool on);
    bool CircadianZeroBasedHr() const { return ZeroBasedHr; }
    int ActivePeriodBound() const { return ActiveBound; }
    void SetActivePeriodBound(int bound) { ActiveBound = bound == 2 ? 2 : 1; }
    void RenderChart(QImage &image);
    void RenderBar(QImage &image);

    // The window moves the card's bounds and swaps the periods.
    std::function<void(int minute)> MoveMarkedPeriodBound;
    std::function<void(bool day)> SetMarkedPeriodDay;

    QLabel *LabelCirHeader = nullptr;
    TGraphCustomControl *CircadeBox = nullptr;
    TGraphCustomControl *TimeBox = nullptr;
    QLabel *LabelCir1 = nullptr, *LabelCir2 = nullptr, *LabelCir3 = nullptr, *LabelCir4 = nullptr;
    QLabel *LabelCir5x = nullptr, *LabelCir6 = nullptr;
    QMenu *PopupCircadeMenu = nullptr;
    QAction *MenuItem19 = nullptr;
    QAction *MenuItem20 = nullptr;
    const THrTrendAreas &ChartAreas() const { return CircadeAreas; }
    const TDayNightAreas &BarAreas() const { return TimeBoxAreas; }
    void PopupCircadeMenuPopup();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void TabSheetCircadeResize();
    void BindControl(TGraphCustomControl *box, bool bar);
    void PressAt(const TGraphArea &area, int x);
    void DragTo(const TGraphArea &area, int x);
    void KeyDown(int key, Qt::KeyboardModifiers shift);

    TCircadianChartData ChartData;
    bool ZeroBasedHr = false;
    int ActiveBound = 1;
    bool Dragging = false;
    THrTrendAreas CircadeAreas{};
    TDayNightAreas TimeBoxAreas{};
    QImage Image;
    QImage Scratch;
};
