#pragma once
// The white-coat page of the analysis tab: daytime values outside the medical
// setting against those of the clinic intervals, as a banded table over the
// pressure and heart-rate trends, each with the clinic intervals as bands.
#include "PresViewPage.h"

#include <QWidget>
#include <memory>

class TStringGrid;
class TChartBandSeries;
class TPressureViewForm;
class TPresPressureTrendCopy;
class TPresHrTrendCopy;

class TPresWhiteCoatPage : public QWidget, public TPresViewPage {
    Q_OBJECT
public:
    explicit TPresWhiteCoatPage(TPressureViewForm *form);
    ~TPresWhiteCoatPage() override;
    void RefreshStep(TPresRefreshStep step, bool full) override;

    void FillWhiteCoatTable();
    void PanelWhiteDresResize();
    TStringGrid *StringGridWhiteDressTable() const { return m_grid; }
    TPresPressureTrendCopy *Trend() const { return m_trend.get(); }
    TPresHrTrendCopy *HrTrend() const { return m_hr.get(); }

    TChartBandSeries *SeriesWhiteDressInt1 = nullptr, *SeriesWhiteDressInt2 = nullptr;
    TChartBandSeries *SeriesWhiteDressHrInt1 = nullptr, *SeriesWhiteDressHrInt2 = nullptr;

protected:
    void showEvent(QShowEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    TPressureViewForm *m_form;
    TStringGrid *m_grid;
    QWidget *m_charts = nullptr;
    std::unique_ptr<TPresPressureTrendCopy> m_trend;
    std::unique_ptr<TPresHrTrendCopy> m_hr;
};
