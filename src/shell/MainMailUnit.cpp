// The main window's mail commands: sending the active card as a mail card
// archive, opening a received archive, and putting a saved card back into
// it when its window closes.
#include "MainUnit.h"

#include "Common/AppMessageBox.h"
#include "Common/CardSaveGuard.h"
#include "Common/CommonUnit.h"
#include "Common/ConfigUnit.h"
#include "Common/LeftAtStart.h"
#include "Common/MailArchive.h"
#include "Common/MailDialogUnit.h"
#include "Common/MailSetupDialogUnit.h"
#include "Common/MessageFormUnit.h"
#include "Common/ModalRunner.h"
#include "Common/OffWindowWork.h"
#include "bpdata/PresCardDocument.h"
#include "bpview/PressureViewFormUnit.h"
#include "card/EcgCard.h"
#include "cardview/CardViewUnit.h"
#include "platform/FileNameFit.h"
#include "platform/NewFile.h"
#include "platform/SystemErrorText.h"
#include "platform/ZipArchive.h"
#include "platform/UserFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <memory>

namespace {

// The siblings of a legacy card set, in the order they are attached; the
// diary and the print labels go too, or the receiver would lose them.
const char *const kSiblingExtensions[] = {".arn", ".frn", ".grn", ".hrn", ".rrn", ".sgn",
                                          ".stn", ".inf", ".txt", ".lbs"};

QString ChangedSinceOpenText(const QString &path)
{
    return QStringLiteral("Файл карты изменился после её открытия:\n") + path;
}

QString CanonicalFolder(const QString &folder)
{
    return QFileInfo(QDir::cleanPath(folder)).canonicalFilePath();
}

// The cause of a folder that could not be made, in the program's words.
QString TempFolderError(int err)
{
    return QStringLiteral("Невозможно создать временную папку: ") + SystemErrorText::ForErrno(err);
}

// Removes a folder the program made, with all it holds (links are taken
// away without being followed); once it is gone it is off the program's
// list of its own files. False when it could not be removed.
bool RemoveOwnFolder(const QString &folder)
{
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(folder).toStdString()), ec);
    if (!ec)
        NewFile::Named(QFile::encodeName(folder));
    return !ec;
}

// The send's folder, removed once the mail dialog has ended, however the
// send went.
struct TSendFolder {
    QString Path; // empty: none was made
    ~TSendFolder()
    {
        if (!Path.isEmpty())
            RemoveOwnFolder(Path);
    }
};

} // namespace

QString TVornDesk_MainForm::NewExtractFolderName(const QString &folder)
{
    const QString base = EnsureTrailingBackslash(folder);
    QString name;
    do
        name = MailArchive::ExtractFolderName(QDateTime::currentDateTime());
    while (QFileInfo::exists(base + name));
    return name;
}

void TVornDesk_MainForm::CreateMailArchive(const MailArchive::TFileContents &files, const QString &cardKind)
{
    if (files.isEmpty() || cardKind.isEmpty())
        return;
    // A private folder per send: the archive's name can never meet a file
    // already in the temporary folder, nor one another user placed there.
    // Listed among the program's own files from before it is made: the
    // patient's card archive in it does not outlive a crash or a kill.
    QByteArray made = QFile::encodeName(GetTempDirectory() + QStringLiteral("VornDesk-mail-XXXXXX"));
    TSendFolder folder;
    const int folderErrno = NewFile::CreateFolder(made) == 0 ? 0 : errno;
    if (folderErrno == 0)
        folder.Path = QFile::decodeName(made);
    QString error;
    MailArchive::TSentFiles sent;
    bool built = false;
    QString archive;
    {
        TMessageForm progress(this);
        progress.show();
        progress.SetText(QStringLiteral("Создание архива..."));
        if (folder.Path.isEmpty()) {
            error = TempFolderError(folderErrno);
        } else {
            // The card's name may be as long as the folder takes: the
            // archive's own is cut before its suffix, leaving room for the
            // writer's temporary file.
            archive = folder.Path + QLatin1Char('/')
                + FileNameFit::Fit(QFileInfo(files.first().first).completeBaseName(), QStringLiteral(".vorn"),
                                   FileNameFit::NameMax(folder.Path) - ZipArchive::kTempNameExtra);
            built = MailArchive::Create(archive, files, cardKind, GlobalConfig().Mail.MailSenderAddress, sent, &error,
                                        [&progress](const QString &name, int position, int total) {
                                            progress.SetProgress(name, total, position);
                                        });
        }
    }
    if (!built) {
        AppMessageBox::ShowError(this, QStringLiteral("Ошибка при отправке карты:\n") + error);
        return;
    }
    TMailForm mail(this);
    mail.SetMailData(QStringLiteral("Карта ") + cardKind + QStringLiteral(" для анализа"), QString(), archive, &sent);
    ModalRunner::Exec(mail);
}

bool TVornDesk_MainForm::OpenCardArchive(const QString &path)
{
    const QString temp = GetTempDirectory();
    // Listed among the program's own files from before it is made: the
    // patient's card in it does not outlive a crash or a kill.
    QByteArray made = QFile::encodeName(EnsureTrailingBackslash(CanonicalFolder(temp)) + NewExtractFolderName(temp)
                                        + QStringLiteral("-XXXXXX"));
    if (NewFile::CreateFolder(made) != 0) {
        AppMessageBox::ShowError(this, TempFolderError(errno));
        return false;
    }
    const QString folder = QFile::decodeName(made);
    ExtractFolders << folder;

    // The archive may lie on a share that stops answering: it is unpacked
    // off the window's thread; "Прервать" leaves nothing of it behind.
    struct TUnpacked {
        bool Ok = false;
        MailArchive::TExtracted Extracted;
        QString Error;
    } unpacked;
    if (!OffWindowWork::Run<TUnpacked>(
            this, QStringLiteral("Чтение карты..."),
            [path, folder](TWorkStop &stop) {
                TUnpacked u;
                u.Ok = MailArchive::Extract(path, folder, u.Extracted, &u.Error);
                if (!stop.BeginPlacing()) {
                    std::error_code ec;
                    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(folder).toStdString()), ec);
                }
                return u;
            },
            unpacked)) {
        ExtractFolders.removeAll(folder);
        return false;
    }
    const MailArchive::TExtracted &extracted = unpacked.Extracted;
    if (!unpacked.Ok) {
        DeleteFolder(folder);
        AppMessageBox::ShowError(this, unpacked.Error);
        return false;
    }
    TPackCardInfo info;
    info.ArchiveFile = QFileInfo(path).absoluteFilePath();
    info.ExtractFolder = EnsureTrailingBackslash(folder);
    info.EntryList = extracted.EntryList;
    info.CardType = extracted.CardType;
    info.CardFile = extracted.CardFile;
    info.ReplyAddress = extracted.ReplyAddress;
    info.ArchiveIdentity = extracted.ArchiveIdentity;
    const bool opened = OpenCardFile(info.CardFile, &info);
    // Without a window nobody hands the description back at close.
    if (!opened)
        DeleteFolder(folder);
    return opened;
}

void TVornDesk_MainForm::UpdateCardArchive(const TPackCardInfo &info, bool repack)
{
    repack = repack || info.Saved;
    bool repacked = true;
    if (info.CardType == QStringLiteral("экг")) {
        if (repack)
            repacked = RepackEcgCard(info);
    } else if (info.CardType == QStringLiteral("ад")) {
        if (repack)
            repacked = RepackPresCard(info);
    } else {
        return;
    }
    // A repack whose card could be kept nowhere else leaves the folder: it
    // holds the only saved copy.
    if (repacked)
        DeleteFolder(info.ExtractFolder);
    else
        NewFile::Named(QFile::encodeName(CanonicalFolder(info.ExtractFolder)));
}

bool TVornDesk_MainForm::RepackCard(const TPackCardInfo &info, bool siblings)
{
    // Only a folder this window made is read back into the archive.
    const bool ours = ExtractFolders.contains(CanonicalFolder(info.ExtractFolder));
    // The archive may lie on a share that stops answering: it is written,
    // and the card kept elsewhere when it cannot be, off the window's
    // thread. "Прервать" leaves the archive as it was; the saved card is
    // then kept in the home folder. The temporary folder may be cleared by
    // the system: the saved card is kept where it lasts, beside the archive
    // or else in the home folder.
    struct TRepacked {
        bool Ok = false;
        QString Error;
        QString Kept;
    } repacked;
    const QString archive = info.ArchiveFile;
    const QString folder = info.ExtractFolder;
    const QString card = info.CardFile;
    const FileIdentity::TFileIdentity identity = info.ArchiveIdentity;
    const QString home = UserFolders::HomeFolder();
    const bool done = OffWindowWork::Run<TRepacked>(
        this, QStringLiteral("Обновление файлов карты..."),
        [ours, archive, folder, card, identity, siblings, home](TWorkStop &stop) {
            TRepacked r;
            if (!ours) {
                r.Error = QStringLiteral("Файл не найден: ") + card;
                return r;
            }
            FileIdentity::TFileIdentity written = identity;
            r.Ok = MailArchive::Repack(archive, folder, card, siblings, written, &r.Error,
                                       [&stop] { return stop.BeginPlacing(); });
            if (r.Ok || stop.Stopped())
                return r;
            for (const QString &place : {QFileInfo(archive).absolutePath(), home}) {
                r.Kept = MailArchive::KeepCard(place, folder, card, siblings);
                if (!r.Kept.isEmpty() || stop.Stopped())
                    break;
            }
            return r;
        },
        repacked);
    if (done && repacked.Ok)
        return true;
    if (!done) {
        repacked.Kept.clear();
        if (ours
            && !OffWindowWork::Run<QString>(
                this, QStringLiteral("Обновление файлов карты..."),
                [folder, card, siblings, home](TWorkStop &) { return MailArchive::KeepCard(home, folder, card, siblings); },
                repacked.Kept))
            repacked.Kept.clear();
    }
    const QString where = repacked.Kept.isEmpty()
        ? QStringLiteral("\nСохранённая карта оставлена в папке:\n") + info.ExtractFolder
        : QStringLiteral("\nСохранённая карта оставлена в файле:\n") + repacked.Kept;
    // The file holding the edit is named at the next start, should the box
    // never be shown (a program ending at the system's word).
    const uint64_t note = LeftAtStart::NoteKept(info.ArchiveFile, repacked.Kept);
    AppMessageBox::ShowError(this, done ? QStringLiteral("Ошибка при обновлении файлов карты:\n") + repacked.Error + where
                                        : QStringLiteral("Обновление файлов карты прервано.") + where);
    LeftAtStart::Told(note);
    return !repacked.Kept.isEmpty();
}

bool TVornDesk_MainForm::RepackEcgCard(const TPackCardInfo &info)
{
    return RepackCard(info, true);
}

bool TVornDesk_MainForm::RepackPresCard(const TPackCardInfo &info)
{
    return RepackCard(info, false);
}

bool TVornDesk_MainForm::DeleteFolder(const QString &folder)
{
    const QString canonical = CanonicalFolder(folder);
    if (canonical.isEmpty() || !ExtractFolders.contains(canonical))
        return false;
    ExtractFolders.removeAll(canonical);
    return RemoveOwnFolder(canonical);
}

bool TVornDesk_MainForm::SaveCardWindowForMail(TMdiChildForm *form)
{
    auto *ecg = qobject_cast<TCardView *>(form);
    auto *pres = qobject_cast<TPressureViewForm *>(form);
    // A card that could not be saved is not mailed as if it had been.
    const bool saved = ecg ? ecg->SaveCardChanges() : pres->SavePresCard() == 0;
    // A save the user stopped has nothing to tell: nothing is sent.
    // The window's own words name the file that could not be written.
    if (!saved && !(ecg ? ecg->SaveWasStopped() : pres->SaveWasStopped()))
        AppMessageBox::ShowError(this, ecg ? ecg->GetSaveError() : pres->SaveFailureText());
    return saved;
}

bool TVornDesk_MainForm::SaveActiveCardForMail(TMdiChildForm *form)
{
    auto *ecg = qobject_cast<TCardView *>(form);
    auto *pres = qobject_cast<TPressureViewForm *>(form);
    const bool modified = ecg ? ecg->IsModified() : pres->IsCardModified();
    if (!modified)
        return true;
    const int answer = AppMessageBox::Show(this, QStringLiteral("В карту внесены изменения. Сохранить перед отправкой?"),
                                           QStringLiteral("Вопрос"), AppMessageBox::IconQuestion,
                                           AppMessageBox::ButtonsYesNoCancel);
    if (answer == AppMessageBox::mrNo)
        return true;
    if (answer != AppMessageBox::mrYes)
        return false;
    return SaveCardWindowForMail(form);
}

bool TVornDesk_MainForm::ReadCardForMail(TMdiChildForm *form, MailArchive::TFileContents &contents)
{
    auto *ecg = qobject_cast<TCardView *>(form);
    auto *pres = qobject_cast<TPressureViewForm *>(form);
    auto readFiles = [&] {
        return ecg ? CardSaveGuard::TCardFiles(ecg->Card()->GetReadFiles()) : pres->Card()->ReadFiles();
    };
    auto cardName = [&] { return ecg ? ecg->GetCardFileName() : pres->GetCardFileName(); };
    auto refuse = [&] {
        AppMessageBox::ShowError(this, QStringLiteral("Ошибка при отправке карты:\n") + ChangedSinceOpenText(cardName()));
        return false;
    };
    // The card's files may lie on a share that stops answering: they are
    // read off the window's thread, and "Прервать" sends nothing.
    CardSaveGuard::TFileBytes bytes;
    bool stopped = false;
    auto readUnchanged = [&] {
        struct TRead {
            bool Ok = false;
            CardSaveGuard::TFileBytes Bytes;
        } read;
        stopped = !OffWindowWork::Run<TRead>(
            this, QStringLiteral("Чтение карты..."),
            [files = readFiles()](TWorkStop &) {
                TRead r;
                r.Ok = CardSaveGuard::ReadUnchanged(files, r.Bytes);
                return r;
            },
            read);
        if (read.Ok)
            bytes = std::move(read.Bytes);
        return read.Ok;
    };
    if (!readUnchanged()) {
        if (stopped)
            return false;
        // Another file at the card's path (another patient's card copied
        // over it) or its files gone: what is mailed is the card this window
        // shows, saved first as any save goes (beside, or written anew), and
        // the save tells the user where it went. A window that does not save
        // to its own file sends nothing.
        if (ecg && (ecg->IsReadOnly() || ecg->IsHostLaunched()))
            return refuse();
        if (!SaveCardWindowForMail(form))
            return false;
        // Changed again between the save and this read: nothing is sent.
        if (!readUnchanged())
            return stopped ? false : refuse();
    }
    // The entries take the names the window knows the card by (a card
    // opened through a link is sent under the link's name); the card first,
    // then its siblings in the order the receiver has always seen.
    const QFileInfo cardInfo(cardName());
    contents.clear();
    contents.append({cardInfo.fileName(), std::move(bytes.front().second)});
    for (const char *ext : kSiblingExtensions)
        for (size_t i = 1; i < bytes.size(); ++i)
            if (QLatin1Char('.') + QFileInfo(bytes[i].first).suffix() == QLatin1String(ext))
                contents.append({cardInfo.completeBaseName() + QLatin1String(ext), bytes[i].second});
    return true;
}

void TVornDesk_MainForm::MainToolButtonSendMailClick()
{
    TMdiChildForm *form = ActiveChildForm();
    if (!form || !IsCardWindow(form) || !SaveActiveCardForMail(form))
        return;
    const QString kind = qobject_cast<TCardView *>(form) ? QStringLiteral("ЭКГ") : QStringLiteral("АД");
    PanelToolBar->setEnabled(false);
    struct TReenable {
        QWidget *Bar;
        ~TReenable() { Bar->setEnabled(true); }
    } reenable{PanelToolBar};
    MailArchive::TFileContents files;
    if (ReadCardForMail(form, files))
        CreateMailArchive(files, kind);
}

void TVornDesk_MainForm::MainMenuMailSetupClick()
{
    TMailSetupForm setup(this);
    setup.LoadFromConfig(GlobalConfig().Mail);
    if (ModalRunner::Exec(setup) == QDialog::Accepted)
        setup.StoreToConfig(GlobalConfig().Mail);
}
