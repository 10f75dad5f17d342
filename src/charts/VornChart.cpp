#include "VornChart.h"

#include <QPicture>
#include <QTime>
#include <cmath>

namespace {

// Smallest whole factor of the base step that keeps the ticks at least
// `minSpacing` pixels apart on an axis `pixels` long.
double ThinnedStep(double base, const QCPRange &range, const QCPAxis *axis, int minSpacing)
{
    if (!(base > 0))
        return range.size() > 0 ? range.size() / 5 : 1;
    int pixels = 0;
    if (axis && axis->axisRect())
        pixels = axis->orientation() == Qt::Horizontal ? axis->axisRect()->width() : axis->axisRect()->height();
    // Ticks are worked out before the layout of a new size is done, so the
    // axis rect can still hold the size of an earlier layout (a chart first
    // laid out tiny, then shown or rendered large would get no tick at all).
    // The plot's viewport already has the new size: far off from it, the
    // axis is taken to cover most of the viewport.
    if (axis && axis->parentPlot()) {
        const QRect vp = axis->parentPlot()->viewport();
        const int whole = axis->orientation() == Qt::Horizontal ? vp.width() : vp.height();
        if (whole > 0 && (pixels < whole / 2 || pixels > whole))
            pixels = whole * 9 / 10;
    }
    if (pixels <= 0)
        pixels = 600;
    const double maxTicks = std::max(1.0, double(pixels) / minSpacing);
    static const int factors[] = {1, 2, 4, 6, 8, 12, 24, 48, 96, 192, 480, 960};
    for (int f : factors) {
        if (range.size() / (base * f) <= maxTicks)
            return base * f;
    }
    return base * std::ceil(range.size() / base / maxTicks);
}

// A layerable whose drawing is a hook of the chart.
class THookLayerable : public QCPLayerable {
public:
    THookLayerable(QCustomPlot *plot, const QString &layer, TVornChart::TPaintHook *hook)
        : QCPLayerable(plot, layer), m_hook(hook)
    {
    }

protected:
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override
    {
        applyAntialiasingHint(painter, false, QCP::aeOther);
    }
    void draw(QCPPainter *painter) override
    {
        if (*m_hook) {
            painter->save();
            (*m_hook)(painter);
            painter->restore();
        }
    }

private:
    TVornChart::TPaintHook *m_hook;
};

} // namespace

TChartDayTicker::TChartDayTicker(QCPAxis *axis, double stepDays, const QString &format)
    : m_axis(axis), m_step(stepDays), m_format(format)
{
    setTickStepStrategy(tssReadability);
}

QString TChartDayTicker::TimeText(double days, const QString &format)
{
    double frac = days - std::floor(days);
    long long minutes = std::llround(frac * 1440.0) % 1440;
    return QTime(int(minutes / 60), int(minutes % 60)).toString(format);
}

double TChartDayTicker::getTickStep(const QCPRange &range)
{
    return ThinnedStep(m_step, range, m_axis, 60);
}

QString TChartDayTicker::getTickLabel(double tick, const QLocale &, QChar, int)
{
    return TimeText(tick, m_format);
}

double TChartStepTicker::getTickStep(const QCPRange &range)
{
    return ThinnedStep(m_step, range, m_axis, 24);
}

TVornChart::TVornChart(QWidget *parent) : TVornChart(parent, false) {}

TVornChart::TVornChart(TRecordedOnly) : TVornChart(nullptr, true) {}

TVornChart::TVornChart(QWidget *parent, bool recordedOnly) : QCustomPlot(parent)
{
    // Each layer added reallocates and clears the paint buffers at the
    // viewport's size, the 640 x 480 of a new widget until its first resize;
    // a chart that is only recorded never draws into them.
    if (recordedOnly)
        setViewport(QRect(0, 0, 1, 1));
    setInteractions(QCP::Interactions());
    legend->setVisible(false);
    setNoAntialiasingOnDrag(true);
    setAntialiasedElements(QCP::aeNone);
    setNotAntialiasedElements(QCP::aeAll);

    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, QColor(208, 208, 208));
    gradient.setColorAt(1, QColor(240, 240, 240));
    setBackground(QBrush(gradient));
    axisRect()->setBackground(Qt::white);
    for (QCPAxis *axis : {xAxis, yAxis}) {
        axis->grid()->setPen(QPen(QColor(192, 192, 192), 0, Qt::SolidLine));
        axis->grid()->setSubGridVisible(false);
        axis->setTickLabelFont(QFont(font().family(), 8));
        axis->setRange(0, 1);
    }

    addLayer(QStringLiteral("beforeDraw"), layer(QStringLiteral("main")), limBelow);
    addLayer(QStringLiteral("afterDraw"), layer(QStringLiteral("overlay")), limBelow);
    new THookLayerable(this, QStringLiteral("beforeDraw"), &OnBeforeDraw);
    new THookLayerable(this, QStringLiteral("afterDraw"), &OnAfterDraw);
    setCurrentLayer(QStringLiteral("main"));
}

void TVornChart::resizeEvent(QResizeEvent *event)
{
    QCustomPlot::resizeEvent(event);
    // The ticks of a replot are worked out before its layout, from the axis
    // rect of the previous one; a second pass places them for the new size.
    replot(rpQueuedRefresh);
}

void TVornChart::showEvent(QShowEvent *event)
{
    QCustomPlot::showEvent(event);
    // Pages refill their charts while hidden without drawing them; what the
    // screen keeps of a hidden chart is the picture of its last draw, so a
    // chart coming back on screen draws what it holds now.
    replot(rpQueuedRefresh);
}

void TVornChart::WidenedRange(double minimum, double maximum, double startPercent, double endPercent,
                              double &lower, double &upper)
{
    const double share = endPercent - startPercent;
    const double whole = share > 0 ? (maximum - minimum) * 100.0 / share : maximum - minimum;
    lower = minimum - whole * startPercent / 100.0;
    upper = maximum + whole * (100.0 - endPercent) / 100.0;
}

void TVornChart::ApplySpan(QCPAxis *axis)
{
    const TSpan s = m_spans.value(axis);
    double lower = 0, upper = 0;
    WidenedRange(s.Min, s.Max, s.Start, s.End, lower, upper);
    // An axis without width (one value) still shows that value in its middle.
    if (!(upper - lower > std::abs(lower) * 1e-12) || !std::isfinite(lower) || !std::isfinite(upper)) {
        const double c = std::isfinite(s.Min) ? s.Min : 0.0;
        lower = c - 1;
        upper = c + 1;
    }
    axis->setRange(lower, upper);
}

void TVornChart::SetAxisShare(QCPAxis *axis, double startPercent, double endPercent)
{
    TSpan &s = m_spans[axis];
    s.Start = startPercent;
    s.End = endPercent;
    ApplySpan(axis);
}

void TVornChart::SetAxisLimits(QCPAxis *axis, double minimum, double maximum)
{
    TSpan &s = m_spans[axis];
    s.Min = minimum;
    s.Max = maximum;
    ApplySpan(axis);
}

void TVornChart::SetTimeAxis(QCPAxis *axis, double stepDays, const QString &format)
{
    axis->setTicker(QSharedPointer<QCPAxisTicker>(new TChartDayTicker(axis, stepDays, format)));
}

void TVornChart::SetTimeAxisFormat(QCPAxis *axis, const QString &format)
{
    if (auto *t = dynamic_cast<TChartDayTicker *>(axis->ticker().data()))
        t->SetFormat(format);
    else
        SetTimeAxis(axis, 1.0 / 48, format);
}

void TVornChart::SetValueIncrement(QCPAxis *axis, double step)
{
    axis->setTicker(QSharedPointer<QCPAxisTicker>(new TChartStepTicker(axis, step)));
}

void TVornChart::Record(QPicture &picture, const QSize &size)
{
    // QCustomPlot paints only through its own painter class, so the chart
    // is recorded; the recording is then drawn onto the caller's device.
    if (size.isEmpty())
        return;
    resize(size);
    // Only the layout of the new size is wanted before drawing (the ticks
    // are worked out from the axis rect of the layout before); a replot would
    // also paint the whole chart into the widget's buffers, unseen. A chart
    // that is not shown gets no resize event, so the viewport is set here.
    setViewport(QRect(QPoint(0, 0), size));
    updateLayout();
    QCPPainter painter(&picture);
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    // Pens in the recording's units: replayed on a 600-dpi printer a line
    // keeps the weight it has on the screen instead of one printer pixel.
    painter.setMode(QCPPainter::pmNonCosmetic, true);
    toPainter(&painter, size.width(), size.height());
}

QImage TVornChart::RenderImage(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QCPPainter painter(&image);
    toPainter(&painter, size.width(), size.height());
    painter.end();
    return image;
}
