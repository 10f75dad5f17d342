#pragma once
// The chart a measurement's recorded signals are drawn on (card window's
// signal and step charts, the bell, the Korotkoff editor): the program's
// chart with axes that follow the data until code or the user fixes them,
// the ten series of a signal chart, a legend band with a painted title, and
// the level lines painted below the series.
#include "charts/ChartSeries.h"
#include "charts/VornChart.h"

#include <QRect>

// Pulse and step marks: small upright bars filled in the point's colour,
// outlined in the series' outline colour when one is set.
class TSignalMarkSeries : public TChartLineSeries {
    Q_OBJECT
public:
    TSignalMarkSeries(QCPAxis *keyAxis, QCPAxis *valueAxis, const QColor &fill, const QColor &outline = QColor());
    QColor Fill() const { return m_fill; }

protected:
    void draw(QCPPainter *painter) override;

private:
    QColor m_fill;
    QColor m_outlineColor;
};

// The ten series of a signal chart.
struct TSignalSeriesSet {
    TChartLineSeries *Graph1 = nullptr;
    TChartLineSeries *Graph2 = nullptr;
    TChartLineSeries *Graph3 = nullptr;
    TChartLineSeries *LevelSad = nullptr;
    TChartLineSeries *LevelSrad = nullptr;
    TChartLineSeries *LevelDad = nullptr;
    TSignalMarkSeries *Peaks = nullptr;
    TSignalMarkSeries *Bases = nullptr;
    TSignalMarkSeries *Marks = nullptr;
    TSignalMarkSeries *BlankSteps = nullptr;

    void Clear() const;
};

class TSignalPlotChart : public TVornChart {
    Q_OBJECT
public:
    explicit TSignalPlotChart(QWidget *parent = nullptr);

    // Creates the ten series named `prefix` + Graph1 ... BlankSteps.
    TSignalSeriesSet CreateSignalSeries(const QString &prefix);

    // The axes follow the extent of every series at each draw.
    void SetAxesAutomatic();
    void SetLeftAutomatic(bool on) { m_autoLeft = on; }
    void SetBottomAutomatic(bool on) { m_autoBottom = on; }
    bool IsLeftAutomatic() const { return m_autoLeft; }
    bool IsBottomAutomatic() const { return m_autoBottom; }
    // Fixes an axis to minimum..maximum.
    void SetLeftRange(double minimum, double maximum);
    void SetBottomRange(double minimum, double maximum);
    // Puts the automatic ranges in place now (a draw does it too).
    void UpdateAutomaticAxes();

    // Margins that do not follow the tick labels, so charts stacked with
    // the same width show the same time at the same pixel column.
    void SetFixedMargins();

    // Band 4..20 px from the chart's top across the plot area.
    QRect LegendRect() const;

    // Lines of the level series' first values, drawn before the series:
    // horizontal at the values (signal charts) or vertical at the keys (bell).
    void SetLevelSeries(TChartLineSeries *sad, TChartLineSeries *srad, TChartLineSeries *dad, bool vertical);

private:
    void PaintLevelLines(QCPPainter *painter);

    bool m_autoLeft = true;
    bool m_autoBottom = true;
    TChartLineSeries *m_levels[3] = {nullptr, nullptr, nullptr};
    bool m_verticalLevels = false;
};

namespace SignalPaint {

// Title text centred in the band, not left of its left edge or above its
// top, clipped to it.
void PaintLegendTitle(QPainter &p, const QRect &band, const QString &text);
// Caption and unit top left, "Время" bottom right and, for the
// accelerometer, the body position top right (none for a null text),
// clipped to the plot area.
void PaintSignalChartCaptions(QPainter &p, const QRect &plot, int type, const QString &bodyPosition);

} // namespace SignalPaint
