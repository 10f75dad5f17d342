// Editing records through the blood-pressure card window: double clicks on
// the table and the trend charts open the fitting dialog once, accepted edits
// reach the record, every page and the saved card, events are added, edited
// and deleted, and dragging on a trend chart moves the table's selection.
#include "PresViewCard.h"
#include "TestApp.h"
#include "TestPaths.h"

#include "Common/AppMessageBox.h"
#include "Common/ClampSpinEditUnit.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/ConfigFileFormat.h"
#include "Common/DelphiTime.h"
#include "Common/StringGridUnit.h"
#include "bpdata/PresCardDocument.h"
#include "bpdata/PresExam.h"
#include "bpdialogs/PresEventEditFormUnit.h"
#include "bpdialogs/PresRecEditFrame.h"
#include "bpview/PresExamTablePage.h"
#include "bpview/PresExamTableText.h"
#include "bpview/PresTrendChartPage.h"
#include "bpview/PressureViewFormUnit.h"
#include "charts/ChartSeries.h"
#include "charts/VornChart.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// Acts on every modal dialog that opens while it lives and notes its class.
class TDialogs {
public:
    // Create the object before the call that opens a dialog. That call blocks the test until the
    // dialog closes, and the timer then fires inside the dialog's own event loop.
    explicit TDialogs(std::function<void(QDialog *)> act) : m_act(std::move(act))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // The timer ticks every 5 ms, so a dialog that stays open is met many times; m_last
            // lets it be handled once.
            if (!d || d == m_last)
                return;
            // Noted before m_act runs, because the action may process events itself, and a tick in
            // the middle would otherwise act on the same dialog again.
            m_last = d;
            Seen << QString::fromLatin1(d->metaObject()->className());
            m_act(d);
        });
        m_timer.start();
    }
    QStringList Seen;

private:
    std::function<void(QDialog *)> m_act;
    QTimer m_timer;
    // A QPointer becomes null when the dialog is destroyed, so a later dialog that happens to get
    // the same address still counts as new.
    QPointer<QDialog> m_last;
};

// Answers message boxes while it lives. Answers are used up from the front, and once the list is
// empty the reply is Yes. The hook captures this, so the destructor must put the previous one
// back.
struct TAnswers {
    TAnswers()
    {
        Previous = AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            Asked << r.Text;
            return Answers.isEmpty() ? int(AppMessageBox::mrYes) : Answers.takeFirst();
        });
    }
    ~TAnswers() { AppMessageBox::SetHook(Previous); }
    QStringList Asked;
    QList<int> Answers;
    AppMessageBox::THook Previous;
};

// Qt's own order for a double click: the second press arrives before the
// double-click event.
void DoubleClick(QWidget *w, QPoint p)
{
    QTest::mousePress(w, Qt::LeftButton, {}, p);
    QTest::mouseRelease(w, Qt::LeftButton, {}, p);
    QTest::mousePress(w, Qt::LeftButton, {}, p);
    // The event is built by hand and sent after the second press, so a handler that reacts to
    // presses as well as double clicks sees both, and opening a dialog twice would show.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &dbl);
    QTest::mouseRelease(w, Qt::LeftButton, {}, p);
}

// Gives a time in March 2026. The cards of these tests begin on 1 March, so the day of the month
// equals the day number of the exam: At(2, 8, 0) is day 2 at 08:00.
double At(int day, int h, int m)
{
    return DelphiTime::FromDateTime(QDateTime(QDate(2026, 3, day), QTime(h, m)));
}

class PresRecordEditView : public ::testing::Test {
protected:
    void SetUp() override { TestApp::EnsureApp(); }
    void Open() { View = PresViewCard::OpenWindow(Path); }
    // Writes the given card to the scratch folder and opens it from there. Path is kept because
    // Reload reads the same file after a save.
    void Open(const BpCardBuilder &card)
    {
        GlobalConfig().Pres_Exam_Table_Column_Config = QString();
        Path = card.WriteTo(TestPaths::ScratchDir());
        View = std::make_unique<TPressureViewForm>(nullptr, Path, nullptr);
        View->resize(1400, 900);
    }
    // ChartPoint needs a chart that has been laid out and drawn. The window is therefore shown,
    // its page made current and the events processed before the replots.
    void ShowTrends()
    {
        View->show();
        View->PageControlCommon()->setCurrentWidget(View->ExamTablePage());
        QApplication::processEvents();
        View->TrendPage()->ChartExam->replot();
        View->TrendPage()->ChartHr->replot();
    }
    TStringGrid *Grid() const { return View->ExamTablePage()->StringGridExam(); }
    // A reference to the card's live list, so a test can change a record in place. Indexes shift
    // when an event is added or deleted.
    TAdRecordList &Records() const { return View->Card()->RecordList; }
    void Select(int row)
    {
        View->SelectExamRow(row);
    }
    // The x position comes from the SAD series even when the chart is ChartHr, so the two charts
    // have to share their time range and plot margins. The y position is half the height, since
    // only the time chooses the record.
    QPoint ChartPoint(TVornChart *chart, int record) const
    {
        const double t = Records()[size_t(record)]->GetEffectiveTime();
        return QPoint(int(std::lround(View->TrendPage()->SeriesExamSad->KeyToPixel(t))), chart->height() / 2);
    }
    // Records of the saved card as read back.
    std::unique_ptr<TPresCardDocument> Reload() const
    {
        // A second document is read from the file, so the checks see what was written and not what
        // the window holds in memory.
        auto doc = std::make_unique<TPresCardDocument>();
        EXPECT_TRUE(doc->LoadPresCard(Path));
        return doc;
    }

    QString Path;
    TAnswers Boxes;
    std::unique_ptr<TPressureViewForm> View;
};

} // namespace

TEST_F(PresRecordEditView, DoubleClickOnARowOpensTheFittingDialogOnce)
{
    Open();
    View->show();
    View->PageControlCommon()->setCurrentWidget(View->ExamTablePage());
    QApplication::processEvents();
    // Mode 2 with only an oscillometric error is not failed.
    Records()[1]->Data.Error = 6;
    const struct {
        int Row;
        const char *Dialog;
    } cases[] = {{0, "TPresExtRecEditForm"},
                 {1, "TPresExtRecEditForm"},
                 {PresViewCard::kFailedIndex, "TPresExtBadRecEditForm"},
                 {PresViewCard::kExcludedIndex, "TPresExtRecEditForm"},
                 {PresViewCard::kRejectedIndex, "TPresExtAutoExcRecEditForm"},
                 {PresViewCard::kEventIndex, "TPresEventEditForm"}};
    for (const auto &c : cases) {
        // A new watcher for each row keeps Seen to that row's dialogs. Comparing with a list of
        // one name checks both the class and that it opened only once.
        TDialogs dialogs([](QDialog *d) { d->reject(); });
        const QRect cell = Grid()->CellRect(1, c.Row);
        DoubleClick(Grid()->viewport(), cell.center());
        EXPECT_EQ(dialogs.Seen, QStringList{QString::fromLatin1(c.Dialog)}) << c.Row;
        EXPECT_EQ(View->GetSelectedRecordIndex(), c.Row);
    }
    // Each dialog was rejected, so opening them must not have marked the card.
    EXPECT_FALSE(View->IsCardModified());
    // Off the cells nothing opens.
    TDialogs none([](QDialog *d) { d->reject(); });
    // Column -1 is one bad call, and a row equal to the number of records, one past the last, is
    // the other.
    View->EditSelectedRecord(-1, 0);
    View->EditSelectedRecord(0, int(Records().size()));
    EXPECT_TRUE(none.Seen.isEmpty());
}

TEST_F(PresRecordEditView, SaveAppliesRecomputesAndMarksTheCard)
{
    Open();
    TAdExamRecord &r = *Records()[0];
    // before is a copy, while r refers to the record in the card, so comparing the two shows
    // whether the window wrote to it.
    const TAdDataRecord before = r.Data;
    // Both runs enter the same values and differ only in the button pressed, so any difference in
    // the record comes from Save or Cancel.
    auto edit = [&](bool accept) {
        TDialogs dialogs([accept](QDialog *dialog) {
            auto *d = qobject_cast<TPresExtRecEditForm *>(dialog);
            ASSERT_NE(d, nullptr);
            // Selecting the old number first lets the typed digits replace it; otherwise 150 would
            // be inserted among the digits already there.
            d->EditKorSAD->setFocus();
            d->EditKorSAD->selectAll();
            QTest::keyClicks(d->EditKorSAD, QStringLiteral("150"));
            d->ComboBoxExamState->setCurrentIndex(1);
            d->ComboBoxAnalyseMode->setCurrentIndex(1);
            d->MemoComment->setPlainText(QStringLiteral("повтор"));
            accept ? d->ButtonSave->click() : d->ButtonCancel->click();
        });
        Select(0);
        View->PNGButtonRecChangeClick();
        EXPECT_EQ(dialogs.Seen.size(), 1);
    };
    edit(false);
    EXPECT_EQ(r.Data, before);
    EXPECT_EQ(r.ExcludeReason, 0);
    EXPECT_EQ(r.Comment, QString());
    EXPECT_FALSE(View->IsCardModified());

    edit(true);
    // Only the Korotkoff value was typed. It is stored and the record is flagged as changed, while
    // the oscillometric Sad keeps its old value.
    EXPECT_EQ(r.Data.KorSad, 150);
    EXPECT_TRUE(r.Data.Changed);
    EXPECT_EQ(r.Data.Sad, before.Sad);
    // Index 1 of the state list becomes exclude reason 1, which also decides the row class checked
    // below.
    EXPECT_EQ(r.ExcludeReason, 1);
    EXPECT_EQ(r.AnalyseMode, 1);
    EXPECT_EQ(r.Comment, QStringLiteral("повтор"));
    EXPECT_TRUE(View->IsCardModified());
    EXPECT_EQ(View->ExamTableText.GetCell(11, 0), QStringLiteral("150")); // the table was refilled
    EXPECT_EQ(ExamRowClass(r), ercManualExcluded);

    ASSERT_EQ(View->SavePresCard(), 0);
    auto saved = Reload();
    EXPECT_EQ(saved->RecordList[0]->Data.KorSad, 150);
    EXPECT_EQ(saved->RecordList[0]->SourceData.KorSad, before.KorSad); // the recording never changes
    EXPECT_EQ(saved->RecordList[0]->Comment, QStringLiteral("повтор"));
}

TEST_F(PresRecordEditView, EventsAreAddedAtTheirTime)
{
    // Three measurements, at 09:30 and 23:59 on day 1 and 00:30 on day 2, leave a gap around
    // midnight for the first event.
    BpCardBuilder card = BpCardBuilder::Rt22mCard();
    for (QDateTime when : {QDateTime(QDate(2026, 3, 1), QTime(9, 30)), QDateTime(QDate(2026, 3, 1), QTime(23, 59)),
                           QDateTime(QDate(2026, 3, 2), QTime(0, 30))})
        card.Records.push_back(BpCardBuilder::Measurement(when));
    Open(card);
    ASSERT_EQ(Records().size(), 3u);

    // One minute after 23:59 is day 2 at 00:00.
    Select(1);
    // Filled in by the dialog's action and checked after it closes, so the values the dialog
    // proposed can be compared outside the lambda.
    int day = 0;
    QTime time;
    {
        TDialogs dialogs([&](QDialog *dialog) {
            auto *d = qobject_cast<TPresEventEditForm *>(dialog);
            ASSERT_NE(d, nullptr);
            day = d->SelectedDay();
            time = d->DateTimeEventTime->time();
            d->ComboBoxEventType->setEditText(QStringLiteral("Сон"));
            d->ButtonSave->click();
        });
        View->PNGButtonAddEventClick();
    }
    EXPECT_EQ(day, 2);
    EXPECT_EQ(time, QTime(0, 0));
    ASSERT_EQ(Records().size(), 4u);
    // The list stays in time order: 00:00 falls between 23:59 at index 1 and 00:30, so the event
    // takes index 2 and the last measurement moves to 3.
    const TAdExamRecord &midnight = *Records()[2];
    EXPECT_EQ(midnight.Kind, adrEvent);
    EXPECT_EQ(midnight.Description, QStringLiteral("Сон"));
    EXPECT_EQ(midnight.Data.Day, 2);
    // Times count in days, so 1e-6 allows a difference of about 0.09 seconds.
    EXPECT_NEAR(midnight.GetEffectiveTime(), At(2, 0, 0), 1e-6);
    // The new event becomes the selected row, which a delete straight after an add relies on.
    EXPECT_EQ(View->GetSelectedRecordIndex(), 2);
    EXPECT_TRUE(View->IsCardModified());

    // Day 2 at 08:00 chosen in the dialog.
    {
        TDialogs dialogs([](QDialog *dialog) {
            auto *d = qobject_cast<TPresEventEditForm *>(dialog);
            // The day list starts at day 1, so index 1 is day 2. At 08:00 the event is later than
            // 00:30 and ends up last, at index 4.
            d->ComboBoxEventDay->setCurrentIndex(1);
            d->DateTimeEventTime->setTime(QTime(8, 0));
            d->MemoComment->setPlainText(QStringLiteral("завтрак"));
            d->ButtonSave->click();
        });
        View->PNGButtonAddEventClick();
    }
    ASSERT_EQ(Records().size(), 5u);
    EXPECT_NEAR(Records()[4]->GetEffectiveTime(), At(2, 8, 0), 1e-6);
    EXPECT_EQ(Records()[4]->Comment, QStringLiteral("завтрак"));
    EXPECT_EQ(View->GetSelectedRecordIndex(), 4);

    // Cancel adds nothing.
    {
        TDialogs dialogs([](QDialog *d) { d->reject(); });
        View->PNGButtonAddEventClick();
    }
    EXPECT_EQ(Records().size(), 5u);

    ASSERT_EQ(View->SavePresCard(), 0);
    auto saved = Reload();
    // An ASSERT, because the lines below index up to 4 and would read past a shorter list.
    ASSERT_EQ(saved->RecordList.size(), 5u);
    EXPECT_EQ(saved->RecordList[2]->Description, QStringLiteral("Сон"));
    EXPECT_EQ(saved->RecordList[4]->Data.Day, 2);
}

TEST_F(PresRecordEditView, EventsAreEditedAndDeleted)
{
    Open();
    const int event = PresViewCard::kEventIndex;
    // Taken before any change; the counts below are measured against it.
    const size_t count = Records().size();
    Select(event);
    EXPECT_TRUE(View->PNGButtonDelEvent->isEnabled());
    {
        TDialogs dialogs([](QDialog *dialog) {
            auto *d = qobject_cast<TPresEventEditForm *>(dialog);
            EXPECT_EQ(d->ComboBoxEventType->currentText(), QStringLiteral("Прием пищи"));
            d->ComboBoxEventType->setEditText(QStringLiteral("Ужин"));
            d->ButtonSave->click();
        });
        // Enter on the table opens the same dialog as a double click would, here for the event
        // selected above.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(Grid(), &enter);
        EXPECT_EQ(dialogs.Seen.size(), 1);
    }
    EXPECT_EQ(Records()[size_t(event)]->Description, QStringLiteral("Ужин"));
    // The table puts "Событие: " in front, while the record itself stores only the description.
    EXPECT_EQ(View->ExamTableText.GetCell(3, event), QStringLiteral("Событие: Ужин"));
    EXPECT_TRUE(View->IsCardModified());

    // No keeps it, Yes deletes it, the Delete key asks.
    Boxes.Answers = {AppMessageBox::mrNo, AppMessageBox::mrYes};
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // The first Delete takes the No from Answers and the record stays; the second takes the Yes
    // and it goes. Both must ask, hence the two equal texts below.
    QApplication::sendEvent(Grid(), &del);
    EXPECT_EQ(Records().size(), count);
    QApplication::sendEvent(Grid(), &del);
    EXPECT_EQ(Records().size(), count - 1);
    EXPECT_EQ(Boxes.Asked, QStringList(2, QStringLiteral("Вы действительно хотите удалить отметку о событии?")));
    // A measurement is not deleted.
    Select(0);
    EXPECT_FALSE(View->PNGButtonDelEvent->isEnabled());
    // The handler is called directly although its button is disabled, so it has to refuse a
    // measurement by itself.
    View->PNGButtonDelEventClick();
    EXPECT_EQ(Records().size(), count - 1);

    // An event added and deleted again leaves no trace in the card.
    {
        // Save is pressed with the proposed values untouched, which is enough to add an event.
        TDialogs dialogs([](QDialog *d) { qobject_cast<TPresEventEditForm *>(d)->ButtonSave->click(); });
        View->PNGButtonAddEventClick();
    }
    EXPECT_EQ(Records().size(), count);
    // The event just added is still selected, and Answers is empty by now, so the box is answered
    // with Yes and that event is deleted.
    View->PNGButtonDelEventClick();
    EXPECT_EQ(Records().size(), count - 1);

    ASSERT_EQ(View->SavePresCard(), 0);
    auto saved = Reload();
    // The card's own event and the added one are both gone from the file, so only measurements may
    // remain.
    EXPECT_EQ(saved->RecordList.size(), count - 1);
    for (const auto &r : saved->RecordList)
        EXPECT_EQ(r->Kind, adrMeasurement);
}

TEST_F(PresRecordEditView, TrendChartPressDragAndDoubleClick)
{
    Open();
    View->resize(1400, 600); // the table scrolls
    ShowTrends();
    TVornChart *chart = View->TrendPage()->ChartExam;
    // Counts the changes of the current record, which tells a real change of selection from a
    // mouse move that stays on the same record.
    QSignalSpy current(View.get(), &TPressureViewForm::CurrentRecordChanged);

    QTest::mousePress(chart, Qt::LeftButton, {}, ChartPoint(chart, 4));
    // The press alone selects the record nearest in time and starts the tracking that the moves
    // below depend on.
    EXPECT_EQ(View->GetSelectedRecordIndex(), 4);
    EXPECT_TRUE(View->ExamChartTracking);
    const int afterPress = current.count();
    // A pixel aside, the same record stays nearest: no reselection.
    QTest::mouseMove(chart, ChartPoint(chart, 4) + QPoint(1, 0));
    EXPECT_EQ(current.count(), afterPress);
    QTest::mouseMove(chart, ChartPoint(chart, 6));
    EXPECT_EQ(View->GetSelectedRecordIndex(), 6);
    // Going from record 4 straight to 6 gives one signal; the record passed over is not selected
    // on the way.
    EXPECT_EQ(current.count(), afterPress + 1);
    // Beyond the chart's edge the drag goes on to the last record.
    QTest::mouseMove(chart, QPoint(chart->width() + 50, 10));
    const int last = int(Records().size()) - 1;
    EXPECT_EQ(View->GetSelectedRecordIndex(), last);
    // The table scrolled the row into view.
    EXPECT_GT(Grid()->verticalScrollBar()->value(), 0);
    // The lower edge of the last row must lie inside the visible area, so a row only partly
    // scrolled in would fail.
    EXPECT_LE(Grid()->CellRect(0, last).bottom(), Grid()->viewport()->height());
    QTest::mouseRelease(chart, Qt::LeftButton, {}, QPoint(chart->width() + 50, 10));
    EXPECT_FALSE(View->ExamChartTracking);
    const int afterRelease = current.count();
    QTest::mouseMove(chart, ChartPoint(chart, 2));
    // Without a pressed button the move over record 2 must not change the selection.
    EXPECT_EQ(current.count(), afterRelease);

    // Other buttons neither select nor track.
    QTest::mousePress(chart, Qt::RightButton, {}, ChartPoint(chart, 2));
    EXPECT_FALSE(View->ExamChartTracking);
    EXPECT_EQ(current.count(), afterRelease);
    QTest::mouseRelease(chart, Qt::RightButton, {}, ChartPoint(chart, 2));

    // A double click on the event opens its dialog once; on the heart-rate
    // chart a measurement opens its own.
    for (const auto &[target, record, dialog] :
         {std::tuple{chart, PresViewCard::kEventIndex, "TPresEventEditForm"},
          std::tuple{View->TrendPage()->ChartHr, 0, "TPresExtRecEditForm"}}) {
        // The dialogs are rejected, so the card is still unmodified at the end. The watcher lives
        // for one chart only and would list a second dialog if the press and the double click each
        // opened one.
        TDialogs dialogs([](QDialog *d) { d->reject(); });
        DoubleClick(target, ChartPoint(target, record));
        EXPECT_EQ(dialogs.Seen, QStringList{QString::fromLatin1(dialog)});
        EXPECT_EQ(View->GetSelectedRecordIndex(), record);
    }
    EXPECT_FALSE(View->IsCardModified());
}

TEST_F(PresRecordEditView, CardWithoutKorotkoffOpensTheOscillometricDialogs)
{
    BpCardBuilder card = BpCardBuilder::Kx40Card();
    // This card has no Korotkoff channel, which the ASSERT after opening confirms; the Std dialogs
    // expected below depend on it.
    card.Params.AdaptationTime = 0;
    for (int i = 0; i < 4; ++i) {
        BpRecord r = BpCardBuilder::Measurement(QDateTime(QDate(2026, 3, 1), QTime(10 + i, 0)), 125 + i, 80, 70);
        if (i == 1)
            r.Data.Error = r.Source.Error = 6;
        card.Records.push_back(r);
    }
    Open(card);
    ASSERT_FALSE(View->HasKorotkoff());
    // Set in the open card and not in the builder. Rows 0, 1 and 2 are now valid, failed and
    // automatically excluded, in the order of the expected names.
    Records()[2]->AutoExclusion = adxHeartRate;
    const char *const expected[] = {"TPresStdRecEditForm", "TPresStdBadRecEditForm", "TPresStdAutoExcRecEditForm"};
    for (int row = 0; row < 3; ++row) {
        TDialogs dialogs([](QDialog *d) { d->reject(); });
        View->EditSelectedRecord(0, row);
        EXPECT_EQ(dialogs.Seen, QStringList{QString::fromLatin1(expected[row])});
    }
    // The failed one hands back its comment only.
    {
        TDialogs dialogs([](QDialog *dialog) {
            auto *d = qobject_cast<TPresStdBadRecEditForm *>(dialog);
            d->MemoComment->setPlainText(QStringLiteral("манжета"));
            d->ButtonSave->click();
        });
        View->EditSelectedRecord(0, 1);
    }
    EXPECT_EQ(Records()[1]->Comment, QStringLiteral("манжета"));
    // A comment does not count as a changed value, so the flag stays off.
    EXPECT_FALSE(Records()[1]->Data.Changed);
    // A value typed in the valid one is stored and counted at once.
    {
        TDialogs dialogs([](QDialog *dialog) {
            auto *d = qobject_cast<TPresStdRecEditForm *>(dialog);
            d->EditOscSAD->setFocus();
            d->EditOscSAD->selectAll();
            QTest::keyClicks(d->EditOscSAD, QStringLiteral("141"));
            d->ButtonSave->click();
        });
        View->EditSelectedRecord(0, 0);
    }
    // The card's control correction is on: the typed value is the one shown.
    ASSERT_NE(Records()[0]->Data.OscCorrection, 0);
    // The typed number is the corrected one, so the offset is taken off before storing. With an
    // offset of 5, for example, 141 is stored as 136, and OscSadC adds the 5 again for the table.
    EXPECT_EQ(Records()[0]->Data.Sad, 141 - Records()[0]->Data.OscSadOffset);
    EXPECT_EQ(OscSadC(Records()[0]->Data), 141);
    EXPECT_EQ(View->ExamTableText.GetCell(5, 0), QStringLiteral("141"));
    EXPECT_TRUE(View->IsCardModified());
}
