#pragma once
// The program's MDI main window: it owns every card and recorder window,
// handles the command line once it is visible, answers requests of a second
// start and of the host launch file, and writes the settings when it ends.
#include "CommandLineUnit.h"
#include "HostLaunchUnit.h"
#include "Common/MailArchive.h"
#include "Common/MainFormServices.h"
#include "Common/MdiChildForm.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class TEcgCard;
class TPresCardDocument;
class QFrame;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolButton;

class TVornDesk_MainForm : public QMainWindow, public TMainFormServices {
    Q_OBJECT
public:
    explicit TVornDesk_MainForm(QWidget *owner = nullptr);
    ~TVornDesk_MainForm() override;

    // The program's arguments (QCoreApplication::arguments() unless a test
    // sets others before the window is shown).
    void SetCommandLine(const QStringList &arguments) { CommandLine = arguments; }

    // ---- Start-up, close, idle refresh ------------------------------------
    void SetCaptionsAndHints();
    void UpdateToolButtons(bool enabled);
    void ApplicationEvents1Idle();
    void OnStartTimerTimer();
    bool FormCloseQuery();
    // The system asks the program to end (SIGTERM, SIGHUP, SIGINT): it ends
    // as a quit does, without questions. Whatever runs a loop of its own is
    // ended as its Escape or "Прервать" would; the windows then close
    // without saving, as after "Нет" (QuitState).
    void EndWithoutQuestions();
    // The desktop's request to save before a logout: each changed card's
    // save question, as at a quit, once `mayAsk` (the session's leave to
    // interact) agrees; the windows stay open. False when the logout should
    // not go on: the user cancelled, a save failed or was stopped, or a
    // question, a held save or an opening is under way (no question is put
    // over it).
    bool CommitCardChanges(const std::function<bool()> &mayAsk);
    void RestoreApplication();
    // A request handed over by a second start of the program. Files open
    // one after another, in the order they came, each only while nothing
    // else runs a loop of its own (see MustWait): opening one at once would
    // close or replace windows under the handler that waits there. A file
    // that comes once this window has agreed to close is given to a new
    // start of the program (StartOwnProgram).
    void WMCopyData(int code, const QString &path);
    // A card the user chose in a dialog (the card chooser, a recorder's
    // "open the new card"): it opens after whatever waited while the dialog
    // was up, so that the user's own choice is the card left open.
    void OpenChosenCard(const QString &path);
    void WMRawReadError(QObject *cardWindow);

    // ---- Opening cards and child windows ----------------------------------
    bool OpenCardFile(const QString &path, const TPackCardInfo *info);
    bool CloseCardWindows();
    bool IsEcgCardFile(const QString &path);
    bool IsPresCardFile(const QString &path);
    bool IsCardArchive(const QString &path);
    bool OpenCardArchive(const QString &path);
    // ---- Mail card archive ----------------------------------------------------
    void CreateMailArchive(const MailArchive::TFileContents &files, const QString &cardKind);
    // True once the extraction folder holds no copy of the saved card that
    // exists nowhere else: the card went back into its archive, or, refused
    // there, was kept beside it or in the home folder.
    bool RepackEcgCard(const TPackCardInfo &info);
    bool RepackPresCard(const TPackCardInfo &info);
    // Removes only an extraction folder this window made (by its canonical
    // path), never one named by an archive or a caller's text.
    bool DeleteFolder(const QString &folder);
    static QString NewExtractFolderName(const QString &folder);
    QStringList ExtractionFolders() const { return ExtractFolders; }
    bool OpenEcgCardView(const QString &path, const TPackCardInfo *info);
    bool OpenPresCardView(const QString &path, const TPackCardInfo *info);
    // The same over a card already read off the window's thread.
    bool OpenEcgCardView(const QString &path, const TPackCardInfo *info, std::unique_ptr<TEcgCard> read,
                         const QString &recording = QString());
    bool OpenPresCardView(const QString &path, const TPackCardInfo *info, std::unique_ptr<TPresCardDocument> read);
    void OpenRamFile(const QString &path);
    void OpenRegEcgWindow(const QString &path);
    void OpenRegAdWizard();

    // ---- Host launch file ---------------------------------------------------
    void LoadLaunchContext(const QString &path);
    void WMCardCreated();
    void WMCardSaved();
    void WMRegistrationCanceled();
    void WMLaunchCanceled();
    const TLaunchContext &LaunchContext() const { return Launch; }
    bool HostResultPending() const { return Launch.HostResultPending(); }

    // Fields the ECG recorder window fills before it reports a card.
    QString NewCardFileName;
    QString RecordingStartText;
    QString RecordingDurationText;
    QString EcgFragmentCountText;

    // ---- TMainFormServices ---------------------------------------------------
    QMdiSubWindow *AddMdiChild(QWidget *form) override;
    void PostMainMessage(TMainMessage message, QObject *sender = nullptr) override;
    QString GetWorkingDirectory() const override { return Launch.GetWorkingDirectory(); }
    QString GetExistingFilePrefix() const override { return Launch.GetExistingFilePrefix(); }
    QString GetUseFileRevision() const override { return Launch.GetUseFileRevision(); }
    QString GetWorkingFileName(const QString &revision) const override { return Launch.GetWorkingFileName(revision); }
    bool NextFileRevision(QString &revision) const override { return Launch.NextFileRevision(revision); }
    bool IsInWorkingDirectory(const QString &path) const override { return Launch.IsInWorkingDirectory(path); }
    std::function<TNextRevision()> NextRevisionFinder() const override;
    void SaveResultCanceled() override;
    void SaveResultUpdatedRevision(const QString &revision) override;
    void SetHostCardResult(const QString &newCardFileName, const QString &recordingStart,
                           const QString &recordingDuration, const QString &fragmentCount) override;
    void RestoreWindowClick(QObject *sender) override;
    void UpdateCardArchive(const TPackCardInfo &info, bool repack) override;

    // Which kind of window a child is: the ECG card window, the
    // blood-pressure card window, or neither.
    static bool IsEcgCardWindow(const QWidget *form);
    static bool IsPresCardWindow(const QWidget *form);
    static bool IsCardWindow(const QWidget *form) { return IsEcgCardWindow(form) || IsPresCardWindow(form); }
    // Status panel 1 for the active child.
    static QString CardWindowStatusText(const QWidget *form, bool hostPending);

    // The MDI children in creation order, as the windows' index walks see them.
    QList<TMdiChildForm *> ChildForms() const;
    TMdiChildForm *ActiveChildForm() const;
    bool IsCloseQueryAttached() const { return CloseQueryAttached; }
    // Whether an opening or a close must wait: a card or window is being
    // opened, the close (or a logout's save request) is asking its
    // questions, or a loop of its own runs under some window (a message box,
    // a modal dialog, a popup menu, a drag, a progress window waiting for
    // its first paint), or a mail send runs.
    // Freeing a window there would pull it from under the loop that still
    // runs in it.
    bool MustWait() const;
    // Openings taken and not yet run.
    qsizetype PendingOpeningCount() const { return PendingOpenings.size(); }
    // Starts the program anew for a file handed over too late for this
    // window; that start then runs a program of its own. The program's own
    // file by default.
    std::function<bool(const QString &path)> StartOwnProgram;

    // ---- Menu and tool bar --------------------------------------------------
    QMdiArea *MdiArea = nullptr;
    QWidget *PanelToolBar = nullptr;
    QFrame *Bevel1 = nullptr, *Bevel2 = nullptr, *Bevel3 = nullptr;
    QLabel *StatusPanel0 = nullptr, *StatusPanel1 = nullptr;
    QMenu *PopupMenuRegistrator = nullptr;
    QAction *NRegistratorForEcgMonitors = nullptr, *NRegistratorForAdMonitors = nullptr;
    QTimer *OnStartTimer = nullptr;

    QToolButton *MainToolButtonReg = nullptr, *MainToolButtonOpen = nullptr, *MainToolButtonHelp = nullptr,
                *MainToolButtonExit = nullptr, *MainToolButtonReport = nullptr, *MainToolButtonPrint = nullptr,
                *MainToolButtonSendMail = nullptr, *MainToolButtonAlign = nullptr,
                *MainToolButtonChangeParams = nullptr, *MainToolButtonVerify = nullptr,
                *MainToolButtonWebSite = nullptr;

    QMenu *MainMenuOptions = nullptr, *MainMenuReg = nullptr, *MainMenuCards = nullptr, *MainMenuWindow = nullptr,
          *MainMenuHelp = nullptr;
    QAction *NMainMenuRegistratorForEcgMonitors = nullptr, *NMainMenuNRegistratorForAdMonitors = nullptr,
            *MainMenuConfig = nullptr, *MainMenuMailSetup = nullptr, *MainMenuExit = nullptr,
            *MainMenuOpenCard = nullptr, *MainMenuOpenFullEcg = nullptr, *MainMenuPrintReport = nullptr,
            *MainMenuOpenRam = nullptr, *MainMenuCascadeWindow = nullptr, *MainMenuTileWindow = nullptr,
            *MainMenuPrevWindow = nullptr, *MainMenuNextWindow = nullptr, *MainMenuOpenHelp = nullptr,
            *MainMenuWebSite = nullptr, *MainMenuAbout = nullptr;

    void MenuExitClick();
    void MainMenuOpenCardClick();
    void MainToolButtonRegClick();
    void NRegistratorForEcgMonitorsClick();
    void NRegistratorForAdMonitorsClick();
    void MainMenuOpenRamClick();
    void MainMenuCardsClick();
    void MainMenuOpenFullEcgClick();
    void MainToolButtonPrintClick();
    void MainToolButtonReportClick();
    void MainToolButtonSendMailClick();
    void MainToolButtonChangeParamsClick();
    void MainToolButtonVerifyClick();
    void MainMenuConfigClick();
    void MainMenuMailSetupClick();
    void MainToolButtonHelpClick();
    void MainMenuAboutClick();
    void MainMenuWebSiteClick();
    void MainMenuCascadeWindowClick();

Q_SIGNALS:
    // The window has agreed to close: the program no longer takes requests
    // of later starts.
    void MainWindowClosed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void FormResize();
    void PanelToolBarResize();
    void Dispatch(TMainMessage message, QObject *sender);
    void BuildMenu();
    void BuildToolBar();
    // Writes the launch file after a result was set, then closes the program.
    void FinishHostTask();
    void EndStep();
    void WriteLaunchFile();
    void CloseLater();
    void FreeChild(TMdiChildForm *form);
    struct TOpening {
        TCommandLineRequest Request;
        bool HandedOver = false;
    };
    void QueueOpening(const TOpening &opening);
    void RunOpening(const TOpening &opening);
    // Whether a plain file stands at `path`, looked at off the window's
    // thread; one that does not is told. False also when given up.
    bool HandedFileIsThere(const QString &path);
    void RunPendingOpenings();
    void HandPendingToNewStarts();

    bool RepackCard(const TPackCardInfo &info, bool siblings);
    bool SaveActiveCardForMail(TMdiChildForm *form);
    bool SaveCardWindowForMail(TMdiChildForm *form);
    // The card's files as the window read them, named as the window knows
    // them; false (told) when the card could not be had so.
    bool ReadCardForMail(TMdiChildForm *form, MailArchive::TFileContents &contents);

    TLaunchContext Launch;
    // Canonical paths of the extraction folders made by OpenCardArchive.
    QStringList ExtractFolders;
    QStringList CommandLine;
    QList<TOpening> PendingOpenings;
    QTimer *DeferredTimer = nullptr;
    // Openings under way (an opening may open a card inside it: an archive).
    int OpeningDepth = 0;
    // The exit question and the children's questions and saves that follow
    // it are under way.
    bool Closing = false;
    bool Committing = false;
    bool CloseWaiting = false;
    QTimer *EndTimer = nullptr;
    bool Closed = false;
    QPointer<TMdiChildForm> LastActiveChild;
    bool LastActiveChildKnown = false;
    bool CloseQueryAttached = true;
    bool ShownOnce = false;
    bool Destroyed = false;
    bool SettingsUsable = true;
};

// The one main window (null before it is made and after it is gone).
TVornDesk_MainForm *VornDeskMainForm();
