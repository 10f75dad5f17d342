/*
 * Measures and paints chart text with font metrics taken for the painter's own device, so sizes
 * fit whatever is being painted on. The legend sums these widths to centre its row, then paints
 * box and text entry by entry.
 */
#include "ChartText.h"

#include "Common/GuiHelpersUnit.h"

#include <QFontMetrics>
#include <QPainter>

namespace ChartText {

int TextHeight(const QPainter &p, const QString &)
{
    return QFontMetrics(p.font(), p.device()).height();
}

int TextWidth(const QPainter &p, const QString &text)
{
    return QFontMetrics(p.font(), p.device()).horizontalAdvance(text);
}

void DrawTopLeft(QPainter &p, int x, int y, const QString &text, const QColor &background)
{
    const QFontMetrics fm(p.font(), p.device());
    if (background.isValid())
        p.fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()), background);
    // drawText takes the baseline, so the ascent is added to y.
    p.drawText(QPoint(x, y + fm.ascent()), text);
}

std::vector<int> DrawBoxLegend(QPainter &p, const QRect &rect, const std::vector<TLegendEntry> &entries)
{
    // Edges as the rectangle's left, top, right and bottom, right and bottom
    // exclusive.
    const int L = rect.left(), T = rect.top(), R = rect.left() + rect.width(), B = rect.top() + rect.height();
    const int h = TextHeight(p, entries.empty() ? QString() : entries.front().Text);
    int nominal = 0;
    for (const TLegendEntry &e : entries)
        nominal += TextWidth(p, e.Text) + h;
    // Four entries need exactly 96: the 16 lead-in plus 4 x (4 + 16) of gaps.
    nominal += 96;
    // Keeps the clip and pen set below from reaching the caller.
    p.save();
    p.setClipRect(rect);
    int x = (L + R) / 2 - nominal / 2;
    if (x < L)
        x = L;
    int y = (T + B) / 2 - h / 2;
    if (y < T)
        y = T;
    x += 16;
    std::vector<int> boxes;
    for (const TLegendEntry &e : entries) {
        boxes.push_back(x);
        // With h = 16 the corners lie 12 apart both ways, a square.
        GdiRectangle(p, x, y + 2, x + h - 4, y + h - 2, Qt::black, e.Box);
        p.setPen(Qt::black);
        DrawTopLeft(p, x + h + 4, y, e.Text);
        x += h + 4 + TextWidth(p, e.Text) + 16;
    }
    p.restore();
    return boxes;
}

} // namespace ChartText
