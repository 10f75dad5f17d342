// The folder picker's promise to its callers, through the system's folder
// dialog: where it starts (the folder handed in, else the root), what a
// cancel leaves, and the folder it hands back.
#include "Common/FolderDialogUnit.h"
#include "SystemFileDialog.h"
#include "TestApp.h"
#include "WaitFor.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

TEST(FolderDialog, CancelKeepsOrEmptiesTheDirectory)
{
    TestApp::EnsureApp();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = QDir(tmp.path()).filePath("root");
    ASSERT_TRUE(QDir().mkpath(root));

    SystemFileDialog::TSeen seen;
    const auto cancel = [&seen](QFileDialog &d) {
        seen = SystemFileDialog::Look(d);
        QTest::keyClick(&d, Qt::Key_Escape);
    };
    // A folder that does not exist comes back empty; the dialog starts at the root.
    QString dir = tmp.path() + "/no-such-folder";
    SystemFileDialog::OnNext(cancel);
    EXPECT_FALSE(SelectDirectoryAdv("Папка карт", root, dir));
    EXPECT_TRUE(dir.isEmpty());
    EXPECT_EQ(seen.Title, "Папка карт");
    EXPECT_EQ(seen.Folder, root);
    EXPECT_EQ(seen.Mode, QFileDialog::Directory);
    EXPECT_TRUE(seen.Modal);

    // An existing one is where the dialog starts, and stays as it was.
    dir = tmp.path();
    SystemFileDialog::OnNext(cancel);
    EXPECT_FALSE(SelectDirectoryAdv("Папка", root, dir));
    EXPECT_EQ(dir, tmp.path());
    EXPECT_EQ(seen.Folder, QDir(tmp.path()).absolutePath());
}

TEST(FolderDialog, TypedOrShownFolderIsReturned)
{
    TestApp::EnsureApp();
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir(tmp.path()).mkpath("cards/2026"));
    const QString typed = QDir(tmp.path()).filePath("cards/2026");

    QString dir;
    SystemFileDialog::OnNext([&](QFileDialog &d) { SystemFileDialog::TypeAndTake(d, typed); });
    EXPECT_TRUE(SelectDirectoryAdv("Папка", tmp.path(), dir));
    EXPECT_EQ(dir, QDir::toNativeSeparators(typed));

    // "Выбрать" with nothing typed takes the folder the dialog shows: the
    // one handed in.
    const QString start = QDir(tmp.path()).filePath("cards");
    dir = start;
    SystemFileDialog::OnNext([](QFileDialog &d) {
        QPushButton *choose = SystemFileDialog::TakeButton(d);
        ASSERT_NE(choose, nullptr);
        QTest::mouseClick(choose, Qt::LeftButton);
    });
    EXPECT_TRUE(SelectDirectoryAdv("Папка", QString(), dir));
    EXPECT_EQ(dir, QDir::toNativeSeparators(start));
}
