// The RTF writer of the export: each sheet a section of its own. An RTF is
// there to be edited, and a word processor breaks lines with its own
// measure of the glyphs: the texts are paragraphs in the flow of the page
// (one for each paragraph typed), each band of texts a table row as tall as
// the sheet has it at least, which grows when the reader needs more lines,
// so a text never runs under what follows it. A picture nothing is written
// over (a row's icon, a fragment's strip) is a picture in the flow too, in
// its row's cell, so it moves with its row and below a caption that grows.
// A line along the edges of a table's cells is the border of every cell it
// runs along, on each side it runs along, so the grid follows the rows and
// columns when the table is edited and an inserted or deleted row keeps
// its lines and takes none of its neighbours'; pictures with texts on them
// and the other lines and frames (a chart's frame, a rule across the
// sheet) are drawings placed on the page, in front of the text. A row holds
// the cells the sheet shows, from the first to the last, and a table's
// head rows repeat on each page a lengthened table runs on to.
#include "ReportExport.h"

#include "ReportDocWriters.h"
#include "ReportSheet.h"
#include "Common/AtomicSave.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace Report {

namespace {

using DocWriters::TBand;
using DocWriters::TColumn;

// 1/96 inch = 15 twips.
int Twips(double units)
{
    return static_cast<int>(units * 15.0 + 0.5);
}

QByteArray Number(qint64 value)
{
    return QByteArray::number(value);
}

QByteArray RtfEscape(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}')) {
            out += '\\';
            out += static_cast<char>(u);
        } else if (c == QLatin1Char('\n')) {
            out += "\\line ";
        } else if (c == QLatin1Char('\t')) {
            out += "\\tab ";
        } else if (u < 0x20) {
            out += ' ';
        } else if (u < 0x80) {
            out += static_cast<char>(u);
        } else {
            out += "\\u" + Number(static_cast<short>(u)) + "?";
        }
    }
    return out;
}

QByteArray RtfAlign(int flags)
{
    if (flags & Qt::AlignRight)
        return "\\qr";
    if (flags & Qt::AlignHCenter)
        return "\\qc";
    return "\\ql";
}

QByteArray ShapeProperty(const char *name, const QByteArray &value)
{
    return "{\\sp{\\sn " + QByteArray(name) + "}{\\sv " + value + "}}";
}

// A drawing shape placed on the page, with the properties given: in front
// of the text, or behind it (where a reader draws it under every shape in
// front, whatever their order).
QByteArray RtfShape(int type, const QRectF &box, int z, const QByteArray &properties, bool behind = false)
{
    const QRectF r = box.normalized();
    return "{\\shp{\\*\\shpinst\\shpleft" + Number(Twips(r.left())) + "\\shptop" + Number(Twips(r.top())) +
           "\\shpright" + Number(Twips(r.right())) + "\\shpbottom" + Number(Twips(r.bottom())) +
           "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt" +
           (behind ? "1" : "0") + "\\shpz" + Number(z) + ShapeProperty("shapeType", Number(type)) +
           ShapeProperty("posrelh", "1") + ShapeProperty("posrelv", "1") +
           (behind ? ShapeProperty("fBehindDocument", "1") : QByteArray()) + properties + "}}";
}

// A straight line (type 20) from one corner of `box` to the other, or a
// rectangle (type 1) round it, unfilled.
QByteArray RtfLineShape(int type, const QRectF &box, bool flipV, const QColor &color, double penWidth, int z)
{
    const int colour = color.red() + (color.green() << 8) + (color.blue() << 16);
    return RtfShape(type, box, z,
                    ShapeProperty("fFlipH", "0") + ShapeProperty("fFlipV", flipV ? "1" : "0") +
                        ShapeProperty("fFilled", "0") + ShapeProperty("lineColor", Number(colour)) +
                        ShapeProperty("lineWidth", Number(qRound64(penWidth * 9525))));
}

// A picture's data, shown at the size the sheet draws it.
QByteArray RtfPicture(const QImage &image, const QSizeF &size)
{
    return "{\\pict\\pngblip\\picw" + Number(image.width()) + "\\pich" + Number(image.height()) + "\\picwgoal" +
           Number(Twips(size.width())) + "\\pichgoal" + Number(Twips(size.height())) + "\n" +
           DocWriters::PngFile(image).toHex() + "}";
}

// A picture (type 75) stretched over its rectangle, without a line of its
// own, behind the text: the sheet's frames round it and the texts on it
// are drawn over it, as the preview draws them.
QByteArray RtfPictureShape(const TSheetItem &item, const QImage &image, int z)
{
    return RtfShape(75, item.Rect, z,
                    ShapeProperty("fLine", "0") + ShapeProperty("pib", RtfPicture(image, item.Rect.size())), true) +
           "\n";
}

// The sheet's pictures, each drawn once (a fragment's strip is large), and
// whether each is a picture in the flow: one that neither a text nor another
// picture covers any part of, so it can stand in a cell of its own.
struct TPictures {
    std::vector<QImage> Images;
    std::vector<bool> InFlow;
};

TPictures Pictures(const TSheet &sheet)
{
    TPictures out{std::vector<QImage>(sheet.Items.size()), std::vector<bool>(sheet.Items.size(), false)};
    for (size_t k = 0; k < sheet.Items.size(); ++k) {
        const TSheetItem &item = sheet.Items[k];
        if (item.Kind != TSheetItem::PictureItem)
            continue;
        out.Images[k] = ItemPicture(item);
        if (out.Images[k].isNull())
            continue;
        const QRectF r = item.Rect.normalized();
        out.InFlow[k] = std::none_of(sheet.Items.begin(), sheet.Items.end(), [&](const TSheetItem &other) {
            if (&other == &item || (other.Kind != TSheetItem::TextItem && other.Kind != TSheetItem::PictureItem) ||
                (other.Kind == TSheetItem::TextItem && ItemPlainText(other).isEmpty()))
                return false;
            const QRectF both = r.intersected(other.Rect.normalized());
            return both.width() > 0.5 && both.height() > 0.5;
        });
    }
    return out;
}

// A straight stretch of one of the sheet's lines, or one side of a frame,
// across or down the sheet: where it runs along the edges of a table's
// cells, it is written as those cells' border, so that it stays between
// the rows and the columns when the table is edited.
struct TRule {
    bool Vertical = false;
    double At = 0;   // its x (down the sheet) or y (across)
    double From = 0; // where it begins and ends along its way
    double To = 0;
    size_t Item = 0;
    int Side = -1; // a frame's side (left, top, right, bottom); -1: a line
    bool Taken = false;
};

std::vector<TRule> Rules(const TSheet &sheet)
{
    std::vector<TRule> rules;
    for (size_t k = 0; k < sheet.Items.size(); ++k) {
        const TSheetItem &item = sheet.Items[k];
        if (item.Kind == TSheetItem::LineItem) {
            const QLineF &l = item.LineGeometry;
            if (std::abs(l.dx()) < 0.01 && std::abs(l.dy()) >= 0.01)
                rules.push_back({true, l.x1(), std::min(l.y1(), l.y2()), std::max(l.y1(), l.y2()), k, -1});
            else if (std::abs(l.dy()) < 0.01 && std::abs(l.dx()) >= 0.01)
                rules.push_back({false, l.y1(), std::min(l.x1(), l.x2()), std::max(l.x1(), l.x2()), k, -1});
        } else if (item.Kind == TSheetItem::FrameItem) {
            const QRectF r = item.Rect.normalized();
            rules.push_back({true, r.left(), r.top(), r.bottom(), k, 0});
            rules.push_back({false, r.top(), r.left(), r.right(), k, 1});
            rules.push_back({true, r.right(), r.top(), r.bottom(), k, 2});
            rules.push_back({false, r.bottom(), r.left(), r.right(), k, 3});
        }
    }
    return rules;
}

// The sheet's pictures that are not in the flow, then its lines and frames
// over them, as the preview draws them; but for the lines and the sides of
// frames the tables draw as their cells' borders.
QByteArray RtfDrawings(const TSheet &sheet, const std::vector<TRule> &rules, const TPictures &pictures)
{
    QByteArray shapes;
    int z = 0;
    for (size_t k = 0; k < sheet.Items.size(); ++k)
        if (!pictures.Images[k].isNull() && !pictures.InFlow[k])
            shapes += RtfPictureShape(sheet.Items[k], pictures.Images[k], z++);
    auto taken = [&rules](size_t k, int side) {
        return std::any_of(rules.begin(), rules.end(),
                           [&](const TRule &r) { return r.Item == k && r.Side == side && r.Taken; });
    };
    for (size_t k = 0; k < sheet.Items.size(); ++k) {
        const TSheetItem &item = sheet.Items[k];
        if (item.Kind == TSheetItem::LineItem && !taken(k, -1)) {
            const QLineF &l = item.LineGeometry;
            const bool rising = (l.dx() > 0) != (l.dy() > 0) && l.dx() != 0 && l.dy() != 0;
            shapes += RtfLineShape(20, QRectF(l.p1(), l.p2()), rising, item.Color, item.PenWidth, z++);
        } else if (item.Kind == TSheetItem::FrameItem) {
            const bool sides[4] = {taken(k, 0), taken(k, 1), taken(k, 2), taken(k, 3)};
            if (!sides[0] && !sides[1] && !sides[2] && !sides[3]) {
                shapes += RtfLineShape(1, item.Rect, false, item.Color, item.PenWidth, z++);
                continue;
            }
            const QRectF r = item.Rect.normalized();
            const QLineF edges[4] = {QLineF(r.topLeft(), r.bottomLeft()), QLineF(r.topLeft(), r.topRight()),
                                     QLineF(r.topRight(), r.bottomRight()), QLineF(r.bottomLeft(), r.bottomRight())};
            for (int side = 0; side < 4; ++side)
                if (!sides[side])
                    shapes += RtfLineShape(20, QRectF(edges[side].p1(), edges[side].p2()), false, item.Color,
                                           item.PenWidth, z++);
        }
    }
    return shapes;
}

// The width of a text as a reader that sets each glyph at its design width
// measures it, in report units: the sheet's own measure rounds glyphs to
// the pixels of a screen, a few hundredths narrower or wider.
double DesignWidth(const QFont &font, const QString &text)
{
    constexpr int kFineDpi = 1200;
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dpm = qRound(kFineDpi / 0.0254);
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
        return image;
    }();
    return QFontMetricsF(font, &device).horizontalAdvance(text) * kUnitsPerInch / kFineDpi;
}

// The room a text gets in the reader: its rectangle, wider where the
// reader measures one of the sheet's lines wider than the sheet does, on
// the side the text does not keep to. Each of the sheet's lines then fits
// a line of the reader's, so the reader takes no more lines than the sheet
// (it may take fewer) and what follows the text stays where it was.
QRectF ReaderBox(const TSheetItem &item, double pageWidth)
{
    QRectF box = item.Rect;
    const bool wrap = item.Flags & Qt::TextWordWrap;
    QFont boldFont = item.Font;
    boldFont.setBold(true);
    double widest = 0;
    for (const TRunLine &line : LayoutText(item.Font, item.Rect.width(), item.Flags, item.Text, item.Html)) {
        double width = line.Width;
        for (const TRunPiece &piece : line.Pieces)
            width += DesignWidth(piece.Bold ? boldFont : item.Font, piece.Text) - piece.Width;
        widest = std::max(widest, width);
    }
    if (const double spare = widest * 1.01 + 2 - box.width(); spare > 0 && (wrap || widest > 0)) {
        if (item.Flags & Qt::AlignRight)
            box.setLeft(box.left() - spare);
        else if (item.Flags & Qt::AlignHCenter)
            box.adjust(-spare / 2, 0, spare / 2, 0);
        else
            box.setRight(box.right() + spare);
    }
    box.setLeft(std::max(box.left(), 0.0));
    box.setRight(std::min(box.right(), pageWidth));
    return box;
}

struct TRtfDocument {
    std::vector<QRgb> Colours;
    std::map<QString, int> Fonts;
    double PageWidth = 0;

    // Texts in another colour than black (a grey note) take an entry of
    // the colour table, which goes ahead of the body once all are known.
    int Colour(const QColor &c)
    {
        if (c.rgb() == qRgb(0, 0, 0))
            return 0;
        const auto at = std::find(Colours.begin(), Colours.end(), c.rgb());
        if (at != Colours.end())
            return int(at - Colours.begin()) + 1;
        Colours.push_back(c.rgb());
        return int(Colours.size());
    }
    int Font(const QFont &font)
    {
        return Fonts.emplace(font.family(), int(Fonts.size())).first->second;
    }

    // A text's paragraphs in a table's cell from `cellLeft` to `cellRight`,
    // set in from its edges to the text's `room`; `before`: the room above
    // its first line.
    QByteArray Text(const TSheetItem &item, const QRectF &room, double cellLeft, double cellRight, double before)
    {
        const double lineHeight = UnitFontMetrics(item.Font).height();
        const double left = std::max(room.left() - cellLeft, 0.0), right = std::max(cellRight - room.right(), 0.0);
        const QString plain = item.Flow.isEmpty() ? item.Text : item.Flow;
        const QByteArray font = Number(Font(item.Font)), size = Number(qRound(item.Font.pointSizeF() * 2));
        // A paragraph typed right to left (Hebrew, Arabic) is one for the
        // reader too, so its words and numbers keep their order; it stands
        // on the side the sheet has it (the reader keeps the alignment to
        // the page's sides), while the reader counts its indents and tab
        // stops from the side it begins on.
        auto format = [&](bool rtl) {
            QByteArray out = "\\pard\\plain\\intbl";
            if (rtl)
                out += "\\rtlpar";
            const double start = rtl ? right : left, end = rtl ? left : right;
            if (Twips(start) > 0)
                out += "\\li" + Number(Twips(start));
            if (Twips(end) > 0)
                out += "\\ri" + Number(Twips(end));
            out += RtfAlign(item.Flags) + "\\sl-" + Number(Twips(lineHeight)) + "\\slmult0";
            // Tab stops as the sheet has them, from the text's edge on (a
            // reader counts them from the cell's).
            if (plain.contains(QLatin1Char('\t'))) {
                const double stop = TabStopWidth(item.Font);
                for (int k = 1; k * stop < room.width() + stop; ++k)
                    out += "\\tx" + Number(Twips(start + k * stop));
            }
            // Letters of the scripts a reader sets apart (Hebrew, Arabic and
            // the like) take the "associated" font and size: left out, the
            // reader sets them at its own default of 12 points, taller than
            // the exact line, and the lines run into each other.
            out += "\\rtlch\\af" + font + "\\afs" + size;
            if (item.Font.italic())
                out += "\\ai";
            out += "\\ltrch\\f" + font + "\\fs" + size;
            if (item.Font.italic())
                out += "\\i";
            if (item.Font.underline())
                out += "\\ul";
            if (const int colour = Colour(item.Color); colour > 0)
                out += "\\cf" + Number(colour);
            return out;
        };
        QByteArray out;
        bool first = true;
        for (const std::vector<TTextRun> &paragraph : DocWriters::Paragraphs(item)) {
            QString text;
            for (const TTextRun &run : paragraph)
                text += run.Text;
            out += format(text.isRightToLeft());
            if (first && before >= 0.5)
                out += "\\sb" + Number(Twips(before));
            first = false;
            out += ' ';
            for (const TTextRun &run : paragraph)
                out += run.Bold ? "{\\rtlch\\ab\\ltrch\\b " + RtfEscape(run.Text) + "}" : "{" + RtfEscape(run.Text) + "}";
            out += "\\par\n";
        }
        return out;
    }

    // A picture in a cell's flow, as a character of its own paragraph: set in
    // from the cell's left edge to where the sheet has it, `before`: the room
    // above it, no more than leaves the picture's line within `rowHeight`
    // (twips; a reader's line of a picture ends a little below it), so the
    // row keeps its height.
    static QByteArray Picture(const QImage &image, const QRectF &box, double cellLeft, double before, int rowHeight)
    {
        constexpr int kBelowPicture = 12;
        QByteArray out = "\\pard\\plain\\intbl";
        if (const int left = Twips(std::max(box.left() - cellLeft, 0.0)); left > 0)
            out += "\\li" + Number(left);
        out += "\\ql";
        if (const int above = std::min(Twips(before), rowHeight - Twips(box.height()) - kBelowPicture); before >= 0.5 && above > 0)
            out += "\\sb" + Number(above);
        return out + "\\fs2 " + RtfPicture(image, box.size()) + "\\par\n";
    }

    // Room of `height` in the flow: an empty paragraph of that exact height.
    static QByteArray Space(double height, const QByteArray &drawings = {})
    {
        return "\\pard\\plain\\fs2\\sl-" + Number(std::max(1, Twips(height))) + "\\slmult0 " + drawings + "\\par\n";
    }

    QByteArray Sheet(const TSheet &sheet);
};

// A cell of a table's row: a column's texts, or an empty one between
// them; and the rules (indexes of the sheet's rules) it draws as its left,
// top, right and bottom borders.
struct TCell {
    double Left = 0;
    double Right = 0;
    int Column = -1;
    int Border[4] = {-1, -1, -1, -1};
};

// A band of the sheet's texts as a row of a table.
struct TRow {
    const TBand *Band = nullptr;
    std::vector<TColumn> Columns;
    std::vector<TCell> Cells;
    double Space = -1;  // the room in the flow above the row, -1: none (it touches the row before)
    bool Lowered = false; // a twip lower, after the paragraph that ends a long table
    double Deepest = 0; // where the row's texts end, as the sheet measures
    bool Head = false;      // a row of its table's head
    bool FirstHead = false; // the first row of its table's head
    double RoomBelow = 0;   // the room of the head below it, before the table's rows
};

// A rule this near the edge of a cell runs along it (report units).
constexpr double kNear = 0.6;

QByteArray TRtfDocument::Sheet(const TSheet &sheet)
{
    PageWidth = sheet.Size.width();
    std::vector<TRule> rules = Rules(sheet);
    const TPictures pictures = Pictures(sheet);
    const std::vector<TBand> bands = DocWriters::Bands(sheet, [&](const TSheetItem &item) {
        return (item.Kind == TSheetItem::TextItem && !ItemPlainText(item).isEmpty()) ||
               (item.Kind == TSheetItem::PictureItem && pictures.InFlow[size_t(&item - sheet.Items.data())]);
    });
    // Where an item of a cell begins on the sheet, and the height it takes.
    auto topOf = [&sheet](size_t k) {
        const TSheetItem &item = sheet.Items[k];
        return item.Kind == TSheetItem::PictureItem ? item.Rect.normalized().top() : DocWriters::TextTop(item);
    };
    auto heightOf = [&sheet](size_t k) {
        const TSheetItem &item = sheet.Items[k];
        return item.Kind == TSheetItem::PictureItem ? item.Rect.normalized().height() : DocWriters::TextHeight(item);
    };
    std::vector<QRectF> rooms(sheet.Items.size());
    std::vector<TRow> rows(bands.size());
    // The drawings hang on the sheet's first paragraph, which takes the
    // least room a paragraph can: placed by the page, they stay on the
    // sheet's own page whatever the texts do.
    constexpr double kAnchor = 1.0;
    double y = kAnchor; // how far down the flow has come, as the sheet measures
    for (size_t b = 0; b < bands.size(); ++b) {
        const TBand &band = bands[b];
        TRow &row = rows[b];
        row.Band = &band;
        // The lines down the band's whole height, but for one through a text.
        std::vector<TColumn> &columns = row.Columns;
        columns = DocWriters::Columns(sheet, band);
        std::vector<double> downs;
        for (const TRule &r : rules)
            if (r.Vertical && r.From <= band.Top + kNear && r.To >= band.Bottom - kNear &&
                std::none_of(columns.begin(), columns.end(), [&r](const TColumn &c) {
                    return r.At > c.Left + kNear && r.At < c.Right - kNear;
                }))
                downs.push_back(r.At);
        std::sort(downs.begin(), downs.end());
        // The columns as the sheet has them; then each text's room in the
        // reader, widened no further than the columns beside it and the
        // lines between them. A column's cell reaches the lines round it,
        // so the table's cells are the sheet's.
        std::vector<double> ruleLeft(columns.size(), -1), ruleRight(columns.size(), -1);
        double taken = 0; // the right edge of the column before
        for (size_t c = 0; c < columns.size(); ++c) {
            for (const double x : downs) {
                if (x <= columns[c].Left + kNear && x >= taken - kNear)
                    ruleLeft[c] = x;
                if (x >= columns[c].Right - kNear && ruleRight[c] < 0 &&
                    (c + 1 == columns.size() || x <= columns[c + 1].Left + kNear))
                    ruleRight[c] = x;
            }
            double lo = taken, hi = c + 1 < columns.size() ? columns[c + 1].Left : PageWidth;
            if (ruleLeft[c] >= 0)
                lo = std::max(lo, ruleLeft[c]);
            if (ruleRight[c] >= 0)
                hi = std::min(hi, ruleRight[c]);
            double left = columns[c].Left, right = columns[c].Right;
            for (const size_t k : columns[c].Items) {
                QRectF &room = rooms[k];
                room = sheet.Items[k].Kind == TSheetItem::PictureItem ? sheet.Items[k].Rect.normalized()
                                                                      : ReaderBox(sheet.Items[k], PageWidth);
                room.setLeft(std::max(room.left(), lo));
                room.setRight(std::max(std::min(room.right(), hi), room.left()));
                left = std::min(left, room.left());
                right = std::max(right, room.right());
            }
            columns[c].Left = std::max(left, lo);
            columns[c].Right = std::max(right, columns[c].Left);
            taken = std::max(columns[c].Right, ruleRight[c]);
        }
        // The cells: each column's, with empty cells between them, split
        // where a line runs down between the columns.
        double edge = 0;
        auto emptyTo = [&](double to) {
            for (const double x : downs)
                if (Twips(x) > Twips(edge) && Twips(x) < Twips(to)) {
                    row.Cells.push_back({edge, x});
                    edge = x;
                }
            if (Twips(to) > Twips(edge)) {
                row.Cells.push_back({edge, to});
                edge = to;
            }
        };
        for (size_t c = 0; c < columns.size(); ++c) {
            TColumn &column = columns[c];
            std::stable_sort(column.Items.begin(), column.Items.end(), [&](size_t a, size_t k) {
                return topOf(a) < topOf(k);
            });
            if (ruleLeft[c] >= 0 && Twips(ruleLeft[c]) >= Twips(edge))
                emptyTo(ruleLeft[c]);
            else if (column.Left - edge >= 0.5)
                emptyTo(column.Left);
            const double cellLeft = edge;
            // Every cell a twip wide at least: the edges only go on to the right.
            edge = std::max(column.Right, edge + 1.0);
            if (ruleRight[c] >= 0 && Twips(ruleRight[c]) > Twips(cellLeft) && ruleRight[c] >= edge - kNear)
                edge = ruleRight[c];
            row.Cells.push_back({cellLeft, edge, int(c)});
        }
        if (!downs.empty() && downs.back() > edge)
            emptyTo(downs.back());
        // The row holds the cells the sheet shows: none left of its first
        // column or line (the row stands in from the page's edge by as
        // much) and none right of its last, so a cell merged or text typed
        // at the row's end stays inside the table; a gap between columns
        // that no line bounds on both sides goes to the cell beside it.
        auto onRule = [&downs](double x) {
            return std::any_of(downs.begin(), downs.end(), [x](double d) { return std::abs(d - x) <= kNear; });
        };
        std::vector<TCell> &cells = row.Cells;
        while (cells.size() > 1 && cells.front().Column < 0 && !onRule(cells.front().Left))
            cells.erase(cells.begin());
        while (cells.size() > 1 && cells.back().Column < 0 && !onRule(cells.back().Right))
            cells.pop_back();
        for (size_t i = 0; i < cells.size();) {
            if (cells[i].Column < 0 && i > 0 && !onRule(cells[i].Left)) {
                cells[i - 1].Right = cells[i].Right;
                cells.erase(cells.begin() + std::ptrdiff_t(i));
            } else if (cells[i].Column < 0 && i + 1 < cells.size() && !onRule(cells[i].Right)) {
                cells[i + 1].Left = cells[i].Left;
                cells.erase(cells.begin() + std::ptrdiff_t(i));
            } else {
                ++i;
            }
        }
        row.Head = std::all_of(band.Items.begin(), band.Items.end(), [&sheet](size_t k) { return sheet.Items[k].TableHead; });

        // A row as tall as the band at least: it grows when the reader
        // needs more lines and keeps its height when it needs fewer, so
        // what follows stays where the sheet has it either way.
        if (band.Top - y >= 0.5)
            row.Space = band.Top - y;
        y = std::max(y, band.Top);
        double deepest = band.Bottom;
        for (const TColumn &column : columns) {
            double at = band.Top;
            for (const size_t k : column.Items)
                at = std::max(at, topOf(k)) + heightOf(k);
            deepest = std::max(deepest, at);
        }
        row.Deepest = deepest;
        y = deepest;
    }

    // Rows that touch make one table for the reader, as long as they reach
    // from the same left to the same right: a reader sets the texts of a
    // row that ends short of the rows below it in its table off to the
    // right (a caption above its wider strip). A table's head (the rows of
    // its column heads, and the room the sheet leaves below them) is marked
    // to repeat on each page the reader runs the table on to, when the rows
    // below are lengthened.
    auto sameReach = [](const TRow &a, const TRow &b) {
        return Twips(a.Cells.front().Left) == Twips(b.Cells.front().Left) &&
               Twips(a.Cells.back().Right) == Twips(b.Cells.back().Right);
    };
    constexpr double kHeadGap = 6; // the most room between a table's heads and its rows
    for (size_t b = 0; b < rows.size();) {
        if (!rows[b].Head) {
            ++b;
            continue;
        }
        size_t last = b;
        while (last + 1 < rows.size() && rows[last + 1].Head && rows[last + 1].Space < 0 && sameReach(rows[last], rows[last + 1]))
            ++last;
        const size_t next = last + 1;
        const bool heads = next < rows.size() && !rows[next].Head && rows[next].Space < kHeadGap && sameReach(rows[last], rows[next]);
        for (size_t r = b; r <= last; ++r)
            rows[r].Head = heads;
        rows[b].FirstHead = heads;
        if (heads && rows[next].Space >= 0) {
            rows[last].RoomBelow = rows[next].Space;
            rows[next].Space = -1;
        }
        b = next;
    }
    // A table with heads is one table from its heads to its last row, so a
    // reader repeats them over all the rows however they are lengthened: its
    // heads begin it, and the row below its first head is one cell across
    // the table (the room the sheet leaves below the heads, or a twip of the
    // first head's height). LibreOffice, opening a document, first deals the
    // rows of a long table out to pages by a guess (as many rows a page as
    // its guess of paragraphs a page, about 20 to 50, over the cells of the
    // table's second row: two rows of 14 cells), then draws the pages' rows
    // back onto the page as it lays them out, and stops after drawing back
    // 21 pages' worth: a table of 50 rows of 14 cells broke to a new page
    // after its 42nd row, two thirds down the sheet. A second row of one cell
    // makes the guess as many rows a page as paragraphs. A long
    // table without heads, whose rows no reader repeats anything over, is
    // ended every few rows instead: a paragraph of one twip, and the row after
    // it a twip shorter, so the rows below stay where they were. The same
    // paragraph ends a table where the rows' reach changes.
    constexpr int kRowsATable = 10;
    int rowsInTable = 0;  // rows in a row since the last paragraph
    bool headed = false;  // whether the table the rows are in begins with heads
    for (size_t b = 0; b < rows.size(); ++b) {
        TRow &row = rows[b];
        if (row.Space >= 0) {
            rowsInTable = 0;
        } else if (b > 0 && (!sameReach(rows[b - 1], row) || row.FirstHead ||
                             (rowsInTable >= kRowsATable && !rows[b - 1].Head && !headed))) {
            row.Lowered = true;
            rowsInTable = 0;
        }
        if (rowsInTable == 0)
            headed = row.FirstHead;
        ++rowsInTable;
    }

    // The lines along the cells' edges become the cells' borders: a line
    // down the sheet where it runs down touching rows from the first's top
    // to the last's bottom, each with a cell's edge on it; a line across
    // where it runs along the top or the bottom of a row from one cell's
    // edge to another's. Each cell on either side of the line carries it,
    // so a row inserted or deleted beside it leaves the line in place.
    auto cellAt = [](const TRow &row, double x, bool leftEdge) -> int {
        for (size_t i = 0; i < row.Cells.size(); ++i)
            if (std::abs((leftEdge ? row.Cells[i].Left : row.Cells[i].Right) - x) <= kNear)
                return int(i);
        return -1;
    };
    for (size_t n = 0; n < rules.size(); ++n) {
        TRule &rule = rules[n];
        if (rule.Vertical) {
            size_t first = 0;
            while (first < rows.size() && std::abs(rows[first].Band->Top - rule.From) > kNear)
                ++first;
            size_t last = first;
            while (last < rows.size() && std::abs(rows[last].Band->Bottom - rule.To) > kNear && last + 1 < rows.size() &&
                   rows[last + 1].Space < 0)
                ++last;
            if (last >= rows.size() || std::abs(rows[last].Band->Bottom - rule.To) > kNear)
                continue;
            bool everyRow = true;
            for (size_t r = first; r <= last && everyRow; ++r)
                everyRow = cellAt(rows[r], rule.At, true) >= 0 || cellAt(rows[r], rule.At, false) >= 0;
            if (!everyRow)
                continue;
            for (size_t r = first; r <= last; ++r) {
                if (const int right = cellAt(rows[r], rule.At, true); right >= 0)
                    rows[r].Cells[size_t(right)].Border[0] = int(n);
                if (const int left = cellAt(rows[r], rule.At, false); left >= 0)
                    rows[r].Cells[size_t(left)].Border[2] = int(n);
            }
            rule.Taken = true;
        } else {
            for (const bool top : {true, false})
                for (TRow &row : rows) {
                    // Where a long table is ended, the row below stands a
                    // twip lower: the line on its top is drawn a twip below
                    // the one on the row above, within the line's width.
                    if (std::abs((top ? row.Band->Top : row.Band->Bottom) - rule.At) > kNear)
                        continue;
                    const int from = cellAt(row, rule.From, true), to = cellAt(row, rule.To, false);
                    if (from < 0 || to < from)
                        continue;
                    for (int i = from; i <= to; ++i)
                        row.Cells[size_t(i)].Border[top ? 1 : 3] = int(n);
                    rule.Taken = true;
                }
        }
    }

    QByteArray out = Space(kAnchor, RtfDrawings(sheet, rules, pictures));
    for (size_t b = 0; b < rows.size(); ++b) {
        const TRow &row = rows[b];
        const TBand &band = *row.Band;
        if (row.Space >= 0)
            out += Space(row.Space);
        else if (row.Lowered)
            out += Space(0);
        // A reader sets the bottom border of a table's last row below the
        // height it is given; between two rows it draws the line once, within
        // the height of the row below.
        const bool last = b + 1 == rows.size() || rows[b + 1].Space >= 0 || rows[b + 1].Lowered;
        // A row of pictures alone (a fragment's strip) keeps the sheet's
        // height exactly: the reader would add its frame's line and a
        // sliver of a line under the picture, and the rows below would creep
        // down. Rows with texts grow as their texts need.
        const bool pictureRow = std::all_of(band.Items.begin(), band.Items.end(), [&sheet](size_t k) {
            return sheet.Items[k].Kind == TSheetItem::PictureItem;
        });
        int bottomBorder = 0;
        for (const TCell &cell : row.Cells)
            if (last && cell.Border[3] >= 0)
                bottomBorder = std::max(bottomBorder, std::max(1, Twips(sheet.Items[rules[size_t(cell.Border[3])].Item].PenWidth)));
        // The one cell below a table's first head: the room below the heads
        // where the head is one row and the sheet leaves room, else a twip of
        // the head's own height.
        const bool roomOfHead = row.FirstHead && b + 1 < rows.size() && !rows[b + 1].Head && row.RoomBelow > 0;
        const int cellBelow = !row.FirstHead ? 0 : roomOfHead ? std::max(1, Twips(row.RoomBelow)) : 1;
        const int rowHeight = std::max(1, Twips(band.Bottom - band.Top) - (row.Lowered ? 1 : 0) - bottomBorder -
                                              (row.FirstHead && !roomOfHead ? 1 : 0));
        // The row's own settings, from where its first cell begins.
        const QByteArray rowFormat = "\\trowd\\trgaph0\\trleft" + Number(Twips(row.Cells.front().Left)) +
                                     "\\trpaddl0\\trpaddr0\\trpaddt0\\trpaddb0\\trpaddfl3\\trpaddfr3\\trpaddft3\\trpaddfb3" +
                                     (row.Head ? "\\trhdr" : "");
        QByteArray head = rowFormat + "\\trrh" + QByteArray(pictureRow ? "-" : "") + Number(rowHeight);
        // A cell's border on one of its sides: the line of the sheet's rule `n`.
        auto border = [&](int side, int n) -> QByteArray {
            static const char *const kSides[4] = {"\\clbrdrl", "\\clbrdrt", "\\clbrdrr", "\\clbrdrb"};
            if (n < 0)
                return {};
            const TSheetItem &line = sheet.Items[rules[size_t(n)].Item];
            QByteArray out = QByteArray(kSides[side]) + "\\brdrs\\brdrw" + Number(std::max(1, Twips(line.PenWidth)));
            if (const int colour = Colour(line.Color); colour > 0)
                out += "\\brdrcf" + Number(colour);
            return out;
        };
        // The line under the first head is the row below's, on its top: the
        // head's own bottom border would be drawn a cell below's height
        // above it, a doubled line under the head in every reader.
        auto belowCarries = [&](int n) {
            return cellBelow > 0 && n >= 0 &&
                   std::any_of(rows[b + 1].Cells.begin(), rows[b + 1].Cells.end(),
                               [n](const TCell &c) { return c.Border[1] == n; });
        };
        QByteArray cells;
        for (const TCell &cell : row.Cells) {
            for (int side = 0; side < 4; ++side)
                head += border(side, side == 3 && belowCarries(cell.Border[3]) ? -1 : cell.Border[side]);
            head += "\\cellx" + Number(Twips(cell.Right));
            if (cell.Column < 0) {
                cells += "\\pard\\plain\\intbl\\fs2\\cell\n";
                continue;
            }
            const TColumn &column = row.Columns[size_t(cell.Column)];
            double at = band.Top;
            for (const size_t k : column.Items) {
                const TSheetItem &item = sheet.Items[k];
                const double itemTop = topOf(k);
                QByteArray text = item.Kind == TSheetItem::PictureItem
                                      ? Picture(pictures.Images[k], rooms[k], cell.Left, itemTop - at,
                                                k == column.Items.front() ? rowHeight : std::numeric_limits<int>::max() / 2)
                                      : Text(item, rooms[k], cell.Left, cell.Right, itemTop - at);
                // The cell's last paragraph is closed by the cell itself.
                if (k == column.Items.back())
                    text.chop(QByteArrayLiteral("\\par\n").size());
                cells += text;
                at = std::max(at, itemTop) + heightOf(k);
            }
            cells += "\\cell\n";
        }
        out += head + "\n" + cells + "\\row\n";
        // The one cell below the first head, across the table, exactly as
        // tall, with the table's outer lines where they run on past it (on
        // the head and on the row below).
        if (cellBelow > 0) {
            const TRow &below = rows[b + 1];
            const int leftLine = below.Cells.front().Border[0] >= 0 ? row.Cells.front().Border[0] : -1;
            const int rightLine = below.Cells.back().Border[2] >= 0 ? row.Cells.back().Border[2] : -1;
            out += rowFormat + "\\trrh-" + Number(cellBelow) + border(0, leftLine) + border(2, rightLine) + "\\cellx" +
                   Number(Twips(row.Cells.back().Right)) + "\n\\pard\\plain\\intbl\\fs2\\sl-" + Number(cellBelow) +
                   "\\slmult0\\cell\n\\row\n";
        }
        // The room the sheet leaves between a table's heads of more than a
        // row and its rows: a row of the last head's cells, without lines,
        // exactly as tall.
        if (row.RoomBelow > 0 && !roomOfHead) {
            QByteArray room = rowFormat + "\\trrh-" + Number(std::max(1, Twips(row.RoomBelow)));
            for (const TCell &cell : row.Cells)
                room += "\\cellx" + Number(Twips(cell.Right));
            out += room + "\n";
            for (size_t c = 0; c < row.Cells.size(); ++c)
                out += "\\pard\\plain\\intbl\\fs2\\cell\n";
            out += "\\row\n";
        }
    }
    return out;
}

} // namespace

bool ExportRtf(const TPreparedPages &pages, const QString &path, const QString &creator, QString *error)
{
    TRtfDocument document;
    QByteArray body;
    for (int i = 0; i < pages.GetCount(); ++i) {
        if (i > 0)
            body += "\\sect\\sectd\\sbkpage\n";
        body += document.Sheet(pages.Sheet(i));
    }
    // The fonts the sheets name, each by its own name; a document without
    // texts names the report's usual one.
    if (document.Fonts.empty())
        document.Fonts.emplace(QStringLiteral("Arial"), 0);
    std::vector<QString> families(document.Fonts.size());
    for (const auto &[family, index] : document.Fonts)
        families[size_t(index)] = family;
    // Each with the kind of face it is, for a reader that has not got it.
    static const char *const kFontKinds[] = {"\\fswiss", "\\froman", "\\fmodern"};
    QByteArray fonts = "{\\fonttbl";
    for (size_t f = 0; f < families.size(); ++f)
        fonts += "{\\f" + Number(qint64(f)) + kFontKinds[int(DocWriters::GenericFamily(families[f]))] + "\\fcharset204 " +
                 RtfEscape(families[f]) + ";}";
    fonts += "}\n";
    QByteArray table = "{\\colortbl;";
    for (const QRgb c : document.Colours)
        table += "\\red" + Number(qRed(c)) + "\\green" + Number(qGreen(c)) + "\\blue" + Number(qBlue(c)) + ";";
    table += "}\n";
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1" + fonts + table + "{\\info{\\author " +
                           RtfEscape(creator) + "}}\n\\paperw11906\\paperh16838\\margl0\\margr0\\margt0\\margb0\n" +
                           body + "}\n";
    return AtomicSave::WriteFile(path, rtf, error);
}

} // namespace Report
