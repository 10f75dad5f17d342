#pragma once
// The page "Утренняя динамика" of the analysis tab: the morning table, two
// rows per exam day, over a copy of the pressure trend on which the selected
// day's two morning intervals show as translucent bands.
#include "PresViewPage.h"

#include <QWidget>
#include <memory>

class TStringGrid;
class TPressureViewForm;
class TPresPressureTrendCopy;
class TChartBandSeries;

class TPresMorningPage : public QWidget, public TPresViewPage {
    Q_OBJECT
public:
    explicit TPresMorningPage(TPressureViewForm *form);
    ~TPresMorningPage() override;
    void RefreshStep(TPresRefreshStep step, bool full) override;

    void FillMorningTable();
    void PanelMorningDynamicTableResize();
    // Draws the bands of the day of `row`; a refill leaves them as they are.
    void StringGridMorningDynamicSelectCell(int row);
    TStringGrid *StringGridMorningDynamic() const { return m_grid; }
    TPresPressureTrendCopy *MorningTrend() const { return m_trend.get(); }

    TChartBandSeries *SeriesMorningInt1 = nullptr;
    TChartBandSeries *SeriesMorningInt2 = nullptr;

protected:
    void showEvent(QShowEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Fits the value columns and the header row to them; true when the
    // header row's height changed.
    bool FitColumns();
    TPressureViewForm *m_form;
    TStringGrid *m_grid;
    std::unique_ptr<TPresPressureTrendCopy> m_trend;
};
