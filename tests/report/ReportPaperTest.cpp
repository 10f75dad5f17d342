// The paper the print dialog sets: A4 sheets printed on A5 (either way),
// Letter, A4 turned or A3 reach the paper whole, every word where one
// uniform scaling of the A4 print puts it, none at the paper's edge, both in
// a file and in the document a queue of the test's print server gets; on A4
// the print is the sheets painted at their own size.
#include "CupsTestServer.h"
#include "PaperFit.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "report/ReportDialogs.h"
#include "report/ReportPreview.h"
#include "report/ReportSheet.h"
#include "Common/AppMessageBox.h"

#include <QDir>
#include <QPdfWriter>
#include <QPrinter>
#include <gtest/gtest.h>

#include <optional>

using namespace Report;

namespace {

// Words over the whole of each sheet, from just inside its 10 mm margins
// to its bottom right corner, and a frame along those margins.
TPreparedPages MarginToMarginSheets()
{
    TPreparedPages pages;
    for (int i = 0; i < 2; ++i) {
        TSheet sheet;
        sheet.Size = QSizeF(210, 297) * kUnitsPerMm;
        const QRectF inside = QRectF(QPointF(0, 0), sheet.Size).adjusted(10 * kUnitsPerMm, 10 * kUnitsPerMm,
                                                                          -10 * kUnitsPerMm, -10 * kUnitsPerMm);
        TSheetItem frame;
        frame.Kind = TSheetItem::FrameItem;
        frame.Rect = inside;
        sheet.Items.push_back(frame);
        for (int row = 0; row < 12; ++row)
            for (int column = 0; column < 3; ++column) {
                TSheetItem text;
                text.Kind = TSheetItem::TextItem;
                text.Rect = QRectF(inside.left() + column * (inside.width() / 3), inside.top() + row * (inside.height() / 12),
                                   inside.width() / 3, inside.height() / 12);
                text.Flags = (column == 0 ? Qt::AlignLeft : column == 1 ? Qt::AlignHCenter : Qt::AlignRight) |
                             (row == 11 ? Qt::AlignBottom : Qt::AlignTop);
                text.Text = QStringLiteral("Л%1с%2к%3").arg(i + 1).arg(row + 1).arg(column + 1);
                text.Font = QFont(QStringLiteral("Arial"), 10);
                sheet.Items.push_back(text);
            }
        pages.Add(sheet);
    }
    return pages;
}

// "Печать" of the sheets, the dialog answered by `choose`, until the run
// has ended; the boxes it showed.
QStringList Print(const TPreparedPages &pages, const QString &document, const std::function<void(QPrinter &)> &choose)
{
    QStringList boxes;
    const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&boxes](const AppMessageBox::TRequest &r) {
        boxes << r.Caption + QLatin1Char('|') + r.Text;
        return int(AppMessageBox::mrOk);
    });
    const TPrintHook oldPrint = SetPrintHook([&choose](QWidget *, QPrinter &printer, const QString &) {
        choose(printer);
        return true;
    });
    std::optional<bool> printed;
    PrintSheets(nullptr, pages, document, QString(), [&printed](bool p) { printed = p; });
    EXPECT_TRUE(TestWait::WaitFor([&printed] { return printed.has_value(); }, 120000));
    EXPECT_TRUE(printed.value_or(false));
    SetPrintHook(oldPrint);
    AppMessageBox::SetHook(oldBox);
    return boxes;
}

} // namespace

TEST(ReportPaper, EverySheetReachesAnyPaperWholeScaledToIt)
{
    TestApp::EnsureApp();
    const TPreparedPages pages = MarginToMarginSheets();
    const QDir scratch(TestPaths::ScratchDir());

    // On A4 the print is the sheets as they are: painted at their own size
    // from the paper's corner, as they always were.
    const QString a4 = scratch.filePath(QStringLiteral("a4.pdf"));
    EXPECT_TRUE(Print(pages, QStringLiteral("A4"), [&](QPrinter &p) { PaperFit::ChooseFile(p, PaperFit::kA4, a4); }).isEmpty());
    const QString painted = scratch.filePath(QStringLiteral("painted.pdf"));
    {
        QPdfWriter writer(painted);
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
        ASSERT_TRUE(PaintSheets(writer, 1200, pages, 0, pages.GetCount() - 1));
    }
    const PaperFit::TPrinted words = PaperFit::Read(a4);
    ASSERT_EQ(words.Words.size(), 2u * 36u);
    EXPECT_EQ(PaperFit::DifferentPages(a4, painted).join(' ').toStdString(), "");
    const PaperFit::TFit same = PaperFit::Compare(words, PaperFit::Read(painted),
                                                  PaperFit::UprightPoints(PaperFit::kA4), 0);
    EXPECT_TRUE(same.Faults.isEmpty()) << same.Faults.join('\n').toStdString();
    EXPECT_LT(same.Worst, 0.01);

    TCupsTestServer server;
    QString error;
    ASSERT_TRUE(server.Start({{QStringLiteral("Keeping"), true, false, TCupsTestServer::TDevice::Keeps}}, &error))
        << error.toStdString();
    const struct {
        PaperFit::TPaper Paper;
        double Scale; // the sheet fitted to the paper, by hand
    } cases[] = {
        {PaperFit::kOtherPapers[0], 148.0 / 210},
        {PaperFit::kOtherPapers[1], 148.0 / 210},
        {PaperFit::kOtherPapers[2], 279.4 / 297},
        {PaperFit::kOtherPapers[3], 1},
        {PaperFit::kA4, 1},
        // Larger paper takes the sheet at its size from its corner.
        {{"A3", QPageSize::A3, QPageLayout::Portrait}, 1},
    };
    int n = 0;
    for (const auto &c : cases)
        for (const bool toQueue : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.Paper.Name << (toQueue ? ", on a queue" : ", to a file"));
            const QString document = QStringLiteral("Отчет %1").arg(++n);
            const QString path = scratch.filePath(QStringLiteral("printed%1.pdf").arg(n));
            const QStringList boxes = Print(pages, document, [&](QPrinter &printer) {
                if (!toQueue)
                    return PaperFit::ChooseFile(printer, c.Paper, path);
                printer.setPrinterName(QStringLiteral("Keeping"));
                printer.setPageSize(QPageSize(c.Paper.Size));
                printer.setPageOrientation(c.Paper.Orientation);
            });
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
            if (toQueue) {
                const int id = server.JobId(QStringLiteral("Keeping"), document);
                ASSERT_GT(id, 0) << server.Log().toStdString();
                QByteArray kept;
                ASSERT_TRUE(TestWait::WaitFor([&] { return !(kept = server.JobDocument(id)).isEmpty(); }, 60000))
                    << server.Log().toStdString();
                ASSERT_TRUE(TestFiles::WriteBytes(path, kept));
            }
            const PaperFit::TFit fit = PaperFit::Compare(words, PaperFit::Read(path),
                                                         PaperFit::UprightPoints(c.Paper), 5 / 25.4 * 72);
            EXPECT_TRUE(fit.Faults.isEmpty()) << fit.Faults.join('\n').toStdString();
            EXPECT_NEAR(fit.ScaleX, c.Scale, 0.001);
            if (c.Scale == 1) {
                // Where the sheet fits, at its own size from the corner.
                EXPECT_NEAR(fit.Shift.x(), 0, 0.05);
                EXPECT_NEAR(fit.Shift.y(), 0, 0.05);
            } else {
                // Shrunk, in the middle of the paper.
                const QSizeF paper = PaperFit::UprightPoints(c.Paper);
                EXPECT_NEAR(fit.Shift.x(), (paper.width() - 595.276 * fit.ScaleX) / 2, 0.2);
                EXPECT_NEAR(fit.Shift.y(), (paper.height() - 841.89 * fit.ScaleY) / 2, 0.2);
            }
        }
}
