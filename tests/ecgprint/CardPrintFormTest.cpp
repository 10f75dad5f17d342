// The ECG print form: offered parts and their marks in the card's mask, the
// previews with zoom and paging, assembly of the checked parts, printing of
// one sheet, and the export menu with its file names.
#include "BrowserRender.h"
#include "CupsTestServer.h"
#include "EnvScope.h"
#include "FileSizeLimit.h"
#include "FakeReportSource.h"
#include "OfficeEdit.h"
#include "OfficeRender.h"
#include "PrintedText.h"
#include "RtfTables.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "TextPaintRecorder.h"
#include "WaitFor.h"
#include "XlsxGeometry.h"
#include "Common/AppMessageBox.h"
#include "Common/CodePage.h"
#include "Common/ConfigFileFormat.h"
#include "Common/MailDialogUnit.h"
#include "Common/MessageFormUnit.h"
#include "Common/ModalRunner.h"
#include "ecgprint/CardPrintFormUnit.h"
#include "ecgprint/EcgReportTemplates.h"
#include "platform/ZipArchive.h"
#include "report/Report.h"
#include "report/ReportDialogs.h"
#include "report/ReportExport.h"
#include "report/ReportPreview.h"
#include "TestSkip.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

struct TFormRig {
    QStringList Boxes;
    int Prints = 0;
    bool AcceptPrint = true;
    QList<Report::TFileRequest> FileRequests;
    QStringList PrintProposals; // the file each print dialog proposed
    QString ExportDir;
    QString PrintDir;
    uint16_t MaskOut = 0;
    int MaskWrites = 0;
    TFakeReportSource *Source = nullptr;
    std::unique_ptr<TCardPrintForm> Form;

    explicit TFormRig(const std::function<void(TFakeReportSource &)> &setUp = {})
    {
        TestApp::EnsureApp();
        AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            Boxes << r.Caption + QLatin1Char('|') + r.Text;
            return int(AppMessageBox::mrOk);
        });
        ExportDir = TestPaths::ScratchDir();
        PrintDir = TestPaths::ScratchDir();
        Report::SetPrintHook([this](QWidget *, QPrinter &printer, const QString &proposed) {
            ++Prints;
            PrintProposals << proposed;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QDir(PrintDir).filePath(QStringLiteral("print%1.pdf").arg(Prints)));
            return AcceptPrint;
        });
        Report::SetFileHook([this](const Report::TFileRequest &r) {
            FileRequests << r;
            return QDir(ExportDir).filePath(QFileInfo(r.ProposedPath).fileName());
        });
        auto source = std::make_unique<TFakeReportSource>();
        source->MaskSink = &MaskOut;
        source->WritesSink = &MaskWrites;
        if (setUp)
            setUp(*source);
        Source = source.get();
        Form = std::make_unique<TCardPrintForm>(nullptr, nullptr, std::move(source));
        Form->ExportFolder = ExportDir;
    }
    ~TFormRig()
    {
        Form.reset();
        AppMessageBox::SetHook({});
        Report::SetPrintHook({});
        Report::SetFileHook({});
    }
    // Until the print run the last click started has ended.
    void WaitPrinted() const
    {
        EXPECT_TRUE(TestWait::WaitFor([this] { return !Report::PrintRunning(Form.get()); }, 120000));
    }
    void Show()
    {
        Form->resize(1200, 900);
        Form->show();
        QApplication::processEvents();
    }
    QStringList Items() const
    {
        QStringList out;
        for (int i = 0; i < Form->ItemList()->count(); ++i)
            out << Form->ItemList()->item(i)->text();
        return out;
    }
    QList<bool> Checks() const
    {
        QList<bool> out;
        for (int i = 0; i < Form->ItemList()->count(); ++i)
            out << (Form->ItemList()->item(i)->checkState() == Qt::Checked);
        return out;
    }
    void SetChecks(std::initializer_list<int> rows)
    {
        for (int i = 0; i < Form->ItemList()->count(); ++i)
            Form->ItemList()->item(i)->setCheckState(Qt::Unchecked);
        for (int r : rows)
            Form->ItemList()->item(r)->setCheckState(Qt::Checked);
    }
    const Report::TPreparedPages &Sheets(int part) const { return Form->PartReport(part)->PreviewPages(); }
    // Where an export of the given extension (".rtf") was written.
    QString Exported(const char *extension) const
    {
        return QDir(ExportDir).filePath(Report::JoinExtension(Form->ExportBaseName(), QLatin1String(extension)));
    }
};

// Reports 00 and 03 with seven strips: three sheets of fragments.
void SevenStrips(TFakeReportSource &s)
{
    s.Fragments = 7;
    for (int f = 0; f < 7; ++f)
        s.SelectedSlots.push_back(f);
}

void OfferEverything(TFakeReportSource &s)
{
    s.ArrhythmiaClasses = 2;
    s.DeviationChecked = true;
    s.Diary = true;
    s.Complexes = 1;
    s.Labels = 3;
    s.Fragments = 4;
    for (int i = 0; i < 105; ++i)
        s.Lines << QStringLiteral("запись %1").arg(i + 1);
}

// Whether two rectangles are the same within `slack` at every side.
bool NearRect(const QRectF &a, const QRectF &b, double slack = 1)
{
    return std::abs(a.left() - b.left()) <= slack && std::abs(a.top() - b.top()) <= slack &&
           std::abs(a.right() - b.right()) <= slack && std::abs(a.bottom() - b.bottom()) <= slack;
}

// `count` fragments, every one marked, whose strips show beats.
void MarkedBeatFragments(TFakeReportSource &s, int count)
{
    s.Fragments = count;
    for (int f = 0; f < count; ++f)
        s.SelectedSlots.push_back(f);
    s.SampleAt = [](int fragment, int channel, int i) {
        const int beat = i % 180;
        return int(20 * std::sin((i + 37 * fragment + 11 * channel) / 9.0)) + (beat < 6 ? 95 - 30 * beat : 0);
    };
}

} // namespace

TEST(CardPrintForm, OffersPartsByTheCardAndKeepsForeignMaskBits)
{
    {
        TFormRig rig([](TFakeReportSource &s) { s.Mask = 0xFF05; });
        EXPECT_EQ(rig.Items(), (QStringList{"Отчет", "Таблицы аритмий и ST", "Графики ЧСС и ST", "Графики фрагментов"}));
        EXPECT_EQ(rig.Checks(), (QList<bool>{true, false, true, false}));
        EXPECT_EQ(rig.Form->windowTitle(), "Печать");
        EXPECT_EQ(rig.Form->ZoomStep, 9);
        EXPECT_EQ(rig.Form->TablesMode, 2);
        EXPECT_EQ(rig.Form->FragmentsPerSheet, 5);
        EXPECT_EQ(rig.Form->ArrhythmiasPerSheet, 8);
        EXPECT_GT(rig.Form->PrintTime, 0);
        rig.Form.reset(); // closing unchanged leaves the card as it was
        EXPECT_EQ(rig.MaskWrites, 0);
    }
    TFormRig rig([](TFakeReportSource &s) {
        OfferEverything(s);
        s.Mask = 0x0105;
    });
    EXPECT_EQ(rig.Items().size(), 9);
    EXPECT_EQ(rig.Items().last(), "Фрагменты полной ЭКГ");
    EXPECT_EQ(rig.Checks(), (QList<bool>{true, false, true, false, false, false, false, false, true}));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(rig.Form->ItemToPart(i), i);
    EXPECT_EQ(rig.Form->ItemToPart(-1), -1);
    EXPECT_EQ(rig.Form->ItemToPart(9), -1);
    rig.Form->ItemList()->item(4)->setText("нет такого раздела");
    EXPECT_EQ(rig.Form->ItemToPart(4), -1);
    rig.Form->ItemList()->setCurrentRow(1);
    rig.Form->ItemList()->item(1)->setSelected(true);
    rig.Form->ReportItemListDblClick();
    rig.Form->ItemList()->item(8)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(rig.Form->GetCheckedPartCount(), 3);
    rig.Form.reset();
    EXPECT_EQ(rig.MaskOut, 0x0007);
}

TEST(CardPrintForm, ShowsEachPartWithOneZoomForAllAndPagesThroughSheets)
{
    TFormRig rig;
    rig.Show();
    EXPECT_EQ(rig.Form->ItemList()->currentRow(), 0);
    ASSERT_EQ(rig.Sheets(0).GetCount(), 2);
    EXPECT_EQ(rig.Sheets(2).GetCount(), 1);
    EXPECT_EQ(rig.Form->PartZoomBox(0)->currentIndex(), 9);
    EXPECT_DOUBLE_EQ(rig.Form->PartPreview(0)->Zoom(), 1.0);
    EXPECT_EQ(rig.Form->PartPageLabel(0)->text(), "Лист 1 из 2");
    rig.Form->ButtonNextPageClick();
    EXPECT_EQ(rig.Form->PartPageLabel(0)->text(), "Лист 2 из 2");
    rig.Form->ButtonNextPageClick();
    EXPECT_EQ(rig.Form->PartPreview(0)->CurrentPage(), 2);
    rig.Form->ButtonPrevPageClick();
    rig.Form->ButtonPrevPageClick();
    EXPECT_EQ(rig.Form->PartPageLabel(0)->text(), "Лист 1 из 2");

    rig.Form->SetZoomStep(15);
    rig.Form->ButtonZoomPlusClick();
    EXPECT_EQ(rig.Form->ZoomStep, 15);
    EXPECT_DOUBLE_EQ(rig.Form->PartPreview(0)->Zoom(), 5.0);
    rig.Form->SetZoomStep(0);
    rig.Form->ButtonZoomMinusClick();
    EXPECT_EQ(rig.Form->ZoomStep, 0);
    EXPECT_EQ(rig.Form->PartZoomBox(0)->currentText(), "10%");
    rig.Form->SetZoomStep(-7);
    EXPECT_EQ(rig.Form->ZoomStep, 0);
    rig.Form->ComboBoxZoomChange(10); // "120%"
    EXPECT_EQ(rig.Form->ZoomStep, 10);
    rig.Form->ItemList()->setCurrentRow(2);
    EXPECT_EQ(rig.Form->PartPanel(2)->isVisibleTo(rig.Form.get()), true);
    EXPECT_FALSE(rig.Form->PartPanel(0)->isVisibleTo(rig.Form.get()));
    EXPECT_EQ(rig.Form->PartZoomBox(2)->currentText(), "120%");
    EXPECT_DOUBLE_EQ(rig.Form->PartPreview(2)->Zoom(), 1.2);
    EXPECT_EQ(rig.Form->PartPageLabel(2)->text(), "Лист 1");
    EXPECT_EQ(rig.Form->PartPreview(2)->PageCount(), 1);
}

TEST(CardPrintForm, ReportZeroNumbersEverySheetOnTheRightAndPrintsMarkupLiterally)
{
    TFormRig rig([](TFakeReportSource &s) { s.PatientName = QStringLiteral("<b>Ива</b>нов & <i>Ко</i>"); });
    rig.Show();
    const Report::TPreparedPages &pages = rig.Sheets(0);
    ASSERT_EQ(pages.GetCount(), 2);
    for (int s = 0; s < pages.GetCount(); ++s) {
        const Report::TSheetItem *counter = nullptr;
        bool name = false, conclusion = false;
        for (const Report::TSheetItem &item : pages.Sheet(s).Items) {
            const QString text = Report::ItemPlainText(item);
            if (text.startsWith(QStringLiteral("Страница ")))
                counter = &item;
            name = name || text == QStringLiteral("<b>Ива</b>нов & <i>Ко</i>");
            conclusion = conclusion || text == QStringLiteral("Ритм синусовый.\nПауз нет.");
        }
        ASSERT_TRUE(counter) << s;
        EXPECT_EQ(counter->Text, QStringLiteral("Страница %1 из 2").arg(s + 1));
        EXPECT_TRUE(counter->Flags & Qt::AlignRight);
        EXPECT_NEAR(counter->Rect.right(), 200 * Report::kUnitsPerMm, 0.01);
        EXPECT_TRUE(name) << s;
        EXPECT_EQ(conclusion, s == 1);
    }
    EXPECT_TRUE(pages.Sheet(0).PlainText().contains(QStringLiteral("54 года")));
    EXPECT_EQ(rig.Form->PartReport(8)->DocumentName, "VornDesk - Фрагменты полной ЧСС");
    EXPECT_EQ(rig.Form->PartReport(1)->DocumentName, "VornDesk - Таблицы аритмий и ST");
}

TEST(CardPrintForm, AssemblesCheckedPrintablePartsAndPrintsThemOnce)
{
    TFormRig rig;
    rig.Show();
    rig.SetChecks({});
    EXPECT_EQ(rig.Form->BuildCommonReport(), 0);
    EXPECT_EQ(rig.Boxes, QStringList{"Инфо|Не выбран ни один пункт отчета!"});
    rig.Form->ButtonPrintClick();
    rig.WaitPrinted();
    EXPECT_EQ(rig.Prints, 0);

    rig.SetChecks({0, 2, 3}); // part 3 without marked fragments cannot print
    EXPECT_FALSE(rig.Form->IsPartPrintable(3));
    EXPECT_EQ(rig.Form->GetCheckedSheetCount(), rig.Sheets(0).GetCount() + 1 + rig.Sheets(3).GetCount());
    ASSERT_NE(rig.Form->BuildCommonReport(), 0);
    const Report::TPreparedPages &common = rig.Form->CommonReport()->PreviewPages();
    ASSERT_EQ(common.GetCount(), rig.Sheets(0).GetCount() + rig.Sheets(2).GetCount());
    EXPECT_EQ(common.Sheet(0).PlainText(), rig.Sheets(0).Sheet(0).PlainText());
    EXPECT_EQ(common.Sheet(2).PlainText(), rig.Sheets(2).Sheet(0).PlainText());
    EXPECT_FALSE(common.Sheet(0).PlainText().contains(QStringLiteral("заглушка")));

    rig.AcceptPrint = false;
    rig.Form->ButtonPrintClick();
    rig.WaitPrinted();
    EXPECT_EQ(rig.Prints, 1);
    EXPECT_EQ(rig.Form->result(), QDialog::Rejected);
    EXPECT_TRUE(rig.Form->isVisible());
    rig.AcceptPrint = true;
    rig.Form->ButtonPrintClick();
    rig.WaitPrinted();
    EXPECT_EQ(rig.Form->result(), QDialog::Accepted);
}

// "Печать" to a queue that refuses jobs (a print server of the test's own):
// the form stays open and says why; once the queue takes jobs, it closes.
// A stopped queue takes the job and holds it: the form closes as after a
// print and says that the job waits. A job the server gives up right after
// taking it keeps the form open.
TEST(CardPrintForm, APrintTheQueueRefusedKeepsTheFormOpenAndSaysWhy)
{
    TCupsTestServer server;
    QString error;
    ASSERT_TRUE(server.Start({{QStringLiteral("Refusing"), false, false},
                              {QStringLiteral("Ready")},
                              {QStringLiteral("Stopped"), true, true},
                              {QStringLiteral("Failing"), true, false, TCupsTestServer::TDevice::Failing}},
                             &error))
        << error.toStdString();
    TFormRig rig;
    rig.Show();
    rig.SetChecks({0});
    QString queue = QStringLiteral("Refusing");
    Report::SetPrintHook([&queue](QWidget *, QPrinter &printer, const QString &) {
        printer.setPrinterName(queue);
        return true;
    });
    rig.Form->ButtonPrintClick();
    rig.WaitPrinted();
    EXPECT_EQ(rig.Form->result(), QDialog::Rejected);
    EXPECT_TRUE(rig.Form->isVisible());
    EXPECT_EQ(rig.Boxes, QStringList{QStringLiteral(
                             "Ошибка|Отчет не напечатан.\nПринтер «Refusing» не принимает задания: его очередь закрыта.")});
    queue = QStringLiteral("Ready");
    rig.Form->ButtonPrintClick();
    rig.WaitPrinted();
    EXPECT_EQ(rig.Form->result(), QDialog::Accepted);
    EXPECT_EQ(rig.Boxes.size(), 1);
    EXPECT_EQ(server.JobNames(queue), QStringList{QStringLiteral("VornDesk")});

    rig.Form->setResult(QDialog::Rejected);
    queue = QStringLiteral("Stopped");
    rig.Form->ButtonPrintClick();
    rig.WaitPrinted();
    EXPECT_EQ(rig.Form->result(), QDialog::Accepted);
    EXPECT_EQ(rig.Boxes.value(1), QStringLiteral("Инфо|Задание поставлено в очередь принтера «Stopped». Принтер "
                                                 "остановлен: отчет будет напечатан, когда принтер запустят."));
    EXPECT_EQ(server.JobNames(queue), QStringList{QStringLiteral("VornDesk")});

    // Taken, then given up by the server as its printer cannot be opened:
    // the form stays and says so.
    rig.Form->setResult(QDialog::Rejected);
    rig.Form->show();
    queue = QStringLiteral("Failing");
    rig.Form->ButtonPrintClick();
    rig.WaitPrinted();
    EXPECT_EQ(rig.Form->result(), QDialog::Rejected);
    EXPECT_TRUE(rig.Form->isVisible());
    EXPECT_EQ(rig.Boxes.value(2).toStdString(),
              "Ошибка|Отчет не напечатан.\nЗадание печати на принтере «Failing» не выполнено: сервер печати прервал "
              "задание, так как принтер не удалось открыть или он перестал отвечать.");
}

// "Печать" and "Печать листа" into a file on a disk that fills (a file-size
// limit): the form stays open, says why, and leaves no file; with room on
// the disk the same print closes it.
TEST(CardPrintForm, APrintToAFullDiskKeepsTheFormOpenAndLeavesNoFile)
{
    TFormRig rig;
    rig.Show();
    rig.SetChecks({0, 1});
    {
        const TFileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Set);
        rig.Form->ButtonPrintClick();
        rig.WaitPrinted();
        rig.Form->ButtonCurrentPagePrintClick();
        rig.WaitPrinted();
    }
    EXPECT_EQ(rig.Form->result(), QDialog::Rejected);
    EXPECT_TRUE(rig.Form->isVisible());
    ASSERT_EQ(rig.Boxes.size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(rig.Boxes[i], QStringLiteral("Ошибка|Отчет не напечатан.\nНе удалось записать файл ") +
                                    QDir(rig.PrintDir).filePath(QStringLiteral("print%1.pdf").arg(i + 1)) +
                                    QStringLiteral(": файл превышает допустимый размер."));
    EXPECT_TRUE(QDir(rig.PrintDir).entryList(QDir::Files | QDir::Hidden).isEmpty());
    rig.Form->ButtonPrintClick();
    rig.WaitPrinted();
    EXPECT_EQ(rig.Form->result(), QDialog::Accepted);
    EXPECT_EQ(QDir(rig.PrintDir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("print3.pdf")});
}

TEST(CardPrintForm, CurrentSheetPrintLeavesOnlyTheShownSheet)
{
    TFormRig rig([](TFakeReportSource &s) {
        s.ArrhythmiaRows.insert(s.ArrhythmiaRows.begin(), 100, s.ArrhythmiaRows.front());
        s.StRows.insert(s.StRows.begin(), 100, s.StRows.front());
        for (int i = 0; i < 104; ++i)
            s.ArrhythmiaRows[i][0] = QStringLiteral("час %1").arg(i);
    });
    rig.Show();
    rig.Form->ItemList()->setCurrentRow(1);
    const int sheets = rig.Sheets(1).GetCount();
    ASSERT_GE(sheets, 4);
    rig.Form->ButtonNextPageClick();
    rig.Form->ButtonNextPageClick();
    EXPECT_EQ(rig.Form->PartPageLabel(1)->text(), QStringLiteral("Лист 3 из %1").arg(sheets));
    rig.Form->ButtonCurrentPagePrintClick();
    rig.WaitPrinted();
    EXPECT_EQ(rig.Prints, 1);
    const Report::TPreparedPages &common = rig.Form->CommonReport()->PreviewPages();
    ASSERT_EQ(common.GetCount(), 1);
    EXPECT_EQ(common.Sheet(0).PlainText(), rig.Sheets(1).Sheet(2).PlainText());
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {QDir(rig.PrintDir).filePath(QStringLiteral("print1.pdf"))});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));

    rig.Form->ItemList()->setCurrentRow(3); // fragments: nothing marked, nothing printed
    rig.Form->ButtonCurrentPagePrintClick();
    rig.WaitPrinted();
    EXPECT_EQ(rig.Prints, 1);
}

TEST(CardPrintForm, OptionalReportsFollowTheirData)
{
    TFormRig rig([](TFakeReportSource &s) {
        OfferEverything(s);
        s.Deviation.AddRow("Анализатором зарегистрировано", "", "", "");
        s.Deviation.AddRow("Общее количество отклонений", "(СУММА)", "5", "");
    });
    rig.Show();
    // Only the heading rows: report 05 prints its no-data line alone.
    EXPECT_EQ(rig.Sheets(5).Sheet(0).PlainText(), "Нет выбранных данных");
    // The diary fills its two sheets from the lines.
    ASSERT_EQ(rig.Sheets(6).GetCount(), 2);
    EXPECT_TRUE(rig.Sheets(6).Sheet(0).PlainText().contains(QStringLiteral("запись 36")));
    EXPECT_TRUE(rig.Sheets(6).Sheet(1).PlainText().contains(QStringLiteral("запись 105")));
    EXPECT_FALSE(rig.Sheets(6).Sheet(0).PlainText().contains(QStringLiteral("запись 37\n")));
    // With a group row the table prints under the page header, without the no-data line.
    rig.Source->Deviation.AddRow(" - спаренных", "(COUP)", "5", "");
    rig.Form->PreparePart(5);
    const QString deviations = rig.Sheets(5).Sheet(0).PlainText();
    EXPECT_TRUE(deviations.contains(QStringLiteral("Анализатором зарегистрировано\nОбщее количество отклонений\n(СУММА)\n5\n")));
    EXPECT_TRUE(deviations.contains(QString(8, ' ') + QStringLiteral(" - спаренных\n(COUP)\n5")));
    EXPECT_TRUE(deviations.contains(QStringLiteral("Пациент:")));
    EXPECT_FALSE(deviations.contains(QStringLiteral("Нет выбранных данных")));
    // Report 01 without the ST half.
    rig.Form->TablesMode = 0;
    rig.Form->PreparePart(1);
    EXPECT_FALSE(rig.Sheets(1).Sheet(0).PlainText().contains(QStringLiteral("Таблица ST")));
    EXPECT_TRUE(rig.Sheets(1).Sheet(0).PlainText().contains(QStringLiteral("Таблица аритмий")));
}

// A print to a file proposes the patient's report at home until the form
// has printed a file; then, in every later opening of the form (after a
// restart too: the folder is read from the program's settings each time),
// the folder it last printed a file into. An export elsewhere in between
// and a cancelled print leave it as it was; a folder removed since gives
// the home folder again.
TEST(CardPrintForm, APrintToFileProposesTheFolderItLastPrintedInto)
{
    const QString home = TestPaths::ScratchDir();
    const EnvScope homeScope("HOME", QFile::encodeName(home));
    const EnvScope config("XDG_CONFIG_HOME", QFile::encodeName(TestPaths::ScratchDir()));
    const QString name = QStringLiteral("Отчет для Иванов И.И.pdf");
    QString printedInto;
    {
        TFormRig rig;
        rig.Show();
        rig.SetChecks({0});
        rig.Form->NExportToPDFClick();
        ASSERT_EQ(rig.FileRequests.size(), 1);
        rig.Form->ButtonPrintClick();
        rig.WaitPrinted();
        ASSERT_EQ(rig.PrintProposals.size(), 1);
        EXPECT_EQ(rig.PrintProposals[0].toStdString(), QDir(home).filePath(name).toStdString());
        ASSERT_TRUE(QFileInfo::exists(QDir(rig.PrintDir).filePath(QStringLiteral("print1.pdf"))));
        printedInto = rig.PrintDir;
    }
    for (const char *then : {"opened again", "after an export", "after a cancelled print"}) {
        SCOPED_TRACE(then);
        TFormRig rig;
        rig.Show();
        rig.SetChecks({0});
        rig.AcceptPrint = false;
        rig.Form->NExportToPDFClick();
        rig.Form->ButtonPrintClick();
        rig.WaitPrinted();
        ASSERT_EQ(rig.PrintProposals.size(), 1);
        EXPECT_EQ(rig.PrintProposals[0].toStdString(), QDir(printedInto).filePath(name).toStdString());
        // The current sheet's print is a print of the same form.
        rig.Form->ButtonCurrentPagePrintClick();
        rig.WaitPrinted();
        ASSERT_EQ(rig.PrintProposals.size(), 2);
        EXPECT_EQ(rig.PrintProposals[1].toStdString(), QDir(printedInto).filePath(name).toStdString());
    }
    // A folder removed since: at home again.
    ASSERT_TRUE(QDir(printedInto).removeRecursively());
    TFormRig rig;
    rig.Show();
    rig.SetChecks({0});
    rig.AcceptPrint = false;
    rig.Form->ButtonPrintClick();
    rig.WaitPrinted();
    ASSERT_EQ(rig.PrintProposals.size(), 1);
    EXPECT_EQ(rig.PrintProposals[0].toStdString(), QDir(home).filePath(name).toStdString());
}

// Parts that hold nothing to print (the fragments' sheet with no fragment
// marked, only its "Нет выбранных фрагментов" line; the deviations with none
// counted, only "Нет выбранных данных"), alone or together, make no file in
// any export format, no print (to a file or of the shown sheet) and no
// mail, and the user is told as for nothing ticked. Next to a part that
// holds something they go as before, with no box.
TEST(CardPrintForm, PartsThatHoldNothingMakeNoFileAndAreTold)
{
    const QString told = QStringLiteral("Инфо|Выбранные пункты отчета не содержат данных для печати!");
    TFormRig rig([](TFakeReportSource &s) { s.DeviationChecked = true; });
    rig.Show();
    ASSERT_EQ(rig.Items(), (QStringList{"Отчет", "Таблицы аритмий и ST", "Графики ЧСС и ST", "Графики фрагментов",
                                        "Дополнительно"}));
    EXPECT_TRUE(rig.Sheets(3).Sheet(0).PlainText().contains(QStringLiteral("Нет выбранных фрагментов")));
    EXPECT_TRUE(rig.Sheets(5).Sheet(0).PlainText().contains(QStringLiteral("Нет выбранных данных")));
    const EnvScope tmp("TMPDIR", QFile::encodeName(TestPaths::ScratchDir()));
    int mails = 0;
    const auto oldModal = ModalRunner::SetHook([&mails](QDialog &) {
        ++mails;
        return 0;
    });
    const QList<QAction *> exports = rig.Form->ExportMenu()->actions();
    ASSERT_EQ(exports.size(), 8);
    for (const std::vector<int> &rows : {std::vector<int>{3}, std::vector<int>{4}, std::vector<int>{3, 4}}) {
        SCOPED_TRACE(rows.size() == 2 ? "both" : rows[0] == 3 ? "fragments" : "deviations");
        for (int i = 0; i < rig.Form->ItemList()->count(); ++i)
            rig.Form->ItemList()->item(i)->setCheckState(
                std::count(rows.begin(), rows.end(), i) ? Qt::Checked : Qt::Unchecked);
        rig.Boxes.clear();
        for (QAction *a : exports) {
            SCOPED_TRACE(a->text().toStdString());
            a->trigger();
            EXPECT_EQ(rig.Boxes, QStringList{told});
            rig.Boxes.clear();
        }
        EXPECT_TRUE(rig.FileRequests.isEmpty());
        rig.Form->ButtonPrintClick();
        rig.WaitPrinted();
        EXPECT_EQ(rig.Boxes, QStringList{told});
        rig.Boxes.clear();
        rig.Form->ButtonSendByMailClick();
        EXPECT_EQ(rig.Boxes, QStringList{told});
        rig.Boxes.clear();
        for (const int row : rows) {
            rig.Form->ItemList()->setCurrentRow(row);
            rig.Form->ReportItemListClick();
            rig.Form->ButtonCurrentPagePrintClick();
            rig.WaitPrinted();
            EXPECT_EQ(rig.Boxes, QStringList{told});
            rig.Boxes.clear();
        }
        EXPECT_EQ(rig.Prints, 0);
        EXPECT_EQ(mails, 0);
        EXPECT_TRUE(QDir(rig.ExportDir).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(QDir(rig.PrintDir).entryList(QDir::Files).isEmpty());
    }
    // Beside the report: the report's sheets, and the deviations' line, as before.
    rig.SetChecks({0, 3, 4});
    rig.Form->NExportToPDFClick();
    rig.Form->ButtonSendByMailClick();
    ModalRunner::SetHook(oldModal);
    EXPECT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join('\n').toStdString();
    EXPECT_EQ(mails, 1);
    ASSERT_TRUE(QFileInfo::exists(rig.Exported(".pdf")));
    const QStringList pages = OfficeRender::PageTexts(rig.Exported(".pdf"));
    EXPECT_EQ(pages.size(), rig.Sheets(0).GetCount() + rig.Sheets(5).GetCount());
    EXPECT_TRUE(pages.join(' ').contains(QStringLiteral("Нет выбранных данных")));
    EXPECT_FALSE(pages.join(' ').contains(QStringLiteral("Нет выбранных фрагментов")));
}

// The averaged complexes' captions, time on the left and heart rate on the
// right, keep four pixels between their text and the cell's frame.
TEST(CardPrintForm, ComplexCaptionsKeepTheirGapFromTheCellFrame)
{
    TFormRig rig([](TFakeReportSource &s) {
        s.Complexes = 2;
        s.ComplexMinutes = {455, 32};
    });
    rig.Show();
    ASSERT_GE(rig.Sheets(7).GetCount(), 1);
    const Report::TSheet &sheet = rig.Sheets(7).Sheet(0);
    std::vector<double> verticals;
    for (const Report::TSheetItem &item : sheet.Items) {
        if (item.Kind == Report::TSheetItem::LineItem && item.LineGeometry.dx() == 0)
            verticals.push_back(item.LineGeometry.x1());
        if (item.Kind == Report::TSheetItem::FrameItem)
            verticals.insert(verticals.end(), {item.Rect.left(), item.Rect.right()});
    }
    TTextPaintRecorder recorder;
    {
        QPainter painter(&recorder);
        sheet.Paint(painter, 1.0);
    }
    QStringList seen;
    for (const auto &line : recorder.Lines()) {
        if (!QRegularExpression(QStringLiteral("^(t\\d+|ЧСС = \\d+)$")).match(line.Text).hasMatch())
            continue;
        seen << line.Text;
        double left = -1e9, right = 1e9;
        for (double x : verticals) {
            if (x <= line.At.x() + 0.01)
                left = std::max(left, x);
            if (x >= line.At.x() + line.Width - 0.01)
                right = std::min(right, x);
        }
        EXPECT_GE(line.At.x() - left, 4 - 0.05) << line.Text.toStdString();
        EXPECT_GE(right - (line.At.x() + line.Width), 4 - 0.05) << line.Text.toStdString();
    }
    seen.sort();
    EXPECT_EQ(seen, QStringList({"t32", "t455", "ЧСС = 515", "ЧСС = 92"}));
}

TEST(CardPrintForm, ExportsEveryFormatInsideTheChosenFolder)
{
    TFormRig rig([](TFakeReportSource &s) { s.PatientName = QStringLiteral("../../etc/Петров\tП."); });
    rig.Show();
    EXPECT_EQ(rig.Form->ExportBaseName(), "Отчет для _.._etc_Петров_П.");
    const QList<QAction *> actions = rig.Form->ExportMenu()->actions();
    ASSERT_EQ(actions.size(), 8);
    EXPECT_EQ(actions[2]->text(), "Экспорт в документ EXCEL");
    rig.SetChecks({0, 2});
    for (QAction *a : actions)
        a->trigger();
    ASSERT_EQ(rig.FileRequests.size(), 8);
    EXPECT_EQ(QFileInfo(rig.FileRequests[0].ProposedPath).absolutePath(), QFileInfo(rig.ExportDir).absoluteFilePath());
    EXPECT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join('\n').toStdString();
    const QStringList files = QDir(rig.ExportDir).entryList(QDir::Files, QDir::Name);
    // The name's last dot is not doubled before an extension, and is kept
    // before a sheet's number.
    const QString base = QStringLiteral("Отчет для _.._etc_Петров_П");
    for (const char *ext : {".pdf", ".rtf", ".xlsx", ".html"})
        EXPECT_TRUE(files.contains(base + QLatin1String(ext))) << ext;
    for (const char *ext : {".bmp", ".jpg", ".tif", ".gif"})
        for (int n = 1; n <= 3; ++n)
            EXPECT_TRUE(files.contains(base + QStringLiteral("._%1").arg(n) + QLatin1String(ext))) << ext << n;
    EXPECT_EQ(files.size(), 4 + 4 * 3);

    TFormRig empty([](TFakeReportSource &s) { s.PatientName.clear(); });
    EXPECT_EQ(empty.Form->ExportBaseName(), "Отчет для ");
    TFormRig longName([](TFakeReportSource &s) { s.PatientName = QString(300, QChar(0x0416)); });
    EXPECT_EQ(longName.Form->ExportBaseName(), QStringLiteral("Отчет для ") + QString(100, QChar(0x0416)));
}

// Two picture exports under one name, the strips laid one a sheet and then
// five a sheet: the second set is shorter and numbered narrower. Its
// question names every file of the first set that it would leave beside it;
// with "Да" the folder holds the second set alone, numbered as its sheets.
TEST(CardPrintForm, AShorterPictureExportLeavesNoFileOfTheEarlierSet)
{
    TFormRig rig([](TFakeReportSource &s) {
        s.Fragments = 12;
        for (int f = 0; f < 12; ++f)
            s.SelectedSlots.push_back(f);
    });
    rig.Show();
    rig.SetChecks({0, 3});
    QStringList questions;
    AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        questions << r.Text;
        return int(r.Buttons == AppMessageBox::ButtonsYesNo ? AppMessageBox::mrYes : AppMessageBox::mrOk);
    });
    const QString base = QStringLiteral("Отчет для ") + rig.Source->PatientName;
    auto exported = [&] { return QDir(rig.ExportDir).entryList(QDir::Files | QDir::Hidden, QDir::Name); };
    // "<base>_01.jpg" …, the numbers as wide as the count.
    auto names = [&](int count) {
        QStringList out;
        const int width = int(QString::number(count).size());
        for (int n = 1; n <= count; ++n)
            out << base + QStringLiteral("_%1.jpg").arg(n, width, 10, QLatin1Char('0'));
        return out;
    };

    rig.Form->SetFragmentsPerSheet(1);
    rig.Form->NExportToJPGClick();
    const int first = rig.Form->CommonReport()->PreviewPages().GetCount();
    ASSERT_GE(first, 13);
    EXPECT_EQ(exported(), names(first));
    EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();

    rig.Form->SetFragmentsPerSheet(5);
    rig.Form->NExportToJPGClick();
    const int second = rig.Form->CommonReport()->PreviewPages().GetCount();
    ASSERT_LT(second, 10);
    const QStringList earlier = names(first);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0].toStdString(),
              (QStringLiteral("Экспорт запишет картинки: ") + names(second).front() + QStringLiteral(" … ") +
               names(second).back() + QStringLiteral(" (файлов: %1).\n").arg(second) +
               QStringLiteral("Под тем же именем лежат картинки прежнего экспорта, они будут удалены: ") + earlier.front() +
               QStringLiteral(" … ") + earlier.back() + QStringLiteral(" (файлов: %1).\nУдалить прежние файлы?").arg(first))
                  .toStdString());
    EXPECT_EQ(exported(), names(second));
}

// The PDF export writes under a progress window that moves with every
// sheet as it is painted, from the first to the last.
TEST(CardPrintForm, PdfExportShowsAProgressWindowMovingWithEverySheet)
{
    TFormRig rig([](TFakeReportSource &s) {
        OfferEverything(s);
        s.Fragments = 12;
    });
    rig.Show();
    for (int i = 0; i < rig.Form->ItemList()->count(); ++i)
        rig.Form->ItemList()->item(i)->setCheckState(Qt::Checked);
    struct TSeen : QObject {
        QList<std::pair<int, int>> Steps; // position, total of the export's window as painted
        bool eventFilter(QObject *object, QEvent *event) override
        {
            auto *widget = qobject_cast<QWidget *>(object);
            auto *form = widget ? qobject_cast<TMessageForm *>(widget->window()) : nullptr;
            // The look at the target before the write shows the same window
            // with no sheets counted, when it takes long enough to be painted.
            if (event->type() == QEvent::Paint && form && form->FirstLine() == QStringLiteral("Экспорт отчета...") &&
                form->Total() > 0 && (Steps.isEmpty() || Steps.back() != std::make_pair(form->Position(), form->Total())))
                Steps << std::make_pair(form->Position(), form->Total());
            return false;
        }
    } seen;
    qApp->installEventFilter(&seen);
    rig.Form->NExportToPDFClick();
    qApp->removeEventFilter(&seen);
    EXPECT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join('\n').toStdString();
    const int sheets = rig.Form->CommonReport()->PreviewPages().GetCount();
    ASSERT_GE(sheets, 5);
    QList<std::pair<int, int>> every;
    for (int n = 0; n <= sheets; ++n)
        every << std::make_pair(n, sheets);
    EXPECT_EQ(seen.Steps, every);
    EXPECT_TRUE(QFileInfo::exists(rig.Exported(".pdf")));
}

// The documents that embed the fragment strips (RTF, spreadsheet, HTML)
// hold them as the PDF does, one bit a pixel: each stays within a few times
// the PDF's size (in colour they were 8 to 15 times it), and the strips
// read back two-colour at their own resolution.
TEST(CardPrintForm, DocumentExportsHoldTheStripsOneBitWithinAFewTimesThePdf)
{
    TFormRig rig([](TFakeReportSource &s) { MarkedBeatFragments(s, 10); });
    rig.Show();
    rig.SetChecks({3});
    ASSERT_TRUE(rig.Form->IsPartPrintable(3));
    const QString base = rig.Form->ExportBaseName();
    auto file = [&](const char *ext) { return QDir(rig.ExportDir).filePath(Report::JoinExtension(base, QLatin1String(ext))); };
    auto size = [&](const char *ext) { return QFileInfo(file(ext)).size(); };
    rig.Form->NExportToPDFClick();
    rig.Form->NExportToRTFClick();
    rig.Form->NExportToHTMClick();
    rig.Form->NExportToXLSClick();
    EXPECT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join('\n').toStdString();
    ASSERT_EQ(rig.Sheets(3).GetCount(), 2);
    const qint64 pdf = size(".pdf");
    ASSERT_GT(pdf, 0);
    for (const char *ext : {".rtf", ".html", ".xlsx"}) {
        EXPECT_GT(size(ext), 0) << ext;
        EXPECT_LT(size(ext), 3 * pdf) << ext << ": " << size(ext) << " bytes against a PDF of " << pdf;
    }
    // The first strip of the HTML: a two-colour PNG at the strip's own 450 dpi.
    const QString html = QString::fromUtf8(TestFiles::ReadBytes(file(".html")));
    const QRegularExpressionMatch png = QRegularExpression(QStringLiteral(
        "<img class=\"p\" style=\"[^\"]*width:([0-9.]+)px[^\"]*\" src=\"data:image/png;base64,([^\"]+)\"")).match(html);
    ASSERT_TRUE(png.hasMatch());
    const QImage strip = QImage::fromData(QByteArray::fromBase64(png.captured(2).toLatin1()), "PNG");
    ASSERT_FALSE(strip.isNull());
    EXPECT_EQ(strip.depth(), 1);
    EXPECT_NEAR(strip.width(), png.captured(1).toDouble() * 450 / 96, 2);
}

// The spreadsheet lays each sheet out as the preview does, the sheets one
// below the other: every picture in cells of its own at its place and size
// on the sheet, every text in the cells of its own rectangle and none under
// a picture, lines and frames as cell borders, a page break where each
// sheet begins.
TEST(CardPrintForm, SpreadsheetKeepsEverySheetsLayout)
{
    TFormRig rig([](TFakeReportSource &s) {
        OfferEverything(s);
        s.Fragments = 12;
        for (int f = 0; f < 12; ++f)
            s.SelectedSlots.push_back(f);
        s.ComplexMinutes = {455};
    });
    rig.Show();
    for (int i = 0; i < rig.Form->ItemList()->count(); ++i)
        rig.Form->ItemList()->item(i)->setCheckState(Qt::Checked);
    // Five strips a sheet, then one a sheet (each strip taller than a row may be).
    for (const int perSheet : {5, 1}) {
        SCOPED_TRACE(perSheet);
        rig.Form->SetFragmentsPerSheet(perSheet);
        // The export before asks nothing about the file this one writes.
        QFile::remove(rig.Exported(".xlsx"));
        rig.Form->NExportToXLSClick();
        ASSERT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join('\n').toStdString();
        const TXlsxGeometry g = ReadXlsxGeometry(rig.Exported(".xlsx"));
        ASSERT_TRUE(g.Error.isEmpty()) << g.Error.toStdString();

        const Report::TPreparedPages &pages = rig.Form->CommonReport()->PreviewPages();
        ASSERT_GE(pages.GetCount(), 5);
        std::vector<QRectF> pictures;
        struct TText {
            QRectF Rect;
            QString Text;
            bool Line = false; // one line of a text the sheet shows in several
        };
        std::vector<TText> texts;
        std::vector<QLineF> rules; // every side of a frame, every line
        std::vector<double> sheetTops;
        double top = 0;
        for (int i = 0; i < pages.GetCount(); ++i) {
            sheetTops.push_back(top);
            for (const Report::TSheetItem &item : pages.Sheet(i).Items) {
                const QRectF rect = item.Rect.translated(0, top);
                if (item.Kind == Report::TSheetItem::PictureItem && item.Rect.height() >= 1 && item.Rect.width() >= 1)
                    pictures.push_back(rect);
                if (item.Kind == Report::TSheetItem::TextItem && !Report::ItemPlainText(item).trimmed().isEmpty()) {
                    // A text of several lines goes as its lines, each a cell
                    // of its own from the text's left edge, a line below
                    // the other.
                    const auto lines = Report::LayoutText(item.Font, item.Rect.width(), item.Flags, item.Text, item.Html);
                    const double lineHeight = Report::UnitFontMetrics(item.Font).height();
                    double y = rect.top();
                    if (item.Flags & Qt::AlignVCenter)
                        y += (rect.height() - lineHeight * double(lines.size())) / 2;
                    if (lines.size() == 1)
                        texts.push_back({rect, Report::ItemPlainText(item)});
                    else
                        for (size_t k = 0; k < lines.size(); ++k)
                            if (!lines[k].Text.trimmed().isEmpty())
                                texts.push_back({QRectF(rect.left(), y + double(k) * lineHeight, rect.width(), lineHeight),
                                                 lines[k].Text.trimmed(), true});
                }
                if (item.Kind == Report::TSheetItem::LineItem)
                    rules.push_back(item.LineGeometry.translated(0, top));
                if (item.Kind == Report::TSheetItem::FrameItem)
                    rules.insert(rules.end(), {QLineF(rect.topLeft(), rect.topRight()), QLineF(rect.bottomLeft(), rect.bottomRight()),
                                               QLineF(rect.topLeft(), rect.bottomLeft()), QLineF(rect.topRight(), rect.bottomRight())});
            }
            top += std::floor(pages.Sheet(i).Size.height() + 0.001); // the whole pixels the paper holds
        }
        EXPECT_EQ(g.OverlappingPictures(), 0);
        const std::vector<TXlsxCell> under = g.CellsUnderPictures();
        EXPECT_TRUE(under.empty()) << under.size() << " cells, the first: " << under.front().Text.toStdString();

        ASSERT_EQ(g.Pictures.size(), pictures.size());
        int misplaced = 0;
        for (const QRectF &want : pictures)
            misplaced += std::none_of(g.Pictures.begin(), g.Pictures.end(), [&](const QRectF &p) { return NearRect(p, want); });
        EXPECT_EQ(misplaced, 0) << "of " << pictures.size() << " pictures";

        // Each text: a cell at its rectangle holding it (numbers as numbers).
        int lost = 0;
        for (const TText &want : texts) {
            const bool found = std::any_of(g.Cells.begin(), g.Cells.end(), [&](const TXlsxCell &c) {
                if (want.Line)
                    return std::abs(c.Area.left() - want.Rect.left()) <= 1 && std::abs(c.Area.top() - want.Rect.top()) <= 1 &&
                           c.Text.trimmed() == want.Text;
                const QString number = QString(want.Text).replace(QLatin1Char(','), QLatin1Char('.'));
                return NearRect(c.Area, want.Rect) && (c.Text.contains(want.Text) || c.Text.toDouble() == number.toDouble());
            });
            if (!found && ++lost <= 5)
                ADD_FAILURE() << "no cell at its place for \"" << want.Text.toStdString() << "\" at "
                              << want.Rect.left() << "," << want.Rect.top() << " " << want.Rect.width() << "x"
                              << want.Rect.height();
        }
        EXPECT_EQ(lost, 0) << "of " << texts.size() << " texts";

        // The lines and frames are cell borders along the same places.
        int undrawn = 0;
        for (const QLineF &rule : rules)
            if (!g.BordersCover(rule) && ++undrawn <= 5)
                ADD_FAILURE() << "no border along " << rule.x1() << "," << rule.y1() << " - " << rule.x2() << "," << rule.y2();
        EXPECT_EQ(undrawn, 0) << "of " << rules.size() << " lines and frame sides";

        // A page break at the top of every sheet but the first.
        ASSERT_EQ(g.RowBreaks.size(), sheetTops.size() - 1);
        for (size_t k = 1; k < sheetTops.size(); ++k)
            EXPECT_NEAR(g.RowEdges.at(size_t(g.RowBreaks[k - 1])), sheetTops[k], 0.01) << "sheet " << k + 1;
    }
}

namespace {

// The fragment report of 238 marked fragments at one a sheet, its strips
// showing beats: 238 sheets, some 70 m one below the other, exported as a
// workbook.
struct TLongWorkbook {
    TFormRig Rig{[](TFakeReportSource &s) { MarkedBeatFragments(s, 238); }};
    TLongWorkbook()
    {
        Rig.Show();
        Rig.SetChecks({3});
        Rig.Form->SetFragmentsPerSheet(1);
        Rig.Form->NExportToXLSClick();
    }
    const Report::TPreparedPages &Pages() const { return Rig.Form->CommonReport()->PreviewPages(); }
    QString Path() const { return Rig.Exported(".xlsx"); }
};

} // namespace

// Readers that keep a drawing's place in 32 bits of EMU lose every picture
// deeper than 2^31 EMU below its worksheet's top: the long report goes onto
// worksheets that each stay within that, every picture's stated frame is
// where its anchor puts it, and every sheet keeps its strips at their
// places on its worksheet with a page break at its top.
TEST(CardPrintForm, ALongSpreadsheetKeepsEverySheetsStripsWithinAReadersReach)
{
    const TLongWorkbook book;
    ASSERT_TRUE(book.Rig.Boxes.isEmpty()) << book.Rig.Boxes.join('\n').toStdString();
    const Report::TPreparedPages &pages = book.Pages();
    ASSERT_EQ(pages.GetCount(), 238);
    QString error;
    const std::vector<TXlsxGeometry> worksheets = ReadXlsxWorksheets(book.Path(), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    int first = 0;
    for (const TXlsxGeometry &g : worksheets) {
        SCOPED_TRACE(g.Name.toStdString());
        ASSERT_TRUE(g.Error.isEmpty()) << g.Error.toStdString();
        EXPECT_LT(g.DeepestDrawingEmu(), 2147483648.0);
        EXPECT_EQ(g.FramesOffTheirAnchors(), 0) << "of " << g.Pictures.size() << " pictures";
        const int count = int(g.RowBreaks.size()) + 1;
        ASSERT_LE(first + count, pages.GetCount());
        std::vector<QRectF> wanted;
        double top = 0;
        for (int i = first; i < first + count; ++i) {
            if (i > first) {
                EXPECT_NEAR(g.RowEdges.at(size_t(g.RowBreaks[size_t(i - first - 1)])), top, 0.01) << "sheet " << i + 1;
            }
            for (const Report::TSheetItem &item : pages.Sheet(i).Items)
                if (item.Kind == Report::TSheetItem::PictureItem && item.Rect.width() >= 1 && item.Rect.height() >= 1)
                    wanted.push_back(item.Rect.translated(0, top));
            top += std::floor(pages.Sheet(i).Size.height() + 0.001); // the whole pixels the paper holds
        }
        ASSERT_EQ(g.Pictures.size(), wanted.size());
        const auto misplaced = std::count_if(wanted.begin(), wanted.end(), [&](const QRectF &want) {
            return std::none_of(g.Pictures.begin(), g.Pictures.end(), [&](const QRectF &p) { return NearRect(p, want); });
        });
        EXPECT_EQ(misplaced, 0) << "of " << wanted.size() << " pictures";
        first += count;
    }
    EXPECT_EQ(first, pages.GetCount());
}

// The long workbook as the office suite prints it: a page a sheet at the
// sheet's true size, the last sheets with their own strips as every other
// one. Printed are the last sheets of each worksheet, the deepest below its
// top and so the first a reader of 32-bit places showed bare; the workbook
// is cut to them (everything above emptied, every row keeping its height)
// so that the office suite loads a few sheets rather than all of them.
TEST(CardPrintForm, ALongSpreadsheetPrintsItsLastSheetsStripsAtTrueSizeInAnOfficeSuite)
{
    if (!OfficeRender::Available())
        GTEST_SKIP() << TestSkip::kProvided << "LibreOffice is not installed";
    const TLongWorkbook book;
    ASSERT_TRUE(book.Rig.Boxes.isEmpty()) << book.Rig.Boxes.join('\n').toStdString();
    const Report::TPreparedPages &pages = book.Pages();
    QString error;
    const std::vector<TXlsxGeometry> worksheets = ReadXlsxWorksheets(book.Path(), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    constexpr int kLast = 2; // sheets printed of each worksheet
    std::vector<int> fromRows, printed; // printed: report sheets, from 0
    int first = 0;
    for (const TXlsxGeometry &g : worksheets) {
        const int count = int(g.RowBreaks.size()) + 1, kept = std::min(count, kLast);
        fromRows.push_back(kept == count ? 0 : g.RowBreaks[size_t(count - kept - 1)]);
        for (int k = count - kept; k < count; ++k)
            printed.push_back(first + k);
        first += count;
    }
    ASSERT_EQ(first, pages.GetCount());
    const QString cut = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("last sheets.xlsx"));
    ASSERT_TRUE(CutXlsxAboveRows(book.Path(), cut, fromRows, &error)) << error.toStdString();
    const QString pdf = OfficeRender::ToPdf(cut);
    ASSERT_FALSE(pdf.isEmpty());
    // The pictures each page shows, each by its printed size in report
    // units (its pixels over its resolution).
    const QStringList texts = OfficeRender::PageTexts(pdf);
    QProcess images;
    images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    ASSERT_TRUE(images.waitForFinished(60000));
    std::vector<std::vector<QSizeF>> shown(static_cast<size_t>(texts.size()));
    for (const QByteArray &line : images.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        const int page = f.value(0).toInt();
        if (f.size() >= 14 && f[2] == "image" && page >= 1 && page <= texts.size() && f[12].toDouble() > 0 &&
            f[13].toDouble() > 0)
            shown[size_t(page - 1)].push_back(QSizeF(f[3].toDouble() / f[12].toDouble() * Report::kUnitsPerInch,
                                                     f[4].toDouble() / f[13].toDouble() * Report::kUnitsPerInch));
    }
    // Each sheet prints on the page that shows its fragment number, with
    // its own pictures at their size.
    int bare = 0, resized = 0;
    for (const int sheet : printed) {
        const auto page = std::find_if(texts.begin(), texts.end(), [&](const QString &text) {
            return text.contains(QStringLiteral("№%1 ").arg(sheet + 1));
        });
        ASSERT_NE(page, texts.end()) << "sheet " << sheet + 1 << " is not printed";
        const std::vector<QSizeF> &on = shown[size_t(page - texts.begin())];
        std::vector<QSizeF> wanted;
        for (const Report::TSheetItem &item : pages.Sheet(sheet).Items)
            if (item.Kind == Report::TSheetItem::PictureItem && item.Rect.width() >= 1 && item.Rect.height() >= 1)
                wanted.push_back(item.Rect.size());
        if (on.size() != wanted.size()) {
            ++bare;
            ADD_FAILURE() << "sheet " << sheet + 1 << ": " << on.size() << " pictures of " << wanted.size();
            continue;
        }
        for (const QSizeF &size : on) {
            const bool trueSize = std::any_of(wanted.begin(), wanted.end(), [&](const QSizeF &w) {
                return std::abs(size.width() / w.width() - 1) < 0.015 && std::abs(size.height() / w.height() - 1) < 0.015;
            });
            if (!trueSize && ++resized <= 5)
                ADD_FAILURE() << "sheet " << sheet + 1 << ": a picture printed " << size.width() << " x " << size.height();
        }
    }
    EXPECT_EQ(bare, 0) << "of " << printed.size() << " sheets";
    EXPECT_EQ(resized, 0);
    // Nothing prints besides them (pictures piled away from their sheets).
    EXPECT_EQ(texts.size(), qsizetype(printed.size()));
}

// The RTF draws every line and frame of each sheet where the preview has
// it: the rule under the page header and the boxes round the strips, each
// a drawing shape in front of the pictures; a line along the edges of a
// table's cells (the complexes' cells) as those cells' border, on a row
// with a cell's edge at each of its ends.
TEST(CardPrintForm, RtfDrawsTheLinesAndFramesOfEverySheet)
{
    TFormRig rig([](TFakeReportSource &s) {
        OfferEverything(s);
        s.ComplexMinutes = {455};
    });
    rig.Show();
    for (int i = 0; i < rig.Form->ItemList()->count(); ++i)
        rig.Form->ItemList()->item(i)->setCheckState(Qt::Checked);
    rig.Form->NExportToRTFClick();
    ASSERT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join('\n').toStdString();
    struct TDrawn {
        int Sheet;
        bool Frame;
        QRect Twips; // left, top, right, bottom as corners
    };
    std::vector<TDrawn> found;
    // The cells of the tables' rows, sheet by sheet: their edges and borders.
    struct TBorderedCell {
        int Sheet;
        int Left, Right; // twips
        QString Borders;
    };
    std::vector<TBorderedCell> cells;
    const QRegularExpression cell(QStringLiteral("((?:\\\\clbrdr[ltrb]\\\\brdrs\\\\brdrw\\d+(?:\\\\brdrcf\\d+)?)*)\\\\cellx(\\d+)"));
    int sheet = 0;
    const QRegularExpression shape(QStringLiteral(
        "\\\\shpleft(-?\\d+)\\\\shptop(-?\\d+)\\\\shpright(-?\\d+)\\\\shpbottom(-?\\d+)[^{]*"
        "\\{\\\\sp\\{\\\\sn shapeType\\}\\{\\\\sv (\\d+)\\}\\}"));
    const QRegularExpression bordered(QStringLiteral(
        "\\\\posx(-?\\d+)\\\\posy(-?\\d+)\\\\absw(\\d+)\\\\absh-(\\d+)((?:\\\\brdr[ltrb]\\\\brdrs\\\\brdrw\\d+)+) \\{\\\\pict"));
    for (const QByteArray &bytes : TestFiles::ReadBytes(rig.Exported(".rtf")).split('\n')) {
        const QString line = QString::fromLatin1(bytes);
        if (line.contains(QLatin1String("\\sect\\sectd")))
            ++sheet;
        for (auto it = shape.globalMatch(line); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(5) == QLatin1String("75")) // a picture
                continue;
            found.push_back({sheet, m.captured(5) == QLatin1String("1"),
                             QRect(QPoint(m.captured(1).toInt(), m.captured(2).toInt()),
                                   QPoint(m.captured(3).toInt(), m.captured(4).toInt()))});
        }
        if (line.startsWith(QLatin1String("\\trowd"))) {
            // The first cell begins where the row does.
            static const QRegularExpression rowLeft(QStringLiteral("\\\\trleft(-?\\d+)"));
            int left = rowLeft.match(line).captured(1).toInt();
            for (auto it = cell.globalMatch(line); it.hasNext();) {
                const auto c = it.next();
                cells.push_back({sheet, left, c.captured(2).toInt(), c.captured(1)});
                left = c.captured(2).toInt();
            }
        }
        const auto m = bordered.match(line);
        if (!m.hasMatch())
            continue;
        const int l = m.captured(1).toInt(), t = m.captured(2).toInt();
        const int r = l + m.captured(3).toInt(), b = t + m.captured(4).toInt();
        const QString sides = m.captured(5);
        if (sides.contains(QLatin1String("brdrl")) && sides.contains(QLatin1String("brdrt")) &&
            sides.contains(QLatin1String("brdrr")) && sides.contains(QLatin1String("brdrb"))) {
            found.push_back({sheet, true, QRect(QPoint(l, t), QPoint(r, b))});
            continue;
        }
        const std::pair<const char *, QRect> edges[4] = {{"brdrl", QRect(QPoint(l, t), QPoint(l, b))},
                                                          {"brdrt", QRect(QPoint(l, t), QPoint(r, t))},
                                                          {"brdrr", QRect(QPoint(r, t), QPoint(r, b))},
                                                          {"brdrb", QRect(QPoint(l, b), QPoint(r, b))}};
        for (const auto &[name, edge] : edges)
            if (sides.contains(QLatin1String(name)))
                found.push_back({sheet, false, edge});
    }
    const Report::TPreparedPages &pages = rig.Form->CommonReport()->PreviewPages();
    ASSERT_GE(pages.GetCount(), 5);
    auto twips = [](double units) { return int(units * 15 + 0.5); };
    int frames = 0, missing = 0, borders = 0;
    size_t wanted = 0;
    for (int i = 0; i < pages.GetCount(); ++i)
        for (const Report::TSheetItem &item : pages.Sheet(i).Items) {
            QRectF r;
            if (item.Kind == Report::TSheetItem::LineItem)
                r = QRectF(item.LineGeometry.p1(), item.LineGeometry.p2()).normalized();
            else if (item.Kind == Report::TSheetItem::FrameItem)
                r = item.Rect.normalized();
            else
                continue;
            ++wanted;
            const bool frame = item.Kind == Report::TSheetItem::FrameItem;
            frames += frame;
            const QRect want(QPoint(twips(r.left()), twips(r.top())), QPoint(twips(r.right()), twips(r.bottom())));
            // Each drawn line answers for one line of the sheet, within two
            // twips (a frame's right edge is its left plus its width).
            auto drawn = [&](const QRect &at, bool asFrame) {
                return std::find_if(found.begin(), found.end(), [&](const TDrawn &d) {
                    return d.Sheet == i && d.Frame == asFrame && std::abs(d.Twips.left() - at.left()) <= 2 &&
                           std::abs(d.Twips.top() - at.top()) <= 2 && std::abs(d.Twips.right() - at.right()) <= 2 &&
                           std::abs(d.Twips.bottom() - at.bottom()) <= 2;
                });
            };
            // Or a border: a line across on the top or bottom of cells from
            // one edge to the other, a line down on a cell's edge.
            auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
            auto bordered = [&](const QRect &at) {
                static const QRegularExpression acrossBorder(QStringLiteral("clbrdr[tb]"));
                if (at.top() == at.bottom())
                    return std::any_of(cells.begin(), cells.end(), [&](const TBorderedCell &c) {
                               return c.Sheet == i && near(c.Left, at.left()) && c.Borders.contains(acrossBorder);
                           }) &&
                           std::any_of(cells.begin(), cells.end(), [&](const TBorderedCell &c) {
                               return c.Sheet == i && near(c.Right, at.right()) && c.Borders.contains(acrossBorder);
                           });
                return at.left() == at.right() && std::any_of(cells.begin(), cells.end(), [&](const TBorderedCell &c) {
                           return c.Sheet == i && ((near(c.Left, at.left()) && c.Borders.contains(QLatin1String("clbrdrl"))) ||
                                                   (near(c.Right, at.left()) && c.Borders.contains(QLatin1String("clbrdrr"))));
                       });
            };
            if (const auto match = drawn(want, frame); match != found.end()) {
                found.erase(match);
                continue;
            }
            // A frame along a table's cells: each side a border or a line.
            std::vector<QRect> parts{want};
            if (frame)
                parts = {QRect(want.topLeft(), want.bottomLeft()), QRect(want.topLeft(), want.topRight()),
                         QRect(want.topRight(), want.bottomRight()), QRect(want.bottomLeft(), want.bottomRight())};
            for (const QRect &part : parts) {
                if (const auto match = drawn(part, false); match != found.end()) {
                    found.erase(match);
                } else if (bordered(part)) {
                    ++borders;
                } else if (++missing <= 5) {
                    ADD_FAILURE() << "sheet " << i + 1 << ": no " << (frame ? "frame" : "line") << " at " << part.left()
                                  << "," << part.top() << " - " << part.right() << "," << part.bottom();
                }
            }
        }
    EXPECT_EQ(missing, 0) << "of " << wanted;
    EXPECT_TRUE(found.empty()) << found.size() << " drawn lines the sheets do not have";
    // The strips' boxes (scale and strip) are among the frames; the
    // complexes' cells are a table's.
    EXPECT_GE(frames, 20);
    EXPECT_GT(borders, 0);
}

// Opened in a word processor and a spreadsheet program, the RTF and the
// workbook print sheet for sheet: as many pages as sheets, each page with
// the words that only its sheet has.
TEST(CardPrintForm, RtfAndSpreadsheetPrintSheetForSheetInAnOfficeSuite)
{
    if (!OfficeRender::Available())
        GTEST_SKIP() << TestSkip::kProvided << "LibreOffice is not installed";
    TFormRig rig(SevenStrips);
    rig.Show();
    rig.SetChecks({0, 3});
    rig.Form->NExportToRTFClick();
    rig.Form->NExportToXLSClick();
    ASSERT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join('\n').toStdString();
    const Report::TPreparedPages &pages = rig.Form->CommonReport()->PreviewPages();
    ASSERT_GE(pages.GetCount(), 3);
    std::vector<QSet<QString>> words(size_t(pages.GetCount()));
    for (int i = 0; i < pages.GetCount(); ++i)
        for (const QString &w : pages.Sheet(i).PlainText().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            words[size_t(i)].insert(w);
    const QStringList shown = OfficeRender::ToPdfs({rig.Exported(".rtf"), rig.Exported(".xlsx")});
    for (int document = 0; document < 2; ++document) {
        SCOPED_TRACE(document == 0 ? ".rtf" : ".xlsx");
        const QStringList rendered = OfficeRender::PageTexts(shown.value(document));
        ASSERT_EQ(rendered.size(), pages.GetCount());
        for (int i = 0; i < pages.GetCount(); ++i) {
            QSet<QString> own = words[size_t(i)];
            for (int j = 0; j < pages.GetCount(); ++j)
                if (j != i)
                    own.subtract(words[size_t(j)]);
            ASSERT_FALSE(own.isEmpty()) << "sheet " << i + 1;
            const QStringList shown = rendered[i].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            const QSet<QString> seen(shown.begin(), shown.end());
            EXPECT_TRUE(own.intersects(seen)) << "page " << i + 1 << ": " << rendered[i].toStdString();
        }
    }
}

// The fragments' sheets edited in Writer: a caption typed on by several
// lines pushes its strip, and everything below, down; each strip stays
// under its own caption with its frame round it, and no word runs over a
// strip.
TEST(CardPrintForm, RtfStripsFollowTheirCaptionsWhenACaptionGrows)
{
    if (const QString why = OfficeEdit::Unavailable(); !why.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << why.toStdString() << ": the RTF was not edited";
    TFormRig rig(SevenStrips);
    rig.Show();
    rig.SetChecks({3});
    rig.Form->NExportToRTFClick();
    ASSERT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join('\n').toStdString();
    OfficeEdit::TEdit edit;
    edit.AppendTo = QStringLiteral("10:00");
    edit.Appended = QStringLiteral(" после нагрузки пациент отметил сердцебиение и лёгкое головокружение заключение врача");
    const OfficeEdit::TResult edited = OfficeEdit::EditAndLayOut(rig.Exported(".rtf"), edit);
    ASSERT_TRUE(edited.Error.isEmpty()) << edited.Error.toStdString();

    auto before = [](int page, double top, int otherPage, double otherTop) {
        return page < otherPage || (page == otherPage && top < otherTop);
    };
    for (const QString &pdf : {edited.Before, edited.After}) {
        SCOPED_TRACE(pdf == edited.Before ? "as exported" : "a caption typed on");
        const std::vector<OfficeRender::TWord> words = OfficeRender::Words(pdf);
        std::vector<OfficeRender::TPicture> strips;
        for (const OfficeRender::TPicture &p : OfficeRender::Pictures(pdf))
            if (p.Box.width() > 300)
                strips.push_back(p);
        std::vector<OfficeRender::TWord> numbers;
        for (const OfficeRender::TWord &w : words)
            if (QRegularExpression(QStringLiteral("^№\\d$")).match(w.Text).hasMatch())
                numbers.push_back(w);
        ASSERT_EQ(strips.size(), 7u);
        ASSERT_EQ(numbers.size(), 7u);
        std::sort(strips.begin(), strips.end(), [&](const auto &a, const auto &b) {
            return before(a.Page, a.Box.top(), b.Page, b.Box.top());
        });
        std::sort(numbers.begin(), numbers.end(), [](const auto &a, const auto &b) { return a.Text < b.Text; });
        std::map<int, std::vector<double>> rulesOnPage;
        for (size_t i = 0; i < strips.size(); ++i) {
            SCOPED_TRACE(i + 1);
            const OfficeRender::TPicture &strip = strips[i];
            // Under its own caption, above the next.
            EXPECT_TRUE(before(numbers[i].Page, numbers[i].Box.top(), strip.Page, strip.Box.top()));
            if (i + 1 < numbers.size()) {
                EXPECT_TRUE(before(strip.Page, strip.Box.top(), numbers[i + 1].Page, numbers[i + 1].Box.top()));
            }
            // The caption's lines all above it.
            for (const OfficeRender::TWord &w : words)
                if (w.Page == strip.Page && w.Box.intersects(strip.Box.adjusted(0, 1, 0, -1)))
                    ADD_FAILURE() << w.Text.toStdString() << " runs over the strip";
            // Its frame with it: lines along its top and its bottom (each page
            // drawn once for all its strips).
            if (!rulesOnPage.count(strip.Page))
                rulesOnPage[strip.Page] = OfficeRender::RulesAcross(
                    pdf, strip.Page, QRectF(strip.Box.left() + 2, 0, strip.Box.width() - 4, 842));
            const std::vector<double> &rules = rulesOnPage[strip.Page];
            EXPECT_TRUE(std::any_of(rules.begin(), rules.end(), [&](double y) { return std::abs(y - strip.Box.top()) < 2; }))
                << "no frame along the strip's top at " << strip.Box.top();
            EXPECT_TRUE(std::any_of(rules.begin(), rules.end(), [&](double y) { return std::abs(y - strip.Box.bottom()) < 2; }))
                << "no frame along the strip's bottom at " << strip.Box.bottom();
        }
        if (pdf == edited.After) {
            const OfficeRender::TWord *last = PrintedText::FindWord(words, strips[0].Page, QStringLiteral("врача"));
            ASSERT_TRUE(last);
            EXPECT_GT(last->Box.top(), numbers[0].Box.bottom() + 20) << "the caption was not lengthened";
            EXPECT_LT(last->Box.bottom(), strips[0].Box.top() + 1.5); // the picture's place in whole points
        }
    }
}

// The arrhythmia and ST tables of a day's exam (24 hours) in the RTF: each
// row holds the cells the sheet shows (18 and 13 columns, none left or
// right of the frame), the heads, and only they, marked to repeat, with the
// room the sheet leaves below them. In Writer, 30 rows inserted below the
// first hour of the arrhythmia table run it on to the next page, where
// its heads stand again above its rows.
TEST(CardPrintForm, RtfTableHeadsRepeatAndEveryRowHoldsTheCellsTheSheetShows)
{
    TFormRig rig([](TFakeReportSource &s) {
        const QStringList total = s.ArrhythmiaRows.back(), limits = s.StRows.back();
        s.ArrhythmiaRows.clear();
        s.StRows.clear();
        for (int h = 0; h < 24; ++h) {
            QStringList a{QStringLiteral("час%1").arg(h)}, st{QStringLiteral("st%1").arg(h)};
            for (int c = 0; c < 17; ++c)
                a << QStringLiteral("a%1.%2").arg(h).arg(c);
            for (int c = 0; c < 12; ++c)
                st << QStringLiteral("s%1.%2").arg(h).arg(c);
            s.ArrhythmiaRows.push_back(a);
            s.StRows.push_back(st);
        }
        s.ArrhythmiaRows.push_back(total);
        s.StRows.push_back(limits);
    });
    rig.Show();
    rig.SetChecks({1});
    rig.Form->NExportToRTFClick();
    ASSERT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join('\n').toStdString();
    const Report::TPreparedPages &pages = rig.Form->CommonReport()->PreviewPages();
    const std::vector<RtfTables::TRow> rows = RtfTables::Rows(TestFiles::ReadBytes(rig.Exported(".rtf")));
    ASSERT_FALSE(rows.empty());
    double left = 1e9, right = 0; // the sheets' frame: their outermost lines and texts
    for (int i = 0; i < pages.GetCount(); ++i)
        for (const Report::TSheetItem &item : pages.Sheet(i).Items) {
            const QRectF r = item.Kind == Report::TSheetItem::LineItem
                                 ? QRectF(item.LineGeometry.p1(), item.LineGeometry.p2()).normalized()
                                 : item.Rect.normalized();
            left = std::min(left, r.left());
            right = std::max(right, r.right());
        }
    int arrhythmia = 0, st = 0, heads = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const RtfTables::TRow &row = rows[r];
        SCOPED_TRACE(r);
        const bool holds = std::any_of(row.Cells.begin(), row.Cells.end(), [](const QByteArray &c) {
            return c.contains(" {") || c.contains("{\\pict");
        });
        for (qsizetype c = 0; c < row.Cells.size(); ++c)
            EXPECT_TRUE(row.Holds(c) || !holds || (row.Borders[c].contains("\\clbrdrl") && row.Borders[c].contains("\\clbrdrr")))
                << "cell " << c << " of " << row.Cells.size();
        const bool arrhythmiaRow = row.HasText(" PAUSE}") || row.HasText("{a7.3}") || row.HasText(RtfTables::Letters(QStringLiteral("{час23}")));
        const bool stRow = row.HasText(" ST1 Min}") || row.HasText("{s7.3}") || row.HasText("{s23.11}");
        if (arrhythmiaRow || stRow) {
            EXPECT_EQ(row.Left, qRound(left * 15));
            EXPECT_EQ(row.Edges.back(), qRound(right * 15));
            EXPECT_EQ(row.Cells.size(), arrhythmiaRow ? 18 : 13);
        }
        arrhythmia += arrhythmiaRow;
        st += stRow;
        // The heads, and the exact room below them.
        const bool head = row.HasText(" PAUSE}") || row.HasText(" ST1 Min}");
        const bool room = r > 0 && rows[r - 1].Head && row.Exact && !holds;
        EXPECT_EQ(row.Head, head || room);
        heads += head;
    }
    EXPECT_EQ(arrhythmia, 3);
    EXPECT_EQ(st, 3);
    EXPECT_EQ(heads, 2);

    if (const QString why = OfficeEdit::Unavailable(); !why.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << why.toStdString() << ": the RTF was not edited";
    OfficeEdit::TEdit edit;
    edit.InsertRowBelow = QStringLiteral("час0");
    edit.InsertedRows = 30;
    const OfficeEdit::TResult edited = OfficeEdit::EditAndLayOut(rig.Exported(".rtf"), edit);
    ASSERT_TRUE(edited.Error.isEmpty()) << edited.Error.toStdString();
    const std::vector<OfficeRender::TWord> before = OfficeRender::Words(edited.Before), words = OfficeRender::Words(edited.After);
    const OfficeRender::TWord *lastBefore = PrintedText::FindWord(before, 0, QStringLiteral("час23"));
    ASSERT_TRUE(lastBefore) << "the table is not on one page as exported";
    // The hours run on to the next page, the heads above them there: where
    // the suite reads an RTF's head rows.
    if (!edited.ReadsRtfHeadings)
        GTEST_SKIP() << TestSkip::kLimit << "this LibreOffice reads no head rows from an RTF (\\trhdr): their repeat was not laid out";
    EXPECT_EQ(edited.HeadingTables, 2);
    const OfficeRender::TWord *last = nullptr;
    for (const OfficeRender::TWord &w : words)
        if (w.Text == QStringLiteral("час23"))
            last = &w;
    ASSERT_TRUE(last);
    ASSERT_GE(last->Page, 1) << "the table was not lengthened onto a next page";
    double firstHour = 1e9;
    for (const OfficeRender::TWord &w : words)
        if (w.Page == last->Page && w.Text.startsWith(QStringLiteral("час")))
            firstHour = std::min(firstHour, w.Box.top());
    for (const char *head : {"QRS", "PAUSE", "ARTF"}) {
        const OfficeRender::TWord *shown = PrintedText::FindWord(words, last->Page, QString::fromUtf8(head));
        ASSERT_TRUE(shown) << head << " is not on the page the table runs on to";
        EXPECT_LT(shown->Box.bottom(), firstHour) << head;
    }
}

// A conclusion with words wider than the line (a pasted link, a long
// number, a long word) and a small table typed with tabs: every character
// reaches the PDF, a print at a screen's and at a printer's resolution, and
// the RTF and the workbook as an office suite lays them out, once, in order
// and inside the conclusion's place on the sheet; the table's values stand
// in their tab columns in each.
TEST(CardPrintForm, AConclusionWithWordsWiderThanTheLineReachesEveryOutputWhole)
{
    const QString conclusion = PrintedText::LongWordsText();
    TFormRig rig([&conclusion](TFakeReportSource &s) { s.Report = conclusion; });
    rig.Show();
    rig.SetChecks({0});
    std::vector<std::pair<std::string, QString>> pdfs; // what was written, its PDF
    rig.Form->NExportToPDFClick();
    pdfs.emplace_back("PDF", rig.Exported(".pdf"));
    for (const int dpi : {96, 600}) {
        const QString file = QDir(rig.PrintDir).filePath(QStringLiteral("print%1dpi.pdf").arg(dpi));
        Report::SetPrintHook([&file, dpi](QWidget *, QPrinter &printer, const QString &) {
            printer.setResolution(dpi);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            return true;
        });
        rig.Form->ButtonPrintClick();
        rig.WaitPrinted();
        pdfs.emplace_back("print at " + std::to_string(dpi) + " dpi", file);
    }
    const bool office = OfficeRender::Available();
    if (office) {
        rig.Form->NExportToRTFClick();
        rig.Form->NExportToXLSClick();
        for (const char *ext : {".rtf", ".xlsx"}) {
            ASSERT_TRUE(TestWait::WaitFor([&] { return QFileInfo::exists(rig.Exported(ext)); }, 120000)) << ext;
        }
        const QStringList shown = OfficeRender::ToPdfs({rig.Exported(".rtf"), rig.Exported(".xlsx")});
        pdfs.emplace_back(".rtf", shown.value(0));
        pdfs.emplace_back(".xlsx", shown.value(1));
    }
    ASSERT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join('\n').toStdString();
    const std::vector<PrintedText::TArea> areas = PrintedText::AreasOf(rig.Sheets(0), conclusion);
    ASSERT_FALSE(areas.empty());
    const QString whole = PrintedText::Squeezed(conclusion);
    const std::vector<PrintedText::TArea> officeAreas =
        PrintedText::AsWideAsThePage(areas, rig.Sheets(0).Sheet(0).Size.width() * 0.75);
    std::vector<OfficeRender::TWord> sheetWords;
    for (const auto &[what, pdf] : pdfs) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(TestWait::WaitFor([&pdf] { return QFileInfo::exists(pdf); }, 120000));
        const std::vector<OfficeRender::TWord> words = OfficeRender::Words(pdf);
        // The office suite's lines may run on into the right margin.
        const std::vector<PrintedText::TArea> &place = what.front() == '.' ? officeAreas : areas;
        EXPECT_EQ(PrintedText::TextInside(words, place).toStdString(), whole.toStdString());
        EXPECT_EQ(PrintedText::HiddenEnds(pdf, words, place).join(QLatin1Char(' ')).toStdString(), "");
        if (sheetWords.empty()) {
            sheetWords = words;
            continue;
        }
        // The tab columns: each value where the exported PDF has it.
        for (const QString &value : {QStringLiteral("120"), QStringLiteral("ДАД"), QStringLiteral("80")}) {
            const OfficeRender::TWord *own = nullptr;
            for (const PrintedText::TArea &a : areas)
                if (const OfficeRender::TWord *w = PrintedText::FindWord(sheetWords, a.Page, value); w && !own)
                    own = w;
            ASSERT_TRUE(own) << value.toStdString();
            const OfficeRender::TWord *shown = PrintedText::FindWord(words, own->Page, value);
            ASSERT_TRUE(shown) << value.toStdString();
            EXPECT_NEAR(shown->Box.left(), own->Box.left(), 3) << value.toStdString();
        }
    }
    if (!office)
        GTEST_SKIP() << TestSkip::kProvided << "LibreOffice is not installed: the RTF and the workbook were not read back";
}

// The same long conclusion in the ECG report: its HTML shows whole in a
// browser, its RTF whole in LibreOffice with each paragraph typed one
// paragraph, at every sheet's end too.
TEST(CardPrintForm, ALongConclusionShowsWholeInABrowserAndAWordProcessor)
{
    const bool browser = BrowserRender::Available(), office = OfficeRender::Available();
    if (!browser && !office)
        GTEST_SKIP() << TestSkip::kProvided << "neither Chromium nor LibreOffice is installed";
    const QChar mark(QLatin1Char('x'));
    const QString conclusion = PrintedText::NumberedConclusion(mark);
    TFormRig rig([&conclusion](TFakeReportSource &s) { s.Report = conclusion; });
    rig.Show();
    rig.SetChecks({0});
    rig.Form->NExportToHTMClick();
    rig.Form->NExportToRTFClick();
    ASSERT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join('\n').toStdString();
    const int sheets = rig.Form->CommonReport()->PreviewPages().GetCount();
    ASSERT_GE(sheets, 3);
    if (browser) {
        SCOPED_TRACE("HTML in a browser");
        const QString pdf = BrowserRender::ToPdf(rig.Exported(".html"));
        EXPECT_EQ(PrintedText::ShownFaults(pdf, conclusion, mark).join(QLatin1Char('\n')).toStdString(), "");
    }
    if (office) {
        SCOPED_TRACE("RTF in LibreOffice");
        const QString pdf = OfficeRender::ToPdf(rig.Exported(".rtf"));
        EXPECT_EQ(PrintedText::ShownFaults(pdf, conclusion, mark).join(QLatin1Char('\n')).toStdString(), "");
        const QString html = OfficeRender::Convert(rig.Exported(".rtf"), QStringLiteral("html"), QStringLiteral(".html"));
        ASSERT_FALSE(html.isEmpty());
        const QStringList paragraphs = PrintedText::HtmlParagraphs(QString::fromUtf8(TestFiles::ReadBytes(html)));
        EXPECT_EQ(PrintedText::ParagraphFaults(paragraphs, conclusion, sheets).join(QLatin1Char('\n')).toStdString(), "");
    }
    if (!browser)
        GTEST_SKIP() << TestSkip::kProvided << "Chromium is not installed: the HTML was not laid out by a browser";
    if (!office)
        GTEST_SKIP() << TestSkip::kProvided << "LibreOffice is not installed: the RTF was not read back";
}

TEST(CardPrintForm, SheetFileNamesAndMailPictureSettings)
{
    EXPECT_TRUE(TCardPrintForm::MakeSheetFileName("Отчет", 1, 1) == "Отчет" + TCardPrintForm::GetImageExtension());
    EXPECT_EQ(TCardPrintForm::MakeSheetFileName("Отчет", 2, 3), "Отчет - Стр2" + TCardPrintForm::GetImageExtension());
    EXPECT_EQ(TCardPrintForm::GetPartCaption(5), "Дополнительно");
    EXPECT_EQ(TCardPrintForm::GetPartCaption(9), "");
    EXPECT_EQ(TCardPrintForm::GetPartCaption(-1), "");
    EXPECT_DOUBLE_EQ(TCardPrintForm::ZoomFactor(99), 5.0);
}

TEST(CardPrintForm, MailsTheCheckedPartsSheetsWithThePatientTextAndKeepsNoFile)
{
    TFormRig rig([](TFakeReportSource &s) {
        OfferEverything(s);
        s.Lines[1] = QStringLiteral("Петров");
        s.Lines[10] = QStringLiteral("ИБ-15");
        s.Lines[12] = QStringLiteral("05/03/2024 23-40");
    });
    rig.Show();
    const QString temp = TestPaths::ScratchDir();
    EnvScope tmp("TMPDIR", QFile::encodeName(temp));
    QStringList entries;
    QByteArray info;
    int dialogs = 0;
    const auto old = ModalRunner::SetHook([&](QDialog &d) {
        ++dialogs;
        auto &form = dynamic_cast<TMailForm &>(d);
        ZipArchive::TZipReader zip;
        QString error;
        // Names in the DOS code page, as the mail card archive reader takes them.
        EXPECT_TRUE(zip.Open(form.GetAttachmentPath(), &error,
                             [](const QByteArray &raw) { return CodePage::FromCp866(raw); }))
            << error.toStdString();
        for (const ZipArchive::TEntry &e : zip.Entries())
            entries << e.Name;
        zip.Read(0, info, 1 << 20, &error);
        return 0;
    });
    rig.SetChecks({});
    rig.Form->ButtonSendByMailClick();
    EXPECT_EQ(rig.Boxes, QStringList{"Инфо|Не выбран ни один пункт отчета!"});
    EXPECT_EQ(dialogs, 0);

    rig.SetChecks({0});
    rig.Form->ButtonSendByMailClick();
    ModalRunner::SetHook(old);
    ASSERT_EQ(dialogs, 1);
    QStringList expected{QStringLiteral("PatientInfo.txt")};
    const int count = rig.Sheets(0).GetCount();
    for (int n = 1; n <= count; ++n)
        expected << TCardPrintForm::MakeSheetFileName(TCardPrintForm::GetPartCaption(0), n, count);
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(CodePage::FromCp1251(info).split(QStringLiteral("\r\n")),
              QStringList({"Петров", "запись 3", "запись 4", "ИБ-15", "05.03.2024 23:40:00", "1", ""}));
    EXPECT_TRUE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(rig.Form->PartPanel(0)->isEnabled());
}

// Report 01's cells are as wide as their texts at the report's fonts: the
// rate headings, the totals row's extremes and the ST headings are not cut.
TEST(CardPrintForm, TableColumnsFitTheirTextsAtTheReportsFont)
{
    TFormRig rig([](TFakeReportSource &s) {
        QStringList &totals = s.ArrhythmiaRows.back();
        totals[1] = QStringLiteral("Max = 125");
        totals[2] = QStringLiteral("Min = 53");
        totals[3] = QStringLiteral("123456");
    });
    rig.Form->FormShow();
    const Report::TPreparedPages &pages = rig.Sheets(1);
    ASSERT_GE(pages.GetCount(), 1);
    const QStringList wanted = {QStringLiteral("Пульс Max"), QStringLiteral("Пульс Min"), QStringLiteral("Max = 125"),
                                QStringLiteral("Min = 53"),  QStringLiteral("123456"),    QStringLiteral("Снижение ST1"),
                                QStringLiteral("Снижение ST2"), QStringLiteral("Подъем ST1"), QStringLiteral("Подъем ST2")};
    QStringList seen;
    double right = 0;
    for (const Report::TSheetItem &item : pages.Sheet(0).Items) {
        if (item.Kind != Report::TSheetItem::TextItem)
            continue;
        right = std::max(right, item.Rect.right());
        const QString text = Report::ItemPlainText(item);
        if (!wanted.contains(text))
            continue;
        seen << text;
        EXPECT_LE(Report::TextWidth(item.Font, text), item.Rect.width()) << text.toStdString();
    }
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), wanted.size()) << seen.join(QLatin1Char('|')).toStdString();
    // The tables still end at the right margin.
    EXPECT_LE(right, (210.0 - 10.0) * Report::kUnitsPerMm + 0.5);
}


// The first sheet's fields and title with texts longer than their lines (an
// address and a therapy of over a hundred characters, a clinic's full name
// over the width of the title): each wraps inside its own place, what
// stands below moves down, and every character reaches the sheet, the PDF,
// a print at a printer's resolution and the workbook once, in order, inside
// its block, in LibreOffice too.
TEST(CardPrintForm, LongAddressTherapyAndClinicNameWrapAndPushTheBlocksBelowDown)
{
    const QString address = QStringLiteral("Республика Дагестан, г. Махачкала, ул. Имама Шамиля, д. 117, корп. 3, "
                                           "кв. 248, подъезд 4, домофон 248К-1");
    const QString therapy = QStringLiteral("метопролол 25 мг 2 р/д, лизиноприл 10 мг утром, аторвастатин 20 мг на "
                                           "ночь, ацетилсалициловая кислота 75 мг в обед");
    const QString clinic = QStringLiteral("Государственное бюджетное учреждение здравоохранения «Городская "
                                          "клиническая больница № 17», отделение диагностики");
    ASSERT_EQ(address.size(), 104);
    ASSERT_EQ(clinic.size(), 113);
    const QString savedClinic = GlobalConfig().HealthOfficeName;
    GlobalConfig().HealthOfficeName = clinic;
    TFormRig rig([&](TFakeReportSource &s) {
        s.Address = address;
        s.Treatment = therapy;
    });
    rig.Show();
    rig.SetChecks({0});
    GlobalConfig().HealthOfficeName = savedClinic;
    const Report::TPreparedPages &pages = rig.Sheets(0);
    ASSERT_GE(pages.GetCount(), 1);
    const Report::TSheet &first = pages.Sheet(0);
    auto item = [&first](const QString &text) -> const Report::TSheetItem * {
        for (const Report::TSheetItem &i : first.Items)
            if (i.Kind == Report::TSheetItem::TextItem && Report::ItemPlainText(i) == text)
                return &i;
        return nullptr;
    };
    // The layout: each text broken into its width and as tall as its lines;
    // the blocks under it start below it; nothing leaves the sheet's body.
    const struct {
        QString Text, Below;
    } fields[] = {{clinic, QStringLiteral("ОТЧЕТ")},
                  {address, QStringLiteral("Дата исследования:")},
                  {therapy, QStringLiteral("Сердечный ритм")}};
    for (const auto &f : fields) {
        SCOPED_TRACE(f.Text.left(20).toStdString());
        const Report::TSheetItem *shown = item(f.Text), *below = item(f.Below);
        ASSERT_TRUE(shown && below);
        const auto lines = Report::LayoutText(shown->Font, shown->Rect.width(), shown->Flags, shown->Text, shown->Html);
        EXPECT_GE(lines.size(), 2u);
        for (const auto &line : lines)
            EXPECT_LE(Report::TextWidth(shown->Font, line.Text.trimmed()), shown->Rect.width() + 0.01);
        EXPECT_GE(shown->Rect.height() + 0.01, Report::UnitFontMetrics(shown->Font).height() * double(lines.size()));
        EXPECT_LE(shown->Rect.right(), first.Size.width() - 10 * Report::kUnitsPerMm + 0.5);
        EXPECT_GE(below->Rect.top() + 0.01, shown->Rect.bottom());
    }

    std::vector<std::pair<std::string, QString>> pdfs; // what was written, its PDF
    rig.Form->NExportToPDFClick();
    pdfs.emplace_back("PDF", rig.Exported(".pdf"));
    const QString printed = QDir(rig.PrintDir).filePath(QStringLiteral("print600dpi.pdf"));
    Report::SetPrintHook([&printed](QWidget *, QPrinter &printer, const QString &) {
        printer.setResolution(600);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    });
    rig.Form->ButtonPrintClick();
    rig.WaitPrinted();
    pdfs.emplace_back("print at 600 dpi", printed);
    rig.Form->NExportToXLSClick();
    ASSERT_TRUE(TestWait::WaitFor([&] { return QFileInfo::exists(rig.Exported(".xlsx")); }, 120000));
    ASSERT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join('\n').toStdString();
    // The workbook: each field's lines, and nothing else, in the cells of its block.
    const TXlsxGeometry g = ReadXlsxGeometry(rig.Exported(".xlsx"));
    ASSERT_TRUE(g.Error.isEmpty()) << g.Error.toStdString();
    for (const auto &f : fields) {
        const Report::TSheetItem *shown = item(f.Text);
        QString inside;
        for (const TXlsxCell &cell : g.Cells)
            if (shown->Rect.adjusted(-1, -1, 1, -1).contains(cell.Area.topLeft()))
                inside += PrintedText::Squeezed(cell.Text);
        EXPECT_EQ(inside.toStdString(), PrintedText::Squeezed(f.Text).toStdString());
    }
    const bool office = OfficeRender::Available();
    if (office)
        pdfs.emplace_back("workbook", OfficeRender::ToPdf(rig.Exported(".xlsx")));
    for (const auto &[what, pdf] : pdfs) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(TestWait::WaitFor([&pdf] { return QFileInfo::exists(pdf); }, 120000));
        const std::vector<OfficeRender::TWord> words = OfficeRender::Words(pdf);
        for (const auto &f : fields) {
            std::vector<PrintedText::TArea> areas = PrintedText::AreasOf(pages, f.Text);
            ASSERT_EQ(areas.size(), 1u);
            // The office suite's glyph boxes stand a little taller than the
            // sheet's, its lines run on a little to the right.
            double slack = 2;
            if (what == "workbook") {
                areas = PrintedText::RunningOnToTheRight(areas, first.Size.width() * 0.75);
                slack = 4;
            }
            EXPECT_EQ(PrintedText::TextInside(words, areas, slack).toStdString(),
                      PrintedText::Squeezed(f.Text).toStdString());
            EXPECT_EQ(PrintedText::HiddenEnds(pdf, words, areas, slack).join(QLatin1Char(' ')).toStdString(), "");
        }
    }
    if (!office)
        GTEST_SKIP() << TestSkip::kProvided << "LibreOffice is not installed: the workbook was not read back";
}

// A patient's name, a doctor's name and a clinic's short name longer than
// their places in the page header: each wraps in its place on every sheet,
// the header grows and its rule and the sheet's body stay below them, and
// the PDF holds every character of each on every sheet, inside its place;
// the doctor's name under the conclusion wraps within its 9 cm.
TEST(CardPrintForm, LongNamesInThePageHeaderWrapOnEverySheet)
{
    QString name = QStringLiteral("Иванов-Петров-Сидоров Александр-Христофор Вильгельмович фон Штауффенберг-Мюнхгаузен");
    while (name.size() < 128)
        name += QStringLiteral(" Задунайский");
    name.truncate(128);
    const QString doctor = QStringLiteral("Смирнова-Колокольцева Анна-Виктория Владиславовна, врач функциональной диагностики");
    const QString clinic = QStringLiteral("ГБУЗ «Городская клиническая больница № 17 имени В. В. Вересаева»");
    const QString savedShort = GlobalConfig().ShortHealthOfficeName;
    GlobalConfig().ShortHealthOfficeName = clinic;
    TFormRig rig([&](TFakeReportSource &s) {
        s.PatientName = name;
        s.Doctor = doctor;
    });
    rig.Show();
    rig.SetChecks({0, 1});
    GlobalConfig().ShortHealthOfficeName = savedShort;
    rig.Form->NExportToPDFClick();
    ASSERT_TRUE(TestWait::WaitFor([&] { return QFileInfo::exists(rig.Exported(".pdf")); }, 120000));
    ASSERT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join('\n').toStdString();
    // The sheets as the document has them: part 0's, then part 1's.
    Report::TPreparedPages pages;
    pages.AddFrom(rig.Sheets(0));
    pages.AddFrom(rig.Sheets(1));
    const std::vector<OfficeRender::TWord> words = OfficeRender::Words(rig.Exported(".pdf"));
    for (const QString &text : {name, doctor, clinic}) {
        SCOPED_TRACE(text.left(20).toStdString());
        for (int i = 0; i < pages.GetCount(); ++i) {
            const Report::TSheet &sheet = pages.Sheet(i);
            const Report::TSheetItem *item = nullptr;
            double rule = 0;
            for (const Report::TSheetItem &it : sheet.Items) {
                if (it.Kind == Report::TSheetItem::TextItem && Report::ItemPlainText(it) == text && !item)
                    item = &it; // the header's, printed first on its sheet
                if (it.Kind == Report::TSheetItem::LineItem && rule == 0)
                    rule = it.LineGeometry.y1();
            }
            ASSERT_TRUE(item) << "sheet " << i;
            const auto lines = Report::LayoutText(item->Font, item->Rect.width(), item->Flags, item->Text, item->Html);
            EXPECT_GE(lines.size(), 2u);
            EXPECT_GE(item->Rect.height() + 0.01, Report::UnitFontMetrics(item->Font).height() * double(lines.size()));
            EXPECT_GE(rule + 0.01, item->Rect.bottom()) << "sheet " << i;
            // The body starts below the header's rule.
            for (const Report::TSheetItem &it : sheet.Items)
                if (it.Kind == Report::TSheetItem::TextItem && it.Rect.top() > item->Rect.top() + 0.5 &&
                    it.Rect.top() < sheet.Size.height() / 2 && !Report::ItemPlainText(it).isEmpty() &&
                    it.Rect.left() < item->Rect.left() - 1) {
                    EXPECT_TRUE(it.Rect.top() >= rule - 0.01 || it.Rect.bottom() <= rule + 0.01)
                        << "sheet " << i << ": " << Report::ItemPlainText(it).toStdString();
                }
        }
        // The patient's name stands on the first sheet's fields too.
        const std::vector<PrintedText::TArea> areas = PrintedText::AreasOf(pages, text);
        EXPECT_EQ(areas.size(), size_t(pages.GetCount() + (text == name ? 1 : 0)));
        QString whole;
        for (size_t k = 0; k < areas.size(); ++k)
            whole += PrintedText::Squeezed(text);
        EXPECT_EQ(PrintedText::TextInside(words, areas).toStdString(), whole.toStdString());
        EXPECT_EQ(PrintedText::HiddenEnds(rig.Exported(".pdf"), words, areas).join(QLatin1Char(' ')).toStdString(), "");
    }
    // The doctor's name under the conclusion, wider than its 9 cm: it wraps
    // there, on the conclusion's last sheet, above the page footer.
    const QString signature = QLatin1Char('(') + doctor + QLatin1Char(')');
    const int lastSheet = rig.Sheets(0).GetCount() - 1;
    const Report::TSheet &last = rig.Sheets(0).Sheet(lastSheet);
    const Report::TSheetItem *shown = nullptr;
    double footer = last.Size.height();
    for (const Report::TSheetItem &it : last.Items) {
        if (it.Kind == Report::TSheetItem::TextItem && Report::ItemPlainText(it) == signature)
            shown = &it;
        if (it.Kind == Report::TSheetItem::LineItem)
            footer = std::max(0.0, it.LineGeometry.y1()); // the footer's rule is the sheet's last line
    }
    ASSERT_TRUE(shown);
    const auto lines = Report::LayoutText(shown->Font, shown->Rect.width(), shown->Flags, shown->Text, shown->Html);
    EXPECT_GE(lines.size(), 2u);
    EXPECT_LE(shown->Rect.width() * 2.54 / 96, 9.0 + 0.01);
    EXPECT_GE(shown->Rect.height() + 0.01, Report::UnitFontMetrics(shown->Font).height() * double(lines.size()));
    EXPECT_LE(shown->Rect.bottom(), footer + 0.01);
    const PrintedText::TArea place{lastSheet, QRectF(shown->Rect.topLeft() * 0.75, shown->Rect.size() * 0.75)};
    EXPECT_EQ(PrintedText::TextInside(words, {place}).toStdString(), PrintedText::Squeezed(signature).toStdString());
}
