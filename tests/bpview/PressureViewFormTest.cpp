// The blood-pressure card window opened on a card built here: what its
// statistics and measurement tables show, how changes recompute and mark the
// card, and the close question.
#include "PresViewCard.h"
#include "TestApp.h"
#include "TestPaths.h"

#include "Common/AppMessageBox.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/ConfigFileFormat.h"
#include "Common/StringGridUnit.h"
#include "bpdata/PresCardDocument.h"
#include "bpstats/PresStatisticTable.h"
#include "bpview/PresAnalyseParamPage.h"
#include "bpview/PresExamTablePage.h"
#include "bpview/PresExamTableText.h"
#include "bpview/PresInfoPage.h"
#include "bpview/PresStatisticPage.h"
#include "bpview/PresTrendChartPage.h"
#include "charts/ChartSeries.h"
#include "bpview/PressureViewFormUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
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
    TBoxes()
    {
        Previous = AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            Asked << r;
            return Answers.isEmpty() ? int(AppMessageBox::mrYes) : Answers.takeFirst();
        });
    }
    ~TBoxes() { AppMessageBox::SetHook(Previous); }
    QList<AppMessageBox::TRequest> Asked;
    QList<int> Answers;
    AppMessageBox::THook Previous;
};

QRgb PixelAt(QWidget *w, QPoint p)
{
    QImage img(w->size(), QImage::Format_RGB32);
    w->render(&img);
    return img.pixel(p);
}

class PressureView : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        Dir = TestPaths::ScratchDir();
        GlobalConfig().Pres_Exam_Table_Column_Config = QString();
    }
    void Open(const BpCardBuilder &card)
    {
        Path = card.WriteTo(Dir);
        View = std::make_unique<TPressureViewForm>(nullptr, Path, nullptr);
        View->resize(1400, 900);
    }
    TStringGrid *Stats() const { return View->StatisticPage()->StringGridStatisticTable(); }
    TStringGrid *Exam() const { return View->ExamTablePage()->StringGridExam(); }
    void Key(QWidget *w, int key)
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    QString Dir;
    QString Path;
    TBoxes Boxes;
    std::unique_ptr<TPressureViewForm> View;
};

} // namespace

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
    EXPECT_EQ(View->PrintValues.Value(QStringLiteral("aver_sad_day_value")), pv.Value(QStringLiteral("aver_sad_day_value")));
    // The refresh ends with the exam settings after the statistics keys.
    EXPECT_EQ(View->ConclusionValues.Name(0), QStringLiteral("exam_stat_day_aver_sad_value"));
    EXPECT_EQ(View->ConclusionValues.Value(QStringLiteral("exam_day_begin")), QStringLiteral("07:00"));
    EXPECT_EQ(View->ConclusionValues.Value(QStringLiteral("exam_hand")), QStringLiteral("Левая"));
}

TEST_F(PressureView, StatisticsTablePaintsBandsHeaderAndHighlight)
{
    Open(PresViewCard::Build());
    View->show();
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
    EXPECT_EQ(PixelAt(vp, grid->CellRect(1, 0).topLeft() + QPoint(3, 0)), qRgb(255, 255, 255));
    // The selected row is highlighted only while the grid has the focus.
    grid->SetRow(2);
    EXPECT_EQ(PixelAt(vp, lightValue.topLeft() + QPoint(2, 2)), qRgb(255, 255, 255));
    View->activateWindow();
    grid->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(grid->hasFocus());
    EXPECT_EQ(PixelAt(vp, lightValue.topLeft() + QPoint(2, 2)), qRgb(64, 64, 192));
    // Value columns share the width; none below 150.
    for (int c = 1; c < 6; ++c)
        EXPECT_GE(grid->ColWidths(c), 150);
}

TEST_F(PressureView, MeasurementTableListsEveryRecordWithItsColours)
{
    Open(PresViewCard::Build());
    TPresCardDocument *card = View->Card();
    ASSERT_TRUE(card->HasKorotkoffData);
    ASSERT_EQ(card->RecordList.size(), 49u);
    TStringGrid *grid = Exam();
    // An empty column setting shows all 25 columns.
    const TExamColumnFlags flags = LoadExamTableColumns(QString());
    int visible = 0;
    for (bool f : flags)
        visible += f;
    ASSERT_EQ(grid->ColCount(), visible);
    ASSERT_EQ(grid->RowCount(), 49);
    for (int r = 0; r < 49; ++r)
        for (int c = 0; c < grid->ColCount(); ++c)
            EXPECT_EQ(grid->Cells(c, r), View->ExamTableText.GetCell(LogicalExamColumn(flags, c), r));
    // Measurements are numbered without the event; the event row names it.
    EXPECT_EQ(View->ExamTableText.GetCell(0, 8), QStringLiteral("9"));
    EXPECT_EQ(View->ExamTableText.GetCell(0, PresViewCard::kEventIndex), QString());
    EXPECT_EQ(View->ExamTableText.GetCell(3, PresViewCard::kEventIndex), QStringLiteral("Событие: Прием пищи"));
    EXPECT_EQ(View->ExamTableText.GetCell(0, 10), QStringLiteral("10"));
    EXPECT_EQ(View->ExamTableText.GetCell(2, 0), QStringLiteral("09:30"));
    EXPECT_EQ(View->ExamTableText.GetCell(3, 0), QStringLiteral("Смад"));
    EXPECT_EQ(View->ExamTableText.GetCell(24, 1), QStringLiteral("Головная   боль утром"));
    // Failed on both methods of a card with Korotkoff data.
    EXPECT_EQ(View->ExamTableText.GetCell(5, PresViewCard::kFailedIndex), QStringLiteral("---"));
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
        ASSERT_EQ(marks->Count(), 1);
        EXPECT_DOUBLE_EQ(marks->Arrow(0).X0, t);
        EXPECT_EQ(marks->Arrow(0).Color, QColor(0x60, 0xFF, 0x60));
    }
}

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
        Exam()->SetRow(index);
        Key(Exam(), Qt::Key_Minus);
        EXPECT_EQ(card->RecordList[size_t(index)]->ExcludeReason, 0);
    }
    // Plus takes any manual exclusion back.
    card->RecordList[PresViewCard::kExcludedIndex]->ExcludeReason = 3;
    Exam()->SetRow(PresViewCard::kExcludedIndex);
    Key(Exam(), Qt::Key_Plus);
    EXPECT_EQ(card->RecordList[PresViewCard::kExcludedIndex]->ExcludeReason, 0);
    EXPECT_EQ(Stats()->Cells(1, 1), before);
}

TEST_F(PressureView, ChangedParametersRecomputeAndMarkTheCard)
{
    Open(PresViewCard::Build());
    EXPECT_FALSE(View->AnalyseParamPage()->ButtonChangeParams()->isEnabled());
    int seenCategory = -1;
    bool accept = false;
    TPressureViewForm::ParamDialogs().AnalyseParams = [&](QWidget *, TPresAnalyseParams &p, int category) {
        seenCategory = category;
        p.DayBegin = 9.0 / 24;
        p.AdaptationTime = 1000;
        return accept;
    };
    const QString dayHeader = Stats()->Cells(2, 0);
    View->PNGButtonChangeParamsClick(); // cancelled
    EXPECT_EQ(seenCategory, 3);
    EXPECT_FALSE(View->IsCardModified());
    EXPECT_EQ(Stats()->Cells(2, 0), dayHeader);

    accept = true;
    View->PNGButtonChangeParamsClick();
    TPressureViewForm::ParamDialogs().AnalyseParams = {};
    EXPECT_TRUE(View->IsCardModified());
    EXPECT_EQ(Stats()->Cells(2, 0), QStringLiteral("Дневные часы\n09:00 - 23:00"));
    EXPECT_EQ(View->AnalyseParamPage()->Panel(QStringLiteral("PanelDayTime"))->text(), QStringLiteral("09:00"));
    EXPECT_EQ(View->AnalyseParamPage()->Panel(QStringLiteral("PanelAdaptationTime"))->text(), QStringLiteral("1000"));
    // The adaptation period now covers the first 1000 minutes: the automatic
    // rejection ran again, and the whole-exam extremes move on.
    EXPECT_NE(View->Card()->RecordList[0]->AutoExclusion & adxAdaptation, 0);
}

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

TEST_F(PressureView, PatientCategoryChangeAsksAndCopiesThePreset)
{
    Open(PresViewCard::Build());
    QComboBox *combo = View->InfoPage()->ComboBoxExamMode();
    ASSERT_EQ(combo->currentIndex(), 3); // "Взрослый"
    const TPresAnalyseParams before = View->Card()->AnalyseParams;

    // No: the combo goes back, nothing changes.
    Boxes.Answers = {AppMessageBox::mrNo};
    combo->setCurrentIndex(1);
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
    Boxes.Asked.clear();
    combo->setCurrentIndex(0);
    EXPECT_TRUE(Boxes.Asked.isEmpty());
    EXPECT_EQ(View->Card()->AnalyseParams, kept);
    EXPECT_EQ(View->PatientCategory, 0);
}

TEST_F(PressureView, CloseQuestionSavesDiscardsOrCancels)
{
    Open(PresViewCard::Build());
    TCloseAction action = caNone;
    View->FormClose(nullptr, action); // unchanged: no question
    EXPECT_EQ(action, caFree);
    EXPECT_TRUE(Boxes.Asked.isEmpty());

    View->ReportEdit()->selectAll();
    View->ReportEdit()->insertPlainText(QStringLiteral("Новое заключение")); // as typed
    EXPECT_TRUE(View->IsCardModified());
    Boxes.Answers = {AppMessageBox::mrCancel};
    View->FormClose(nullptr, action);
    EXPECT_EQ(action, caNone);
    EXPECT_TRUE(View->IsCardModified());

    Boxes.Answers = {AppMessageBox::mrNo};
    View->FormClose(nullptr, action);
    EXPECT_EQ(action, caFree);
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

TEST_F(PressureView, FailedSaveOnCloseKeepsTheWindowAndItsChanges)
{
    Open(PresViewCard::Build());
    View->CardChanged();
    // The card's folder is gone: the save cannot write its temporary file.
    ASSERT_TRUE(QDir(Dir).removeRecursively());
    Boxes.Answers = {AppMessageBox::mrYes};
    TCloseAction action = caFree;
    View->FormClose(nullptr, action);
    EXPECT_EQ(action, caNone);
    EXPECT_TRUE(View->IsCardModified());
    ASSERT_EQ(Boxes.Asked.size(), 2);
    EXPECT_EQ(Boxes.Asked[1].Text, QStringLiteral("Невозможно сохранить файл:\n") + Path);
    EXPECT_EQ(Boxes.Asked[1].Caption, QStringLiteral("Ошибка"));
}

TEST_F(PressureView, ExamStartChangeMovesEveryRecordAndMarksTheCard)
{
    Open(PresViewCard::Build());
    const double before = View->Card()->RecordList[0]->GetEffectiveTime();
    View->InfoPage()->DateTimeExamDate()->setDate(View->InfoPage()->DateTimeExamDate()->date().addDays(1));
    EXPECT_DOUBLE_EQ(View->Card()->RecordList[0]->GetEffectiveTime(), before + 1);
    EXPECT_TRUE(View->IsCardModified());
}

TEST_F(PressureView, CardWithoutKorotkoffShowsTheOscillometricColumnsOnly)
{
    for (const char *format : {"KX40", "RT22M"}) {
        BpCardBuilder b = std::string(format) == "KX40" ? BpCardBuilder::Kx40Card() : BpCardBuilder::Rt22mCard();
        b.Params.OscCorrection = 0;
        b.Records.push_back(BpCardBuilder::Measurement(QDateTime(QDate(2026, 3, 1), QTime(10, 0)), 125, 80, 75));
        // The fixed list wins over the setting's columns.
        GlobalConfig().Pres_Exam_Table_Column_Config = QStringLiteral("0,0,0,0,0,0,0,0,0,0,0,1,1,1");
        Open(b);
        const bool rt22m = std::string(format) == "RT22M";
        EXPECT_EQ(Exam()->ColCount(), rt22m ? 12 : 11) << format;
        EXPECT_TRUE(View->ExamTablePage()->PanelTableAnalyseMode()->isHidden());
        // The double product truncates like the statistics: 125 x 75 / 100 = 93.75 -> 93.
        EXPECT_EQ(View->ExamTableText.GetCell(9, 0), QStringLiteral("93"));
    }
}

TEST_F(PressureView, CardTextsStayPlainText)
{
    BpCardBuilder b = PresViewCard::Build();
    b.Records[0].Comment = "<b>жирный</b> &amp; <i>курсив</i>";
    b.Patient[0].second = "<h1>Имя</h1>";
    Open(b);
    EXPECT_EQ(Exam()->Cells(Exam()->ColCount() - 1, 0), QStringLiteral("<b>жирный</b> &amp; <i>курсив</i>"));
    for (QLabel *label : View->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

TEST_F(PressureView, AcceptedControlMeasurementsCorrectEveryMeasurement)
{
    BpCardBuilder b = PresViewCard::Build();
    Open(b);
    int calls = 0;
    TPressureViewForm::ParamDialogs().VerifyMeasure = [&](TPressureViewForm *owner, TPresAnalyseParams &p) {
        EXPECT_EQ(owner, View.get());
        p.OscCorrection = 1;
        p.OscSadOffset = 10;
        return ++calls == 2; // the first one is cancelled
    };
    const QString sad = View->ExamTableText.GetCell(5, 0);
    View->PNGButtonSetupVerifyMeasureClick();
    EXPECT_FALSE(View->IsCardModified());
    EXPECT_EQ(View->Card()->AnalyseParams.OscSadOffset, b.Params.OscSadOffset);
    View->PNGButtonSetupVerifyMeasureClick();
    TPressureViewForm::ParamDialogs().VerifyMeasure = {};
    EXPECT_TRUE(View->IsCardModified());
    for (const auto &r : View->Card()->RecordList) {
        if (r->Kind == adrMeasurement) {
            EXPECT_EQ(r->Data.OscSadOffset, 10);
        }
    }
    EXPECT_EQ(View->ExamTableText.GetCell(5, 0), QString::number(sad.toInt() + 10));
    EXPECT_EQ(View->ConclusionValues.Value(QStringLiteral("exam_stat_verify_exist")),
              QStringLiteral("Проведена корректировка по результатам контрольных измерений"));
}
