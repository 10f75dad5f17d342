#pragma once
// Text and legends painted by the charts' own hooks: text placed by its
// top-left corner (as the chart canvases of the program measure it), and the
// one-row legend of coloured boxes the trend charts draw in place of the
// chart's own.
#include <QColor>
#include <QRect>
#include <QString>
#include <vector>

class QPainter;

namespace ChartText {

// Text height (ascent + descent) and advance width in the painter's font.
int TextHeight(const QPainter &p, const QString &text);
int TextWidth(const QPainter &p, const QString &text);
// Draws `text` with its top-left corner at (x, y); a valid `background`
// fills the text's box first (an opaque label).
void DrawTopLeft(QPainter &p, int x, int y, const QString &text, const QColor &background = QColor());

struct TLegendEntry {
    QString Text;
    QColor Box;
};

// Entries in one row, centred in `rect` (left-aligned when the row is wider
// than `rect`, whatever passes the right edge is cut off): per entry a framed
// box in its colour as tall as the text less 4 pixels, then its text.
// Returns the x of each box, for tests.
std::vector<int> DrawBoxLegend(QPainter &p, const QRect &rect, const std::vector<TLegendEntry> &entries);

} // namespace ChartText
