// Every dialog of the program gets the title-bar buttons its form stands for:
// the close button alone, or none for the wait window, the print-label
// dialog and the progress windows that end by themselves. Checked on each
// dialog class as the program makes it, and on the program's message box.
#include "TestApp.h"
#include "WaitFor.h"

#include "Common/AboutUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/ConfigFileFormat.h"
#include "Common/MailDialogUnit.h"
#include "Common/MailSetupDialogUnit.h"
#include "Common/MessageFormUnit.h"
#include "Common/SampleFormsUnit.h"
#include "bpdata/AdExamRecord.h"
#include "bpdata/PresExam.h"
#include "bpstats/PresValueList.h"
#include "bpdialogs/ExamTableSelectColsFormUnit.h"
#include "bpdialogs/KorSignalValueEditFormUnit.h"
#include "bpdialogs/PresAnalyseParamEditFormUnit.h"
#include "bpdialogs/PresAutoReportFormUnit.h"
#include "bpdialogs/PresEventEditFormUnit.h"
#include "bpdialogs/PresVerifyMeasureEditFormUnit.h"
#include "bplink/DevAdSearchFormUnit.h"
#include "bplink/RegAdFormUnit.h"
#include "bplink/SelectCardFormUnit.h"
#include "cardview/PacientInfoEditUnit.h"
#include "cardview/STEdgeLevelUnit.h"
#include "ecglink/DevicesSearchFormUnit.h"
#include "ecglink/LinkClock.h"
#include "ecglink/RawFileCopyFormUnit.h"
#include "ecglink/ReadCardFromFlashFormUnit.h"
#include "ecglink/WaitProbaFormUnit.h"
#include "ecglink/WaitReadFormUnit.h"
#include "fullecg/MiniEcgSelectLeadFormUnit.h"
#include "fullecg/RawNewFragmentDialogUnit.h"
#include "platform/WindowBorderIcons.h"
#include "shell/ConfigEditFormUnit.h"

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace WindowBorderIcons;

namespace {

// Mask for the title-bar buttons. Comparing under it ignores the window type and other flags that
// differ between dialogs, while a stray minimize, maximize or help button still fails.
const Qt::WindowFlags kAnyButton = Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                                   Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint;

// The buttons a dialog ends with, its flags and its hints agreeing.
void ExpectButtons(QWidget *w, TIcons icons)
{
    // Read before Apply(), so this checks what the dialog's own constructor asked for; the checks
    // after it look at the result of applying that choice.
    EXPECT_EQ(IconsFor(w->windowFlags()), icons);
    Apply(w);
    EXPECT_EQ(w->windowFlags() & kAnyButton,
              icons == TIcons::CloseOnly ? Qt::WindowFlags(Qt::WindowCloseButtonHint) : Qt::WindowFlags());
    // Built from the flags as Apply() left them. The Motif hints are a second statement of the
    // same choice, addressed to the window manager, and must agree with the Qt flags.
    const TMotifHints h = HintsFor(icons, w->windowFlags(), IsResizable(w));
    // Flags tells the window manager which fields of the hints to heed; without the bit for
    // functions, the set of allowed functions would be ignored.
    EXPECT_EQ(h.Flags, MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS);
    // Resizing is masked out because it depends on the dialog and not on its buttons. What remains
    // is move and close for CloseOnly, and move alone for None.
    EXPECT_EQ(h.Functions & ~MWM_FUNC_RESIZE,
              MWM_FUNC_MOVE | (icons == TIcons::CloseOnly ? MWM_FUNC_CLOSE : 0u));
    // A window without buttons may not be resizable either, so here the functions are compared
    // without the mask.
    if (icons == TIcons::None) {
        EXPECT_EQ(h.Functions, MWM_FUNC_MOVE);
    }
}

} // namespace

TEST(DialogBorderIcons, EveryDialogClassGetsItsButtons)
{
    TestApp::EnsureApp();
    // These three are captured by reference in the factories below, so they are declared first and
    // outlive each dialog built from them.
    TConfigFile config;
    TAdExamRecord record;
    TPresExam exam;
    using Make = std::function<QWidget *()>;
    // The table holds factories, not dialogs: a dialog is built when its turn comes, under its own
    // trace, and is gone before the next one. A new dialog class needs a row here to be checked.
    const struct {
        const char *Name;
        Make Create;
        TIcons Icons;
    } dialogs[] = {
        // No buttons: answered with their own buttons or ending by themselves.
        {"TMessageForm (wait)", [] { return new TMessageForm(nullptr); }, TIcons::None},
        {"TRawNewFragmentDialog (print label)", [] { return new TRawNewFragmentDialog(nullptr, nullptr); },
         TIcons::None},
        {"TWaitReadForm", [] { return new TWaitReadForm(nullptr, nullptr); }, TIcons::None},
        {"TWaitProbaForm", [] { return new TWaitProbaForm(nullptr, nullptr); }, TIcons::None},
        {"TDevicesSearchForm", [] { return new TDevicesSearchForm(nullptr, SystemLinkClock()); }, TIcons::None},
        {"TReadCardFromFlashForm", [] { return new TReadCardFromFlashForm(nullptr); }, TIcons::None},
        {"TRawFileCopyForm", [] { return new TRawFileCopyForm(nullptr); }, TIcons::None},
        {"TPresAutoReportForm", [] { return new TPresAutoReportForm(nullptr, TPresValueList(), {}); },
         TIcons::None},
        // Fixed dialog border: the close button alone.
        {"TAboutForm", [] { return new TAboutForm(nullptr); }, TIcons::CloseOnly},
        {"TConfigEditForm (settings)", [&] { return new TConfigEditForm(nullptr, config); }, TIcons::CloseOnly},
        {"TMailForm", [] { return new TMailForm(nullptr); }, TIcons::CloseOnly},
        {"TMailSetupForm", [] { return new TMailSetupForm(nullptr); }, TIcons::CloseOnly},
        {"TSampleEditForm", [] { return new TSampleEditForm(nullptr); }, TIcons::CloseOnly},
        {"TSampleListForm", [] { return new TSampleListForm(nullptr); }, TIcons::CloseOnly},
        {"TPacientInfoEditForm", [] { return new TPacientInfoEditForm(nullptr); }, TIcons::CloseOnly},
        {"TSTEdgeLevelForm", [] { return new TSTEdgeLevelForm(nullptr); }, TIcons::CloseOnly},
        {"TMiniEcgSelectLeadForm", [] { return new TMiniEcgSelectLeadForm(nullptr, 3, 7); }, TIcons::CloseOnly},
        {"TExamTableSelectColsForm", [] { return new TExamTableSelectColsForm(nullptr, QString()); },
         TIcons::CloseOnly},
        {"TKorSignalValueEditForm", [&] { return new TKorSignalValueEditForm(nullptr, &record); },
         TIcons::CloseOnly},
        {"TPresAnalyseParamEditForm", [] { return new TPresAnalyseParamEditForm(nullptr); }, TIcons::CloseOnly},
        {"TPresEventEditForm", [&] { return new TPresEventEditForm(record, nullptr, true); }, TIcons::CloseOnly},
        {"TPresVerifyMeasureEditForm", [&] { return new TPresVerifyMeasureEditForm(nullptr, exam); },
         TIcons::CloseOnly},
        {"TDevAdSearchForm", [] { return new TDevAdSearchForm(nullptr); }, TIcons::CloseOnly},
        {"TRegAdForm (recorder wizard)", [] { return new TRegAdForm(nullptr); }, TIcons::CloseOnly},
        {"TSelectCardForm", [&] { return new TSelectCardForm(nullptr, &config); }, TIcons::CloseOnly},
    };
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.Name);
        // The dialogs are made without a parent, so nothing else would delete them. They are not
        // shown: flags and hints can be read without a window on the screen.
        const std::unique_ptr<QWidget> w(d.Create());
        ExpectButtons(w.get(), d.Icons);
    }
}

TEST(DialogBorderIcons, MessageBoxOffersCloseOnly)
{
    TestApp::EnsureApp();
    // An empty hook takes away any answer set for message boxes, so that ShowInfo() opens the real
    // box. The previous hook is kept to be put back.
    const AppMessageBox::THook old = AppMessageBox::SetHook({});
    bool seen = false;
    Qt::WindowFlags flags;
    // Scheduled before ShowInfo(), which blocks until the box is closed; the timer fires inside
    // the box's own event loop.
    QTimer::singleShot(0, [&] {
        TestWait::WaitFor([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); }, 5000);
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // If no message box turned up within 5000 ms, seen stays false and the ASSERT below
        // reports it.
        if (!box)
            return;
        seen = true;
        // The flags are copied while the box exists, as it may be gone once ShowInfo() returns.
        // The click on its first button is what closes it.
        flags = box->windowFlags();
        box->buttons().first()->click();
    });
    AppMessageBox::ShowInfo(nullptr, QStringLiteral("Текст"));
    // Restored before the ASSERT, which leaves the test on failure and would otherwise pass the
    // empty hook on to later tests.
    AppMessageBox::SetHook(old);
    ASSERT_TRUE(seen);
    EXPECT_EQ(IconsFor(flags), TIcons::CloseOnly);
    EXPECT_EQ(flags & kAnyButton, Qt::WindowFlags(Qt::WindowCloseButtonHint));
}
