#pragma once
// A card window keeps the identity of the files it read (or last wrote) and
// asks here, before it saves, whether they still stand at the card's path.
// Another patient's card copied over it, a second workstation's save, a link
// put in its place or a recorder read out again under the same name are all
// "another file": the window then writes nothing over it and saves its card
// beside it under a new name. A card whose files are gone is written whole.
//
// Open card windows also register here, so that a writer about to replace a
// card file (the recorder's card making) can name the window that has it open.
#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QObject;
class TWorkStop;

namespace AtomicSave {
struct TUnderLock;
}

namespace CardSaveGuard {

// Every file of a card as it was read: a single card file, or each file of a
// legacy set. A file the set did not have when it was read is listed with an
// unknown identity: it must still be absent at save time.
using TCardFiles = std::vector<std::pair<QString, FileIdentity::TFileIdentity>>;

// Takes the identity of each path (files that do not exist get an unknown
// identity).
TCardFiles TakeIdentity(const std::vector<QString> &paths);

enum class TDecision {
    Save,       // the files are the ones read: save over them as always
    SaveWhole,  // the card's files are gone (some or all): write every file anew
    SaveBeside  // another file stands at the path: overwrite nothing
};

// The decision with what led to it, for the notice that follows the save.
struct TVerdict {
    TDecision Decision = TDecision::Save;
    QStringList Missing;  // SaveWhole: the files read that are gone
    QString Unreadable;   // SaveBeside: a file that stands there but cannot be read
    int Error = 0;        // and why (errno)
    // SaveBeside, with the main file of a legacy set the one read: the
    // sibling file that changed behind the window, or one the set did not
    // have (another patient's diary put beside it) that appeared.
    QString Sibling;
    bool Appeared = false;
};

TVerdict Check(const TCardFiles &known);
TDecision Decide(const TCardFiles &known);

// A save decides by Check, then looks again once it holds the card's lock
// (CardLock): whether the verdict `decided` still holds. Files the system
// shows alike (device, inode, size, times) as in `stamp`, taken right
// before Check, are as Check read them and are not read again (a card on a
// slow share is read once); else they are checked again.
QByteArray Stamp(const TCardFiles &known);
bool StillHolds(const TCardFiles &known, const QByteArray &stamp, const TVerdict &decided);

// For a road that takes the card's files away as they are (the mail): the
// bytes of each file of `known` the card read, in its order, read once and
// only while they are the bytes the card read (their digest is the one kept);
// a file the card did not have must still be absent. False as soon as one is
// not so: the caller then saves the card as the window holds it.
using TFileBytes = std::vector<std::pair<QString, QByteArray>>;
bool ReadUnchanged(const TCardFiles &known, TFileBytes &bytes);

// The tag of the name a card is saved under beside a changed file
// ("Иванов (сохранено).xml").
QString BesideTag();

// A free name beside `path` for a save beside (FileIdentity::FreeSiblingName
// with the tag); when there is none, empty with the reason in `cause`.
QString BesideName(const QString &path, QString *cause,
                   const std::function<bool(const QString &)> &isFree = {});
// The cause of a failed save beside, after `verdict` decided it: a card file
// that could not be read is the reason named, else `besideCause`.
QString BesideFailure(const TVerdict &verdict, const QString &besideCause);

// The box texts, naming the files.
QString ChangedText(const QString &cardPath, const QString &savedPath);
QString RemovedText(const QString &cardPath);
QString RemovedText(const QStringList &gone);
QString UnreadableText(const QString &cardPath, int error, const QString &savedPath);
// What a window tells after a save that decided so: the save beside and why,
// the files written anew, nothing after a plain save.
QString NoticeText(const TVerdict &verdict, const QString &cardPath, const QString &savedPath);
// "Ошибка при сохранении карты" with the file and the cause.
QString FailedText(const QString &cardPath, const QString &cause);
// Why a save that failed had gone beside the card (the file that changed,
// appeared or could not be read), to follow the failure's own lines: the
// failure names a new file the user never chose. Empty for any other save,
// and where no name beside was had for a card that could not be read
// (BesideFailure says so already, of the card or its folder).
QString BesideReasonText(const TVerdict &verdict, const QString &cardPath, bool nameBesideHad);

// Open card windows. `window` stays registered until it is destroyed or
// unregistered; `path` and `modified` are asked whenever a writer looks.
void RegisterOpenCard(QObject *window, std::function<QString()> path, std::function<bool()> modified);
void UnregisterOpenCard(QObject *window);

// Whether a window has the card at `path` open: nullopt when none, else
// whether it holds unsaved changes.
std::optional<bool> OpenCardModified(const QString &path);

// The open card windows as they stand now (asked on the window's thread):
// for the questions below made off it, where the card's folder may be on a
// share that stops answering. Those look only at the file system.
struct TOpenCardState {
    QString Path;
    bool Modified = false;
};
std::vector<TOpenCardState> OpenCardStates();
std::optional<bool> OpenCardModified(const QString &path, const std::vector<TOpenCardState> &open);

// The first of `paths` that a window has open; empty when none.
QString OpenCardAmong(const QStringList &paths);
// Told instead of deleting a card that a window has open (`path`): the window
// would write it back, or lose its edits with it.
QString DeleteOpenCardText(const QString &path);

// The question a writer asks before it replaces an existing card file:
// "Файл карты уже присутствует. Перезаписать?", the file on the next line,
// then a line naming an open window on that card when there is one.
QString OverwriteQuestion(const QString &path);
QString OverwriteQuestion(const QString &path, const std::vector<TOpenCardState> &open);
// That line alone (with the blank line before it), for a writer's own
// question; empty when no window has the card open, or when a link stands
// at the path (the writer replaces the link, not the card it leads to).
QString OpenWindowNote(const QString &path);
QString OpenWindowNote(const QString &path, const std::vector<TOpenCardState> &open);

// A writer that replaces a card's file once the user agreed to ("Файл карты
// уже присутствует. Перезаписать?"), or makes one where none stood: `agreed`
// is the file as it stood when asked (TakeIdentity; an unknown identity
// where nothing stood). The write waits for any sweep of the card and is
// made under the card's lock, where the file is looked at again, as a
// save's is: a file another program put there since the question (its save
// of the card, a sweep that finished one) is not the one agreed to, and is
// kept; the new card then goes beside it under a name of its own, as a
// card window's save does. `write` writes the card at `target`, under
// `lock` when given (false with the reason in `error`); `besideFree` says
// whether a name beside is free for the card and what goes with it. `stop`
// (when given) ends a wait for another program when stopped, and is told
// what the wait is for.
// The file at `path` as the question about it is put (a link there is
// replaced itself, whatever it leads to: none is kept of it, and the card
// is written under the lock as it stands).
TCardFiles AgreedIdentity(const QString &path);
using TAgreedWrite =
    std::function<bool(const QString &target, AtomicSave::TUnderLock *lock, QString &error)>;
struct TAgreedReplace {
    bool Ok = false;
    bool Stopped = false; // given up while waiting for another program
    QString SavedPath;    // where the card went: its own path, or beside it
    TVerdict Verdict;     // SaveBeside: the file was not the one agreed to
    bool Appeared = false; // and nothing had stood there when asked
    QString Error;        // why the card (at SavedPath) was not written
};
TAgreedReplace ReplaceAgreed(const QString &path, const TCardFiles &agreed, TWorkStop *stop,
                             const TAgreedWrite &write, const std::function<bool(const QString &)> &besideFree = {});
// What the writer tells after a card made beside the one agreed to; empty
// when it went in place.
QString AgreedNoticeText(const TAgreedReplace &replaced, const QString &cardPath);

// A file the card did not have when it was opened now stands beside it.
QString AppearedText(const QString &file, const QString &savedPath);

// The box after a save beside that a sibling file explains (the verdict's
// Sibling); empty when none does (the main file changed, or a file could
// not be read).
QString SiblingNoticeText(const TVerdict &verdict, const QString &savedPath);

} // namespace CardSaveGuard
