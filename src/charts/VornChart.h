#pragma once
// The chart every blood-pressure page draws on: a QCustomPlot set up the way
// the program's charts look (grey gradient around a white plot area, silver
// grid, no zoom, no panning, no built-in legend) with what the pages need on
// top of it: axes that cover only a share of the plot area, ranges that only
// the code sets, time axes in days labelled "hh:mm" at fixed steps, painting
// hooks before and after the series, value <-> pixel conversion, and drawing
// onto any QPainter (printer, PDF, picture) as well as the screen.
#include <qcustomplot.h>

#include <QHash>
#include <QImage>
#include <QPicture>
#include <functional>

// Time axis ticks: positions are whole multiples of a fixed step (in days, so
// they fall on clock times), widened by whole factors of it when the labels
// would crowd; labels show the time of day of the tick.
class TChartDayTicker : public QCPAxisTicker {
public:
    TChartDayTicker(QCPAxis *axis, double stepDays, const QString &format);
    void SetStep(double stepDays) { m_step = stepDays; }
    void SetFormat(const QString &format) { m_format = format; }
    double Step() const { return m_step; }
    QString Format() const { return m_format; }
    // "hh:mm"-style text of the time of day of a day count.
    static QString TimeText(double days, const QString &format);

protected:
    double getTickStep(const QCPRange &range) override;
    int getSubTickCount(double) override { return 0; }
    QString getTickLabel(double tick, const QLocale &, QChar, int) override;

private:
    QCPAxis *m_axis;
    double m_step;
    QString m_format;
};

// Value ticks at whole multiples of a fixed increment, thinned by whole
// factors when they would crowd.
class TChartStepTicker : public QCPAxisTicker {
public:
    TChartStepTicker(QCPAxis *axis, double step) : m_axis(axis), m_step(step) {}
    void SetStep(double step) { m_step = step; }

protected:
    double getTickStep(const QCPRange &range) override;
    int getSubTickCount(double) override { return 0; }

private:
    QCPAxis *m_axis;
    double m_step;
};

class TVornChart : public QCustomPlot {
    Q_OBJECT
public:
    using TPaintHook = std::function<void(QCPPainter *)>;

    explicit TVornChart(QWidget *parent = nullptr);
    // A chart never shown, only recorded (Record) at the sizes it is asked
    // for: no paint buffers of a window's size are made for it.
    enum TRecordedOnly { RecordedOnly };
    explicit TVornChart(TRecordedOnly);

    QCPAxis *TimeAxis() const { return xAxis; }
    QCPAxis *ValueAxis() const { return yAxis; }

    // The part of the plot area, in percent along the axis, that the axis'
    // minimum..maximum covers (0..100 by default). The rest of the plot area
    // shows values outside the limits.
    void SetAxisShare(QCPAxis *axis, double startPercent, double endPercent);
    // Minimum and maximum of an axis; never changed by the chart itself.
    void SetAxisLimits(QCPAxis *axis, double minimum, double maximum);
    double AxisMinimum(const QCPAxis *axis) const { return Span(axis).Min; }
    double AxisMaximum(const QCPAxis *axis) const { return Span(axis).Max; }
    double AxisStart(const QCPAxis *axis) const { return Span(axis).Start; }
    double AxisEnd(const QCPAxis *axis) const { return Span(axis).End; }
    // Values at the two edges of the plot area (bottom/left, top/right).
    static void WidenedRange(double minimum, double maximum, double startPercent, double endPercent,
                             double &lower, double &upper);

    // Day-count axis labelled with the time of day every `stepDays` (or a
    // whole multiple of it when the labels would crowd).
    void SetTimeAxis(QCPAxis *axis, double stepDays, const QString &format = QStringLiteral("hh:mm"));
    void SetTimeAxisFormat(QCPAxis *axis, const QString &format);
    void SetValueIncrement(QCPAxis *axis, double step);

    // Value <-> pixel (chart widget pixels) along one axis, for the layout of
    // the last draw.
    static double ValueToPixel(const QCPAxis *axis, double value) { return axis->coordToPixel(value); }
    static double PixelToValue(const QCPAxis *axis, double pixel) { return axis->pixelToCoord(pixel); }
    // Plot area of the last draw, in chart pixels.
    QRect PlotRect() const { return axisRect()->rect(); }

    // Painting around the series: before runs above the grid and below every
    // series, after runs on top of everything. Both paint through the chart's
    // own painter, so they reach the printer as well.
    TPaintHook OnBeforeDraw;
    TPaintHook OnAfterDraw;

    // Records the chart as it looks at `size` (logical pixels) as vectors,
    // for a painter of any device to draw (Report::PlayRecording).
    void Record(QPicture &picture, const QSize &size);
    // The chart at a given size as an image (tests, pictures).
    QImage RenderImage(const QSize &size);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    TVornChart(QWidget *parent, bool recordedOnly);
    struct TSpan {
        double Min = 0, Max = 1, Start = 0, End = 100;
    };
    TSpan Span(const QCPAxis *axis) const { return m_spans.value(axis); }
    void ApplySpan(QCPAxis *axis);

    QHash<const QCPAxis *, TSpan> m_spans;
};
