#pragma once
// What the card and recorder windows may ask of the main window. The windows
// live in libraries built before the shell, so they reach the main window
// through this interface: their owner implements it.
#include "platform/FileIdentity.h"

#include <QString>

#include <functional>

class QObject;
class QWidget;
class QMdiSubWindow;

// The description of a card opened from a mail card archive.
struct TPackCardInfo {
    QString ArchiveFile;   // full path of the archive file
    QString ExtractFolder; // folder the archive was extracted into
    QString EntryList;     // extracted entries, one full path per line
    QString CardType;      // "экг" or "ад"
    QString CardFile;      // full path of the extracted card file
    QString ReplyAddress;  // sender's address from the archive
    // The archive as it was unpacked: the saved card goes back only into
    // that file, never into whatever stands at the path later.
    FileIdentity::TFileIdentity ArchiveIdentity;
    // A save of the card went through since it was unpacked (at a close,
    // before a mail, at any moment): the card then goes back into its archive.
    bool Saved = false;
};

// Notices the child windows send to the main window. They are delivered
// later, from the event loop, never inside the sender's own handler.
enum class TMainMessage {
    RawOpened = 1280,
    RawReadError = 1281,
    CardCreated = 1282,
    CardSaved = 1283,
    RegistrationCanceled = 1284,
    LaunchCanceled = 1285,
};

class TMainFormServices {
public:
    virtual ~TMainFormServices() = default;

    // Places `form` in the main window's MDI area; returns its frame.
    virtual QMdiSubWindow *AddMdiChild(QWidget *form) = 0;

    // Queues a notice; `sender` names the window it concerns (1281).
    virtual void PostMainMessage(TMainMessage message, QObject *sender = nullptr) = 0;

    // The host launch: the working card and its revisions.
    virtual QString GetWorkingDirectory() const = 0;
    virtual QString GetExistingFilePrefix() const = 0;
    virtual QString GetUseFileRevision() const = 0;
    virtual QString GetWorkingFileName(const QString &revision) const = 0;
    virtual bool NextFileRevision(QString &revision) const = 0;
    // True when `path` lies directly in the host's working folder (after
    // resolving links); every working file is checked before it is used.
    virtual bool IsInWorkingDirectory(const QString &path) const = 0;
    virtual void SaveResultCanceled() = 0;
    virtual void SaveResultUpdatedRevision(const QString &revision) = 0;

    // The revision a save of the working card takes next, and its file: the
    // working folder may lie on a share, so it is looked for off the
    // window's thread by a function that holds all it needs (it may outlive
    // the window, should the user give the look up).
    struct TNextRevision {
        bool Found = false;
        QString Revision;
        QString Path;
        bool Inside = false; // the file lies in the working folder
    };
    virtual std::function<TNextRevision()> NextRevisionFinder() const
    {
        const QString start = GetUseFileRevision();
        return [this, start] {
            TNextRevision next;
            next.Revision = start;
            next.Found = NextFileRevision(next.Revision);
            if (next.Found) {
                next.Path = GetWorkingFileName(next.Revision);
                next.Inside = IsInWorkingDirectory(next.Path);
            }
            return next;
        };
    }

    // What the ECG recorder window reports of a card made for the host,
    // before it posts TMainMessage::CardCreated.
    virtual void SetHostCardResult(const QString &newCardFileName, const QString &recordingStart,
                                   const QString &recordingDuration, const QString &fragmentCount) = 0;

    virtual void RestoreWindowClick(QObject *sender) = 0;
    // A received card's window closes: the card goes back into its archive
    // when `repack` (saved at the close) or info.Saved, and the folder goes.
    virtual void UpdateCardArchive(const TPackCardInfo &info, bool repack) = 0;
};

// The one main window, set when it is created (null in tests without one).
TMainFormServices *MainFormServices();
void SetMainFormServices(TMainFormServices *services);
