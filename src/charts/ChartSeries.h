#pragma once
// The series kinds of the program's charts, as QCustomPlot plottables. Each
// holds plain data the pages fill (clear, add, copy from another series) and
// draws it crisply (no antialiasing, pixel positions rounded) so that printed
// and shown charts match and every mark lands on a predictable pixel.
#include <qcustomplot.h>

#include <QColor>
#include <QFontMetrics>
#include <QString>
#include <vector>

// Shared base: axis binding, ranges, a legend icon, and no mouse selection.
class TChartSeries : public QCPAbstractPlottable {
    Q_OBJECT
public:
    TChartSeries(QCPAxis *keyAxis, QCPAxis *valueAxis);

    // Pixel of a (key, value) pair through this series' axes, rounded as drawn.
    QPoint ToPixel(double key, double value) const;
    double KeyToPixel(double key) const { return mKeyAxis->coordToPixel(key); }
    double ValueToPixel(double value) const { return mValueAxis->coordToPixel(value); }
    double PixelToKey(double pixel) const { return mKeyAxis->pixelToCoord(pixel); }
    double PixelToValue(double pixel) const { return mValueAxis->pixelToCoord(pixel); }
    // Colour shown for the series in a legend.
    QColor SeriesColor() const { return m_color; }
    void SetSeriesColor(const QColor &c) { m_color = c; }

    double selectTest(const QPointF &, bool, QVariant * = nullptr) const override { return -1; }
    QCPRange getKeyRange(bool &foundRange, QCP::SignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool &foundRange, QCP::SignDomain = QCP::sdBoth,
                           const QCPRange & = QCPRange()) const override;

protected:
    void drawLegendIcon(QCPPainter *painter, const QRectF &rect) const override;
    // Key and value extent of the data; false when empty.
    virtual bool DataExtent(QCPRange &keys, QCPRange &values) const = 0;

    QColor m_color = Qt::black;
};

enum TChartPointer { cpNone, cpSquare, cpDiamond, cpCircle };

// The plain list of items behind a series of drawn shapes.
template <class TItem>
class TChartItemList {
public:
    void Clear() { m_items.clear(); }
    void Add(const TItem &item) { m_items.push_back(item); }
    int Count() const { return int(m_items.size()); }
    const TItem &Item(int i) const { return m_items[size_t(i)]; }
    // Replaces every item by those of `source`.
    void CopyFrom(const TChartItemList &source) { m_items = source.m_items; }

protected:
    std::vector<TItem> m_items;
};

struct TChartArrow {
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    QColor Color;
};

struct TChartBand {
    double X0 = 0, X1 = 0, Low = 0, High = 0;
    QColor Color;
};

struct TChartBar {
    double X = 0, Value = 0;
    QColor Color;
    QString Label;
};

// Points (key, value) each with its own colour, joined by a line (each
// segment in the colour of the point it ends at) and/or marked by pointers.
// Limit lines are this series with a dotted pen and vertical steps built in
// the data; a point-only series has the line switched off.
class TChartLineSeries : public TChartSeries {
    Q_OBJECT
public:
    struct TPoint {
        double X = 0, Y = 0;
        QColor Color;
    };

    TChartLineSeries(QCPAxis *keyAxis, QCPAxis *valueAxis);

    void Clear() { m_points.clear(); }
    void AddXY(double x, double y, const QColor &color) { m_points.push_back({x, y, color}); }
    // Replaces every point by those of `source`, colours included.
    void CopyFrom(const TChartLineSeries &source) { m_points = source.m_points; }
    // Every point takes one colour.
    void SetAllColors(const QColor &color);
    int Count() const { return int(m_points.size()); }
    const TPoint &Point(int i) const { return m_points[size_t(i)]; }
    const std::vector<TPoint> &Points() const { return m_points; }
    // Largest value (0 when empty).
    double MaxY() const;

    void SetLineVisible(bool on) { m_lineVisible = on; }
    void SetLinePen(Qt::PenStyle style, int width = 1);
    // Pointer shape, half-size in pixels (a square of size 1 covers 3 x 3),
    // and an outline colour (invalid: the point's own colour).
    void SetPointer(TChartPointer shape, int size, const QColor &outline = QColor());

protected:
    void draw(QCPPainter *painter) override;
    bool DataExtent(QCPRange &keys, QCPRange &values) const override;

private:
    void DrawLine(QCPPainter *painter) const;

    std::vector<TPoint> m_points;
    bool m_lineVisible = true;
    Qt::PenStyle m_lineStyle = Qt::SolidLine;
    int m_lineWidth = 1;
    TChartPointer m_pointer = cpNone;
    int m_pointerSize = 1;
    QColor m_outline;
};

// Line segments from (x0, y0) to (x1, y1), each in its own colour, with an
// optional arrow head at the end (vertical marks, links, day lines).
class TChartArrowSeries : public TChartSeries, public TChartItemList<TChartArrow> {
    Q_OBJECT
public:
    TChartArrowSeries(QCPAxis *keyAxis, QCPAxis *valueAxis);

    void AddArrow(double x0, double y0, double x1, double y1, const QColor &color)
    {
        Add({x0, y0, x1, y1, color});
    }
    const TChartArrow &Arrow(int i) const { return Item(i); }

    void SetPen(Qt::PenStyle style, int width = 1);
    // Head length in pixels; 0 or 1 draws a plain line.
    void SetHeadSize(int size) { m_headSize = size; }

protected:
    void draw(QCPPainter *painter) override;
    bool DataExtent(QCPRange &keys, QCPRange &values) const override;

private:
    Qt::PenStyle m_style = Qt::SolidLine;
    int m_width = 1;
    int m_headSize = 1;
};

// Rectangles from key x0 to x1 and value low to high (interval bands, pieces
// of a high-low band), filled in their colour.
class TChartBandSeries : public TChartSeries, public TChartItemList<TChartBand> {
    Q_OBJECT
public:
    TChartBandSeries(QCPAxis *keyAxis, QCPAxis *valueAxis);

    void AddBand(double x0, double x1, double low, double high, const QColor &color)
    {
        Add({x0, x1, low, high, color});
    }
    // A band whose ends land less than 2 pixels apart is drawn from its
    // begin's pixel to the next one, so that it stays visible; worked out in
    // the layout of each draw, the band's own ends stay as given.
    void SetKeepVisible(bool on) { m_keepVisible = on; }

protected:
    void draw(QCPPainter *painter) override;
    bool DataExtent(QCPRange &keys, QCPRange &values) const override;

private:
    bool m_keepVisible = false;
};

// The area between a curve and a limit line where the curve lies beyond the
// limit (above it, or below it), both given as points sorted by key.
class TChartAreaSeries : public TChartSeries {
    Q_OBJECT
public:
    TChartAreaSeries(QCPAxis *keyAxis, QCPAxis *valueAxis);

    void Clear();
    void SetCurve(const std::vector<QPointF> &points) { m_curve = points; }
    void SetLimit(const std::vector<QPointF> &points) { m_limit = points; }
    void SetAbove(bool above) { m_above = above; }
    void SetFill(const QColor &color) { m_color = color; }
    // The filled polygons in (key, value) coordinates.
    std::vector<QPolygonF> Polygons() const;

protected:
    void draw(QCPPainter *painter) override;
    bool DataExtent(QCPRange &keys, QCPRange &values) const override;

private:
    std::vector<QPointF> m_curve;
    std::vector<QPointF> m_limit;
    bool m_above = true;
};

// Bars standing on the value 0, with a label above each: its own text, or
// its share of the sum of all bars ("12.5%").
class TChartBarSeries : public TChartSeries, public TChartItemList<TChartBar> {
    Q_OBJECT
public:
    TChartBarSeries(QCPAxis *keyAxis, QCPAxis *valueAxis);

    void AddBar(double x, double value, const QColor &color, const QString &label = QString())
    {
        Add({x, value, color, label});
    }
    // Bar width in key units.
    void SetBarWidth(double width) { m_barWidth = width; }
    void SetPercentLabels(bool on) { m_percentLabels = on; }
    // The labels' font; unset, the chart's.
    void SetLabelFont(const QFont &font) { m_labelFont = font; m_hasLabelFont = true; }
    // Label drawn over bar i.
    QString LabelText(int i) const;
    // Where bar i and its label land in the layout of the last draw; the
    // label may be written upwards (`upright`) where it is wider than its bar.
    QRect BarRect(int i) const;
    QRect LabelRect(int i, const QFontMetrics &fm, bool *upright = nullptr) const;

protected:
    void draw(QCPPainter *painter) override;
    bool DataExtent(QCPRange &keys, QCPRange &values) const override;

private:
    double m_barWidth = 0.8;
    bool m_percentLabels = false;
    QFont m_labelFont;
    bool m_hasLabelFont = false;
};

// A pie in the middle of the plot area; slices counter-clockwise from
// `StartAngle` (degrees, 0 = three o'clock), each its share of the total.
class TChartPieSeries : public TChartSeries {
    Q_OBJECT
public:
    struct TSlice {
        double Value = 0;
        QColor Color;
        QString Label;
    };
    struct TAngles {
        double Start = 0, Span = 0; // degrees
    };

    TChartPieSeries(QCPAxis *keyAxis, QCPAxis *valueAxis);

    void Clear() { m_slices.clear(); }
    void AddSlice(double value, const QColor &color, const QString &label = QString())
    {
        m_slices.push_back({value, color, label});
    }
    int Count() const { return int(m_slices.size()); }
    const TSlice &Slice(int i) const { return m_slices[size_t(i)]; }
    void SetStartAngle(double degrees) { m_startAngle = degrees; }
    // Negative values count as 0; all zero gives no slices.
    std::vector<TAngles> SliceAngles() const;
    // The pie's circle in chart pixels for the last layout.
    QRectF PieRect() const;

protected:
    void draw(QCPPainter *painter) override;
    bool DataExtent(QCPRange &keys, QCPRange &values) const override;

private:
    std::vector<TSlice> m_slices;
    double m_startAngle = 90;
};

// Scatter points, with the mean of all points as a larger mark and dashed
// guide lines through it across the plot area.
class TChartScatterSeries : public TChartSeries {
    Q_OBJECT
public:
    TChartScatterSeries(QCPAxis *keyAxis, QCPAxis *valueAxis);

    void Clear() { m_points.clear(); }
    void AddXY(double x, double y) { m_points.emplace_back(x, y); }
    int Count() const { return int(m_points.size()); }
    void SetPointColor(const QColor &c) { m_color = c; }
    void SetMean(bool visible, const QColor &color) { m_meanVisible = visible, m_meanColor = color; }
    // False when there are no points.
    bool Mean(QPointF &mean) const;

protected:
    void draw(QCPPainter *painter) override;
    bool DataExtent(QCPRange &keys, QCPRange &values) const override;

private:
    std::vector<QPointF> m_points;
    bool m_meanVisible = true;
    QColor m_meanColor = Qt::red;
};

// The line value = A + B * key over a key interval (the whole key axis when
// none is set), cut to the plot area before it is drawn so a steep line
// never reaches the painter with far-away coordinates.
class TChartRegressionLine : public TChartSeries {
    Q_OBJECT
public:
    TChartRegressionLine(QCPAxis *keyAxis, QCPAxis *valueAxis);

    void SetLine(double a, double b) { m_a = a, m_b = b, m_defined = true; }
    void SetKeyInterval(double from, double to) { m_from = from, m_to = to, m_interval = true; }
    void Clear() { m_defined = false, m_interval = false; }
    void SetPen(const QColor &color, Qt::PenStyle style = Qt::SolidLine, int width = 1);
    // The drawn segment in (key, value) coordinates; false when nothing shows.
    bool VisibleSegment(QPointF &p0, QPointF &p1) const;

protected:
    void draw(QCPPainter *painter) override;
    bool DataExtent(QCPRange &keys, QCPRange &values) const override;

private:
    double m_a = 0, m_b = 0;
    double m_from = 0, m_to = 0;
    bool m_defined = false;
    bool m_interval = false;
    Qt::PenStyle m_style = Qt::SolidLine;
    int m_width = 1;
};
