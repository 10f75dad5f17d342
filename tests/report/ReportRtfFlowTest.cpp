// The RTF as a word processor's user edits it: a picture on a table's row (a
// body-position icon) is a picture in that row's cell, a strip under its
// caption follows the caption in the flow with its frame as its cell's
// borders, and every cell carries each line the sheet draws along its sides.
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "report/ReportExport.h"
#include "report/ReportSheet.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>

using namespace Report;

namespace {

constexpr double kTop = 100, kRow = 20;
constexpr int kRows = 12;
// The table's lines down: before the time, between it and the icon, between
// the icon and the comment, after the comment.
constexpr double kDowns[] = {40, 100, 124, 300};
constexpr double kCaptionTop = 400, kStripTop = 416, kStripBottom = 576;

TSheetItem Text(const QRectF &rect, const QString &text)
{
    TSheetItem item;
    item.Kind = TSheetItem::TextItem;
    item.Rect = rect;
    item.Text = text;
    item.Font = QFont(QStringLiteral("Arial"));
    item.Font.setPointSizeF(8);
    item.Flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    return item;
}

TSheetItem Line(const QPointF &from, const QPointF &to)
{
    TSheetItem item;
    item.Kind = TSheetItem::LineItem;
    item.LineGeometry = QLineF(from, to);
    return item;
}

TSheetItem Picture(const QRectF &rect, const QColor &colour, int width, int height)
{
    TSheetItem item;
    item.Kind = TSheetItem::PictureItem;
    item.Rect = rect;
    item.Image = QImage(width, height, QImage::Format_RGB32);
    item.Image.fill(colour);
    return item;
}

// A measurement table of twelve rows, each with its icon between the time
// and the comment and a line along every edge of its cells; below it a
// caption and its framed strip.
TSheet TableSheet()
{
    TSheet sheet;
    sheet.Size = QSizeF(794, 1123);
    for (int r = 0; r < kRows; ++r) {
        const double y = kTop + r * kRow;
        sheet.Items.push_back(Text(QRectF(42, y, 56, kRow), QStringLiteral("t%1").arg(r)));
        sheet.Items.push_back(Picture(QRectF(103, y + 1, 18, 14), Qt::darkGreen, 36, 28));
        sheet.Items.push_back(Text(QRectF(126, y, 172, kRow), QStringLiteral("c%1").arg(r)));
    }
    for (int r = 0; r <= kRows; ++r)
        sheet.Items.push_back(Line(QPointF(kDowns[0], kTop + r * kRow), QPointF(kDowns[3], kTop + r * kRow)));
    for (const double x : kDowns)
        sheet.Items.push_back(Line(QPointF(x, kTop), QPointF(x, kTop + kRows * kRow)));
    sheet.Items.push_back(Text(QRectF(40, kCaptionTop, 400, 16), QStringLiteral("Caption")));
    sheet.Items.push_back(Picture(QRectF(40, kStripTop, 660, kStripBottom - kStripTop), Qt::red, 330, 80));
    TSheetItem frame;
    frame.Kind = TSheetItem::FrameItem;
    frame.Rect = QRectF(40, kStripTop, 660, kStripBottom - kStripTop);
    sheet.Items.push_back(frame);
    return sheet;
}

int Twips(double units)
{
    return int(units * 15 + 0.5);
}

// A row of the RTF's tables: its cells' right edges and borders, and what
// its cells hold.
struct TRtfRow {
    int Left = 0; // where its first cell begins
    std::vector<std::pair<int, QString>> Cells; // right edge, "ltrb" borders carried
    QByteArray Body;
};

std::vector<TRtfRow> RtfRows(const QByteArray &rtf)
{
    std::vector<TRtfRow> rows;
    static const QRegularExpression cell(QStringLiteral("((?:\\\\clbrdr[ltrb]\\\\brdrs\\\\brdrw\\d+(?:\\\\brdrcf\\d+)?)*)\\\\cellx(\\d+)"));
    static const QRegularExpression side(QStringLiteral("\\\\clbrdr([ltrb])"));
    qsizetype at = 0;
    while ((at = rtf.indexOf("\\trowd", at)) >= 0) {
        const qsizetype end = rtf.indexOf("\\row\n", at);
        const QByteArray group = rtf.mid(at, end - at);
        const qsizetype headEnd = group.indexOf('\n');
        TRtfRow row;
        static const QRegularExpression left(QStringLiteral("\\\\trleft(-?\\d+)"));
        row.Left = left.match(QString::fromLatin1(group.left(headEnd))).captured(1).toInt();
        for (auto it = cell.globalMatch(QString::fromLatin1(group.left(headEnd))); it.hasNext();) {
            const auto m = it.next();
            QString sides;
            for (auto s = side.globalMatch(m.captured(1)); s.hasNext();)
                sides += s.next().captured(1);
            row.Cells.emplace_back(m.captured(2).toInt(), sides);
        }
        row.Body = group.mid(headEnd);
        rows.push_back(row);
        at = end;
    }
    return rows;
}

} // namespace

// Each row's icon is a picture in that row, at the size the sheet draws
// it, and nothing is left on the page to stay behind when rows move; every
// cell of the table carries the lines along its four sides, so a row taken
// out or put in leaves a line between every two rows, and a row holds only
// the cells between its lines.
TEST(ReportRtfFlow, IconsStandInTheirRowsAndEveryCellCarriesItsLines)
{
    TestApp::EnsureApp();
    TPreparedPages pages;
    pages.Add(TableSheet());
    const QString path = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("flow.rtf"));
    QString error;
    ASSERT_TRUE(ExportRtf(pages, path, QStringLiteral("-"), &error)) << error.toStdString();
    const QByteArray rtf = TestFiles::ReadBytes(path);
    EXPECT_FALSE(rtf.contains("\\shp")) << "a drawing is anchored to the page";

    const std::vector<TRtfRow> rows = RtfRows(rtf);
    const QByteArray iconSize = "\\picwgoal" + QByteArray::number(Twips(18)) + "\\pichgoal" + QByteArray::number(Twips(14));
    int tableRows = 0;
    for (int r = 0; r < kRows; ++r) {
        SCOPED_TRACE(r);
        const QByteArray time = "{t" + QByteArray::number(r) + "}";
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const TRtfRow &o) { return o.Body.contains(time); });
        ASSERT_NE(row, rows.end());
        ++tableRows;
        EXPECT_EQ(row->Body.count("{\\pict"), 1);
        EXPECT_EQ(row->Body.count(iconSize), 1);
        // Each cell between the lines down has all four of its sides drawn,
        // and the row holds no cell beside the table.
        int left = row->Left, inside = 0;
        for (const auto &[right, sides] : row->Cells) {
            const bool within = left >= Twips(kDowns[0]) && right <= Twips(kDowns[3]);
            auto onDown = [](int x) {
                return std::any_of(std::begin(kDowns), std::end(kDowns), [x](double d) { return std::abs(Twips(d) - x) <= 1; });
            };
            EXPECT_EQ(sides.contains(QLatin1Char('t')), within) << left << ".." << right;
            EXPECT_EQ(sides.contains(QLatin1Char('b')), within) << left << ".." << right;
            EXPECT_EQ(sides.contains(QLatin1Char('l')), onDown(left)) << left << ".." << right;
            EXPECT_EQ(sides.contains(QLatin1Char('r')), onDown(right)) << left << ".." << right;
            inside += within;
            left = right;
        }
        EXPECT_EQ(inside, 3);
        EXPECT_EQ(row->Cells.size(), 3u);
        // The icon in the cell between the time and the comment, set in as
        // far as the sheet has it.
        const QList<QByteArray> cells = row->Body.split('\n');
        qsizetype cellNo = 0;
        for (const QByteArray &piece : cells) {
            if (piece.contains("{\\pict")) {
                EXPECT_EQ(row->Cells.at(size_t(cellNo)).first, Twips(kDowns[2]));
                EXPECT_TRUE(piece.contains("\\li" + QByteArray::number(Twips(3)))) << piece.left(120).toStdString();
            }
            if (piece.endsWith("\\cell"))
                ++cellNo;
        }
    }
    EXPECT_EQ(tableRows, kRows);

    // The strip: a row after its caption's, its frame the borders of its
    // cell.
    const auto caption = std::find_if(rows.begin(), rows.end(), [](const TRtfRow &o) { return o.Body.contains("{Caption}"); });
    ASSERT_NE(caption, rows.end());
    const auto strip = caption + 1;
    ASSERT_NE(strip, rows.end());
    EXPECT_EQ(strip->Body.count("{\\pict"), 1);
    EXPECT_TRUE(strip->Body.contains("\\picwgoal" + QByteArray::number(Twips(660)) + "\\pichgoal" + QByteArray::number(Twips(160))));
    const auto framed = std::find_if(strip->Cells.begin(), strip->Cells.end(),
                                     [](const auto &c) { return c.first == Twips(700); });
    ASSERT_NE(framed, strip->Cells.end());
    EXPECT_EQ(framed->second.size(), 4) << framed->second.toStdString();
    EXPECT_TRUE(framed->second.contains(QLatin1Char('l')) && framed->second.contains(QLatin1Char('t')) &&
                framed->second.contains(QLatin1Char('r')) && framed->second.contains(QLatin1Char('b')));
}
