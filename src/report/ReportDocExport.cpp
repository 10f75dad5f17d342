// The document writers of the export: RTF and HTML written here, the
// spreadsheet through libxlsxwriter. Texts go to their places on the sheet,
// pictures are embedded.
#include "ReportExport.h"

#include "ReportSheet.h"
#include "Common/AtomicSave.h"
#include "platform/SystemErrorText.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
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

// The sheet's lines and frames, drawn as the preview draws them: all of
// them anchored to one empty paragraph after the sheet's texts and
// pictures (ahead of them, readers give the paragraph a page of its own).
QByteArray RtfShapes(const TSheet &sheet)
{
    QByteArray shapes;
    int z = 0;
    for (const TSheetItem &item : sheet.Items) {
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

bool ExportRtf(const TPreparedPages &pages, const QString &path, const QString &creator, QString *error)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\n"
                     "{\\info{\\author " +
                     RtfEscape(creator) + "}}\n\\paperw11906\\paperh16838\\margl0\\margr0\\margt0\\margb0\n";
    for (int i = 0; i < pages.GetCount(); ++i) {
        if (i > 0)
            rtf += "\\pard\\plain\\sect\\sectd\\sbkpage\n";
        for (const TSheetItem &item : pages.Sheet(i).Items) {
            if (item.Kind == TSheetItem::TextItem) {
                // Readers draw a text's frame over the lines along its
                // edges: it stands a pixel inside them.
                const QRectF &r = item.Rect;
                rtf += RtfFrame(r.width() > 2 && r.height() > 2 ? r.adjusted(1, 1, -1, -1) : r) + RtfAlign(item.Flags) + "\\f0\\fs" +
                       QByteArray::number(qRound(item.Font.pointSizeF() * 2)) + " ";
                for (const TTextRun &r : ItemRuns(item))
                    rtf += r.Break ? QByteArray("\\line ")
                                   : (r.Bold ? "{\\b " + RtfEscape(r.Text) + "}" : "{" + RtfEscape(r.Text) + "}");
                rtf += "\\par\n";
            } else if (item.Kind == TSheetItem::PictureItem) {
                const QImage image = ItemPicture(item);
                if (image.isNull())
                    continue;
                rtf += RtfFrame(item.Rect) + " {\\pict\\pngblip\\picw" + QByteArray::number(image.width()) +
                       "\\pich" + QByteArray::number(image.height()) + "\\picwgoal" +
                       QByteArray::number(Twips(item.Rect.width())) + "\\pichgoal" +
                       QByteArray::number(Twips(item.Rect.height())) + "\n" + PngBytes(image).toHex() +
                       "}\\par\n";
            }
        }
        rtf += RtfShapes(pages.Sheet(i));
    }
    rtf += "}\n";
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
    lxw_worksheet *ws = workbook_add_worksheet(book, nullptr);
    // The sheet reads as the preview: no grid of its own, A4 pages whose
    // margins are the sheets' own, one sheet of the report a page.
    worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
    worksheet_set_paper(ws, 9);
    worksheet_set_portrait(ws);
    worksheet_set_margins(ws, 0, 0, 0, 0);
    worksheet_fit_to_pages(ws, 1, 0);

    std::map<TCellLook, lxw_format *> formats;
    auto format = [&](const TCellLook &look) {
        lxw_format *&f = formats[look];
        if (!f) {
            f = workbook_add_format(book);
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
                const QByteArray pattern =
                    look.Decimals > 0 ? "0." + QByteArray(look.Decimals, '0') : QByteArray("0");
                format_set_num_format(f, pattern.constData());
            }
        }
        return f;
    };
    lxw_format *boldRun = workbook_add_format(book);
    format_set_bold(boldRun);

    // The columns are shared by every sheet: each left and right edge of
    // every text, picture, line and frame is a column's border, so each of
    // them fills whole columns at its true width.
    std::set<int> xCuts{0};
    for (int i = 0; i < pages.GetCount(); ++i) {
        const TSheet &sheet = pages.Sheet(i);
        const int width = qRound(sheet.Size.width());
        xCuts.insert(width);
        for (const TSheetItem &item : sheet.Items) {
            const QRectF box = GridBox(item);
            xCuts.insert(std::clamp(qRound(box.left()), 0, width));
            xCuts.insert(std::clamp(qRound(box.right()), 0, width));
        }
    }
    const std::vector<int> xs = GridEdges(xCuts, kLongestRow);
    const int columns = static_cast<int>(xs.size()) - 1;
    for (int c = 0; c < columns; ++c)
        worksheet_set_column_pixels(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                    static_cast<uint32_t>(xs[size_t(c) + 1] - xs[size_t(c)]), nullptr);

    std::vector<lxw_row_t> breaks;
    std::vector<QByteArray> keep; // picture bytes must live until the book is closed
    std::vector<std::unique_ptr<QByteArray>> texts; // so must the rich strings' texts
    lxw_row_t rowOffset = 0;
    for (int i = 0; i < pages.GetCount(); ++i) {
        const TSheet &sheet = pages.Sheet(i);
        // The sheet's rows, from its top to its bottom edge, cut at every
        // top and bottom of its texts, pictures, lines and frames.
        const int height = qRound(sheet.Size.height()), width = qRound(sheet.Size.width());
        std::set<int> yCuts{0, height};
        for (const TSheetItem &item : sheet.Items) {
            const QRectF box = GridBox(item);
            yCuts.insert(std::clamp(qRound(box.top()), 0, height));
            yCuts.insert(std::clamp(qRound(box.bottom()), 0, height));
        }
        std::vector<int> ys = GridEdges(yCuts, kLongestRow);
        // A row of the default height (15 points, 20 pixels) is stored
        // without a height of its own, and readers refit such rows to their
        // texts: it is kept as two rows of 10 pixels.
        for (size_t r = 1; r < ys.size(); ++r)
            if (ys[r] - ys[r - 1] == kDefaultRowPixels)
                ys.insert(ys.begin() + static_cast<std::ptrdiff_t>(r), ys[r - 1] + kDefaultRowPixels / 2);
        const int rows = static_cast<int>(ys.size()) - 1;
        for (int r = 0; r < rows; ++r)
            worksheet_set_row_pixels(ws, rowOffset + static_cast<lxw_row_t>(r),
                                     static_cast<uint32_t>(ys[size_t(r) + 1] - ys[size_t(r)]), nullptr);
        auto areaOf = [&](const QRectF &rect) {
            TCellArea a;
            a.Row0 = EdgeIndex(ys, std::clamp(qRound(rect.top()), 0, height));
            a.Row1 = EdgeIndex(ys, std::clamp(qRound(rect.bottom()), 0, height));
            a.Col0 = EdgeIndex(xs, std::clamp(qRound(rect.left()), 0, width));
            a.Col1 = EdgeIndex(xs, std::clamp(qRound(rect.right()), 0, width));
            return a;
        };
        // Who holds each cell: -1 free, -2 a picture, else the text cell.
        std::vector<int> owner(size_t(rows) * size_t(std::max(columns, 0)), -1);
        auto at = [&](int r, int c) -> int & { return owner[size_t(r) * size_t(columns) + size_t(c)]; };
        auto isFree = [&](const TCellArea &a) {
            for (int r = a.Row0; r < a.Row1; ++r)
                for (int c = a.Col0; c < a.Col1; ++c)
                    if (at(r, c) != -1)
                        return false;
            return true;
        };
        auto take = [&](const TCellArea &a, int who) {
            for (int r = a.Row0; r < a.Row1; ++r)
                for (int c = a.Col0; c < a.Col1; ++c)
                    at(r, c) = who;
        };

        // Pictures first: each in cells of its own, at its true size.
        for (const TSheetItem &item : sheet.Items) {
            if (item.Kind != TSheetItem::PictureItem)
                continue;
            const TCellArea area = areaOf(item.Rect);
            if (area.Empty())
                continue;
            // A reader draws pictures over the cells: the frame drawn as the
            // cells' borders at its edges shows through the clear white.
            const QImage image = WhiteClear(ItemPicture(item));
            if (image.isNull())
                continue;
            take(area, -2);
            keep.push_back(PngBytes(image));
            // The library sizes a picture by the resolution its PNG states
            // (96 dpi when none) before it applies the scale.
            const double w = xs[size_t(area.Col1)] - xs[size_t(area.Col0)];
            const double h = ys[size_t(area.Row1)] - ys[size_t(area.Row0)];
            lxw_image_options options{};
            options.x_scale = w / image.width() * StatedDpi(image.dotsPerMeterX()) / kUnitsPerInch;
            options.y_scale = h / image.height() * StatedDpi(image.dotsPerMeterY()) / kUnitsPerInch;
            worksheet_insert_image_buffer_opt(ws, rowOffset + static_cast<lxw_row_t>(area.Row0),
                                              static_cast<lxw_col_t>(area.Col0),
                                              reinterpret_cast<const unsigned char *>(keep.back().constData()),
                                              static_cast<size_t>(keep.back().size()), &options);
        }

        // Then the texts, each over the cells of its own rectangle. Texts
        // that share a corner share the cell; a text whose rectangle is
        // taken keeps the first cell that is free at its corner.
        std::vector<TTextCell> cells;
        for (const TSheetItem &item : sheet.Items) {
            if (item.Kind != TSheetItem::TextItem)
                continue;
            const QString text = ItemPlainText(item);
            if (text.trimmed().isEmpty())
                continue;
            TCellArea area = areaOf(item.Rect);
            area.Row1 = std::max(area.Row1, std::min(area.Row0 + 1, rows));
            area.Col1 = std::max(area.Col1, std::min(area.Col0 + 1, columns));
            if (area.Empty())
                continue;
            const int corner = at(area.Row0, area.Col0);
            if (corner >= 0) {
                TTextCell &cell = cells[size_t(corner)];
                cell.Text += QLatin1Char(' ') + text;
                cell.Runs.clear();
                continue;
            }
            if (corner == -2) {
                // Over a picture the text would be hidden: it goes to the
                // nearest free cell below the picture in its column.
                int r = area.Row0;
                while (r < rows && at(r, area.Col0) != -1)
                    ++r;
                if (r >= rows)
                    continue;
                area = {r, r + 1, area.Col0, area.Col0 + 1};
            }
            TTextCell cell;
            cell.Item = &item;
            cell.Text = text;
            cell.Runs = ItemRuns(item);
            cell.Merged = (area.Row1 - area.Row0 > 1 || area.Col1 - area.Col0 > 1) && isFree(area);
            if (!cell.Merged)
                area = {area.Row0, area.Row0 + 1, area.Col0, area.Col0 + 1};
            cell.Area = area;
            take(area, static_cast<int>(cells.size()));
            cells.push_back(std::move(cell));
        }
        // Lines and frames become cell borders along the grid. A border
        // goes on the cell beside a picture rather than on the one under it,
        // which the picture would hide. Per cell two bits a side: left, top,
        // right, bottom.
        std::vector<unsigned> borders(owner.size(), 0);
        auto side = [&](int r, int c, int which, int style) {
            unsigned &b = borders[size_t(r) * size_t(columns) + size_t(c)];
            const int shift = 2 * which;
            b = (b & ~(3u << shift)) | (unsigned(std::max<int>(style, (b >> shift) & 3)) << shift);
        };
        auto across = [&](int edge, int from, int to, int style) { // a row edge, columns [from, to)
            for (int c = from; c < to; ++c) {
                if (edge < rows && (edge == 0 || at(edge, c) != -2))
                    side(edge, c, 1, style);
                else if (edge > 0)
                    side(edge - 1, c, 3, style);
            }
        };
        auto down = [&](int edge, int from, int to, int style) { // a column edge, rows [from, to)
            for (int r = from; r < to; ++r) {
                if (edge < columns && (edge == 0 || at(r, edge) != -2))
                    side(r, edge, 0, style);
                else if (edge > 0)
                    side(r, edge - 1, 2, style);
            }
        };
        for (const TSheetItem &item : sheet.Items) {
            if (item.Kind != TSheetItem::LineItem && item.Kind != TSheetItem::FrameItem)
                continue;
            const TCellArea a = areaOf(GridBox(item));
            const int style = BorderStyle(item.PenWidth);
            if (item.Kind == TSheetItem::FrameItem) {
                across(a.Row0, a.Col0, a.Col1, style);
                across(a.Row1, a.Col0, a.Col1, style);
                down(a.Col0, a.Row0, a.Row1, style);
                down(a.Col1, a.Row0, a.Row1, style);
            } else if (a.Row0 == a.Row1) {
                across(a.Row0, a.Col0, a.Col1, style);
            } else if (a.Col0 == a.Col1) {
                down(a.Col0, a.Row0, a.Row1, style);
            }
        }
        auto bordersOf = [&](const TCellArea &a) { // the outline of an area
            unsigned out = 0;
            for (int r = a.Row0; r < a.Row1; ++r)
                for (int c = a.Col0; c < a.Col1; ++c) {
                    const unsigned b = borders[size_t(r) * size_t(columns) + size_t(c)];
                    const bool edge[4] = {c == a.Col0, r == a.Row0, c == a.Col1 - 1, r == a.Row1 - 1};
                    for (int k = 0; k < 4; ++k)
                        if (edge[k])
                            out |= b & (3u << (2 * k));
                }
            return out;
        };
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const unsigned b = borders[size_t(r) * size_t(columns) + size_t(c)];
                if (b != 0 && at(r, c) < 0) {
                    TCellLook look;
                    look.Borders = b;
                    worksheet_write_blank(ws, rowOffset + static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                          format(look));
                }
            }

        for (const TTextCell &cell : cells) {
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
            look.Borders = bordersOf(cell.Area);
            double value = 0;
            int decimals = 0;
            const bool number = CellNumber(cell.Text, value, decimals);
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
            lxw_format *f = format(look);
            const lxw_row_t row = rowOffset + static_cast<lxw_row_t>(cell.Area.Row0);
            const lxw_col_t col = static_cast<lxw_col_t>(cell.Area.Col0);
            if (cell.Merged)
                worksheet_merge_range(ws, row, col, rowOffset + static_cast<lxw_row_t>(cell.Area.Row1 - 1),
                                      static_cast<lxw_col_t>(cell.Area.Col1 - 1), "", f);
            if (number) {
                worksheet_write_number(ws, row, col, value, f);
            } else if (rich) {
                TCellLook plainLook = look;
                plainLook.Decimals = -1;
                TCellLook boldLook = plainLook;
                boldLook.Bold = true;
                std::vector<lxw_rich_string_tuple> pieces;
                bool bold = false;
                QString piece;
                auto flush = [&] {
                    if (piece.isEmpty())
                        return;
                    texts.push_back(std::make_unique<QByteArray>(piece.toUtf8()));
                    pieces.push_back({bold ? format(boldLook) : format(plainLook), texts.back()->data()});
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
                worksheet_write_rich_string(ws, row, col, list.data(), f);
            } else {
                worksheet_write_string(ws, row, col, cell.Text.toUtf8().constData(), f);
            }
        }
        if (i > 0)
            breaks.push_back(rowOffset);
        rowOffset += static_cast<lxw_row_t>(rows);
    }
    breaks.push_back(0);
    if (breaks.size() > 1)
        worksheet_set_h_pagebreaks(ws, breaks.data());
    // The library's own texts are English and name no cause; the system's
    // cause of its failed write is left in errno.
    errno = 0;
    const lxw_error result = workbook_close(book);
    const int closeErrno = errno;
    if (result != LXW_NO_ERROR) {
        if (error)
            *error = closeErrno != 0 ? SystemErrorText::ForErrno(closeErrno)
                                     : QStringLiteral("документ не удалось составить");
        return false;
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
