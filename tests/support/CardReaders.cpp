/*
 * Stands in for the system's mount table: folders given as roots are presented as removable vfat
 * mounts through a RemovableDrives view that stays set until the object is destroyed.
 */
#include "CardReaders.h"

#include "platform/RemovableDrives.h"

#include <QDir>
#include <optional>

TCardReaders::TCardReaders(const QStringList &roots) { Set(roots); }

TCardReaders::~TCardReaders() { RemovableDrives::ResetSystemView(); }

void TCardReaders::Set(const QStringList &roots)
{
    QByteArray table = "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    for (int i = 0; i < roots.size(); ++i) {
        QDir().mkpath(roots[i]);
        QByteArray path = roots[i].toUtf8();
        // Spaces separate the table's fields, so one inside a path must be escaped as mountinfo
        // does, in octal.
        path.replace(" ", "\\040");
        // Each root gets its own id and device: the first 30 and 8:17, the second 31 and 8:33.
        table += QByteArray::number(30 + i) + " 1 8:" + QByteArray::number(17 + 16 * i) + " / " + path
                 + " rw - vfat /dev/card" + QByteArray::number(i) + " rw\n";
    }
    RemovableDrives::SystemView v;
    v.mountInfoLayout = true;
    // Captured by value, as the view outlives this call.
    v.mountTable = [table] { return std::optional<QByteArray>(table); };
    v.isRemovable = [](const QString &source) { return source.startsWith(QStringLiteral("/dev/card")); };
    RemovableDrives::SetSystemView(v);
}

void TCardReaders::Unreadable()
{
    RemovableDrives::SystemView v;
    // No value at all, as distinct from a table that is empty.
    v.mountTable = [] { return std::optional<QByteArray>(); };
    v.isRemovable = [](const QString &) { return false; };
    RemovableDrives::SetSystemView(v);
}
