// After the doctor acts in the card window, every page that shows the value
// agrees at once: new ST thresholds, a moved cursor, recomputed ST levels, the
// report summary after circadian, fragment and patient edits, a cancelled
// close with the conclusion editor open, and patient numbers left empty. Each
// test drives the window's own controls.
#include "CardViewTestCards.h"
#include "CardViewWindowRig.h"
#include "ManualTimerSource.h"
#include "WaitFor.h"
#include "../Common/WidgetTestUtil.h"
#include "Common/AppMessageBox.h"
#include "Common/GraphControlUnit.h"
#include "Common/ReportEditFormUnit.h"
#include "Common/TextTableUnit.h"
#include "card/EcgCard.h"
#include "cardview/AverageStPanel.h"
#include "cardview/CardObject.h"
#include "cardview/CardViewUnit.h"
#include "cardview/CircadianPage.h"
#include "cardview/CircadianStats.h"
#include "cardview/FragmentsPage.h"
#include "cardview/ConclusionPage.h"
#include "cardview/HrPage.h"
#include "cardview/InfoPage.h"
#include "cardview/ListPages.h"
#include "cardview/PacientInfoEditUnit.h"
#include "cardview/ReportPage.h"
#include "cardview/ReportSummary.h"
#include "cardview/STEdgeLevelUnit.h"
#include "cardview/StPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The window rig, reopening the same card file.
struct TActionRig : TWindowRig {
    // The file the last Open wrote. Reopen loads it again, and a test may read it with a card
    // object of its own to see what reached the disk.
    QString Path;

    // Writes the card first and then takes the same way as Reopen, so a first opening and a later
    // one differ only in what the file holds.
    TCardView *Open(const LegacyCardWriter &w, const QString &name)
    {
        Path = CardViewTest::WriteLegacy(w, name);
        return Reopen();
    }
    TCardView *Reopen()
    {
        // The old window goes before the file is loaded again, so the new one can show only what
        // was saved. A view pointer taken before this call must not be used after it: take the
        // returned one.
        View.reset();
        return TWindowRig::Open(Path);
    }

    // Runs `answer` on the modal dialog of type T the next call opens.
    template <class T>
    static void Answering(std::function<void(T *)> answer, const std::function<void()> &open)
    {
        // The zero timer is queued before open() runs and fires inside the dialog's own event
        // loop, while open() is still waiting for the dialog to close. That is why `seen`, a local
        // captured by reference, can be set from there and read after open() returns.
        bool seen = false;
        QTimer::singleShot(0, [answer, &seen] {
            auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = true;
            answer(dialog);
            // An answer that leaves the dialog open, say because its save was refused, would keep
            // open() waiting for ever. Rejecting it here lets the test go on to its own checks.
            if (dialog->isVisible())
                dialog->reject();
        });
        open();
        EXPECT_TRUE(seen) << "the dialog was not shown";
    }
};

// Each row gives as many cells as the list has columns, empty ones included. RowsOf gives the
// caption plus the sub-items, so the two compare equal only when the filled rows have a cell for
// every column.
QList<QStringList> ShownRows(const TCardListView *list)
{
    QList<QStringList> rows;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(r)->text(c);
        rows << cells;
    }
    return rows;
}

QList<QStringList> RowsOf(const CardFilling::TListRows &rows)
{
    QList<QStringList> out;
    for (const CardFilling::TListRow &row : rows)
        out << (QStringList{row.Caption} + row.SubItems);
    return out;
}

// Flattens the table row by row, four cells to a row: the cell of row r and column c is at r * 4 +
// c. ExpectSummaryOfTheCard picks its cells by that rule.
QStringList CellsOf(const TStringList4 &table)
{
    QStringList cells;
    for (int r = 0; r < table.GetCount(); ++r) {
        QString c[4];
        table.GetRow(r, c[0], c[1], c[2], c[3]);
        cells << c[0] << c[1] << c[2] << c[3];
    }
    return cells;
}

// GetCells takes the column first, yet the rows are the outer loop, which gives the order of
// CellsOf. The two lists can be compared only for a table of four columns.
QStringList ShownCells(const TTextTable *table)
{
    QStringList cells;
    for (int r = 0; r < table->RowCount(); ++r)
        for (int c = 0; c < table->ColCount(); ++c)
            cells << table->GetCells(c, r);
    return cells;
}

// A day and a night of different heart rates from 10:00, averaged complexes
// for the ST table and eight PAUSE fragments with their counts.
LegacyCardWriter SummaryCardWriter()
{
    LegacyCardWriter w = CardViewTest::StCardWriter(1440);
    w.SetStart(QDate(2024, 3, 21), QTime(10, 0));
    // With the start at 10:00, minutes 720 to 1259 run from 22:00 to 07:00. They hold 95 to 107,
    // the other minutes 70 to 82, so moving the bounds of day and night moves the table's values.
    // The m % 13 part keeps the minutes of one period from being all alike.
    for (int m = 0; m < 1440; ++m)
        w.Header.MinuteRr[m] = static_cast<uint8_t>((m >= 720 && m < 1260 ? 95 : 70) + m % 13);
    for (int i = 0; i < 8; ++i) {
        // Minutes 30, 200, 370 and so on to 1220, all inside the 1440 of the card. Five fall
        // before 22:00 and three in the night. Each lies in a five-minute slot of its own (6, 40
        // ... 244), whose count goes up by one so that counts and fragments agree.
        const int minute = 30 + 170 * i;
        w.Fragments.push_back(CardViewTest::Fragment(minute, 0x40));
        ++w.Header.Arithm[minute / 5].Count[0];
    }
    return w;
}

// Only the panel's own labels are taken, not those deeper inside. The texts are sorted because the
// children's order need not be that of the layout; the caller sorts its list too. Where a label
// stands is therefore not compared.
QStringList LabelTexts(const QWidget *panel)
{
    QStringList texts;
    for (const QLabel *label : panel->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        texts << label->text();
    texts.sort();
    return texts;
}

// What the "Отчет" page, the printed report's tables and its data accessor
// show against the summary of the card as it is now, day and night included.
void ExpectSummaryOfTheCard(TCardView *view, const std::string &what)
{
    SCOPED_TRACE(what);
    TEcgCard &card = *view->Card();
    TReportSummary fresh;
    // Day and night are counted anew from the card here, not taken from the window. Statistics the
    // window forgot to refresh would otherwise be on both sides of the comparison and go
    // unnoticed.
    BuildReportSummaryTables(card, CalcCircadianStats(card), fresh);
    auto text = [](const QStringList &cells) { return cells.join(QStringLiteral(" | ")).toStdString(); };
    for (int t : {TReportSummary::HrTable, TReportSummary::StTable, TReportSummary::ArithmTable})
        EXPECT_EQ(text(CellsOf(view->Summary().Tables[t])), text(CellsOf(fresh.Tables[t]))) << "summary table " << t;
    EXPECT_EQ(text(ShownCells(view->ReportPage()->HrTable)), text(CellsOf(fresh.Tables[TReportSummary::HrTable])));
    EXPECT_EQ(text(ShownCells(view->ReportPage()->StTable)), text(CellsOf(fresh.Tables[TReportSummary::StTable])));
    QStringList laidOut;
    // The page shows the arrhythmias as separate labels, not as a table, so the expected texts
    // come from laying out the fresh table in the same way.
    for (const TSummaryLabel &l : LayoutArrhythmiaSummary(fresh.Tables[TReportSummary::ArithmTable]).Labels)
        laidOut << l.Text;
    laidOut.sort();
    EXPECT_EQ(text(LabelTexts(view->ReportPage()->ResPanel3Ins)), text(laidOut)) << "the arrhythmia labels";

    // The circadian page and the report tell the same day and night.
    const TCircadianStats &shown = view->CircadianStats();
    const TCircadianPage *page = view->CircadianPage();
    const QStringList hr = CellsOf(view->Summary().Tables[TReportSummary::HrTable]);
    // Seven rows of four cells. The cells of row 1 are read by index below, so a table of another
    // size must stop here. The assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(hr.size(), 7 * 4);
    EXPECT_EQ(hr[1 * 4 + 2], shown.DayPeriodText);
    EXPECT_EQ(hr[1 * 4 + 3], shown.NightPeriodText);
    EXPECT_EQ(view->CardObject()->GetQrsCountDaily(), QString::number(shown.DayQrsCount));
    // The label is searched for the period without its first and last characters: of a text of 13
    // characters, the 11 in the middle must be there.
    EXPECT_TRUE(page->LabelCir1->text().contains(shown.DayPeriodText.mid(1, shown.DayPeriodText.size() - 2)))
        << page->LabelCir1->text().toStdString() << " / " << shown.DayPeriodText.toStdString();
    EXPECT_TRUE(view->CardObject()->GetCircadianIndex().startsWith(shown.CircadianIndexText + " ("));
    EXPECT_TRUE(page->LabelCir6->text().contains("Ci = " + shown.CircadianIndexText));
}

} // namespace

// One window takes all the edits in turn, so each step starts from what the one before left. After
// each, ExpectSummaryOfTheCard compares the shown values with the card; that alone would also pass
// if an edit did nothing, so the steps check besides that a table changed.
TEST(CardViewAfterActions, EveryEditOfASummaryValueRebuildsTheReportAtOnce)
{
    TActionRig rig;
    TCardView *view = rig.Open(SummaryCardWriter(), QStringLiteral("after_summary.ecg"));
    view->show();
    // The page is shown and its events are handled before the bar's place on it is read below.
    view->ShowCircadianTab();
    QApplication::processEvents();
    ExpectSummaryOfTheCard(view, "opened");
    QStringList shown = CellsOf(view->Summary().Tables[TReportSummary::HrTable]);
    // Compares with the table of the previous call and then keeps the present one, so every call
    // answers for the edits since the last. Calling it twice for one edit would give false the
    // second time.
    auto hrTableChanged = [&] {
        const QStringList now = CellsOf(view->Summary().Tables[TReportSummary::HrTable]);
        const bool changed = now != shown;
        shown = now;
        return changed;
    };

    // A click on the day/night bar, then Shift+Right three times.
    TCircadianPage *page = view->CircadianPage();
    const TGraphArea bar = page->BarAreas()[DnBar];
    ASSERT_GT(bar.Width, 200);
    // Minute 300 of 1440 is 15:00 on this card. On a bar 720 wide that is 150 from its left edge.
    // The width is multiplied first, since 300 / 1440 in whole numbers is 0.
    const QPoint at(bar.Left + bar.Width * 300 / 1440, bar.Top + bar.Height / 2);
    WidgetTest::Press(page->TimeBox, at);
    WidgetTest::Release(page->TimeBox, at);
    ASSERT_EQ(page->ActivePeriodBound(), 1);
    const int clicked = view->GetMarkedPeriodBegin();
    ASSERT_LT(clicked, 720);
    ExpectSummaryOfTheCard(view, "a click on the bar");
    EXPECT_TRUE(hrTableChanged());
    page->TimeBox->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(page->TimeBox, Qt::Key_Right, Qt::ShiftModifier);
    // Three presses move the bound by 30 minutes together, counted from where the click put it,
    // not from a fixed time.
    ASSERT_EQ(view->GetMarkedPeriodBegin(), clicked + 30);
    ExpectSummaryOfTheCard(view, "Shift+Right three times");
    EXPECT_TRUE(hrTableChanged());

    // "Поменять период День <-> Ночь" from the menu.
    page->PopupCircadeMenuPopup();
    // Triggered directly, with no menu on the screen; the menu's popup handler is called by hand
    // before it.
    page->MenuItem20->trigger();
    ASSERT_TRUE(view->IsMarkedPeriodDay());
    ExpectSummaryOfTheCard(view, "day and night swapped");
    EXPECT_TRUE(hrTableChanged());

    // A fragment given another type from the fragments page's menu.
    view->ShowFragmentsTab();
    view->SelectFragment(7);
    view->FragmentsPage()->PopupMenuFragPopup();
    ASSERT_TRUE(view->FragmentsPage()->NChangeFragType->isEnabled());
    // Kept from before the change: a fragment's type shows in the arrhythmia table, which
    // hrTableChanged does not look at.
    const QStringList arrhythmias = CellsOf(view->Summary().Tables[TReportSummary::ArithmTable]);
    // Types are numbered from 1 and the menu's items from 0, so type 4 is item 3.
    view->FragmentsPage()->ChangeTypeItems[4 - 1]->trigger(); // SVPB
    ExpectSummaryOfTheCard(view, "fragment type");
    EXPECT_NE(CellsOf(view->Summary().Tables[TReportSummary::ArithmTable]), arrhythmias);

    // The patient dialog with the exam starting an hour later.
    TActionRig::Answering<TPacientInfoEditForm>(
        [](TPacientInfoEditForm *form) {
            form->DateTimePickerBeginTime->setTime(QTime(11, 0));
            form->ButtonSave->click();
        },
        [view] { view->InfoPage()->ButtonChangeInfo->click(); });
    // Only the start time was edited, yet the summary must follow, and the heart rate table with
    // it.
    ExpectSummaryOfTheCard(view, "patient dialog");
    EXPECT_TRUE(hrTableChanged());
}

TEST(CardViewAfterActions, StThresholdsDialogYesRecountsTheStHourTable)
{
    TActionRig rig;
    TCardView *view = rig.Open(CardViewTest::StCardWriter(150), QStringLiteral("after_thresholds.ecg"));
    TEcgCard *card = view->Card();
    // The table and the card agree before anything is changed, so a difference found later comes
    // from the dialog.
    ASSERT_EQ(ShownRows(view->StHourList()), RowsOf(CardFilling::StHourRows(*card)));
    const QList<QStringList> before = ShownRows(view->StHourList());

    view->ShowStTab();
    // Both thresholds down to 0 mV: every minute counts below or above.
    TActionRig::Answering<TSTEdgeLevelForm>(
        [](TSTEdgeLevelForm *form) {
            // The two fields are moved towards each other, and five presses bring both to the same
            // level. The card keeps levels with 128 standing for 0 mV, which is what the checks
            // after the dialog expect of both thresholds.
            for (int i = 0; i < 5; ++i) {
                QTest::keyClick(form->Edit1, Qt::Key_Down);
                QTest::keyClick(form->Edit2, Qt::Key_Up);
            }
            EXPECT_EQ(form->Edit1->text(), TSTEdgeLevelForm::ValueText(128, 20));
            form->ButtonOk->click();
        },
        [view] { view->StPage()->STLevelsButton->click(); });
    EXPECT_EQ(card->GetStRiseThreshold(), 128);
    EXPECT_EQ(card->GetStDropThreshold(), 128);
    // The trends read the threshold from the page's data, so the card having the new value is not
    // enough.
    EXPECT_EQ(view->StPage()->Data().RiseThreshold, 128) << "the trends' bands";

    const QList<QStringList> after = ShownRows(view->StHourList());
    EXPECT_EQ(after, RowsOf(CardFilling::StHourRows(*card))) << "the hour table counts against the new thresholds";
    // The equality above would hold as well if neither the card nor the table had taken the
    // thresholds; the table must also differ from the one before.
    EXPECT_NE(after, before);

    // "Отмена" changes nothing.
    TActionRig::Answering<TSTEdgeLevelForm>(
        [](TSTEdgeLevelForm *form) {
            // A step is made first, so that the cancel has a change to drop.
            QTest::keyClick(form->Edit1, Qt::Key_Up);
            form->ButtonCancel->click();
        },
        [view] { view->StPage()->STLevelsButton->click(); });
    EXPECT_EQ(card->GetStRiseThreshold(), 128);
    EXPECT_EQ(ShownRows(view->StHourList()), after);
}

TEST(CardViewAfterActions, AveragedStPanelFollowsEveryCursorMove)
{
    TActionRig rig;
    TCardView *view = rig.Open(CardViewTest::StCardWriter(90), QStringLiteral("after_cursor.ecg"));
    view->ShowStTab();
    TStPage *st = view->StPage();
    ASSERT_TRUE(st->CheckBoxAverageSt->isEnabled());
    st->CheckBoxAverageSt->setChecked(true);
    TAverageStPanel *panel = st->AverageStPanel;
    ASSERT_TRUE(panel->isVisible());

    // The minute each of the two views painted last.
    struct TPaintedMinute : QObject {
        // The filter sees a paint event before the widget does and notes the scene's minute at
        // that moment. Looking at the scene alone would not show that a view was repainted. Each
        // view has its own filter, so one left with the old minute is found.
        TAverageStPanel *Panel = nullptr;
        // No paint seen yet; minute 0 is a real cursor position and cannot stand for that.
        int Minute = -1;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                Minute = Panel->Scene().CurrentMinute;
            // The event is passed on, so the view still paints itself.
            return false;
        }
    } current, list;
    current.Panel = list.Panel = panel;
    panel->AverageStCurrent->installEventFilter(&current);
    panel->AverageStList->installEventFilter(&list);
    // Both views must have painted the starting minute before the cursor moves, which also proves
    // that the filters see the paints.
    ASSERT_TRUE(TestWait::WaitFor([&] { return current.Minute == 0 && list.Minute == 0; }));

    THrPage *hr = view->HrPage();
    auto cursor = [hr] { return hr->View().HrCursorMinute; };
    // Paints come later through the event loop, so the minute is waited for and not read at once.
    // A view that never repaints fails after the time limit.
    auto shows = [&](int minute) {
        return TestWait::WaitFor([&] { return current.Minute == minute && list.Minute == minute; }, 3000);
    };

    const TGraphArea &graph = hr->View().HrTrendAreas[HrGraph];
    const int zoom = hr->View().HrZoom;
    // One minute takes `zoom` pixels, so 40 * zoom is 40 minutes into the visible part: 80 pixels
    // at a zoom of 2. The cursor's minute counts from the card's start, hence HrFirstMinute is
    // added in the check.
    WidgetTest::Press(hr->PaintBoxHSS, QPoint(graph.Left + 40 * zoom, graph.Top + 5));
    WidgetTest::Release(hr->PaintBoxHSS, QPoint(graph.Left + 40 * zoom, graph.Top + 5));
    ASSERT_EQ(cursor(), 40 + hr->View().HrFirstMinute);
    EXPECT_TRUE(shows(cursor())) << "a click on the trend; painted " << current.Minute << ", " << list.Minute;

    hr->PaintBoxHSS->setFocus();
    const int clicked = cursor();
    QTest::keyClick(hr->PaintBoxHSS, Qt::Key_Right);
    ASSERT_EQ(cursor(), clicked + 1);
    EXPECT_TRUE(shows(cursor())) << "an arrow key";

    QAction *minSt1 = nullptr;
    for (QAction *a : st->FindMenu->actions())
        if (a->text() == QStringLiteral("Минимум ST1"))
            minSt1 = a;
    ASSERT_NE(minSt1, nullptr);
    const int found = FindStMinute(st->Data(), TStFind::Min1);
    // If the cursor already stood there, shows() would be satisfied by the earlier paint and the
    // menu item would prove nothing.
    ASSERT_NE(found, cursor()) << "the card's lowest ST1 lies elsewhere";
    minSt1->trigger();
    ASSERT_EQ(cursor(), found);
    EXPECT_TRUE(shows(found)) << "Найти → Минимум ST1";
}

TEST(CardViewAfterActions, RecomputedLevelsReachTheReportSummary)
{
    TActionRig rig;
    // A three-hour night card without fragments.
    LegacyCardWriter night(180, QDate(2024, 3, 21), QTime(23, 30));
    night.Siblings = CardViewTest::StCardWriter(180).Siblings;
    TCardView *view = rig.Open(night, QStringLiteral("after_recalc.ecg"));
    TEcgCard *card = view->Card();
    ASSERT_TRUE(view->HasStComplexes());
    const QStringList before = CellsOf(view->Summary().Tables[TReportSummary::StTable]);
    ASSERT_EQ(ShownCells(view->ReportPage()->StTable), before);

    // The doctor moves the isoelectric point with the arrow keys and presses "R".
    view->ShowStTab();
    view->StPage()->CheckBoxAverageSt->setChecked(true);
    TAverageStPanel *panel = view->StPage()->AverageStPanel;
    panel->AverageStCurrent->setFocus();
    // The isoelectric point is the one held without any click, so the arrow keys below move it and
    // no other.
    ASSERT_EQ(panel->GrabbedPoint, AverageSt::GrabIso);
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(panel->AverageStCurrent, Qt::Key_Left);
    ASSERT_EQ(card->GetStBaselinePoint(), 11);
    // The levels are recomputed only by the button. Until then the table must keep its old values,
    // though the card already has the new point.
    EXPECT_EQ(CellsOf(view->Summary().Tables[TReportSummary::StTable]), before) << "moving a point only repaints";
    panel->SpeedButton7b->click();

    TReportSummary fresh;
    // The window's own day and night will do here, since this test edits neither; only the ST
    // levels can make the fresh table differ.
    BuildReportSummaryTables(*card, view->CircadianStats(), fresh);
    const QStringList after = CellsOf(fresh.Tables[TReportSummary::StTable]);
    // Without a real change in the extremes, a summary that was never rebuilt would pass the
    // checks below.
    ASSERT_NE(after, before) << "the new points give other extremes";
    EXPECT_EQ(CellsOf(view->Summary().Tables[TReportSummary::StTable]), after) << "what the printed report reads";
    EXPECT_EQ(ShownCells(view->ReportPage()->StTable), after) << "the \"Отчет\" page";
    EXPECT_EQ(ShownRows(view->StHourList()), RowsOf(CardFilling::StHourRows(*card))) << "the \"Таблица ST\" page";
}

TEST(CardViewAfterActions, CancelOnCloseKeepsTheConclusionEditorOpen)
{
    TActionRig rig;
    TCardView *view = rig.Open(CardViewTest::StCardWriter(30), QStringLiteral("after_close.ecg"));
    TConclusionPage *page = view->ConclusionPage();
    view->ShowReportEditor();
    // A QPointer becomes null when its object is destroyed, so the test can ask after each close
    // whether this very editor is still alive.
    QPointer<TReportEditForm> editor = page->ReportEditor;
    ASSERT_TRUE(editor);
    // The text is typed into the editor alone and is not handed over to the card, so the question
    // on closing must take the editor's text into account.
    editor->Memo1->insertPlainText(QStringLiteral("Ритм синусовый."));

    rig.Answer = AppMessageBox::mrCancel;
    view->close();
    QApplication::processEvents();
    // Exactly one question: the open editor must not bring up a second box of its own.
    EXPECT_EQ(rig.Boxes, QStringList{"Сохранить изменения в карте?"});
    EXPECT_TRUE(view->isVisible());
    ASSERT_TRUE(editor) << "\"Отмена\" keeps the editor";
    EXPECT_TRUE(editor->isVisible());
    // The page still points to the same editor and has not replaced it with a new one.
    EXPECT_EQ(page->ReportEditor, editor);
    EXPECT_FALSE(page->ReportEdit->isEnabled()) << "the editor still holds the text";
    EXPECT_EQ(editor->Memo1->toPlainText(), QStringLiteral("Ритм синусовый."));
    EXPECT_TRUE(view->IsModified());

    // "Нет" closes both and drops the text.
    rig.Answer = AppMessageBox::mrNo;
    view->close();
    QApplication::processEvents();
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(editor);
    // Read from the file by a separate card object, since the closed window's card says nothing of
    // what was written. LoadCard returns 0 when it succeeds.
    TEcgCard saved;
    ASSERT_EQ(saved.LoadCard(rig.Path, false), 0);
    EXPECT_EQ(saved.GetReportText(), QString());
}

TEST(CardViewAfterActions, EmptyPatientNumbersStayEmptyAfterReopening)
{
    TActionRig rig;
    LegacyCardWriter w = CardViewTest::StCardWriter(30);
    // All three numbers start filled, so emptying two of them is a real edit, while the age, left
    // alone, shows that the others did not take it with them.
    LegacyCardWriter::SetText(w.Header.Age, sizeof w.Header.Age, QStringLiteral("54"));
    LegacyCardWriter::SetText(w.Header.Height, sizeof w.Header.Height, QStringLiteral("178"));
    LegacyCardWriter::SetText(w.Header.Weight, sizeof w.Header.Weight, QStringLiteral("81"));
    TCardView *view = rig.Open(w, QStringLiteral("after_numbers.ecg"));
    // Goes through rig.View, not `view`, because each Reopen replaces the window; the same lambda
    // then clicks in whichever one is open now.
    auto changeInfo = [&rig](std::function<void(TPacientInfoEditForm *)> answer) {
        TActionRig::Answering<TPacientInfoEditForm>(std::move(answer),
                                                    [&rig] { rig.View->InfoPage()->ButtonChangeInfo->click(); });
    };
    changeInfo([](TPacientInfoEditForm *form) {
        EXPECT_EQ(form->EditPatientWeight->text(), "81");
        form->EditPatientWeight->SetText(QString());
        form->EditPatientHeight->SetText(QString());
        form->ButtonSave->click();
        // The dialog closed by its own save. Had it refused the empty fields it would still be
        // visible here, and Answering would then reject it and lose the edit.
        EXPECT_FALSE(form->isVisible());
    });
    // Reopen drops the window and reads the file, so the edit has to be saved first.
    ASSERT_TRUE(view->SaveCardChanges());

    view = rig.Reopen();
    EXPECT_EQ(view->InfoPage()->EditPatientWeight->text(), QString());
    EXPECT_EQ(view->InfoPage()->EditPatientHeight->text(), QString());
    EXPECT_EQ(view->InfoPage()->EditPatientAge->text(), "54");
    changeInfo([](TPacientInfoEditForm *form) {
        EXPECT_EQ(form->EditPatientWeight->text(), QString()) << "read back empty, not as 0";
        EXPECT_EQ(form->EditPatientHeight->text(), QString());
        EXPECT_EQ(form->EditPatientAge->text(), "54");
        // A change in another field sends the empty numbers through the dialog and the file once
        // more, this time as values read back and not just cleared.
        form->EditPatientName->setText(QStringLiteral("Пётр Ёлкин"));
        form->ButtonSave->click();
        EXPECT_FALSE(form->isVisible()) << "an empty field is accepted";
    });
    EXPECT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join('\n').toStdString();
    EXPECT_EQ(view->GetPatientName(), QStringLiteral("Пётр Ёлкин"));
    // Asked of the card itself, as an empty field on the page could also hide a stored 0.
    EXPECT_EQ(view->Card()->GetInfoValue(QStringLiteral("Вес_кг")), QString());
    ASSERT_TRUE(view->SaveCardChanges());

    // A value typed later is kept as typed.
    view = rig.Reopen();
    changeInfo([](TPacientInfoEditForm *form) {
        form->EditPatientWeight->SetText(QStringLiteral("79"));
        form->ButtonSave->click();
    });
    ASSERT_TRUE(view->SaveCardChanges());
    view = rig.Reopen();
    // Read back from the file after a third save: having been empty through two saves does not
    // stop the field from taking a number.
    EXPECT_EQ(view->InfoPage()->EditPatientWeight->text(), "79");
}
