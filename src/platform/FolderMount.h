#pragma once
// Which mount a folder lies on, told in what survives a remount (a share's
// source, its kind of file system and the part of it shown), so that a
// folder looked at again later is known to be the same folder, also on the
// share mounted anew, and not the empty mount point left while the share
// is away.
#include <QByteArray>

#include <sys/types.h>

namespace FolderMount {

// The mount of `folder`, whose files are on the device `dev`; empty when
// it cannot be told.
QByteArray KeyOf(const QByteArray &folder, dev_t dev);

enum class TNow {
    Same,  // there, on the very mount it was on (the device as recorded)
    Anew,  // there, on the same share or medium mounted anew
    Away   // not there, or another mount stands there (a mount point left empty)
};
// How `folder` stands now, against the device and mount key recorded when a
// file was made in it.
TNow Now(const QByteArray &folder, dev_t dev, const QByteArray &key);

} // namespace FolderMount
