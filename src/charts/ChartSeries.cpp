#include "ChartSeries.h"

#include "Common/CommonUnit.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Pixel coordinates are clamped well outside any screen or page so that a
// far-off value (a day line from -1000 to 1000) stays a valid integer.
int ClampPixel(double v)
{
    if (!std::isfinite(v))
        return v > 0 ? 1000000 : -1000000;
    return int(std::lround(std::clamp(v, -1.0e6, 1.0e6)));
}

// Key and value extent of the points handed to Add.
class TExtent {
public:
    void Add(double key, double value)
    {
        Extend(m_keys, key, m_noKeys);
        Extend(m_values, value, m_noValues);
    }
    bool Result(QCPRange &keys, QCPRange &values) const
    {
        keys = m_keys;
        values = m_values;
        return !m_noKeys;
    }

private:
    static void Extend(QCPRange &r, double v, bool &none)
    {
        if (!std::isfinite(v))
            return;
        if (none) {
            r = QCPRange(v, v);
            none = false;
        } else {
            r.expand(v);
        }
    }
    QCPRange m_keys, m_values;
    bool m_noKeys = true, m_noValues = true;
};

// A thin line on screen is one pixel whatever the chart's scale. A chart
// recorded for the report (the painter's non-cosmetic mode) is replayed at
// the resolution of each device instead, where one pixel of a printer is a
// hairline: there widths and dash patterns are in the recording's units.
QPen CrispPen(const QCPPainter *painter, const QColor &color, int width, Qt::PenStyle style)
{
    const bool scaled = painter->modes().testFlag(QCPPainter::pmNonCosmetic);
    QPen pen(color, std::max(width, scaled ? 1 : 0), style);
    pen.setCosmetic(width <= 1 && !scaled);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

} // namespace

// ---------------------------------------------------------------- base

TChartSeries::TChartSeries(QCPAxis *keyAxis, QCPAxis *valueAxis) : QCPAbstractPlottable(keyAxis, valueAxis)
{
    setAntialiased(false);
    setAntialiasedFill(false);
    setSelectable(QCP::stNone);
}

QPoint TChartSeries::ToPixel(double key, double value) const
{
    const QPointF p = coordsToPixels(key, value);
    return QPoint(ClampPixel(p.x()), ClampPixel(p.y()));
}

QCPRange TChartSeries::getKeyRange(bool &foundRange, QCP::SignDomain) const
{
    QCPRange keys, values;
    foundRange = DataExtent(keys, values);
    return keys;
}

QCPRange TChartSeries::getValueRange(bool &foundRange, QCP::SignDomain, const QCPRange &) const
{
    QCPRange keys, values;
    foundRange = DataExtent(keys, values);
    return values;
}

void TChartSeries::drawLegendIcon(QCPPainter *painter, const QRectF &rect) const
{
    painter->fillRect(rect, m_color);
}

// ---------------------------------------------------------------- line

TChartLineSeries::TChartLineSeries(QCPAxis *keyAxis, QCPAxis *valueAxis) : TChartSeries(keyAxis, valueAxis) {}

void TChartLineSeries::SetAllColors(const QColor &color)
{
    for (TPoint &p : m_points)
        p.Color = color;
    m_color = color;
}

double TChartLineSeries::MaxY() const
{
    if (m_points.empty())
        return 0;
    double m = m_points.front().Y;
    for (const TPoint &p : m_points)
        m = std::max(m, p.Y);
    return m;
}

void TChartLineSeries::SetLinePen(Qt::PenStyle style, int width)
{
    m_lineStyle = style;
    m_lineWidth = width;
}

void TChartLineSeries::SetPointer(TChartPointer shape, int size, const QColor &outline)
{
    m_pointer = shape;
    m_pointerSize = size;
    m_outline = outline;
}

bool TChartLineSeries::DataExtent(QCPRange &keys, QCPRange &values) const
{
    TExtent e;
    for (const TPoint &p : m_points)
        e.Add(p.X, p.Y);
    return e.Result(keys, values);
}

void TChartLineSeries::DrawLine(QCPPainter *painter) const
{
    // Runs of one colour become one polyline. Solid lines collapse the points
    // that fall into one pixel column to the column's entry, extremes and
    // exit: the same pixels as every segment, far fewer of them (a long
    // recording has many points per column). Dotted lines keep every vertex
    // so that their dot pattern does not depend on the column split.
    const bool collapse = m_lineStyle == Qt::SolidLine;
    const size_t n = m_points.size();
    QPolygon poly;
    size_t i = 0;
    while (i < n) {
        const QColor color = m_points[i].Color;
        size_t j = i;
        while (j + 1 < n && m_points[j + 1].Color == color)
            ++j;
        poly.clear();
        int colX = 0, first = 0, lo = 0, hi = 0, last = 0;
        bool open = false;
        auto add = [&](int x, int y) {
            if (poly.isEmpty() || poly.last() != QPoint(x, y))
                poly << QPoint(x, y);
        };
        auto closeColumn = [&] {
            if (!open)
                return;
            add(colX, first);
            if (lo != first && lo != last)
                add(colX, lo);
            if (hi != first && hi != last)
                add(colX, hi);
            add(colX, last);
        };
        // Segment k runs from point k - 1 to point k in the colour of point k.
        for (size_t k = (i == 0 ? 0 : i - 1); k <= j; ++k) {
            const QPoint p = ToPixel(m_points[k].X, m_points[k].Y);
            if (!collapse) {
                add(p.x(), p.y());
            } else if (open && p.x() == colX) {
                lo = std::min(lo, p.y());
                hi = std::max(hi, p.y());
                last = p.y();
            } else {
                closeColumn();
                colX = p.x();
                first = lo = hi = last = p.y();
                open = true;
            }
        }
        closeColumn();
        if (poly.size() >= 2) {
            painter->setPen(CrispPen(painter, color, m_lineWidth, m_lineStyle));
            painter->drawPolyline(poly);
        } else if (poly.size() == 1 && j > i) {
            painter->setPen(CrispPen(painter, color, m_lineWidth, m_lineStyle));
            painter->drawPoint(poly.first());
        }
        i = j + 1;
    }
}

void TChartLineSeries::draw(QCPPainter *painter)
{
    if (m_points.empty())
        return;
    if (m_lineVisible)
        DrawLine(painter);
    if (m_pointer == cpNone)
        return;
    const int s = m_pointerSize;
    const QRect clip = clipRect().adjusted(-s - 1, -s - 1, s + 1, s + 1);
    // Squares of one colour go out as one call under one pen and brush: a
    // week's chart has thousands of them, and every state change is kept
    // in a recording and written again into a PDF.
    std::vector<QRect> squares;
    QColor runFill, runOutline;
    auto flushSquares = [&] {
        if (squares.empty())
            return;
        painter->setPen(CrispPen(painter, runOutline, 1, Qt::SolidLine));
        painter->setBrush(runFill);
        painter->drawRects(squares.data(), int(squares.size()));
        squares.clear();
    };
    // A mark of one colour all over drawn again on the same spot changes
    // nothing (a scatter of a week's integer pressures repeats most of its
    // spots); marks with another outline keep every one, as their order shows.
    QSet<quint64> drawn;
    QColor drawnColor;
    for (const TPoint &pt : m_points) {
        const QPoint p = ToPixel(pt.X, pt.Y);
        if (!clip.contains(p))
            continue;
        const QColor outline = m_outline.isValid() ? m_outline : pt.Color;
        if (outline == pt.Color) {
            if (pt.Color != drawnColor) {
                drawn.clear();
                drawnColor = pt.Color;
            }
            const quint64 spot = quint64(quint32(p.x())) << 32 | quint32(p.y());
            if (drawn.contains(spot))
                continue;
            drawn.insert(spot);
        } else {
            drawn.clear();
            drawnColor = QColor();
        }
        if (m_pointer == cpSquare) {
            if (pt.Color != runFill || outline != runOutline)
                flushSquares();
            runFill = pt.Color;
            runOutline = outline;
            squares.emplace_back(p.x() - s, p.y() - s, 2 * s, 2 * s);
            continue;
        }
        painter->setPen(CrispPen(painter, outline, 1, Qt::SolidLine));
        painter->setBrush(pt.Color);
        switch (m_pointer) {
        case cpDiamond: {
            const QPoint d[4] = {{p.x(), p.y() - s}, {p.x() + s, p.y()}, {p.x(), p.y() + s}, {p.x() - s, p.y()}};
            painter->drawPolygon(d, 4);
            break;
        }
        case cpCircle:
            painter->drawEllipse(p, s, s);
            break;
        case cpSquare:
        case cpNone:
            break;
        }
    }
    flushSquares();
}

// ---------------------------------------------------------------- arrows

TChartArrowSeries::TChartArrowSeries(QCPAxis *keyAxis, QCPAxis *valueAxis) : TChartSeries(keyAxis, valueAxis) {}

void TChartArrowSeries::SetPen(Qt::PenStyle style, int width)
{
    m_style = style;
    m_width = width;
}

bool TChartArrowSeries::DataExtent(QCPRange &keys, QCPRange &values) const
{
    TExtent e;
    for (const TChartArrow &a : m_items) {
        e.Add(a.X0, a.Y0);
        e.Add(a.X1, a.Y1);
    }
    return e.Result(keys, values);
}

void TChartArrowSeries::draw(QCPPainter *painter)
{
    const QRect clip = clipRect();
    for (const TChartArrow &a : m_items) {
        QPoint p0 = ToPixel(a.X0, a.Y0);
        QPoint p1 = ToPixel(a.X1, a.Y1);
        // Marks far outside the plot area (day lines span -1000..1000) are
        // cut to it first, so dotted patterns start at the visible edge.
        if (p0.x() == p1.x()) {
            if (p0.x() < clip.left() || p0.x() > clip.right())
                continue;
            const int top = clip.top() - 1, bottom = clip.bottom() + 1;
            p0.setY(std::clamp(p0.y(), top, bottom));
            p1.setY(std::clamp(p1.y(), top, bottom));
        }
        painter->setPen(CrispPen(painter, a.Color, m_width, m_style));
        painter->drawLine(p0, p1);
        if (m_headSize > 1 && p0 != p1) {
            const QLineF l(p1, p0);
            QLineF h1 = l;
            h1.setLength(m_headSize);
            QLineF h2 = h1;
            h1.setAngle(l.angle() + 25);
            h2.setAngle(l.angle() - 25);
            painter->setPen(CrispPen(painter, a.Color, m_width, Qt::SolidLine));
            painter->drawLine(h1);
            painter->drawLine(h2);
        }
    }
}

// ---------------------------------------------------------------- bands

TChartBandSeries::TChartBandSeries(QCPAxis *keyAxis, QCPAxis *valueAxis) : TChartSeries(keyAxis, valueAxis) {}

bool TChartBandSeries::DataExtent(QCPRange &keys, QCPRange &values) const
{
    TExtent e;
    for (const TChartBand &b : m_items) {
        e.Add(b.X0, b.Low);
        e.Add(b.X1, b.High);
    }
    return e.Result(keys, values);
}

void TChartBandSeries::draw(QCPPainter *painter)
{
    for (const TChartBand &b : m_items) {
        const QPoint a = ToPixel(b.X0, b.High);
        QPoint c = ToPixel(b.X1, b.Low);
        if (m_keepVisible && std::abs(c.x() - a.x()) < 2)
            c.setX(a.x() + 1);
        painter->fillRect(QRect(a, c).normalized(), b.Color);
    }
}

// ---------------------------------------------------------------- area

TChartAreaSeries::TChartAreaSeries(QCPAxis *keyAxis, QCPAxis *valueAxis) : TChartSeries(keyAxis, valueAxis) {}

void TChartAreaSeries::Clear()
{
    m_curve.clear();
    m_limit.clear();
}

bool TChartAreaSeries::DataExtent(QCPRange &keys, QCPRange &values) const
{
    TExtent e;
    for (const auto *list : {&m_curve, &m_limit})
        for (const QPointF &p : *list)
            e.Add(p.x(), p.y());
    return e.Result(keys, values);
}

std::vector<QPolygonF> TChartAreaSeries::Polygons() const
{
    if (m_curve.size() < 2 || m_limit.size() < 2)
        return {};
    // Region on the curve's side of itself intersected with the region beyond
    // the limit; the boolean operation handles crossings and vertical steps.
    QCPRange keys, values;
    DataExtent(keys, values);
    const double far = values.size() * 10 + 1000;
    const double outside = m_above ? values.lower - far : values.upper + far;
    const double beyond = m_above ? values.upper + far : values.lower - far;
    auto closed = [](const std::vector<QPointF> &pts, double y) {
        QPolygonF poly;
        for (const QPointF &p : pts)
            poly << p;
        poly << QPointF(pts.back().x(), y) << QPointF(pts.front().x(), y);
        return poly;
    };
    QPainterPath curveSide;
    curveSide.addPolygon(closed(m_curve, outside));
    QPainterPath limitSide;
    limitSide.addPolygon(closed(m_limit, beyond));
    const QPainterPath area = curveSide.intersected(limitSide);
    std::vector<QPolygonF> out;
    for (const QPolygonF &p : area.toFillPolygons())
        out.push_back(p);
    return out;
}

void TChartAreaSeries::draw(QCPPainter *painter)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    for (const QPolygonF &poly : Polygons()) {
        QPolygon px;
        for (const QPointF &p : poly)
            px << ToPixel(p.x(), p.y());
        painter->drawPolygon(px);
    }
}

// ---------------------------------------------------------------- bars

TChartBarSeries::TChartBarSeries(QCPAxis *keyAxis, QCPAxis *valueAxis) : TChartSeries(keyAxis, valueAxis) {}

bool TChartBarSeries::DataExtent(QCPRange &keys, QCPRange &values) const
{
    TExtent e;
    for (const TChartBar &b : m_items) {
        e.Add(b.X - m_barWidth / 2, 0);
        e.Add(b.X + m_barWidth / 2, b.Value);
    }
    return e.Result(keys, values);
}

QString TChartBarSeries::LabelText(int i) const
{
    const TChartBar &b = Item(i);
    if (!m_percentLabels || !b.Label.isEmpty())
        return b.Label;
    double sum = 0;
    for (const TChartBar &x : m_items)
        sum += std::max(0.0, x.Value);
    if (sum <= 0)
        return QStringLiteral("0%");
    return FixedText(std::max(0.0, b.Value) * 100.0 / sum, 1) + QLatin1Char('%');
}

QRect TChartBarSeries::BarRect(int i) const
{
    const TChartBar &b = Item(i);
    const QPoint a = ToPixel(b.X - m_barWidth / 2, b.Value);
    const QPoint c = ToPixel(b.X + m_barWidth / 2, 0);
    return QRect(a, c).normalized();
}

QRect TChartBarSeries::LabelRect(int i, const QFontMetrics &fm, bool *upright) const
{
    const QString text = LabelText(i);
    const QRect r = BarRect(i);
    const QRect plot = clipRect();
    const int w = fm.horizontalAdvance(text), h = fm.ascent() + fm.descent();
    // A label no wider than its bar sits centred over it. A wider one would
    // run into the label of the bar beside it (the night bar stands right
    // against the day bar), so it is written upwards, one line wide. Either
    // goes inside the top of its bar when the plot has no room above it: the
    // plot clips what lies outside, and a bar near 100 % would lose its mark.
    const bool up = w > r.width() - 2;
    if (upright)
        *upright = up;
    const int across = up ? h : w, along = up ? w : h;
    const int above = r.top() - 2 - along;
    QRect at(r.center().x() - across / 2, above >= plot.top() ? above : r.top() + 2, across, along);
    // Still within the plot where the bar stands at its edge.
    if (at.right() > plot.right())
        at.moveRight(plot.right());
    if (at.left() < plot.left())
        at.moveLeft(plot.left());
    if (at.bottom() > plot.bottom())
        at.moveBottom(plot.bottom());
    if (at.top() < plot.top())
        at.moveTop(plot.top());
    return at;
}

void TChartBarSeries::draw(QCPPainter *painter)
{
    painter->setFont(m_hasLabelFont ? m_labelFont : mParentPlot->font());
    const QFontMetrics fm(painter->font());
    for (int i = 0; i < Count(); ++i) {
        const TChartBar &b = Item(i);
        const QRect r = BarRect(i);
        painter->fillRect(r, b.Color);
        painter->setPen(CrispPen(painter, Qt::black, 1, Qt::SolidLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    // Labels after every bar, so that no bar covers a label.
    for (int i = 0; i < Count(); ++i) {
        const QString text = LabelText(i);
        if (text.isEmpty())
            continue;
        bool upright = false;
        const QRect at = LabelRect(i, fm, &upright);
        painter->setPen(CrispPen(painter, Qt::black, 1, Qt::SolidLine));
        if (!upright) {
            painter->drawText(QPoint(at.left(), at.top() + fm.ascent()), text);
            continue;
        }
        painter->save();
        // Baseline running upwards from the label's bottom; the letters'
        // tops face left.
        painter->translate(at.left() + fm.ascent(), at.bottom() + 1);
        painter->rotate(-90);
        painter->drawText(QPoint(0, 0), text);
        painter->restore();
    }
}

// ---------------------------------------------------------------- pie

TChartPieSeries::TChartPieSeries(QCPAxis *keyAxis, QCPAxis *valueAxis) : TChartSeries(keyAxis, valueAxis) {}

bool TChartPieSeries::DataExtent(QCPRange &, QCPRange &) const
{
    return false;
}

std::vector<TChartPieSeries::TAngles> TChartPieSeries::SliceAngles() const
{
    double total = 0;
    for (const TSlice &s : m_slices)
        total += std::max(0.0, s.Value);
    std::vector<TAngles> out;
    if (total <= 0)
        return out;
    double start = m_startAngle;
    for (const TSlice &s : m_slices) {
        const double span = std::max(0.0, s.Value) * 360.0 / total;
        out.push_back({start, span});
        start += span;
    }
    return out;
}

QRectF TChartPieSeries::PieRect() const
{
    const QRect area = clipRect();
    const double r = std::min(area.width(), area.height()) * 0.4;
    const QPointF c = QRectF(area).center();
    return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r);
}

void TChartPieSeries::draw(QCPPainter *painter)
{
    const std::vector<TAngles> angles = SliceAngles();
    const QRectF rect = PieRect();
    painter->setPen(CrispPen(painter, Qt::black, 1, Qt::SolidLine));
    for (size_t i = 0; i < angles.size(); ++i) {
        if (angles[i].Span <= 0)
            continue;
        painter->setBrush(m_slices[i].Color);
        painter->drawPie(rect, int(std::lround(angles[i].Start * 16)), int(std::lround(angles[i].Span * 16)));
    }
}

// ---------------------------------------------------------------- scatter

TChartScatterSeries::TChartScatterSeries(QCPAxis *keyAxis, QCPAxis *valueAxis) : TChartSeries(keyAxis, valueAxis)
{
    m_color = Qt::blue;
}

bool TChartScatterSeries::Mean(QPointF &mean) const
{
    if (m_points.empty())
        return false;
    double sx = 0, sy = 0;
    for (const QPointF &p : m_points) {
        sx += p.x();
        sy += p.y();
    }
    mean = QPointF(sx / double(m_points.size()), sy / double(m_points.size()));
    return true;
}

bool TChartScatterSeries::DataExtent(QCPRange &keys, QCPRange &values) const
{
    TExtent e;
    for (const QPointF &p : m_points)
        e.Add(p.x(), p.y());
    return e.Result(keys, values);
}

void TChartScatterSeries::draw(QCPPainter *painter)
{
    painter->setPen(CrispPen(painter, m_color, 1, Qt::SolidLine));
    painter->setBrush(m_color);
    for (const QPointF &p : m_points)
        painter->drawEllipse(ToPixel(p.x(), p.y()), 2, 2);
    QPointF mean;
    if (!m_meanVisible || !Mean(mean))
        return;
    const QRect area = clipRect();
    const QPoint m = ToPixel(mean.x(), mean.y());
    painter->setPen(CrispPen(painter, m_meanColor, 1, Qt::DashLine));
    painter->drawLine(QPointF(area.left(), m.y()), QPointF(area.right(), m.y()));
    painter->drawLine(QPointF(m.x(), area.top()), QPointF(m.x(), area.bottom()));
    painter->setPen(CrispPen(painter, Qt::black, 1, Qt::SolidLine));
    painter->setBrush(m_meanColor);
    painter->drawEllipse(m, 4, 4);
}

// ---------------------------------------------------------------- regression

TChartRegressionLine::TChartRegressionLine(QCPAxis *keyAxis, QCPAxis *valueAxis) : TChartSeries(keyAxis, valueAxis)
{
}

void TChartRegressionLine::SetPen(const QColor &color, Qt::PenStyle style, int width)
{
    m_color = color;
    m_style = style;
    m_width = width;
}

bool TChartRegressionLine::DataExtent(QCPRange &, QCPRange &) const
{
    return false;
}

bool TChartRegressionLine::VisibleSegment(QPointF &p0, QPointF &p1) const
{
    if (!m_defined || !std::isfinite(m_a) || !std::isfinite(m_b))
        return false;
    const QCPRange kr = mKeyAxis->range();
    const QCPRange vr = mValueAxis->range();
    double k0 = kr.lower, k1 = kr.upper;
    if (m_interval) {
        k0 = std::max(k0, std::min(m_from, m_to));
        k1 = std::min(k1, std::max(m_from, m_to));
    }
    if (!(k0 < k1))
        return false;
    // Cut the key interval to where the line's value lies inside the value
    // range.
    if (m_b != 0) {
        double ka = (vr.lower - m_a) / m_b, kb = (vr.upper - m_a) / m_b;
        if (ka > kb)
            std::swap(ka, kb);
        k0 = std::max(k0, ka);
        k1 = std::min(k1, kb);
    } else if (m_a < vr.lower || m_a > vr.upper) {
        return false;
    }
    if (!(k0 < k1))
        return false;
    p0 = QPointF(k0, m_a + m_b * k0);
    p1 = QPointF(k1, m_a + m_b * k1);
    return true;
}

void TChartRegressionLine::draw(QCPPainter *painter)
{
    QPointF p0, p1;
    if (!VisibleSegment(p0, p1))
        return;
    painter->setPen(CrispPen(painter, m_color, m_width, m_style));
    painter->drawLine(ToPixel(p0.x(), p0.y()), ToPixel(p1.x(), p1.y()));
}
