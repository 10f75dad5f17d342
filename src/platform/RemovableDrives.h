#pragma once
// Stand-in for the drive list of Windows: the mount points of removable block
// devices (memory cards, USB sticks), taken from the kernel's mount table and
// the device's "removable" flag in sysfs. Tests replace both sources.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace RemovableDrives {

struct MountEntry {
    QString source;     // e.g. "/dev/sdb1"
    QString mountPoint; // e.g. "/media/user/CARD"
};

// /proc/self/mountinfo lines: "... mountpoint options [optional] - fstype source ...".
QList<MountEntry> ParseMountInfo(const QByteArray &text);
// /proc/mounts lines: "source mountpoint fstype options 0 0".
QList<MountEntry> ParseProcMounts(const QByteArray &text);

struct SystemView {
    // Mount table text and whether it is in the mountinfo layout; nullopt when
    // no table could be read.
    std::function<std::optional<QByteArray>()> mountTable;
    bool mountInfoLayout = true;
    // Removable flag of a block device given by its source path ("/dev/sdb1");
    // false when unknown.
    std::function<bool(const QString &source)> isRemovable;
};

// The real system: /proc/self/mountinfo (or /proc/mounts) and
// /sys/class/block/<dev>/removable (the parent disk's flag for a partition).
SystemView LiveSystem();
// Replaces the view used by RemovableRoots (tests); ResetSystemView restores
// the live one.
void SetSystemView(const SystemView &view);
void ResetSystemView();

// Mount points of removable devices, each once, in mount-table order.
// Returns false when the system gave no mount table.
bool RemovableRoots(QStringList &roots);

} // namespace RemovableDrives
