// The file dialogs on a share that stops answering, metadata as much as
// bytes (the server of a hard-mounted share gone): the window keeps
// answering while a path there is typed, and the path is offered back.
#include "Common/AppMessageBox.h"
#include "Common/FileDialogUnit.h"
#include "Common/FolderDialogUnit.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "WaitFor.h"
#include "DeadShare.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

using DeadShare::TRescue;
using DeadShare::ThreadsInALookUp;

namespace {

// A folder "mn" with a recording in it, seen through a share whose server
// has stopped.
struct TDeadShare {
    QTemporaryDir Local;
    std::unique_ptr<TSlowShare> Share;
    QString Error;

    TDeadShare()
    {
        QDir(Local.path()).mkpath(QStringLiteral("shared/mn"));
        TestFiles::WriteBytes(Local.filePath(QStringLiteral("shared/mn/rec.raw")), QByteArray(4096, '\x11'));
        Share = std::make_unique<TSlowShare>(Local.filePath(QStringLiteral("shared")), std::chrono::microseconds(0));
        Error = Share->Error;
        if (Error.isEmpty())
            Share->Stop();
    }
    ~TDeadShare()
    {
        // The looks left waiting go on, and the share can be unmounted.
        Share->Resume();
        TestWait::WaitFor([] { return ThreadsInALookUp() == 0; });
    }
};

// Runs `act` on the file dialog once it is up, with a timer of the window's
// thread ticking all along.
struct TDialogDriver {
    std::atomic<int> Ticks{0};
    QTimer Tick;
    TDialogDriver()
    {
        QObject::connect(&Tick, &QTimer::timeout, [this] { ++Ticks; });
        Tick.start(5);
    }
    void Arm(std::function<void(QDialog *, QLineEdit *)> act)
    {
        QTimer::singleShot(0, [act] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            act(dialog, edit);
        });
    }
    // The window's timer goes on while something waits on the share.
    bool AnswersWhileTheShareWaits()
    {
        const int from = Ticks;
        return TestWait::WaitFor([&] { return ThreadsInALookUp() > 0 && Ticks >= from + 20; });
    }
};

} // namespace

// "Открыть": the path typed key by key (each key asks for completion) or
// proposed by the caller; Enter hands it back as typed once the share has
// had its time to answer.
TEST(FileDialogOnADeadShare, APathTypedOrProposedThereIsOfferedBack)
{
    TestApp::EnsureApp();
    struct TCase {
        const char *Name;
        bool Typed;
    };
    for (const TCase &c : {TCase{"typed", true}, TCase{"proposed", false}}) {
        SCOPED_TRACE(c.Name);
        TDeadShare dead;
        if (!dead.Error.isEmpty())
            GTEST_SKIP() << dead.Error.toStdString();
        const QString path = dead.Share->Path(QStringLiteral("mn/rec.raw"));
        TRescue rescue(*dead.Share);
        TDialogDriver driver;
        bool answered = false;
        QString shownName;
        driver.Arm([&](QDialog *dialog, QLineEdit *edit) {
            edit->setFocus();
            if (c.Typed) {
                edit->clear();
                QTest::keyClicks(edit, path);
            }
            answered = driver.AnswersWhileTheShareWaits();
            shownName = edit->text();
            QTest::keyClick(edit, Qt::Key_Return);
            if (!TestWait::WaitFor([dialog] { return !dialog->isVisible(); }))
                dialog->reject();
        });
        const QString chosen = FileDialogs::GetOpenFileName(
            nullptr, QStringLiteral("Открыть"), c.Typed ? dead.Local.path() : path,
            QStringLiteral("Файлы исследований VORN (*.dat *.raw);;Все файлы (*)"));
        EXPECT_TRUE(rescue.WindowAnswered());
        EXPECT_TRUE(answered);
        EXPECT_EQ(shownName, c.Typed ? path : QStringLiteral("rec.raw"));
        EXPECT_EQ(chosen, path);
    }
}

// A folder on the share is proposed and typed, the folder the share is
// mounted in started in: the dialog comes up and answers, lists that folder
// (the share among its names), says a typed folder does not answer and
// stays; a folder handed in is kept, since nothing says it is not one.
TEST(FileDialogOnADeadShare, AFolderThereIsSaidNotToAnswer)
{
    TestApp::EnsureApp();
    TDeadShare dead;
    if (!dead.Error.isEmpty())
        GTEST_SKIP() << dead.Error.toStdString();
    const QString mount = QDir::cleanPath(dead.Share->Path(QString()));
    const QString root = QFileInfo(mount).path();
    const QString folder = dead.Share->Path(QStringLiteral("mn"));
    TRescue rescue(*dead.Share);
    QStringList boxes;
    const AppMessageBox::THook previous = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    TDialogDriver driver;
    bool answered = false;
    bool stayed = false;
    bool shareListed = false;
    driver.Arm([&](QDialog *dialog, QLineEdit *edit) {
        auto *list = dialog->findChild<QTreeWidget *>(QStringLiteral("fileList"));
        shareListed = list && TestWait::WaitFor([&] {
            return !list->findItems(QFileInfo(mount).fileName(), Qt::MatchExactly).isEmpty();
        });
        edit->setFocus();
        QTest::keyClicks(edit, folder);
        answered = driver.AnswersWhileTheShareWaits();
        QTest::keyClick(edit, Qt::Key_Return);
        stayed = TestWait::WaitFor([&] { return !boxes.isEmpty(); }) && dialog->isVisible();
        dialog->reject();
    });
    QString directory = folder;
    EXPECT_FALSE(SelectDirectoryAdv(QStringLiteral("Укажите расположение карты:"), root, directory));
    AppMessageBox::SetHook(previous);
    EXPECT_TRUE(rescue.WindowAnswered());
    EXPECT_TRUE(answered);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(shareListed);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Папка не отвечает:\n") + folder});
    EXPECT_EQ(directory, folder);
}
