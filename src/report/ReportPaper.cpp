#include "ReportPaper.h"

#include "ReportSheet.h"

#include <QPainter>

#include <algorithm>

namespace Report {

namespace {
// Paper sizes come from the platform in millimetres, inches or points: a
// sheet within a hundredth of a millimetre of the area fits it.
constexpr double kFitSlack = 0.01 * kUnitsPerMm;
} // namespace

TSheetPlacement PlaceSheet(const QSizeF &sheet, const QSizeF &area)
{
    TSheetPlacement placement;
    if (sheet.isEmpty() || area.isEmpty())
        return placement;
    if (sheet.width() <= area.width() + kFitSlack && sheet.height() <= area.height() + kFitSlack)
        return placement;
    placement.Scale = std::min(area.width() / sheet.width(), area.height() / sheet.height());
    const QSizeF shown = sheet * placement.Scale;
    placement.Corner = QPointF((area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2);
    return placement;
}

void PaintOnPaper(QPainter &painter, const TSheet &sheet, double dots, const QSizeF &area)
{
    const TSheetPlacement placement = PlaceSheet(sheet.Size, area);
    if (placement.AsItIs()) {
        sheet.Paint(painter, dots);
        return;
    }
    painter.save();
    painter.translate(placement.Corner * dots);
    sheet.Paint(painter, dots * placement.Scale);
    painter.restore();
}

} // namespace Report
