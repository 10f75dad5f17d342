/*
 * Draws signal curves, small bar marks and up to three level lines on a chart based on
 * QCustomPlot. Before each replot the axes still in automatic mode are fitted to the extent of the
 * plottables. The level lines are painted by the chart from the first point of each level series,
 * whose own line is hidden. Fixing a range ends automatic mode for that axis only. The free
 * functions at the end paint the title and captions with a plain QPainter and restore its state
 * afterwards.
 */
#include "SignalPlotChart.h"

#include "bpdata/PresSignalData.h"
#include "charts/ChartText.h"

#include <cmath>

// ---------------------------------------------------------------- marks

TSignalMarkSeries::TSignalMarkSeries(QCPAxis *keyAxis, QCPAxis *valueAxis, const QColor &fill, const QColor &outline)
    : TChartLineSeries(keyAxis, valueAxis), m_fill(fill), m_outlineColor(outline)
{
    SetLineVisible(false);
    SetSeriesColor(fill);
}

// Each bar takes the point's own colour, not the series fill. The clip is wider than the plot area
// so that a bar whose centre lies just outside still shows its visible part.
void TSignalMarkSeries::draw(QCPPainter *painter)
{
    // A bar three pixels wide and seven high (half-sizes 1 x 3).
    const QRect clip = clipRect().adjusted(-2, -4, 2, 4);
    for (const TPoint &pt : Points()) {
        const QPoint p = ToPixel(pt.X, pt.Y);
        if (!clip.contains(p))
            continue;
        // A point at pixel (100, 50) gives columns 99 to 101 and rows 47 to 53.
        const QRect bar(p.x() - 1, p.y() - 3, 3, 7);
        painter->fillRect(bar, pt.Color);
        if (m_outlineColor.isValid()) {
            painter->setPen(QPen(m_outlineColor, 0));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(bar.adjusted(0, 0, -1, -1));
        }
    }
}

// Null members are skipped, so a set that is only partly filled can be cleared too.
void TSignalSeriesSet::Clear() const
{
    for (TChartLineSeries *s : {Graph1, Graph2, Graph3, LevelSad, LevelSrad, LevelDad,
                                static_cast<TChartLineSeries *>(Peaks), static_cast<TChartLineSeries *>(Bases),
                                static_cast<TChartLineSeries *>(Marks), static_cast<TChartLineSeries *>(BlankSteps)})
        if (s)
            s->Clear();
}

// ---------------------------------------------------------------- chart

TSignalPlotChart::TSignalPlotChart(QWidget *parent) : TVornChart(parent)
{
    // Room above the plot area for the legend band with the title.
    axisRect()->setAutoMargins(QCP::msLeft | QCP::msRight | QCP::msBottom);
    // Only the top margin counts here, since the other three sides stay automatic; 24 pixels leave
    // room for LegendRect, whose last row is 19.
    axisRect()->setMargins(QMargins(0, 24, 0, 0));
    OnBeforeDraw = [this](QCPPainter *p) { PaintLevelLines(p); };
    connect(this, &QCustomPlot::beforeReplot, this, &TSignalPlotChart::UpdateAutomaticAxes);
}

// Also points the level lines at the new set, drawn horizontally, so after a second call the lines
// follow the second set. A chart that needs vertical levels has to call SetLevelSeries after this.
TSignalSeriesSet TSignalPlotChart::CreateSignalSeries(const QString &prefix)
{
    auto line = [&](const char *name) {
        auto *s = new TChartLineSeries(xAxis, yAxis);
        s->setObjectName(prefix + QLatin1String(name));
        return s;
    };
    auto marks = [&](const char *name, const QColor &fill, const QColor &outline = QColor()) {
        auto *s = new TSignalMarkSeries(xAxis, yAxis, fill, outline);
        s->setObjectName(prefix + QLatin1String(name));
        return s;
    };
    TSignalSeriesSet set;
    // Levels are painted by the chart itself; their series only hold values.
    set.LevelSad = line("LevelSad");
    set.LevelSrad = line("LevelSrad");
    set.LevelDad = line("LevelDad");
    for (TChartLineSeries *s : {set.LevelSad, set.LevelSrad, set.LevelDad})
        s->SetLineVisible(false);
    set.Graph1 = line("Graph1");
    set.Graph2 = line("Graph2");
    set.Graph3 = line("Graph3");
    set.Peaks = marks("Peaks", QColor(255, 0, 0));
    set.Bases = marks("Bases", QColor(0, 0, 255));
    set.Marks = marks("Marks", QColor(0, 255, 0));
    set.BlankSteps = marks("BlankSteps", QColor(0, 255, 255), QColor(0, 255, 0));
    SetLevelSeries(set.LevelSad, set.LevelSrad, set.LevelDad, false);
    return set;
}

void TSignalPlotChart::SetAxesAutomatic()
{
    m_autoLeft = m_autoBottom = true;
}

void TSignalPlotChart::SetLeftRange(double minimum, double maximum)
{
    // Without clearing the flag the next replot would fit the axis to the data again and overwrite
    // the limits.
    m_autoLeft = false;
    SetAxisLimits(yAxis, minimum, maximum);
}

void TSignalPlotChart::SetBottomRange(double minimum, double maximum)
{
    m_autoBottom = false;
    SetAxisLimits(xAxis, minimum, maximum);
}

// Joins the ranges of the plottables, keys and values separately: 80..120 and 60..100 give
// 60..120. Plottables without data are left out, and an automatic axis with nothing to show gets
// 0..1.
void TSignalPlotChart::UpdateAutomaticAxes()
{
    if (!m_autoLeft && !m_autoBottom)
        return;
    QCPRange keys, values;
    bool anyKey = false, anyValue = false;
    for (int i = 0; i < plottableCount(); ++i) {
        QCPAbstractPlottable *p = plottable(i);
        bool found = false;
        const QCPRange k = p->getKeyRange(found);
        if (found) {
            // The first range found replaces the default QCPRange, which is 0..0; expanding that
            // one would pull zero into the axis.
            anyKey ? keys.expand(k) : void(keys = k);
            anyKey = true;
        }
        const QCPRange v = p->getValueRange(found);
        if (found) {
            anyValue ? values.expand(v) : void(values = v);
            anyValue = true;
        }
    }
    if (m_autoBottom)
        SetAxisLimits(xAxis, anyKey ? keys.lower : 0, anyKey ? keys.upper : 1);
    if (m_autoLeft)
        SetAxisLimits(yAxis, anyValue ? values.lower : 0, anyValue ? values.upper : 1);
}

void TSignalPlotChart::SetFixedMargins()
{
    axisRect()->setAutoMargins(QCP::msNone);
    axisRect()->setMargins(QMargins(64, 24, 12, 26));
}

QRect TSignalPlotChart::LegendRect() const
{
    const QRect plot = PlotRect();
    return QRect(QPoint(plot.left(), 4), QPoint(plot.right(), 19));
}

// The pointers are borrowed, so the series must live as long as they are set here. A null or empty
// sad series turns off all three lines, because PaintLevelLines stops at once without it.
void TSignalPlotChart::SetLevelSeries(TChartLineSeries *sad, TChartLineSeries *srad, TChartLineSeries *dad,
                                      bool vertical)
{
    m_levels[0] = sad;
    m_levels[1] = srad;
    m_levels[2] = dad;
    m_verticalLevels = vertical;
}

void TSignalPlotChart::PaintLevelLines(QCPPainter *painter)
{
    if (!m_levels[0] || m_levels[0]->Count() == 0)
        return;
    static const QColor colors[3] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    const QRect plot = PlotRect();
    painter->setBrush(Qt::white);
    for (int k = 0; k < 3; ++k) {
        if (!m_levels[k] || m_levels[k]->Count() == 0)
            continue;
        QPen pen(colors[k], 0, Qt::DotLine);
        pen.setCosmetic(true);
        painter->setPen(pen);
        const TChartLineSeries::TPoint &pt = m_levels[k]->Point(0);
        if (m_verticalLevels) {
            const int x = m_levels[k]->ToPixel(pt.X, pt.Y).x();
            // The qualified call is needed because QCPPainter declares its own drawLine overloads,
            // which hide the one taking four integers.
            painter->QPainter::drawLine(x, plot.top(), x, plot.bottom());
        } else {
            const int y = m_levels[k]->ToPixel(pt.X, pt.Y).y();
            painter->QPainter::drawLine(plot.left(), y, plot.right(), y);
        }
    }
}

// ---------------------------------------------------------------- painters

namespace SignalPaint {

void PaintLegendTitle(QPainter &p, const QRect &band, const QString &text)
{
    p.save();
    p.setClipRect(band);
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    const int w = ChartText::TextWidth(p, text);
    const int h = ChartText::TextHeight(p, text);
    // With a band from 64 to 463 the centre is 263, so a text 100 wide starts at 213. A text 500
    // wide would start at 13 and is moved to 64, losing its right end to the clip.
    const int x = std::max(band.left(), band.center().x() - w / 2);
    const int y = std::max(band.top(), band.center().y() - h / 2);
    ChartText::DrawTopLeft(p, x, y, text);
    p.restore();
}

void PaintSignalChartCaptions(QPainter &p, const QRect &plot, int type, const QString &bodyPosition)
{
    QString caption, unit, timeText;
    GetSignalChannelAxisTexts(type, caption, unit, timeText);
    p.save();
    p.setClipRect(plot);
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    QFont f = p.font();
    f.setPointSize(8);
    p.setFont(f);
    const int L = plot.left(), T = plot.top(), R = plot.right() + 1, B = plot.bottom() + 1;
    ChartText::DrawTopLeft(p, L + 4, T + 2, caption);
    ChartText::DrawTopLeft(p, L + 4, T + 2 + ChartText::TextHeight(p, caption), unit);
    ChartText::DrawTopLeft(p, R - ChartText::TextWidth(p, timeText) - 4, B - ChartText::TextHeight(p, timeText) - 2,
                           timeText);
    // The test is for null, not for empty: an empty but non-null position still gets its heading.
    if (type == astAccel && !bodyPosition.isNull()) {
        const QString title = QStringLiteral("Положение тела:");
        ChartText::DrawTopLeft(p, R - ChartText::TextWidth(p, title) - 4, T + 2, title);
        ChartText::DrawTopLeft(p, R - ChartText::TextWidth(p, bodyPosition) - 4,
                               T + 2 + ChartText::TextHeight(p, title), bodyPosition);
    }
    p.restore();
}

} // namespace SignalPaint
