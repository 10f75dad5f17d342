// Printing through a print server of the test's own (cupsd on a socket in a
// temporary folder): a job the queue takes is printed; a queue that refuses
// jobs, a stopped queue and a server that is down are told in an error box,
// whether they stood so before the sheets were painted or turned so while
// the last one was.
#include "CupsTestServer.h"
#include "TestApp.h"
#include "report/ReportDialogs.h"
#include "report/ReportPreview.h"
#include "report/ReportSheet.h"
#include "Common/AppMessageBox.h"

#include <QPainter>
#include <QPrinter>
#include <gtest/gtest.h>

#include <functional>

using namespace Report;

namespace {

// Three sheets; `onLastSheet` runs while the last one is painted.
TPreparedPages Sheets(const std::function<void()> &onLastSheet)
{
    TPreparedPages pages;
    for (int i = 0; i < 3; ++i) {
        TSheet sheet;
        sheet.Size = QSizeF(210, 297) * kUnitsPerMm;
        TSheetItem text;
        text.Kind = TSheetItem::TextItem;
        text.Rect = QRectF(40, 40, 600, 40);
        text.Text = QStringLiteral("Лист %1").arg(i + 1);
        text.Font = QFont(QStringLiteral("Arial"), 12);
        sheet.Items.push_back(text);
        if (i == 2) {
            TSheetItem picture;
            picture.Kind = TSheetItem::PictureItem;
            picture.Rect = QRectF(40, 100, 300, 100);
            picture.Drawing = [onLastSheet](QPainter &painter, const QRectF &rect) {
                if (onLastSheet)
                    onLastSheet();
                painter.fillRect(rect, Qt::black);
            };
            sheet.Items.push_back(picture);
        }
        pages.Add(sheet);
    }
    return pages;
}

struct TRun {
    bool Printed = false;
    QStringList Boxes;
    bool Painted = false;
};

// "Печать" on `queue` of `server`; `inDialog` runs as the print dialog
// closes, `onLastSheet` while the last sheet is painted.
TRun PrintOn(const QString &queue, const QString &document, const std::function<void()> &inDialog,
             const std::function<void()> &onLastSheet)
{
    TRun run;
    const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&run](const AppMessageBox::TRequest &r) {
        run.Boxes << r.Caption + QLatin1Char('|') + r.Text;
        return int(AppMessageBox::mrOk);
    });
    const TPrintHook oldPrint = SetPrintHook([&](QWidget *, QPrinter &printer) {
        printer.setPrinterName(queue);
        EXPECT_EQ(printer.printerName(), queue);
        EXPECT_EQ(printer.outputFormat(), QPrinter::NativeFormat);
        if (inDialog)
            inDialog();
        return true;
    });
    const TPreparedPages pages = Sheets([&run, &onLastSheet] {
        run.Painted = true;
        if (onLastSheet)
            onLastSheet();
    });
    run.Printed = PrintSheets(nullptr, pages, document);
    SetPrintHook(oldPrint);
    AppMessageBox::SetHook(oldBox);
    return run;
}

} // namespace

TEST(ReportPrint, OnlyAJobTheQueueTookCountsAsPrinted)
{
    TestApp::EnsureApp();
    struct TCase {
        const char *Queue;
        bool RejectOnLastSheet;
        bool StopServerOnLastSheet;
        bool StopServerInDialog;
        bool Paints; // a queue found refusing, or no server, before the first sheet costs no painting
        const char *Box; // null: printed, no box
    };
    const TCase cases[] = {
        {"Ready", false, false, false, true, nullptr},
        {"Refusing", false, false, false, false, "Ошибка|Отчет не напечатан.\nПринтер «Refusing» не принимает задания: его очередь закрыта."},
        {"Stopped", false, false, false, true, "Ошибка|Отчет не напечатан.\nПринтер «Stopped» остановлен: задание ждет в его очереди и будет напечатано, когда принтер снова запустят."},
        // The queue closes, or the server goes away, while the sheets are
        // painted: only the answer to the job itself can tell.
        {"Ready", true, false, false, true, "Ошибка|Отчет не напечатан.\nПринтер «Ready» не принимает задания: его очередь закрыта."},
        {"Ready", false, true, false, true, "Ошибка|Отчет не напечатан.\nСервер печати недоступен"},
        {"Ready", false, false, true, false, "Ошибка|Отчет не напечатан.\nСервер печати недоступен"},
    };
    int n = 0;
    for (const TCase &c : cases) {
        const QString queue = QString::fromLatin1(c.Queue);
        const QString document = QStringLiteral("Отчет %1").arg(++n);
        TCupsTestServer server;
        QString error;
        ASSERT_TRUE(server.Start({{QStringLiteral("Ready")},
                                  {QStringLiteral("Refusing"), false, false},
                                  {QStringLiteral("Stopped"), true, true}},
                                 &error))
            << error.toStdString();
        const TRun run = PrintOn(
            queue, document, [&] { if (c.StopServerInDialog) server.Stop(); },
            [&] {
                if (c.RejectOnLastSheet)
                    EXPECT_TRUE(server.RejectJobs(queue, &error)) << error.toStdString();
                if (c.StopServerOnLastSheet)
                    server.Stop();
            });
        EXPECT_EQ(run.Printed, c.Box == nullptr) << n;
        if (c.Box) {
            ASSERT_EQ(run.Boxes.size(), 1) << n;
            EXPECT_TRUE(run.Boxes.front().startsWith(QString::fromUtf8(c.Box))) << n << run.Boxes.front().toStdString();
        } else {
            EXPECT_TRUE(run.Boxes.isEmpty()) << n << run.Boxes.join('\n').toStdString();
            EXPECT_TRUE(server.JobNames(queue).contains(document)) << server.Log().toStdString();
        }
        EXPECT_EQ(run.Painted, c.Paints) << n;
    }
}
