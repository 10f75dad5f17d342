// The intervals page's own scroll bars, beat-strip panel and hints: bars
// page by a tenth of their range, the beat-strip bar drives the cursor, and
// the RR graph's hint names the interval under the mouse.
#include "TestApp.h"
#include "cardview/IntervalsPage.h"
#include "cardview/RrNavigation.h"
#include "cardview/RrPainter.h"
#include "Common/ConfigFileFormat.h"
#include "Common/GraphControlUnit.h"
#include "Common/RepeatButtonUnit.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// As the first base of the rig, this runs before the rig's members are built. The page member is a
// widget, and Qt needs the application object before any widget; a call in the rig's constructor
// body would come too late.
struct TAppFirst {
    TAppFirst() { TestApp::EnsureApp(); }
};

// Builds a shown page on synthetic data. The rate minutes are independent of the intervals: 5000
// intervals of 800 ms last under 67 minutes, yet a test can ask for 1000 minutes so that both
// graphs have something to scroll.
struct TPageRig : TAppFirst {
    TIntervalsPage Page{nullptr};
    TRrGraphData Rr;

    // `count` intervals of `ms` from 09:30, `minutes` per-minute rates, beat
    // templates when `templates` is set.
    TPageRig(int count, int ms, int minutes, bool templates)
    {
        Page.resize(900, 700);
        TIntervalsGraphData graph;
        Rr.StartHour = 9;
        Rr.StartMinute = 30;
        for (int i = 0; i < count; ++i) {
            // Times are offsets from the start clock, not clock times, and Millisecond holds the
            // whole remainder of the minute, seconds included. Interval 76 at 800 ms gives t =
            // 60800: hour 0, minute 1, millisecond 800.
            const long long t = static_cast<long long>(i) * ms;
            TRRInterval r;
            r.Code = 1;
            r.RR = ms;
            r.Hour = static_cast<int>(t / 3600000);
            r.Minute = static_cast<int>(t / 60000 % 60);
            r.Millisecond = static_cast<int>(t % 60000);
            Rr.Intervals.push_back(r);
            graph.RrMinutes.push_back(r.Hour * 60 + r.Minute);
        }
        graph.MinuteHr.assign(static_cast<size_t>(minutes), 75);
        // The templates' content does not matter here; their presence is what makes the beat strip
        // appear.
        if (templates)
            Rr.Templates.resize(2);
        // Turns a minute into an interval index; with 800 ms, minute 1 gives 75, the interval that
        // starts at exactly 60000 ms.
        Page.SetData(graph, Rr, [ms](int m) { return m * 60000 / ms; });
        // The tests read isVisible() and laid-out sizes, so the page has to be shown and its
        // pending events handled first.
        Page.show();
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(IntervalsPage, ScrollBarsPageByATenthOfTheirRange)
{
    TPageRig rig(5000, 800, 1000, false);
    TIntervalsPage &page = rig.Page;
    const TRrNavigator &nav = page.Navigator();
    const int minutesShown = nav.IntGraphWidth / nav.HrZoom;
    ASSERT_LT(minutesShown, 1000);
    ASSERT_TRUE(page.ScrollBarInt->isVisible());
    EXPECT_EQ(page.ScrollBarInt->maximum(), 1000 - minutesShown);
    EXPECT_EQ(page.ScrollBarInt->pageStep(), minutesShown);
    // The page step equals the visible minutes, but the move expected is a tenth of the bar's
    // maximum, 999 / 10 = 99, so Qt's default paging would fail here.
    page.ScrollBarInt->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(nav.IntFirstMinute, 999 / 10);

    ASSERT_TRUE(page.ScrollBarRR->isVisible());
    EXPECT_EQ(page.ScrollBarRR->pageStep(), nav.GetVisibleRrCount());
    page.ScrollBarRR->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(nav.RrFirstVisible, 4999 / 10);
    page.ScrollBarRR->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(nav.RrFirstVisible, 0);
    page.ScrollBarRR->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(nav.RrFirstVisible, 1);

    // Without beat templates the beat strip and its bar stay away.
    EXPECT_FALSE(page.PanelRRGroups->isVisible());
}

TEST(IntervalsPage, BeatStripBarMovesTheCursorAndFollowsIt)
{
    TPageRig rig(3000, 1000, 50, true);
    TIntervalsPage &page = rig.Page;
    ASSERT_TRUE(page.PanelRRGroups->isVisible());
    EXPECT_EQ(page.ScrollBarRRGroups->maximum(), 2999);
    EXPECT_FALSE(page.Navigator().RrCursorMode);
    page.ScrollBarRRGroups->setValue(1234);
    EXPECT_EQ(page.Navigator().CurrentRr, 1234);
    EXPECT_TRUE(page.Navigator().RrCursorMode) << "a moved bar shows the cursor";
    page.SetCurrentRrInterval(200);
    EXPECT_EQ(page.ScrollBarRRGroups->value(), 200);
    // A key on the intervals graph moves the cursor without showing it,
    // unless the beat strip's bar moves with it.
    int right = Qt::Key_Right;
    int escape = Qt::Key_Escape;
    // Escape clears the cursor mode that the bar switched on above; otherwise the check after the
    // Right key would pass without proving anything.
    page.PaintBoxRR->OnKeyDown(page.PaintBoxRR, escape, Qt::NoModifier);
    EXPECT_FALSE(page.Navigator().RrCursorMode);
    page.PaintBoxInt->OnKeyDown(page.PaintBoxInt, right, Qt::NoModifier);
    EXPECT_EQ(page.Navigator().CurrentRr, 201);
    EXPECT_TRUE(page.Navigator().RrCursorMode);
    page.SetCurrentRrInterval(200);
    page.ScrollBarRRGroups->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(page.Navigator().CurrentRr, 200 + 2999 / 10);

    // The tool column: line width, vertical zoom, and the jump that waits for
    // a raw recording.
    EXPECT_EQ(page.Panel3->geometry(), QRect(0, 0, 36, page.PaintBoxRRGroups->height()));
    EXPECT_EQ(page.PaintBoxRRGroups->x(), 40);
    EXPECT_EQ(page.RepeatButton2a->geometry(), QRect(5, 28, 24, 20));
    EXPECT_EQ(page.SpeedButtonRRtoFullECG->geometry(), QRect(5, 72, 24, 20));
    EXPECT_FALSE(page.SpeedButtonRRtoFullECG->isEnabled());
    // One list keeps the order of both kinds of request; line widths are stored negated to tell
    // them from zooms.
    std::vector<int> asked;
    page.OnSetVZoom = [&](int z) { asked.push_back(z); };
    page.OnSetLineWidth = [&](int t) { asked.push_back(-t); };
    // A request alone leaves the page's view as it is: zoom 2 gives 4, then still 1 rather than 2.
    // Only SetBeatStripView changes the base, after which width 2 asks for 1 and zoom 8 for 4.
    page.RepeatButton2a->OnClick(page.RepeatButton2a);
    page.RepeatButton3a->OnClick(page.RepeatButton3a);
    page.SpeedButton1a->click();
    page.SetBeatStripView(2, 8);
    page.SpeedButton1a->click();
    page.RepeatButton3a->OnClick(page.RepeatButton3a);
    EXPECT_EQ(asked, (std::vector<int>{4, 1, -2, -1, 4}));
}

TEST(IntervalsPage, GraphMenuAndKeysAskTheWindowForTheSharedZoom)
{
    TPageRig rig(5000, 800, 1000, false);
    TIntervalsPage &page = rig.Page;
    std::vector<int> zooms;
    bool bars = false, full = false;
    page.OnSetHrZoom = [&](int z) { zooms.push_back(z); };
    page.OnSetBarsMode = [&](bool on) { bars = on; };
    page.OnSetFullLevelMode = [&](bool on) { full = on; };
    QMenu *zoom = page.PopupMenuInt->actions().first()->menu();
    ASSERT_EQ(zoom->actions().size(), 5);
    zoom->actions().at(2)->trigger(); // "4x"
    page.N42->trigger();
    page.N43->trigger();
    EXPECT_EQ(zooms, std::vector<int>{4});
    EXPECT_TRUE(bars);
    EXPECT_TRUE(full);

    // The window answers with the trend's new view; the graph keeps its middle.
    const TRrNavigator &nav = page.Navigator();
    page.ScrollBarInt->setValue(100);
    // Navigator() returns a reference to live state, so the old span and first minute must be read
    // before HrViewChanged alters them.
    const int oldShown = nav.IntGraphWidth / nav.HrZoom, oldFirst = nav.IntFirstMinute;
    page.HrViewChanged(4, true, false, true);
    EXPECT_EQ(nav.HrZoom, 4);
    EXPECT_EQ(nav.IntFirstMinute, oldShown / 2 + oldFirst - (nav.IntGraphWidth / 4) / 2);
    EXPECT_EQ(page.ScrollBarInt->pageStep(), nav.IntGraphWidth / 4);
    // The check marks are read only after the popup handler has run.
    page.PopupMenuIntPopup();
    EXPECT_TRUE(zoom->actions().at(2)->isChecked());
    EXPECT_FALSE(zoom->actions().at(0)->isChecked());
    EXPECT_TRUE(page.N42->isChecked());
    EXPECT_FALSE(page.N43->isChecked());

    int plus = Qt::Key_Plus;
    page.PaintBoxInt->OnKeyDown(page.PaintBoxInt, plus, Qt::NoModifier);
    EXPECT_EQ(zooms.back(), 8);
}

TEST(IntervalsPage, RrGraphHintNamesTheIntervalUnderTheMouse)
{
    TPageRig rig(5000, 800, 1000, false);
    TIntervalsPage &page = rig.Page;
    TConfigFile &config = GlobalConfig();
    // The configuration is shared by the whole process, so the old value is put back at the end.
    // The checks in between are all EXPECTs, which do not leave the test early.
    const bool saved = config.ShowGraphHints;
    config.ShowGraphHints = true;
    const TRrNavigator &nav = page.Navigator();
    // Interval 76 starts 60.8 s after 09:30.
    const int x = nav.RrGraphLeft + 76;
    const int y = 10;
    // The rate is 60000 / 800 = 75, and the 0.8 s left over is cut off, giving 00 seconds.
    EXPECT_EQ(page.RrGraphHintAt(x, y), QStringLiteral("RR = 800 мсек (ЧСС = 75)\nВремя = 9ч 31м 00с"));
    EXPECT_EQ(page.RrGraphHintAt(2, y), QStringLiteral("Длительность RR, мсек"));
    page.SetCurrentRrInterval(5);
    EXPECT_EQ(page.RrGraphHintAt(x, y), QString()) << "no hint while the cursor shows";
    config.ShowGraphHints = saved;

    TRrGraphData d = rig.Rr;
    // A zero interval has no rate, so the hint drops that part. Interval 3 starts at 2.4 s, shown
    // as 02.
    d.Intervals[3].RR = 0;
    EXPECT_EQ(RrPaint::IntervalHint(d, 3), QStringLiteral("RR = 0 мсек\nВремя = 9ч 30м 02с"));
    EXPECT_EQ(RrPaint::IntervalHint(d, 5000), QString());
    EXPECT_EQ(RrPaint::IntervalHint(d, -1), QString());
}

TEST(RrNavigation, HeartRateZoomKeepsTheIntervalsGraphMiddle)
{
    TRrNavigator nav;
    nav.RrMinutes.assign(10, 0);
    nav.MinuteCount = 1000;
    nav.IntGraphWidth = 200;
    nav.IntFirstMinute = 300;
    nav.SetHrZoom(4);
    // 200 minutes were visible, so the middle is 300 + 100 = 400; at zoom 4 only 50 fit, and 400 -
    // 25 = 375.
    EXPECT_EQ(nav.IntFirstMinute, 375);
    nav.SetHrZoom(1);
    EXPECT_EQ(nav.IntFirstMinute, 300);
    nav.IntFirstMinute = 0;
    // 200 / 16 gives 12 whole minutes, half of which is 6, so the first minute becomes 100 - 6 =
    // 94.
    nav.SetHrZoom(16);
    EXPECT_EQ(nav.IntFirstMinute, 94) << "the middle minute 100 stays in the middle";
}
