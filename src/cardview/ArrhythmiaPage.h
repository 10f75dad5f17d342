#pragma once
// The "Аритмии" tab: the chart of one arrhythmia class per 5-minute period and,
// on request, one ST trend under it, both on the heart-rate trend's time axis.
#include "ArrhythmiaPainter.h"
#include "CardFilling.h"
#include "StPage.h"
#include "StTrendPainter.h"
#include "TrendLink.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QMenu;
class QToolButton;
class TCountComboBox;
class TGraphCustomControl;

class TArrhythmiaPage : public QWidget {
    Q_OBJECT
public:
    TArrhythmiaPage(QWidget *parent, TTrendLink link);

    void SetData(TArrhythmiaChartData chart, TStTrendData st);
    // The class combo's items after a refill; item 0 is selected.
    void SetClasses(const CardFilling::TFilterTables &tables);
    int GetArithmClassOfItem(int item) const;
    void SetStDrawMode(int mode);
    void RepaintGraphs();
    void RenderChart(QImage &image);
    void RenderStrip(QImage &image);

    // Print marks of the classes, kept by the card.
    std::function<bool(int cls)> IsClassSelected;
    std::function<void(int cls)> ToggleClassSelected;
    std::function<void(int mode)> RequestStDrawMode;

    TCountComboBox *ComboBoxArithm = nullptr;
    QToolButton *ButtonArithmPrev = nullptr;
    QToolButton *ButtonArithmNext = nullptr;
    QCheckBox *CheckBox250 = nullptr;
    QComboBox *ComboBoxSt = nullptr;
    QCheckBox *CheckBoxSt2 = nullptr;
    TGraphCustomControl *PaintBoxArithm = nullptr;
    TGraphCustomControl *StForArithm = nullptr;
    QMenu *PopupMenuArithm = nullptr;
    QMenu *PopupMenuStForArithm = nullptr;
    QAction *NSelectArithmForPrint = nullptr;
    QAction *StFindItems[4] = {}; // ST14 (max ST1), ST13 (min ST1), ST24, ST23
    const GraphPaint::TLevelAreas &ChartAreas() const { return ArithmAreas; }
    const GraphPaint::TLevelAreas &StripAreas() const { return StStripAreas; }
    void PopupMenuArithmPopup();
    void ComboBoxStChange();
    QString ChartHint(int x, int y) const;
    QString StripHint(int x, int y) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void TabSheetArithmResize();
    TArrhythmiaChartView ChartView() const;

    TTrendLink Link;
    TArrhythmiaChartData Chart;
    TStTrendData St;
    std::array<int, CardFilling::ArithmClassCount> ClassOfItem{};
    std::array<int, CardFilling::ArithmClassCount> ClassTotals{};
    int DrawMode = 1;
    bool ArithmDragging = false;
    bool StStripDragging = false;
    GraphPaint::TLevelAreas ArithmAreas{};
    GraphPaint::TLevelAreas StStripAreas{};
    QImage Image;
    QImage Scratch;
    QMenu *ArithmZoomMenu = nullptr;
    QMenu *StZoomMenu = nullptr;
};
