#pragma once
// A prepared sheet is a list of what was placed on it (texts, pictures,
// lines) in report units of 1/96 inch. Keeping the items rather than only a
// recorded picture lets one sheet be painted at any resolution (the PDF stays
// vector, pictures rasterise at the export's dpi) and lets the document
// writers put each text at its place.
#include "ReportDrawing.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLineF>
#include <QPicture>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

class QPainter;

namespace Report {

// Report units per inch and per millimetre.
inline constexpr double kUnitsPerInch = 96.0;
inline constexpr double kUnitsPerMm = 96.0 / 25.4;

struct TSheetItem {
    enum TKind { TextItem, PictureItem, LineItem, FrameItem };
    TKind Kind = TextItem;
    QRectF Rect;
    // Text: plain, or rich text when Html is set (already safe: the values
    // substituted into it were escaped).
    QString Text;
    bool Html = false;
    // A piece of a text split over sheets holds in Text the lines the sheet
    // broke it into; Flow holds the same characters as typed, with only the
    // typed line ends, for the writers whose reader breaks lines itself.
    // Empty where Text is as typed.
    QString Flow;
    QFont Font;            // point size as designed
    int Flags = 0;         // Qt::AlignmentFlag | Qt::TextWordWrap
    QColor Color = Qt::black;
    QImage Image;          // Picture: drawn stretched into Rect
    TDrawing Drawing;      // Picture drawn for the device instead, when set
    QLineF LineGeometry;   // Line
    double PenWidth = 1.0; // Line and Frame, report units
    // Set when the text still holds the total page count to fill in.
    bool WaitsForTotal = false;
    // Printed by a band that holds the column heads of a table.
    bool TableHead = false;
};

struct TSheet {
    QSizeF Size; // report units
    std::vector<TSheetItem> Items;

    // Paints the sheet with its top-left at the painter's origin; `scale`
    // device pixels per report unit. With `visible` (report units) set, what
    // lies wholly outside it is not drawn at all.
    void Paint(QPainter &painter, double scale, const QRectF &visible = QRectF()) const;
    QImage Render(int dpi) const; // white RGB32 image of the whole sheet
    QPicture ToPicture() const;   // recorded at report-unit scale
    QString PlainText() const;    // every text of the sheet, one per line
};

// The prepared pages of a report: counted, extended with copies of another
// report's sheets, cut by one sheet.
class TPreparedPages {
public:
    int GetCount() const { return static_cast<int>(Sheets.size()); }
    void AddFrom(const TPreparedPages &other);
    // Does nothing for an index outside the sheets.
    void DeletePage(int index);
    void Clear() { Sheets.clear(); }
    void Add(TSheet sheet) { Sheets.push_back(std::move(sheet)); }
    const TSheet &Sheet(int index) const { return Sheets.at(static_cast<size_t>(index)); }
    TSheet &Sheet(int index) { return Sheets.at(static_cast<size_t>(index)); }
    QPicture Picture(int index) const { return Sheet(index).ToPicture(); }

private:
    std::vector<TSheet> Sheets;
};

struct TTextRun {
    QString Text;
    bool Bold = false;
    bool Break = false; // a line break, no text
};
// The runs of a memo's rich text: <b>, </b> and <br> only; other tags are
// dropped, entities decoded.
std::vector<TTextRun> ParseRuns(const QString &html);
// The runs of a plain text: one a line, a break between them.
std::vector<TTextRun> PlainRuns(const QString &text, bool bold);
// Runs laid out in report units: lines broken at <br> and, when `width` is
// positive, between words (at blanks and tabs) so that no line is wider; a
// word wider than the width goes on over lines of its own, broken inside
// itself where each is full. A tab moves on to the next tab stop. The one
// layout of a text: the report measures with it, every device draws what it
// gives and the document writers hand its lines on.
struct TRunPiece {
    QString Text;
    bool Bold = false;
    double X = 0;     // from the line's start
    double Width = 0;
};
struct TRunLine {
    std::vector<TRunPiece> Pieces;
    double Width = 0;
    QString Text; // the characters the line took, tabs included
    std::vector<TTextRun> Runs; // the same, plain and bold apart
};
std::vector<TRunLine> LayoutRuns(const std::vector<TTextRun> &runs, const QFont &font, double width);
// The distance between two tab stops of a text in `font`, report units.
double TabStopWidth(const QFont &font);
// A text item's or a memo's text (plain, or rich with `html`) laid out in
// `width` as its flags say (broken only with Qt::TextWordWrap), and the
// height its lines take.
std::vector<TRunLine> LayoutText(const QFont &font, double width, int flags, const QString &text, bool html);
double TextBlockHeight(const QFont &font, double width, int flags, const QString &text, bool html);
// Height of a memo's rich text laid out so.
double RichTextHeight(const QFont &font, double width, int flags, const QString &html);
// Metrics of a font designed in points, in report units.
QFontMetricsF UnitFontMetrics(const QFont &designed);

// The runs of any text item (plain text: one run per line).
std::vector<TTextRun> ItemRuns(const TSheetItem &item);

// A white image of `units` (report units) at `dpi`, its resolution recorded.
QImage PaperImage(const QSizeF &units, int dpi);

// A picture item as an image (drawings rendered at `dpi`), for the writers
// that can only embed images.
QImage ItemImage(const TSheetItem &item, int dpi = 150);
// A picture item as the document writers embed it: a drawing that is one
// two-colour picture gives that picture as it is (one bit a pixel, at its
// own resolution, as the PDF holds it); any other one as ItemImage at `dpi`.
QImage ItemPicture(const TSheetItem &item, int dpi = 150);
// Draws a picture item into its rectangle: the one road of every picture to
// every device.
void PaintPicture(QPainter &painter, const TSheetItem &item);

// Draws one text item (plain or rich) into its rectangle.
void PaintText(QPainter &painter, const TSheetItem &item);
// The plain text of a text item (rich text reduced to its characters).
QString ItemPlainText(const TSheetItem &item);

} // namespace Report
