// The document writers of the export: RTF and HTML written here, the
// spreadsheet through libxlsxwriter. Texts go to their places on the sheet,
// pictures are embedded.
#include "ReportExport.h"

#include "ReportSheet.h"
#include "Common/AtomicSave.h"
#include "platform/SystemErrorText.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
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

// A two-colour picture with its white left clear, so that what a
// spreadsheet reader draws under it (a frame at its edge) shows through as
// on the sheet; other pictures as they are.
QImage WhiteClear(QImage image)
{
    if (image.depth() != 1)
        return image;
    QList<QRgb> colours = image.colorTable();
    for (QRgb &c : colours)
        if (qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255)
            c = qRgba(255, 255, 255, 0);
    image.setColorTable(colours);
    return image;
}

// A one-bit picture is written one bit a pixel.
QByteArray PngBytes(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The resolution a PNG of the image states (Qt writes it from the image's
// dots per metre).
double StatedDpi(int dotsPerMeter)
{
    return dotsPerMeter > 0 ? dotsPerMeter * 0.0254 : kUnitsPerInch;
}

QString CssAlign(int flags)
{
    if (flags & Qt::AlignRight)
        return QStringLiteral("right");
    if (flags & Qt::AlignHCenter)
        return QStringLiteral("center");
    return QStringLiteral("left");
}

QString Px(double v)
{
    return QString::number(v, 'f', 1) + QStringLiteral("px");
}

QString HtmlRuns(const TSheetItem &item)
{
    QString out;
    for (const TTextRun &r : ItemRuns(item)) {
        if (r.Break)
            out += QStringLiteral("<br>");
        else if (r.Bold)
            out += QStringLiteral("<b>") + r.Text.toHtmlEscaped() + QStringLiteral("</b>");
        else
            out += r.Text.toHtmlEscaped();
    }
    return out;
}

// A cell text that is a plain number ("125", "-3", "0,25", "12.5"): its
// value and decimals. Leading zeros ("007") mark a code, kept as text, as are
// times, dates and anything with a unit.
bool CellNumber(const QString &text, double &value, int &decimals)
{
    static const QRegularExpression number(QStringLiteral("^-?(0|[1-9]\\d{0,14})([.,](\\d{1,9}))?$"));
    const QRegularExpressionMatch m = number.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    bool ok = false;
    value = QString(text.trimmed()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    decimals = int(m.captured(3).size());
    return ok;
}

} // namespace

namespace {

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
           "\n" + PngBytes(image).toHex() + "}\\par\n";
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

bool ExportHtml(const TPreparedPages &pages, const QString &path, const QString &title, QString *error)
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
                   title.toHtmlEscaped() +
                   QStringLiteral("</title>\n<style>.sheet{position:relative;margin:8px auto;border:1px solid #bbb;"
                                  "page-break-after:always;overflow:hidden}"
                                  ".t{position:absolute;white-space:pre-wrap;overflow:hidden;margin:0}"
                                  ".p,.l{position:absolute}</style></head>\n<body>\n");
    for (int i = 0; i < pages.GetCount(); ++i) {
        const TSheet &sheet = pages.Sheet(i);
        html += QStringLiteral("<div class=\"sheet\" style=\"width:%1;height:%2\">\n")
                    .arg(Px(sheet.Size.width()), Px(sheet.Size.height()));
        for (const TSheetItem &item : sheet.Items) {
            const QRectF &r = item.Rect;
            const QString box = QStringLiteral("left:%1;top:%2;width:%3;height:%4")
                                    .arg(Px(r.left()), Px(r.top()), Px(r.width()), Px(r.height()));
            if (item.Kind == TSheetItem::TextItem) {
                html += QStringLiteral("<div class=\"t\" style=\"%1;font-family:'%2';font-size:%3pt;text-align:%4%5\">")
                            .arg(box, item.Font.family().toHtmlEscaped(), QString::number(item.Font.pointSizeF()),
                                 CssAlign(item.Flags),
                                 item.Font.bold() ? QStringLiteral(";font-weight:bold") : QString()) +
                        HtmlRuns(item) + QStringLiteral("</div>\n");
            } else if (item.Kind == TSheetItem::PictureItem) {
                const QImage image = ItemPicture(item);
                if (image.isNull())
                    continue;
                // A two-colour strip packs eight pixels a byte in a PNG; a
                // GIF would spend a byte on each before compressing.
                const bool twoColour = image.depth() == 1;
                const QByteArray bytes = twoColour ? PngBytes(image) : EncodeGif(image);
                html += QStringLiteral("<img class=\"p\" style=\"%1\" src=\"data:image/%2;base64,%3\" alt=\"\">\n")
                            .arg(box, twoColour ? QStringLiteral("png") : QStringLiteral("gif"),
                                 QString::fromLatin1(bytes.toBase64()));
            } else if (item.Kind == TSheetItem::LineItem) {
                const QLineF &l = item.LineGeometry;
                const QRectF lr = QRectF(l.p1(), l.p2()).normalized();
                html += QStringLiteral("<div class=\"l\" style=\"left:%1;top:%2;width:%3;height:%4;"
                                       "border-top:%5 solid black\"></div>\n")
                            .arg(Px(lr.left()), Px(lr.top()), Px(lr.width()), Px(lr.height()), Px(item.PenWidth));
            } else if (item.Kind == TSheetItem::FrameItem) {
                html += QStringLiteral("<div class=\"l\" style=\"%1;border:1px solid black\"></div>\n").arg(box);
            }
        }
        html += QStringLiteral("</div>\n");
    }
    html += QStringLiteral("</body></html>\n");
    return AtomicSave::WriteFile(path, html.toUtf8(), error);
}

namespace {

// Excel refuses rows taller than 409 points (545 pixels): a longer stretch
// of a sheet is cut into equal rows below that.
constexpr int kLongestRow = 500;
constexpr int kDefaultRowPixels = 20;

// The whole-pixel places where rows or columns meet: every cut given, and
// more inside any stretch longer than `longest`.
std::vector<int> GridEdges(const std::set<int> &cuts, int longest)
{
    std::vector<int> edges;
    for (const int cut : cuts) {
        if (!edges.empty() && cut - edges.back() > longest) {
            const int from = edges.back(), pieces = (cut - from + longest - 1) / longest;
            for (int k = 1; k < pieces; ++k)
                edges.push_back(from + (cut - from) * k / pieces);
        }
        edges.push_back(cut);
    }
    return edges;
}

// A sheet's width or height on the grid: whole pixels that the paper holds
// (an A4 sheet is 793.7 x 1122.5), so that a reader printing at true size
// fits each sheet on its page; a part of a pixel at the edge is margin.
int GridSpan(double units)
{
    return static_cast<int>(std::floor(units + 0.001));
}

// What an item covers on the sheet: a line's box is the line itself.
QRectF GridBox(const TSheetItem &item)
{
    if (item.Kind == TSheetItem::LineItem)
        return QRectF(item.LineGeometry.p1(), item.LineGeometry.p2()).normalized();
    return item.Rect.normalized();
}

// Excel's border styles by pen width: thin, medium, thick.
int BorderStyle(double penWidth)
{
    return penWidth < 1.5 ? 1 : penWidth < 2.5 ? 2 : 3;
}

int EdgeIndex(const std::vector<int> &edges, int at)
{
    return static_cast<int>(std::lower_bound(edges.begin(), edges.end(), at) - edges.begin());
}

// The cells an item covers on the grid: [Row0, Row1) x [Col0, Col1).
struct TCellArea {
    int Row0 = 0, Row1 = 0, Col0 = 0, Col1 = 0;
    bool Empty() const { return Row1 <= Row0 || Col1 <= Col0; }
};

// A text cell of the spreadsheet: one memo (or several sharing a corner).
struct TTextCell {
    TCellArea Area;
    QString Text;
    std::vector<TTextRun> Runs;
    const TSheetItem *Item = nullptr;
    bool Merged = false;
};

// The look of a text cell, so that equal looks share one format.
struct TCellLook {
    QString Family;
    int TenthPoints = 100;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    QRgb Color = 0;
    int Align = 0; // horizontal and vertical alignment flags
    bool Wrap = false;
    int Decimals = -1; // a number's decimals; -1 for text
    unsigned Borders = 0; // two bits a side (none, thin, medium, thick): left, top, right, bottom
    auto Key() const
    {
        return std::tie(Family, TenthPoints, Bold, Italic, Underline, Color, Align, Wrap, Decimals, Borders);
    }
    bool operator<(const TCellLook &o) const { return Key() < o.Key(); }
};

// Who holds a cell of a sheet's grid.
constexpr int kFreeCell = -1;
constexpr int kPictureCell = -2; // else the index of the text cell

// One report sheet laid onto the worksheet: its rows (the columns are the
// workbook's), which item holds each cell, and the cells' borders (two
// bits a side: left, top, right, bottom).
struct TSheetGrid {
    std::vector<int> Ys; // row edges in pixels from the sheet's top
    int Rows = 0, Columns = 0, Height = 0, Width = 0;
    std::vector<int> Owner;
    std::vector<unsigned> Borders;
    std::vector<TTextCell> Texts;

    int &At(int r, int c) { return Owner[size_t(r) * size_t(Columns) + size_t(c)]; }
    unsigned &BorderAt(int r, int c) { return Borders[size_t(r) * size_t(Columns) + size_t(c)]; }
    bool IsFree(const TCellArea &a)
    {
        for (int r = a.Row0; r < a.Row1; ++r)
            for (int c = a.Col0; c < a.Col1; ++c)
                if (At(r, c) != kFreeCell)
                    return false;
        return true;
    }
    void Take(const TCellArea &a, int who)
    {
        for (int r = a.Row0; r < a.Row1; ++r)
            for (int c = a.Col0; c < a.Col1; ++c)
                At(r, c) = who;
    }
    // The outline of an area: the borders its edge cells have on its edges.
    unsigned Outline(const TCellArea &a)
    {
        unsigned out = 0;
        for (int r = a.Row0; r < a.Row1; ++r)
            for (int c = a.Col0; c < a.Col1; ++c) {
                const bool edge[4] = {c == a.Col0, r == a.Row0, c == a.Col1 - 1, r == a.Row1 - 1};
                for (int k = 0; k < 4; ++k)
                    if (edge[k])
                        out |= BorderAt(r, c) & (3u << (2 * k));
            }
        return out;
    }
    void SetSide(int r, int c, int side, int style)
    {
        unsigned &b = BorderAt(r, c);
        const int shift = 2 * side;
        b = (b & ~(3u << shift)) | (unsigned(std::max<int>(style, int((b >> shift) & 3))) << shift);
    }
    // A border along a row edge over columns [from, to), or along a column
    // edge over rows [from, to). It goes on the cell beside a picture rather
    // than on the one under it, which the picture would hide.
    void Across(int edge, int from, int to, int style)
    {
        for (int c = from; c < to; ++c) {
            if (edge < Rows && (edge == 0 || At(edge, c) != kPictureCell))
                SetSide(edge, c, 1, style);
            else if (edge > 0)
                SetSide(edge - 1, c, 3, style);
        }
    }
    void Down(int edge, int from, int to, int style)
    {
        for (int r = from; r < to; ++r) {
            if (edge < Columns && (edge == 0 || At(r, edge) != kPictureCell))
                SetSide(r, edge, 0, style);
            else if (edge > 0)
                SetSide(r, edge - 1, 2, style);
        }
    }
};

// A spreadsheet reader lays a cell's text out anew: at its own line height,
// broken where it finds a line too long for its measure (and at hyphens),
// its tabs no columns. A text the sheet shows in several lines, or with
// tabs, goes to the workbook as the sheet lays it out: a text of one line
// each, and within a line each piece after a tab at its own place, so that
// the reader has nothing to break and no block holds more lines than the
// sheet gave it. One line, without tabs, stays as it is.
std::vector<TSheetItem> TextLines(const TSheetItem &item)
{
    const std::vector<TRunLine> lines = LayoutText(item.Font, item.Rect.width(), item.Flags, item.Text, item.Html);
    bool tabs = false;
    for (const TRunLine &line : lines)
        tabs = tabs || line.Text.contains(QLatin1Char('\t'));
    if (lines.size() <= 1 && !tabs)
        return {item};
    const QRectF &rect = item.Rect;
    const double lineHeight = UnitFontMetrics(item.Font).height();
    double y = rect.top();
    if (item.Flags & Qt::AlignVCenter)
        y += (rect.height() - lineHeight * double(lines.size())) / 2;
    else if (item.Flags & Qt::AlignBottom)
        y += rect.height() - lineHeight * double(lines.size());
    std::vector<TSheetItem> out;
    for (const TRunLine &line : lines) {
        double x = rect.left();
        if (item.Flags & Qt::AlignRight)
            x = rect.right() - line.Width;
        else if (item.Flags & Qt::AlignHCenter)
            x += (rect.width() - line.Width) / 2;
        const std::vector<TRunPiece> &pieces = line.Pieces;
        for (size_t first = 0; first < pieces.size();) {
            // The pieces up to the next tab's room.
            size_t end = first + 1;
            while (end < pieces.size() && pieces[end].X <= pieces[end - 1].X + pieces[end - 1].Width + 0.001)
                ++end;
            TSheetItem piece = item;
            piece.Html = false;
            piece.Text.clear();
            bool bold = false, plain = false;
            for (size_t k = first; k < end; ++k)
                (pieces[k].Bold ? bold : plain) = true;
            for (size_t k = first; k < end; ++k) {
                const QString text = bold && plain ? pieces[k].Text.toHtmlEscaped() : pieces[k].Text;
                piece.Text += bold && plain && pieces[k].Bold ? QStringLiteral("<b>") + text + QStringLiteral("</b>") : text;
            }
            piece.Html = bold && plain;
            if (bold && !plain)
                piece.Font.setBold(true);
            if (tabs) {
                const double left = x + pieces[first].X;
                const double right = end < pieces.size() ? x + pieces[end].X
                                                         : std::max(rect.right(), left + pieces[end - 1].X +
                                                                                      pieces[end - 1].Width - pieces[first].X);
                piece.Rect = QRectF(left, y, right - left, lineHeight);
                piece.Flags = Qt::AlignLeft | Qt::AlignTop;
            } else {
                piece.Rect = QRectF(rect.left(), y, rect.width(), lineHeight);
                piece.Flags = (item.Flags & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
            }
            out.push_back(std::move(piece));
            first = end;
        }
        y += lineHeight;
    }
    return out;
}

// Readers that keep a drawing's place in EMU (1/9525 pixel) as a 32-bit
// number lose every picture that lies deeper than 2^31 EMU below its
// worksheet's top: a long report is spread over several worksheets, none of
// them reaching that far.
constexpr qint64 kWorksheetReach = ((qint64(1) << 31) - 1) / 9525;
// Excel keeps at most 1,023 manual page breaks a worksheet.
constexpr int kMostSheetsAWorksheet = 1024;

// The first sheet of each worksheet: sheets one below the other until the
// next one would end beyond the reach (a sheet taller than that stands
// alone).
std::vector<int> WorksheetStarts(const TPreparedPages &pages)
{
    std::vector<int> starts;
    qint64 bottom = 0;
    int count = 0;
    for (int i = 0; i < pages.GetCount(); ++i) {
        const qint64 height = GridSpan(pages.Sheet(i).Size.height());
        if (starts.empty() || bottom + height > kWorksheetReach || count == kMostSheetsAWorksheet) {
            starts.push_back(i);
            bottom = 0;
            count = 0;
        }
        bottom += height;
        ++count;
    }
    return starts;
}

// The workbook of a report: the report's sheets one below the other, on as
// few worksheets as the readers' reach allows, on a grid cut at the edges of
// everything the sheets hold.
class TWorkbookWriter {
public:
    TWorkbookWriter(lxw_workbook *book, const TPreparedPages &pages);
    void WriteSheets(const TPreparedPages &pages);

private:
    // Sheet `index` with its texts of several lines cut into lines.
    const TSheet &Sheet(const TPreparedPages &pages, int index) const;
    void AddWorksheet(int first, int last);
    lxw_format *Format(const TCellLook &look);
    TSheetGrid Lay(const TSheet &sheet) const;
    TCellArea AreaOf(const TSheetGrid &grid, const QRectF &rect) const;
    void PlacePictures(const TSheet &sheet, TSheetGrid &grid, lxw_row_t top);
    void PlaceTexts(const TSheet &sheet, TSheetGrid &grid) const;
    void PlaceBorders(const TSheet &sheet, TSheetGrid &grid) const;
    void WriteCells(TSheetGrid &grid, lxw_row_t top);
    void WriteText(const TTextCell &cell, unsigned borders, lxw_row_t row, lxw_col_t col);

    lxw_workbook *Book;
    lxw_worksheet *Ws = nullptr; // the worksheet being written
    std::vector<QByteArray> Names; // worksheet names live until the book is closed
    std::map<TCellLook, lxw_format *> Formats;
    std::vector<int> Xs; // column edges in pixels, shared by every sheet
    int Columns = 0;
    std::vector<QByteArray> Keep; // picture bytes and rich texts live until the book is closed
    std::map<int, TSheet> Lined; // the sheets that have such texts, by index
    std::set<const TSheetItem *> LinePieces; // their lines: text as typed, never a number
};

TWorkbookWriter::TWorkbookWriter(lxw_workbook *book, const TPreparedPages &pages) : Book(book)
{
    for (int i = 0; i < pages.GetCount(); ++i) {
        const TSheet &sheet = pages.Sheet(i);
        TSheet lined;
        lined.Size = sheet.Size;
        std::vector<size_t> pieces; // where the lines of cut texts stand
        for (const TSheetItem &item : sheet.Items) {
            if (item.Kind != TSheetItem::TextItem) {
                lined.Items.push_back(item);
                continue;
            }
            std::vector<TSheetItem> lines = TextLines(item);
            const bool cut = lines.size() != 1 || lines.front().Rect != item.Rect;
            for (TSheetItem &line : lines) {
                if (cut)
                    pieces.push_back(lined.Items.size());
                lined.Items.push_back(std::move(line));
            }
        }
        if (pieces.empty())
            continue;
        const TSheet &kept = Lined.emplace(i, std::move(lined)).first->second;
        for (const size_t k : pieces)
            LinePieces.insert(&kept.Items[k]);
    }
    // Readers count a column's width in digits of the workbook's default
    // font, which the library takes as 7 pixels (Calibri 11 in Excel); a
    // reader that measures Calibri's digit unrounded (7.4 pixels in
    // LibreOffice) lays every column out wider and the sheets no longer fit
    // their pages. Courier New at 8.75 points has a digit of 7 pixels in
    // every reader. The default format is the workbook's first; the cells
    // that show a text name their own font.
    if (lxw_format *normal = STAILQ_FIRST(book->formats)) {
        format_set_font_name(normal, "Courier New");
        format_set_font_size(normal, 8.75);
    }
    // Each left and right edge of every text, picture, line and frame is a
    // column's border, so each of them fills whole columns at its true width.
    std::set<int> cuts{0};
    for (int i = 0; i < pages.GetCount(); ++i) {
        const TSheet &sheet = Sheet(pages, i);
        const int width = GridSpan(sheet.Size.width());
        cuts.insert(width);
        for (const TSheetItem &item : sheet.Items) {
            const QRectF box = GridBox(item);
            cuts.insert(std::clamp(qRound(box.left()), 0, width));
            cuts.insert(std::clamp(qRound(box.right()), 0, width));
        }
    }
    Xs = GridEdges(cuts, kLongestRow);
    Columns = static_cast<int>(Xs.size()) - 1;
}

const TSheet &TWorkbookWriter::Sheet(const TPreparedPages &pages, int index) const
{
    const auto lined = Lined.find(index);
    return lined != Lined.end() ? lined->second : pages.Sheet(index);
}

// A worksheet for the report's sheets `first` to `last` (counted from 1),
// named after them.
void TWorkbookWriter::AddWorksheet(int first, int last)
{
    Names.push_back((first == last ? QStringLiteral("Лист %1").arg(first)
                                   : QStringLiteral("Листы %1-%2").arg(first).arg(last))
                        .toUtf8());
    Ws = workbook_add_worksheet(Book, Names.back().constData());
    // The sheet reads as the preview: no grid of its own, A4 pages whose
    // margins are the sheets' own, one sheet of the report a page at its
    // true size. Fitting to the page's width only shrinks what a reader
    // would lay out wider than the paper.
    worksheet_gridlines(Ws, LXW_HIDE_ALL_GRIDLINES);
    worksheet_set_paper(Ws, 9);
    worksheet_set_portrait(Ws);
    worksheet_set_margins(Ws, 0, 0, 0, 0);
    worksheet_set_print_scale(Ws, 100);
    worksheet_fit_to_pages(Ws, 1, 0);
    // The library works a picture's place out from the heights of the rows
    // above it only once the default row height is not its own 15 points;
    // else it counts every row at 20 pixels. Rows past the report are half
    // that height.
    worksheet_set_default_row(Ws, 7.5, LXW_FALSE);
    for (int c = 0; c < Columns; ++c)
        worksheet_set_column_pixels(Ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                    static_cast<uint32_t>(Xs[size_t(c) + 1] - Xs[size_t(c)]), nullptr);
}

lxw_format *TWorkbookWriter::Format(const TCellLook &look)
{
    lxw_format *&f = Formats[look];
    if (f)
        return f;
    f = workbook_add_format(Book);
    const QByteArray family = look.Family.toUtf8();
    if (!family.isEmpty())
        format_set_font_name(f, family.constData());
    format_set_font_size(f, look.TenthPoints / 10.0);
    if (look.Bold)
        format_set_bold(f);
    if (look.Italic)
        format_set_italic(f);
    if (look.Underline)
        format_set_underline(f, LXW_UNDERLINE_SINGLE);
    if (look.Color != qRgb(0, 0, 0))
        format_set_font_color(f, look.Color & 0xFFFFFF);
    format_set_align(f, (look.Align & Qt::AlignRight)     ? LXW_ALIGN_RIGHT
                        : (look.Align & Qt::AlignHCenter) ? LXW_ALIGN_CENTER
                                                          : LXW_ALIGN_LEFT);
    format_set_align(f, (look.Align & Qt::AlignBottom)    ? LXW_ALIGN_VERTICAL_BOTTOM
                        : (look.Align & Qt::AlignVCenter) ? LXW_ALIGN_VERTICAL_CENTER
                                                          : LXW_ALIGN_VERTICAL_TOP);
    if (look.Wrap)
        format_set_text_wrap(f);
    const uint8_t styles[4] = {LXW_BORDER_NONE, LXW_BORDER_THIN, LXW_BORDER_MEDIUM, LXW_BORDER_THICK};
    if (const unsigned b = look.Borders) {
        format_set_left(f, styles[b & 3]);
        format_set_top(f, styles[(b >> 2) & 3]);
        format_set_right(f, styles[(b >> 4) & 3]);
        format_set_bottom(f, styles[(b >> 6) & 3]);
    }
    // Numbers keep the decimals they were printed with.
    if (look.Decimals >= 0) {
        const QByteArray pattern = look.Decimals > 0 ? "0." + QByteArray(look.Decimals, '0') : QByteArray("0");
        format_set_num_format(f, pattern.constData());
    }
    return f;
}

TSheetGrid TWorkbookWriter::Lay(const TSheet &sheet) const
{
    TSheetGrid grid;
    grid.Height = GridSpan(sheet.Size.height());
    grid.Width = GridSpan(sheet.Size.width());
    grid.Columns = Columns;
    // The sheet's rows, from its top to its bottom edge, cut at every top
    // and bottom of its texts, pictures, lines and frames.
    std::set<int> cuts{0, grid.Height};
    for (const TSheetItem &item : sheet.Items) {
        const QRectF box = GridBox(item);
        cuts.insert(std::clamp(qRound(box.top()), 0, grid.Height));
        cuts.insert(std::clamp(qRound(box.bottom()), 0, grid.Height));
    }
    grid.Ys = GridEdges(cuts, kLongestRow);
    // A row of the default height (15 points, 20 pixels) is stored without
    // a height of its own, and readers refit such rows to their texts: it
    // is kept as two rows of 10 pixels.
    for (size_t r = 1; r < grid.Ys.size(); ++r)
        if (grid.Ys[r] - grid.Ys[r - 1] == kDefaultRowPixels)
            grid.Ys.insert(grid.Ys.begin() + static_cast<std::ptrdiff_t>(r), grid.Ys[r - 1] + kDefaultRowPixels / 2);
    grid.Rows = static_cast<int>(grid.Ys.size()) - 1;
    grid.Owner.assign(size_t(grid.Rows) * size_t(std::max(Columns, 0)), kFreeCell);
    grid.Borders.assign(grid.Owner.size(), 0);
    return grid;
}

TCellArea TWorkbookWriter::AreaOf(const TSheetGrid &grid, const QRectF &rect) const
{
    TCellArea a;
    a.Row0 = EdgeIndex(grid.Ys, std::clamp(qRound(rect.top()), 0, grid.Height));
    a.Row1 = EdgeIndex(grid.Ys, std::clamp(qRound(rect.bottom()), 0, grid.Height));
    a.Col0 = EdgeIndex(Xs, std::clamp(qRound(rect.left()), 0, grid.Width));
    a.Col1 = EdgeIndex(Xs, std::clamp(qRound(rect.right()), 0, grid.Width));
    return a;
}

// Pictures come first: each in cells of its own, at its true size.
void TWorkbookWriter::PlacePictures(const TSheet &sheet, TSheetGrid &grid, lxw_row_t top)
{
    for (const TSheetItem &item : sheet.Items) {
        if (item.Kind != TSheetItem::PictureItem)
            continue;
        const TCellArea area = AreaOf(grid, item.Rect);
        if (area.Empty())
            continue;
        // A reader draws pictures over the cells: the frame drawn as the
        // cells' borders at its edges shows through the clear white.
        const QImage image = WhiteClear(ItemPicture(item));
        if (image.isNull())
            continue;
        grid.Take(area, kPictureCell);
        Keep.push_back(PngBytes(image));
        // The library sizes a picture by the resolution its PNG states (96
        // dpi when none) before it applies the scale.
        const double w = Xs[size_t(area.Col1)] - Xs[size_t(area.Col0)];
        const double h = grid.Ys[size_t(area.Row1)] - grid.Ys[size_t(area.Row0)];
        lxw_image_options options{};
        options.x_scale = w / image.width() * StatedDpi(image.dotsPerMeterX()) / kUnitsPerInch;
        options.y_scale = h / image.height() * StatedDpi(image.dotsPerMeterY()) / kUnitsPerInch;
        worksheet_insert_image_buffer_opt(Ws, top + static_cast<lxw_row_t>(area.Row0), static_cast<lxw_col_t>(area.Col0),
                                          reinterpret_cast<const unsigned char *>(Keep.back().constData()),
                                          static_cast<size_t>(Keep.back().size()), &options);
    }
}

// Each text over the cells of its own rectangle. Texts that share a corner
// share the cell; a text whose rectangle is taken keeps the cell at its
// corner; one over a picture goes to the first free cell below it.
void TWorkbookWriter::PlaceTexts(const TSheet &sheet, TSheetGrid &grid) const
{
    // The cells of every text's own rectangle: no other text runs on over them.
    std::vector<char> own(size_t(grid.Rows) * size_t(std::max(grid.Columns, 0)), 0);
    for (const TSheetItem &item : sheet.Items)
        if (item.Kind == TSheetItem::TextItem) {
            const TCellArea a = AreaOf(grid, item.Rect);
            for (int r = a.Row0; r < a.Row1; ++r)
                for (int c = a.Col0; c < a.Col1; ++c)
                    own[size_t(r) * size_t(grid.Columns) + size_t(c)] = 1;
        }
    for (const TSheetItem &item : sheet.Items) {
        if (item.Kind != TSheetItem::TextItem)
            continue;
        const QString text = ItemPlainText(item);
        if (text.trimmed().isEmpty())
            continue;
        TCellArea area = AreaOf(grid, item.Rect);
        area.Row1 = std::max(area.Row1, std::min(area.Row0 + 1, grid.Rows));
        area.Col1 = std::max(area.Col1, std::min(area.Col0 + 1, grid.Columns));
        if (area.Empty())
            continue;
        const int corner = grid.At(area.Row0, area.Col0);
        if (corner >= 0) {
            TTextCell &cell = grid.Texts[size_t(corner)];
            cell.Text += QLatin1Char(' ') + text;
            cell.Runs.clear();
            continue;
        }
        if (corner == kPictureCell) {
            int r = area.Row0;
            while (r < grid.Rows && grid.At(r, area.Col0) != kFreeCell)
                ++r;
            if (r >= grid.Rows)
                continue;
            area = {r, r + 1, area.Col0, area.Col0 + 1};
        }
        TTextCell cell;
        cell.Item = &item;
        cell.Text = text;
        cell.Runs = ItemRuns(item);
        // A line of a text cut into lines that keeps to its left edge stands
        // in its first cell and runs on over the empty cells beside it: a
        // reader that measures it a little wider than the sheet does would
        // cut the end off a merged range.
        const bool runsOn = LinePieces.count(&item) && !(item.Flags & (Qt::AlignRight | Qt::AlignHCenter));
        cell.Merged = !runsOn && (area.Row1 - area.Row0 > 1 || area.Col1 - area.Col0 > 1) && grid.IsFree(area);
        if (runsOn && area.Row1 - area.Row0 > 1 && grid.IsFree(area)) {
            // A line whose height other things on the sheet cut into rows
            // (a table row with a picture beside its text) would show only
            // its first row's slice: its cells are merged over its whole
            // height, and on to the right over what stays empty there, as
            // far as no frame runs between, so a wider measure still fits.
            while (area.Col1 < grid.Columns) {
                bool clear = true;
                for (int r = area.Row0; r < area.Row1 && clear; ++r)
                    clear = grid.At(r, area.Col1) == kFreeCell && grid.BorderAt(r, area.Col1) == 0 &&
                            (grid.BorderAt(r, area.Col1 - 1) & (3u << 4)) == 0 &&
                            !own[size_t(r) * size_t(grid.Columns) + size_t(area.Col1)];
                if (!clear)
                    break;
                ++area.Col1;
            }
            cell.Merged = true;
        }
        if (!cell.Merged)
            area = {area.Row0, area.Row0 + 1, area.Col0, area.Col0 + 1};
        cell.Area = area;
        grid.Take(area, static_cast<int>(grid.Texts.size()));
        grid.Texts.push_back(std::move(cell));
    }
}

// Lines and frames become cell borders along the grid.
void TWorkbookWriter::PlaceBorders(const TSheet &sheet, TSheetGrid &grid) const
{
    for (const TSheetItem &item : sheet.Items) {
        if (item.Kind != TSheetItem::LineItem && item.Kind != TSheetItem::FrameItem)
            continue;
        const TCellArea a = AreaOf(grid, GridBox(item));
        const int style = BorderStyle(item.PenWidth);
        if (item.Kind == TSheetItem::FrameItem) {
            grid.Across(a.Row0, a.Col0, a.Col1, style);
            grid.Across(a.Row1, a.Col0, a.Col1, style);
            grid.Down(a.Col0, a.Row0, a.Row1, style);
            grid.Down(a.Col1, a.Row0, a.Row1, style);
        } else if (a.Row0 == a.Row1) {
            grid.Across(a.Row0, a.Col0, a.Col1, style);
        } else if (a.Col0 == a.Col1) {
            grid.Down(a.Col0, a.Row0, a.Row1, style);
        }
    }
}

void TWorkbookWriter::WriteCells(TSheetGrid &grid, lxw_row_t top)
{
    // Cells that only carry a border.
    for (int r = 0; r < grid.Rows; ++r)
        for (int c = 0; c < grid.Columns; ++c)
            if (grid.BorderAt(r, c) != 0 && grid.At(r, c) < 0) {
                TCellLook look;
                look.Borders = grid.BorderAt(r, c);
                worksheet_write_blank(Ws, top + static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), Format(look));
            }
    for (const TTextCell &cell : grid.Texts) {
        const lxw_row_t row = top + static_cast<lxw_row_t>(cell.Area.Row0);
        const lxw_col_t col = static_cast<lxw_col_t>(cell.Area.Col0);
        WriteText(cell, grid.Outline(cell.Area), row, col);
    }
}

void TWorkbookWriter::WriteText(const TTextCell &cell, unsigned borders, lxw_row_t row, lxw_col_t col)
{
    const TSheetItem &item = *cell.Item;
    TCellLook look;
    look.Family = item.Font.family();
    look.TenthPoints = qRound(item.Font.pointSizeF() * 10);
    look.Bold = item.Font.bold();
    look.Italic = item.Font.italic();
    look.Underline = item.Font.underline();
    look.Color = item.Color.rgb();
    look.Align = item.Flags & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask);
    look.Wrap = (item.Flags & Qt::TextWordWrap) || cell.Text.contains(QLatin1Char('\n'));
    look.Borders = borders;
    double value = 0;
    int decimals = 0;
    const bool number = !LinePieces.count(&item) && CellNumber(cell.Text, value, decimals);
    if (number)
        look.Decimals = decimals;
    // Bold words among plain ones are kept as a rich string.
    bool someBold = false, somePlain = false;
    for (const TTextRun &run : cell.Runs)
        if (!run.Break && !run.Text.isEmpty())
            (run.Bold ? someBold : somePlain) = true;
    const bool rich = !number && someBold && somePlain;
    if (!rich && someBold)
        look.Bold = true;
    lxw_format *f = Format(look);
    if (cell.Merged)
        worksheet_merge_range(Ws, row, col, row + static_cast<lxw_row_t>(cell.Area.Row1 - cell.Area.Row0 - 1),
                              static_cast<lxw_col_t>(col + cell.Area.Col1 - cell.Area.Col0 - 1), "", f);
    if (number) {
        worksheet_write_number(Ws, row, col, value, f);
    } else if (!rich) {
        worksheet_write_string(Ws, row, col, cell.Text.toUtf8().constData(), f);
    } else {
        TCellLook boldLook = look;
        boldLook.Bold = true;
        std::vector<lxw_rich_string_tuple> pieces;
        bool bold = false;
        QString piece;
        auto flush = [&] {
            if (piece.isEmpty())
                return;
            Keep.push_back(piece.toUtf8());
            pieces.push_back({bold ? Format(boldLook) : f, Keep.back().data()});
            piece.clear();
        };
        for (const TTextRun &run : cell.Runs) {
            if (run.Break) {
                piece += QLatin1Char('\n');
                continue;
            }
            if (run.Bold != bold)
                flush();
            bold = run.Bold;
            piece += run.Text;
        }
        flush();
        std::vector<lxw_rich_string_tuple *> list;
        for (lxw_rich_string_tuple &t : pieces)
            list.push_back(&t);
        list.push_back(nullptr);
        worksheet_write_rich_string(Ws, row, col, list.data(), f);
    }
}

void TWorkbookWriter::WriteSheets(const TPreparedPages &pages)
{
    std::vector<int> starts = WorksheetStarts(pages);
    starts.push_back(pages.GetCount());
    if (starts.size() == 1) // no sheet at all: an empty worksheet
        AddWorksheet(1, 1);
    for (size_t w = 0; w + 1 < starts.size(); ++w) {
        AddWorksheet(starts[w] + 1, starts[w + 1]);
        std::vector<lxw_row_t> breaks;
        lxw_row_t top = 0;
        for (int i = starts[w]; i < starts[w + 1]; ++i) {
            const TSheet &sheet = Sheet(pages, i);
            TSheetGrid grid = Lay(sheet);
            for (int r = 0; r < grid.Rows; ++r)
                worksheet_set_row_pixels(Ws, top + static_cast<lxw_row_t>(r),
                                         static_cast<uint32_t>(grid.Ys[size_t(r) + 1] - grid.Ys[size_t(r)]), nullptr);
            PlacePictures(sheet, grid, top);
            PlaceBorders(sheet, grid);
            PlaceTexts(sheet, grid);
            WriteCells(grid, top);
            if (i > starts[w])
                breaks.push_back(top);
            top += static_cast<lxw_row_t>(grid.Rows);
        }
        breaks.push_back(0);
        if (breaks.size() > 1)
            worksheet_set_h_pagebreaks(Ws, breaks.data());
    }
}

} // namespace

bool ExportXlsx(const TPreparedPages &pages, const QString &path, QString *error)
{
    // The library writes only to a named file: it writes into a private
    // folder, and the result reaches the chosen place through the atomic save.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        if (error)
            *error = QStringLiteral("не удалось создать временную папку");
        return false;
    }
    const QByteArray tmp = QFile::encodeName(dir.filePath(QStringLiteral("report.xlsx")));
    lxw_workbook *book = workbook_new(tmp.constData());
    if (!book) {
        if (error)
            *error = QStringLiteral("Не удалось создать документ");
        return false;
    }
    {
        TWorkbookWriter writer(book, pages);
        writer.WriteSheets(pages);
        // The library's own texts are English and name no cause; the
        // system's cause of its failed write is left in errno.
        errno = 0;
        const lxw_error result = workbook_close(book);
        const int closeErrno = errno;
        if (result != LXW_NO_ERROR) {
            if (error)
                *error = closeErrno != 0 ? SystemErrorText::ForErrno(closeErrno)
                                         : QStringLiteral("документ не удалось составить");
            return false;
        }
    }
    QFile file(QFile::decodeName(tmp));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = SystemErrorText::ForFile(file);
        return false;
    }
    return AtomicSave::WriteFile(path, file.readAll(), error);
}

} // namespace Report
