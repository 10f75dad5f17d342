// A recording on a share whose server stopped, chosen for the card window's
// full ECG: the open waits behind its progress window, where "Прервать"
// gives it up, and the window answers meanwhile.
#include "shell/MainUnit.h"

#include "cardview/CardViewUnit.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "DeadShare.h"
#include "ProgressWindow.h"
#include "RawRecordingWriter.h"
#include "ShellTestSupport.h"
#include "StalledShare.h"
#include "WaitFor.h"
#include "TestSkip.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace ShellTest;

namespace {
class FullEcgDeadShare : public TMainWindowTest {
};
} // namespace

TEST_F(FullEcgDeadShare, ARecordingThereOpensBehindItsProgressWindow)
{
    const QString card = QDir(Dir).filePath(QStringLiteral("patient.ecg"));
    ASSERT_TRUE(WriteEcgCard(card));
    const QString shared = QDir(Dir).filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared + QStringLiteral("/mn")));
    ASSERT_TRUE(WriteBytes(shared + QStringLiteral("/mn/rec.raw"), RawRecordingWriter::V5File(7, 2, 1000, 900)));
    TSlowShare share(shared, std::chrono::microseconds(0));
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    Start({card});
    TCardView *view = FirstChildWindow<TCardView>(*Form);
    ASSERT_NE(view, nullptr);
    share.Stop();
    const QString recording = share.Path(QStringLiteral("mn/rec.raw"));
    DeadShare::TRescue rescue(share);

    bool aborted = false;
    StalledShare::WhenReady([] { return TestWindows::VisibleProgressWindow() != nullptr; },
                            [&] {
                                aborted = true;
                                QTest::mouseClick(TestWindows::VisibleProgressWindow()->AbortButton(), Qt::LeftButton);
                            },
                            [] {});
    // What the full ECG command does with the path its dialog hands back.
    view->OpenFullEcg(recording, true);
    EXPECT_TRUE(TestWait::WaitFor([&] { return aborted && !TestWindows::VisibleProgressWindow(); }, 20000));
    EXPECT_TRUE(rescue.WindowAnswered());
    EXPECT_TRUE(aborted);
    EXPECT_EQ(view->FullEcg()->View().SampleCount, 0);
    // The looks and the open left waiting go on, and the share can go.
    share.Resume();
    EXPECT_TRUE(TestWait::WaitFor([] { return DeadShare::ThreadsInALookUp() == 0; }));
}
