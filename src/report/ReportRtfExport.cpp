// The RTF writer of the export: each sheet a section of its own. An RTF is
// there to be edited, and a word processor breaks lines with its own
// measure of the glyphs: the texts are paragraphs in the flow of the page
// (one for each paragraph typed), each band of texts a table row as tall as
// the sheet has it at least, which grows when the reader needs more lines,
// so a text never runs under what follows it. Pictures, lines and frames
// are drawings placed on the page, in front of the text.
#include "ReportExport.h"

#include "ReportDocWriters.h"
#include "ReportSheet.h"
#include "Common/AtomicSave.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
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

// A picture (type 75) stretched over its rectangle, without a line of its
// own, behind the text: the sheet's frames round it and the texts on it
// are drawn over it, as the preview draws them.
QByteArray RtfPictureShape(const TSheetItem &item, const QImage &image, int z)
{
    const QByteArray pict = "{\\pict\\pngblip\\picw" + Number(image.width()) + "\\pich" + Number(image.height()) +
                            "\\picwgoal" + Number(Twips(item.Rect.width())) + "\\pichgoal" +
                            Number(Twips(item.Rect.height())) + "\n" + DocWriters::PngFile(image).toHex() + "}";
    return RtfShape(75, item.Rect, z, ShapeProperty("fLine", "0") + ShapeProperty("pib", pict), true) + "\n";
}

// The sheet's pictures, then its lines and frames over them, as the
// preview draws them.
QByteArray RtfDrawings(const TSheet &sheet)
{
    QByteArray shapes;
    int z = 0;
    for (const TSheetItem &item : sheet.Items)
        if (item.Kind == TSheetItem::PictureItem) {
            const QImage image = ItemPicture(item);
            if (!image.isNull())
                shapes += RtfPictureShape(item, image, z++);
        }
    for (const TSheetItem &item : sheet.Items) {
        if (item.Kind == TSheetItem::LineItem) {
            const QLineF &l = item.LineGeometry;
            const bool rising = (l.dx() > 0) != (l.dy() > 0) && l.dx() != 0 && l.dy() != 0;
            shapes += RtfLineShape(20, QRectF(l.p1(), l.p2()), rising, item.Color, item.PenWidth, z++);
        } else if (item.Kind == TSheetItem::FrameItem) {
            shapes += RtfLineShape(1, item.Rect, false, item.Color, item.PenWidth, z++);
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

    // Room of `height` in the flow: an empty paragraph of that exact height.
    static QByteArray Space(double height, const QByteArray &drawings = {})
    {
        return "\\pard\\plain\\fs2\\sl-" + Number(std::max(1, Twips(height))) + "\\slmult0 " + drawings + "\\par\n";
    }

    QByteArray Sheet(const TSheet &sheet);
};

QByteArray TRtfDocument::Sheet(const TSheet &sheet)
{
    PageWidth = sheet.Size.width();
    // The drawings hang on the sheet's first paragraph, which takes the
    // least room a paragraph can: placed by the page, they stay on the
    // sheet's own page whatever the texts do.
    constexpr double kAnchor = 1.0;
    QByteArray out = Space(kAnchor, RtfDrawings(sheet));
    double y = kAnchor; // how far down the flow has come, as the sheet measures
    int rowsInTable = 0; // rows in a row since the last paragraph
    const std::vector<TBand> bands = DocWriters::Bands(sheet, [](const TSheetItem &item) {
        return item.Kind == TSheetItem::TextItem && !ItemPlainText(item).isEmpty();
    });
    for (const TBand &band : bands) {
        // The columns as the sheet has them; then each text's room in the
        // reader, widened no further than the columns beside it.
        std::vector<TColumn> columns = DocWriters::Columns(sheet, band);
        std::vector<QRectF> rooms(sheet.Items.size());
        double taken = 0; // the right edge of the column before
        for (size_t c = 0; c < columns.size(); ++c) {
            const double lo = taken, hi = c + 1 < columns.size() ? columns[c + 1].Left : PageWidth;
            double left = columns[c].Left, right = columns[c].Right;
            for (const size_t k : columns[c].Items) {
                QRectF &room = rooms[k];
                room = ReaderBox(sheet.Items[k], PageWidth);
                room.setLeft(std::max(room.left(), lo));
                room.setRight(std::max(std::min(room.right(), hi), room.left()));
                left = std::min(left, room.left());
                right = std::max(right, room.right());
            }
            columns[c].Left = std::max(left, lo);
            columns[c].Right = std::max(right, columns[c].Left);
            taken = columns[c].Right;
        }
        auto topDown = [&](TColumn &column) {
            std::stable_sort(column.Items.begin(), column.Items.end(), [&](size_t a, size_t b) {
                return DocWriters::TextTop(sheet.Items[a]) < DocWriters::TextTop(sheet.Items[b]);
            });
        };
        // A table row of one cell for each column, with empty cells
        // between them, as tall as the band at least: it grows when the
        // reader needs more lines and keeps its height when it needs fewer,
        // so what follows stays where the sheet has it either way.
        // Rows that touch make one table for the reader. LibreOffice gives
        // up laying a long table of many cells out before the page is full
        // (a table of 50 rows of 14 cells, a full sheet of measurements,
        // breaks to a new page two thirds down): every few rows a paragraph
        // of one twip ends the table, and the row after it is a twip shorter,
        // so the rows below stay where they were.
        constexpr int kRowsATable = 10;
        int lowered = 0;
        if (band.Top - y >= 0.5) {
            out += Space(band.Top - y);
            rowsInTable = 0;
        } else if (rowsInTable == kRowsATable) {
            out += Space(0);
            lowered = 1;
            rowsInTable = 0;
        }
        ++rowsInTable;
        y = std::max(y, band.Top);
        QByteArray row = "\\trowd\\trgaph0\\trleft0\\trpaddl0\\trpaddr0\\trpaddt0\\trpaddb0\\trpaddfl3\\trpaddfr3"
                         "\\trpaddft3\\trpaddfb3\\trrh" +
                         Number(std::max(1, Twips(band.Bottom - band.Top) - lowered));
        QByteArray cells;
        double edge = 0, deepest = band.Bottom;
        for (TColumn &column : columns) {
            topDown(column);
            if (column.Left - edge >= 0.5) {
                row += "\\cellx" + Number(Twips(column.Left));
                cells += "\\pard\\plain\\intbl\\fs2\\cell\n";
                edge = column.Left;
            }
            const double cellLeft = edge;
            // Every cell a twip wide at least: the edges only go on to the right.
            edge = std::max(column.Right, edge + 1.0);
            row += "\\cellx" + Number(Twips(edge));
            double at = band.Top;
            for (const size_t k : column.Items) {
                const TSheetItem &item = sheet.Items[k];
                const double top = DocWriters::TextTop(item);
                QByteArray text = Text(item, rooms[k], cellLeft, edge, top - at);
                // The cell's last paragraph is closed by the cell itself.
                if (k == column.Items.back())
                    text.chop(QByteArrayLiteral("\\par\n").size());
                cells += text;
                at = std::max(at, top) + DocWriters::TextHeight(item);
            }
            cells += "\\cell\n";
            deepest = std::max(deepest, at);
        }
        out += row + "\n" + cells + "\\row\n";
        y = deepest;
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
    QByteArray fonts = "{\\fonttbl";
    for (size_t f = 0; f < families.size(); ++f)
        fonts += "{\\f" + Number(qint64(f)) + "\\fnil\\fcharset204 " + RtfEscape(families[f]) + ";}";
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
