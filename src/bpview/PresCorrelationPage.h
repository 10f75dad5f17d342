#pragma once
// The page "Корреляция" of the analysis tab: two parameters chosen with two
// exclusive button groups, the table of their correlation over the whole exam,
// the day and the night, and three square scatter charts with the point of the
// means and both regression lines.
#include "PresViewPage.h"

#include <QWidget>

class QButtonGroup;
class QPainter;
class QToolButton;
class TStringGrid;
class TVornChart;
class TChartLineSeries;
class TPressureViewForm;

class TPresCorrelationPage : public QWidget, public TPresViewPage {
    Q_OBJECT
public:
    explicit TPresCorrelationPage(TPressureViewForm *form);
    void RefreshStep(TPresRefreshStep step, bool full) override;

    void FillCorrelationTable();
    void RecalcCorrelatePage() { FillCorrelationTable(); }
    int GetCorrelateParamX() const;
    int GetCorrelateParamY() const;
    void PanelCorrelatTableResize();
    void Panel47Resize();
    // Name and unit of Y at the top left, of X at the bottom right.
    void PaintCorrelationAxes(QPainter &p, const TVornChart &chart) const;

    TStringGrid *StringGridCorrelatTable = nullptr;
    QButtonGroup *GroupX = nullptr, *GroupY = nullptr;
    struct TScatter {
        TVornChart *Chart = nullptr;
        TChartLineSeries *Points = nullptr, *Line1 = nullptr, *Line2 = nullptr;
        bool HasCenter = false;
        QPointF Center;
    };
    TScatter Charts[3]; // whole exam, day, night

protected:
    void showEvent(QShowEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void CreateChart(TScatter &s, const QString &name);
    void PaintCenter(QPainter &p, const TScatter &s) const;

    TPressureViewForm *m_form;
    QWidget *m_panel43 = nullptr, *m_panel47 = nullptr;
    QToolButton *m_x[6] = {}, *m_y[6] = {};
};
