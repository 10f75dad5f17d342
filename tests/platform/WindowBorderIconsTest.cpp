// Title-bar buttons of dialogs and message boxes: the decision from a
// window's flags, the flags and hints it gives, and (on X11) the hints the
// window manager finds on the window.
#include "ChildProcess.h"
#include "TestApp.h"
#include "platform/ModalStacking.h"
#include "platform/WindowBorderIcons.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QWindow>
#include <gtest/gtest.h>

#include <ostream>

using namespace WindowBorderIcons;

namespace WindowBorderIcons {
// Readable failure output.
void PrintTo(const TMotifHints &h, std::ostream *os)
{
    *os << std::hex << "{flags 0x" << h.Flags << ", functions 0x" << h.Functions << ", decorations 0x"
        << h.Decorations << "}" << std::dec;
}
} // namespace WindowBorderIcons

namespace {

// The flags Qt gives a plain dialog and a message box.
const Qt::WindowFlags kPlainDialog = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                     Qt::WindowCloseButtonHint;
const Qt::WindowFlags kMessageBox = kPlainDialog | Qt::MSWindowsFixedSizeDialogHint;

// Mask that cuts a set of flags down to its title-bar buttons, so comparisons ignore the window
// type, the title and the stacking hints.
const Qt::WindowFlags kAnyButton = Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                                   Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint;

} // namespace

// Runs each row through IconsFor, then HintsFor and FlagsFor with the result. It needs no window:
// the functions work on plain flags, so a new kind of window is covered by adding a row.
TEST(WindowBorderIcons, DecisionFlagsAndHintsForEachKindOfWindow)
{
    // Motif hints carry a mask saying which of their fields count; with both bits set, a zero in
    // Decorations means no decorations rather than "not told".
    const uint32_t both = MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS;
    const struct {
        const char *Name;
        Qt::WindowFlags Flags;
        // Set by hand and handed to HintsFor, since flags alone don't tell a window's size limits.
        // It matters for CloseOnly: the plain dialog (true) gets MWM_FUNC_RESIZE and
        // MWM_DECOR_RESIZEH, the message box (false) neither.
        bool Resizable;
        TIcons Icons;
        TMotifHints Hints;
    } cases[] = {
        {"plain dialog", kPlainDialog, true, TIcons::CloseOnly,
         {both, MWM_FUNC_MOVE | MWM_FUNC_RESIZE | MWM_FUNC_CLOSE,
          MWM_DECOR_BORDER | MWM_DECOR_TITLE | MWM_DECOR_MENU | MWM_DECOR_RESIZEH}},
        {"message box", kMessageBox, false, TIcons::CloseOnly,
         {both, MWM_FUNC_MOVE | MWM_FUNC_CLOSE, MWM_DECOR_BORDER | MWM_DECOR_TITLE | MWM_DECOR_MENU}},
        {"dialog asking for every button",
         kPlainDialog | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
             Qt::WindowContextHelpButtonHint,
         false, TIcons::CloseOnly,
         {both, MWM_FUNC_MOVE | MWM_FUNC_CLOSE, MWM_DECOR_BORDER | MWM_DECOR_TITLE | MWM_DECOR_MENU}},
        {"customised dialog with close",
         Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowCloseButtonHint,
         false, TIcons::CloseOnly,
         {both, MWM_FUNC_MOVE | MWM_FUNC_CLOSE, MWM_DECOR_BORDER | MWM_DECOR_TITLE | MWM_DECOR_MENU}},
        {"title without buttons (print label, progress)",
         Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint, false,
         TIcons::None, {both, MWM_FUNC_MOVE, MWM_DECOR_BORDER | MWM_DECOR_TITLE}},
        // Sized by the program: no resizing (and so no maximising) either.
        {"title without buttons, resizable", Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint, true,
         TIcons::None, {both, MWM_FUNC_MOVE, MWM_DECOR_BORDER | MWM_DECOR_TITLE}},
        {"wait window (no caption)", Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint, true,
         TIcons::None, {both, MWM_FUNC_MOVE, MWM_DECOR_BORDER}},
        {"frameless dialog", Qt::Dialog | Qt::FramelessWindowHint, true, TIcons::None, {both, MWM_FUNC_MOVE, 0}},
        {"main or card window", Qt::Window | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint, true, TIcons::Own, {}},
        {"tool window", Qt::Tool | Qt::WindowStaysOnTopHint, true, TIcons::Own, {}},
        {"popup", Qt::Popup, false, TIcons::Own, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TIcons icons = IconsFor(c.Flags);
        EXPECT_EQ(icons, c.Icons);
        EXPECT_EQ(HintsFor(icons, c.Flags, c.Resizable), c.Hints);
        const Qt::WindowFlags flags = FlagsFor(c.Flags, icons);
        // Own means the window keeps the flags it came with. The checks below would fail for it,
        // as the main window's flags have no CustomizeWindowHint.
        if (icons == TIcons::Own) {
            EXPECT_EQ(flags, c.Flags);
            continue;
        }
        // The flags ask Qt for the same buttons, and decide the same again.
        EXPECT_EQ(flags & Qt::WindowType_Mask, c.Flags & Qt::WindowType_Mask);
        // With this hint Qt takes the title-bar flags as given instead of filling in its defaults
        // for a dialog.
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
        // For the dialog asking for every button, four bits of the mask go in and the close bit
        // alone comes out; for None the result is empty.
        EXPECT_EQ(flags & kAnyButton, icons == TIcons::CloseOnly ? Qt::WindowFlags(Qt::WindowCloseButtonHint)
                                                                 : Qt::WindowFlags());
        // Applying the decision must be a fixed point: a window whose flags were already rewritten
        // gets the same icons and the same flags, so repeated handling can't drift.
        EXPECT_EQ(IconsFor(flags), icons);
        EXPECT_EQ(FlagsFor(flags, icons), flags);
        // Other hints stay.
        EXPECT_EQ(flags & (Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
                  c.Flags & (Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint));
        // The wait window and the frameless dialog come without a title hint, so there is nothing
        // to keep for them.
        if (c.Flags.testFlag(Qt::WindowTitleHint)) {
            EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
        }
    }
}

TEST(WindowBorderIcons, ResizableFromTheSizeLimitsAndTheFixedSizeHint)
{
    TestApp::EnsureApp();
    QDialog free;
    EXPECT_TRUE(IsResizable(&free));
    QDialog fixed;
    // Makes the minimum and maximum equal in both directions, which leaves nothing to resize.
    fixed.setFixedSize(300, 200);
    EXPECT_FALSE(IsResizable(&fixed));
    QDialog wide;
    // Fixes the height alone; the width can still change, and one free direction is enough to
    // count as resizable.
    wide.setFixedHeight(200);
    EXPECT_TRUE(IsResizable(&wide));
    // Its size limits are as free as those of the first dialog, so here the hint by itself
    // decides.
    QDialog hinted(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    EXPECT_FALSE(IsResizable(&hinted));
}

TEST(WindowBorderIcons, ShownDialogsCarryTheirFlags)
{
    TestApp::EnsureApp();
    ASSERT_TRUE(IsInstalled());
    QDialog plain;
    QDialog bare(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    for (QDialog *d : {&plain, &bare}) {
        d->resize(200, 100);
        d->show();
        EXPECT_FALSE(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        // The native window exists once show() has created it; the assertion also guards the
        // dereference below.
        ASSERT_TRUE(d->windowHandle());
        // The widget and its QWindow each hold flags; a change that reached just one of them would
        // show here.
        EXPECT_EQ(d->windowHandle()->flags() & kAnyButton, d->windowFlags() & kAnyButton);
    }
    EXPECT_TRUE(plain.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(bare.windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

// The hints on the X11 window. Off-screen the test runs itself again in a
// child on a private X server.
TEST(WindowBorderIcons, HintsOnTheX11WindowSurviveAFlagChange)
{
    TestApp::EnsureApp();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        // The name must stay equal to this test's suite and name, or the child runs something
        // else. In the child the platform is xcb, so it passes this branch and does the real
        // checks.
        const ChildProcess::TResult r =
            ChildProcess::RunTestOnX11(QStringLiteral("WindowBorderIcons.HintsOnTheX11WindowSurviveAFlagChange"));
        EXPECT_TRUE(r.Passed()) << r.Output.toStdString();
        return;
    }
    QDialog plain;
    plain.resize(300, 200);
    QDialog label(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                               Qt::WindowTitleHint);
    QDialog wait(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    QMessageBox box(QMessageBox::Information, QStringLiteral("Инфо"), QStringLiteral("Текст"));
    for (QWidget *w : std::initializer_list<QWidget *>{&plain, &label, &wait, &box}) {
        w->show();
        TMotifHints got;
        ASSERT_TRUE(ReadHints(w, got));
        // The expected value is worked out from the flags and size limits after show(), as the
        // window has them now; the two checks below don't depend on HintsFor.
        EXPECT_EQ(got, HintsFor(IconsFor(w->windowFlags()), w->windowFlags(), IsResizable(w)));
        EXPECT_EQ(got.Flags, MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS);
        // MWM_FUNC_ALL must be absent too: in Motif it turns the other bits into exceptions, so
        // MOVE beside it would forbid moving.
        EXPECT_FALSE(got.Functions & (MWM_FUNC_ALL | MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE));
    }
    TMotifHints got;
    ASSERT_TRUE(ReadHints(&label, got));
    EXPECT_EQ(got.Functions, MWM_FUNC_MOVE);
    ASSERT_TRUE(ReadHints(&box, got));
    EXPECT_EQ(got.Functions, MWM_FUNC_MOVE | MWM_FUNC_CLOSE);

    // The stay-on-top wait window gives up its place under a modal dialog:
    // Qt rewrites the hints from the new flags, the helper puts them back.
    box.hide(); // a message box is modal itself
    ModalStacking::Install();
    QDialog modal;
    modal.setModal(true);
    modal.show();
    // Without this the comparison below could pass on hints that had never been rewritten.
    ASSERT_TRUE(ModalStacking::IsLowered(&wait));
    ASSERT_TRUE(ReadHints(&wait, got));
    // The false for resizable makes no difference with None: the wait window's row in the table
    // above passes true and still expects MWM_FUNC_MOVE and MWM_DECOR_BORDER alone.
    EXPECT_EQ(got, HintsFor(TIcons::None, wait.windowFlags(), false));
    modal.hide();
    // Hiding the modal dialog gives the wait window its place back, a second change of flags,
    // after which the hints must hold once more.
    ASSERT_FALSE(ModalStacking::IsLowered(&wait));
    ASSERT_TRUE(ReadHints(&wait, got));
    EXPECT_EQ(got, HintsFor(TIcons::None, wait.windowFlags(), false));
}
