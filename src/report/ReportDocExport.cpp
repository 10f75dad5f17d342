// The spreadsheet writer of the export, through libxlsxwriter. Texts go to
// their places on the sheet, pictures are embedded.
#include "ReportExport.h"

#include "ReportDocWriters.h"
#include "ReportSheet.h"
#include "Common/AtomicSave.h"
#include "platform/SystemErrorText.h"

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

// The resolution a PNG of the image states (Qt writes it from the image's
// dots per metre).
double StatedDpi(int dotsPerMeter)
{
    return dotsPerMeter > 0 ? dotsPerMeter * 0.0254 : kUnitsPerInch;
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
    bool Shrink = false; // a smaller font where the reader's line is longer than the cell
    int Decimals = -1; // a number's decimals; -1 for text
    unsigned Borders = 0; // two bits a side (none, thin, medium, thick): left, top, right, bottom
    auto Key() const
    {
        return std::tie(Family, TenthPoints, Bold, Italic, Underline, Color, Align, Wrap, Shrink, Decimals, Borders);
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
    void WriteText(const TTextCell &cell, unsigned borders, double height, lxw_row_t row, lxw_col_t col);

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
    if (look.Shrink)
        format_set_shrink(f);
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
        Keep.push_back(DocWriters::PngFile(image));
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
        WriteText(cell, grid.Outline(cell.Area), grid.Ys[size_t(cell.Area.Row1)] - grid.Ys[size_t(cell.Area.Row0)], row, col);
    }
}

void TWorkbookWriter::WriteText(const TTextCell &cell, unsigned borders, double height, lxw_row_t row, lxw_col_t col)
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
    // A text the sheet sets on one line, in a cell with room for one line
    // only (a table's row): a reader that measures it a little wider would
    // break it into a second line, drawn over the row below; a text of one
    // word (a table's heading as narrow as "Плж") it could break only inside
    // the word, however tall the cell. Such a text stays on its line, in a
    // smaller font where it needs one to fit.
    static const QRegularExpression blank(QStringLiteral("\\s"));
    if (look.Wrap && cell.Text == ItemPlainText(item) && !cell.Text.contains(QLatin1Char('\n')) &&
        !LinePieces.count(&item) &&
        (height < 2 * UnitFontMetrics(item.Font).height() || !cell.Text.trimmed().contains(blank)) &&
        LayoutText(item.Font, item.Rect.width(), item.Flags, item.Text, item.Html).size() <= 1) {
        look.Wrap = false;
        look.Shrink = true;
    }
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
