/*
 * Turns the positions of a sheet's items into an order that a flowing document can follow. Bands
 * cuts the sheet into stretches down its height and Columns cuts one band across; both hand items
 * on as indexes into the sheet's Items, so that list must stay unchanged while bands or columns
 * are in use. The text helpers work on a single item, and nothing is remembered between calls.
 */
#include "ReportDocWriters.h"

#include <QBuffer>

#include <algorithm>

namespace Report::DocWriters {

QByteArray PngFile(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QRectF Extent(const TSheetItem &item)
{
    // Normalizing puts top above bottom even for a line drawn upwards, which the sort and the
    // overlap test in Bands rely on.
    if (item.Kind == TSheetItem::LineItem)
        return QRectF(item.LineGeometry.p1(), item.LineGeometry.p2()).normalized();
    return item.Rect.normalized();
}

std::vector<TBand> Bands(const TSheet &sheet, const std::function<bool(const TSheetItem &)> &member)
{
    std::vector<size_t> order;
    for (size_t i = 0; i < sheet.Items.size(); ++i)
        if (member(sheet.Items[i]))
            order.push_back(i);
    // Stable, so items with equal tops keep the order they have in the sheet.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return Extent(sheet.Items[a]).top() < Extent(sheet.Items[b]).top();
    });
    std::vector<TBand> bands;
    // Items at 0–10, 5–20 and 20–30 give two bands: 5 lies above 9.99, so the second joins and
    // moves Bottom to 20; the third starts at 20, past 19.99, and opens a new one.
    for (const size_t i : order) {
        const QRectF r = Extent(sheet.Items[i]);
        // Items that only touch (a row's bottom edge is the next row's top)
        // go in bands of their own.
        if (bands.empty() || r.top() >= bands.back().Bottom - 0.01)
            bands.push_back({r.top(), r.bottom(), {}});
        // The maximum matters when a tall item is followed by a short one: 0–30 and then 5–10 must
        // leave Bottom at 30.
        bands.back().Bottom = std::max(bands.back().Bottom, r.bottom());
        bands.back().Items.push_back(i);
    }
    return bands;
}

std::vector<TColumn> Columns(const TSheet &sheet, const TBand &band)
{
    std::vector<size_t> byLeft = band.Items;
    // Reads Rect directly, not through Extent, so it needs items whose Rect is set and has no
    // negative width.
    std::stable_sort(byLeft.begin(), byLeft.end(), [&](size_t a, size_t b) {
        return sheet.Items[a].Rect.left() < sheet.Items[b].Rect.left();
    });
    std::vector<TColumn> columns;
    for (const size_t k : byLeft) {
        const QRectF &r = sheet.Items[k].Rect;
        if (columns.empty() || r.left() >= columns.back().Right - 0.01)
            columns.push_back({r.left(), r.right(), {}});
        columns.back().Right = std::max(columns.back().Right, r.right());
        columns.back().Items.push_back(k);
    }
    return columns;
}

std::vector<std::vector<TTextRun>> Paragraphs(const TSheetItem &item)
{
    const std::vector<TTextRun> runs = item.Flow.isEmpty() ? ItemRuns(item) : PlainRuns(item.Flow, item.Font.bold());
    // Starting with one paragraph keeps out.back() valid and the result never empty. Two breaks in
    // a row leave an empty paragraph between them, which is a blank line.
    std::vector<std::vector<TTextRun>> out(1);
    for (const TTextRun &run : runs) {
        if (run.Break)
            out.emplace_back();
        else if (!run.Text.isEmpty())
            out.back().push_back(run);
    }
    return out;
}

double TextHeight(const TSheetItem &item)
{
    return TextBlockHeight(item.Font, item.Rect.width(), item.Flags, item.Text, item.Html);
}

double TextTop(const TSheetItem &item)
{
    // With a rectangle 100 high and text 40 high, spare is 60: centred text starts 30 below the
    // top, bottom text 60. Text taller than its rectangle makes spare negative and starts above
    // it.
    const double spare = item.Rect.height() - TextHeight(item);
    if (item.Flags & Qt::AlignVCenter)
        return item.Rect.top() + spare / 2;
    if (item.Flags & Qt::AlignBottom)
        return item.Rect.top() + spare;
    return item.Rect.top();
}

TGenericFamily GenericFamily(const QString &family)
{
    // The order of the tests decides: "Sans Mono" must meet "mono" before "sans", and "Sans Serif"
    // must meet "sans" before "serif". A name that matches nothing counts as Sans.
    const QString name = family.toLower();
    for (const char *mono : {"mono", "courier", "consol", "fixed", "typewriter"})
        if (name.contains(QLatin1String(mono)))
            return TGenericFamily::Mono;
    if (name.contains(QLatin1String("sans")))
        return TGenericFamily::Sans;
    for (const char *serif : {"serif", "times", "roman", "georgia", "garamond", "cambria", "palatino", "book",
                              "century", "bodoni", "baskerville", "minion", "charter", "tinos", "caslon"})
        if (name.contains(QLatin1String(serif)))
            return TGenericFamily::Serif;
    return TGenericFamily::Sans;
}

} // namespace Report::DocWriters
