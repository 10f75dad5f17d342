// The RTF writer of the export: texts, pictures, lines and frames of each
// sheet in a section of their own.
#include "ReportExport.h"

#include "ReportDocWriters.h"
#include "ReportSheet.h"
#include "Common/AtomicSave.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Report {

namespace {

// 1/96 inch = 15 twips.
int Twips(double units)
{
    return static_cast<int>(units * 15.0 + 0.5);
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
            out += "\\u" + QByteArray::number(static_cast<short>(u)) + "?";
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

QByteArray RtfFrame(const QRectF &r)
{
    return "\\pard\\plain\\pvpg\\phpg\\posx" + QByteArray::number(Twips(r.left())) + "\\posy" +
           QByteArray::number(Twips(r.top())) + "\\absw" + QByteArray::number(Twips(r.width())) + "\\absh-" +
           QByteArray::number(Twips(r.height()));
}

// A line or a frame as a drawing shape placed on the page: a straight line
// (type 20) from one corner of `box` to the other, or a rectangle (type 1)
// round it, unfilled, in front of the text.
QByteArray RtfShape(int type, const QRectF &box, bool flipV, const QColor &color, double penWidth, int z)
{
    const QRectF r = box.normalized();
    const int colour = color.red() + (color.green() << 8) + (color.blue() << 16);
    auto prop = [](const char *name, qint64 value) {
        return "{\\sp{\\sn " + QByteArray(name) + "}{\\sv " + QByteArray::number(value) + "}}";
    };
    return "{\\shp{\\*\\shpinst\\shpleft" + QByteArray::number(Twips(r.left())) + "\\shptop" +
           QByteArray::number(Twips(r.top())) + "\\shpright" + QByteArray::number(Twips(r.right())) +
           "\\shpbottom" + QByteArray::number(Twips(r.bottom())) +
           "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt0\\shpz" +
           QByteArray::number(z) + prop("shapeType", type) + prop("posrelh", 1) + prop("posrelv", 1) +
           prop("fFlipH", 0) + prop("fFlipV", flipV ? 1 : 0) + prop("fFilled", 0) + prop("lineColor", colour) +
           prop("lineWidth", qRound64(penWidth * 9525)) + "}}";
}

// Which sides of a picture a line or a frame of the sheet runs along (bits
// 1 left, 2 top, 4 right, 8 bottom; 0 for none): such a line is the
// picture's own border, since readers draw a picture over the shapes at its
// edges.
unsigned PictureSides(const TSheetItem &picture, const TSheetItem &item)
{
    constexpr double near = 0.5;
    const QRectF p = picture.Rect.normalized();
    auto same = [](double a, double b) { return std::abs(a - b) <= near; };
    if (item.Kind == TSheetItem::FrameItem) {
        const QRectF r = item.Rect.normalized();
        return same(r.left(), p.left()) && same(r.top(), p.top()) && same(r.right(), p.right()) &&
                       same(r.bottom(), p.bottom())
                   ? 15u
                   : 0u;
    }
    if (item.Kind != TSheetItem::LineItem)
        return 0;
    const QRectF l = QRectF(item.LineGeometry.p1(), item.LineGeometry.p2()).normalized();
    const bool spansX = same(l.left(), p.left()) && same(l.right(), p.right());
    const bool spansY = same(l.top(), p.top()) && same(l.bottom(), p.bottom());
    if (l.height() <= near && spansX)
        return same(l.top(), p.top()) ? 2u : same(l.top(), p.bottom()) ? 8u : 0u;
    if (l.width() <= near && spansY)
        return same(l.left(), p.left()) ? 1u : same(l.left(), p.right()) ? 4u : 0u;
    return 0;
}

// The lines and frames of a sheet split between the pictures' own borders
// and free-standing shapes.
struct TRtfLines {
    std::vector<unsigned> Sides;      // per item: a picture's bordered sides
    std::vector<double> Widths;       // per item: a picture's border width
    std::vector<bool> PictureBorder; // per item: a line drawn as a picture's border
};

TRtfLines SplitLines(const TSheet &sheet)
{
    const size_t n = sheet.Items.size();
    TRtfLines out{std::vector<unsigned>(n, 0), std::vector<double>(n, 1.0), std::vector<bool>(n, false)};
    for (size_t i = 0; i < n; ++i) {
        const TSheetItem &item = sheet.Items[i];
        if (item.Kind != TSheetItem::LineItem && item.Kind != TSheetItem::FrameItem)
            continue;
        for (size_t k = 0; k < n; ++k) {
            if (sheet.Items[k].Kind != TSheetItem::PictureItem)
                continue;
            if (const unsigned sides = PictureSides(sheet.Items[k], item)) {
                out.Sides[k] |= sides;
                out.Widths[k] = std::max(out.Widths[k], item.PenWidth);
                out.PictureBorder[i] = true;
                break;
            }
        }
    }
    return out;
}

QByteArray RtfBorders(unsigned sides, double penWidth)
{
    QByteArray out;
    const QByteArray style = "\\brdrs\\brdrw" + QByteArray::number(std::clamp(Twips(penWidth), 1, 75));
    const char *const names[4] = {"\\brdrl", "\\brdrt", "\\brdrr", "\\brdrb"};
    for (int k = 0; k < 4; ++k)
        if (sides & (1u << k))
            out += names[k] + style;
    return out;
}

// The sheet's other lines and frames, drawn as the preview draws them: all
// of them anchored to one empty paragraph after the sheet's texts and
// pictures (ahead of them, readers give the paragraph a page of its own).
QByteArray RtfShapes(const TSheet &sheet, const TRtfLines &lines)
{
    QByteArray shapes;
    int z = 0;
    for (size_t i = 0; i < sheet.Items.size(); ++i) {
        const TSheetItem &item = sheet.Items[i];
        if (lines.PictureBorder[i])
            continue;
        if (item.Kind == TSheetItem::LineItem) {
            const QLineF &l = item.LineGeometry;
            const bool rising = (l.dx() > 0) != (l.dy() > 0) && l.dx() != 0 && l.dy() != 0;
            shapes += RtfShape(20, QRectF(l.p1(), l.p2()), rising, item.Color, item.PenWidth, z++);
        } else if (item.Kind == TSheetItem::FrameItem) {
            shapes += RtfShape(1, item.Rect, false, item.Color, item.PenWidth, z++);
        }
    }
    if (shapes.isEmpty())
        return shapes;
    return "\\pard\\plain\\fs2 " + shapes + "\\par\n";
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

// A text's paragraph: its frame, alignment, font and runs. `colour` is the
// text's entry in the colour table, 0 for the default black.
QByteArray RtfText(const TSheetItem &item, int colour)
{
    // Readers draw a text's frame over the lines along its edges: it stands
    // a pixel inside them.
    const QRectF &rect = item.Rect;
    QRectF box = rect.width() > 2 && rect.height() > 2 ? rect.adjusted(1, 1, -1, -1) : rect;
    const bool wrap = item.Flags & Qt::TextWordWrap;
    const std::vector<TRunLine> lines = LayoutRuns(ItemRuns(item), item.Font, wrap ? rect.width() : -1);
    const double lineHeight = UnitFontMetrics(item.Font).height();
    // A frame sets its text at its top: a text centred or set at the bottom
    // of its rectangle, as the sheet shows it, gets a frame that begins
    // where its lines begin. A reader's lines may be a little taller than
    // the sheet's, so the frame keeps its bottom.
    if (item.Flags & (Qt::AlignVCenter | Qt::AlignBottom)) {
        const double spare = box.height() - lineHeight * double(lines.size());
        if (spare > 0)
            box.setTop(box.top() + ((item.Flags & Qt::AlignBottom) ? spare : spare / 2));
    }
    // A text broken into lines goes to the reader in the sheet's lines, each
    // ended by a break of its own, at the sheet's line spacing: the frame's
    // height holds them all. The reader measures a line a little otherwise
    // than the sheet does; where it would find a line too wide for the
    // frame, the frame grows on the side the text does not keep to, so that
    // the reader has no line of its own to break.
    double widest = 0; // the widest line as the reader measures it
    if (wrap) {
        QFont boldFont = item.Font;
        boldFont.setBold(true);
        for (const TRunLine &line : lines) {
            double width = line.Width;
            for (const TRunPiece &piece : line.Pieces)
                width += DesignWidth(piece.Bold ? boldFont : item.Font, piece.Text) - piece.Width;
            widest = std::max(widest, width);
        }
    }
    if (const double spare = widest * 1.01 + 2 - box.width(); spare > 0) {
        if (item.Flags & Qt::AlignRight)
            box.setLeft(box.left() - spare);
        else if (item.Flags & Qt::AlignHCenter)
            box.adjust(-spare / 2, 0, spare / 2, 0);
        else
            box.setRight(box.right() + spare);
    }
    QByteArray out = RtfFrame(box) +
                     RtfAlign(item.Flags) + "\\f0\\fs" + QByteArray::number(qRound(item.Font.pointSizeF() * 2));
    if (lines.size() > 1)
        out += "\\sl-" + QByteArray::number(static_cast<int>(lineHeight * 15.0)) + "\\slmult0";
    // Tab stops as the sheet has them, from the line's start on.
    bool tabs = false;
    for (const TRunLine &line : lines)
        tabs = tabs || line.Text.contains(QLatin1Char('\t'));
    if (tabs) {
        const double stop = TabStopWidth(item.Font);
        for (int k = 1; k * stop < rect.width() + stop; ++k)
            out += "\\tx" + QByteArray::number(Twips(k * stop));
    }
    if (item.Font.italic())
        out += "\\i";
    if (item.Font.underline())
        out += "\\ul";
    if (colour > 0)
        out += "\\cf" + QByteArray::number(colour);
    out += ' ';
    for (size_t k = 0; k < lines.size(); ++k) {
        if (k > 0)
            out += "\\line ";
        for (const TTextRun &run : lines[k].Runs)
            out += run.Bold ? "{\\b " + RtfEscape(run.Text) + "}" : "{" + RtfEscape(run.Text) + "}";
    }
    return out + "\\par\n";
}

QByteArray RtfPicture(const TSheetItem &item, const QImage &image, unsigned sides, double penWidth)
{
    return RtfFrame(item.Rect) + RtfBorders(sides, penWidth) + " {\\pict\\pngblip\\picw" +
           QByteArray::number(image.width()) + "\\pich" + QByteArray::number(image.height()) + "\\picwgoal" +
           QByteArray::number(Twips(item.Rect.width())) + "\\pichgoal" + QByteArray::number(Twips(item.Rect.height())) +
           "\n" + DocWriters::PngFile(image).toHex() + "}\\par\n";
}

} // namespace

bool ExportRtf(const TPreparedPages &pages, const QString &path, const QString &creator, QString *error)
{
    // Texts in another colour than black (a grey note) take an entry of the
    // colour table, which goes ahead of the body once all are known.
    std::vector<QRgb> colours;
    auto colourIndex = [&](const QColor &c) {
        if (c.rgb() == qRgb(0, 0, 0))
            return 0;
        const auto at = std::find(colours.begin(), colours.end(), c.rgb());
        if (at != colours.end())
            return int(at - colours.begin()) + 1;
        colours.push_back(c.rgb());
        return int(colours.size());
    };
    QByteArray body;
    for (int i = 0; i < pages.GetCount(); ++i) {
        if (i > 0)
            body += "\\pard\\plain\\sect\\sectd\\sbkpage\n";
        const TSheet &sheet = pages.Sheet(i);
        const TRtfLines lines = SplitLines(sheet);
        for (size_t k = 0; k < sheet.Items.size(); ++k) {
            const TSheetItem &item = sheet.Items[k];
            if (item.Kind == TSheetItem::TextItem) {
                body += RtfText(item, colourIndex(item.Color));
            } else if (item.Kind == TSheetItem::PictureItem) {
                const QImage image = ItemPicture(item);
                if (!image.isNull())
                    body += RtfPicture(item, image, lines.Sides[k], lines.Widths[k]);
            }
        }
        body += RtfShapes(sheet, lines);
    }
    QByteArray table = "{\\colortbl;";
    for (const QRgb c : colours)
        table += "\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c)) + "\\blue" +
                 QByteArray::number(qBlue(c)) + ";";
    table += "}\n";
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\n" +
                           table + "{\\info{\\author " + RtfEscape(creator) +
                           "}}\n\\paperw11906\\paperh16838\\margl0\\margr0\\margt0\\margb0\n" + body + "}\n";
    return AtomicSave::WriteFile(path, rtf, error);
}


} // namespace Report
