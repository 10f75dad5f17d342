#pragma once
// Texts longer than their cells (a patient's name of ninety letters, a
// clinic's full name in the page header): the font shrinks until the text
// fits its one line, down to a size still readable on paper; past that the
// text wraps at that size and its row grows, moving the rows below it down.
#include <QFont>
#include <QRectF>
#include <QString>

#include <functional>
#include <map>

namespace Report {
class TBand;
class TMemo;
class TReport;
}

// Size and height a text needs in a cell `width` report units wide: the
// largest point size from `designed` down to `floorPt` (half-point steps) at
// which every line fits; at the floor, the height of the text wrapped.
struct TFittedText {
    double PointSize = 0;
    bool Wrapped = false;
    double Height = 0; // report units, the text's lines alone
};
TFittedText FitCellText(const QFont &designed, double floorPt, double width, const QString &text, bool html);

// Width a text takes on one line on every device: as the report lays it out
// and as its outline measures it, whichever is wider (a device of another
// resolution rounds the glyphs' advances otherwise).
double OneLineTextWidth(const QFont &font, const QString &text);

class TPresTextFitter {
public:
    // Values on one line beside their labels (`values` picks them in
    // `band`): a value never breaks. A value wider than its cell takes the
    // room its label leaves free on the left; past that its font shrinks,
    // down to `floorPt`.
    void FitValues(Report::TReport &report, Report::TBand &band, double floorPt,
                   const std::function<bool(const Report::TMemo &)> &values);

    // Fits the memos `fits` picks in `band` (their design as first seen),
    // grows the rows they sit in to their text and moves everything below
    // a grown row down by as much, the band's height included.
    void FitBand(Report::TReport &report, Report::TBand &band, double floorPt,
                 const std::function<bool(const Report::TMemo &)> &fits);

private:
    // Puts the band's objects back as first seen; returns the band's design height.
    double RestoreDesign(Report::TBand &band);

    struct TDesign {
        QFont Font;
        QRectF Rect;
        int Flags = 0;
    };
    std::map<const void *, TDesign> Memos;
    std::map<const void *, QRectF> Others;
    std::map<const void *, double> Bands;
};
