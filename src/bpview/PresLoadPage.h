#pragma once
// The page "Нагрузка давлением" of the analysis tab: the hypertension and
// hypotension load tables on the left, and on the right the SAD, DAD and
// heart-rate trends with the load shaded between curve and limit.
#include "PresViewPage.h"

#include <QWidget>

class TTextTable;
class TVornChart;
class TChartLineSeries;
class TChartArrowSeries;
class TChartAreaSeries;
class TPressureViewForm;
class TPresTrendChartPage;

class TPresLoadPage : public QWidget, public TPresViewPage {
    Q_OBJECT
public:
    explicit TPresLoadPage(TPressureViewForm *form);
    void RefreshStep(TPresRefreshStep step, bool full) override;

    void FillPressureLoadHyperTable();
    void FillPressureLoadHypoTable();
    void TableLoadPresResize(TTextTable *table);
    // Copies of the results page's trends, with the load areas.
    void FillStressCharts(const TPresTrendChartPage &trend);

    TTextTable *TableLoadPresHyper = nullptr;
    TTextTable *TableLoadPresHypo = nullptr;
    TVornChart *ChartStressSad = nullptr;
    TVornChart *ChartStressDad = nullptr;
    TVornChart *ChartStressHr = nullptr;

    struct TStressSeries {
        TChartAreaSeries *Up = nullptr, *Down = nullptr;
        TChartLineSeries *Graph = nullptr, *Hyper = nullptr, *Hypo = nullptr;
        TChartArrowSeries *Days = nullptr;
    };
    TStressSeries StressSad, StressDad, StressHr;

private:
    TTextTable *CreateTable(const QString &name);
    TVornChart *CreateStressChart(const QString &name, const QString &title, double increment, bool limits,
                                  TStressSeries &series);

    TPressureViewForm *m_form;
};
