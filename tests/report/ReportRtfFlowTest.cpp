// The RTF as a word processor's user edits it: a picture on a table's row (a
// body-position icon) is a picture in that row's cell, a strip under its
// caption follows the caption in the flow with its frame as its cell's
// borders, and every cell carries each line the sheet draws along its sides.
#include "OfficeRender.h"
#include "TestSkip.h"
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

namespace {

// A table of two columns with lines along every edge of its cells: `heads`
// rows of column heads, `room` units of white below them, then three rows.
TSheet HeadedTable(int heads, double room)
{
    TSheet sheet;
    sheet.Size = QSizeF(794, 1123);
    constexpr double left = 40, middle = 240, right = 440, top = 100;
    std::vector<double> across{top};
    double y = top;
    for (int h = 0; h < heads; ++h) {
        for (const auto &[from, to] : {std::pair{left, middle}, std::pair{middle, right}}) {
            TSheetItem head = Text(QRectF(from, y, to - from, kRow), QStringLiteral("Голова%1").arg(h));
            head.TableHead = true;
            sheet.Items.push_back(head);
        }
        y += kRow;
        across.push_back(y);
    }
    y += room;
    const double rowsTop = y;
    if (room > 0)
        across.push_back(y);
    for (int r = 0; r < 3; ++r) {
        sheet.Items.push_back(Text(QRectF(left, y, middle - left, kRow), QStringLiteral("Строка%1").arg(r)));
        sheet.Items.push_back(Text(QRectF(middle, y, right - middle, kRow), QStringLiteral("x%1").arg(r)));
        y += kRow;
        across.push_back(y);
    }
    for (const double at : across)
        sheet.Items.push_back(Line(QPointF(left, at), QPointF(right, at)));
    for (const double x : {left, middle, right}) {
        sheet.Items.push_back(Line(QPointF(x, top), QPointF(x, top + heads * kRow)));
        sheet.Items.push_back(Line(QPointF(x, rowsTop), QPointF(x, y)));
    }
    return sheet;
}

} // namespace

// The one-cell row the RTF puts below a table's first head (which keeps a
// long table on its page in LibreOffice) draws no line of its own: Writer
// draws under each head the lines the export's own PDF does, as many and
// as thick, whatever the heads and the room below them.
TEST(ReportRtfFlow, TheRowBelowAHeadDrawsNoLineOfItsOwn)
{
    TestApp::EnsureApp();
    if (!OfficeRender::Available())
        GTEST_SKIP() << TestSkip::kProvided << "LibreOffice is not installed";
    const struct {
        int Heads;
        double Room;
    } cases[] = {{1, 0}, {2, 0}, {1, 3}};
    QStringList rtfs, pdfs;
    for (const auto &c : cases) {
        TPreparedPages pages;
        pages.Add(HeadedTable(c.Heads, c.Room));
        const QString dir = TestPaths::ScratchDir();
        QString error;
        rtfs << QDir(dir).filePath(QStringLiteral("head.rtf"));
        pdfs << QDir(dir).filePath(QStringLiteral("head.pdf"));
        ASSERT_TRUE(ExportRtf(pages, rtfs.back(), QStringLiteral("-"), &error)) << error.toStdString();
        TPdfInfo info;
        ASSERT_TRUE(ExportPdf(pages, pdfs.back(), info, &error)) << error.toStdString();
        // The helper row is there, and marked as a head with the heads.
        const std::vector<TRtfRow> rows = RtfRows(TestFiles::ReadBytes(rtfs.back()));
        ASSERT_GT(rows.size(), size_t(c.Heads + 3));
        EXPECT_EQ(rows[1].Cells.size(), 1u);
    }
    const QStringList written = OfficeRender::ToPdfs(rtfs);
    ASSERT_EQ(written.size(), rtfs.size());
    // The lines between the last head's words and the first row's words
    // (the line under the row's top too), each with its thickness, in points.
    auto linesBelowHead = [](const QString &pdf, int heads, std::vector<double> &thickness) {
        const std::vector<OfficeRender::TWord> words = OfficeRender::Words(pdf);
        const OfficeRender::TWord *head = nullptr, *row = nullptr;
        for (const OfficeRender::TWord &w : words) {
            if (w.Page == 0 && w.Text == QStringLiteral("Голова%1").arg(heads - 1) && !head)
                head = &w;
            if (w.Page == 0 && w.Text == QStringLiteral("Строка0"))
                row = &w;
        }
        EXPECT_TRUE(head && row) << pdf.toStdString();
        if (!head || !row)
            return std::vector<double>{};
        // The words' boxes reach the lines above them.
        const QRectF span(head->Box.left() + 2 * head->Box.width(), head->Box.top() + 2, 60,
                          row->Box.bottom() - head->Box.top() - 3);
        return OfficeRender::RulesAcross(pdf, 0, span, &thickness);
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(QStringLiteral("%1 heads, room %2").arg(cases[i].Heads).arg(cases[i].Room).toStdString());
        ASSERT_FALSE(written[i].isEmpty());
        std::vector<double> sheetThick, writerThick;
        const std::vector<double> sheet = linesBelowHead(pdfs[i], cases[i].Heads, sheetThick);
        const std::vector<double> writer = linesBelowHead(written[i], cases[i].Heads, writerThick);
        ASSERT_EQ(sheet.size(), cases[i].Room > 0 ? 2u : 1u);
        ASSERT_EQ(writer.size(), sheet.size());
        for (size_t k = 0; k < sheet.size(); ++k)
            EXPECT_LE(writerThick[k], sheetThick[k] + 0.5) << "line " << k << " at " << writer[k];
        // No line is drawn against another: a head's bottom and the top of
        // the row below a twip apart are two lines, one thick line on paper
        // and a doubled one on a screen.
        const std::vector<OfficeRender::TStroke> strokes = OfficeRender::StrokesAcross(written[i], 0);
        EXPECT_GE(strokes.size(), size_t(cases[i].Heads + 4));
        for (size_t a = 0; a < strokes.size(); ++a)
            for (size_t b = a + 1; b < strokes.size(); ++b) {
                const OfficeRender::TStroke &p = strokes[a], &q = strokes[b];
                const bool side = std::min(p.Right, q.Right) - std::max(p.Left, q.Left) > 1;
                EXPECT_FALSE(side && std::abs(p.Y - q.Y) < std::max(p.Width, q.Width))
                    << "lines at " << p.Y << " and " << q.Y << " from " << std::max(p.Left, q.Left);
            }
    }
}
