// The card window's print command opens the print form on the window's own
// card: the summary tables are fresh, the parts come checked as stored, the
// patient data, the conclusion and the diary fill the reports, and the mask
// goes back into the card.
#include "../card/CardTestUtil.h"
#include "../cardview/CardViewTestCards.h"
#include "TestApp.h"
#include "Common/AppMessageBox.h"
#include "Common/CodePage.h"
#include "Common/TextTableUnit.h"
#include "card/EcgCard.h"
#include "cardview/CardViewUnit.h"
#include "cardview/ListPages.h"
#include "cardview/ReportPage.h"
#include "cardview/ReportSummary.h"
#include "ecgprint/CardPrintFormUnit.h"
#include "ecgprint/CardViewReportSource.h"
#include "report/Report.h"
#include "ecgprint/PrintPicker.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "cardview/CardObject.h"
#include "RawRecordingWriter.h"
#include "ModalDriver.h"
#include "EnvScope.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "cardview/InfoPage.h"
#include "cardview/PatientInfoData.h"
#include "report/ReportDialogs.h"
#include "report/ReportPreview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <ctime>
#include <map>

// The test drives PrintCard through a replaced form runner, so the form is built and inspected
// inside the print command, with no modal window. What is checked after PrintCard returns shows
// what the form handed back to the window.
TEST(CardWindowPrint, PrintCommandOpensTheFormOnTheWindowsCard)
{
    TestApp::EnsureApp();
    QStringList boxes;
    // Each message box is recorded and answered at once, so nothing waits for a user. The hook
    // refers to the local list, so it must be dropped before the test returns.
    AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    // The 150 minutes from 23:40 run past midnight to 02:10. They touch the clock hours 23, 00, 01
    // and 02, which is where the four hour rows checked below come from.
    LegacyCardWriter w(150, QDate(2024, 3, 5), QTime(23, 40));
    LegacyCardWriter::SetText(w.Header.Name, sizeof w.Header.Name, QStringLiteral("Сидорова Анна"));
    LegacyCardWriter::SetText(w.Header.Age, sizeof w.Header.Age, QStringLiteral("33"));
    CardTest::SetValidSettings(w, 10, 50);
    w.Header.PrintParts[0] = 0x05; // "Отчет" and "Графики ЧСС и ST"
    // Together the two bytes make the mask 0x8005, the second byte being the high one. The extra
    // bit is there to show that writing the mask back keeps bits the form has no row for.
    w.Header.PrintParts[1] = 0x80; // a bit no part owns
    QStringList diary;
    // Forty lines are enough to push the diary onto a second sheet, which the page checks below
    // rely on.
    for (int i = 1; i <= 40; ++i)
        diary << QStringLiteral("дневник %1").arg(i);
    // The texts go into the card's side streams as Windows-1251 with CRLF line ends. The printed
    // text is compared with a plain LF, so the conversion in both directions is covered.
    w.Siblings[TEcgCard::StreamDiary] = CodePage::ToCp1251(diary.join(QStringLiteral("\r\n")));
    w.Siblings[TEcgCard::StreamReport] = CodePage::ToCp1251(QStringLiteral("Ритм синусовый.\r\nПауз нет."));
    const QString path = CardViewTest::WriteLegacy(w);
    ASSERT_FALSE(path.isEmpty());
    auto view = std::make_unique<TCardView>(nullptr, path, nullptr, false, false);
    ASSERT_TRUE(view->Card()->IsLoaded());
    ASSERT_FALSE(view->IsModified());

    int opened = 0;
    // The runner takes the place of the usual way to show the form. It refers to locals of this
    // test, so it is cleared straight after PrintCard.
    TCardView::SetPrintFormRunner([&](TCardView *v) {
        ++opened;
        TCardPrintForm form(v, v, std::make_unique<TCardViewReportSource>(v));
        QStringList items;
        QList<bool> checks;
        for (int i = 0; i < form.ItemList()->count(); ++i) {
            items << form.ItemList()->item(i)->text();
            checks << (form.ItemList()->item(i)->checkState() == Qt::Checked);
        }
        EXPECT_EQ(items, (QStringList{"Отчет", "Таблицы аритмий и ST", "Графики ЧСС и ST", "Графики фрагментов",
                                      "Дневник пациента"}));
        // Bits 0 and 2 of 0x05 tick the first and third rows, and the other rows stay clear.
        EXPECT_EQ(checks, (QList<bool>{true, false, true, false, false}));
        // The form is never shown on screen, so its show handler is called by hand before the
        // pages are read.
        form.FormShow();
        const Report::TPreparedPages &report = form.PartReport(0)->PreviewPages();
        // An ASSERT inside the lambda leaves only the lambda. The test body goes on after
        // PrintCard, so the checks there still run.
        ASSERT_EQ(report.GetCount(), 2);
        const QString first = report.Sheet(0).PlainText();
        EXPECT_TRUE(first.contains(QStringLiteral("Сидорова Анна")));
        EXPECT_TRUE(first.contains(QStringLiteral("33 года")));
        EXPECT_TRUE(first.contains(QStringLiteral("05 марта 2024 года")));
        // This is the length of the recording, 150 minutes being 2 h 30 min. It cannot be a clock
        // time of the card, which ends at 02:10.
        EXPECT_TRUE(first.contains(QStringLiteral("02:30")));
        EXPECT_TRUE(first.contains(v->Summary().Tables[TReportSummary::HrTable].GetCount() > 2 ? QStringLiteral("Комплексов QRS") : QString()));
        EXPECT_TRUE(report.Sheet(1).PlainText().contains(QStringLiteral("Ритм синусовый.\nПауз нет.")));
        // Four hour rows (23, 00, 01, 02) in the arrhythmia table.
        const Report::TPreparedPages &tables = form.PartReport(1)->PreviewPages();
        // Row 0 is the starting hour 23, so row 3 is the last one, 02. The line feeds on both
        // sides make the hour text match as a whole cell and not as part of another text.
        EXPECT_TRUE(tables.Sheet(0).PlainText().contains(QStringLiteral("\n") + v->ArrhythmiaList()->topLevelItem(3)->text(0) + QStringLiteral("\n")));
        // Four hour rows and one further row make five.
        EXPECT_EQ(v->ArrhythmiaList()->topLevelItemCount(), 5);
        // PartReport takes the part number, not the list row: the diary is part 6 but stands in
        // row 4, because parts 4 and 5 are not offered for this card.
        const Report::TPreparedPages &diaryPages = form.PartReport(6)->PreviewPages();
        ASSERT_EQ(diaryPages.GetCount(), 2);
        EXPECT_TRUE(diaryPages.Sheet(0).PlainText().contains(QStringLiteral("дневник 2")));
        EXPECT_TRUE(diaryPages.Sheet(1).PlainText().contains(QStringLiteral("дневник 40")));
        // Ticking row 4 must set the bit of part 6, 0x40, and not bit 4. A mix-up of row and part
        // would show in the final mask.
        form.ItemList()->item(4)->setCheckState(Qt::Checked);
    });
    view->PrintCard();
    TCardView::SetPrintFormRunner({});
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(boxes.isEmpty());
    // The stored 0x8005 plus 0x40 for the diary gives 0x8045. The top bit, which has no row in the
    // form, has survived.
    EXPECT_EQ(view->GetReportPartsMask(), 0x8045);
    EXPECT_TRUE(view->IsModified());
    AppMessageBox::SetHook({});
}

// Looking at the print form and closing it with "Закрыть" changes nothing:
// the window does not ask to save, and no byte of the card is rewritten.
TEST(CardWindowPrint, ClosingThePrintFormUntouchedLeavesTheCardUnchanged)
{
    TestApp::EnsureApp();
    QStringList boxes;
    // The answer is Yes on purpose: if the window did ask to save, the save would go ahead and the
    // comparison of bytes would show it as well as the list of boxes.
    AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrYes);
    });
    LegacyCardWriter w(150, QDate(2024, 3, 5), QTime(23, 40));
    CardTest::SetValidSettings(w, 10, 50);
    w.Header.PrintParts[0] = 0x05;
    // Both storage forms go through the same steps. Set tells CardFiles whether the path stands
    // for a set of files or for one, so that each file of the card is compared.
    const struct {
        const char *Name;
        bool Set;
        QString Path;
    } cards[] = {{"legacy set", true, CardViewTest::WriteLegacy(w, QStringLiteral("looked.ecg"))},
                 {"XML card", false, CardViewTest::MakeXmlCard(90, 4, 11, QStringLiteral("looked.vorn"))}};
    // Here the form opens by its registered route, unlike in the other tests, which put in a
    // runner of their own. The registration is taken back at the end by setting an empty runner.
    RegisterCardPrintForm();
    for (const auto &card : cards) {
        SCOPED_TRACE(card.Name);
        ASSERT_FALSE(card.Path.isEmpty());
        // The bytes are read before the window opens the card, so a write during loading would be
        // caught too, not just one made by the form.
        std::map<QString, QByteArray> before;
        for (const QString &file : CardTest::CardFiles(card.Set, card.Path))
            before[file] = CardTest::ReadAll(file);
        auto view = std::make_unique<TCardView>(nullptr, card.Path, nullptr, false, false);
        ASSERT_TRUE(view->Card()->IsLoaded());
        ASSERT_FALSE(view->IsModified());
        const uint16_t mask = view->GetReportPartsMask();

        bool closed = false;
        // The driver has to be armed before PrintCard, since the form is opened and closed within
        // that call. The flag limits it to one click and later proves that the button was found.
        ModalDriver::OnNext<TCardPrintForm>([&](TCardPrintForm *form) {
            for (QPushButton *button : form->findChildren<QPushButton *>())
                if (button->text() == QStringLiteral("Закрыть") && !closed) {
                    closed = true;
                    button->click();
                }
        });
        view->PrintCard();
        ASSERT_TRUE(closed);
        EXPECT_EQ(view->GetReportPartsMask(), mask);
        EXPECT_FALSE(view->IsModified());
        // The action starts as caNone, so finding caFree proves that FormClose ran to the point of
        // letting the window go, without a question stopping it.
        TCloseAction action = caNone;
        view->FormClose(nullptr, action);
        EXPECT_EQ(action, caFree);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
        // The window is destroyed before the files are read again, so anything written on the way
        // out is part of the comparison.
        view.reset();
        for (const auto &[file, bytes] : before)
            EXPECT_TRUE(CardTest::ReadAll(file) == bytes) << file.toStdString();
        boxes.clear();
    }
    TCardView::SetPrintFormRunner({});
    AppMessageBox::SetHook({});
}

namespace {
// Rows and part numbers differ as soon as a part is not offered, so each row is asked for its part
// instead of using the number as an index. An empty list gives false.
bool ListsPart(TCardPrintForm &form, int part)
{
    for (int i = 0; i < form.ItemList()->count(); ++i)
        if (form.ItemToPart(i) == part)
            return true;
    return false;
}
} // namespace

TEST(CardWindowPrint, FullEcgReportPrintsTheWindowsLabelsAndThePickerRemovesThem)
{
    TestApp::EnsureApp();
    AppMessageBox::SetHook([](const AppMessageBox::TRequest &) { return int(AppMessageBox::mrOk); });
    LegacyCardWriter w(30, QDate(2024, 3, 21), QTime(23, 30));
    const QString path = CardViewTest::WriteLegacy(w, QStringLiteral("print_labels.ecg"));
    ASSERT_FALSE(path.isEmpty());
    const QFileInfo info(path);
    // The raw recording is expected beside the card under the same base name: print_labels.ecg
    // goes with print_labels.raw. It must be written and closed before the window is built, or the
    // window would have no full ECG frame to test.
    QFile raw(info.path() + QStringLiteral("/") + info.completeBaseName() + QStringLiteral(".raw"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write(RawRecordingWriter::V5File(3, 2, 1000, 6000));
    raw.close();
    auto view = std::make_unique<TCardView>(nullptr, path, nullptr, false, false);
    ASSERT_NE(view->FullEcg(), nullptr);
    // The first label is later in time than the second, and its name holds a comma. The order in
    // the text is thus not the order in time, and the name has to survive the splitting into
    // fields.
    view->Card()->SetLabelsText(QStringLiteral("raw_sample_label, 1800000, Пик, ночью\r\n"
                                               "raw_sample_label, 500, Начало\r\n"));
    // The text was put into the card after the window had been built, so the frame has to load its
    // print labels again before the count can be 2.
    view->FullEcg()->LoadPrintLabels();
    ASSERT_EQ(view->CardObject()->GetFullEcgLabelCount(), 2);

    TCardPrintForm form(nullptr, view.get(), std::make_unique<TCardViewReportSource>(view.get()));
    ASSERT_TRUE(ListsPart(form, 8));
    form.FormShow();
    QStringList texts;
    const Report::TPreparedPages &pages = form.PartReport(8)->PreviewPages();
    // Single text items are collected instead of the plain text of a sheet, because the list's
    // contains compares whole strings: the label name and the time must each stand as an item of
    // its own.
    for (int s = 0; s < pages.GetCount(); ++s)
        for (const Report::TSheetItem &item : pages.Sheet(s).Items)
            if (item.Kind == Report::TSheetItem::TextItem)
                texts << item.Text;
    EXPECT_TRUE(texts.contains(QStringLiteral("Начало")));
    // Sample 1,800,000 at 1,000 Hz lies 1,800 s, or 30 minutes, after 23:30. That is exactly
    // midnight, so the clock has to wrap to zero and not read 24:00.
    EXPECT_TRUE(texts.contains(QStringLiteral("00:00:00.000"))) << "23:30 and 1,800 s";
    EXPECT_EQ(form.FullEcgWindowLength, 7039) << "1,000 Hz at 25 mm/s across 180 mm";

    // A double click on the first cell takes that label off the print and out of the card.
    TPrintPicker *picker = form.FullEcgPicker();
    // The size is fixed and the layout run by hand, so that the point 20, 20 lies in the first
    // cell whatever size the form gave the picker.
    picker->resize(500, 100);
    picker->PanelResize();
    // DblClick takes no position, so the press before it is what tells the picker which cell is
    // meant.
    picker->MouseDown(Qt::LeftButton, 20, 20);
    picker->DblClick();
    EXPECT_EQ(view->CardObject()->GetFullEcgLabelCount(), 1);
    // The first cell held the first line of the text, not the earliest sample. The line at sample
    // 500 remains as it was written, CRLF included.
    EXPECT_EQ(view->Card()->GetLabelsText(), QStringLiteral("raw_sample_label, 500, Начало\r\n"));
    EXPECT_TRUE(ListsPart(form, 8));
    // After the first removal the remaining label has moved up to index 0, so the same index now
    // takes the last one.
    form.NReport08SelectForPrintClick(0);
    EXPECT_EQ(view->CardObject()->GetFullEcgLabelCount(), 0);
    EXPECT_FALSE(ListsPart(form, 8)) << "the last label takes the part off the list";
    AppMessageBox::SetHook({});
}

// "Количество отклонений" ticked on the window's "Отчет" page offers the
// "Дополнительно" part, and the part prints the window's deviation counts.
TEST(CardWindowPrint, TickedDeviationCountOffersAndPrintsTheExtraPart)
{
    TestApp::EnsureApp();
    AppMessageBox::SetHook([](const AppMessageBox::TRequest &) { return int(AppMessageBox::mrOk); });
    const QString path = CardViewTest::MakeXmlCard(180, 12, 43u, QStringLiteral("deviations.vorn"));
    ASSERT_FALSE(path.isEmpty());
    auto view = std::make_unique<TCardView>(nullptr, path, nullptr, false, false);
    ASSERT_TRUE(view->Card()->IsLoaded());
    // One window goes through both states, unticked first, so the part has to appear because of
    // the tick and not because of the card's content.
    for (const bool ticked : {false, true}) {
        view->ReportPage()->CheckListBox1->item(0)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        bool offered = false;
        QString printed;
        QStringList rows;
        TCardView::SetPrintFormRunner([&](TCardView *v) {
            TCardPrintForm form(v, v, std::make_unique<TCardViewReportSource>(v));
            // The list is asked before FormShow, so the offer must already be settled when the
            // form is constructed.
            offered = ListsPart(form, 5);
            form.FormShow();
            if (offered)
                for (int i = 0; i < form.PartReport(5)->PreviewPages().GetCount(); ++i)
                    printed += form.PartReport(5)->PreviewPages().Sheet(i).PlainText();
            // The rows are copied while the runner is active, from the same summary the form
            // prints from, so the expected values need no fixed numbers here.
            const TStringList4 &table = v->Summary().Tables[TReportSummary::ArithmTable];
            for (int r = 0; r < table.GetCount(); ++r) {
                QString c0, c1, c2, c3;
                // GetRow hands back the four columns through its arguments. Three of them are
                // joined with a bar and split again below.
                table.GetRow(r, c0, c1, c2, c3);
                rows << c0 + QLatin1Char('|') + c1 + QLatin1Char('|') + c2;
            }
        });
        view->PrintCard();
        TCardView::SetPrintFormRunner({});
        EXPECT_EQ(offered, ticked);
        if (!ticked)
            continue;
        // The loop below starts at row 2, so at least three rows are needed for it to check
        // anything.
        ASSERT_GE(rows.size(), 3) << "the card has deviations to count";
        EXPECT_TRUE(printed.contains(QStringLiteral("Анализатором зарегистрировано")));
        EXPECT_TRUE(printed.contains(QStringLiteral("Общее количество отклонений")));
        EXPECT_FALSE(printed.contains(QStringLiteral("Нет выбранных данных")));
        for (int r = 2; r < rows.size(); ++r) {
            const QStringList cells = rows[r].split(QLatin1Char('|'));
            EXPECT_TRUE(printed.contains(cells[1])) << cells[1].toStdString();
            // The name is trimmed before the search, so spaces around it in the table do not
            // matter on the printed page.
            EXPECT_TRUE(printed.contains(cells[0].trimmed())) << cells[0].toStdString();
        }
    }
    AppMessageBox::SetHook({});
}

// An older card carries print marks also in slots past its last fragment:
// they are kept in the card but never count, print or caption a strip.
TEST(CardWindowPrint, MarksPastTheLastFragmentNeitherCountNorPrint)
{
    TestApp::EnsureApp();
    AppMessageBox::SetHook([](const AppMessageBox::TRequest &) { return int(AppMessageBox::mrOk); });
    LegacyCardWriter w(60);
    for (int f = 0; f < 3; ++f)
        w.Fragments.push_back(LegacyCardWriter::MakeFragment(0, 10 + f, static_cast<uint8_t>(f + 1)));
    // Each slot is one bit: slot 100 is bit 4 of byte 12, and slot 639 is bit 7 of byte 79. With
    // three fragments the slots in use are 0 to 2, so only the mark on slot 1 has a fragment. Slot
    // 3 tests the limit itself.
    for (const int slot : {1, 3, 4, 100, 639})
        w.Header.FragmentPrintBits[slot / 8] |= static_cast<uint8_t>(1 << (slot % 8));
    const QString path = CardViewTest::WriteLegacy(w, QStringLiteral("stalemarks.ecg"));
    ASSERT_FALSE(path.isEmpty());
    auto view = std::make_unique<TCardView>(nullptr, path, nullptr, false, false);
    ASSERT_TRUE(view->Card()->IsLoaded());
    ASSERT_EQ(view->GetFragmentCount(), 3);
    EXPECT_EQ(view->GetSelectedFragmentCount(), 1);
    // The argument counts through the marked fragments and the result is a slot: the first marked
    // one is slot 1, and asking for a second gives -1, although slot 3 is marked too.
    EXPECT_EQ(view->CardObject()->GetSelectedFragment(0), 1);
    EXPECT_EQ(view->CardObject()->GetSelectedFragment(1), -1);
    EXPECT_EQ(view->CardObject()->GetSelectedFragmentCaption(1), QStringLiteral("-"));
    EXPECT_TRUE(view->Card()->IsFragmentSelected(100)) << "the stored mark itself stays";

    TCardPrintForm form(view.get(), view.get(), std::make_unique<TCardViewReportSource>(view.get()));
    // PreparePart builds this one part without the show handler, which is enough to read its
    // pages.
    form.PreparePart(3);
    QString printed;
    const Report::TPreparedPages &pages = form.PartReport(3)->PreviewPages();
    for (int i = 0; i < pages.GetCount(); ++i)
        printed += pages.Sheet(i).PlainText();
    // Counting the number sign finds a strip or caption too many, whatever number it would carry.
    // The one that remains reads 2 because captions count from one and slots from zero.
    EXPECT_EQ(printed.count(QStringLiteral("№")), 1) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("№2")));
    EXPECT_EQ(printed.count(QStringLiteral("Фрагмент ")), 1);
    // Unmarking the one fragment the picker shows leaves nothing to print.
    view->CardObject()->SetFragmentSelected(1, false);
    // The count drops to zero although the marks past the last fragment were not touched.
    EXPECT_EQ(view->GetSelectedFragmentCount(), 0);
    AppMessageBox::SetHook({});
}

// A card of one minute, that minute marked as the night: the day has no
// minute. Its column reads "---" in each of its values, on the printed
// report and on the window's "Отчет" page alike, never the rates a search
// that met no minute starts from (999, 0).
TEST(CardWindowPrint, APeriodWithoutMinutesPrintsDashesInEachValue)
{
    TestApp::EnsureApp();
    LegacyCardWriter w(1, QDate(2024, 3, 5), QTime(23, 59));
    CardTest::SetValidSettings(w, 0, 0, 0);
    w.Header.PrintParts[0] = 0x01;
    const QString path = CardViewTest::WriteLegacy(w, QStringLiteral("one-minute.ecg"));
    ASSERT_FALSE(path.isEmpty());
    auto view = std::make_unique<TCardView>(nullptr, path, nullptr, false, false);
    ASSERT_TRUE(view->Card()->IsLoaded());
    ASSERT_EQ(view->GetMinuteCount(), 1);

    // The window's page: the day column (2) from the period text down.
    const TTextTable *shown = view->ReportPage()->HrTable;
    // Cells are addressed by column, then row. Columns 1, 2 and 3 are the whole recording, the day
    // and the night. The loop covers rows 1 to 5 and leaves out the first and the last of the
    // seven.
    ASSERT_EQ(shown->RowCount(), 7);
    for (int row = 1; row <= 5; ++row) {
        EXPECT_EQ(shown->GetCells(2, row).toStdString(), "---") << "row " << row;
        EXPECT_NE(shown->GetCells(3, row), QStringLiteral("---")) << "row " << row;
        if (row > 1) { // the whole recording has no period text
            EXPECT_NE(shown->GetCells(1, row), QStringLiteral("---")) << "row " << row;
        }
    }

    int opened = 0;
    TCardView::SetPrintFormRunner([&](TCardView *v) {
        ++opened;
        TCardPrintForm form(v, v, std::make_unique<TCardViewReportSource>(v));
        form.FormShow();
        const Report::TPreparedPages &report = form.PartReport(0)->PreviewPages();
        ASSERT_GE(report.GetCount(), 1);
        const Report::TSheet &sheet = report.Sheet(0);
        // The day column is the cells under the heading "День", down to the
        // circadian index row.
        const Report::TSheetItem *day = nullptr, *index = nullptr;
        // The sheet is a flat list of placed items with no table structure, so the two texts that
        // bound the block are found first and the cells are then sorted out by position.
        for (const Report::TSheetItem &item : sheet.Items) {
            if (item.Kind != Report::TSheetItem::TextItem)
                continue;
            if (!day && Report::ItemPlainText(item) == QStringLiteral("День"))
                day = &item;
            if (!index && Report::ItemPlainText(item) == QStringLiteral("Циркадный индекс Ci"))
                index = &item;
        }
        // Both pointers are used in the loop below, so the runner must stop here if either text
        // was not found.
        ASSERT_TRUE(day && index);
        QStringList dayCells, nightCells;
        for (const Report::TSheetItem &item : sheet.Items) {
            // Only items strictly below the heading and above the index row count. The half unit
            // of tolerance keeps the heading's own row out despite rounding.
            if (item.Kind != Report::TSheetItem::TextItem || item.Rect.top() <= day->Rect.top() + 0.5 ||
                item.Rect.top() >= index->Rect.top() - 0.5)
                continue;
            // A cell belongs to the day if its left edge meets the heading's left edge, and to the
            // night if it starts where the heading ends, the two columns being adjacent.
            if (qAbs(item.Rect.left() - day->Rect.left()) < 0.5)
                dayCells << Report::ItemPlainText(item);
            else if (qAbs(item.Rect.left() - (day->Rect.right())) < 0.5)
                nightCells << Report::ItemPlainText(item);
        }
        EXPECT_EQ(dayCells.join('|').toStdString(), "---|---|---|---|---");
        ASSERT_EQ(nightCells.size(), 5) << nightCells.join('|').toStdString();
        // The period's end is its last minute, not the moment after it, so a single minute reads
        // 23:59 on both sides.
        EXPECT_EQ(nightCells[0], QStringLiteral("(23:59 - 23:59)"));
        EXPECT_TRUE(nightCells[3].endsWith(QStringLiteral(" уд/мин в 23:59"))) << nightCells[3].toStdString();
        const QString text = sheet.PlainText();
        // The search covers the whole sheet, so a starting value that slipped into any other
        // column would be found as well.
        EXPECT_FALSE(text.contains(QStringLiteral("999"))) << text.toStdString();
    });
    view->PrintCard();
    TCardView::SetPrintFormRunner({});
    EXPECT_EQ(opened, 1);
}

// A card that starts in the hour the clocks skip in spring, where the
// program runs: local time has no such moment, but the recorder's clock
// read it. The info page, the patient data, the hour lists and the printed
// report all show the start the card stores.
TEST(CardWindowPrint, AStartInTheHourSkippedInSpringIsShownAndPrintedAsStored)
{
    TestApp::EnsureApp();
    // The end is the last recorded minute, 99 after the start: 02:30 gives 04:09 and 02:00 gives
    // 03:39. Lord Howe moves its clocks by only half an hour, so its case uses 02:00, 02:30 being
    // a valid time there.
    const struct {
        const char *Zone;
        QDate Date;
        QTime Start;
        const char *DateField, *DateText, *StartText, *EndText;
    } cases[] = {
        {"Europe/Berlin", QDate(2024, 3, 31), QTime(2, 30), "31-03-2024", "31 марта 2024 года", "02:30", "04:09"},
        {"Europe/Moscow", QDate(2010, 3, 28), QTime(2, 30), "28-03-2010", "28 марта 2010 года", "02:30", "04:09"},
        {"America/New_York", QDate(2024, 3, 10), QTime(2, 0), "10-03-2024", "10 марта 2024 года", "02:00", "03:39"},
        {"America/New_York", QDate(2024, 3, 10), QTime(2, 30), "10-03-2024", "10 марта 2024 года", "02:30", "04:09"},
        {"Australia/Lord_Howe", QDate(2024, 10, 6), QTime(2, 0), "06-10-2024", "06 октября 2024 года", "02:00",
         "03:39"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Zone) + " " + c.StartText);
        // The variable is held by a pointer so that it can be restored before the end of the loop
        // body. The C library keeps the zone it has read, so tzset must follow each change.
        auto zone = std::make_unique<EnvScope>("TZ", c.Zone);
        tzset();
        // The fixture is what it says: the zone has no such local time.
        ASSERT_FALSE(QDateTime(c.Date, c.Start).isValid());
        LegacyCardWriter w(100, c.Date, c.Start);
        LegacyCardWriter::SetText(w.Header.Name, sizeof w.Header.Name, QStringLiteral("Весенний Пациент"));
        CardTest::SetValidSettings(w, 10, 50);
        w.Header.PrintParts[0] = 0x01; // "Отчет"
        // The running number gives each case its own file, as New York comes twice.
        const QString path = CardViewTest::WriteLegacy(w, QStringLiteral("spring-%1.ecg").arg(++n));
        ASSERT_FALSE(path.isEmpty());
        auto view = std::make_unique<TCardView>(nullptr, path, nullptr, false, false);
        ASSERT_TRUE(view->Card()->IsLoaded());

        const TPatientInfoPage *info = view->InfoPage();
        EXPECT_EQ(info->EditTestDateZ->text().toStdString(), c.DateField);
        EXPECT_EQ(info->EditTestStartTime->text().toStdString(), c.StartText);
        // The stop time's hour has no leading zero.
        EXPECT_EQ(info->EditTestStopTime->text().toStdString(), std::string(c.EndText + 1));
        const TPatientInfoValues edited = PatientInfoOf(*view->Card());
        EXPECT_EQ(edited.ExamDate, c.Date);
        EXPECT_EQ(edited.BeginTime, c.Start);
        // The hour lists start at the start's hour, not at midnight.
        EXPECT_EQ(view->ArrhythmiaList()->topLevelItem(1)->text(0).left(2).toStdString(),
                  QString::asprintf("%02d", c.Start.hour() + 1).toStdString());

        const QString printDir = TestPaths::ScratchDir();
        QString printed;
        TCardView::SetPrintFormRunner([&](TCardView *v) {
            TCardPrintForm form(v, v, std::make_unique<TCardViewReportSource>(v));
            form.FormShow();
            // Only the first part stays ticked, so the PDF holds the report alone and the texts
            // looked for cannot come from another part.
            for (int i = 0; i < form.ItemList()->count(); ++i)
                form.ItemList()->item(i)->setCheckState(i == 0 ? Qt::Checked : Qt::Unchecked);
            // The hook turns the print job into a PDF file, so no printer is needed, and returns
            // true to let the printing go on.
            Report::SetPrintHook([&](QWidget *, QPrinter &printer, const QString &) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(QDir(printDir).filePath(QStringLiteral("report.pdf")));
                return true;
            });
            form.ButtonPrintClick();
            // Printing may still be running when the click handler returns. The form and the hook
            // have to stay until it is done, and the file must be complete before it is read.
            EXPECT_TRUE(TestWait::WaitFor([&] { return !Report::PrintRunning(&form); }, 120000));
            Report::SetPrintHook({});
            QProcess text;
            text.start(QStringLiteral("pdftotext"),
                       {QStringLiteral("-layout"), QDir(printDir).filePath(QStringLiteral("report.pdf")), QStringLiteral("-")});
            ASSERT_TRUE(text.waitForFinished(30000));
            // The layout option pads columns with spaces. Folding runs of white space into one
            // lets the search below match the date label and its value as one text.
            printed = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        });
        view->PrintCard();
        TCardView::SetPrintFormRunner({});
        // If the converter did not finish, the runner returned early and the text is still empty,
        // so the case stops here.
        ASSERT_FALSE(printed.isEmpty());
        EXPECT_TRUE(printed.contains(QStringLiteral("Дата исследования: ") + c.DateText)) << printed.toStdString();
        EXPECT_TRUE(printed.contains(QString::fromUtf8(c.StartText))) << printed.toStdString();
        EXPECT_TRUE(printed.contains(QString::fromUtf8(c.EndText))) << printed.toStdString();
        // The window goes while the test zone is still in force. Then the variable is restored,
        // and only after that is the zone read again, so the next case starts from the original
        // setting.
        view.reset();
        zone.reset();
        tzset();
    }
}
