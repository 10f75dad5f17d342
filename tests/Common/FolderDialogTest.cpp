#include "Common/FileDialogUnit.h"
#include "Common/FolderDialogUnit.h"
#include "TestApp.h"
#include "WaitFor.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Runs `act` on the folder dialog once it is up and has looked at the
// folders handed in; records what it saw.
struct DialogDriver {
    QString seenTitle;
    bool seenModalToAll = false;
    bool seenDirsOnly = false;
    QString seenSelection;
    void Arm(std::function<void(TFileDialog *)> act)
    {
        QTimer::singleShot(0, [this, act] {
            auto *dialog = qobject_cast<TFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(TestWait::WaitFor([dialog] { return dialog->Settled(); }));
            seenTitle = dialog->windowTitle();
            seenModalToAll = dialog->windowModality() == Qt::ApplicationModal;
            seenDirsOnly = dialog->Mode() == TFileDialog::ChooseFolder;
            auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
            seenSelection = edit ? edit->text() : QString("<no edit box>");
            act(dialog);
        });
    }
};
} // namespace

TEST(FolderDialog, CancelKeepsOrEmptiesTheDirectory)
{
    TestApp::EnsureApp();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());

    DialogDriver driver;
    QString dir = tmp.path() + "/no-such-folder";
    driver.Arm([](TFileDialog *d) { d->reject(); });
    EXPECT_FALSE(SelectDirectoryAdv("Папка карт", QString(), dir));
    EXPECT_TRUE(dir.isEmpty()) << "a folder that does not exist comes back empty";
    EXPECT_EQ(driver.seenTitle, "Папка карт");
    EXPECT_TRUE(driver.seenModalToAll);
    EXPECT_TRUE(driver.seenDirsOnly);
    EXPECT_TRUE(driver.seenSelection.isEmpty()) << "no preselection";

    const QString existing = tmp.path();
    dir = existing;
    driver.Arm([](TFileDialog *d) { d->reject(); });
    EXPECT_FALSE(SelectDirectoryAdv("Папка", QString(), dir));
    EXPECT_EQ(dir, existing);
}

TEST(FolderDialog, TypedOrPreselectedFolderIsReturned)
{
    TestApp::EnsureApp();
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir(tmp.path()).mkpath("cards/2026"));
    const QString typed = QDir(tmp.path()).filePath("cards/2026");

    DialogDriver driver;
    QString dir;
    driver.Arm([&](TFileDialog *d) {
        auto *edit = d->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setText(typed);
        static_cast<QDialog *>(d)->accept();
    });
    EXPECT_TRUE(SelectDirectoryAdv("Папка", tmp.path(), dir));
    EXPECT_EQ(dir, QDir::toNativeSeparators(typed));

    // The folder handed in is selected first and taken as it is.
    const QString start = QDir(tmp.path()).filePath("cards");
    dir = start;
    driver.Arm([](TFileDialog *d) { static_cast<QDialog *>(d)->accept(); });
    EXPECT_TRUE(SelectDirectoryAdv("Папка", QString(), dir));
    EXPECT_EQ(dir, QDir::toNativeSeparators(start));
    EXPECT_EQ(driver.seenSelection, "cards");
}

// Enter on a folder's row goes into it and leaves the dialog up; the button
// then chooses the folder shown.
TEST(FolderDialog, EnterOnARowGoesIntoItsFolder)
{
    TestApp::EnsureApp();
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir(tmp.path()).mkpath("cards/2026"));
    const QString cards = QDir(tmp.path()).filePath("cards");

    DialogDriver driver;
    bool stayed = false;
    driver.Arm([&](TFileDialog *d) {
        auto *list = d->findChild<QTreeWidget *>("fileList");
        ASSERT_NE(list, nullptr);
        const QList<QTreeWidgetItem *> rows = list->findItems("cards", Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        list->setFocus();
        list->setCurrentItem(rows.first());
        QTest::keyClick(list, Qt::Key_Return);
        stayed = TestWait::WaitFor([&] { return d->Directory() == cards && d->Settled(); }) && d->isVisible();
        auto *choose = d->findChild<QPushButton *>();
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->text() == "Выбрать")
                choose = b;
        QTest::mouseClick(choose, Qt::LeftButton);
    });
    QString dir;
    EXPECT_TRUE(SelectDirectoryAdv("Папка", tmp.path(), dir));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(dir, QDir::toNativeSeparators(cards));
}
