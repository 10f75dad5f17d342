/*
 * Drives a button that repeats its click while held, using simulated mouse events, and checks its
 * timing, its loss of the mouse and its painted face. Most tests build a fresh Rig, press the
 * button and advance the rig's clock by hand, so that repeats fall due at exact times without
 * waiting. The handlers log clicks with the clock's time and count presses and releases, and the
 * tests compare these logs with the button's own state. The mouse grab is shared by the whole
 * application, so it has to be given back before the next case starts.
 */
#include "ManualTimerSource.h"
#include "Common/RepeatButtonUnit.h"
#include "TestApp.h"
#include "WaitFor.h"
#include "WidgetTestUtil.h"

#include <QDialog>
#include <QPainter>
#include <QTimer>
#include <gtest/gtest.h>
#include <vector>

using namespace WidgetTest;

namespace {
// A shown button on a plain window, with a hand-driven clock and a log of its
// events stamped with the clock's time.
struct Rig : AppFirst {
    // The order of the members matters: they are destroyed in reverse, so the window and the
    // button in it go before the clock the button points to. The base is constructed before them
    // all, and a QWidget member needs an application object to exist already.
    ManualTimerSource clock;
    QWidget window;
    // A child of window, which deletes it.
    TRepeatButton *button;
    std::vector<int64_t> clicks;
    int pressedEvents = 0;
    int releasedEvents = 0;

    Rig()
    {
        window.resize(300, 100);
        button = new TRepeatButton(&window, &clock);
        button->move(10, 10);
        button->OnClick = [this](TRepeatButton *) { clicks.push_back(clock.Now()); };
        button->OnPressed = [this](TRepeatButton *) { ++pressedEvents; };
        button->OnReleased = [this](TRepeatButton *) { ++releasedEvents; };
        window.show();
    }
    ~Rig()
    {
        // A test may end while some widget still holds the mouse. This body runs before the
        // members are destroyed, so the grab ends while the button still exists.
        if (QWidget::mouseGrabber())
            QWidget::mouseGrabber()->releaseMouse();
    }
};
} // namespace

TEST(RepeatButton, DefaultsAndHoldTiming)
{
    Rig rig;
    TRepeatButton *b = rig.button;
    EXPECT_EQ(b->size(), QSize(128, 32));
    EXPECT_EQ(b->DelayOne(), 1000);
    EXPECT_EQ(b->DelayTwo(), 250);
    EXPECT_EQ(b->Spacing(), 4);
    EXPECT_EQ(b->Layout(), blGlyphLeft);
    EXPECT_EQ(b->Color(), QColor(0, 0, 0x80));

    // The position is in the button's own coordinates. The press itself clicks at once, before any
    // delay.
    Press(b, QPoint(20, 10));
    EXPECT_TRUE(b->Pressed());
    EXPECT_TRUE(b->Held());
    EXPECT_EQ(QWidget::mouseGrabber(), b);
    rig.clock.Advance(1600);
    // The first repeat comes after both delays, 1000 + 250 = 1250, and the next one 250 later at
    // 1500. The one after that would be due at 1750, past the 1600 reached here.
    EXPECT_EQ(rig.clicks, (std::vector<int64_t>{0, 1250, 1500}));
    EXPECT_EQ(rig.pressedEvents, 1);

    // Releasing adds no click and stops the repeat.
    Release(b, QPoint(20, 10));
    EXPECT_EQ(rig.clicks.size(), 3u);
    EXPECT_EQ(rig.releasedEvents, 1);
    EXPECT_FALSE(b->Pressed());
    EXPECT_FALSE(b->Held());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    // Long enough for many repeats, had a timer been left running.
    rig.clock.Advance(5000);
    EXPECT_EQ(rig.clicks.size(), 3u);
}

TEST(RepeatButton, DraggingOffReleasesAndBackPressesAfresh)
{
    Rig rig;
    TRepeatButton *b = rig.button;
    Press(b, QPoint(20, 10));
    rig.clock.Advance(1300); // one repeat at 1250
    ASSERT_EQ(rig.clicks.size(), 2u);

    // The edge rows and columns count as outside.
    Move(b, QPoint(0, 10));
    // Pressed follows the pointer, while Held lasts as long as the mouse button is down. That is
    // why the two differ here.
    EXPECT_FALSE(b->Pressed());
    EXPECT_TRUE(b->Held());
    EXPECT_EQ(rig.releasedEvents, 1);
    rig.clock.Advance(3000);
    EXPECT_EQ(rig.clicks.size(), 2u) << "no repeat while the pointer is off the button";
    Move(b, QPoint(200, 10));
    // Row 31 is the last of the 32 rows, so this is an edge and still outside.
    Move(b, QPoint(20, 31));
    EXPECT_EQ(rig.releasedEvents, 1) << "moving about outside releases only once";

    const int64_t back = rig.clock.Now();
    // The innermost corner next to the edges: (1, 1) is the first point that counts as inside.
    // Coming back acts like a new press, with a click and an event of its own.
    Move(b, QPoint(1, 1));
    EXPECT_TRUE(b->Pressed());
    EXPECT_EQ(rig.pressedEvents, 2);
    ASSERT_EQ(rig.clicks.size(), 3u);
    EXPECT_EQ(rig.clicks.back(), back);
    // One millisecond short of 1000 + 250, so a repeat that went on with the shorter delay alone
    // would show up here.
    rig.clock.Advance(1249);
    EXPECT_EQ(rig.clicks.size(), 3u) << "the first delay starts again";
    rig.clock.Advance(1);
    EXPECT_EQ(rig.clicks.back(), back + 1250);

    // Releasing the mouse button off the button ends the hold without a click.
    Move(b, QPoint(-5, 10));
    Release(b, QPoint(-5, 10));
    EXPECT_FALSE(b->Held());
    // The second release event came from moving off the button. Letting go of the mouse outside
    // adds no third one.
    EXPECT_EQ(rig.releasedEvents, 2);
    // The four clicks are at 0, 1250, 4300 (the return) and 5550.
    EXPECT_EQ(rig.clicks.size(), 4u);
}

TEST(RepeatButton, OtherButtonsAndVeryLongDelays)
{
    Rig rig;
    TRepeatButton *b = rig.button;
    Press(b, QPoint(20, 10), Qt::RightButton);
    EXPECT_FALSE(b->Pressed());
    EXPECT_FALSE(b->Held());
    rig.clock.Advance(2000);
    Release(b, QPoint(20, 10), Qt::RightButton);
    EXPECT_TRUE(rig.clicks.empty());
    // Neither count can be negative, so a sum of 0 means both are 0.
    EXPECT_EQ(rig.pressedEvents + rig.releasedEvents, 0);

    // Forms that set both delays to 999,999 act once on press and on release.
    b->SetDelayOne(999999);
    b->SetDelayTwo(999999);
    Press(b, QPoint(20, 10));
    // A minute is far short of the first delay of 999,999, so the click of the press stays the
    // only one.
    rig.clock.Advance(60000);
    Release(b, QPoint(20, 10));
    EXPECT_EQ(rig.clicks.size(), 1u);
    EXPECT_EQ(rig.releasedEvents, 1);
}

TEST(RepeatButton, HandlerTakingTheMouseEndsTheHold)
{
    // The cases combine the handler that takes the mouse with the way it is taken. The button must
    // let go in each of them.
    struct Case {
        const char *what;
        bool inClick; // else in OnPressed
        bool modal;   // else another widget grabs the mouse
    };
    for (const Case c : {Case{"grab in OnClick", true, false}, Case{"modal in OnClick", true, true},
                         Case{"grab in OnPressed", false, false},
                         Case{"modal in OnPressed", false, true}}) {
        Rig rig;
        TRepeatButton *b = rig.button;
        QWidget other;
        QDialog box;
        box.setWindowModality(Qt::ApplicationModal);
        auto takeMouse = [&] {
            if (c.modal) {
                box.show();
                // Checked inside the handler, right after show(): the button has to give up the
                // mouse when the modal window blocks it, not when its own handler returns.
                EXPECT_NE(QWidget::mouseGrabber(), b) << c.what << ": the modal window gets the mouse";
            } else {
                other.grabMouse();
            }
        };
        // Lets the mouse be taken once, so a further call of the handler cannot disturb the
        // result.
        bool taken = false;
        auto handler = [&](TRepeatButton *) {
            if (!taken) {
                taken = true;
                takeMouse();
            }
        };
        // This replaces the rig's OnClick, so the lambda has to log the click itself. In the other
        // branch the rig's click log stays in place, but its count of presses is lost.
        if (c.inClick)
            b->OnClick = [&](TRepeatButton *s) {
                rig.clicks.push_back(rig.clock.Now());
                handler(s);
            };
        else
            b->OnPressed = handler;

        // The handler runs within this call, so the hold is already over when Press returns.
        Press(b, QPoint(20, 10));
        EXPECT_FALSE(b->Held()) << c.what;
        EXPECT_FALSE(b->Pressed()) << c.what;
        EXPECT_EQ(rig.releasedEvents, 1) << c.what;
        rig.clock.Advance(3000);
        // At most one and not exactly one: the test leaves open whether the click of the press
        // still follows when OnPressed has lost the mouse.
        EXPECT_LE(rig.clicks.size(), 1u) << c.what << ": no repeating after the mouse was taken";
        if (!c.modal) {
            // In ending its hold the button must not release a grab that now belongs to another
            // widget.
            EXPECT_EQ(QWidget::mouseGrabber(), &other) << c.what << ": the new owner keeps the mouse";
        }
        // The dialog and the grab would otherwise reach into the next case. Both widgets still
        // exist at this point.
        box.hide();
        if (QWidget::mouseGrabber())
            QWidget::mouseGrabber()->releaseMouse();
    }
}

TEST(RepeatButton, ModalWindowDuringRepeatStopsIt)
{
    Rig rig;
    TRepeatButton *b = rig.button;
    QDialog box;
    box.setWindowModality(Qt::ApplicationModal);
    b->OnClick = [&](TRepeatButton *) {
        rig.clicks.push_back(rig.clock.Now());
        // The second click is the first repeat, at 1250, so the dialog opens from within a timer
        // call.
        if (rig.clicks.size() == 2)
            box.show();
    };
    Press(b, QPoint(20, 10));
    rig.clock.Advance(5000);
    // Without the stop, repeats from 1250 to 5000 every 250 would make 17 clicks with the first
    // one.
    EXPECT_EQ(rig.clicks.size(), 2u);
    EXPECT_FALSE(b->Held());
    box.hide();
}

TEST(RepeatButton, FaceLayoutRules)
{
    const QSize button(128, 32), glyph(16, 16), caption(40, 13);
    struct Case {
        TButtonLayout layout;
        QPoint glyphAt, captionAt;
    };
    // Glyph and caption are centred together without counting the spacing: (128 - 16 - 40) / 2 =
    // 36. The second part then starts 4 further on, here at 56. Halves are rounded down, as in (32
    // - 13) / 2 = 9 and (32 - 16 - 13) / 2 = 1.
    const int hx = (128 - 16 - 40) / 2, gv = (32 - 16) / 2, cv = (32 - 13) / 2;
    const int vy = (32 - 16 - 13) / 2;
    for (const Case &c : {
             Case{blGlyphLeft, {hx, gv}, {hx + 16 + 4, cv}},
             Case{blGlyphRight, {hx + 40 + 4, gv}, {hx, cv}},
             Case{blGlyphTop, {(128 - 16) / 2, vy}, {(128 - 40) / 2, vy + 16 + 4}},
             Case{blGlyphBottom, {(128 - 16) / 2, vy + 13 + 4}, {(128 - 40) / 2, vy}},
         }) {
        const auto places = TRepeatButton::FacePlaces(button, glyph, caption, c.layout, 4);
        EXPECT_EQ(places.glyph.topLeft(), c.glyphAt) << c.layout;
        EXPECT_EQ(places.caption.topLeft(), c.captionAt) << c.layout;
    }
    // The glyph right of a 40-pixel caption starts 4 pixels after its end.
    const auto right = TRepeatButton::FacePlaces(button, glyph, caption, blGlyphRight, 4);
    // Written with the width because QRect::right() is left + width - 1, one pixel less than the
    // end meant here.
    EXPECT_EQ(right.glyph.left(), right.caption.left() + 40 + 4);
    // Alone, either part is centred whatever the layout.
    const auto alone = TRepeatButton::FacePlaces(button, glyph, QSize(0, 0), blGlyphRight, 4);
    // (128 - 16) / 2 = 56 and (32 - 16) / 2 = 8. The missing caption adds no spacing.
    EXPECT_EQ(alone.glyph.topLeft(), QPoint(56, 8));
    EXPECT_TRUE(alone.caption.isEmpty());
    const auto text = TRepeatButton::FacePlaces(button, QSize(0, 0), caption, blGlyphTop, 4);
    EXPECT_EQ(text.caption.topLeft(), QPoint(44, 9));
}

TEST(RepeatButton, PaintsFramesAndTransparentGlyph)
{
    Rig rig;
    TRepeatButton *b = rig.button;
    // A red glyph whose bottom-left colour (green) is transparent.
    QImage glyph(16, 16, QImage::Format_RGB32);
    glyph.fill(QColor(255, 0, 0));
    glyph.setPixel(0, 15, qRgb(0, 255, 0));
    // A second pixel of the corner's colour, inside the glyph: the colour is transparent wherever
    // it occurs, not just in the corner.
    glyph.setPixel(5, 5, qRgb(0, 255, 0));
    b->SetGlyph(glyph);
    glyph.fill(Qt::blue); // the button keeps its own copy
    // A null image leaves the glyph as it was: the probes below still find the red one.
    b->SetGlyph(QImage());

    const QRgb white = qRgb(255, 255, 255), gray = qRgb(0x80, 0x80, 0x80), black = qRgb(0, 0, 0),
               face = qRgb(0xF0, 0xF0, 0xF0), red = qRgb(255, 0, 0);
    struct Probe {
        int x, y;
        QRgb c;
    };
    // The glyph stands alone, so it covers (56, 8) to (71, 23). Its green pixels land at (56 + 5,
    // 8 + 5) = (61, 13) and at (56, 23), where the face shows through.
    const QImage up = Render(b);
    for (const Probe &p : std::vector<Probe>{{0, 0, white},
                                             {0, 30, white},
                                             {126, 0, white},
                                             {127, 0, black},
                                             {0, 31, black},
                                             {126, 31, black},
                                             {127, 31, black},
                                             {1, 30, gray},
                                             {125, 30, gray},
                                             {126, 30, gray},
                                             {126, 1, gray},
                                             {1, 29, face},
                                             {20, 16, face},
                                             {56, 8, red},
                                             {71, 23, red},
                                             {61, 13, face},
                                             {56, 23, face},
                                             {55, 8, face}})
        EXPECT_EQ(up.pixel(p.x, p.y), p.c) << "released at " << p.x << "," << p.y;

    // Pressed, the frame colours change sides and the glyph moves one pixel right and down. Its
    // old corner (56, 8) therefore shows the face, and red starts at (57, 9).
    b->SetPressed(true);
    const QImage down = Render(b);
    for (const Probe &p : std::vector<Probe>{{0, 0, black},
                                             {0, 31, black},
                                             {127, 0, black},
                                             {1, 1, gray},
                                             {1, 30, gray},
                                             {126, 1, gray},
                                             {1, 31, white},
                                             {126, 31, white},
                                             {127, 31, white},
                                             {127, 1, white},
                                             {2, 2, face},
                                             {56, 8, face},
                                             {57, 9, red},
                                             {72, 24, red}})
        EXPECT_EQ(down.pixel(p.x, p.y), p.c) << "pressed at " << p.x << "," << p.y;
}

TEST(RepeatButton, ZeroDelaysNeverFire)
{
    // A zero delay stops the timer it sets, on the program's own timers as on
    // the test clock: no first repeat, or no repeats after the first delay.
    struct Case {
        int delayOne, delayTwo;
    };
    // A negative first delay counts as zero. With 10 and 0 the first delay runs out, but the
    // second one never starts a repeat.
    for (const Case c : {Case{0, 250}, Case{10, 0}, Case{-5, 250}}) {
        Rig rig;
        rig.button->SetDelayOne(c.delayOne);
        rig.button->SetDelayTwo(c.delayTwo);
        Press(rig.button, QPoint(20, 10));
        rig.clock.Advance(2000);
        EXPECT_EQ(rig.clicks.size(), 1u) << c.delayOne << "/" << c.delayTwo << " on the test clock";
        Release(rig.button, QPoint(20, 10));

        QWidget window;
        // Without a clock argument the button uses real timers, so the same rule is checked on
        // both sources.
        auto *button = new TRepeatButton(&window); // Qt timers
        int clicks = 0;
        button->OnClick = [&](TRepeatButton *) { ++clicks; };
        button->SetDelayOne(c.delayOne);
        button->SetDelayTwo(c.delayTwo);
        window.show();
        Press(button, QPoint(20, 10));
        // Qt fires timers in the order they fall due: once this one has, a
        // repeat due within 80 ms of the press would have come first.
        bool later = false;
        QTimer::singleShot(80, Qt::PreciseTimer, &window, [&later] { later = true; });
        ASSERT_TRUE(TestWait::WaitFor([&later] { return later; }));
        Release(button, QPoint(20, 10));
        EXPECT_EQ(clicks, 1) << c.delayOne << "/" << c.delayTwo << " on Qt timers";
    }
}
