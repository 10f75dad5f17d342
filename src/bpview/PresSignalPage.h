#pragma once
// The tab "Сигналы" of the card window: two stacked charts of the recorded
// signals of the measurement selected in the table, each in a channel the
// user picks from its menu, with their time axes moving together, and the
// buttons that open the Korotkoff editor on the pressure and tone signals.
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
class TPressureViewForm;
class TSignalChart;

class TPresSignalPage : public QWidget {
    Q_OBJECT
public:
    explicit TPresSignalPage(TPressureViewForm *form);

    int SignalMasterChannel = astPressure;
    int SignalSlaveChannel = astPulsation;
    double BatteryAxisMax = 1000.0;
    QRect MasterLegendRect;
    QRect SlaveLegendRect;

    // One chart with everything that belongs to it.
    struct TChartSide {
        QStackedWidget *Panel = nullptr;
        TSignalChart *Chart = nullptr;
        QLabel *Stub = nullptr;
        TSignalSeriesSet Series;
        QToolButton *ButtonSignal = nullptr;
        QToolButton *ButtonKorEdit = nullptr;
        QMenu *Menu = nullptr;
        std::array<QAction *, AdSignalTypeCount> Items{}; // by channel code
    };
    TChartSide Master;
    TChartSide Slave;

    // The record of table row `index` became current: menus, fall-back
    // channels, charts or stubs.
    void ShowRecord(int index);
    void RefreshMasterSignalChart();
    void RefreshSlaveSignalChart();
    void PlotMasterSignal(const TAdExamRecord &record);
    void PlotSlaveSignal(const TAdExamRecord &record);
    // A channel item of either menu.
    void ChooseMasterChannel(int type);
    void ChooseSlaveChannel(int type);
    void ChartSignMasterZoom();
    void ChartSignSlaveZoom();
    void ChartSignUndoZoom();
    void PNGButtonKorSignalEditClick();
    void PaintSignalChartCaptions(int type, TSignalPlotChart *chart, QPainter &painter) const;

private:
    void CreateSide(TChartSide &side, const QString &name, bool master);
    void PlotSide(TChartSide &side, int channel, const TAdExamRecord &record);
    void AfterDraw(TChartSide &side, int channel, QRect &legendRect, QPainter &painter);
    // The measurement of the selected row; null for none or an event.
    TAdExamRecord *SelectedMeasurement() const;

    TPressureViewForm *m_form;
};
