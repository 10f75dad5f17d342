// The signal and bell tabs of the card window and the Korotkoff editor,
// driven on a card whose measurements carry recorded signals: what follows a
// row selection, channel choice and zoom coupling, the mouse on the bell and
// in the editor, and colours at computed pixels.
#include "PresSignalCard.h"
#include "PresViewCard.h"
#include "TestApp.h"

#include "Common/AppMessageBox.h"
#include "Common/ModalRunner.h"
#include "Common/StringGridUnit.h"
#include "bpdata/PresCardDocument.h"
#include "bpdata/PresExam.h"
#include "bpdialogs/KorSignalValueEditFormUnit.h"
#include "bpview/PresBellPage.h"
#include "bpview/PresExamTablePage.h"
#include "bpview/PresSignalChart.h"
#include "bpview/PresSignalPage.h"
#include "bpview/PressureViewFormUnit.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cmath>

using namespace PresSignalCard;

namespace {

// The zoom rectangles and drags below use fixed pixels such as (300, 100) to (500, 300), which
// must fall inside this size. Charts that get mouse events are resized to it for the same reason.
const QSize kRenderSize(900, 400);

// Delivers one mouse event at mid height of the widget, so callers choose just the column. A move
// carries the button as held even if no press came before it, which lets a test check that a page
// tracks its own drag state.
void SendMouse(QWidget *w, QEvent::Type type, int x, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF pos(x, w->height() / 2);
    // Follows Qt's convention: on release the button is named as the cause but no longer counts as
    // held, while on a move it is held and names no cause.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                  Qt::NoModifier);
    // sendEvent runs the handlers before it returns and does not take ownership, so the event can
    // live on the stack and the caller can check results at once.
    QApplication::sendEvent(w, &e);
}

// Rounds to a whole column. The result holds for the chart's present size and axis range, so it
// must be taken after the resize and replot and again after a zoom.
int KeyPixel(const TChartLineSeries *s, double key)
{
    return int(std::lround(s->KeyToPixel(key)));
}

// Opens a fresh card window for each test and keeps shortcuts to its two pages. Signals and Bell
// are raw pointers obtained from View, so they must not be used once View is reset.
class SignalPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the window opens, so that a message box raised while loading is
        // answered with No instead of waiting for a user.
        Previous = AppMessageBox::SetHook([](const AppMessageBox::TRequest &) { return int(AppMessageBox::mrNo); });
        View = OpenWindow(Path);
        // If this fails, gtest skips the test body but still runs TearDown, so TearDown has to
        // cope with Signals and Bell being null.
        ASSERT_FALSE(View->IsLoadFailed());
        View->show();
        Signals = View->SignalPage();
        Bell = View->BellPage();
    }
    void TearDown() override
    {
        // The window goes first, while the message hook can still answer a question raised on
        // closing. Clearing the modal hook afterwards matters for the test whose hook captures a
        // local variable by reference.
        View.reset();
        ModalRunner::SetHook({});
        AppMessageBox::SetHook(Previous);
    }
    // Moves the grid to the row and then calls the click handler directly, so the pages refresh
    // without a real click. The index serves as grid row here and as record index in Record(), so
    // the two orders must agree.
    void Select(int index)
    {
        View->ExamTablePage()->StringGridExam()->SetRow(index);
        View->StringGridExamClick();
    }
    // Returns the live record of the open card, not a copy: a test can alter it before an edit and
    // read the editor's result from it afterwards. The index is not checked.
    TAdExamRecord &Record(int index) const { return *View->Card()->RecordList[size_t(index)]; }

    QString Path;
    std::unique_ptr<TPressureViewForm> View;
    TPresSignalPage *Signals = nullptr;
    TPresBellPage *Bell = nullptr;
    AppMessageBox::THook Previous;
};

} // namespace

// The expected counts come from the card's shape: 14 steps, the first without an envelope point,
// leave 13 bell points. Bell indexes are therefore one behind step numbers, and envelope point 0
// is step 1.
TEST_F(SignalPages, AMeasurementWithSignalsShowsChartsBellAndSteps)
{
    Select(kFullIndex);
    const TAdDataRecord &d = Record(kFullIndex).Data;
    EXPECT_EQ(Signals->Master.Panel->currentWidget(), Signals->Master.Chart);
    EXPECT_EQ(Signals->Slave.Panel->currentWidget(), Signals->Slave.Chart);
    EXPECT_EQ(Signals->SignalMasterChannel, astPressure);
    EXPECT_EQ(Signals->SignalSlaveChannel, astPulsation);
    EXPECT_EQ(Signals->Master.Series.Graph1->Count(), int(d.Pressure.size()));
    // Step 0 has no envelope point: its two marks are blank steps.
    EXPECT_EQ(Signals->Master.Series.BlankSteps->Count(), 2);
    // Steps 1 to 13 give 26 marks; with the two blank ones that makes the 28 marks of 14 steps.
    EXPECT_EQ(Signals->Master.Series.Marks->Count(), 2 * (kSteps - 1));
    EXPECT_GT(Signals->Master.Series.Peaks->Count(), 0);
    EXPECT_GT(Signals->Master.Series.Bases->Count(), 0);
    ASSERT_EQ(Signals->Master.Series.LevelSad->Count(), 1);
    // 128 is the level on the pressure chart, whereas the record's Korotkoff SAD is 130, so taking
    // the value from the wrong method would fail here.
    EXPECT_EQ(Signals->Master.Series.LevelSad->Point(0).Y, 128);
    EXPECT_EQ(Signals->Master.Series.LevelDad->Point(0).Y, 84);
    EXPECT_EQ(Signals->Slave.Series.LevelSad->Count(), 0); // pulsations have no levels
    for (TPresSignalPage::TChartSide *side : {&Signals->Master, &Signals->Slave}) {
        // Both sides offer the same channel list, and astEcg2 is the one code expected to be
        // disabled. The code is streamed so that a failure names the channel.
        for (int code = 0; code < AdSignalTypeCount; ++code)
            EXPECT_EQ(side->Items[size_t(code)]->isEnabled(), code != astEcg2) << code;
        // isVisibleTo asks whether the button would show if the page were shown, so the answer
        // does not depend on which tab is in front.
        EXPECT_FALSE(side->ButtonKorEdit->isVisibleTo(Signals)); // neither shows the tones
    }

    EXPECT_EQ(Bell->PanelBell->currentWidget(), Bell->ChartBell);
    EXPECT_EQ(Bell->SeriesBellGraph->Count(), kSteps - 1);
    EXPECT_EQ(Bell->CurrentBellStep, 0);
    ASSERT_EQ(Bell->SeriesBellCurr->Count(), 1);
    // The bell is plotted over cuff pressure, so the marker stands at 165 mmHg, one step of 10
    // below the first step's 175.
    EXPECT_DOUBLE_EQ(Bell->SeriesBellCurr->Arrow(0).X0, StepPressure(1));
    EXPECT_EQ(Bell->SeriesBellLevelSad->Point(0).X, 128);
    // Envelope point 0 belongs to step 1; the next chart shows step 2.
    EXPECT_EQ(Bell->PanelBellStepGraph->currentWidget(), Bell->ChartBellStep);
    EXPECT_EQ(Bell->PanelBellStepNextGraph->currentWidget(), Bell->ChartBellStepNext);
    // The step chart is widened by one second on either side of the step; the next step's chart is
    // checked at its other end.
    EXPECT_NEAR(Bell->ChartBellStep->AxisMinimum(Bell->ChartBellStep->xAxis), StepBegin(1) - 1, 1e-9);
    EXPECT_NEAR(Bell->ChartBellStepNext->AxisMaximum(Bell->ChartBellStepNext->xAxis), StepEnd(2) + 1, 1e-9);
    // Every step mark in the window is drawn, bases and peaks in red.
    EXPECT_GE(Bell->SeriesBellStep.Marks->Count(), 2);
    ASSERT_GT(Bell->SeriesBellStep.Peaks->Count(), 0);
    EXPECT_EQ(Bell->SeriesBellStep.Bases->Point(0).Color, QColor(255, 0, 0));

    // The last step has no next one.
    Bell->SelectBellStep(kSteps - 2);
    // Index kSteps - 2 is 12, the last of the 13 envelope points and thus step 13, after which
    // there is nothing to show.
    EXPECT_EQ(Bell->PanelBellStepNextGraph->currentWidget(), Bell->PanelBellStepNextStub);
    EXPECT_EQ(Bell->PanelBellStepNextStub->text(), QStringLiteral("Данные отсутствуют"));
}

TEST_F(SignalPages, ChannelsFallBackAndRecordsWithoutSignalsShowStubs)
{
    Select(kFullIndex);
    // Picks channels that the next selected record lacks, so that the fallback below has something
    // to replace.
    Signals->Master.Items[astEcg1]->trigger();
    Signals->Slave.Items[astKorotkoff]->trigger();
    EXPECT_EQ(Signals->Master.Series.Graph1->Count(), int(Record(kFullIndex).Data.Ecg1.size()));
    EXPECT_TRUE(Signals->Slave.ButtonKorEdit->isVisibleTo(Signals));
    // The bell page keeps a channel choice of its own, apart from the two sides of the signal
    // page, and it has to fall back separately.
    Bell->ToolBellItems[astAccel]->trigger();
    EXPECT_GT(Bell->SeriesBellStep.Graph3->Count(), 0);

    // ECG, tones and acceleration are missing here, so each chart returns to its starting channel.
    // The edit button has to disappear together with the tones.
    Select(kPressureOnlyIndex);
    EXPECT_EQ(Signals->SignalMasterChannel, astPressure);
    EXPECT_EQ(Signals->SignalSlaveChannel, astPulsation);
    EXPECT_EQ(Bell->BellStepChannel, astPressure);
    EXPECT_FALSE(Signals->Slave.ButtonKorEdit->isVisibleTo(Signals));
    for (int code : {astEcg1, astKorotkoff, astAccel, astBattery})
        EXPECT_FALSE(Signals->Master.Items[size_t(code)]->isEnabled()) << code;

    Select(kNoSignalIndex);
    for (TPresSignalPage::TChartSide *side : {&Signals->Master, &Signals->Slave}) {
        EXPECT_EQ(side->Panel->currentWidget(), side->Stub);
        EXPECT_EQ(side->Stub->text(), QStringLiteral("Данные отсутствуют"));
        EXPECT_FALSE(side->ButtonKorEdit->isVisibleTo(Signals));
        for (QAction *item : side->Items)
            EXPECT_FALSE(item->isEnabled());
    }
    // The bell and its step chart have separate stubs, because a bell can exist without recorded
    // signals, as the older recorder's test shows.
    EXPECT_EQ(Bell->PanelBell->currentWidget(), Bell->PanelBellStub);
    EXPECT_EQ(Bell->PanelBellStub->text(), QStringLiteral("Колокол отсутствует"));
    EXPECT_EQ(Bell->PanelBellStepGraph->currentWidget(), Bell->PanelBellStepStub);

    // A failed measurement: envelope drawn, no level lines anywhere.
    Select(kFailedIndex);
    EXPECT_EQ(Bell->PanelBell->currentWidget(), Bell->ChartBell);
    // Levels are drawn from the results, and both methods failed in this record, so there is no
    // SAD to place although the envelope itself exists.
    EXPECT_EQ(Bell->SeriesBellLevelSad->Count(), 0);
    EXPECT_EQ(Signals->Master.Series.LevelSad->Count(), 0);
}

TEST_F(SignalPages, TimeAxesMoveTogether)
{
    Select(kFullIndex);
    TSignalChart *master = Signals->Master.Chart;
    TSignalChart *slave = Signals->Slave.Chart;
    // Rendering gives both charts a layout of known size, on which the pixel-based zoom and scroll
    // below depend.
    master->RenderImage(kRenderSize);
    slave->RenderImage(kRenderSize);
    // A zoom on the lower chart moves the upper chart's time axis.
    slave->ZoomToPixels(QRect(QPoint(300, 100), QPoint(500, 300)));
    const double lo = slave->BottomMinimum(), hi = slave->BottomMaximum();
    // The recording lasts over 30 s and the rectangle covers 200 of fewer than 900 plot pixels, so
    // the window comes out well under 20 s.
    EXPECT_LT(hi - lo, 20);
    EXPECT_DOUBLE_EQ(master->BottomMinimum(), lo);
    EXPECT_DOUBLE_EQ(master->BottomMaximum(), hi);
    // A new channel above keeps the lower chart's time window.
    Signals->Master.Items[astKorotkoff]->trigger();
    EXPECT_DOUBLE_EQ(master->BottomMinimum(), lo);
    EXPECT_DOUBLE_EQ(master->BottomMaximum(), hi);
    // Scrolling the upper chart moves the lower one.
    master->ScrollByPixels(-50, 0);
    // A negative shift pulls the content to the left, which brings later times into view and
    // raises the minimum.
    EXPECT_GT(master->BottomMinimum(), lo);
    EXPECT_DOUBLE_EQ(slave->BottomMinimum(), master->BottomMinimum());

    // Undo: automatic everywhere, except that a battery chart returns to
    // 0 .. BatteryAxisMax (largest sample 3100).
    Signals->Slave.Items[astBattery]->trigger();
    EXPECT_EQ(Signals->BatteryAxisMax, 3800);
    // Zooms again with the battery channel on the lower chart, so that the undo has a changed
    // value axis to restore there.
    slave->ZoomToPixels(QRect(QPoint(300, 100), QPoint(500, 300)));
    // Emitted on the upper chart alone; the handler has to reset the lower one too.
    emit master->UndoZoomed();
    EXPECT_TRUE(master->IsLeftAutomatic() && master->IsBottomAutomatic());
    EXPECT_FALSE(slave->IsLeftAutomatic());
    EXPECT_TRUE(slave->IsBottomAutomatic());
    // An axis set to automatic takes its new range when the axes are updated, so this must precede
    // reading the limits.
    slave->UpdateAutomaticAxes();
    EXPECT_DOUBLE_EQ(slave->AxisMinimum(slave->yAxis), 0);
    EXPECT_DOUBLE_EQ(slave->AxisMaximum(slave->yAxis), 3800);
    EXPECT_DOUBLE_EQ(slave->BottomMinimum(), 0);
}

TEST_F(SignalPages, MouseDragsOnTheChartsZoomAndUndo)
{
    Select(kFullIndex);
    TSignalChart *master = Signals->Master.Chart;
    // Mouse positions are translated through the current layout, so the chart needs its final size
    // and a replot before the first press.
    master->resize(kRenderSize);
    master->replot();
    const double wholeLo = master->BottomMinimum(), wholeHi = master->BottomMaximum();
    SendMouse(master, QEvent::MouseButtonPress, 300);
    // Built by hand because SendMouse stays at mid height, and a zoom rectangle needs vertical
    // extent too. The press was at (300, 200), so the drag runs down and to the right to (500,
    // 300).
    QMouseEvent move(QEvent::MouseMove, QPointF(500, 300), master->mapToGlobal(QPointF(500, 300)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(master, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(500, 300), master->mapToGlobal(QPointF(500, 300)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(master, &release);
    EXPECT_GT(master->BottomMinimum(), wholeLo);
    EXPECT_DOUBLE_EQ(Signals->Slave.Chart->BottomMaximum(), master->BottomMaximum());
    // Dragging back to the upper left undoes it.
    SendMouse(master, QEvent::MouseButtonPress, 500);
    // Both events lie at mid height, so the leftward direction from 500 to 300 is enough to count
    // as undo, with no upward travel and no move event in between.
    SendMouse(master, QEvent::MouseButtonRelease, 300);
    master->UpdateAutomaticAxes();
    EXPECT_DOUBLE_EQ(master->BottomMinimum(), wholeLo);
    EXPECT_DOUBLE_EQ(master->BottomMaximum(), wholeHi);
}

TEST_F(SignalPages, ColoursAtComputedPixels)
{
    Select(kFullIndex);
    // Pulsations: black inside a step, light grey before the first one.
    TSignalChart *slave = Signals->Slave.Chart;
    const QImage pulses = slave->RenderImage(kRenderSize);
    const TChartLineSeries *graph = Signals->Slave.Series.Graph1;
    // Turns seconds into a sample index, so 2.0 s is sample 100 at 50 Hz, and reads the pixel
    // where that sample was drawn. It suits series at kRate but not the 200 Hz tones, and the
    // image must be rendered first because ToPixel uses that layout.
    auto colourOfSample = [&](const QImage &img, const TChartLineSeries *s, double t) {
        const int i = int(std::lround(t * kRate));
        const QPoint p = s->ToPixel(s->Point(i).X, s->Point(i).Y);
        return QColor(img.pixel(p));
    };
    // Step 5 starts at 15 s, so this sample lies well within it. The grey one at 2.0 s precedes
    // the first step, which starts at 5 s.
    EXPECT_EQ(colourOfSample(pulses, graph, StepBegin(5) + 0.4), QColor(0, 0, 0));
    EXPECT_EQ(colourOfSample(pulses, graph, 2.0), QColor(224, 224, 224));

    // The SAD level line is red along its row, drawn below the signal.
    TSignalChart *master = Signals->Master.Chart;
    const QImage pressure = master->RenderImage(kRenderSize);
    const TChartLineSeries *sad = Signals->Master.Series.LevelSad;
    // Just the row is needed, so the time passed to ToPixel is arbitrary.
    const int row = sad->ToPixel(0, sad->Point(0).Y).y();
    const QRect plot = master->PlotRect();
    int red = 0;
    for (int x = plot.left(); x <= plot.right(); ++x)
        red += QColor(pressure.pixel(x, row)) == QColor(255, 0, 0);
    // A fifth of the width is enough, since the signal is painted over the line and hides parts of
    // it.
    EXPECT_GT(red, plot.width() / 5);

    // The bell marker's column.
    Bell->SelectBellStep(4);
    const QImage bell = Bell->ChartBell->RenderImage(kRenderSize);
    const int column = KeyPixel(Bell->SeriesBellGraph, Bell->SeriesBellGraph->Point(4).X);
    const QRect bellPlot = Bell->ChartBell->PlotRect();
    int green = 0;
    // The marker may land one column beside the rounded position, so the best of three
    // neighbouring columns counts.
    for (int x = column - 1; x <= column + 1; ++x) {
        int n = 0;
        for (int y = bellPlot.top(); y <= bellPlot.bottom(); ++y)
            n += QColor(bell.pixel(x, y)) == QColor(96, 255, 96);
        green = std::max(green, n);
    }
    EXPECT_GT(green, bellPlot.height() / 2);
    // The marker colour has full green, so this pixel six columns to the right shows that the
    // marker is narrow. A white pixel would fail as well, so the check also relies on what the
    // plot shows there.
    EXPECT_EQ(QColor(bell.pixel(column + 6, (bellPlot.top() + bellPlot.bottom()) / 2)).green() == 255, false);
}

TEST_F(SignalPages, DraggingOverTheBellWalksTheMarker)
{
    Select(kFullIndex);
    TSignalPlotChart *chart = Bell->ChartBell;
    chart->resize(kRenderSize);
    chart->replot();
    const TChartLineSeries *graph = Bell->SeriesBellGraph;
    // The press alone selects the point under it and starts the drag; no move is needed.
    SendMouse(chart, QEvent::MouseButtonPress, KeyPixel(graph, graph->Point(2).X));
    EXPECT_TRUE(Bell->BellDragging);
    EXPECT_EQ(Bell->CurrentBellStep, 2);
    // The jump from 4 to 7 shows that the marker goes straight to the point under the mouse
    // instead of advancing one step per event.
    for (int step : {3, 4, 7}) {
        // One pixel off the point's column: the step must still be found, and the marker must snap
        // to the point's own pressure, not to the mouse.
        SendMouse(chart, QEvent::MouseMove, KeyPixel(graph, graph->Point(step).X) + 1);
        EXPECT_EQ(Bell->CurrentBellStep, step);
        EXPECT_DOUBLE_EQ(Bell->SeriesBellCurr->Arrow(0).X0, graph->Point(step).X);
    }
    // Released at column 0, far from the marker. The later check for step 7 shows that the release
    // position does not move it.
    SendMouse(chart, QEvent::MouseButtonRelease, 0);
    EXPECT_FALSE(Bell->BellDragging);
    // SendMouse still reports the left button as held here, so the marker stays put only because
    // the page has ended its drag.
    SendMouse(chart, QEvent::MouseMove, KeyPixel(graph, graph->Point(1).X));
    EXPECT_EQ(Bell->CurrentBellStep, 7);
    // Other buttons do nothing.
    SendMouse(chart, QEvent::MouseButtonPress, KeyPixel(graph, graph->Point(1).X), Qt::RightButton);
    EXPECT_EQ(Bell->CurrentBellStep, 7);
    EXPECT_FALSE(Bell->BellDragging);
}

TEST_F(SignalPages, KorotkoffEditorSetsSadAndDad)
{
    Select(kFullIndex);
    const TAdExamRecord &record = Record(kFullIndex);
    // The form lives on the stack and is gone before TearDown resets View, whose card owns the
    // record it points to. The record is passed as const, so dragging changes just the form's own
    // values.
    TKorSignalValueEditForm editor(View.get(), &record);
    editor.show();
    // Both charts get the same size because columns computed on the pressure chart are used for
    // mouse events on the tone chart.
    editor.ChartSignMaster->resize(kRenderSize);
    editor.ChartSignSlave->resize(kRenderSize);
    editor.ChartSignMaster->replot();
    editor.ChartSignSlave->replot();
    // The cuff starts and ends near 0: nothing to save yet.
    EXPECT_EQ(editor.SadValue, int(record.Data.Pressure.front()));
    EXPECT_EQ(editor.DadValue, int(record.Data.Pressure.back()));
    EXPECT_FALSE(editor.PNGButtonSave->isEnabled());
    // The DAD marker starts at the end of the recording, its sample count divided by the rate;
    // 1700 samples, for example, would be 34 s.
    EXPECT_DOUBLE_EQ(editor.SeriesSignSlaveCurrDad->Arrow(0).X0, double(record.Data.Pressure.size()) / kRate);

    const TChartLineSeries *pressure = editor.SeriesSignMaster.Graph1;
    auto pixelAt = [&](double t) { return KeyPixel(pressure, t); };
    // A press halfway between the markers takes SAD.
    const int half = (pixelAt(0) + KeyPixel(pressure, editor.SeriesSignMasterCurrDad->Arrow(0).X0)) / 2;
    SendMouse(editor.ChartSignMaster, QEvent::MouseButtonPress, half);
    // DragMarker is 0 while SAD is being dragged and 1 for DAD.
    EXPECT_EQ(editor.DragMarker, 0);
    // Dragged to step 4 (135 mmHg) on the tone chart: the pressure comes
    // from the pressure chart under the same column.
    SendMouse(editor.ChartSignMaster, QEvent::MouseButtonRelease, half);
    const int sadX = pixelAt(StepBegin(4) + 0.3);
    // The column at 1 s is closer to the SAD marker than to DAD, which still stands at the end of
    // the recording.
    SendMouse(editor.ChartSignSlave, QEvent::MouseButtonPress, pixelAt(1.0));
    EXPECT_EQ(editor.DragMarker, 0);
    SendMouse(editor.ChartSignSlave, QEvent::MouseMove, sadX);
    SendMouse(editor.ChartSignSlave, QEvent::MouseButtonRelease, sadX);
    EXPECT_EQ(editor.SadValue, int(editor.GetPressureAtX(sadX)));
    // Pulses ride on the step's pressure, hence the tolerance. At 4 mmHg it stays below half the
    // 10 mmHg spacing, so a neighbouring step cannot pass.
    EXPECT_NEAR(editor.SadValue, StepPressure(4), 4);
    EXPECT_TRUE(editor.PNGButtonSave->isEnabled());
    EXPECT_DOUBLE_EQ(editor.SeriesSignMasterCurrSad->Arrow(0).X0, editor.SeriesSignSlaveCurrSad->Arrow(0).X0);

    // DAD to step 9 (85 mmHg), then onto the SAD column: equal disables.
    const int dadX = pixelAt(StepBegin(9) + 0.3);
    // Half a second after the last step lies next to the DAD marker, so this press takes DAD.
    SendMouse(editor.ChartSignMaster, QEvent::MouseButtonPress, pixelAt(StepEnd(kSteps - 1) + 0.5));
    EXPECT_EQ(editor.DragMarker, 1);
    SendMouse(editor.ChartSignMaster, QEvent::MouseMove, dadX);
    EXPECT_NEAR(editor.DadValue, StepPressure(9), 4);
    EXPECT_TRUE(editor.PNGButtonSave->isEnabled());
    // The same column yields the same pressure for both values. Saving needs SAD and DAD to
    // differ, so the button goes off again.
    SendMouse(editor.ChartSignMaster, QEvent::MouseMove, sadX);
    EXPECT_EQ(editor.DadValue, editor.SadValue);
    EXPECT_FALSE(editor.PNGButtonSave->isEnabled());
    SendMouse(editor.ChartSignMaster, QEvent::MouseButtonRelease, sadX);
    EXPECT_FALSE(editor.MasterDragging);
    // The level lines show the record's Korotkoff values.
    ASSERT_EQ(editor.SeriesSignMaster.LevelSad->Count(), 1);
    EXPECT_EQ(editor.SeriesSignMaster.LevelSad->Point(0).Y, 130);
}

// With the correction on, the user edits corrected values while the record holds uncorrected ones,
// so the offset has to be taken off on saving. The editor is run twice, first cancelled and then
// accepted.
TEST_F(SignalPages, EditorResultIsStoredWithoutTheCorrection)
{
    Select(kFullIndex);
    TAdExamRecord &record = Record(kFullIndex);
    // These direct writes to the record do not mark the card as modified, which the check after
    // the cancelled edit relies on.
    record.Data.KorCorrection = 1;
    record.Data.KorSadOffset = 5;
    record.Data.KorDadOffset = 0;
    // The edit button appears on a side that shows the tones, so the channel must be chosen before
    // the click.
    Signals->Slave.Items[astKorotkoff]->trigger();
    ASSERT_TRUE(Signals->Slave.ButtonKorEdit->isVisibleTo(Signals));
    bool cancel = true;
    // The hook stands in for the modal loop, and its return value is the dialog's result.
    // Capturing cancel by reference lets one hook play both outcomes; any other dialog is
    // rejected.
    ModalRunner::SetHook([&cancel](QDialog &dialog) {
        auto *editor = qobject_cast<TKorSignalValueEditForm *>(&dialog);
        if (!editor)
            return int(QDialog::Rejected);
        editor->SadValue = 140;
        editor->DadValue = 90;
        return int(cancel ? QDialog::Rejected : QDialog::Accepted);
    });
    Signals->Slave.ButtonKorEdit->click();
    EXPECT_EQ(record.Data.KorSad, 130);
    EXPECT_FALSE(View->IsCardModified());

    cancel = false;
    Signals->Slave.ButtonKorEdit->click();
    // 140 from the editor less the SAD offset of 5 is stored as 135. The DAD offset is 0, so 90 is
    // stored unchanged.
    EXPECT_EQ(record.Data.KorSad, 135);
    EXPECT_EQ(record.Data.KorDad, 90);
    // Reading back through the correction gives 135 + 5 = 140, the value that was entered, while
    // SourceData keeps the original 130.
    EXPECT_EQ(KorSadC(record.Data), 140);
    EXPECT_EQ(record.SourceData.KorSad, 130);
    EXPECT_TRUE(View->IsCardModified());
}

// Runs without the fixture because it needs another card, so it installs and restores the message
// hook itself.
TEST(SignalPagesOlderRecorder, BellWithLabelledPointsAndNoSteps)
{
    const AppMessageBox::THook previous =
        AppMessageBox::SetHook([](const AppMessageBox::TRequest &) { return int(AppMessageBox::mrNo); });
    BpCardBuilder card = BpCardBuilder::Kx40Card();
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 30));
    card.Records.push_back(BpCardBuilder::Measurement(start)); // cuff steps 160/10, 150/40, 140/90
    BpRecord failed = BpCardBuilder::Measurement(start.addSecs(1800));
    // The error is set in both the working and the source copy of the results, so the record
    // counts as failed in either.
    failed.Data.Error = failed.Source.Error = 3;
    card.Records.push_back(failed);
    QString path;
    std::unique_ptr<TPressureViewForm> view = PresViewCard::OpenWindow(card, path);
    ASSERT_FALSE(view->IsLoadFailed());
    TPresBellPage *bell = view->BellPage();
    view->ExamTablePage()->StringGridExam()->SetRow(0);
    view->StringGridExamClick();
    EXPECT_EQ(bell->PanelBell->currentWidget(), bell->ChartBell);
    // Three cuff steps make three points. In the labels checked next, 45 is half of the largest
    // pulsation 90; between 150/40 and 140/90 it is reached at 150 - 10 * 5 / 50 = 149.
    EXPECT_EQ(bell->SeriesBellGraph->Count(), 3);
    // The mean at the largest pulsation; 75 % is never crossed below it.
    EXPECT_EQ(bell->BellPointLabels, (std::vector<QString>{QStringLiteral("140 (90)"), QStringLiteral("149 (45)")}));
    // The axes fit the data exactly: pulsation up to its largest value, pressure from the lowest
    // cuff step to the highest.
    EXPECT_DOUBLE_EQ(bell->ChartBell->AxisMaximum(bell->ChartBell->yAxis), 90);
    EXPECT_DOUBLE_EQ(bell->ChartBell->AxisMinimum(bell->ChartBell->xAxis), 140);
    EXPECT_DOUBLE_EQ(bell->ChartBell->AxisMaximum(bell->ChartBell->xAxis), 160);
    EXPECT_EQ(bell->CurrentBellStep, 0);
    // This recorder stores cuff steps but no signals, so the bell is drawn while the step charts
    // and the signal page show stubs.
    EXPECT_EQ(bell->PanelBellStepGraph->currentWidget(), bell->PanelBellStepStub);
    EXPECT_EQ(bell->PanelBellStepNextGraph->currentWidget(), bell->PanelBellStepNextStub);
    EXPECT_EQ(view->SignalPage()->Master.Panel->currentWidget(), view->SignalPage()->Master.Stub);
    // A failed older-recorder measurement has no bell.
    view->ExamTablePage()->StringGridExam()->SetRow(1);
    view->StringGridExamClick();
    EXPECT_EQ(bell->PanelBell->currentWidget(), bell->PanelBellStub);
    EXPECT_EQ(bell->CurrentBellStep, 0); // kept behind the stub
    // The window is destroyed before the hook is restored, so that a question raised on closing
    // still gets an answer.
    view.reset();
    AppMessageBox::SetHook(previous);
}
