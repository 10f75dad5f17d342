#pragma once
// Names the program makes itself (a card saved beside, a recording set
// aside, a temporary file, a mail archive) grow a card's name by a tag or a
// suffix. A folder takes names of so many bytes only (255 on the usual file
// systems), and a card's name may already come close: the name made is
// shortened before its tag or suffix, by whole characters, so that it fits.
#include "DescriptorCopy.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace FileNameFit {

// The longest file name (in bytes) the folder takes.
qsizetype NameMax(const QString &folder);

// The file name `stem` + `tail` (a tag, a suffix) fitted into `nameMax`
// bytes: the stem is cut, the tail is kept whole. Empty when even the tail
// alone does not fit.
QString Fit(const QString &stem, const QString &tail, qsizetype nameMax);

// A path beside `path` that does not exist yet, as
// FileIdentity::FreeSiblingName finds it ("Иванов.xml" → "Иванов (сохранено
// 2).xml"), for a name that stands for several files (a card set whose
// siblings differ in their extension, a card and its recording): the name
// is cut before its tag, by whole characters, so that it also fits with a
// suffix of `longestSuffix` bytes (".grn", ".raw"). Empty when none could be
// found, `error` then receiving the errno that stopped the search (a folder
// that may not be searched, a tag too long for any name) or 0.
QString FreeSiblingName(const QString &path, const QString &tag, const std::function<bool(const QString &)> &isFree,
                        int *error, qsizetype longestSuffix);

// How SecondName gives its name: whether a hard link may serve at all (a
// file of another folder is copied rather than tied to the new name), how a
// copy reads and reports its progress, and a last look at the source once
// its bytes are all copied (false: the copy takes no name, error ESTALE).
struct TSecondNameWay {
    bool MayLink = true;
    DescriptorCopy::THooks Copy;
    std::function<bool()> StillSame;
    // Asked right before a link is made (false: none is, error ESTALE).
    std::function<bool()> BeforeLink;
    // The bytes a copy must hold, by their digest (as FileIdentity takes
    // it) and size: the copy is compared with them once written, and takes
    // no name when they differ (error ESTALE). Empty: any bytes.
    QByteArray Digest;
    int64_t Size = 0;
};

// Gives the file open at `fd` a second name `to` in a folder: a hard link
// to exactly the file that was read, whatever has become of the name it
// was opened under, or, where the file system makes no link (or the file
// has lost every name), a copy of its bytes read through `fd`, written
// under a temporary name and named `to` only once whole. Nothing that
// stands at `to` is ever replaced. False with errno in `error` otherwise;
// nothing is left at `to` then.
bool SecondName(int fd, const QString &to, int *error = nullptr, const TSecondNameWay &way = {});

} // namespace FileNameFit
