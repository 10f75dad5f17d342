/*
 * Checks removable-drive detection against invented mount tables, and registry reads against
 * planted values, so results don't depend on the host. The drive tests swap in a fake system view,
 * create real files under a scratch directory and let the search join the two. Both the view and
 * the planted values are global state, so each test has to put them back before the next one runs.
 */
#include "Common/CommonUnit.h"
#include "platform/RemovableDrives.h"
#include "platform/Registry.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace {

void Touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT leaves only this helper, so the calling test carries on without the file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

struct ViewScope {
    ViewScope(const QByteArray &table, bool mountInfo, QSet<QString> removable)
    {
        RemovableDrives::SystemView v;
        v.mountInfoLayout = mountInfo;
        // Captured by value, since the stored view outlives the constructor's arguments.
        v.mountTable = [table] { return std::optional<QByteArray>(table); };
        v.isRemovable = [removable](const QString &src) { return removable.contains(src); };
        RemovableDrives::SetSystemView(v);
    }
    // Also runs when a failed ASSERT leaves the test early, so the fake view can't leak into later
    // tests.
    ~ViewScope() { RemovableDrives::ResetSystemView(); }
};

} // namespace

TEST(RemovableDrives, ParsesBothMountTableLayouts)
{
    // The mount point is the fifth field and the source is the second one after the lone "-",
    // however many optional fields such as "shared:7 master:2" come before it. Octal \040 decodes
    // to a space.
    const QByteArray info =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/u/MY\\040CARD rw,nosuid shared:7 master:2 - vfat /dev/sdb1 rw\n"
        "41 22 0:5 / /proc rw - proc proc rw\n"
        "broken line\n"
        "42 22 8:33 / /mnt/x rw\n"; // no separator: skipped
    const QList<RemovableDrives::MountEntry> m = RemovableDrives::ParseMountInfo(info);
    ASSERT_EQ(m.size(), 3);
    EXPECT_EQ(m[1].source, "/dev/sdb1");
    EXPECT_EQ(m[1].mountPoint, "/media/u/MY CARD");
    EXPECT_EQ(m[2].source, "proc");

    // Here the source comes first and the mount point second. \134 decodes to a backslash, and the
    // blank line and the one-field "x" are dropped.
    const QList<RemovableDrives::MountEntry> p =
        RemovableDrives::ParseProcMounts("/dev/sdc1 /media/u/A\\134B vfat rw 0 0\n\nx\n");
    ASSERT_EQ(p.size(), 1);
    EXPECT_EQ(p[0].mountPoint, "/media/u/A\\B");
}

TEST(RemovableDrives, FindsFileOnlyOnRemovableMounts)
{
    const QString root = TestPaths::ScratchDir();
    const QString card = root + "/card one", stick = root + "/stick", disk = root + "/disk";
    Touch(card + "/DATA/REC.RAW");
    Touch(disk + "/DATA/REC.RAW");
    QDir().mkpath(stick);

    QByteArray table;
    // Mount tables separate fields by spaces, so the one in "card one" must be escaped.
    auto esc = [](QString s) { return s.replace(" ", "\\040").toUtf8(); };
    table += "30 1 8:1 / " + esc(disk) + " rw - ext4 /dev/sda1 rw\n";
    table += "31 1 8:17 / " + esc(card) + " rw - vfat /dev/sdb1 rw\n";
    table += "32 1 8:33 / " + esc(stick) + " rw - vfat /dev/sdc1 rw\n";
    table += "33 1 8:17 / " + esc(card) + " rw - vfat /dev/sdb1 rw\n"; // mounted twice: listed once

    ViewScope scope(table, true, {"/dev/sdb1", "/dev/sdc1"});
    QStringList roots;
    ASSERT_TRUE(RemovableDrives::RemovableRoots(roots));
    EXPECT_EQ(roots, (QStringList{card, stick}));

    // The old entry must vanish: results replace the list's content, and finding nothing still
    // returns 0.
    QStringList found{"stale"};
    EXPECT_EQ(FindFileOnRemovableDrives(found, "DATA/REC.RAW"), 0);
    EXPECT_EQ(found, QStringList{card + "/DATA/REC.RAW"});
    EXPECT_EQ(FindFileOnRemovableDrives(found, "nothing.bin"), 0);
    EXPECT_TRUE(found.isEmpty());
}

TEST(RemovableDrives, NoRemovableDriveAndNoMountTable)
{
    {
        ViewScope scope("30 1 8:1 / / rw - ext4 /dev/sda1 rw\n", true, {});
        QStringList found{"x"};
        EXPECT_EQ(FindFileOnRemovableDrives(found, "a"), 0);
        EXPECT_TRUE(found.isEmpty());
    }
    // An unreadable table gives 2, unlike the readable table without removable drives above, which
    // gives 0.
    RemovableDrives::SystemView none;
    none.mountTable = [] { return std::optional<QByteArray>(); };
    RemovableDrives::SetSystemView(none);
    QStringList found{"x"};
    EXPECT_EQ(FindFileOnRemovableDrives(found, "a"), 2);
    EXPECT_TRUE(found.isEmpty());
    // No ViewScope guards this view, so it is reset by hand before the live query.
    RemovableDrives::ResetSystemView();

    // The live system answers without failing (whatever drives it has).
    QStringList live;
    EXPECT_EQ(FindFileOnRemovableDrives(live, "surely-not-there.vorn"), 0);
    EXPECT_TRUE(live.isEmpty());
}

TEST(Registry, StandInAnswersPlantedValuesPerRoot)
{
    RegistryStandIn::Clear();
    const QString key = "\\Software\\VB and VBA Program Settings\\Osk_Lab\\Telvexa";
    EXPECT_EQ(ReadRegistryString(RegistryRoot::CurrentUser, key, "EMail"), "");
    RegistryStandIn::SetValue(RegistryRoot::LocalMachine, key, "EMail", "lab@example.org");
    // A value planted under LocalMachine must not show through CurrentUser.
    EXPECT_EQ(ReadRegistryString(RegistryRoot::CurrentUser, key, "EMail"), "");
    EXPECT_EQ(ReadRegistryString(RegistryRoot::LocalMachine, key, "EMail"), "lab@example.org");
    // Without a root, the value lands under CurrentUser, as the last read confirms.
    RegistryStandIn::SetValue(key, "EMail", "me@example.org");
    EXPECT_EQ(ReadRegistryString(key, "EMail"), "me@example.org");
    EXPECT_EQ(ReadRegistryString(RegistryRoot::CurrentUser, key, "EMail"), "me@example.org");
    RegistryStandIn::Clear();
}
