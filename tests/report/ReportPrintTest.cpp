// Printing through a print server of the test's own (cupsd on a socket in a
// temporary folder): a job the queue takes is printed; a queue that refuses
// jobs and a server that is down are told in an error box, whether they
// stood so before the sheets were painted or turned so while the last one
// was; a job a stopped queue or the server holds (for an operator, for a
// password) is printed and told as waiting; a job the server gives up right
// after taking it is told as not printed. A print to a file is written whole
// or not at all, and ends when the disk fills. The sheets go one at a time
// under a progress window whose "Прервать" leaves nothing behind, up to the
// last sheet; a close of the window the print runs from waits for its end.
#include "ChildProcess.h"
#include "EnvScope.h"
#include "SystemFileDialog.h"
#include "CupsTestServer.h"
#include "OfficeRender.h"
#include "FileSizeLimit.h"
#include "ProgressWindow.h"
#include "StalledShare.h"
#include "StallingShare.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "WindowCloseRequest.h"
#include "report/ReportDialogs.h"
#include "report/ReportPreview.h"
#include "report/ReportSheet.h"
#include "Common/AppMessageBox.h"
#include "Common/MessageFormUnit.h"
#include "platform/NewFile.h"
#include "platform/X11Window.h"
#include "TestSkip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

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

// "Печать" with the sheets, until the run has ended: whether it printed.
bool PrintAndWait(const TPreparedPages &pages, const QString &document, const QString &proposed = {})
{
    std::optional<bool> printed;
    PrintSheets(nullptr, pages, document, proposed, [&printed](bool p) { printed = p; });
    EXPECT_TRUE(TestWait::WaitFor([&printed] { return printed.has_value(); }, 120000));
    return printed.value_or(false);
}

// While it lives, the boxes shown are kept and the print dialog is answered
// by `choose` (the user's printer or file; false: the dialog cancelled).
struct TDialogs {
    QStringList Boxes;
    AppMessageBox::THook OldBox;
    TPrintHook OldPrint;
    explicit TDialogs(std::function<bool(QPrinter &printer)> choose)
    {
        OldBox = AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            Boxes << r.Caption + QLatin1Char('|') + r.Text;
            return int(AppMessageBox::mrOk);
        });
        OldPrint = SetPrintHook([choose](QWidget *, QPrinter &printer, const QString &) { return choose(printer); });
    }
    ~TDialogs()
    {
        SetPrintHook(OldPrint);
        AppMessageBox::SetHook(OldBox);
    }
};

std::function<bool(QPrinter &)> ToFile(const QString &path)
{
    return [path](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    };
}

std::function<bool(QPrinter &)> ToQueue(const QString &queue)
{
    return [queue](QPrinter &printer) {
        printer.setPrinterName(queue);
        return true;
    };
}

// "Печать" of three sheets on `queue`, started and left to run: the boxes it
// shows are kept, and Printed is set when it has ended.
struct TStartedPrint {
    TDialogs Dialogs;
    const TPreparedPages Pages = Sheets({});
    std::optional<bool> Printed;
    explicit TStartedPrint(const QString &queue) : Dialogs(ToQueue(queue))
    {
        PrintSheets(nullptr, Pages, QStringLiteral("Отчет"), QString(), [this](bool p) { Printed = p; });
    }
};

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
    TDialogs dialogs([&](QPrinter &printer) {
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
    run.Printed = PrintAndWait(pages, document);
    run.Boxes = dialogs.Boxes;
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
                if (c.RejectOnLastSheet) {
                    EXPECT_TRUE(server.RejectJobs(queue, &error)) << error.toStdString();
                }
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
        if (printed) {
            EXPECT_TRUE(server.JobNames(queue).contains(document)) << n << server.Log().toStdString();
        }
        EXPECT_EQ(run.Painted, c.Paints) << n;
    }
}

// "Альбомная" chosen in the dialog's properties: the upright A4 sheets
// reach the paper whole, each word where the upright print has it, on a
// queue (the document as the printer gets it) and in a file.
TEST(ReportPrint, EverySheetReachesThePaperWholeWhateverTheOrientationChosen)
{
    TestApp::EnsureApp();
    // Words over the whole of each sheet, down to its bottom corner.
    TPreparedPages pages;
    QStringList written;
    for (int i = 0; i < 3; ++i) {
        TSheet sheet;
        sheet.Size = QSizeF(210, 297) * kUnitsPerMm;
        for (int row = 0; row < 11; ++row)
            for (int column = 0; column < 2; ++column) {
                TSheetItem text;
                text.Kind = TSheetItem::TextItem;
                text.Rect = QRectF(40 + column * 560, 30 + row * 104, 150, 30);
                text.Text = QStringLiteral("Л%1строка%2столбец%3").arg(i + 1).arg(row + 1).arg(column + 1);
                text.Font = QFont(QStringLiteral("Arial"), 10);
                sheet.Items.push_back(text);
                written << text.Text;
            }
        pages.Add(sheet);
    }
    TCupsTestServer server;
    QString error;
    ASSERT_TRUE(server.Start({{QStringLiteral("Keeping"), true, false, TCupsTestServer::TDevice::Keeps}}, &error))
        << error.toStdString();
    const QDir scratch(TestPaths::ScratchDir());
    // The words each print shows, with their pages and places.
    std::map<std::pair<bool, bool>, std::vector<OfficeRender::TWord>> shown; // (to a file, turned)
    int n = 0;
    for (const bool toFile : {false, true})
        for (const bool turned : {false, true}) {
            SCOPED_TRACE(testing::Message() << "to a file " << toFile << ", turned " << turned);
            const QString document = QStringLiteral("Отчет %1").arg(++n);
            const QString path = scratch.filePath(QStringLiteral("printed%1.pdf").arg(n));
            const std::function<bool(QPrinter &)> choose = toFile ? ToFile(path) : ToQueue(QStringLiteral("Keeping"));
            TDialogs dialogs([&](QPrinter &printer) {
                printer.setPageOrientation(turned ? QPageLayout::Landscape : QPageLayout::Portrait);
                return choose(printer);
            });
            EXPECT_TRUE(PrintAndWait(pages, document));
            EXPECT_TRUE(dialogs.Boxes.isEmpty()) << dialogs.Boxes.join('\n').toStdString();
            if (!toFile) {
                const int id = server.JobId(QStringLiteral("Keeping"), document);
                ASSERT_GT(id, 0) << server.Log().toStdString();
                QByteArray printed;
                ASSERT_TRUE(TestWait::WaitFor([&] { return !(printed = server.JobDocument(id)).isEmpty(); }, 60000))
                    << server.Log().toStdString();
                ASSERT_TRUE(TestFiles::WriteBytes(path, printed));
            }
            QProcess info;
            info.start(QStringLiteral("pdfinfo"), {path});
            ASSERT_TRUE(info.waitForFinished(60000));
            const QString stated = QString::fromUtf8(info.readAllStandardOutput());
            EXPECT_TRUE(stated.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts"))))
                << stated.toStdString();
            shown[{toFile, turned}] = OfficeRender::Words(path);
        }
    const std::vector<OfficeRender::TWord> &upright = shown[{false, false}];
    QStringList words;
    for (const OfficeRender::TWord &w : upright) {
        words << w.Text;
        EXPECT_EQ(w.Page, w.Text.mid(1, 1).toInt() - 1) << w.Text.toStdString();
    }
    EXPECT_EQ(words, written);
    for (const auto &[print, got] : shown) {
        SCOPED_TRACE(testing::Message() << "to a file " << print.first << ", turned " << print.second);
        ASSERT_EQ(got.size(), upright.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].Text, upright[k].Text);
            EXPECT_EQ(got[k].Page, upright[k].Page);
            EXPECT_LT((got[k].Box.topLeft() - upright[k].Box.topLeft()).manhattanLength(), 0.5) << got[k].Text.toStdString();
        }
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
        const TPreparedPages pages = Sheets({});
        bool printed = false;
        QStringList boxes;
        {
            TDialogs dialogs(ToFile(path));
            // Well below the report's size: the disk fills part-way.
            const TFileSizeLimit limit(c.Limited ? 4096 : RLIM_INFINITY);
            ASSERT_TRUE(limit.Set);
            printed = PrintAndWait(pages, QStringLiteral("Отчет"));
            boxes = dialogs.Boxes;
        }
        const QStringList left = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
        if (c.Cause) {
            EXPECT_FALSE(printed) << c.Name;
            EXPECT_EQ(boxes.join('\n').toStdString(),
                      (QStringLiteral("Ошибка|Отчет не напечатан.\nНе удалось записать файл ") + path + QStringLiteral(": ") +
                       QString::fromUtf8(c.Cause) + QLatin1Char('.'))
                          .toStdString());
            // No cut file, no temporary one; an older file untouched.
            EXPECT_EQ(left, c.Old ? QStringList{QFileInfo(path).fileName()} : QStringList()) << c.Name;
            if (c.Old) {
                EXPECT_EQ(TestFiles::ReadBytes(path), QByteArray(c.Old));
            }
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

namespace {

// `count` sheets, each with a picture of noise that the PDF cannot shrink;
// `painting(sheet)` runs as each is painted.
TPreparedPages NoisySheets(int count, const std::function<void(int sheet)> &painting)
{
    TPreparedPages pages;
    for (int i = 0; i < count; ++i) {
        TSheet sheet;
        sheet.Size = QSizeF(210, 297) * kUnitsPerMm;
        TSheetItem picture;
        picture.Kind = TSheetItem::PictureItem;
        picture.Rect = QRectF(40, 100, 600, 600);
        picture.Drawing = [i, painting](QPainter &painter, const QRectF &rect) {
            if (painting)
                painting(i);
            QImage noise(200, 200, QImage::Format_RGB32);
            quint32 x = 2654435761U * quint32(i + 1);
            for (int y = 0; y < noise.height(); ++y)
                for (int c = 0; c < noise.width(); ++c) {
                    x = x * 1664525U + 1013904223U;
                    noise.setPixel(c, y, x >> 8);
                }
            painter.drawImage(rect, noise);
        };
        sheet.Items.push_back(picture);
        pages.Add(sheet);
    }
    return pages;
}

// A click on `button` as the window system brings it: queued, and handled
// only when the program next turns to its events.
void PostClick(QWidget *button)
{
    const QPointF at = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(at);
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
}

} // namespace

// A job the server takes and then gives up (a device that cannot be opened,
// an administrator's cancel) is not printed, and the box says why in the
// program's words; a job still waiting behind another, or still printing,
// when the following is over is told so.
// A print whose every wait ends at once (the server's first question, the
// writing of the sheets): no progress window is mapped, and the file is
// written.
TEST(ReportPrint, WaitsThatEndAtOnceMapNoProgressWindow)
{
    TestApp::EnsureApp();
    class TShows : public QObject {
    public:
        int Count = 0;

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show && qobject_cast<TMessageForm *>(watched))
                ++Count;
            return false;
        }
    } shows;
    qApp->installEventFilter(&shows);
    // Certain to be longer than these waits, however loaded the machine.
    const int previous = TMessageForm::SetShowAfterMs(60000);
    const QString path = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("отчет.pdf"));
    TDialogs dialogs(ToFile(path));
    const bool printed = PrintAndWait(Sheets({}), QStringLiteral("Отчет"));
    TMessageForm::SetShowAfterMs(previous);
    qApp->removeEventFilter(&shows);
    EXPECT_TRUE(printed);
    EXPECT_TRUE(QFileInfo(path).size() > 0);
    EXPECT_EQ(shows.Count, 0);
    EXPECT_TRUE(dialogs.Boxes.isEmpty()) << dialogs.Boxes.join('|').toStdString();
}

TEST(ReportPrint, AJobIsFollowedUntilTheServerHasSettledIt)
{
    TestApp::EnsureApp();
    struct TCase {
        const char *Queue;
        bool BehindAnother; // a job of the test's own holds the printer
        bool Cancel;        // the job is cancelled on the server once it is there
        bool Printed;
        const char *Box; // null: none
    };
    const TCase cases[] = {
        {"Failing", false, false, false,
         "Ошибка|Отчет не напечатан.\nЗадание печати на принтере «Failing» не выполнено: сервер печати прервал "
         "задание, так как принтер не удалось открыть или он перестал отвечать."},
        {"Busy", true, true, false,
         "Ошибка|Отчет не напечатан.\nЗадание печати на принтере «Busy» не выполнено: задание отменено на сервере печати."},
        {"Busy", true, false, true,
         "Инфо|Задание поставлено в очередь принтера «Busy». Отчет будет напечатан, когда до него дойдет очередь."},
        // The printer still has it when the following ends: it may yet be
        // held or fail, and the user is told it is not done.
        {"Busy", false, false, true,
         "Инфо|Задание передано принтеру «Busy» и еще печатается: сервер печати пока не сообщил, что оно выполнено."},
    };
    int n = 0;
    for (const TCase &c : cases) {
        const QString queue = QString::fromLatin1(c.Queue);
        const QString document = QStringLiteral("Отчет %1").arg(++n);
        TCupsTestServer server;
        QString error;
        ASSERT_TRUE(server.Start({{QStringLiteral("Failing"), true, false, TCupsTestServer::TDevice::Failing},
                                  {QStringLiteral("Busy"), true, false, TCupsTestServer::TDevice::Busy}},
                                 &error))
            << error.toStdString();
        if (c.BehindAnother) {
            const int first = server.PrintText(queue, QStringLiteral("первое"));
            ASSERT_GT(first, 0);
            ASSERT_TRUE(TestWait::WaitFor([&] { return server.JobState(first) == IPP_JSTATE_PROCESSING; }));
        }
        TDialogs dialogs(ToQueue(queue));
        const TPreparedPages pages = Sheets({});
        std::optional<bool> printed;
        PrintSheets(nullptr, pages, document, QString(), [&printed](bool p) { printed = p; });
        if (c.Cancel) {
            int id = 0;
            ASSERT_TRUE(TestWait::WaitFor([&] { return printed || (id = server.JobId(queue, document)) != 0; }));
            ASSERT_FALSE(printed.has_value()) << n;
            EXPECT_TRUE(server.CancelJob(id, &error)) << error.toStdString();
        }
        EXPECT_TRUE(TestWait::WaitFor([&printed] { return printed.has_value(); }, 60000));
        EXPECT_EQ(printed.value_or(!c.Printed), c.Printed) << n;
        EXPECT_EQ(dialogs.Boxes, c.Box ? QStringList{QString::fromUtf8(c.Box)} : QStringList()) << n;
        EXPECT_NE(server.JobId(queue, document), 0) << n;
    }
}

namespace {

// The progress windows of a print show at the first turn of the event loop.
struct TShowAtOnce {
    const int Previous = TMessageForm::SetShowAfterMs(0);
    ~TShowAtOnce() { TMessageForm::SetShowAfterMs(Previous); }
};

// A stopped run left nothing: told as not printed, no box, no progress
// window, no file (not even a temporary one) and, on a queue, no job.
void ExpectStoppedLeavingNothing(const std::optional<bool> &printed, const TDialogs &dialogs, const QString &dir,
                                 const TCupsTestServer &server, bool toFile)
{
    EXPECT_EQ(printed, std::optional<bool>(false)) << toFile;
    EXPECT_TRUE(dialogs.Boxes.isEmpty()) << dialogs.Boxes.join('\n').toStdString();
    EXPECT_EQ(TestWindows::VisibleProgressWindow(), nullptr);
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty());
    if (!toFile) {
        EXPECT_TRUE(server.JobNames(QStringLiteral("Ready")).isEmpty());
    }
}

} // namespace

// The sheets are printed one at a time, the window's events handled between
// them, under the progress window that names the sheet; "Прервать" ends the
// run with no file (nor a temporary one) and no job left, and no box.
TEST(ReportPrint, APrintShowsItsSheetsAndStopsWhenAsked)
{
    TestApp::EnsureApp();
    // The window from the first sheet on: a print that lasts, however fast
    // the machine paints.
    const TShowAtOnce atOnce;
    for (const bool toFile : {true, false}) {
        TCupsTestServer server;
        QString error;
        if (!toFile) {
            ASSERT_TRUE(server.Start({{QStringLiteral("Ready")}}, &error)) << error.toStdString();
        }
        const QString dir = TestPaths::ScratchDir();
        const QString path = QDir(dir).filePath(QStringLiteral("отчет.pdf"));
        TDialogs dialogs(toFile ? ToFile(path) : ToQueue(QStringLiteral("Ready")));
        QStringList shown; // the progress window's lines as each sheet is painted
        QList<int> painted;
        int handledBefore = -1; // the sheet painted next after an event posted during the first
        const TPreparedPages pages = NoisySheets(6, [&](int sheet) {
            painted << sheet;
            TMessageForm *progress = TestWindows::VisibleProgressWindow();
            ASSERT_NE(progress, nullptr);
            EXPECT_EQ(progress->windowModality(), Qt::ApplicationModal);
            shown << progress->FirstLine() + QLatin1Char('|') + progress->SecondLine() +
                         QStringLiteral("|%1/%2").arg(progress->Position()).arg(progress->Total());
            if (sheet == 0)
                QTimer::singleShot(0, qApp, [&] { handledBefore = painted.size(); });
            if (sheet == 3)
                progress->AbortButton()->click();
        });
        std::optional<bool> printed;
        PrintSheets(nullptr, pages, QStringLiteral("Отчет"), QString(), [&printed](bool p) { printed = p; });
        EXPECT_TRUE(TestWait::WaitFor([&printed] { return printed.has_value(); }, 60000));
        EXPECT_EQ(painted, QList<int>({0, 1, 2, 3})) << toFile;
        EXPECT_EQ(shown, QStringList({"Печать отчета...||0/6", "Печать отчета...|Лист 1 из 6|1/6",
                                      "Печать отчета...|Лист 2 из 6|2/6", "Печать отчета...|Лист 3 из 6|3/6"}));
        EXPECT_EQ(handledBefore, 1);
        ExpectStoppedLeavingNothing(printed, dialogs, dir, server, toFile);
    }
}

// "Прервать" pressed while one of the last sheets is painted: the press
// reaches the button only after that sheet, from the event queue, and still
// stops the run before anything leaves: no file, no job, no box.
TEST(ReportPrint, AStopPressedOnTheLastSheetsLeavesNothing)
{
    TestApp::EnsureApp();
    const TShowAtOnce atOnce;
    for (const bool toFile : {true, false})
        for (const int pressedOn : {4, 5}) { // of sheets 0 to 5
            SCOPED_TRACE(testing::Message() << (toFile ? "file" : "queue") << ", sheet " << pressedOn + 1);
            TCupsTestServer server;
            QString error;
            if (!toFile) {
                ASSERT_TRUE(server.Start({{QStringLiteral("Ready")}}, &error)) << error.toStdString();
            }
            const QString dir = TestPaths::ScratchDir();
            TDialogs dialogs(toFile ? ToFile(QDir(dir).filePath(QStringLiteral("отчет.pdf")))
                                    : ToQueue(QStringLiteral("Ready")));
            bool pressed = false;
            const TPreparedPages pages = NoisySheets(6, [&](int sheet) {
                TMessageForm *progress = TestWindows::VisibleProgressWindow();
                if (sheet != pressedOn || !progress || !progress->AbortButton())
                    return;
                PostClick(progress->AbortButton());
                pressed = true;
            });
            std::optional<bool> printed;
            PrintSheets(nullptr, pages, QStringLiteral("Отчет"), QString(), [&printed](bool p) { printed = p; });
            EXPECT_TRUE(TestWait::WaitFor([&printed] { return printed.has_value(); }, 60000));
            EXPECT_TRUE(pressed);
            ExpectStoppedLeavingNothing(printed, dialogs, dir, server, toFile);
        }
}

// A job the server holds, for an operator (a queue that keeps every job) or
// for a user and password (asked at once, or only once the job has reached
// the printer, after the program has followed it for a good while), is told
// as waiting at that printer with what it waits for; the run counts as a
// print (printing again would give two copies), and the job stays held.
TEST(ReportPrint, AHeldJobIsToldAsWaitingWithWhatItWaitsFor)
{
    TestApp::EnsureApp();
    using TDevice = TCupsTestServer::TDevice;
    const QString password = QStringLiteral("Принтер запрашивает имя пользователя и пароль: отчет будет напечатан, "
                                            "когда их введут для этого задания.");
    struct TCase {
        const char *Queue;
        bool Late; // the printer asks once released by the test
        QString Reason;
    };
    const TCase cases[] = {
        {"Holding", false,
         QStringLiteral("Сервер печати задержал задание до разрешения: отчет будет напечатан, когда задание освободят.")},
        {"Password", false, password},
        {"LatePassword", true, password},
    };
    // Questions about the job well past those of a few seconds' following.
    constexpr int kLateQueries = 45;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Queue);
        const QString queue = QString::fromLatin1(c.Queue);
        TCupsTestServer server;
        QString error;
        ASSERT_TRUE(server.Start({{QStringLiteral("Holding"), true, false, TDevice::Discard, true},
                                  {QStringLiteral("Password"), true, false, TDevice::AsksPassword},
                                  {QStringLiteral("LatePassword"), true, false, TDevice::AsksPasswordLater}},
                                 &error))
            << error.toStdString();
        TStartedPrint run(queue);
        TDialogs &dialogs = run.Dialogs;
        std::optional<bool> &printed = run.Printed;
        if (c.Late) {
            ASSERT_TRUE(TestWait::WaitFor(
                [&] { return printed.has_value() || server.JobQueries() >= kLateQueries; }, 60000));
            EXPECT_FALSE(printed.has_value()) << "told before the printer had asked";
            ASSERT_TRUE(server.ReleaseDevice());
        }
        EXPECT_TRUE(TestWait::WaitFor([&printed] { return printed.has_value(); }, 60000));
        EXPECT_EQ(printed, std::optional<bool>(true));
        EXPECT_EQ(dialogs.Boxes, QStringList{QStringLiteral("Инфо|Задание поставлено в очередь принтера «") + queue +
                                             QStringLiteral("». ") + c.Reason});
        EXPECT_EQ(server.JobState(server.JobId(queue, QStringLiteral("Отчет"))), int(IPP_JSTATE_HELD))
            << server.Log().toStdString();
    }
}

// The box tells the job as the server last told it during the following: a
// held job an operator releases meanwhile prints and is told as printed; a
// job the server reported printing before it stopped answering is told as
// printing when it went silent, not as one the server never spoke of.
TEST(ReportPrint, TheJobIsToldAsTheServerLastToldIt)
{
    TestApp::EnsureApp();
    using TDevice = TCupsTestServer::TDevice;
    struct TCase {
        const char *Queue;
        bool Release; // the held job is released once the program has seen it held
        bool StopServer; // the server ends once the program has seen the job printing
        const char *Box; // null: printed, no box
        int State;       // the job's state at the end (0: the server is gone)
    };
    const TCase cases[] = {
        {"Holding", true, false, nullptr, IPP_JSTATE_COMPLETED},
        {"Busy", false, true,
         "Инфо|Задание передано принтеру «Busy» и печаталось, когда сервер печати перестал отвечать: выполнено ли "
         "оно, неизвестно.",
         0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Queue);
        const QString queue = QString::fromLatin1(c.Queue);
        TCupsTestServer server;
        QString error;
        ASSERT_TRUE(server.Start({{QStringLiteral("Holding"), true, false, TDevice::Discard, true},
                                  {QStringLiteral("Busy"), true, false, TDevice::Busy}},
                                 &error))
            << error.toStdString();
        TStartedPrint run(queue);
        TDialogs &dialogs = run.Dialogs;
        std::optional<bool> &printed = run.Printed;
        // The job in the state of the case, and a question of the program's
        // answered after it got there.
        const int wanted = c.Release ? IPP_JSTATE_HELD : IPP_JSTATE_PROCESSING;
        int id = 0, asked = 0;
        ASSERT_TRUE(TestWait::WaitFor([&] {
            if (printed)
                return true;
            id = server.JobId(queue, QStringLiteral("Отчет"));
            if (id == 0 || server.JobState(id) != wanted)
                return false;
            asked = server.JobQueries();
            return true;
        }, 60000));
        ASSERT_TRUE(TestWait::WaitFor([&] { return printed || server.JobQueries() > asked; }, 60000));
        if (!printed && c.Release) {
            EXPECT_TRUE(server.ReleaseJob(id, &error)) << error.toStdString();
        }
        if (!printed && c.StopServer)
            server.Stop();
        EXPECT_TRUE(TestWait::WaitFor([&printed] { return printed.has_value(); }, 60000));
        EXPECT_EQ(printed, std::optional<bool>(true));
        EXPECT_EQ(dialogs.Boxes, c.Box ? QStringList{QString::fromUtf8(c.Box)} : QStringList());
        if (c.State) {
            EXPECT_EQ(server.JobState(id), c.State) << server.Log().toStdString();
        }
    }
}

// A disk that fills under a long print to a file ends it at the sheet that
// filled it or the one after, however far the writing lags behind the
// painting, and leaves nothing. The disk holds exactly the document of the
// first three sheets: what is written of them fits, and the fourth sheet's
// picture cannot.
TEST(ReportPrint, AFullDiskEndsAPrintToFileWhenItFills)
{
    TestApp::EnsureApp();
    constexpr int kFitting = 3;
    qint64 room = 0;
    {
        const QString whole = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("отчет.pdf"));
        const TDialogs dialogs(ToFile(whole));
        ASSERT_TRUE(PrintAndWait(NoisySheets(kFitting, {}), QStringLiteral("Отчет")));
        room = QFileInfo(whole).size();
        ASSERT_GT(room, 0);
    }
    const QString dir = TestPaths::ScratchDir();
    const QString path = QDir(dir).filePath(QStringLiteral("отчет.pdf"));
    TDialogs dialogs(ToFile(path));
    int painted = 0;
    const TPreparedPages pages = NoisySheets(40, [&painted](int) { ++painted; });
    bool printed = true;
    {
        const TFileSizeLimit limit{rlim_t(room)};
        ASSERT_TRUE(limit.Set);
        printed = PrintAndWait(pages, QStringLiteral("Отчет"));
    }
    EXPECT_FALSE(printed);
    EXPECT_EQ(dialogs.Boxes, QStringList{QStringLiteral("Ошибка|Отчет не напечатан.\nНе удалось записать файл ") + path +
                                 QStringLiteral(": файл превышает допустимый размер.")});
    // The fourth sheet filled the disk; the fifth may have been painted
    // while its picture was being written, the sixth never.
    EXPECT_GE(painted, kFitting + 1);
    EXPECT_LE(painted, kFitting + 2);
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

namespace {

// A window that counts its closes and says whether a print run of its own
// was still on at the first.
class TClosingWindow : public QWidget {
public:
    int Closes = 0;
    bool ClosedWhilePrinting = false;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (Closes++ == 0)
            ClosedWhilePrinting = Report::PrintRunning(this);
        QWidget::closeEvent(event);
    }
};

} // namespace

// The window manager's close of the window a print runs from (its close
// button, while the progress window blocks it) is kept and carried out once
// the run has ended, whether it printed, was stopped or failed. Off-screen
// the test runs itself again in a child on a private X server.
TEST(ReportPrint, AWindowClosedDuringAPrintClosesWhenItEnds)
{
    TestApp::EnsureApp();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        const ChildProcess::TResult r =
            ChildProcess::RunTestOnX11(QStringLiteral("ReportPrint.AWindowClosedDuringAPrintClosesWhenItEnds"));
        EXPECT_TRUE(r.Passed()) << r.Output.toStdString();
        return;
    }
    TCupsTestServer server;
    QString error;
    ASSERT_TRUE(server.Start({{QStringLiteral("Failing"), true, false, TCupsTestServer::TDevice::Failing}}, &error))
        << error.toStdString();
    struct TCase {
        const char *Name;
        bool ToFile;
        bool Stop; // "Прервать" on the last sheet
        bool Printed;
        int Boxes;
    };
    const TCase cases[] = {
        {"printed to a file", true, false, true, 0},
        {"stopped", true, true, false, 0},
        {"given up by the printer", false, false, false, 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // A print stopped on its last sheet shows its window from the first;
        // the others may close the window before theirs shows, while the
        // wait holds the windows under it.
        std::optional<TShowAtOnce> atOnce;
        if (c.Stop)
            atOnce.emplace();
        TClosingWindow window;
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(TestWait::WaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        const xcb_window_t native = X11Window::Native(&window);
        ASSERT_NE(native, 0u);
        const QString dir = TestPaths::ScratchDir();
        TDialogs dialogs(c.ToFile ? ToFile(QDir(dir).filePath(QStringLiteral("отчет.pdf")))
                                  : ToQueue(QStringLiteral("Failing")));
        bool seen = false;
        const TPreparedPages pages = NoisySheets(3, [&](int sheet) {
            if (sheet == 0) {
                // The user closes the window while its first sheet is painted.
                TCloseRequestSeen request(native);
                SendCloseRequest(native);
                seen = TestWait::WaitFor([&request] { return request.Seen; });
            }
            if (sheet == 2 && c.Stop) {
                TMessageForm *progress = TestWindows::VisibleProgressWindow();
                EXPECT_NE(progress, nullptr);
                if (progress)
                    PostClick(progress->AbortButton());
            }
        });
        std::optional<bool> printed;
        int closesAtEnd = -1;
        PrintSheets(&window, pages, QStringLiteral("Отчет"), QString(), [&](bool p) {
            printed = p;
            closesAtEnd = window.Closes;
        });
        EXPECT_TRUE(TestWait::WaitFor([&printed] { return printed.has_value(); }, 60000));
        EXPECT_TRUE(seen);
        EXPECT_EQ(printed, std::optional<bool>(c.Printed));
        EXPECT_EQ(dialogs.Boxes.size(), c.Boxes) << dialogs.Boxes.join('\n').toStdString();
        EXPECT_EQ(closesAtEnd, 0);
        EXPECT_EQ(window.Closes, 1);
        EXPECT_FALSE(window.ClosedWhilePrinting);
        EXPECT_FALSE(window.isVisible());
    }
}

// The platform's print dialog shows the program's proposal in its file
// field, whole where the screen has room (a long folder shows from its
// beginning, the folder, not from the name's end), and the note on the
// proposal after its title.
TEST(ReportPrint, ThePrintDialogProposesTheReportsFile)
{
    TestApp::EnsureApp();
    const QString deep = TestPaths::ScratchDir() + QStringLiteral("/Отчеты пациентов/Кардиология/2026");
    for (const QString &proposed : {QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("Отчет для Иванов И.И.pdf")),
                                    QDir(deep).filePath(QStringLiteral("Отчет для Константинопольский К.К.pdf"))}) {
        SCOPED_TRACE(proposed.toStdString());
        QString shown = QStringLiteral("(no dialog)"), title;
        int cursor = -1;
        bool whole = false;
        QTimer::singleShot(0, qApp, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QPrintDialog *>(w); dialog && dialog->isVisible()) {
                    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
                    QApplication::processEvents();
                    shown = field ? field->text() : QStringLiteral("(no field)");
                    title = dialog->windowTitle();
                    if (field) {
                        cursor = field->cursorPosition();
                        // Whole, or as wide as two thirds of the screen.
                        const int need = field->fontMetrics().horizontalAdvance(shown) + 8;
                        const int room = field->screen()->availableGeometry().width() * 2 / 3;
                        whole = field->width() >= std::min(need, room);
                    }
                    dialog->reject();
                }
        });
        QPrinter printer;
        EXPECT_FALSE(ShowPrintDialog(nullptr, printer, proposed, QStringLiteral("папка не отвечает: /mnt/x")));
        EXPECT_EQ(shown.toStdString(), proposed.toStdString());
        EXPECT_EQ(cursor, 0);
        EXPECT_TRUE(whole);
        EXPECT_EQ(title.toStdString(), "Печать — папка не отвечает: /mnt/x");
    }
}

// The print dialog's "..." of a form with no folder of its own starts where
// it last chose a file, in an earlier start too, with the form's proposed
// name; a path the user typed in the field is where it starts.
TEST(ReportPrint, ThePrintDialogsFileButtonStartsWhereItLastChose)
{
    TestApp::EnsureApp();
    const QString home = TestPaths::ScratchDir();
    const EnvScope homeScope("HOME", QFile::encodeName(home));
    const EnvScope config("XDG_CONFIG_HOME", QFile::encodeName(TestPaths::ScratchDir()));
    const QString chosen = TestPaths::ScratchDir() + QStringLiteral("/Печать");
    const QString typedFolder = TestPaths::ScratchDir();
    ASSERT_TRUE(QDir().mkpath(chosen));
    const QString name = QStringLiteral("Отчет для X.pdf");
    const QString proposed = QDir(home).filePath(name);

    // One print dialog: the file printer chosen, `inField` typed (when
    // given), "..." pressed; the file dialog is seen and `take` taken there
    // (or it is cancelled); then the print dialog is cancelled.
    auto browse = [&](const QString &inField, const QString &take, QString &fieldAfter) {
        SystemFileDialog::TSeen seen;
        QPointer<QPrintDialog> met;
        bool came = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (met)
                return;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QPrintDialog *>(w);
                if (!dialog || !dialog->isVisible())
                    continue;
                met = dialog;
                came = true;
                auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
                auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
                auto *button = dialog->findChild<QAbstractButton *>(QStringLiteral("fileBrowser"));
                ASSERT_TRUE(field && printers && button);
                printers->setCurrentIndex(printers->count() - 1);
                if (!inField.isEmpty())
                    field->setText(inField);
                SystemFileDialog::OnNext([&](QFileDialog &files) {
                    seen = SystemFileDialog::Look(files);
                    if (take.isEmpty())
                        QTest::keyClick(&files, Qt::Key_Escape);
                    else
                        SystemFileDialog::TypeAndTake(files, take);
                });
                QTimer::singleShot(0, dialog, [dialog, field, button, &fieldAfter] {
                    button->click();
                    fieldAfter = field->text();
                    dialog->reject();
                });
                return;
            }
        });
        answer.start(5);
        QPrinter printer;
        EXPECT_FALSE(ShowPrintDialog(nullptr, printer, proposed));
        EXPECT_TRUE(came);
        return seen;
    };

    // The first of all starts at home with the proposal; the user chooses elsewhere.
    QString field;
    SystemFileDialog::TSeen seen = browse({}, chosen + QStringLiteral("/первый.pdf"), field);
    EXPECT_EQ(seen.Folder.toStdString(), home.toStdString());
    EXPECT_EQ(seen.Name.toStdString(), name.toStdString());
    EXPECT_EQ(field.toStdString(), (chosen + QStringLiteral("/первый.pdf")).toStdString());

    // Another dialog, as after a restart: where it chose, with the proposal.
    seen = browse({}, {}, field);
    EXPECT_EQ(seen.Folder.toStdString(), chosen.toStdString());
    EXPECT_EQ(seen.Name.toStdString(), name.toStdString());
    EXPECT_EQ(field.toStdString(), proposed.toStdString());

    // A path typed in the field is the start.
    const QString typed = typedFolder + QStringLiteral("/мой.pdf");
    seen = browse(typed, {}, field);
    EXPECT_EQ(seen.Folder.toStdString(), typedFolder.toStdString());
    EXPECT_EQ(seen.Name.toStdString(), QStringLiteral("мой.pdf").toStdString());
}

// A print server that hangs (stopped, not gone: requests wait on its socket)
// before "Печать" (no dialog is shown; "Прервать" ends the wait at once),
// while the queue is looked at, while the job is handed over, or while the
// job is followed: the window keeps answering, the progress window stays on
// screen, and the run ends in the following's time, telling what the server
// last told.
TEST(ReportPrint, AServerThatHangsNeverHoldsTheWindow)
{
    TestApp::EnsureApp();
    enum TWhen { BeforePrint, InDialog, OnLastSheet, WhileFollowed };
    struct TCase {
        TWhen When;
        bool Printed;
        const char *Box; // null: none
        bool Stop = false; // "Прервать" while the server is asked
    };
    const TCase cases[] = {
        // Hung before "Печать": the platform's printer and its dialog would
        // ask it on the window's thread, so neither is made.
        {BeforePrint, false, "Ошибка|Отчет не напечатан.\nСервер печати недоступен (не отвечает)."},
        {BeforePrint, false, nullptr, true},
        {InDialog, false, "Ошибка|Отчет не напечатан.\nСервер печати недоступен (не отвечает)."},
        {OnLastSheet, false,
         "Ошибка|Отчет не напечатан.\nСервер печати не ответил, принял ли он задание для принтера «Busy». Проверьте "
         "очередь принтера, прежде чем печатать отчет снова."},
        {WhileFollowed, true,
         "Инфо|Задание передано принтеру «Busy» и печаталось, когда сервер печати перестал отвечать: выполнено ли "
         "оно, неизвестно."},
    };
    for (const TCase &c : cases) {
        for (int attempt = 1;; ++attempt) {
            bool tooLate = false;
            [&] {
                SCOPED_TRACE(int(c.When));
                TCupsTestServer server;
                QString error;
                ASSERT_TRUE(server.Start({{QStringLiteral("Busy"), true, false, TCupsTestServer::TDevice::Busy}}, &error))
                    << error.toStdString();
                QElapsedTimer sincePause;
                auto pause = [&] {
                    ASSERT_TRUE(server.Pause());
                    sincePause.start();
                };
                bool dialogShown = false;
                TDialogs dialogs([&](QPrinter &printer) {
                    dialogShown = true;
                    printer.setPrinterName(QStringLiteral("Busy"));
                    if (c.When == InDialog)
                        pause();
                    return true;
                });
                const TPreparedPages pages = Sheets([&] {
                    if (c.When == OnLastSheet)
                        pause();
                });
                // The window's thread turns every few milliseconds; the longest it
                // was kept from turning while the server hung is noted, and what
                // the user saw meanwhile.
                qint64 longestStall = 0;
                QStringList shown;
                QElapsedTimer lastTurn;
                lastTurn.start();
                QTimer turns;
                QObject::connect(&turns, &QTimer::timeout, [&] {
                    if (sincePause.isValid())
                        longestStall = std::max(longestStall, lastTurn.elapsed());
                    lastTurn.restart();
                    if (const TMessageForm *progress = TestWindows::VisibleProgressWindow(); progress && sincePause.isValid())
                        if (!shown.contains(progress->FirstLine()))
                            shown << progress->FirstLine();
                });
                turns.start(10);
                if (c.When == BeforePrint)
                    pause();
                std::optional<bool> printed;
                PrintSheets(nullptr, pages, QStringLiteral("Отчет"), QString(), [&printed](bool p) { printed = p; });
                QElapsedTimer sinceStop;
                if (c.Stop) {
                    TMessageForm *progress = nullptr;
                    ASSERT_TRUE(TestWait::WaitFor([&] {
                        progress = TestWindows::VisibleProgressWindow();
                        return printed || (progress && progress->AbortButton() && shown.size() == 1);
                    }));
                    ASSERT_FALSE(printed.has_value());
                    sinceStop.start();
                    progress->AbortButton()->click();
                }
                if (c.When == WhileFollowed) {
                    // The job printing, and a question of the program's answered after.
                    int id = 0, asked = 0;
                    ASSERT_TRUE(TestWait::WaitFor([&] {
                        if (printed)
                            return true;
                        id = server.JobId(QStringLiteral("Busy"), QStringLiteral("Отчет"));
                        if (id == 0 || server.JobState(id) != IPP_JSTATE_PROCESSING)
                            return false;
                        asked = server.JobQueries();
                        return true;
                    }, 60000));
                    ASSERT_TRUE(TestWait::WaitFor([&] { return printed || server.JobQueries() > asked; }, 60000));
                    if (printed) {
                        // The program's following ran out before the test saw the
                        // job printing: a machine too loaded to stop the server in
                        // time. The case is tried again with a new server.
                        tooLate = true;
                        return;
                    }
                    pause();
                }
                EXPECT_TRUE(TestWait::WaitFor([&printed] { return printed.has_value(); }, 90000));
                const qint64 toldAfter = sincePause.elapsed();
                turns.stop();
                server.Resume();
                EXPECT_EQ(printed, std::optional<bool>(c.Printed));
                EXPECT_EQ(dialogs.Boxes, c.Box ? QStringList{QString::fromUtf8(c.Box)} : QStringList());
                EXPECT_EQ(dialogShown, c.When != BeforePrint);
                // Well under the several seconds of any question to a hung server.
                EXPECT_LT(longestStall, 3000);
                // Told within the following's time (and the moment given to a last
                // answer), not when the client library gives up on the server.
                EXPECT_LT(toldAfter, 25000);
                if (c.Stop) {
                    EXPECT_LT(sinceStop.elapsed(), 3000);
                }
                EXPECT_FALSE(shown.isEmpty());
                if (c.When == BeforePrint) {
                    EXPECT_EQ(shown, QStringList{QStringLiteral("Обращение к серверу печати...")});
                } else if (c.When == InDialog) {
                    EXPECT_EQ(shown, QStringList{QStringLiteral("Печать отчета...")});
                } else {
                    EXPECT_TRUE(shown.contains(QStringLiteral("Передача задания принтеру..."))) << shown.join('|').toStdString();
                }
            }();
            if (!tooLate || attempt == 3) {
                EXPECT_FALSE(tooLate) << "the following ran out before the server was stopped, three times";
                break;
            }
        }
    }
}

// "Печать в файл (PDF)" into a share that stops taking writes: the sheets
// are painted while a thread of the run's writes them, so the window keeps
// answering under the progress window and its "Прервать". Stopped, the run
// ends at once though the share still holds the write, and once the write
// has ended nothing of the print is left; let go on, the share takes the
// whole document.
TEST(ReportPrint, APrintToFileOnAShareThatStallsNeverHoldsTheWindow)
{
    TestApp::EnsureApp();
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    constexpr int kSheets = 10;
    const TPreparedPages pages = NoisySheets(kSheets, {});
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "let go on");
        const QString name = stop ? QStringLiteral("stopped") : QStringLiteral("written");
        ASSERT_TRUE(QDir(share.Kept()).mkdir(name));
        const QString kept = QDir(share.Kept()).filePath(name);
        const QString path = QDir(QDir(share.Folder()).filePath(name)).filePath(QStringLiteral("отчет.pdf"));
        TDialogs dialogs(ToFile(path));
        share.Stall();
        // What the user sees once the share holds a write, from the window's
        // own thread; then "Прервать", or the share lets the write go.
        bool seen = false, abortShown = false;
        QString line;
        StalledShare::WhenReady(
            [&] { return share.Holding() && TestWindows::VisibleProgressWindow(); },
            [&] {
                seen = true;
                TMessageForm *progress = TestWindows::VisibleProgressWindow();
                if (!progress)
                    return share.Release();
                line = progress->FirstLine();
                QPushButton *abort = progress->AbortButton();
                abortShown = abort && abort->isVisible() && abort->isEnabled();
                if (abort && stop)
                    abort->click();
                else
                    share.Release();
            },
            [&] { share.Release(); });
        std::optional<bool> printed;
        bool heldAtEnd = false;
        PrintSheets(nullptr, pages, QStringLiteral("Отчет"), QString(), [&](bool p) {
            printed = p;
            heldAtEnd = share.Holding();
        });
        EXPECT_TRUE(TestWait::WaitFor([&printed] { return printed.has_value(); }, 60000));
        share.Release();
        EXPECT_TRUE(seen);
        EXPECT_TRUE(abortShown);
        EXPECT_EQ(line, QStringLiteral("Печать отчета..."));
        EXPECT_TRUE(dialogs.Boxes.isEmpty()) << dialogs.Boxes.join('\n').toStdString();
        EXPECT_EQ(TestWindows::VisibleProgressWindow(), nullptr);
        if (stop) {
            EXPECT_EQ(printed, std::optional<bool>(false));
            // Back with the user while the share still held the write.
            EXPECT_TRUE(heldAtEnd);
            EXPECT_TRUE(TestWait::WaitFor([&] { return QDir(kept).isEmpty(QDir::Files | QDir::Hidden | QDir::System); },
                                          30000))
                << QDir(kept).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
            continue;
        }
        EXPECT_EQ(printed, std::optional<bool>(true));
        EXPECT_EQ(QDir(kept).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("отчет.pdf")});
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {QDir(kept).filePath(QStringLiteral("отчет.pdf"))});
        ASSERT_TRUE(info.waitForFinished(30000));
        const QString said = QString::fromUtf8(info.readAllStandardOutput());
        EXPECT_TRUE(said.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(kSheets))))
            << said.toStdString();
    }
}

// "Печать в файл (PDF)" into a share whose server dies while it holds the
// write the user stopped: the write fails, and its temporary file cannot be
// removed then. Once the share is back the file goes while the program runs
// on (without a later file made in that folder, and before the program's
// end), and is off the program's list.
TEST(ReportPrint, ATemporaryOnAShareThatDiedGoesOnceItIsBack)
{
    TestApp::EnsureApp();
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    const TPreparedPages pages = NoisySheets(10, {});
    ASSERT_TRUE(QDir(share.Kept()).mkdir(QStringLiteral("died")));
    const QString kept = QDir(share.Kept()).filePath(QStringLiteral("died"));
    const QString onShare = QDir(share.Folder()).filePath(QStringLiteral("died"));
    const QByteArray prefix = QFile::encodeName(onShare) + '/';
    const auto listed = [&](const QList<QByteArray> &paths) {
        return std::count_if(paths.begin(), paths.end(), [&](const QByteArray &p) { return p.startsWith(prefix); });
    };
    TDialogs dialogs(ToFile(QDir(onShare).filePath(QStringLiteral("отчет.pdf"))));
    share.Stall(std::chrono::seconds(120));
    StalledShare::WhenReady(
        [&] { return share.Holding() && TestWindows::VisibleProgressWindow(); },
        [] { TestWindows::PressAbort(); },
        [&] { share.Release(); });
    std::optional<bool> printed;
    PrintSheets(nullptr, pages, QStringLiteral("Отчет"), QString(), [&](bool p) { printed = p; });
    EXPECT_TRUE(TestWait::WaitFor([&printed] { return printed.has_value(); }, 60000));
    EXPECT_EQ(printed, std::optional<bool>(false));
    EXPECT_TRUE(share.Holding());

    share.Die();
    // The held write has ended; what it wrote stays on the server, listed.
    EXPECT_TRUE(TestWait::WaitFor(
        [&] { return listed(NewFile::Temporaries()) > 0 && listed(NewFile::Held()) == 0; }, 30000));
    EXPECT_FALSE(QDir(kept).isEmpty(QDir::Files | QDir::Hidden | QDir::System));

    ASSERT_TRUE(share.Revive()) << share.Error.toStdString();
    EXPECT_TRUE(TestWait::WaitFor(
        [&] { return QDir(kept).isEmpty(QDir::Files | QDir::Hidden | QDir::System) && listed(NewFile::Temporaries()) == 0; },
        30000))
        << QDir(kept).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    EXPECT_TRUE(dialogs.Boxes.isEmpty()) << dialogs.Boxes.join('\n').toStdString();
}

// "Печать в файл (PDF)" chosen in the platform's print dialog and named on a
// share that holds everything: "OK" closes the dialog at once (it makes no
// file there to check the name), the program looks at the name behind
// "Проверка файла..." with the window's timers firing, and "Прервать" brings
// the dialog back with the name, nothing made at it. A name in a folder that
// answers is taken as typed, nothing made at it either.
TEST(ReportPrint, AFileNamedInThePrintDialogIsCheckedOffTheWindow)
{
    TestApp::EnsureApp();
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    const QString local = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("печать в файл.pdf"));
    QFile::remove(local);
    const QString onShare = share.Folder() + QStringLiteral("/отчет.pdf");
    for (const QString &named : {onShare, local}) {
        SCOPED_TRACE(named.toStdString());
        const bool held = named == onShare;
        QList<QPointer<QPrintDialog>> met;
        QStringList fields;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QPrintDialog *>(w);
                if (!dialog || !dialog->isVisible() || met.contains(dialog))
                    continue;
                met << dialog;
                auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
                auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
                ASSERT_TRUE(field && printers);
                fields << field->text();
                if (met.size() > 1) {
                    dialog->reject();
                    return;
                }
                printers->setCurrentIndex(printers->count() - 1);
                field->setText(named);
                if (held)
                    share.StallAll(std::chrono::seconds(20));
                for (QDialogButtonBox *buttons : dialog->findChildren<QDialogButtonBox *>())
                    if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
                        ok->click();
                return;
            }
        });
        answer.start(5);
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(5);
        bool seen = false, abortShown = false;
        QString line;
        if (held)
            StalledShare::WhenReady(
                [&] { return share.Holding() && TestWindows::VisibleProgressWindow() != nullptr; },
                [&] {
                    const int from = ticks;
                    StalledShare::WhenReady(
                        [&, from] { return ticks >= from + 20; },
                        [&] {
                            seen = true;
                            TMessageForm *progress = TestWindows::VisibleProgressWindow();
                            if (!progress)
                                return share.Release();
                            line = progress->FirstLine();
                            QPushButton *abort = progress->AbortButton();
                            abortShown = abort && abort->isVisible() && abort->isEnabled();
                            if (abort)
                                abort->click();
                        },
                        [&] { share.Release(); });
                },
                [&] { share.Release(); });
        QPrinter printer;
        const bool accepted = ShowPrintDialog(nullptr, printer, QString());
        const bool stillHeld = share.Holding();
        share.Release();
        answer.stop();
        if (held) {
            EXPECT_FALSE(accepted);
            EXPECT_TRUE(seen);
            EXPECT_TRUE(stillHeld);
            EXPECT_TRUE(abortShown);
            EXPECT_EQ(line, QStringLiteral("Проверка файла..."));
            ASSERT_EQ(fields.size(), 2);
            EXPECT_EQ(fields.at(1), onShare);
            EXPECT_TRUE(TestWait::WaitFor([&] { return !share.Holding(); }, 30000));
            EXPECT_TRUE(QDir(share.Kept()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        } else {
            EXPECT_TRUE(accepted);
            EXPECT_EQ(fields.size(), 1);
            EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
            EXPECT_EQ(printer.outputFileName(), local);
            EXPECT_FALSE(QFileInfo::exists(local));
        }
    }
}
