#pragma once
// A sheet on the paper of a print. The sheets are laid out for A4; the
// print dialog may give any paper the printer has (A5, Letter, …). A sheet
// that does not fit the paper's printable area is shrunk to fit it, its
// proportions kept, and set in the middle of it, so nothing of it is cut;
// a sheet that fits is printed at its own size from the area's corner, as
// on A4. Only the painting is scaled: the sheet stays what the preview and
// the exports show.
#include <QPointF>
#include <QSizeF>

class QPainter;

namespace Report {

struct TSheet;

struct TSheetPlacement {
    double Scale = 1.0; // 1 where the sheet fits
    QPointF Corner;     // the sheet's top-left, report units from the area's
    bool AsItIs() const { return Scale == 1.0 && Corner.isNull(); }
};

// Where a sheet of `sheet` report units lands on a printable area of `area`
// report units.
TSheetPlacement PlaceSheet(const QSizeF &sheet, const QSizeF &area);

// Paints `sheet` placed so on a page whose printable area (`area`, report
// units) starts at the painter's origin; `dots` device pixels per report
// unit. A sheet that fits is painted exactly as at its own size.
void PaintOnPaper(QPainter &painter, const TSheet &sheet, double dots, const QSizeF &area);

} // namespace Report
