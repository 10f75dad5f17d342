#pragma once
// The mail card archive without windows: building one from a card's files,
// unpacking a received one into a folder the caller made, and putting the
// saved card back. Every entry name is checked before anything is written,
// so a crafted archive cannot place a file outside the folder.
#include "platform/FileIdentity.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace MailArchive {

inline constexpr int kMaxEntries = 64;
inline constexpr int64_t kMaxUnpackedBytes = int64_t(2) * 1024 * 1024 * 1024;

// Why a card of this name cannot be mailed: "Info.txt" would not give its
// name back (a character code page 1251 lacks, a line break).
QString CardNameNotDescribedText(const QString &cardFileName);

// "Info.txt": three lines in code page 1251 separated by CR LF.
QByteArray InfoText(const QString &cardKind, const QString &cardFileName, const QString &replyAddress);

using TSentFiles = QList<QPair<QString, int64_t>>;
// (name shown, position, total) before each entry is added.
using TProgress = std::function<void(const QString &, int, int)>;

// Writes the archive `archivePath` ("Info.txt" first, then each file as
// "DataFiles/" + its name) and lists what went in with the sizes.
bool Create(const QString &archivePath, const QStringList &files, const QString &cardKind,
            const QString &replyAddress, TSentFiles &sent, QString *error, const TProgress &progress = {});
// The same from contents already read: (file name, bytes), the card first.
// Exactly these bytes go in, whatever stands at the card's path by then.
using TFileContents = QList<QPair<QString, QByteArray>>;
bool Create(const QString &archivePath, const TFileContents &files, const QString &cardKind,
            const QString &replyAddress, TSentFiles &sent, QString *error, const TProgress &progress = {});

struct TExtracted {
    QString EntryList;    // full paths after extraction, one per line
    QString CardType;     // lower case: "экг" or "ад"
    QString CardFile;     // full path of the extracted card file
    QString ReplyAddress; // only a plain addr-spec, else empty
    FileIdentity::TFileIdentity ArchiveIdentity; // the archive as it was unpacked
};

// Unpacks `archivePath` into the existing empty `folder`. On failure the
// error is the message to show alone (ArchiveErrorText: the archive named
// with the cause) and the caller removes the folder. "Info.txt" is read as
// 1251, or as UTF-8 after its mark, blanks around its "=" no part of a name
// or a value.
// Names the archive does not mark as UTF-8 are read as they look, or, when
// only that finds the card "Info.txt" names, all in the DOS code page.
bool Extract(const QString &archivePath, const QString &folder, TExtracted &out, QString *error);
QString ArchiveErrorText(const QString &archivePath, const QString &cause);

// A box's text about a card received in `archivePath` and unpacked into
// `folder`, naming the file the user opened: every path under the folder
// as the path of the entry inside the archive ("<archive>/DataFiles/…"),
// and the archive below a text that names none of them.
QString NamedByArchive(const QString &text, const QString &archivePath, const QString &folder);

// Puts the saved card back: with `siblings` every regular file of
// folder/DataFiles whose name without its last extension equals the card's,
// else the card file alone. The archive is written beside the old one and
// renamed over it, and only while the file at `archivePath` is still
// `archive` (TExtracted::ArchiveIdentity): another patient's archive put in
// its place never receives this card. On success `archive` becomes the
// archive written.
// `beforePlace`, when given, is asked right before the archive is replaced:
// false leaves it as it was.
bool Repack(const QString &archivePath, const QString &folder, const QString &cardFile, bool siblings,
            FileIdentity::TFileIdentity &archive, QString *error, const std::function<bool()> &beforePlace = {});

// The saved card of a repack that could not go ahead, copied out of the
// extraction folder (which the system may clear) into `place`: the same
// files Repack would have taken, under the card's name with "(сохранено)"
// (numbered from the second on) chosen so that no existing file is touched.
// Returns the kept card's path; empty when it could not be written there.
QString KeepCard(const QString &place, const QString &folder, const QString &cardFile, bool siblings);

// "yyyyMMdd-hhmmss-zzz" of `now`.
QString ExtractFolderName(const QDateTime &now);

} // namespace MailArchive
