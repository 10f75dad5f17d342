#pragma once
// The dialog "Редактирование аускультативных данных": the cuff pressure
// above, the Korotkoff microphone below, both against time, and two vertical
// markers the doctor drags to the first and the last Korotkoff tone. Each
// marker takes the cuff pressure at its moment. The dialog never writes the
// record; the card window reads SadValue and DadValue after "Сохранить".
#include "SignalPlotChart.h"

#include <QDialog>
#include <QRect>

class QPushButton;
class QWidget;
class TAdExamRecord;
class TChartArrowSeries;

class TKorSignalValueEditForm : public QDialog {
    Q_OBJECT
public:
    // `record` must outlive the dialog.
    TKorSignalValueEditForm(QWidget *owner, const TAdExamRecord *record);

    const TAdExamRecord *Record;
    int SadValue = 0;
    int DadValue = 0;
    int DragMarker = 0; // 0 SAD, 1 DAD
    bool MasterDragging = false;
    bool SlaveDragging = false;
    QRect MasterLegendRect;
    QRect SlaveLegendRect;

    TSignalPlotChart *ChartSignMaster = nullptr;
    TSignalPlotChart *ChartSignSlave = nullptr;
    TSignalSeriesSet SeriesSignMaster;
    TSignalSeriesSet SeriesSignSlave;
    TChartArrowSeries *SeriesSignMasterCurrSad = nullptr;
    TChartArrowSeries *SeriesSignMasterCurrDad = nullptr;
    TChartArrowSeries *SeriesSignSlaveCurrSad = nullptr;
    TChartArrowSeries *SeriesSignSlaveCurrDad = nullptr;
    QPushButton *PNGButtonSave = nullptr;
    QPushButton *PNGButtonCancel = nullptr;

    // Pressure under a chart pixel column: the nearest pressure sample's.
    double GetPressureAtX(int x) const;
    // First point of `series` nearest to pixel column x; -1 when empty.
    static int FindNearestPoint(const TChartLineSeries *series, int x);
    void MoveMarker(int marker, int x, int index, int rate);

    void PNGButtonSaveClick();
    void PNGButtonCancelClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void SetMarkers(TSignalPlotChart *chart, const TSignalSeriesSet &set, TChartArrowSeries *sad,
                    TChartArrowSeries *dad, double endTime);
    void ChartMouseDown(TSignalPlotChart *chart, int x);
    void ChartMouseMove(TSignalPlotChart *chart, int x);
    void ChartMouseUp(TSignalPlotChart *chart);
    void ChartSignMasterAfterDraw(QCPPainter *painter);
    void ChartSignSlaveAfterDraw(QCPPainter *painter);
    void UpdateSaveEnabled();
};
