// The main window's commands: opening a card by its content (one card
// window at a time), the windows it creates or reuses, and the menu and
// tool-bar handlers.
#include "MainUnit.h"

#include "Common/AboutUnit.h"
#include "Common/AppMessageBox.h"
#include "CardFromRamFormUnit.h"
#include "CardOpenRead.h"
#include "cardview/CardViewUnit.h"
#include "ecgprint/CardPrintFormUnit.h"
#include "card/EcgCard.h"
#include "bpdata/PresCardSummary.h"
#include "bpview/PressureViewFormUnit.h"
#include "bplink/RegAdFormUnit.h"
#include "ecglink/RegEcgFormUnit.h"
#include "ShellSettingsUnit.h"
#include "ConfigEditFormUnit.h"
#include "bplink/SelectCardFormUnit.h"
#include "bpview/PresConclusionPage.h"
#include "Common/ReportEditFormUnit.h"
#include "Common/GuiHelpersUnit.h"
#include "Common/ConfigFileFormat.h"
#include "Common/FolderDialogUnit.h"
#include "Common/MailArchive.h"
#include "Common/OffWindowWork.h"
#include "bpdata/PresCardDocument.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QUrl>

#include <exception>
#include <memory>

// A card path goes to OpenCardFile, which closes the card windows on show, reads the file off the
// window's thread and, by the kind the read reports, hands the loaded card to a new window or the
// path to OpenCardArchive. The handlers keep no pointers to card windows between calls: they look
// through the open windows and tell them apart by class with qobject_cast. OpeningDepth is raised
// while a card, recorder or diary window is being opened and falls back on return. Failures while
// a card opens end in a message box and a false result.
bool TVornDesk_MainForm::IsEcgCardWindow(const QWidget *form)
{
    return qobject_cast<const TCardView *>(form) != nullptr;
}

bool TVornDesk_MainForm::IsPresCardWindow(const QWidget *form)
{
    return qobject_cast<const TPressureViewForm *>(form) != nullptr;
}

// A pending host task changes only the ECG text: the file name alone, without its folder, behind
// the database's prefix. A pressure card ignores hostPending, and any other window, or null, gives
// an empty text.
QString TVornDesk_MainForm::CardWindowStatusText(const QWidget *form, bool hostPending)
{
    if (auto *ecg = qobject_cast<const TCardView *>(form)) {
        if (hostPending)
            return QStringLiteral(" <База данных KESA> :: ") + QFileInfo(ecg->GetCardDisplayName()).fileName();
        return QLatin1Char(' ') + ecg->GetCardDisplayName();
    }
    if (auto *pres = qobject_cast<const TPressureViewForm *>(form))
        return QLatin1Char(' ') + pres->GetCardCaption();
    return QString();
}

namespace {

// A box's text about a card: one received in an archive is named by the
// archive the user opened, not by where it was unpacked.
QString ArchiveNamed(const QString &text, const TPackCardInfo *info)
{
    // Without info the path was opened directly, so the text already names the file the user
    // knows.
    return info ? MailArchive::NamedByArchive(text, info->ArchiveFile, info->ExtractFolder) : text;
}

} // namespace

// Only a refused close leaves the previous card on show. After a stopped read, an unreadable or
// unknown file or a window that failed to build, false is returned with the old card windows
// already closed.
bool TVornDesk_MainForm::OpenCardFile(const QString &path, const TPackCardInfo *info)
{
    // Requests that come meanwhile (a card's progress window runs timers)
    // wait until this one is over.
    const QScopedValueRollback<int> opening(OpeningDepth, OpeningDepth + 1);
    // Asked before the read, so a user who keeps the old card does not wait for the new one to
    // load.
    if (!CloseCardWindows())
        return false;
    // The folder to remember is where the user found the card: for one unpacked from D:/in/a.zip
    // it is D:/in, not the folder it was extracted to.
    const QString folder = QFileInfo(info ? info->ArchiveFile : path).absolutePath();
    // The file may lie on a share that stops answering: it is read, and its
    // card loaded, off the window's thread; "Прервать" opens nothing.
    std::shared_ptr<TCardOpenRead> read;
    const bool archives = !info;
    // The setting is copied here, on the window's thread. The lambda captures values only, so it
    // uses neither the window nor this function's locals while it runs.
    const bool useRrn = GlobalConfig().UseRRnFile;
    const QString recordingBase = info ? info->ArchiveFile : path;
    if (!OffWindowWork::Run<std::shared_ptr<TCardOpenRead>>(
            this, QStringLiteral("Чтение карты..."),
            [path, archives, useRrn, recordingBase](TWorkStop &stop) {
                return CardOpenRead::Read(path, archives, useRrn, stop, recordingBase);
            },
            read))
        return false;
    // Reached only when Run returned true; before that `read` may still be null.
    switch (read->Kind) {
    case TCardOpenRead::Unreadable:
        AppMessageBox::ShowError(this, ArchiveNamed(CardOpenRead::UnreadableText(path, read->Cause), info));
        return false;
    case TCardOpenRead::Archive:
        ShellSettings::AddCardLocation(QFileInfo(path).absolutePath());
        return OpenCardArchive(path);
    case TCardOpenRead::EcgCard:
        ShellSettings::AddCardLocation(folder);
        // The loaded card moves into the window, so the file is not parsed a second time.
        return OpenEcgCardView(path, info, std::move(read->Ecg), read->Recording);
    case TCardOpenRead::PresCard:
        ShellSettings::AddCardLocation(folder);
        return OpenPresCardView(path, info, std::move(read->Pres));
    case TCardOpenRead::Unknown: break;
    }
    AppMessageBox::ShowError(this, ArchiveNamed(QStringLiteral("Файл имеет неизвестный формат:\n") + path, info));
    return false;
}

// True means no window refused. False comes at the first refusal, and windows closed before it
// stay closed.
bool TVornDesk_MainForm::CloseCardWindows()
{
    auto closeOne = [this](TMdiChildForm *form) {
        // The action starts as caNone and only caFree counts as consent, so a form that leaves it
        // untouched is taken as refusing.
        TCloseAction action = caNone;
        form->FormClose(this, action);
        if (action != caFree)
            return false;
        FreeChild(form);
        return true;
    };
    // Going from the end keeps the indexes still to visit valid: with three windows, freeing
    // number 2 leaves 0 and 1 in place.
    for (qsizetype i = ChildForms().size() - 1; i >= 0; --i) {
        // The list is fetched anew on each pass, because closing one window may change it; the
        // bounds check covers a list that became shorter than i.
        QList<TMdiChildForm *> children = ChildForms();
        if (i < children.size() && IsEcgCardWindow(children.at(i)) && !closeOne(children.at(i)))
            return false;
        // The ECG branch may just have freed the window at i. If it was the last of three, the
        // list now has two entries and i = 2 must not be used.
        children = ChildForms();
        if (i < children.size() && IsPresCardWindow(children.at(i)) && !closeOne(children.at(i)))
            return false;
    }
    return true;
}

bool TVornDesk_MainForm::IsEcgCardFile(const QString &path)
{
    TEcgCard card;
    const int format = card.DetectCardFormat(path);
    return format == 1 || format == 2;
}

bool TVornDesk_MainForm::IsPresCardFile(const QString &path)
{
    return ReadPresCardSummary(path, nullptr);
}

// Goes by content, not by extension: a ZIP file with entries starts with these four bytes.
// Folders, files that cannot be opened and files shorter than four bytes give false.
bool TVornDesk_MainForm::IsCardArchive(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    return head.size() == 4 && head == QByteArray("PK\x03\x04", 4);
}

bool TVornDesk_MainForm::OpenEcgCardView(const QString &path, const TPackCardInfo *info)
{
    // A null card selects the overload below with nothing read beforehand.
    return OpenEcgCardView(path, info, nullptr);
}

// Takes over the card in `read`; when it is null the window is given only the path. The two false
// arguments are the places where the host launch passes true and its read-only flag. The new
// window's pointer is not kept, since it is found again through ChildForms().
bool TVornDesk_MainForm::OpenEcgCardView(const QString &path, const TPackCardInfo *info, std::unique_ptr<TEcgCard> read,
                                         const QString &recording)
{
    try {
        if (read)
            new TCardView(this, path, info, std::move(read), false, false, recording);
        else
            new TCardView(this, path, info, false, false);
        return true;
    } catch (const std::exception &e) {
        AppMessageBox::ShowError(this, ArchiveNamed(QStringLiteral("Ошибка при открытии карты ЭКГ:\n")
                                                        + AppMessageBox::FailureText(&e), info));
    } catch (...) {
        // An exception not derived from std::exception carries no text to show, so only the
        // heading appears.
        AppMessageBox::ShowError(this, QStringLiteral("Ошибка при открытии карты ЭКГ:\n"));
    }
    return false;
}

bool TVornDesk_MainForm::OpenPresCardView(const QString &path, const TPackCardInfo *info)
{
    return OpenPresCardView(path, info, nullptr);
}

// Unlike the ECG variant there is one constructor for both cases: it receives the document already
// read, or null.
bool TVornDesk_MainForm::OpenPresCardView(const QString &path, const TPackCardInfo *info,
                                          std::unique_ptr<TPresCardDocument> read)
{
    try {
        new TPressureViewForm(this, path, info, std::move(read));
        return true;
    } catch (const std::exception &e) {
        AppMessageBox::ShowError(this, ArchiveNamed(QStringLiteral("Ошибка при открытии карты АД:\n")
                                                        + AppMessageBox::FailureText(&e), info));
    } catch (...) {
        AppMessageBox::ShowError(this, QStringLiteral("Ошибка при открытии карты АД:\n"));
    }
    return false;
}

// Keeps to one diary window: an open one gets the new path, otherwise one is created. Card windows
// are not closed for it. The menu passes an empty path.
void TVornDesk_MainForm::OpenRamFile(const QString &path)
{
    const QScopedValueRollback<int> opening(OpeningDepth, OpeningDepth + 1);
    for (TMdiChildForm *form : ChildForms())
        if (auto *ram = qobject_cast<TCardFromRamForm *>(form)) {
            // In front first: the diary's read shows its progress over it.
            ram->BringToFrontMaximized();
            ram->SetRamFileName(path);
            return;
        }
    new TCardFromRamForm(this, path);
}

// Reuses an open recorder window as OpenRamFile does, so the empty path from the menu also reaches
// LoadPatientFile there. The last constructor argument is true only in the host launch.
void TVornDesk_MainForm::OpenRegEcgWindow(const QString &path)
{
    const QScopedValueRollback<int> opening(OpeningDepth, OpeningDepth + 1);
    for (TMdiChildForm *form : ChildForms())
        if (auto *reg = qobject_cast<TRegEcgForm *>(form)) {
            // In front first: the patient file's read shows its progress over it.
            reg->BringToFrontMaximized();
            reg->LoadPatientFile(path);
            return;
        }
    new TRegEcgForm(this, path, ShellSettings::Config(), false);
}

void TVornDesk_MainForm::OpenRegAdWizard()
{
    // The wizard outlives the OpenChosenCard call, which takes its file name from it. Any answer
    // but mrYes opens nothing.
    std::unique_ptr<TRegAdForm> wizard(new TRegAdForm(this));
    if (wizard->exec() == TRegAdForm::mrYes)
        OpenChosenCard(wizard->CardFileName);
}

void TVornDesk_MainForm::WMRawReadError(QObject *cardWindow)
{
    // The pointer is only compared with the windows now open and never dereferenced itself, so a
    // report from a window closed in the meantime is ignored.
    for (TMdiChildForm *form : ChildForms())
        if (form == cardWindow)
            if (auto *ecg = qobject_cast<TCardView *>(form)) {
                // Closed before the message, so the full ECG is not left open behind the box while
                // it waits for an answer.
                ecg->CloseFullEcg();
                AppMessageBox::ShowError(this, QStringLiteral("Ошибка при чтении RAW-файла\n"
                                                              "Проверьте, что файл или диск с файлом доступны для чтения\n"
                                                              "и откройте файл еще раз (через \"Меню->Карты->Полная ЭКГ\")"));
                return;
            }
}

void TVornDesk_MainForm::RestoreWindowClick(QObject *)
{
    for (QMdiSubWindow *frame : MdiArea->subWindowList(QMdiArea::CreationOrder)) {
        frame->showNormal();
        frame->showMaximized();
    }
}

void TVornDesk_MainForm::MainMenuCascadeWindowClick()
{
    // The area's own cascade sizes a window that was maximised by its
    // minimum, which leaves a bare title bar: each window gets three
    // quarters of the area instead, one title bar further down than the
    // window under it.
    QList<QMdiSubWindow *> frames;
    // Stacking order runs from the bottom window to the top one, so raising them in turn keeps
    // their order and puts the top window furthest down.
    for (QMdiSubWindow *frame : MdiArea->subWindowList(QMdiArea::StackingOrder))
        if (!frame->isHidden())
            frames << frame;
    if (frames.isEmpty())
        return;
    const QSize area = MdiArea->viewport()->size();
    // The step is at least 20 pixels, which also keeps the division by it below valid. A title bar
    // of 24 gives 28.
    const int step = std::max(frames.first()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frames.first()) + 4, 20);
    // Noted before the windows are moved and raised, and made active again at the end.
    QMdiSubWindow *active = MdiArea->activeSubWindow();
    for (qsizetype i = 0; i < frames.size(); ++i) {
        QMdiSubWindow *frame = frames.at(i);
        if (frame->isMaximized() || frame->isMinimized())
            frame->showNormal();
        // The minimum is cut to the area, so neither w nor h can exceed it.
        const QSize least = frame->minimumSizeHint().boundedTo(area);
        const int w = std::max(area.width() * 3 / 4, least.width());
        const int h = std::max(area.height() * 3 / 4, least.height());
        // Start again at the top when the next window would reach past the bottom.
        const int rows = std::max(1, (area.height() - h) / step + 1);
        // With an area 800 high, h = 600 and a step of 28, rows is 200 / 28 + 1 = 8: offsets run
        // from 0 to 196, the lowest window ends at 796, and the ninth starts at 0 again.
        const int offset = int(i % rows) * step;
        frame->setGeometry(offset, offset, w, h);
        frame->raise();
    }
    if (active)
        MdiArea->setActiveSubWindow(active);
}

void TVornDesk_MainForm::MenuExitClick()
{
    // Goes through the window's ordinary close event, so whatever is asked or refused there holds
    // for the menu as well.
    close();
}

void TVornDesk_MainForm::MainMenuOpenCardClick()
{
    TConfigFile *settings = ShellSettings::Config();
    // Declared outside the block because the chooser, which owns the name, is destroyed at its
    // end.
    QString chosen;
    {
        TSelectCardForm chooser(this, settings);
        chooser.SetCardKinds(TSelectCardForm::ckAll);
        chooser.InitShowMode = settings->Card_Select_Mode;
        const int result = chooser.exec();
        // Stored before the result is looked at, so the view the user switched to is remembered
        // even after a cancel.
        settings->Card_Select_Mode = chooser.GetShowMode();
        if (result != TSelectCardForm::mrOk)
            return;
        chosen = chooser.CardFileName;
    }
    // The chooser is gone before the card opens: closing the old card may ask questions.
    OpenChosenCard(chosen);
}

void TVornDesk_MainForm::MainToolButtonRegClick()
{
    // The point (0, height) is the button's lower left corner, so the menu drops down from under
    // it.
    PopupMenuRegistrator->popup(MainToolButtonReg->mapToGlobal(QPoint(0, MainToolButtonReg->height())));
}

void TVornDesk_MainForm::NRegistratorForEcgMonitorsClick()
{
    OpenRegEcgWindow(QString());
}

void TVornDesk_MainForm::NRegistratorForAdMonitorsClick()
{
    OpenRegAdWizard();
}

void TVornDesk_MainForm::MainMenuOpenRamClick()
{
    OpenRamFile(QString());
}

// Only an ECG card enables the full ECG command; an open pressure card does not.
void TVornDesk_MainForm::MainMenuCardsClick()
{
    bool ecgOpen = false;
    for (TMdiChildForm *form : ChildForms())
        ecgOpen = ecgOpen || IsEcgCardWindow(form);
    MainMenuOpenFullEcg->setEnabled(ecgOpen);
}

void TVornDesk_MainForm::MainMenuOpenFullEcgClick()
{
    TCardView *card = nullptr;
    // `card` keeps the result of the last cast, so it is null after a full pass without a match.
    // The first ECG window is taken, active or not.
    for (TMdiChildForm *form : ChildForms())
        if ((card = qobject_cast<TCardView *>(form)))
            break;
    if (!card)
        return;
    const TPackCardInfo *pack = card->GetPackInfo();
    const QFileInfo proposed(pack ? pack->ArchiveFile : card->GetCardFileName());
    FileDialogs::TAsk ask;
    ask.Owner = this;
    // Proposes a recording beside the file the user opened: D:/in/a.b.dat gives D:/in/a.b.raw, and
    // a card from D:/in/a.zip gives D:/in/a.raw.
    ask.Start = QDir(proposed.path()).filePath(proposed.completeBaseName() + QStringLiteral(".raw"));
    ask.Filter = QStringLiteral("Файлы исследований VORN (*.dat *.raw);;Все файлы (*)");
    ask.Key = QStringLiteral("raw");
    const QString chosen = FileDialogs::OpenFileName(ask);
    if (chosen.isEmpty())
        return;
    card->OpenFullEcg(chosen, true);
}

// Works on the active window only, whereas the conclusion button searches all of them. With
// another kind of window in front, or none, nothing happens.
void TVornDesk_MainForm::MainToolButtonPrintClick()
{
    if (auto *card = qobject_cast<TCardView *>(ActiveChildForm())) {
        RegisterCardPrintForm();
        card->PrintCard();
    } else if (auto *pres = qobject_cast<TPressureViewForm *>(ActiveChildForm())) {
        pres->PrintReport();
    }
}

void TVornDesk_MainForm::MainToolButtonReportClick()
{
    // The first card window found opens its conclusion editor.
    for (QMdiSubWindow *frame : MdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (auto *card = qobject_cast<TCardView *>(frame->widget())) {
            card->ShowReportEditor();
            return;
        }
        if (auto *pres = qobject_cast<TPressureViewForm *>(frame->widget())) {
            pres->OpenReportEditor();
            return;
        }
    }
}

// Applies to an active pressure card; with an ECG card in front the click has no effect.
void TVornDesk_MainForm::MainToolButtonChangeParamsClick()
{
    if (auto *pres = qobject_cast<TPressureViewForm *>(ActiveChildForm()))
        pres->PNGButtonChangeParamsClick();
}

void TVornDesk_MainForm::MainToolButtonVerifyClick()
{
    if (auto *pres = qobject_cast<TPressureViewForm *>(ActiveChildForm()))
        pres->PNGButtonSetupVerifyMeasureClick();
}

void TVornDesk_MainForm::MainMenuConfigClick()
{
    std::unique_ptr<TConfigEditForm> dialog(new TConfigEditForm(this, *ShellSettings::Config()));
    if (dialog->exec() != TConfigEditForm::mrOk)
        return;
    // The hint window is rebuilt with the new hint font and colour.
    ShellSettings::ApplyHints();
    // Read after the dialog was accepted, so it is the font just chosen; windows already open are
    // updated below without being reopened.
    const QFont reportFont = MakeConfigFont(ShellSettings::Config()->AppDocReportFont);
    for (TMdiChildForm *form : ChildForms()) {
        if (auto *ecg = qobject_cast<TCardView *>(form)) {
            ecg->BuildReportSummary();
            ecg->ApplyConclusionFont();
        } else if (auto *pres = qobject_cast<TPressureViewForm *>(form)) {
            // Both the page and its separate editor may be absent, so each is checked before its
            // font is set.
            if (TPresConclusionPage *page = pres->ConclusionPage()) {
                page->ReportEdit->setFont(reportFont);
                if (page->ReportEditor)
                    page->ReportEditor->Memo1->setFont(reportFont);
            }
        }
    }
}

void TVornDesk_MainForm::MainToolButtonHelpClick()
{
    // The help file lies beside the program; the desktop's viewer shows it.
    const QFileInfo program(QCoreApplication::applicationFilePath());
    // The name follows the program's own: desk.exe looks for desk.chm in the same folder, so
    // renaming the program means renaming the help file too.
    const QString help = program.absolutePath() + QLatin1Char('/') + program.completeBaseName() + QStringLiteral(".chm");
    if (!QFileInfo(help).isFile()) {
        AppMessageBox::ShowError(this, QStringLiteral("Файл справки не найден:\n") + help);
        return;
    }
    // The file is known to exist here, so a failure means the desktop could not open it, which
    // gets a message of its own.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(help)))
        AppMessageBox::ShowError(this, QStringLiteral("Невозможно открыть файл справки:\n") + help);
}

void TVornDesk_MainForm::MainMenuAboutClick()
{
    // exec() returns only when the box is closed, so it can live on the stack.
    TAboutForm about(this);
    about.exec();
}

void TVornDesk_MainForm::MainMenuWebSiteClick()
{
    QDesktopServices::openUrl(QUrl(AboutInfo::WebSiteAddress));
}
