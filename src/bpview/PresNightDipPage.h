#pragma once
// The page "Ночное снижение" of the analysis tab: the night-dip table of SAD
// and DAD over a copy of the pressure trend.
#include "PresViewPage.h"

#include <QWidget>
#include <memory>

class TStringGrid;
class TPressureViewForm;
class TPresPressureTrendCopy;

class TPresNightDipPage : public QWidget, public TPresViewPage {
    Q_OBJECT
public:
    explicit TPresNightDipPage(TPressureViewForm *form);
    ~TPresNightDipPage() override;
    void RefreshStep(TPresRefreshStep step, bool full) override;

    void FillNightDipTable();
    void PanelNightDownTableResize();
    TStringGrid *StringGridNightDownTable() const { return m_grid; }
    TPresPressureTrendCopy *NightTrend() const { return m_trend.get(); }

protected:
    void showEvent(QShowEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    TPressureViewForm *m_form;
    TStringGrid *m_grid;
    std::unique_ptr<TPresPressureTrendCopy> m_trend;
};
