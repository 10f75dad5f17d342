#pragma once
// What the RTF and HTML writers of the export share. Their readers (a word
// processor, a browser) break lines themselves, with their own measure of
// the glyphs: a text handed to them goes in the flow of the page, one block
// after the other, so that a text that takes another line there moves what
// follows it down instead of running under it.
#include "ReportSheet.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>

#include <functional>
#include <vector>

namespace Report::DocWriters {

// A picture as a PNG file; a one-bit picture is written one bit a pixel.
QByteArray PngFile(const QImage &image);

// What an item covers on its sheet: a line's box is the line itself.
QRectF Extent(const TSheetItem &item);

// A stretch of a sheet's height and the items (indexes into the sheet's
// items) that lie in it: items whose stretches overlap share a band, so a
// band's texts stand side by side or over each other, and the bands follow
// one another down the sheet.
struct TBand {
    double Top = 0;
    double Bottom = 0;
    std::vector<size_t> Items;
};
std::vector<TBand> Bands(const TSheet &sheet, const std::function<bool(const TSheetItem &)> &member);

// A band's items in columns, left to right: items whose stretches overlap
// across stand one below the other in one column (in the order of their
// left edges).
struct TColumn {
    double Left = 0;
    double Right = 0;
    std::vector<size_t> Items;
};
std::vector<TColumn> Columns(const TSheet &sheet, const TBand &band);

// A text item's paragraphs as typed: its runs between the line ends the
// user (or the report's template) put in, never those the sheet broke a
// long text at.
std::vector<std::vector<TTextRun>> Paragraphs(const TSheetItem &item);

// Where the first line of a text item stands on the sheet (a text centred
// or kept to the bottom of its rectangle begins below its top), and the
// height its lines take there.
double TextTop(const TSheetItem &item);
double TextHeight(const TSheetItem &item);

// The kind of face a font family is, for a reader that has not got the
// family itself and has to take another of the same kind.
enum class TGenericFamily { Sans, Serif, Mono };
TGenericFamily GenericFamily(const QString &family);

} // namespace Report::DocWriters
