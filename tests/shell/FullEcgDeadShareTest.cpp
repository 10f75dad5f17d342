// "Карты" → "Полная ЭКГ" with the recording on a share whose server stopped:
// its path typed into the dialog keeps the window answering, the dialog
// hands it back as typed, and the open waits behind its progress window,
// where "Прервать" gives it up.
#include "shell/MainUnit.h"

#include "cardview/CardViewUnit.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "DeadShare.h"
#include "ProgressWindow.h"
#include "RawRecordingWriter.h"
#include "ShellTestSupport.h"
#include "StalledShare.h"
#include "WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ShellTest;

namespace {
class FullEcgDeadShare : public TMainWindowTest {
};
} // namespace

TEST_F(FullEcgDeadShare, ARecordingTypedThereOpensBehindItsProgressWindow)
{
    const QString card = QDir(Dir).filePath(QStringLiteral("patient.ecg"));
    ASSERT_TRUE(WriteEcgCard(card));
    const QString shared = QDir(Dir).filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared + QStringLiteral("/mn")));
    ASSERT_TRUE(WriteBytes(shared + QStringLiteral("/mn/rec.raw"), RawRecordingWriter::V5File(7, 2, 1000, 900)));
    TSlowShare share(shared, std::chrono::microseconds(0));
    if (!share.Error.isEmpty())
        GTEST_SKIP() << share.Error.toStdString();
    Start({card});
    TCardView *view = FirstChildWindow<TCardView>(*Form);
    ASSERT_NE(view, nullptr);
    Form->MainMenuCardsClick();
    share.Stop();
    const QString typed = share.Path(QStringLiteral("mn/rec.raw"));
    DeadShare::TRescue rescue(share);

    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(5);
    bool answered = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(TestWait::WaitFor([] { return qobject_cast<QDialog *>(QApplication::activeModalWidget()); }));
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        const int from = ticks;
        answered = TestWait::WaitFor([&] { return DeadShare::ThreadsInALookUp() > 0 && ticks >= from + 20; });
        QTest::keyClick(edit, Qt::Key_Return);
        // A dialog that never ends fails the test instead of hanging it.
        if (!TestWait::WaitFor([dialog] { return !dialog->isVisible(); }))
            dialog->reject();
    });
    bool aborted = false;
    StalledShare::WhenReady([] { return TestWindows::VisibleProgressWindow() != nullptr; },
                            [&] {
                                aborted = true;
                                QTest::mouseClick(TestWindows::VisibleProgressWindow()->AbortButton(), Qt::LeftButton);
                            },
                            [] {});
    Form->MainMenuOpenFullEcg->trigger();
    EXPECT_TRUE(TestWait::WaitFor([&] { return aborted && !TestWindows::VisibleProgressWindow(); }, 20000));
    EXPECT_TRUE(rescue.WindowAnswered());
    EXPECT_TRUE(answered);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(view->FullEcg()->View().SampleCount, 0);
    // The looks and the open left waiting go on, and the share can go.
    share.Resume();
    EXPECT_TRUE(TestWait::WaitFor([] { return DeadShare::ThreadsInALookUp() == 0; }));
}
