// Printing through a print server of the test's own (cupsd on a socket in a
// temporary folder): a job the queue takes is printed; a queue that refuses
// jobs and a server that is down are told in an error box, whether they
// stood so before the sheets were painted or turned so while the last one
// was; a job a stopped queue holds is printed and told as waiting. A print
// to a file is written whole or not at all.
#include "CupsTestServer.h"
#include "FileSizeLimit.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "report/ReportDialogs.h"
#include "report/ReportPreview.h"
#include "report/ReportSheet.h"
#include "Common/AppMessageBox.h"

#include <QDir>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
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
             const std::function<void()> &onLastSheet, const std::function<void()> &beforeChoice)
{
    TRun run;
    const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&run](const AppMessageBox::TRequest &r) {
        run.Boxes << r.Caption + QLatin1Char('|') + r.Text;
        return int(AppMessageBox::mrOk);
    });
    const TPrintHook oldPrint = SetPrintHook([&](QWidget *, QPrinter &printer) {
        if (beforeChoice) {
            // The platform no longer finds the printer: it makes the output
            // a PDF without a file.
            beforeChoice();
            printer.setPrinterName(queue);
            EXPECT_TRUE(printer.outputFileName().isEmpty());
            return true;
        }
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
        int StopServerInDialog; // 1: after the printer is chosen; 2: before
        bool Paints; // a queue found refusing, or no server, before the first sheet costs no painting
        const char *Box; // null: printed, no box
    };
    const TCase cases[] = {
        {"Ready", false, false, 0, true, nullptr},
        {"Refusing", false, false, 0, false, "Ошибка|Отчет не напечатан.\nПринтер «Refusing» не принимает задания: его очередь закрыта."},
        // Held until the printer is started, then printed: printing again
        // would give two copies.
        {"Stopped", false, false, 0, true, "Инфо|Задание поставлено в очередь принтера «Stopped». Принтер остановлен: отчет будет напечатан, когда принтер запустят."},
        // The queue closes, or the server goes away, while the sheets are
        // painted: only the answer to the job itself can tell.
        {"Ready", true, false, 0, true, "Ошибка|Отчет не напечатан.\nПринтер «Ready» не принимает задания: его очередь закрыта."},
        {"Ready", false, true, 0, true, "Ошибка|Отчет не напечатан.\nСервер печати недоступен (не запущен)."},
        {"Ready", false, false, 1, false, "Ошибка|Отчет не напечатан.\nСервер печати недоступен (не запущен)."},
        {"Ready", false, false, 2, false, "Ошибка|Отчет не напечатан.\nСервер печати недоступен (не запущен)."},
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
            queue, document, [&] { if (c.StopServerInDialog == 1) server.Stop(); },
            [&] {
                if (c.RejectOnLastSheet)
                    EXPECT_TRUE(server.RejectJobs(queue, &error)) << error.toStdString();
                if (c.StopServerOnLastSheet)
                    server.Stop();
            },
            c.StopServerInDialog == 2 ? std::function<void()>([&] { server.Stop(); }) : std::function<void()>());
        const bool printed = c.Box == nullptr || QString::fromUtf8(c.Box).startsWith(QStringLiteral("Инфо|"));
        EXPECT_EQ(run.Printed, printed) << n;
        if (c.Box) {
            ASSERT_EQ(run.Boxes.size(), 1) << n;
            EXPECT_EQ(run.Boxes.front().toStdString(), c.Box) << n;
        } else {
            EXPECT_TRUE(run.Boxes.isEmpty()) << n << run.Boxes.join('\n').toStdString();
        }
        if (printed)
            EXPECT_TRUE(server.JobNames(queue).contains(document)) << n << server.Log().toStdString();
        EXPECT_EQ(run.Painted, c.Paints) << n;
    }
}

// "Печать в файл (PDF)": the file is the report whole, or it is not there
// at all. A disk that fills under the run (a file-size limit here) or a
// folder that is gone is told with its cause in the program's words, and an
// older file of that name is left as it was.
TEST(ReportPrint, APrintToFileIsWrittenWholeOrNotAtAll)
{
    TestApp::EnsureApp();
    struct TCase {
        const char *Name;
        bool Limited;
        const char *Old; // bytes of a file already there, or null
        const char *Cause; // null: written
    };
    const TCase cases[] = {
        {"отчет.pdf", true, nullptr, "файл превышает допустимый размер"},
        {"отчет.pdf", true, "старый отчет", "файл превышает допустимый размер"},
        {"нет папки/отчет.pdf", false, nullptr, "файл или папка не найдены"},
        {"отчет.pdf", false, "старый отчет", nullptr},
    };
    for (const TCase &c : cases) {
        const QString dir = TestPaths::ScratchDir();
        const QString path = QDir(dir).filePath(QString::fromUtf8(c.Name));
        if (c.Old)
            TestFiles::WriteBytes(path, c.Old);
        QStringList boxes;
        const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&boxes](const AppMessageBox::TRequest &r) {
            boxes << r.Caption + QLatin1Char('|') + r.Text;
            return int(AppMessageBox::mrOk);
        });
        const TPrintHook oldPrint = SetPrintHook([&](QWidget *, QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return true;
        });
        const TPreparedPages pages = Sheets({});
        bool printed = false;
        {
            // Well below the report's size: the disk fills part-way.
            const TFileSizeLimit limit(c.Limited ? 4096 : RLIM_INFINITY);
            ASSERT_TRUE(limit.Set);
            printed = PrintSheets(nullptr, pages, QStringLiteral("Отчет"));
        }
        SetPrintHook(oldPrint);
        AppMessageBox::SetHook(oldBox);
        const QStringList left = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
        if (c.Cause) {
            EXPECT_FALSE(printed) << c.Name;
            EXPECT_EQ(boxes.join('\n').toStdString(),
                      (QStringLiteral("Ошибка|Отчет не напечатан.\nНе удалось записать файл ") + path + QStringLiteral(": ") +
                       QString::fromUtf8(c.Cause) + QLatin1Char('.'))
                          .toStdString());
            // No cut file, no temporary one; an older file untouched.
            EXPECT_EQ(left, c.Old ? QStringList{QFileInfo(path).fileName()} : QStringList()) << c.Name;
            if (c.Old)
                EXPECT_EQ(TestFiles::ReadBytes(path), QByteArray(c.Old));
            continue;
        }
        EXPECT_TRUE(printed);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
        EXPECT_EQ(left, QStringList{QFileInfo(path).fileName()});
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {path});
        ASSERT_TRUE(info.waitForFinished(30000));
        const QString said = QString::fromUtf8(info.readAllStandardOutput());
        EXPECT_TRUE(said.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << said.toStdString();
        EXPECT_TRUE(said.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"))))
            << said.toStdString();
    }
}
