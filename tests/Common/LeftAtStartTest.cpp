// The start's box of what an ended program left: what it names is on the
// program's own list while the box is up (a program ended then names it
// again at its next start), and told once the box has been shown.
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "Common/AppMessageBox.h"
#include "Common/LeftAtStart.h"
#include "platform/OwnFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(LeftAtStart, WhatTheBoxNamesStaysNotedUntilTheBoxHasBeenShown)
{
    TestApp::EnsureApp();
    const QString lists = OwnFiles::ListFolder();
    ASSERT_FALSE(lists.isEmpty());
    // A file at a temporary's name of an ended program's, under another
    // inode (the medium mounted anew): left, and named.
    const QString file = TestPaths::ScratchDir() + QStringLiteral("/card.inf.~newAbC123");
    ASSERT_TRUE(TestFiles::WriteBytes(file, "half of a save"));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
    OwnFiles::TList ended;
    ended.Entries.push_back({OwnFiles::Temporary, QFile::encodeName(QFileInfo(file).path()),
                             QFile::encodeName(QFileInfo(file).fileName()), true, uint64_t(st.st_ino) + 1});
    ASSERT_TRUE(TestFiles::WriteBytes(lists + QStringLiteral("/1-ended.list"), OwnFiles::Format(ended)));
    ASSERT_TRUE(TestFiles::WriteBytes(lists + QStringLiteral("/1-ended.lock"), {}));

    const QString own = lists + QLatin1Char('/') + OwnFiles::OwnName() + QStringLiteral(".list");
    QString shown;
    QByteArray ownWhileShown;
    const AppMessageBox::THook previous = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &box) {
        shown = box.Text;
        ownWhileShown = TestFiles::ReadBytes(own);
        return int(AppMessageBox::mrOk);
    });
    LeftAtStart::Sweep(nullptr);
    const bool came = TestWait::WaitFor([&] { return !shown.isEmpty(); }, 60000);
    AppMessageBox::SetHook(previous);
    ASSERT_TRUE(came) << "no box";
    EXPECT_TRUE(shown.contains(file)) << shown.toStdString();
    EXPECT_FALSE(QFileInfo::exists(lists + QStringLiteral("/1-ended.list")));
    OwnFiles::TList whileShown;
    ASSERT_TRUE(OwnFiles::Parse(ownWhileShown, whileShown)) << ownWhileShown.toStdString();
    ASSERT_EQ(whileShown.Notes.size(), 1u) << ownWhileShown.toStdString();
    EXPECT_EQ(whileShown.Notes[0].Kind, OwnFiles::Unrecognised);
    EXPECT_EQ(whileShown.Notes[0].File, QFile::encodeName(file));
    // Shown: nothing is left to tell, the file stays as it was.
    EXPECT_FALSE(QFileInfo::exists(own)) << TestFiles::ReadBytes(own).toStdString();
    EXPECT_EQ(TestFiles::ReadBytes(file), "half of a save");
}
