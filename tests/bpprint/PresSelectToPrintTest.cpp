// The section chooser: dependent boxes, the saved settings, the lists it
// hands to the print form and its two warnings.
#include "CupsTestServer.h"
#include "FakeReportView.h"
#include "FileSizeLimit.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "bpprint/PresPrintFormUnit.h"
#include "bpprint/PresPrintSections.h"
#include "report/Report.h"
#include "report/ReportDialogs.h"
#include "report/ReportPreview.h"
#include "bpprint/PresSelectToPrintFormUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/ModalRunner.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QPrinter>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives the section chooser as a user would, through its boxes and buttons, on a fake card
// window. Settings are loaded as a bit mask for the sections and six masks for the correlation
// charts; the tests then read the boxes, the lists built for the print form, or the settings
// stored back. Message boxes, modal dialogs and the printer choice are replaced by hooks, so
// nothing waits for a person and the texts can be compared. A hook refers to objects of its test
// and has to be put back before they go.
struct TChooser : ::testing::Test {
    TFakeReportView View;
    TPresSelectToPrintForm Form{nullptr, View};
    QStringList Boxes;
    AppMessageBox::THook OldBox;

    void SetUp() override
    {
        // The hook answers OK at once and keeps the text, so Boxes holds the messages in the order
        // they were shown.
        OldBox = AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            Boxes << r.Text;
            return int(AppMessageBox::mrOk);
        });
    }
    void TearDown() override { AppMessageBox::SetHook(OldBox); }
    // The names are the same ones that the section rows carry in their Control field.
    QAbstractButton *C(const char *name) const { return Form.Control(QString::fromLatin1(name)); }
    void Click(const char *name) { C(name)->click(); }
    // "Печать" in the chooser, until its print run has ended.
    void PrintInChooser()
    {
        // The click can return while the run is still going. The button panel is enabled again at
        // the end of the run, so that is the sign to wait for before reading the result.
        Form.ButtonPrintClick();
        EXPECT_TRUE(TestWait::WaitFor([this] { return Form.PanelButton->isEnabled(); }, 120000));
    }
    // "Просмотр", then "Печать" in the print form it shows: whether that
    // form stayed open.
    bool PreviewPrintStaysOpen()
    {
        // Stays false when no print form is shown, so a preview that never opened cannot pass for
        // a form that stayed open.
        bool stayed = false;
        const ModalRunner::THook old = ModalRunner::SetHook([&stayed](QDialog &dialog) {
            auto *print = qobject_cast<TPresPrintForm *>(&dialog);
            if (print) {
                print->ButtonPrintClick();
                // The result has to be read after the run has ended: before that it is not yet
                // Accepted, and the form would seem to stay open even when the print succeeds.
                EXPECT_TRUE(TestWait::WaitFor([print] { return !Report::PrintRunning(print); }, 120000));
                stayed = print->result() != QDialog::Accepted;
            }
            // Rejected ends the preview without success, so the chooser is not closed by it.
            return int(QDialog::Rejected);
        });
        Form.ButtonPreviewClick();
        // Must come before the return, as the hook holds a reference to the local flag.
        ModalRunner::SetHook(old);
        return stayed;
    }
    // Builds both lists from the present state of the boxes. The form hands over two heap objects
    // which the caller owns; they are freed here, so the results leave as copies.
    TPresValueList Sections(std::vector<int> *pairsOut = nullptr)
    {
        TPresValueList *list = nullptr;
        std::vector<int> *pairs = nullptr;
        Form.BuildReportSectionList(list, pairs);
        std::unique_ptr<TPresValueList> own(list);
        std::unique_ptr<std::vector<int>> ownPairs(pairs);
        if (pairsOut)
            *pairsOut = *pairs;
        return *own;
    }
};

TEST_F(TChooser, EmptySettingsLeaveOnlyThePatientBoxAndPreviewWarns)
{
    Form.LoadPrintSettings(QString(), QString());
    for (const TPresSectionRow &row : PresSectionRows()) {
        if (QLatin1String(row.Control) != QLatin1String("CheckBox01a") &&
            QLatin1String(row.Control) != QLatin1String("RadioButton02")) {
            EXPECT_FALSE(C(row.Control)->isChecked()) << row.Control;
        }
    }
    EXPECT_TRUE(C("CheckBox01a")->isChecked());
    // The patient box is ticked even with empty settings and cannot be cleared by a click.
    EXPECT_FALSE(C("CheckBox01a")->isEnabled());
    EXPECT_FALSE(Form.CorrBox(1, 4)->isChecked());
    EXPECT_EQ(Form.CorrBox(1, 4)->text(), QStringLiteral("ДАД/ЧП"));

    // The patient box does not count as a selection while the card box above it is clear, so the
    // preview stops at the warning and turns to the tab with the sections.
    Form.ButtonPreviewClick();
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("Не выбран ни один раздел для печати!")});
    EXPECT_EQ(Form.ColorPageControl1->currentWidget(), Form.TabSheet1);
}

TEST_F(TChooser, TheListHoldsEnabledCheckedRowsInOrder)
{
    // "abc" reads as 0, so no section is loaded. The short chart text "1" sets row 0, column 0 and
    // leaves the other rows clear.
    Form.LoadPrintSettings(QStringLiteral("abc"), QStringLiteral("1"));
    // The card box goes first, because click() does nothing on a disabled button and the sub-items
    // depend on this box.
    Click("CheckBox01");
    Click("CheckBox01c");
    TPresValueList list = Sections();
    // Whole lines are compared, so the order is checked too. The card type opens the list and the
    // analysis text closes it, with the ticked sections between them.
    EXPECT_EQ(list.Lines(), (QStringList{QStringLiteral("Тип_карты=rt22m"), QStringLiteral("Информация_о_карте=1"),
                                         QStringLiteral("Данные_о_пациенте=1"),
                                         QStringLiteral("Результаты_мониторирования=1"),
                                         QStringLiteral("Тип_анализа=(Анализ не проводился: нет достоверных данных)")}));

    // Clearing the card information drops its sub-items but keeps their marks,
    // and they are saved.
    Click("CheckBox01");
    list = Sections();
    EXPECT_TRUE(list.Value(QStringLiteral("Результаты_мониторирования")).isEmpty());
    EXPECT_TRUE(C("CheckBox01c")->isChecked());
    QString main, corr;
    Form.StorePrintSettings(main, corr);
    // Bit 1 is the patient box and bit 3 is CheckBox01c, so the mask is 2 + 8 = 10. Bit 0, the
    // card box, is clear, yet the marks below it are stored.
    EXPECT_EQ(main, QString::number((1 << 1) | (1 << 3)));
    EXPECT_EQ(corr, QStringLiteral("1,0,0,0,0,0"));

    // The table's two choices appear only with the table.
    Click("CheckBox10");
    C("RadioButton01")->setChecked(true);
    EXPECT_EQ(Sections().Value(QStringLiteral("Все_измерения")), QStringLiteral("1"));
    // Without the table both choices must go, whichever radio button is set.
    Click("CheckBox10");
    list = Sections();
    EXPECT_TRUE(list.Value(QStringLiteral("Все_измерения")).isEmpty());
    EXPECT_TRUE(list.Value(QStringLiteral("Только_участвующие_в_анализе")).isEmpty());
}

TEST_F(TChooser, ClearAllAndSettingsRoundTrip)
{
    // 2097151 is 2^21 - 1, all 21 section bits. In the chart text 63 is binary 111111, a full row
    // 0, and 1 and 2 tick one box each in rows 1 and 2.
    Form.LoadPrintSettings(QStringLiteral("2097151"), QStringLiteral("63,1,2"));
    EXPECT_TRUE(C("RadioButton01")->isChecked());
    EXPECT_FALSE(C("RadioButton02")->isChecked());
    EXPECT_TRUE(Form.CorrBox(0, 5)->isChecked());
    EXPECT_FALSE(Form.CorrBox(3, 0)->isChecked()); // missing rows are cleared
    QString main, corr;
    Form.StorePrintSettings(main, corr);
    // The full mask comes back although RadioButton02 is clear, so that button does not need a bit
    // of its own.
    EXPECT_EQ(main, QStringLiteral("2097151"));
    EXPECT_EQ(corr, QStringLiteral("63,1,2,0,0,0"));

    // The button clears the tab that is in front, which is why the test turns to the second tab
    // before the next call. The patient box keeps its tick.
    Form.ButtonClearAllClick();
    EXPECT_TRUE(C("CheckBox01a")->isChecked());
    EXPECT_FALSE(C("CheckBox07")->isChecked());
    EXPECT_TRUE(Form.CorrBox(0, 5)->isChecked()); // the other tab is untouched
    Form.ColorPageControl1->setCurrentWidget(Form.TabSheet2);
    Form.ButtonClearAllClick();
    EXPECT_FALSE(Form.CorrBox(0, 5)->isChecked());
}

TEST_F(TChooser, CorrelationNeedsAChartAndChartsAloneAreListed)
{
    // Bit 18 is the correlation section. It is chosen without a chart, so the check fails and the
    // tab with the charts comes to the front.
    Form.LoadPrintSettings(QString::number(1 << 18), QString());
    EXPECT_FALSE(Form.ValidateSelection());
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("Не выбран ни один из графиков корреляционного анализа!")});
    EXPECT_EQ(Form.ColorPageControl1->currentWidget(), Form.TabSheet2);

    // Bit 18 is off here, and the charts are listed all the same. 16 in row 1 is column 4 and 1 in
    // row 5 is column 0, so the pairs are 1 * 256 + 4 = 260 and 5 * 256 + 0 = 1280.
    Form.LoadPrintSettings(QString::number(1 << 8), QStringLiteral("0,16,0,0,0,1"));
    EXPECT_TRUE(Form.ValidateSelection());
    std::vector<int> pairs;
    Sections(&pairs);
    EXPECT_EQ(pairs, (std::vector<int>{1 * 256 + 4, 5 * 256 + 0}));
}

TEST_F(TChooser, PreviewRunsThePrintFormOnTheLists)
{
    Form.LoadPrintSettings(QString::number(1 << 8), QString());
    bool shown = false;
    const ModalRunner::THook old = ModalRunner::SetHook([&shown](QDialog &dialog) {
        auto *print = qobject_cast<TPresPrintForm *>(&dialog);
        // The pages are counted while the dialog is being shown, which proves that the report was
        // prepared before it opened.
        shown = print && print->Report01()->PreviewPages().GetCount() > 0;
        // An accepted print form makes the chooser accept as well, as checked below.
        return int(QDialog::Accepted);
    });
    Form.ButtonPreviewClick();
    ModalRunner::SetHook(old);
    EXPECT_TRUE(shown);
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    EXPECT_TRUE(Form.PanelButton->isEnabled());
}

// "Печать" in the chooser to a queue that refuses jobs (a print server of
// the test's own): nothing is printed, the chooser says why and stays open;
// the print form's own "Печать" likewise keeps the form open.
TEST_F(TChooser, APrintTheQueueRefusedIsToldAndNothingCloses)
{
    // Lives to the end of the test, so that its job list can still be asked after both prints.
    TCupsTestServer server;
    QString error;
    ASSERT_TRUE(server.Start({{QStringLiteral("Refusing"), false, false}}, &error)) << error.toStdString();
    Form.LoadPrintSettings(QString::number(1 << 8), QString());
    // Takes the place of the printer choice: it sets the queue and returns true to go on with the
    // print.
    const Report::TPrintHook old = Report::SetPrintHook([](QWidget *, QPrinter &printer, const QString &) {
        printer.setPrinterName(QStringLiteral("Refusing"));
        return true;
    });
    const QString refused =
        QStringLiteral("Отчет не напечатан.\nПринтер «Refusing» не принимает задания: его очередь закрыта.");
    PrintInChooser();
    EXPECT_NE(Form.result(), QDialog::Accepted);
    EXPECT_EQ(Boxes, QStringList{refused});
    EXPECT_TRUE(Form.PanelButton->isEnabled());

    const bool stayed = PreviewPrintStaysOpen();
    Report::SetPrintHook(old);
    EXPECT_TRUE(stayed);
    // One more message, now from the print form. A second text from either print would show up
    // here.
    EXPECT_EQ(Boxes, QStringList({refused, refused}));
    EXPECT_TRUE(server.JobNames(QStringLiteral("Refusing")).isEmpty());
}

// "Печать" into a file on a disk that fills (a file-size limit), in the
// chooser and in the preview's print form: each says why and stays open,
// and no file is left; with room on the disk the chooser's print closes it.
TEST_F(TChooser, APrintToAFullDiskIsToldAndNothingCloses)
{
    // The three sections must make a file larger than the limit of 4096 set below, or the print
    // would succeed and the test would fail.
    Form.LoadPrintSettings(QString::number((1 << 8) | (1 << 11) | (1 << 12)), QString());
    const QString dir = TestPaths::ScratchDir();
    const QString path = QDir(dir).filePath(QStringLiteral("отчет.pdf"));
    const Report::TPrintHook old = Report::SetPrintHook([&path](QWidget *, QPrinter &printer, const QString &) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
    const QString full = QStringLiteral("Отчет не напечатан.\nНе удалось записать файл ") + path +
                         QStringLiteral(": файл превышает допустимый размер.");
    // Declared outside the block because it is checked after the limit has ended.
    bool stayed = false;
    {
        const TFileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Set);
        PrintInChooser();
        EXPECT_NE(Form.result(), QDialog::Accepted);
        stayed = PreviewPrintStaysOpen();
    }
    EXPECT_TRUE(stayed);
    EXPECT_EQ(Boxes, QStringList({full, full}));
    EXPECT_TRUE(Form.PanelButton->isEnabled());
    // Hidden files are listed too, so a partly written file left under a dot name would also be
    // found.
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The same form, settings and path as before, now without the limit. Success here shows that
    // the limit alone caused the refusals and that a failed run leaves the form usable.
    PrintInChooser();
    Report::SetPrintHook(old);
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("отчет.pdf")});
}

} // namespace

