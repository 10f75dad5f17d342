/*
 * Works out where the cells, borders and pictures of an XLSX worksheet fall, in pixels at 96 dpi,
 * without a spreadsheet program. The workbook part leads through relationship files to the
 * worksheets and their drawings, while shared strings and cell formats are read once for all
 * sheets. Each sheet is first collected as rows, columns and sizes, and turned into rectangles
 * only when all sizes are known. The geometry's own checks then compare those rectangles. The file
 * can also write a copy of a workbook with the content above given rows removed, by editing the
 * XML text directly.
 */
#include "XlsxGeometry.h"

#include "platform/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRect>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr double kEmuPerPixel = 9525.0;

// An entry that is absent gives empty bytes and leaves the error alone, since parts such as shared
// strings may rightly be missing. Only an entry that is there and cannot be read fills the error.
QByteArray Entry(ZipArchive::TZipReader &zip, const QString &name, QString &error)
{
    for (int i = 0; i < zip.Entries().size(); ++i)
        if (zip.Entries()[i].Name == name) {
            QByteArray out;
            if (!zip.Read(i, out, 512LL << 20, &error))
                return {};
            return out;
        }
    return {};
}

// "AB12" as a 0-based row and column.
bool CellRef(const QString &ref, int &row, int &col)
{
    static const QRegularExpression pattern(QStringLiteral("^([A-Z]+)([0-9]+)$"));
    const auto m = pattern.match(ref);
    if (!m.hasMatch())
        return false;
    col = 0;
    // The letters are digits 1 to 26 in base 26. For "AB12", A gives 1, B gives 1 * 26 + 2 = 28,
    // and the step to 0-based makes column 27; the row becomes 11.
    for (const QChar c : m.captured(1))
        col = col * 26 + (c.unicode() - 'A' + 1);
    col -= 1;
    row = m.captured(2).toInt() - 1;
    return true;
}

// Excel's reading of a column width in characters of the default font
// (Calibri 11, seven pixels a digit, five of padding).
double ColumnPixels(double width)
{
    // Both truncations belong to the formula. A width of 10 gives (2560 + 18) / 256 * 7 = 70.49,
    // so 70 pixels.
    return std::trunc(((256.0 * width + std::trunc(128.0 / 7)) / 256.0) * 7);
}

// Cells refer to these strings by position, so each si element yields exactly one entry, even an
// empty one. A string with mixed formatting has several t elements, which are joined.
QStringList SharedStrings(const QByteArray &xml)
{
    QStringList out;
    QXmlStreamReader r(xml);
    QString current;
    bool inSi = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("si")) {
            inSi = true;
            current.clear();
        } else if (r.isStartElement() && r.name() == QLatin1String("t") && inSi) {
            current += r.readElementText();
        } else if (r.isEndElement() && r.name() == QLatin1String("si")) {
            inSi = false;
            out << current;
        }
    }
    return out;
}

// For each cell format (the s attribute of a cell), which sides have a
// border: bits 1 left, 2 top, 4 right, 8 bottom; and how it sets a text:
// kWrapsBit, kShrinksBit.
constexpr int kBorderBits = 15, kWrapsBit = 16, kShrinksBit = 32;
// Works in one pass because styles.xml puts the borders before cellXfs: the border list is
// complete when the formats look up their borderId. Only xf elements inside cellXfs count, as the
// s attribute of a cell is an index into that list.
std::vector<int> FormatBorders(const QByteArray &xml)
{
    std::vector<int> borders, formats;
    QXmlStreamReader r(xml);
    bool inBorders = false, inCellXfs = false;
    while (!r.atEnd()) {
        r.readNext();
        const auto name = r.name();
        if (r.isStartElement()) {
            if (name == QLatin1String("borders"))
                inBorders = true;
            else if (name == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (inBorders && name == QLatin1String("border"))
                borders.push_back(0);
            else if (inBorders && !borders.empty() && r.attributes().hasAttribute(QLatin1String("style"))) {
                // Elements other than the four sides, such as a diagonal, get 0 and so leave the
                // mask as it is.
                const int bit = name == QLatin1String("left")     ? 1
                                : name == QLatin1String("top")    ? 2
                                : name == QLatin1String("right")  ? 4
                                : name == QLatin1String("bottom") ? 8
                                                                  : 0;
                if (r.attributes().value(QLatin1String("style")) != QLatin1String("none"))
                    borders.back() |= bit;
            } else if (inCellXfs && name == QLatin1String("xf")) {
                const int id = r.attributes().value(QLatin1String("borderId")).toInt();
                // A borderId outside the list counts as no border; a missing one reads as 0, the
                // first border.
                formats.push_back(id >= 0 && id < int(borders.size()) ? borders[size_t(id)] : 0);
            } else if (inCellXfs && name == QLatin1String("alignment") && !formats.empty()) {
                // The alignment element is a child of its xf, so it belongs to the format added
                // last.
                if (r.attributes().value(QLatin1String("wrapText")) == QLatin1String("1"))
                    formats.back() |= kWrapsBit;
                if (r.attributes().value(QLatin1String("shrinkToFit")) == QLatin1String("1"))
                    formats.back() |= kShrinksBit;
            }
        } else if (r.isEndElement()) {
            if (name == QLatin1String("borders"))
                inBorders = false;
            else if (name == QLatin1String("cellXfs"))
                inCellXfs = false;
        }
    }
    return formats;
}

} // namespace

namespace {

// The targets of a part's relationships of the given type ("worksheet",
// "drawing"), by relationship id, as paths inside the archive.
QMap<QString, QString> Relations(ZipArchive::TZipReader &zip, const QString &part, const char *type, QString &error)
{
    // The relationships of "xl/workbook.xml" are in "xl/_rels/workbook.xml.rels". For a part
    // without a folder the index is -1 and the folder comes out empty.
    const int slash = int(part.lastIndexOf(QLatin1Char('/')));
    const QString folder = part.left(slash + 1);
    const QString rels = folder + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
    QMap<QString, QString> out;
    QXmlStreamReader r(Entry(zip, rels, error));
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement() || r.name() != QLatin1String("Relationship"))
            continue;
        const auto attrs = r.attributes();
        // The type is a long URI of which only the last segment is compared; the slash keeps a
        // longer word with the same ending from matching.
        if (!attrs.value(QLatin1String("Type")).endsWith(QLatin1Char('/') + QLatin1String(type)))
            continue;
        QString target = attrs.value(QLatin1String("Target")).toString();
        // An absolute target only loses its slash, as entry names have none in front. A relative
        // one is resolved from the part's folder: "../drawings/drawing1.xml" seen from
        // "xl/worksheets/" becomes "xl/drawings/drawing1.xml".
        if (target.startsWith(QLatin1Char('/')))
            target = target.mid(1);
        else
            target = QDir::cleanPath(folder + target);
        out.insert(attrs.value(QLatin1String("Id")).toString(), target);
    }
    return out;
}

TXlsxGeometry ReadWorksheet(ZipArchive::TZipReader &zip, const QString &part, const QStringList &shared,
                            const std::vector<int> &formatBorders);

} // namespace

// Returns the sheets in workbook order. Trouble with the archive or the shared parts goes to
// `error`, which is emptied on success; trouble with one worksheet stays in that sheet's own
// Error, so a caller has to look at both.
std::vector<TXlsxGeometry> ReadXlsxWorksheets(const QString &path, QString *error)
{
    std::vector<TXlsxGeometry> out;
    QString failure;
    ZipArchive::TZipReader zip;
    if (zip.Open(path, &failure)) {
        const QString workbook = QStringLiteral("xl/workbook.xml");
        const QMap<QString, QString> sheets = Relations(zip, workbook, "worksheet", failure);
        const QStringList shared = SharedStrings(Entry(zip, QStringLiteral("xl/sharedStrings.xml"), failure));
        const std::vector<int> formatBorders = FormatBorders(Entry(zip, QStringLiteral("xl/styles.xml"), failure));
        QXmlStreamReader r(Entry(zip, workbook, failure));
        while (!r.atEnd()) {
            r.readNext();
            if (!r.isStartElement() || r.name() != QLatin1String("sheet"))
                continue;
            const auto attrs = r.attributes();
            // The attribute is written with a namespace prefix, usually r:id, so it is found by
            // its local name; sheetId has a different local name and does not match.
            QString id;
            for (const QXmlStreamAttribute &a : attrs)
                if (a.name() == QLatin1String("id"))
                    id = a.value().toString();
            // A sheet whose id leads nowhere still gets an element, with its Error set, so
            // positions in the result match those in the workbook.
            out.push_back(ReadWorksheet(zip, sheets.value(id), shared, formatBorders));
            out.back().Name = attrs.value(QLatin1String("name")).toString();
        }
        if (out.empty())
            failure += QStringLiteral(" no worksheet");
    }
    if (error)
        *error = failure;
    return out;
}

// Gives the first worksheet with both kinds of error in one string, the workbook's in front.
// Without any worksheet the geometry is empty and only the error speaks.
TXlsxGeometry ReadXlsxGeometry(const QString &path)
{
    QString error;
    std::vector<TXlsxGeometry> sheets = ReadXlsxWorksheets(path, &error);
    TXlsxGeometry g = sheets.empty() ? TXlsxGeometry() : std::move(sheets.front());
    if (!error.isEmpty())
        g.Error = error + QLatin1Char(' ') + g.Error;
    return g;
}

namespace {

// Runs in a fixed order: cells, sizes and merged ranges from the sheet, then row breaks, then
// picture anchors, then the edge tables, and last the rectangles. Nothing can be placed earlier,
// because merged ranges come after the cells in the XML and anchors may reach beyond the last
// cell.
TXlsxGeometry ReadWorksheet(ZipArchive::TZipReader &zip, const QString &part, const QStringList &shared,
                            const std::vector<int> &formatBorders)
{
    TXlsxGeometry g;
    const QByteArray sheetXml = part.isEmpty() ? QByteArray() : Entry(zip, part, g.Error);
    if (sheetXml.isEmpty()) {
        g.Error += QStringLiteral(" no worksheet ") + part;
        return g;
    }
    struct TBordered {
        int Row, Col, Sides;
    };
    std::vector<TBordered> bordered;

    // Pixels for a sheet that states no defaults: 20 is a row of 15 points.
    double defaultRow = 20, defaultColumn = 64;
    QMap<int, double> columnWidth, rowHeight;
    struct TRaw {
        int Row, Col;
        QString Text;
        int Format;
    };
    std::vector<TRaw> raw;
    std::vector<std::pair<int, int>> mergeEnds; // per raw cell: last row, last col (or -1)
    QMap<std::pair<int, int>, std::pair<int, int>> merges;
    // The edge tables are sized from these two, so whatever is later placed by row or column has
    // to be covered by them.
    int lastRow = 0, lastCol = 0;
    {
        QXmlStreamReader r(sheetXml);
        QString cellRef, cellType, value;
        int cellFormat = 0;
        bool inCell = false;
        while (!r.atEnd()) {
            r.readNext();
            if (!r.isStartElement() && !r.isEndElement())
                continue;
            const auto name = r.name();
            const auto attrs = r.attributes();
            if (r.isStartElement() && name == QLatin1String("sheetFormatPr")) {
                // Heights are in points and a pixel is 0.75 point at 96 dpi, so 15 points make 20
                // pixels.
                defaultRow = attrs.value(QLatin1String("defaultRowHeight")).toDouble() / 0.75;
                if (attrs.hasAttribute(QLatin1String("defaultColWidth")))
                    defaultColumn = ColumnPixels(attrs.value(QLatin1String("defaultColWidth")).toDouble());
            } else if (r.isStartElement() && name == QLatin1String("col")) {
                const int lo = attrs.value(QLatin1String("min")).toInt(), hi = attrs.value(QLatin1String("max")).toInt();
                const double px = attrs.value(QLatin1String("hidden")) == QLatin1String("1")
                                      ? 0
                                      : ColumnPixels(attrs.value(QLatin1String("width")).toDouble());
                // One col element can cover a run of columns, with 1-based ends that both count.
                // The loop stops at 16384, the number of columns a worksheet has.
                for (int c = lo; c <= hi && c <= 16384; ++c)
                    columnWidth[c - 1] = px;
            } else if (r.isStartElement() && name == QLatin1String("row")) {
                const int row = attrs.value(QLatin1String("r")).toInt() - 1;
                lastRow = std::max(lastRow, row);
                if (attrs.hasAttribute(QLatin1String("ht")))
                    rowHeight[row] = attrs.value(QLatin1String("ht")).toDouble() / 0.75;
            } else if (r.isStartElement() && name == QLatin1String("c")) {
                inCell = true;
                cellRef = attrs.value(QLatin1String("r")).toString();
                cellType = attrs.value(QLatin1String("t")).toString();
                const int style = attrs.value(QLatin1String("s")).toInt();
                int row = 0, col = 0;
                // An index outside the format list gives a cell without borders, wrapping or
                // shrinking.
                cellFormat = style >= 0 && style < int(formatBorders.size()) ? formatBorders[size_t(style)] : 0;
                // Borders are noted at the start of the cell, before its content is known, because
                // an empty cell draws its borders too.
                if ((cellFormat & kBorderBits) != 0 && CellRef(cellRef, row, col)) {
                    bordered.push_back({row, col, cellFormat & kBorderBits});
                    lastRow = std::max(lastRow, row);
                    lastCol = std::max(lastCol, col);
                }
                value.clear();
            } else if (r.isStartElement() && inCell && (name == QLatin1String("v") || name == QLatin1String("t"))) {
                // Adds up the parts of a cell's text: v holds a number or an index, t the text of
                // an inline string, which may come in several runs.
                value += r.readElementText();
            } else if (r.isEndElement() && name == QLatin1String("c")) {
                inCell = false;
                int row = 0, col = 0;
                // A cell without content never gets into Cells; its borders, if any, are already
                // noted.
                if (value.isEmpty() || !CellRef(cellRef, row, col))
                    continue;
                // The value is then a position in the shared strings: "3" stands for the fourth. A
                // position outside the list gives an empty text.
                if (cellType == QLatin1String("s"))
                    value = shared.value(value.toInt());
                raw.push_back({row, col, value, cellFormat});
                lastCol = std::max(lastCol, col);
            } else if (r.isStartElement() && name == QLatin1String("mergeCell")) {
                const QStringList ends = attrs.value(QLatin1String("ref")).toString().split(QLatin1Char(':'));
                int r0, c0, r1, c1;
                // A reference to a single cell has no colon and is passed over. Ranges are stored
                // by their first cell, where the text of a merged range is kept.
                if (ends.size() == 2 && CellRef(ends[0], r0, c0) && CellRef(ends[1], r1, c1)) {
                    merges[{r0, c0}] = {r1, c1};
                    lastRow = std::max(lastRow, r1);
                    lastCol = std::max(lastCol, c1);
                }
            }
        }
        if (r.hasError())
            g.Error = r.errorString();
    }
    {
        static const QRegularExpression rowBreaks(QStringLiteral("<rowBreaks[^>]*>(.*?)</rowBreaks>"),
                                                  QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression brk(QStringLiteral("<brk id=\"([0-9]+)\""));
        // The search is limited to the rowBreaks element because column breaks use brk elements
        // too. Without that element the captured text is empty and no break is added. The ids are
        // kept as written.
        const auto m = rowBreaks.match(QString::fromUtf8(sheetXml));
        for (auto it = brk.globalMatch(m.captured(1)); it.hasNext();)
            g.RowBreaks.push_back(it.next().captured(1).toInt());
    }

    // Anchors of the pictures of the worksheet's drawing, and where the
    // drawing says each picture is (its offset and extent).
    struct TAnchor {
        int Col = 0, Row = 0;
        double ColOff = 0, RowOff = 0;
    };
    std::vector<std::pair<TAnchor, TAnchor>> anchors;
    {
        const QMap<QString, QString> drawings = Relations(zip, part, "drawing", g.Error);
        // Only the first drawing relationship is followed. A sheet without one gives the reader
        // empty bytes, which end the loop with no pictures.
        QXmlStreamReader r(drawings.isEmpty() ? QByteArray() : Entry(zip, drawings.first(), g.Error));
        // `current` is set only inside a from or to element, so col and row are read nowhere else,
        // and one set of branches serves both corners.
        TAnchor from, to, *current = nullptr;
        QRectF frame;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement()) {
                const auto name = r.name();
                const auto attrs = r.attributes();
                if (name == QLatin1String("from"))
                    current = &from;
                else if (name == QLatin1String("to"))
                    current = &to;
                else if (current && name == QLatin1String("col"))
                    current->Col = r.readElementText().toInt();
                else if (current && name == QLatin1String("colOff"))
                    current->ColOff = r.readElementText().toDouble() / kEmuPerPixel;
                else if (current && name == QLatin1String("row"))
                    current->Row = r.readElementText().toInt();
                else if (current && name == QLatin1String("rowOff"))
                    current->RowOff = r.readElementText().toDouble() / kEmuPerPixel;
                else if (name == QLatin1String("off"))
                    frame.moveTopLeft(QPointF(attrs.value(QLatin1String("x")).toDouble() / kEmuPerPixel,
                                              attrs.value(QLatin1String("y")).toDouble() / kEmuPerPixel));
                else if (name == QLatin1String("ext") && attrs.hasAttribute(QLatin1String("cx")))
                    frame.setSize(QSizeF(attrs.value(QLatin1String("cx")).toDouble() / kEmuPerPixel,
                                         attrs.value(QLatin1String("cy")).toDouble() / kEmuPerPixel));
            } else if (r.isEndElement()) {
                if (r.name() == QLatin1String("from") || r.name() == QLatin1String("to"))
                    current = nullptr;
                else if (r.name() == QLatin1String("twoCellAnchor")) {
                    // Anchor and frame are added together, so Pictures and PictureFrames have the
                    // same order and length. The frame is then reset so that a picture which
                    // states no place does not inherit this one.
                    anchors.emplace_back(from, to);
                    g.PictureFrames.push_back(frame);
                    frame = QRectF();
                    lastRow = std::max(lastRow, to.Row);
                    lastCol = std::max(lastCol, to.Col);
                }
            }
        }
    }

    // Running sums: a first column of 40 pixels followed by default ones gives 0, 40, 104 and so
    // on. The loops go one past the last index so that the far edge of the last cell, x(col + 1),
    // is in the table.
    g.ColumnEdges.push_back(0);
    for (int c = 0; c <= lastCol + 1; ++c)
        g.ColumnEdges.push_back(g.ColumnEdges.back() + columnWidth.value(c, defaultColumn));
    g.RowEdges.push_back(0);
    for (int row = 0; row <= lastRow + 1; ++row)
        g.RowEdges.push_back(g.RowEdges.back() + rowHeight.value(row, defaultRow));
    auto x = [&](int col) { return g.ColumnEdges[size_t(col)]; };
    auto y = [&](int row) { return g.RowEdges[size_t(row)]; };
    for (const TRaw &c : raw) {
        TXlsxCell cell;
        cell.Row = c.Row;
        cell.Col = c.Col;
        cell.Text = c.Text;
        cell.Wraps = c.Format & kWrapsBit;
        cell.Shrinks = c.Format & kShrinksBit;
        // A cell that starts no merged range is its own end. For A1:B2 the end is row 1, column 1,
        // and the area runs from edge 0 to edge 2 both ways.
        const auto end = merges.value({c.Row, c.Col}, {c.Row, c.Col});
        cell.Area = QRectF(QPointF(x(c.Col), y(c.Row)), QPointF(x(end.second + 1), y(end.first + 1)));
        g.Cells.push_back(cell);
    }
    // A side inside a merged range is not drawn.
    QMap<std::pair<int, int>, QRect> mergedAt;
    // Every cell of a range is mapped to the whole range, with columns as x and rows as y. A QRect
    // made from two corner points includes both, so for B2:C3 left() is 1 and right() is 2, the
    // last column itself.
    for (auto it = merges.begin(); it != merges.end(); ++it)
        for (int row = it.key().first; row <= it.value().first; ++row)
            for (int col = it.key().second; col <= it.value().second; ++col)
                mergedAt[{row, col}] = QRect(QPoint(it.key().second, it.key().first), QPoint(it.value().second, it.value().first));
    for (const TBordered &b : bordered) {
        // An unmerged cell is a range of one, so all four comparisons below hold and each side it
        // has is drawn. In B2:C3 the right side of B2 is left out, as column 1 is not the range's
        // last. Neighbours that both state their common side add that line twice.
        const QRect range = mergedAt.value({b.Row, b.Col}, QRect(QPoint(b.Col, b.Row), QPoint(b.Col, b.Row)));
        const double l = x(b.Col), t = y(b.Row), r = x(b.Col + 1), bottom = y(b.Row + 1);
        if ((b.Sides & 1) && b.Col == range.left())
            g.Borders.emplace_back(l, t, l, bottom);
        if ((b.Sides & 2) && b.Row == range.top())
            g.Borders.emplace_back(l, t, r, t);
        if ((b.Sides & 4) && b.Col == range.right())
            g.Borders.emplace_back(r, t, r, bottom);
        if ((b.Sides & 8) && b.Row == range.bottom())
            g.Borders.emplace_back(l, bottom, r, bottom);
    }
    // Offsets count from the top left corner of the anchored cell, so they are added to its edges
    // at both ends.
    for (const auto &[from, to] : anchors)
        g.Pictures.push_back(QRectF(QPointF(x(from.Col) + from.ColOff, y(from.Row) + from.RowOff),
                                    QPointF(x(to.Col) + to.ColOff, y(to.Row) + to.RowOff)));
    return g;
}

} // namespace

namespace {

// The common part has to exceed the slack in both directions. Rectangles that merely touch share
// no area and do not overlap even with a slack of 0.
bool Overlap(const QRectF &a, const QRectF &b, double slack)
{
    const QRectF common = a.intersected(b);
    return common.width() > slack && common.height() > slack;
}

} // namespace

// Takes horizontal and vertical lines only. Several borders may cover the line together, since
// each sampled point may lie on a different one.
bool TXlsxGeometry::BordersCover(const QLineF &line, double slack) const
{
    const bool horizontal = std::abs(line.dy()) < 0.01;
    const double from = horizontal ? std::min(line.x1(), line.x2()) : std::min(line.y1(), line.y2());
    const double to = horizontal ? std::max(line.x1(), line.x2()) : std::max(line.y1(), line.y2());
    const double across = horizontal ? line.y1() : line.x1();
    // Every point of the line, a pixel apart, lies on some border.
    for (double at = from + slack; at <= to - slack; at += 1.0) {
        const bool drawn = std::any_of(Borders.begin(), Borders.end(), [&](const QLineF &b) {
            if (horizontal != (std::abs(b.dy()) < 0.01))
                return false;
            const double bAcross = horizontal ? b.y1() : b.x1();
            const double lo = horizontal ? std::min(b.x1(), b.x2()) : std::min(b.y1(), b.y2());
            const double hi = horizontal ? std::max(b.x1(), b.x2()) : std::max(b.y1(), b.y2());
            // The slack applies across the border; along it only 0.01 pixel is allowed for
            // rounding, so a real gap between two borders is noticed when a sampled point falls in
            // it.
            return std::abs(bAcross - across) <= slack && at >= lo - 0.01 && at <= hi + 0.01;
        });
        if (!drawn)
            return false;
    }
    return true;
}

// Counts pairs, not pictures: three pictures on top of each other give 3.
int TXlsxGeometry::OverlappingPictures(double slack) const
{
    int n = 0;
    for (size_t i = 0; i < Pictures.size(); ++i)
        for (size_t j = i + 1; j < Pictures.size(); ++j)
            n += Overlap(Pictures[i], Pictures[j], slack) ? 1 : 0;
    return n;
}

std::vector<TXlsxCell> TXlsxGeometry::CellsUnderPictures(double slack) const
{
    std::vector<TXlsxCell> out;
    for (const TXlsxCell &cell : Cells)
        for (const QRectF &picture : Pictures)
            if (Overlap(cell.Area, picture, slack)) {
                out.push_back(cell);
                // A cell is listed once however many pictures lie over it.
                break;
            }
    return out;
}

// Takes the lowest bottom edge by either account, the anchor or the stated frame, so one that
// reaches too far shows even if the other does not. A bottom at 100 pixels gives 952500; without
// pictures the result is 0.
double TXlsxGeometry::DeepestDrawingEmu() const
{
    double deepest = 0;
    for (const std::vector<QRectF> *rects : {&Pictures, &PictureFrames})
        for (const QRectF &r : *rects)
            deepest = std::max(deepest, r.bottom() * kEmuPerPixel);
    return deepest;
}

int TXlsxGeometry::FramesOffTheirAnchors(double slack) const
{
    int n = 0;
    for (size_t i = 0; i < Pictures.size(); ++i) {
        // Anchors and frames are paired by index. A picture without a frame is compared with an
        // empty rectangle at the origin.
        const QRectF a = Pictures[i], f = i < PictureFrames.size() ? PictureFrames[i] : QRectF();
        // The four tests are joined to one truth value, so a picture adds 1 at most, however many
        // of its edges are off.
        n += std::abs(a.left() - f.left()) > slack || std::abs(a.top() - f.top()) > slack ||
             std::abs(a.right() - f.right()) > slack || std::abs(a.bottom() - f.bottom()) > slack;
    }
    return n;
}

namespace {

// `xml` without the matches of `element` for which `drop` is true.
QByteArray Without(const QByteArray &xml, const QRegularExpression &element,
                   const std::function<bool(const QRegularExpressionMatch &)> &drop)
{
    const QString text = QString::fromUtf8(xml);
    QString out;
    out.reserve(text.size());
    // The end of the last dropped match. A match that is kept does not move it, so its text goes
    // out with the next stretch copied.
    qsizetype at = 0;
    for (auto it = element.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!drop(m))
            continue;
        out += QStringView(text).mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
    }
    out += QStringView(text).mid(at);
    return out.toUtf8();
}

// A worksheet's XML without the cells and merged ranges that start above
// row `from`.
QByteArray WorksheetFrom(const QByteArray &xml, int from)
{
    // A cell either closes itself or runs to the nearest closing tag; the lazy parts keep a match
    // from reaching into later cells. The pattern needs r as the first attribute, and its group is
    // the row number.
    static const QRegularExpression cell(QStringLiteral("<c r=\"[A-Z]+([0-9]+)\"[^>]*?(?:/>|>.*?</c>)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression merge(QStringLiteral("<mergeCell ref=\"[A-Z]+([0-9]+):[^\"]*\"\\s*/>"));
    static const QRegularExpression merges(QStringLiteral("<mergeCells count=\"[0-9]+\">(.*?)</mergeCells>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    // References count rows from 1 and `from` counts from 0: with `from` 10, A10 goes and A11
    // stays.
    const auto above = [from](const QRegularExpressionMatch &m) { return m.captured(1).toInt() - 1 < from; };
    // The row elements stay with their heights, so what is left keeps its place on the sheet. A
    // merged range that starts above the cut is dropped whole, even if it reaches below it.
    QByteArray out = Without(Without(xml, cell, above), merge, above);
    // The count the merged ranges state is the count left.
    const QString text = QString::fromUtf8(out);
    const QRegularExpressionMatch m = merges.match(text);
    if (!m.hasMatch())
        return out;
    const qsizetype left = m.captured(1).count(QLatin1String("<mergeCell "));
    // When no range is left the element goes too, rather than staying behind empty with a count of
    // 0.
    const QString kept = left == 0 ? QString()
                                   : QStringLiteral("<mergeCells count=\"%1\">%2</mergeCells>").arg(left).arg(m.captured(1));
    return (text.left(m.capturedStart()) + kept + text.mid(m.capturedEnd())).toUtf8();
}

// A drawing's XML without the pictures anchored above row `from`.
QByteArray DrawingFrom(const QByteArray &xml, int from)
{
    // Group 1 is the namespace prefix, such as "xdr:", which the closing tag must repeat. Group 2
    // is the row of the top corner, the first row after from; it already counts from 0, so it is
    // compared without the step of 1 that cell references need.
    static const QRegularExpression anchor(
        QStringLiteral("<(\\w+:)?twoCellAnchor\\b.*?<(?:\\w+:)?from>.*?<(?:\\w+:)?row>([0-9]+)<.*?</\\1twoCellAnchor>"),
        QRegularExpression::DotMatchesEverythingOption);
    return Without(xml, anchor, [from](const QRegularExpressionMatch &m) { return m.captured(2).toInt() < from; });
}

} // namespace

// The entry at position i in `fromRows` applies to the workbook's sheet i; sheets beyond the list
// stay as they are. All new parts are prepared in memory first, then the input is copied and the
// parts are written into the copy. `out` has to be another file than `path`, as it is removed
// before the copy.
bool CutXlsxAboveRows(const QString &path, const QString &out, const std::vector<int> &fromRows, QString *error)
{
    QString failure;
    QList<std::pair<QString, QByteArray>> parts; // rewritten parts
    {
        ZipArchive::TZipReader zip;
        if (!zip.Open(path, &failure)) {
            if (error)
                *error = failure;
            return false;
        }
        const QString workbook = QStringLiteral("xl/workbook.xml");
        const QMap<QString, QString> sheets = Relations(zip, workbook, "worksheet", failure);
        QXmlStreamReader r(Entry(zip, workbook, failure));
        size_t index = 0;
        while (!r.atEnd() && index < fromRows.size()) {
            r.readNext();
            if (!r.isStartElement() || r.name() != QLatin1String("sheet"))
                continue;
            QString id;
            for (const QXmlStreamAttribute &a : r.attributes())
                if (a.name() == QLatin1String("id"))
                    id = a.value().toString();
            const QString part = sheets.value(id);
            const int from = fromRows[index++];
            // The sheet and its drawings are cut at the same row, so cells and pictures above it
            // go together.
            parts.append({part, WorksheetFrom(Entry(zip, part, failure), from)});
            for (const QString &drawing : Relations(zip, part, "drawing", failure))
                parts.append({drawing, DrawingFrom(Entry(zip, drawing, failure), from)});
        }
    }
    // QFile::copy does not overwrite, so an older result has to go first.
    QFile::remove(out);
    ZipArchive::TZipWriter writer;
    // Any failure while reading stops the work here, before a copy is made.
    bool ok = failure.isEmpty() && QFile::copy(path, out) && writer.Open(out, false, &failure);
    // Once a step fails the later ones are skipped, so the first cause is the one reported.
    for (const auto &[name, bytes] : parts)
        ok = ok && writer.AddBytes(name, bytes, &failure);
    ok = ok && writer.Commit(&failure);
    // A failed copy leaves no text of its own, hence the general message; on success the caller's
    // string is emptied.
    if (error)
        *error = ok ? QString() : failure.isEmpty() ? QStringLiteral("not written: ") + out : failure;
    return ok;
}
