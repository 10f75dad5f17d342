/*
 * Keeps a text at its preferred position if it fits the cell whole, else moves it to the left
 * inset and elides it when too wide.
 */
#include "CellTextFit.h"

#include <algorithm>

TCellTextFit FitCellText(const QFontMetrics &metrics, const QString &text, const QRect &cell, int preferredLeft,
                         int insetLeft, int insetRight)
{
    const int width = metrics.horizontalAdvance(text);
    const int right = cell.left() + cell.width();
    if (preferredLeft >= cell.left() && preferredLeft + width <= right)
        return {preferredLeft, text};
    const int left = cell.left() + insetLeft;
    // Insets wider than the cell give zero room, not negative.
    const int room = std::max(cell.width() - insetLeft - insetRight, 0);
    if (width <= room)
        return {left, text};
    return {left, metrics.elidedText(text, Qt::ElideRight, room)};
}
