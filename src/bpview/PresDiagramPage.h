#pragma once
// The page "Диаграмма" of the statistics tab: for SAD (left) and DAD (right)
// the share of the span's analysed measurements below, within and above the
// normal range the card stores, as a pie, with the span's mean, maximum and
// minimum. Editing a limit or the span stores both limits in the card.
#include "PresViewPage.h"

#include <QRect>
#include <QWidget>

class QComboBox;
class QLabel;
class QSpinBox;
class QStackedWidget;
class TVornChart;
class TChartPieSeries;
class TPressureViewForm;
struct TPresStatNorm;

class TPresDiagramPage : public QWidget, public TPresViewPage {
    Q_OBJECT
public:
    explicit TPresDiagramPage(TPressureViewForm *form);
    void RefreshStep(TPresRefreshStep step, bool full) override;

    void InitDiagramLimits();
    void FillDiagramSad();
    void FillDiagramDad();
    void UpdateStatisticDiagramSad();
    void UpdateStatisticDiagramDad();

    struct THalf {
        QLabel *Mean = nullptr, *Max = nullptr, *Min = nullptr;
        QSpinBox *NormalMin = nullptr, *NormalMax = nullptr;
        QComboBox *TimeSpan = nullptr;
        QStackedWidget *Stack = nullptr;
        QWidget *Message = nullptr;
        TVornChart *Chart = nullptr;
        TChartPieSeries *Series = nullptr;
        // Legend rectangle of the last draw, chart pixels.
        QRect LegendRect;
    };
    THalf Sad, Dad;

private:
    QWidget *CreateHalf(THalf &h, const QString &name, const QString &header, const QString &prefix);
    void FillDiagram(THalf &h, int param, const TPresStatNorm &norm);
    void UpdateStatisticDiagram(THalf &h, TPresStatNorm &norm, int param);
    void PaintPie(THalf &h, QPainter &p);

    TPressureViewForm *m_form;
};
