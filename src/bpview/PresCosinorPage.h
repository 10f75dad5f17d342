#pragma once
// The page "Косинорный анализ" of the analysis tab: the cosinor table of SAD,
// mean pressure, DAD and heart rate, and the pressure and heart-rate charts
// with the measured points copied from the trend charts and the fitted
// 24-hour (and 24 + 12-hour) curves over the whole plot width.
#include "PresViewPage.h"

#include <QWidget>

class QCPPainter;
class TStringGrid;
class TVornChart;
class TChartLineSeries;
class TChartArrowSeries;
class TPressureViewForm;
class TPresTrendChartPage;
class TPresExam;

class TPresCosinorPage : public QWidget, public TPresViewPage {
    Q_OBJECT
public:
    explicit TPresCosinorPage(TPressureViewForm *form);
    void RefreshStep(TPresRefreshStep step, bool full) override;

    // Copies the trend charts' points and fits the curves.
    void FillCosinorView(const TPresExam &exam, const TPresTrendChartPage &trend);
    void PanelCosinorTableResize();
    TStringGrid *StringGridCosinor() const { return m_grid; }

    TVornChart *ChartCos = nullptr;
    TVornChart *ChartCosHr = nullptr;
    TChartLineSeries *SeriesCosSadHyper = nullptr, *SeriesCosDadHyper = nullptr;
    TChartLineSeries *SeriesCosSadHypo = nullptr, *SeriesCosDadHypo = nullptr;
    TChartLineSeries *SeriesCosSad24 = nullptr, *SeriesCosSrad24 = nullptr, *SeriesCosDad24 = nullptr;
    TChartLineSeries *SeriesCosHr24Stub = nullptr;
    TChartLineSeries *SeriesCosSad24x12 = nullptr, *SeriesCosSrad24x12 = nullptr, *SeriesCosDad24x12 = nullptr;
    TChartLineSeries *SeriesCosHr24x12Stub = nullptr;
    TChartLineSeries *SeriesCosBad = nullptr, *SeriesCosDrop = nullptr;
    TChartLineSeries *SeriesCosDadPoints = nullptr, *SeriesCosSradPoints = nullptr, *SeriesCosSadPoints = nullptr;
    TChartArrowSeries *SeriesCosDays = nullptr;
    TChartLineSeries *SeriesCosHr24 = nullptr, *SeriesCosHr24x12 = nullptr, *SeriesCosHrPoints = nullptr;
    TChartArrowSeries *SeriesCosHrDays = nullptr;

protected:
    void showEvent(QShowEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void CreateChartCos();
    void CreateChartCosHr();
    void ChartCosAfterDraw(QCPPainter *painter);

    TPressureViewForm *m_form;
    TStringGrid *m_grid;
};
