/*
 * Paints a rectangle as a vertical gradient, one pixel row at a time. Both public fills go through
 * FillRows, which asks GradientRowColor for the colour of each row and differs between them only
 * in trimming the first and last rows.
 */
#include "GradientFill.h"

#include <QPainter>

QColor GradientRowColor(const QColor &top, const QColor &bottom, int i, int height)
{
    if (height <= 0)
        return top;
    // Multiplying before dividing keeps the fraction: from 0 to 100 over 4 rows gives 0, 25, 50,
    // 75.
    const auto step = [&](int a, int b) { return a + (b - a) * i / height; };
    return QColor(step(top.red(), bottom.red()), step(top.green(), bottom.green()), step(top.blue(), bottom.blue()));
}

namespace {

void FillRows(QPainter &canvas, const QColor &top, const QColor &bottom, const QRect &rect, bool round)
{
    const int h = rect.height();
    const int w = rect.width();
    if (h <= 0 || w <= 0)
        return;
    // The saved state gives the caller back its own antialiasing setting.
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < h; ++i) {
        const bool trimmed = round && (i == 0 || i == h - 1);
        const int x1 = rect.left() + (trimmed ? 1 : 0);
        const int x2 = rect.left() + w - (trimmed ? 1 : 0); // exclusive
        // A trimmed row of a rectangle one or two pixels wide has nothing left to paint.
        if (x2 <= x1)
            continue;
        canvas.fillRect(QRect(x1, rect.top() + i, x2 - x1, 1), GradientRowColor(top, bottom, i, h));
    }
    canvas.restore();
}

} // namespace

void FillGradientRect(QPainter &canvas, const QColor &top, int left, int y, int width, int height,
                      const QColor &bottom)
{
    FillRows(canvas, top, bottom, QRect(left, y, width, height), false);
}

void FillGradientRoundRect(QPainter &canvas, const QColor &top, int left, int y, int width, int height,
                           const QColor &bottom)
{
    FillRows(canvas, top, bottom, QRect(left, y, width, height), true);
}
