// The blood-pressure card window opened on a card built here: what its
// statistics and measurement tables show, how changes recompute and mark the
// card, and the close question.
#include "PresViewCard.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "PermissionBits.h"
#include "TestFiles.h"
#include "ModalDriver.h"

#include "Common/AppMessageBox.h"
#include "Common/CardSaveGuard.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/ConfigFileFormat.h"
#include "Common/GuiHelpersUnit.h"
#include "Common/StringGridUnit.h"
#include "bpdata/PresCardDocument.h"
#include "bpstats/PresStatisticTable.h"
#include "bpdialogs/ExamTableSelectColsFormUnit.h"
#include "bpdialogs/PresAnalyseParamEditFormUnit.h"
#include "bpdialogs/PresVerifyMeasureEditFormUnit.h"
#include "Common/ClampSpinEditUnit.h"
#include "bpview/PresAnalyseParamPage.h"
#include "bpview/PresControlPage.h"
#include "bpdialogs/PresVerifyMeasureCalc.h"
#include "bpview/PresExamTablePage.h"
#include "bpview/PresExamTableText.h"
#include "bpview/PresInfoPage.h"
#include "bpview/PresStatisticPage.h"
#include "bpview/PresTrendChartPage.h"
#include "charts/ChartSeries.h"
#include "bpview/PressureViewFormUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QDateEdit>
#include <QTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Answers every message box from a queue and records it.
struct TBoxes {
    // The hook captures this, so the object must stay at one address while the hook is installed.
    // An empty queue answers mrYes, which also dismisses notices that a test queued no answer for;
    // a test that needs No or Cancel has to queue it first.
    TBoxes()
    {
        Previous = AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            Asked << r;
            return Answers.isEmpty() ? int(AppMessageBox::mrYes) : Answers.takeFirst();
        });
    }
    // Puts back the hook that was active before, so that no later message box calls into an object
    // that is gone.
    ~TBoxes() { AppMessageBox::SetHook(Previous); }
    // Grows over the whole test, so a count covers everything since the last clear().
    QList<AppMessageBox::TRequest> Asked;
    QList<int> Answers;
    AppMessageBox::THook Previous;
};

// Renders the widget into an image of its own size and reads one pixel, in the widget's own
// coordinates. Each call renders anew, so a colour read after a change of row or focus reflects
// that change.
QRgb PixelAt(QWidget *w, QPoint p)
{
    QImage img(w->size(), QImage::Format_RGB32);
    w->render(&img);
    return img.pixel(p);
}

// Each test gets a scratch folder, the message-box hook and, after Open(), a window on a card
// file. The grid accessors read through View, so a pointer taken from them belongs to the window
// open at that moment and has to be fetched again after another Open().
class PressureView : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        Dir = TestPaths::ScratchDir();
        // The configuration object is global and some tests change this setting, so it is reset
        // before a test opens its window.
        GlobalConfig().Pres_Exam_Table_Column_Config = QString();
    }
    void Open(const BpCardBuilder &card)
    {
        Path = card.WriteTo(Dir);
        // Open() may run more than once in a test: the new window is constructed first, and only
        // then does the assignment destroy the earlier one.
        View = std::make_unique<TPressureViewForm>(nullptr, Path, nullptr);
        View->resize(1400, 900);
    }
    TStringGrid *Stats() const { return View->StatisticPage()->StringGridStatisticTable(); }
    TStringGrid *Exam() const { return View->ExamTablePage()->StringGridExam(); }
    void Key(QWidget *w, int key)
    {
        // Only a key press is sent, straight to the widget, and it is handled before this returns.
        // No release follows, and delivery does not depend on the keyboard focus.
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    QString Dir;
    QString Path;
    TBoxes Boxes;
    // Declared after Boxes so that it is destroyed first: a message box raised while the window
    // goes away still reaches the hook.
    std::unique_ptr<TPressureViewForm> View;
};

} // namespace

// Fills a second table from the same loaded card with FillStatisticTable and compares all 38 x 6
// cells, so it checks what the window does with the engine's result, not the arithmetic. The count
// cell leaves out just the failed measurement: 47 of 48 is 97.9 %, cut to 97. The excluded and the
// rejected one still count as successful.
TEST_F(PressureView, StatisticsTableShowsTheEngineTexts)
{
    Open(PresViewCard::Build());
    ASSERT_FALSE(View->IsLoadFailed());
    EXPECT_FALSE(View->IsCardModified());
    TPresStatTable expected;
    TPresValueList pv, cv;
    FillStatisticTable(*View->Card(), expected, pv, cv);
    ASSERT_EQ(Stats()->RowCount(), 38);
    ASSERT_EQ(Stats()->ColCount(), 6);
    for (int row = 0; row < 38; ++row)
        for (int col = 0; col < 6; ++col)
            EXPECT_EQ(Stats()->Cells(col, row), expected.Cell(col, row)) << col << "," << row;
    // 48 measurements, 47 successful; the values themselves are the engine's.
    EXPECT_EQ(Stats()->Cells(1, 1), QStringLiteral("48 / 47 (97 %)"));
    EXPECT_NE(Stats()->Cells(1, 2), QStringLiteral("---"));
    // The window keeps its values for printing under the same keys that the engine fills; one key
    // is compared as a sample.
    EXPECT_EQ(View->PrintValues.Value(QStringLiteral("aver_sad_day_value")), pv.Value(QStringLiteral("aver_sad_day_value")));
    // The refresh ends with the exam settings after the statistics keys.
    EXPECT_EQ(View->ConclusionValues.Name(0), QStringLiteral("exam_stat_day_aver_sad_value"));
    EXPECT_EQ(View->ConclusionValues.Value(QStringLiteral("exam_day_begin")), QStringLiteral("07:00"));
    EXPECT_EQ(View->ConclusionValues.Value(QStringLiteral("exam_hand")), QStringLiteral("Левая"));
}

// Reads single pixels of the painted grid. The sample points lie two pixels inside a cell's
// corner, away from the text, so they give the background colour.
TEST_F(PressureView, StatisticsTablePaintsBandsHeaderAndHighlight)
{
    Open(PresViewCard::Build());
    View->show();
    // The statistics page has to be the current tab, and the pending events handled, before the
    // grid is visible with its final layout.
    View->PageControlCommon()->setCurrentIndex(2);
    QApplication::processEvents();
    TStringGrid *grid = Stats();
    ASSERT_TRUE(grid->isVisible());
    // Row 1 shaded, rows 2..7 light; name column on the fixed colour.
    const QRect shadedName = grid->CellRect(0, 1), lightName = grid->CellRect(0, 2);
    const QRect shadedValue = grid->CellRect(1, 1), lightValue = grid->CellRect(1, 2);
    QWidget *vp = grid->viewport();
    EXPECT_EQ(PixelAt(vp, shadedName.topLeft() + QPoint(2, 2)), qRgb(213, 176, 206));
    EXPECT_EQ(PixelAt(vp, lightName.topLeft() + QPoint(2, 2)), qRgb(232, 192, 224));
    EXPECT_EQ(PixelAt(vp, shadedValue.topLeft() + QPoint(2, 2)), qRgb(232, 232, 232));
    EXPECT_EQ(PixelAt(vp, lightValue.topLeft() + QPoint(2, 2)), qRgb(255, 255, 255));
    // The header row is two lines high with a raised frame.
    EXPECT_EQ(grid->RowHeights(0), 32);
    // Three pixels in and none down is the top edge of the header cell, where a raised frame is
    // light.
    EXPECT_EQ(PixelAt(vp, grid->CellRect(1, 0).topLeft() + QPoint(3, 0)), qRgb(255, 255, 255));
    // The selected row is highlighted only while the grid has the focus.
    grid->SetRow(2);
    // Row 2 is selected by now, but the grid does not have the focus yet, so its value cell must
    // still show the white of an ordinary light row.
    EXPECT_EQ(PixelAt(vp, lightValue.topLeft() + QPoint(2, 2)), qRgb(255, 255, 255));
    // Qt gives the focus only to a widget in the active window, so the window is activated first
    // and the events are run before hasFocus() is asserted.
    View->activateWindow();
    grid->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(grid->hasFocus());
    EXPECT_EQ(PixelAt(vp, lightValue.topLeft() + QPoint(2, 2)), qRgb(64, 64, 192));
    // Value columns share the width; none below 150.
    for (int c = 1; c < 6; ++c)
        EXPECT_GE(grid->ColWidths(c), 150);
}

// Goes from texts to colours: grid cells against ExamTableText, chosen cells against literals,
// then the background of each kind of row. The grid has no header row of its own, as the captions
// sit in two separate strips. Grid row r is therefore record r, and 48 measurements plus the event
// give 49 rows.
TEST_F(PressureView, MeasurementTableListsEveryRecordWithItsColours)
{
    Open(PresViewCard::Build());
    TPresCardDocument *card = View->Card();
    ASSERT_TRUE(card->HasKorotkoffData);
    ASSERT_EQ(card->RecordList.size(), 49u);
    TStringGrid *grid = Exam();
    // An empty column setting shows all 25 columns.
    const TExamColumnFlags flags = ExamColumnFlagsFromList(QString());
    int visible = 0;
    for (bool f : flags)
        visible += f;
    ASSERT_EQ(grid->ColCount(), visible);
    ASSERT_EQ(grid->RowCount(), 49);
    // The grid numbers its visible columns, while ExamTableText takes the logical column number.
    // LogicalExamColumn translates between the two, so this comparison does not depend on which
    // columns are shown.
    for (int r = 0; r < 49; ++r)
        for (int c = 0; c < grid->ColCount(); ++c)
            EXPECT_EQ(grid->Cells(c, r), View->ExamTableText.GetCell(LogicalExamColumn(flags, c), r));
    // Measurements are numbered without the event; the event row names it.
    EXPECT_EQ(View->ExamTableText.GetCell(0, 8), QStringLiteral("9"));
    // The event takes row 9 without using up a number, so row 8 is measurement 9 and row 10 is
    // measurement 10.
    EXPECT_EQ(View->ExamTableText.GetCell(0, PresViewCard::kEventIndex), QString());
    EXPECT_EQ(View->ExamTableText.GetCell(3, PresViewCard::kEventIndex), QStringLiteral("Событие: Прием пищи"));
    EXPECT_EQ(View->ExamTableText.GetCell(0, 10), QStringLiteral("10"));
    EXPECT_EQ(View->ExamTableText.GetCell(2, 0), QStringLiteral("09:30"));
    EXPECT_EQ(View->ExamTableText.GetCell(3, 0), QStringLiteral("Смад"));
    EXPECT_EQ(View->ExamTableText.GetCell(24, 1), QStringLiteral("Головная   боль утром"));
    // Failed on both methods of a card with Korotkoff data.
    EXPECT_EQ(View->ExamTableText.GetCell(5, PresViewCard::kFailedIndex), QStringLiteral("---"));
    // The record carries Error 6 and KorError 11. This column shows the first of them as B06,
    // while the pressure column shows dashes in place of a value.
    EXPECT_EQ(View->ExamTableText.GetCell(17, PresViewCard::kFailedIndex), QStringLiteral("Ошибка B06"));
    EXPECT_EQ(View->ExamTableText.GetCell(23, 0), QStringLiteral("О+А"));

    View->show();
    View->PageControlCommon()->setCurrentIndex(1);
    QApplication::processEvents();
    struct Row {
        int index;
        QRgb background;
    } rows[] = {{0, qRgb(255, 255, 255)},
                {PresViewCard::kEventIndex, qRgb(208, 255, 208)},
                {PresViewCard::kFailedIndex, qRgb(255, 208, 208)},
                {PresViewCard::kRejectedIndex, qRgb(208, 208, 208)},
                {PresViewCard::kExcludedIndex, qRgb(208, 208, 255)}};
    // A selected row is painted in the highlight colour, which would hide its own background. The
    // selection is therefore moved to row 2, which is not among the rows sampled here.
    grid->SetRow(2);
    for (const Row &row : rows) {
        const QRect cell = grid->CellRect(0, row.index);
        EXPECT_EQ(PixelAt(grid->viewport(), cell.topLeft() + QPoint(2, 2)), row.background) << row.index;
    }
    const QRect selected = grid->CellRect(0, 2);
    EXPECT_EQ(PixelAt(grid->viewport(), selected.topLeft() + QPoint(2, 2)), qRgb(64, 64, 192));
    // The panel fits the visible columns exactly.
    EXPECT_GE(View->ExamTablePage()->PanelTable()->width(), grid->ContentWidth());
}

// The selection starts on record 0, so one press of Down must give exactly one signal, carrying
// index 1. The spy is attached after opening, so signals sent while the window was being built are
// not counted.
TEST_F(PressureView, SelectingARowMakesItsRecordCurrent)
{
    Open(PresViewCard::Build());
    QSignalSpy spy(View.get(), &TPressureViewForm::CurrentRecordChanged);
    Exam()->setFocus();
    Key(Exam(), Qt::Key_Down);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.first().first().toInt(), 1);
    EXPECT_EQ(View->GetSelectedRecordIndex(), 1);
    // Both trend charts mark its time.
    const double t = View->Card()->RecordList[1]->GetEffectiveTime();
    for (TChartArrowSeries *marks : {View->TrendPage()->SeriesExamCurr, View->TrendPage()->SeriesHrCurr}) {
        // A count of one also shows that no mark of a previously current record stays beside the
        // new one.
        ASSERT_EQ(marks->Count(), 1);
        EXPECT_DOUBLE_EQ(marks->Arrow(0).X0, t);
        EXPECT_EQ(marks->Arrow(0).Color, QColor(0x60, 0xFF, 0x60));
    }
}

// Minus sets ExcludeReason to 1 and plus sets it back to 0. Record 0 stays excluded to the end,
// yet the count cell equals its first text, because exclusion by hand does not alter the number of
// successful measurements.
TEST_F(PressureView, PlusAndMinusKeysIncludeAndExcludeByHand)
{
    Open(PresViewCard::Build());
    TPresCardDocument *card = View->Card();
    const QString before = Stats()->Cells(1, 1);
    // Minus on a normal measurement: excluded, recomputed, modified.
    Exam()->SetRow(0);
    Key(Exam(), Qt::Key_Minus);
    EXPECT_EQ(card->RecordList[0]->ExcludeReason, 1);
    EXPECT_TRUE(View->IsCardModified());
    EXPECT_NE(Stats()->Cells(1, 2), QString()); // refilled
    // Minus on a failed or rejected measurement changes nothing.
    for (int index : {PresViewCard::kFailedIndex, PresViewCard::kRejectedIndex}) {
        // Both records come without a hand exclusion, so a 0 after the key press means that the
        // key was ignored.
        Exam()->SetRow(index);
        Key(Exam(), Qt::Key_Minus);
        EXPECT_EQ(card->RecordList[size_t(index)]->ExcludeReason, 0);
    }
    // Plus takes any manual exclusion back.
    card->RecordList[PresViewCard::kExcludedIndex]->ExcludeReason = 3;
    // The 3 was written straight into the record, past the window. Plus has to clear this reason
    // too, not just the 1 that minus sets.
    Exam()->SetRow(PresViewCard::kExcludedIndex);
    Key(Exam(), Qt::Key_Plus);
    EXPECT_EQ(card->RecordList[PresViewCard::kExcludedIndex]->ExcludeReason, 0);
    EXPECT_EQ(Stats()->Cells(1, 1), before);
}

// Opens the parameter dialog twice with the same edits, first cancelled, then accepted. The
// cancelled pass must leave the table header and the modified mark alone; only the accepted one
// may reach the card, the parameter page and the statistics.
TEST_F(PressureView, ChangedParametersRecomputeAndMarkTheCard)
{
    Open(PresViewCard::Build());
    EXPECT_TRUE(View->AnalyseParamPage()->ButtonChangeParams()->isEnabled());
    int seenCategory = -1;
    auto edit = [&](bool accept) {
        // The handler is registered before the button call, because that call returns only once
        // the dialog has been answered. seenCategory is captured by reference, so what the dialog
        // held can be checked after it has closed.
        ModalDriver::OnNext<TPresAnalyseParamEditForm>([&, accept](TPresAnalyseParamEditForm *d) {
            seenCategory = d->PatientCategory;
            d->TimeEdit(QStringLiteral("DateTimeDayBegin"))->setTime(QTime(9, 0));
            // 180 minutes from the start at 09:30 reach to 12:30, so record 0 falls inside the
            // period. Build() sets the period to 0, so the adaptation flag checked at the end can
            // come only from this edit.
            d->Edit(QStringLiteral("EditAdaptationTime"))->setValue(180);
            accept ? d->accept() : d->reject();
        });
        View->PNGButtonChangeParamsClick();
    };
    const QString dayHeader = Stats()->Cells(2, 0);
    edit(false);
    // The initial -1 would still be here if the dialog had never opened, so this also proves that
    // the handler ran.
    EXPECT_EQ(seenCategory, 3);
    EXPECT_FALSE(View->IsCardModified());
    EXPECT_EQ(Stats()->Cells(2, 0), dayHeader);

    edit(true);
    EXPECT_TRUE(View->IsCardModified());
    EXPECT_EQ(Stats()->Cells(2, 0), QStringLiteral("Дневные часы\n09:00 - 23:00"));
    EXPECT_EQ(View->AnalyseParamPage()->Panel(QStringLiteral("PanelDayTime"))->text(), QStringLiteral("09:00"));
    EXPECT_EQ(View->AnalyseParamPage()->Panel(QStringLiteral("PanelAdaptationTime"))->text(), QStringLiteral("180"));
    // The adaptation period now covers the first three hours: the automatic
    // rejection ran again.
    EXPECT_NE(View->Card()->RecordList[0]->AutoExclusion & adxAdaptation, 0);
}

// Looks up each field of the page by its object name, so renaming a field in the form breaks its
// lookup here. The upper systolic limit of 260 in the list is the one that the 280 in Build()
// exceeds.
TEST_F(PressureView, ParameterPageShowsTheCardValues)
{
    Open(PresViewCard::Build());
    TPresAnalyseParamPage *page = View->AnalyseParamPage();
    const struct {
        const char *Panel, *Text;
    } cases[] = {{"PanelAutoSystAdMin", "60"},  {"PanelAutoSystAdMax", "260"},      {"PanelAutoHrMax", "180"},
                 {"PanelNormalHyperSadDay", "140"}, {"PanelNormalHypoDadSpec2", "67"}, {"PanelDayTime", "07:00"},
                 {"PanelNightTime", "23:00"},   {"PanelSpec1TimeBegin", "22:00"},  {"PanelMorningInt2Begin", "05:30"},
                 {"PanelCosinorMode", "24+12"}, {"LabelSredCalcMethod", "Среднеарифметический"},
                 {"PanelWhiteDresTime2", "45"}};
    for (const auto &c : cases)
        EXPECT_EQ(page->Panel(QString::fromUtf8(c.Panel))->text(), QString::fromUtf8(c.Text)) << c.Panel;
}

// Takes one card through No, Yes and the unspecified category. The card opens at index 3, the
// adult category; 1 is the infant one and 0 the unspecified one. The steps build on each other, as
// the last one starts from the parameters that the accepted change left.
TEST_F(PressureView, PatientCategoryChangeAsksAndCopiesThePreset)
{
    Open(PresViewCard::Build());
    QComboBox *combo = View->InfoPage()->ComboBoxExamMode();
    ASSERT_EQ(combo->currentIndex(), 3); // "Взрослый"
    // A copy, so that it keeps the first state while the card's own parameters change.
    const TPresAnalyseParams before = View->Card()->AnalyseParams;

    // No: the combo goes back, nothing changes.
    Boxes.Answers = {AppMessageBox::mrNo};
    combo->setCurrentIndex(1);
    // Exactly one question: putting the combo back to 3 is itself an index change and must not ask
    // again.
    ASSERT_EQ(Boxes.Asked.size(), 1);
    EXPECT_EQ(Boxes.Asked[0].Text, QStringLiteral("Вы действительно хотите поменять параметры анализа давления\n"
                                                  "с режима \"Взрослый\" на режим \"Младенец\"?"));
    EXPECT_EQ(Boxes.Asked[0].Caption, QStringLiteral("Вопрос"));
    EXPECT_EQ(combo->currentIndex(), 3);
    EXPECT_FALSE(View->IsCardModified());
    EXPECT_EQ(View->Card()->AnalyseParams, before);

    // Yes: the category's limits and norms replace the card's; the rest stays.
    Boxes.Answers = {AppMessageBox::mrYes};
    combo->setCurrentIndex(1);
    TPresAnalyseParams preset;
    GlobalConfig().GetPressureNorms(1, preset);
    // A reference into the live card, so the checks read its present values. The preset is taken
    // over only in part: NormMax of StatSadAll follows the category, but its NormMin and the
    // white-coat, diagram and offset values stay as they were in before.
    const TPresAnalyseParams &now = View->Card()->AnalyseParams;
    EXPECT_EQ(now.AutoRejectSad.Min, preset.AutoRejectSad.Min);
    EXPECT_EQ(now.NormalHyperDad.Night, preset.NormalHyperDad.Night);
    EXPECT_EQ(now.StatSadDay, preset.StatSadDay);
    EXPECT_EQ(now.StatSadAll.NormMax, preset.StatSadAll.NormMax);
    EXPECT_EQ(now.StatSadAll.NormMin, before.StatSadAll.NormMin);
    EXPECT_EQ(now.WhiteCoatFirst, before.WhiteCoatFirst);
    EXPECT_EQ(now.DiagramSad, before.DiagramSad);
    EXPECT_EQ(now.OscSadOffset, before.OscSadOffset);
    EXPECT_EQ(View->PatientCategory, 1);
    EXPECT_TRUE(View->IsCardModified());

    // "Не указано" asks nothing and keeps the parameters.
    const TPresAnalyseParams kept = now;
    // Two questions are on record by now. Clearing them lets the empty list prove that the next
    // change asks nothing.
    Boxes.Asked.clear();
    combo->setCurrentIndex(0);
    EXPECT_TRUE(Boxes.Asked.isEmpty());
    EXPECT_EQ(View->Card()->AnalyseParams, kept);
    // The category itself is still taken over, although the parameters are left alone.
    EXPECT_EQ(View->PatientCategory, 0);
}

// Calls FormClose directly, so the window stays alive and one card can go through all the answers.
// caFree lets the window go, caNone keeps it. The order matters: No leaves the edit in the window
// unsaved, so the Yes after it still has something to write.
TEST_F(PressureView, CloseQuestionSavesDiscardsOrCancels)
{
    Open(PresViewCard::Build());
    // Starts at the opposite of the expected result, so FormClose has to set it.
    TCloseAction action = caNone;
    View->FormClose(nullptr, action); // unchanged: no question
    EXPECT_EQ(action, caFree);
    EXPECT_TRUE(Boxes.Asked.isEmpty());

    View->ReportEdit()->selectAll();
    View->ReportEdit()->insertPlainText(QStringLiteral("Новое заключение")); // as typed
    EXPECT_TRUE(View->IsCardModified());
    Boxes.Answers = {AppMessageBox::mrCancel};
    // action still holds caFree from the first close, so Cancel must turn it back into caNone.
    View->FormClose(nullptr, action);
    EXPECT_EQ(action, caNone);
    EXPECT_TRUE(View->IsCardModified());

    Boxes.Answers = {AppMessageBox::mrNo};
    View->FormClose(nullptr, action);
    EXPECT_EQ(action, caFree);
    // A separate document read from the file, to tell what is on disk from what the window holds.
    // The text inserted above must not have reached the file after No.
    TPresCardDocument reread;
    ASSERT_TRUE(reread.LoadPresCard(Path));
    EXPECT_NE(reread.Header.Report, QStringLiteral("Новое заключение"));

    Boxes.Answers = {AppMessageBox::mrYes};
    View->FormClose(nullptr, action);
    EXPECT_EQ(action, caFree);
    EXPECT_FALSE(View->IsCardModified());
    ASSERT_TRUE(reread.LoadPresCard(Path));
    EXPECT_EQ(reread.Header.Report, QStringLiteral("Новое заключение"));
    EXPECT_EQ(Boxes.Asked.last().Text, QStringLiteral("Сохранить изменения в карте?"));
}

// A save that fails must also stop the close, as the changes exist only in the window by then.
// CardChanged() sets the modified mark without an edit, so the close asks its question, and the
// Yes then runs into the missing folder.
TEST_F(PressureView, FailedSaveOnCloseKeepsTheWindowAndItsChanges)
{
    Open(PresViewCard::Build());
    View->CardChanged();
    // The card's folder is gone: the save cannot write its temporary file.
    ASSERT_TRUE(QDir(Dir).removeRecursively());
    Boxes.Answers = {AppMessageBox::mrYes};
    // Starts at caFree, so a failed save that left the action untouched would be noticed.
    TCloseAction action = caFree;
    View->FormClose(nullptr, action);
    EXPECT_EQ(action, caNone);
    EXPECT_TRUE(View->IsCardModified());
    // The close question comes first, the error second. The second box finds the queue empty and
    // gets the default answer.
    ASSERT_EQ(Boxes.Asked.size(), 2);
    EXPECT_EQ(Boxes.Asked[1].Text, QStringLiteral("Невозможно сохранить файл:\n") + Path
                                       + QStringLiteral("\nпапка карты не найдена (удалена или переименована): ")
                                       + QFileInfo(Path).absolutePath());
    EXPECT_EQ(Boxes.Asked[1].Caption, QStringLiteral("Ошибка"));
}

// The close saves what the window holds without overwriting whatever took
// the card's place, and says where the card went.
TEST_F(PressureView, SaveOnCloseTellsWhatItFoundAtTheCardsPath)
{
    // The same records under another patient name; the name is what later tells the two cards
    // apart on disk.
    BpCardBuilder otherCard = PresViewCard::Build();
    otherCard.Patient[0].second = "Другой Пациент";
    // The doctor's edit, then the close answered "Да".
    const auto EditAndClose = [this] {
        View->ReportEdit()->selectAll();
        View->ReportEdit()->insertPlainText(QStringLiteral("Заключение окна"));
        // Emptied so that each scenario counts from zero: one entry for the close question, and a
        // second one only when the save has something to report.
        Boxes.Asked.clear();
        Boxes.Answers = {AppMessageBox::mrYes};
        TCloseAction action = caNone;
        View->FormClose(nullptr, action);
        return action;
    };
    {
        SCOPED_TRACE("replaced by another card");
        Open(PresViewCard::Build());
        // Written under another name and then moved into place. QFile::rename does not overwrite
        // an existing file, so the original has to be removed first.
        const QString other = otherCard.WriteTo(TestPaths::ScratchDir(), QStringLiteral("other.bpm"));
        ASSERT_TRUE(QFile::remove(Path));
        ASSERT_TRUE(QFile::rename(other, Path));
        const TCloseAction action = EditAndClose();
        EXPECT_EQ(action, caFree);
        const QString beside = QDir(Dir).filePath(QStringLiteral("card (сохранено).bpm"));
        ASSERT_EQ(Boxes.Asked.size(), 2);
        EXPECT_EQ(Boxes.Asked[1].Text, CardSaveGuard::ChangedText(Path, beside));
        // The window goes on under the new name and shows it in its title, while the foreign card
        // at Path keeps its own patient.
        EXPECT_EQ(View->GetCardFileName(), beside);
        EXPECT_EQ(View->windowTitle(), beside);
        TPresCardDocument reread;
        ASSERT_TRUE(reread.LoadPresCard(Path));
        EXPECT_EQ(reread.Header.PatientName, QStringLiteral("Другой Пациент"));
        ASSERT_TRUE(reread.LoadPresCard(beside));
        EXPECT_EQ(reread.Header.Report, QStringLiteral("Заключение окна"));
    }
    {
        SCOPED_TRACE("deleted");
        // Each scenario opens a freshly written card, which replaces the previous window together
        // with its edits and its file name.
        Open(PresViewCard::Build());
        ASSERT_TRUE(QFile::remove(Path));
        const TCloseAction action = EditAndClose();
        EXPECT_EQ(action, caFree);
        ASSERT_EQ(Boxes.Asked.size(), 2);
        // With nothing at Path to protect, the card goes back to its own name and the notice only
        // tells that the file had been removed. The record count below shows that the whole card
        // was written, not just the edited report.
        EXPECT_EQ(Boxes.Asked[1].Text, CardSaveGuard::RemovedText(Path));
        EXPECT_EQ(View->GetCardFileName(), Path);
        TPresCardDocument reread;
        ASSERT_TRUE(reread.LoadPresCard(Path));
        EXPECT_EQ(reread.Header.Report, QStringLiteral("Заключение окна"));
        EXPECT_EQ(reread.RecordList.size(), View->Card()->RecordList.size());
    }
    {
        SCOPED_TRACE("put back as a copy of the same bytes, its time kept");
        // The first scenario left this file behind, and this one checks below that no such file
        // was made.
        QFile::remove(QDir(Dir).filePath(QStringLiteral("card (сохранено).bpm")));
        Open(PresViewCard::Build());
        // Same bytes and same time, so the save must take the file for the card it loaded: one
        // question, no notice and no second file.
        ASSERT_TRUE(TestFiles::PutBackAsCopy(Path));
        const TCloseAction action = EditAndClose();
        EXPECT_EQ(action, caFree);
        EXPECT_EQ(Boxes.Asked.size(), 1);
        EXPECT_EQ(View->GetCardFileName(), Path);
        EXPECT_FALSE(QFileInfo::exists(QDir(Dir).filePath(QStringLiteral("card (сохранено).bpm"))));
        TPresCardDocument reread;
        ASSERT_TRUE(reread.LoadPresCard(Path));
        EXPECT_EQ(reread.Header.Report, QStringLiteral("Заключение окна"));
    }
    {
        SCOPED_TRACE("made unreadable, unchanged");
        TPermissionBitsApply bits;
        // The scenario only means something where permission bits are enforced; the superuser, for
        // one, can read a file that has none set.
        ASSERT_TRUE(bits.Applies());
        QFile::remove(QDir(Dir).filePath(QStringLiteral("card (сохранено).bpm")));
        Open(PresViewCard::Build());
        // An empty set takes away every permission: the file is still there, but its content
        // cannot be read and compared.
        ASSERT_TRUE(QFile::setPermissions(Path, {}));
        const TCloseAction action = EditAndClose();
        EXPECT_EQ(action, caFree);
        const QString beside = QDir(Dir).filePath(QStringLiteral("card (сохранено).bpm"));
        ASSERT_EQ(Boxes.Asked.size(), 2);
        EXPECT_TRUE(Boxes.Asked[1].Text.contains(Path));
        EXPECT_TRUE(Boxes.Asked[1].Text.contains(QStringLiteral("не удаётся прочитать (нет прав доступа)")))
            << Boxes.Asked[1].Text.toStdString();
        // A file that cannot be read is not known to be another card, so the notice has to give
        // the access reason and must not speak of a replacement. The window's card still goes to
        // the name beside it.
        EXPECT_FALSE(Boxes.Asked[1].Text.contains(QStringLiteral("заменён другим файлом")));
        EXPECT_EQ(View->GetCardFileName(), beside);
    }
}

// Effective times count in days, so moving the start date by one day adds exactly 1. Record 0 is
// the one compared.
TEST_F(PressureView, ExamStartChangeMovesEveryRecordAndMarksTheCard)
{
    Open(PresViewCard::Build());
    const double before = View->Card()->RecordList[0]->GetEffectiveTime();
    View->InfoPage()->DateTimeExamDate()->setDate(View->InfoPage()->DateTimeExamDate()->date().addDays(1));
    EXPECT_DOUBLE_EQ(View->Card()->RecordList[0]->GetEffectiveTime(), before + 1);
    EXPECT_TRUE(View->IsCardModified());
}

// Runs a card with a single measurement through both formats. Without Korotkoff values the number
// of columns depends on the format alone, 12 for RT22M and 11 for KX40, and the panel with the
// analysis-mode buttons is hidden.
TEST_F(PressureView, CardWithoutKorotkoffShowsTheOscillometricColumnsOnly)
{
    for (const char *format : {"KX40", "RT22M"}) {
        BpCardBuilder b = std::string(format) == "KX40" ? BpCardBuilder::Kx40Card() : BpCardBuilder::Rt22mCard();
        b.Params.OscCorrection = 0;
        b.Records.push_back(BpCardBuilder::Measurement(QDateTime(QDate(2026, 3, 1), QTime(10, 0)), 125, 80, 75));
        // The fixed list wins over the setting's columns.
        GlobalConfig().Pres_Exam_Table_Column_Config = QStringLiteral("0,0,0,0,0,0,0,0,0,0,0,1,1,1");
        // The setting has to be in place before the window opens. Its eleven leading zeros would
        // hide the first eleven columns if it were followed here.
        Open(b);
        const bool rt22m = std::string(format) == "RT22M";
        EXPECT_EQ(Exam()->ColCount(), rt22m ? 12 : 11) << format;
        // isHidden() reports an explicit hide even though the window is not shown in this test;
        // isVisible() would be false either way.
        EXPECT_TRUE(View->ExamTablePage()->PanelTableAnalyseMode()->isHidden());
        // The double product truncates like the statistics: 125 x 75 / 100 = 93.75 -> 93.
        EXPECT_EQ(View->ExamTableText.GetCell(9, 0), QStringLiteral("93"));
    }
}

// Tags and entities in a card's texts must appear letter by letter. A QLabel left at Qt's default
// format guesses and renders such text as rich text, so the format of every label in the window is
// checked, not only of those that show card data.
TEST_F(PressureView, CardTextsStayPlainText)
{
    BpCardBuilder b = PresViewCard::Build();
    b.Records[0].Comment = "<b>жирный</b> &amp; <i>курсив</i>";
    b.Patient[0].second = "<h1>Имя</h1>";
    Open(b);
    // The comment is the last column, as the empty setting shows all of them.
    EXPECT_EQ(Exam()->Cells(Exam()->ColCount() - 1, 0), QStringLiteral("<b>жирный</b> &amp; <i>курсив</i>"));
    for (QLabel *label : View->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

// The offset entered in the control-measurement dialog has to reach the measurement records, the
// table text and the conclusion values, but only when the dialog is accepted. The builder is kept
// after opening because it still holds the card's original offset.
TEST_F(PressureView, AcceptedControlMeasurementsCorrectEveryMeasurement)
{
    BpCardBuilder b = PresViewCard::Build();
    Open(b);
    auto edit = [&](bool accept) {
        ModalDriver::OnNext<TPresVerifyMeasureEditForm>([accept](TPresVerifyMeasureEditForm *d) {
            d->CheckBoxOscVerify->setChecked(true);
            d->CSpinEditOscSadValue->setValue(10);
            accept ? d->accept() : d->reject();
        });
        View->PNGButtonSetupVerifyMeasureClick();
    };
    const QString sad = View->ExamTableText.GetCell(5, 0);
    edit(false);
    EXPECT_FALSE(View->IsCardModified());
    EXPECT_EQ(View->Card()->AnalyseParams.OscSadOffset, b.Params.OscSadOffset);
    edit(true);
    EXPECT_TRUE(View->IsCardModified());
    for (const auto &r : View->Card()->RecordList) {
        // The correction applies to measurements, so the event in the list is passed over.
        if (r->Kind == adrMeasurement) {
            EXPECT_EQ(r->Data.OscSadOffset, 10);
        }
    }
    // Takes the old offset out of the shown value and adds the new one. Build() sets OscCorrection
    // to 0, so the old part is zero: a shown 122 would have to become 132.
    EXPECT_EQ(View->ExamTableText.GetCell(5, 0), QString::number(sad.toInt() - b.Params.OscSadOffset * b.Params.OscCorrection + 10));
    EXPECT_EQ(View->ConclusionValues.Value(QStringLiteral("exam_stat_verify_exist")),
              QStringLiteral("Проведена корректировка по результатам контрольных измерений"));
}

// Compares the page with VerifySummary and a few cells with literals. Grid rows 1 to 3 are the
// measurements before the examination, 4 to 6 those after it, 7 holds the means and 8 the
// differences; the value columns start at 2.
TEST_F(PressureView, ControlPageShowsTheControlMeasurementsAsTheDialogWorksThemOut)
{
    BpCardBuilder b = PresViewCard::Build();
    for (int k = 0; k < 3; ++k)
        b.Params.VerifyBefore[k] = b.Params.VerifyAfter[k] = {};
    // The leading 2 chooses an item of the measurement list, so the row shows that measurement's
    // values although zeros stand here. The next row chooses none and gives 128 and 84 itself. The
    // last two numbers of each are the pair shown from column 6 on.
    b.Params.VerifyBefore[0] = {2, 0, 0, 0, 0, 140, 90};
    b.Params.VerifyBefore[1] = {0, 128, 84, 0, 0, 138, 88};
    b.Params.VerifyAfter[0] = {0, 0, 0, 0, 0, 0, 0};
    // Enters the mean of column 6 but not the cells above it: cell (6, 1) shows the plain 140,
    // while the mean takes 140 + 4 = 144 and 138 + 4 = 142.
    b.Params.DecompressionOffset = 4;
    b.Params.OscCorrection = 1;
    b.Params.OscSadOffset = 5;
    Open(b);
    auto *page = View->findChild<TPresControlPage *>();
    ASSERT_TRUE(page);
    EXPECT_EQ(View->PageControlCommon()->tabText(View->PageControlCommon()->indexOf(page)),
              QStringLiteral("Контрольные измерения"));
    TStringGrid *g = page->StringGridVerify();
    const TVerifySummary s = VerifySummary(*View->Card(), View->Card()->AnalyseParams);
    const QStringList items = VerifyMeasureItems(*View->Card());
    EXPECT_EQ(g->Cells(0, 1), QStringLiteral("Перед исследованием 1"));
    EXPECT_EQ(g->Cells(1, 1), items.at(2));
    EXPECT_EQ(g->Cells(1, 2), QStringLiteral("Не указано"));
    EXPECT_EQ(g->Cells(2, 1), QString::number(s.Rows[0].OscSad)); // the chosen measurement's, corrected
    EXPECT_EQ(g->Cells(2, 2), QStringLiteral("128"));
    EXPECT_EQ(g->Cells(6, 1), QStringLiteral("140"));
    EXPECT_EQ(g->Cells(0, 7), QStringLiteral("Средние значения"));
    // A series without any value has no mean and shows question marks instead of a number.
    const auto text = [](const TVerifyMean &m) { return m.Empty ? QStringLiteral("???") : QString::number(m.Mean); };
    for (int v = 0; v < TVerifySummary::SeriesCount; ++v)
        EXPECT_EQ(g->Cells(v + 2, 7), text(s.Means[size_t(v)])) << v;
    // The differences are compared for the first four series, one cell each in row 8, so this loop
    // stops earlier than the one for the means.
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(g->Cells(v + 2, 8), text(s.Differences[size_t(v)])) << v;
    EXPECT_EQ(g->Cells(6, 7), QStringLiteral("143")); // (144 + 142) / 2
    TStringGrid *c = page->StringGridCorrection();
    EXPECT_EQ(c->Cells(1, 1), QStringLiteral("да"));
    EXPECT_EQ(c->Cells(1, 2), QStringLiteral("+5"));
    EXPECT_EQ(c->Cells(1, 4), QStringLiteral("нет"));
    EXPECT_EQ(c->Cells(1, 7), QStringLiteral("4"));

    // "Изменить" opens the dialog; what it saves shows on the page.
    ModalDriver::OnNext<TPresVerifyMeasureEditForm>([](TPresVerifyMeasureEditForm *d) {
        // Row() counts from 0 through the rows before and after the examination, so 3 is the first
        // one after it and lands in grid row 4.
        d->Row(3).Edits[TPresVerifyMeasureEditForm::vDocSad]->setValue(150);
        d->accept();
    });
    // The click returns after the dialog is accepted, and the same grid object is then filled
    // anew, so g remains usable. The new value gets the offset too, 150 + 4 = 154, and the mean of
    // 146.7 is rounded to 147.
    page->ButtonSetupVerifyMeasure()->click();
    EXPECT_EQ(g->Cells(6, 4), QStringLiteral("150"));
    EXPECT_EQ(g->Cells(6, 7), QStringLiteral("147")); // (144 + 142 + 154) / 3 = 146.7
}

// Checks the reading of the setting and the sum of widths first, then takes one extreme setting
// through to the grid and its two header strips.
TEST_F(PressureView, ColumnListsAndWidths)
{
    Open(PresViewCard::Build());
    // Writes one character per logical column, so a mismatch shows by its position which column is
    // wrong.
    auto shown = [&] {
        QString ids;
        for (int id = 0; id < ExamColumnCount; ++id)
            ids += View->ExamColumnVisible[size_t(id)] ? QLatin1Char('1') : QLatin1Char('0');
        return ids;
    };
    const QString all(25, QLatin1Char('1'));
    // Width adds up the visible columns from First to Last, both included, and is 0 for a reversed
    // range. In the third case columns 5, 7 and 10 remain: 36 + 36 + 34 = 106. In the fourth only
    // column 2 remains of 0 to 4, giving 40, since " 1" with its blank and the empty last item
    // each hide a column. Splitting by an empty string yields an empty item at both ends, so the
    // joined text has a comma too many on either side, which mid and chopped cut off.
    const struct {
        QString List, Shown;
        int First, Last, Width;
    } cases[] = {
        {QString(), all, 0, 24, 980},
        {QStringLiteral("0,0,0"), QStringLiteral("000") + QString(22, QLatin1Char('1')), 0, 4, 80},
        {QStringLiteral("1,1,1,1,1,1,0,1,0,0"), QStringLiteral("1111110100") + QString(15, QLatin1Char('1')), 5, 10, 106},
        // Only exactly "1" shows; a missing flag shows.
        {QStringLiteral("true,2,1, 1,"), QStringLiteral("00100") + QString(20, QLatin1Char('1')), 0, 4, 40},
        // Thirty items: the first 25 count.
        {QString(25, QLatin1Char('0')).split(QString()).join(QLatin1Char(',')).mid(1).chopped(1) +
             QStringLiteral(",1,1,1,1,1"),
         QString(25, QLatin1Char('0')), 0, 24, 0},
        {QStringLiteral("1,1,1"), all, 7, 5, 0},
    };
    for (const auto &c : cases) {
        // The loop looks at flags and widths alone; the grid itself is examined only after
        // FillExamTable() further down.
        View->LoadExamTableColumns(c.List);
        EXPECT_EQ(shown(), c.Shown) << c.List.toStdString();
        EXPECT_EQ(View->GetExamColumnsWidth(c.First, c.Last), c.Width) << c.List.toStdString();
    }

    // Only the comment column: one 120-pixel column, empty groups, one caption.
    View->LoadExamTableColumns(QStringLiteral("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1"));
    View->FillExamTable();
    ASSERT_EQ(Exam()->ColCount(), 1);
    EXPECT_EQ(Exam()->ColWidths(0), 120);
    EXPECT_EQ(Exam()->RowCount(), 49);
    // Grid column 0 is now logical column 24, the comment.
    EXPECT_EQ(Exam()->Cells(0, 1), QStringLiteral("Головная   боль утром"));
    const auto &groups = View->ExamTablePage()->HeaderControl1()->Sections();
    // The group strip keeps its four sections and only narrows them to zero, while the caption
    // strip holds one section per visible column.
    ASSERT_EQ(groups.size(), 4u);
    for (const auto &g : groups)
        EXPECT_EQ(g.Width, 0);
    const auto &captions = View->ExamTablePage()->HeaderControl2()->Sections();
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0].Text, QStringLiteral("Инфо"));
}

// Runs the chooser twice from the table's own menu action, first cancelled, then confirmed, and
// follows the result through the setting, the grid, both strips and the panel width.
TEST_F(PressureView, ChooserChangesTheSettingAndTheTable)
{
    Open(PresViewCard::Build());
    const QString before = QStringLiteral("1,1,1,1,1,1,0,1,0,0,1,1,0,1,0,0,1,1,1,1,1,0,1,1,1");
    // Set after the window has opened, so the grid still shows the columns of the empty setting.
    // Cancel has to leave both as they are: the setting at this list, the grid at its old count.
    GlobalConfig().Pres_Exam_Table_Column_Config = before;
    // Both passes press the button for the minimum set and differ only in how the dialog ends, so
    // a change after Cancel would mean that the choice had been stored too early.
    auto choose = [&](bool accept) {
        ModalDriver::OnNext<TExamTableSelectColsForm>([accept](TExamTableSelectColsForm *d) {
            d->ButtonSelMinClick();
            accept ? d->ButtonOkClick() : d->ButtonCancelClick();
        });
        View->ExamTablePage()->NExamTableSelectCols()->trigger();
    };
    const int columns = Exam()->ColCount();
    choose(false);
    EXPECT_EQ(GlobalConfig().Pres_Exam_Table_Column_Config, before);
    EXPECT_EQ(Exam()->ColCount(), columns);

    choose(true);
    // Four common columns and three for each of the three methods make the 13 ones in this list.
    EXPECT_EQ(GlobalConfig().Pres_Exam_Table_Column_Config,
              QStringLiteral("1,1,1,1,0,1,0,1,0,0,1,1,0,1,0,0,1,1,0,1,0,0,1,0,0"));
    ASSERT_EQ(Exam()->ColCount(), 13);
    // The minimum set: number, day, time, type, then SAD, DAD and pulse of each method.
    const auto &captions = View->ExamTablePage()->HeaderControl2()->Sections();
    QStringList texts;
    for (const auto &s : captions)
        texts << s.Text;
    EXPECT_EQ(texts.join(QLatin1Char(' ')), QStringLiteral("# День Время Тип САД ДАД ЧП САД ДАД ЧП САД ДАД ЧП"));
    // Section 1 of the upper strip spans the first method and is exactly as wide as its three
    // visible columns.
    EXPECT_EQ(View->ExamTablePage()->HeaderControl1()->Sections()[1].Width, 36 + 36 + 34);
    // Logical column 4 is hidden, so grid column 4 shows logical column 5; in the same way the
    // last grid column, 12, shows logical column 22.
    EXPECT_EQ(Exam()->Cells(4, 0), View->ExamTableText.GetCell(5, 0));
    EXPECT_EQ(Exam()->Cells(12, 0), View->ExamTableText.GetCell(22, 0));
    // The table panel follows the narrower grid.
    EXPECT_LT(View->ExamTablePage()->PanelTable()->width(), 600);
    // Reachable from both strips and the grid.
    for (QWidget *w : {static_cast<QWidget *>(View->ExamTablePage()->HeaderControl1()),
                       static_cast<QWidget *>(View->ExamTablePage()->HeaderControl2()),
                       static_cast<QWidget *>(Exam())}) {
        // All three widgets carry the same action, and the policy makes Qt build the context menu
        // from a widget's actions.
        EXPECT_TRUE(w->actions().contains(View->ExamTablePage()->NExamTableSelectCols()));
        EXPECT_EQ(w->contextMenuPolicy(), Qt::ActionsContextMenu);
    }
}

// The columns of a KX40 card are fixed, so there is nothing to choose: the action exists on the
// page but is not attached to the grid, and neither the grid nor the upper strip offers a context
// menu.
TEST_F(PressureView, CardWithoutKorotkoffHasNoColumnChooser)
{
    BpCardBuilder b = BpCardBuilder::Kx40Card();
    b.Records.push_back(BpCardBuilder::Measurement(QDateTime(QDate(2026, 3, 1), QTime(10, 0)), 125, 80, 75));
    Open(b);
    EXPECT_FALSE(Exam()->actions().contains(View->ExamTablePage()->NExamTableSelectCols()));
    EXPECT_EQ(Exam()->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(View->ExamTablePage()->HeaderControl1()->contextMenuPolicy(), Qt::NoContextMenu);
    // The older recorder's texts.
    EXPECT_EQ(View->GetMeasurementErrorText(14), QStringLiteral("Ошибка A14: Утечка воздуха"));
    // The two functions take different numbers for the same error: 14 gives the full text with its
    // A14 code, 7 the bare text.
    EXPECT_EQ(View->GetKx40ErrorText(7), QStringLiteral("Утечка воздуха"));
}

// RT22M codes begin with B, where the KX40 card gives an A, and a single digit is padded: 7
// becomes B07. The full text puts the code before the description, while GetRt22mErrorText returns
// the description alone.
TEST_F(PressureView, ErrorTextsFollowTheCardFormat)
{
    Open(PresViewCard::Build());
    EXPECT_EQ(View->GetMeasurementErrorCode(7), QStringLiteral("Ошибка B07"));
    EXPECT_EQ(View->GetMeasurementErrorText(20), QStringLiteral("Ошибка B20: Измерение по методу не проводилось"));
    EXPECT_EQ(View->GetRt22mErrorText(12), QStringLiteral("Батарея разряжена"));
    // The raw comment has blanks around it, line breaks and a line of white space. The outer
    // blanks and the empty line go, the remaining lines are joined by one blank, and the three
    // blanks within the first line stay.
    EXPECT_EQ(View->GetRecordCommentText(*View->Card()->RecordList[1]), QStringLiteral("Головная   боль утром"));
}

// One click sets the mode of all 48 measurements, including the failed, the excluded and the
// rejected one, and leaves the event's mode as it was.
TEST_F(PressureView, AnalysisModeButtonSkipsEvents)
{
    Open(PresViewCard::Build());
    TPresCardDocument *card = View->Card();
    const int eventMode = card->RecordList[PresViewCard::kEventIndex]->AnalyseMode;
    QPushButton *auscultatory = nullptr;
    // The button is found by its caption, so a change of that text stops the test at the assertion
    // below, before the pointer is used.
    for (QPushButton *b : View->ExamTablePage()->PanelTableAnalyseMode()->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Ауск"))
            auscultatory = b;
    ASSERT_NE(auscultatory, nullptr);
    EXPECT_EQ(auscultatory->toolTip(), QStringLiteral("Анализ по аускультативным данным"));
    auscultatory->click();
    int measurements = 0;
    for (const auto &r : card->RecordList) {
        if (r->Kind == adrMeasurement) {
            EXPECT_EQ(r->AnalyseMode, adamKorotkoff);
            ++measurements;
        }
    }
    // Shows that the comparison in the loop ran for each measurement and did not pass on an empty
    // list.
    EXPECT_EQ(measurements, 48);
    EXPECT_EQ(card->RecordList[PresViewCard::kEventIndex]->AnalyseMode, eventMode);
    EXPECT_TRUE(View->IsCardModified());
    EXPECT_EQ(View->ExamTableText.GetCell(23, 0), QStringLiteral("А"));
}

// Starts from a card without a category, accepts the adult preset and compares the complete
// parameter set, which also catches a value changed by mistake. The second half declines a change
// between two other categories on a saved card.
TEST_F(PressureView, CategoryAnswersAndPresetValues)
{
    BpCardBuilder b = PresViewCard::Build();
    // value is a reference into the builder, so the assignment changes the card before Open()
    // writes it.
    for (auto &[key, value] : b.ExamInfo)
        if (key == "Режим_исследования")
            value = "Не указано";
    Open(b);
    QComboBox *combo = View->InfoPage()->ComboBoxExamMode();
    ASSERT_EQ(combo->currentIndex(), 0);
    const TPresAnalyseParams before = View->Card()->AnalyseParams;
    Boxes.Answers = {AppMessageBox::mrYes};
    // Leaving the unspecified category asks the question, whereas choosing it does not.
    combo->setCurrentIndex(3);
    ASSERT_EQ(Boxes.Asked.size(), 1);
    EXPECT_EQ(Boxes.Asked[0].Text, QStringLiteral("Вы действительно хотите поменять параметры анализа давления\n"
                                                  "с режима \"Не указано\" на режим \"Взрослый\"?"));
    // Begins as a copy of the card's earlier parameters, so whatever is not assigned below is
    // expected to be unchanged.
    TPresAnalyseParams expected = before;
    TPresAnalyseParams adult{};
    GlobalConfig().GetPressureNorms(3, adult);
    // The 40 values of the category follow; everything else stays.
    expected.AutoRejectSad.Min = adult.AutoRejectSad.Min;
    expected.AutoRejectSad.Max = adult.AutoRejectSad.Max;
    expected.AutoRejectDad.Min = adult.AutoRejectDad.Min;
    expected.AutoRejectDad.Max = adult.AutoRejectDad.Max;
    expected.AutoRejectPad.Min = adult.AutoRejectPad.Min;
    expected.AutoRejectPad.Max = adult.AutoRejectPad.Max;
    expected.AutoRejectHr.Min = adult.AutoRejectHr.Min;
    expected.AutoRejectHr.Max = adult.AutoRejectHr.Max;
    for (auto [to, from] : {std::pair{&expected.NormalHyperSad, &adult.NormalHyperSad},
                            std::pair{&expected.NormalHyperDad, &adult.NormalHyperDad},
                            std::pair{&expected.NormalHypoSad, &adult.NormalHypoSad},
                            std::pair{&expected.NormalHypoDad, &adult.NormalHypoDad}}) {
        // Four named fields are assigned instead of the whole structure, so anything else in it
        // would keep the value from before.
        to->Day = from->Day;
        to->Night = from->Night;
        to->Spec1 = from->Spec1;
        to->Spec2 = from->Spec2;
    }
    expected.StatSadDay = adult.StatSadDay;
    expected.StatSadNight = adult.StatSadNight;
    expected.StatDadDay = adult.StatDadDay;
    expected.StatDadNight = adult.StatDadNight;
    // The Day and Night entries were copied whole, but of the two All entries just NormMax and
    // LimitMax follow the category; their other fields stay with the card.
    expected.StatSadAll.NormMax = adult.StatSadAll.NormMax;
    expected.StatSadAll.LimitMax = adult.StatSadAll.LimitMax;
    expected.StatDadAll.NormMax = adult.StatDadAll.NormMax;
    expected.StatDadAll.LimitMax = adult.StatDadAll.LimitMax;
    EXPECT_EQ(View->Card()->AnalyseParams, expected);
    EXPECT_EQ(View->PatientCategory, 3);

    // No from "Ребенок" to "Беременные": the combo goes back, the card is not marked.
    Boxes.Answers = {AppMessageBox::mrYes, AppMessageBox::mrNo};
    // Uses up the first queued answer; the No is left for the change to index 4.
    combo->setCurrentIndex(2);
    // Saving clears the modified mark that the accepted change left. Without it, the last check
    // could not tell whether the declined change or the combo's return had marked the card.
    View->SavePresCard();
    ASSERT_FALSE(View->IsCardModified());
    combo->setCurrentIndex(4);
    EXPECT_EQ(Boxes.Asked.last().Text, QStringLiteral("Вы действительно хотите поменять параметры анализа давления\n"
                                                     "с режима \"Ребенок\" на режим \"Беременные\"?"));
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_FALSE(View->IsCardModified());
}

// Renders a header strip on its own, without showing it. The first section covers x 0 to 31 and
// the third 32 to 67, so their black outer edges lie at 31 and 67 and the grey inner ones at 30
// and 66. At a height of 17 the bottom edges are y 16 and 15. The point at x 80 lies past the last
// section, where only the face colour is painted.
TEST_F(PressureView, HeaderSectionFramePixels)
{
    THeaderStrip strip;
    strip.resize(100, 17);
    strip.SetSections({{QString(), 32}, {QString(), 0}, {QStringLiteral("САД"), 36}});
    QImage img(strip.size(), QImage::Format_RGB32);
    strip.render(&img);
    const QRgb white = qRgb(255, 255, 255), grey = qRgb(128, 128, 128), black = qRgb(0, 0, 0);
    const QRgb face = VclColor::ToQColor(VclColor::clBtnFace).rgb();
    const struct {
        int X, Y;
        QRgb Color;
    } pixels[] = {
        {0, 0, white},   {0, 14, white}, {30, 0, white},  // top and left edges
        {0, 15, white},  {1, 15, grey},  {30, 1, grey},  {30, 15, grey}, // inner bottom and right
        {31, 0, black},  {31, 16, black}, {0, 16, black}, // outer bottom and right
        {10, 8, face},   {29, 2, face},
        // The empty group takes no room: the next section starts at 32.
        {32, 0, white},  {32, 8, white}, {66, 8, grey},   {67, 8, black}, {80, 8, face},
    };
    for (const auto &p : pixels)
        EXPECT_EQ(img.pixel(p.X, p.Y), p.Color) << p.X << "," << p.Y;
}
