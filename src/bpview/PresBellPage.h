#pragma once
// The tab "Колокол" of the card window: the oscillometric envelope of the
// selected measurement (pulsation amplitude per deflation step against the
// step's cuff pressure) with its SAD, mean and DAD marks, a marker on the
// step the user picks with the mouse, and below it the recorded signal of
// that step and of the next one in a channel chosen from a menu.
#include "bpdialogs/SignalPlotChart.h"
#include "bpdata/PresSignalData.h"

#include <QWidget>
#include <array>

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;
class TAdExamRecord;
class TChartArrowSeries;
class TPressureViewForm;

class TPresBellPage : public QWidget {
    Q_OBJECT
public:
    explicit TPresBellPage(TPressureViewForm *form);

    int BellStepChannel = astPressure;
    int CurrentBellStep = -1;
    bool BellDragging = false;
    QRect BellLegendRect;
    QRect BellStepLegendRect;
    QRect BellStepNextLegendRect;

    TSignalPlotChart *ChartBell = nullptr;
    TChartLineSeries *SeriesBellGraph = nullptr;
    TChartLineSeries *SeriesBellPoints = nullptr;
    std::vector<QString> BellPointLabels; // one per point of SeriesBellPoints
    TChartLineSeries *SeriesBellLevelSad = nullptr;
    TChartLineSeries *SeriesBellLevelSrad = nullptr;
    TChartLineSeries *SeriesBellLevelDad = nullptr;
    TChartArrowSeries *SeriesBellCurr = nullptr;
    TSignalPlotChart *ChartBellStep = nullptr;
    TSignalPlotChart *ChartBellStepNext = nullptr;
    TSignalSeriesSet SeriesBellStep;
    TSignalSeriesSet SeriesBellStepNext;
    QStackedWidget *PanelBell = nullptr;
    QStackedWidget *PanelBellStepGraph = nullptr;
    QStackedWidget *PanelBellStepNextGraph = nullptr;
    QLabel *PanelBellStub = nullptr;
    QLabel *PanelBellStepStub = nullptr;
    QLabel *PanelBellStepNextStub = nullptr;
    QToolButton *PNGButtonToolBell = nullptr;
    QMenu *PopupMenuToolBell = nullptr;
    std::array<QAction *, AdSignalTypeCount> ToolBellItems{}; // by channel code

    // The record of table row `index` became current: step menu, fall-back
    // channel, the bell or its stubs.
    void ShowRecord(int index);
    void FillBellChart(const TAdExamRecord &record);
    void FillBellChartWithLevels(const TAdExamRecord &record);
    void SelectBellStep(int index);
    int FindNearestBellPoint(const TChartLineSeries *series, int x) const;
    void PlotStepChannel(const TAdExamRecord &record, double t1, double t2, TSignalPlotChart *chart,
                         const TSignalSeriesSet &s) const;
    void ChooseStepChannel(int type);

    void ChartBellMouseDown(int x);
    void ChartBellMouseMove(int x);
    void ChartBellMouseUp();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateBell();
    QWidget *CreateSteps();
    void ShowBellStubs();
    void ClearBell();
    // Selects step 0 after a fill when there are steps.
    void ResetSelectedStep();
    bool PlotStep(int entry, TSignalPlotChart *chart, const TSignalSeriesSet &s);
    const TAdExamRecord *SelectedMeasurement() const;
    void ChartBellAfterDraw(QPainter &p);
    void PaintBellChartCaptions(QPainter &p);
    void PaintBellStepInfo(QPainter &p);
    void ChartStepAfterDraw(TSignalPlotChart *chart, QRect &legendRect, const QString &title, QPainter &p);

    TPressureViewForm *m_form;
};
