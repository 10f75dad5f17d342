// The export commands both print windows share: the file dialog, the safe
// file name and the writer of the chosen format.
#include "ReportExport.h"

#include "ReportDialogs.h"
#include "ReportExportRun.h"
#include "ReportSheet.h"
#include "Common/AppMessageBox.h"
#include "Common/CommonUnit.h"
#include "Common/FileNameSanitizer.h"
#include "Common/FolderDialogUnit.h"
#include "Common/OffWindowWork.h"
#include "platform/SystemErrorText.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <unistd.h>

namespace Report {

namespace {

struct TExportFormat {
    const char *Extension;
    const char *Filter;
    // The other spelling the filter lists, or null.
    const char *OtherExtension;
};

const TExportFormat kFormats[8] = {
    {".pdf", "Документ PDF (*.pdf)", nullptr},         {".rtf", "Документ WORD (*.rtf)", nullptr},
    {".xlsx", "Документ EXCEL (*.xlsx)", nullptr},     {".html", "Документ HTML (*.html *.htm)", ".htm"},
    {".bmp", "Картинки BMP (*.bmp)", nullptr},         {".jpg", "Картинки JPEG (*.jpg *.jpeg)", ".jpeg"},
    {".tif", "Картинки TIFF (*.tif *.tiff)", ".tiff"}, {".gif", "Картинки GIF (*.gif)", nullptr}};

} // namespace

QString ReportFileBaseName(const QString &patientName)
{
    return QStringLiteral("Отчет для ") + (patientName.isEmpty() ? QString() : SanitizeFileName(patientName, 100));
}

QString ProposedReportFile(const QString &folder, const QString &baseName, const QString &extension)
{
    return QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(JoinExtension(baseName, extension));
}

namespace {

// What a picture export of the chosen name writes. The proposed name lost
// the patient name's last dot only to the extension; numbered sheets ("_1")
// keep the name whole.
TSheetSet PictureSet(const TTypedFileName &name, const QString &proposed, const QString &baseName,
                     const QStringList &extensions, int count)
{
    if (count == 0)
        return {};
    const QString stem = name.FileName() == proposed ? baseName : name.Stem;
    const QStringList files =
        count == 1 ? QStringList{name.Path} : SheetFiles(name.Folder + stem, name.Extension, count);
    return PlanSheetSet(files, name.Folder + stem, extensions);
}

bool ConfirmPictureSet(QWidget *owner, const QString &caption, const TSheetSet &set)
{
    if (set.Files.isEmpty())
        return true;
    // One picture replacing one file is asked as any save asks.
    if (set.Files.size() == 1 && set.Leftovers.isEmpty())
        return set.Replaced.isEmpty() || AskReplace(owner, caption, set.Files.front());
    const QString question = SheetSetQuestion(set);
    return question.isEmpty() ||
           AppMessageBox::Show(owner, question, caption, AppMessageBox::IconWarning, AppMessageBox::ButtonsYesNo,
                               AppMessageBox::mrNo) == AppMessageBox::mrYes;
}

// What the export finds where it is to write, before it asks or writes.
struct TTargetLook {
    TSheetSet Set;       // a picture set's files and what stands in its way
    bool Stands = false; // something stands at the document's name
    QString Refusal;     // why the folder cannot take the export; empty when it can
    bool NoFolder = false; // the folder is not there
    QString Nearest;     // then the nearest folder above it that is; empty when none
};

// Reads only the file system, so it runs off the window's thread. The
// writers' own reasons are the system's; a missing or closed folder is said
// in the program's words.
TTargetLook LookAtTarget(const QString &path, const std::function<TSheetSet()> &plan)
{
    TTargetLook look;
    if (plan) {
        look.Set = plan();
    } else {
        const QFileInfo target(path);
        look.Stands = target.exists() || target.isSymLink();
    }
    const QString folder = QFileInfo(path).absolutePath();
    const QFileInfo folderInfo(folder);
    const FileDialogs::TFolderLook there = FileDialogs::LookAtFolderOf(path);
    if (there.Missing) {
        look.Refusal = FileDialogs::MissingFolderText();
        look.NoFolder = true;
        look.Nearest = there.Nearest;
    } else if (!folderInfo.isWritable()) {
        // A disk mounted read-only refuses every user, whatever the folder's modes say.
        const bool readOnly = ::access(QFile::encodeName(folder).constData(), W_OK) != 0 && errno == EROFS;
        look.Refusal = readOnly ? SystemErrorText::ForErrno(EROFS) : QStringLiteral("Нет прав на запись в папку");
    }
    return look;
}

void ShowWriteFailure(QWidget *owner, const QString &path, const QString &cause)
{
    AppMessageBox::ShowError(owner, QStringLiteral("Не удалось сохранить файл\n") + path + QStringLiteral("\n") + cause);
}

} // namespace

bool ExportWithDialog(QWidget *owner, const TPreparedPages &pages, TExportKind kind, const QString &baseName,
                      QString &folder, const TSheetWritten &written)
{
    // An empty document would be given as a finished export.
    if (pages.GetCount() == 0) {
        ShowNothingToPrint(owner);
        return false;
    }
    const TExportFormat &format = kFormats[kind];
    const bool pictures = kind >= ExportToBmp;
    const int count = pages.GetCount();
    TFileRequest request;
    request.Owner = owner;
    request.Caption = QStringLiteral("Экспорт");
    const QString proposed = JoinExtension(baseName, QString::fromLatin1(format.Extension));
    // The form's folder is where it exported last; before its first export
    // the dialog starts where it last wrote, in this run or an earlier one.
    request.Key = QStringLiteral("export");
    request.ProposedPath = ProposedReportFile(folder, baseName, QString::fromLatin1(format.Extension));
    request.LastFolderFirst = folder.isEmpty();
    request.Filter = QString::fromUtf8(format.Filter);
    // The typed name is taken by the rule of typed names; the question
    // before replacing is about the files written.
    request.Extension = QString::fromLatin1(format.Extension);
    if (format.OtherExtension)
        request.OtherExtensions << QString::fromLatin1(format.OtherExtension);
    // What stands where the export writes is looked at off the window's
    // thread (the folder may be on a share that stops answering), and
    // "Прервать" there gives the export up with nothing written. The
    // question comes first, then the refusal of a folder that cannot take
    // the export, each as the look at the name chosen found them.
    TTargetLook look;
    bool givenUp = false;
    request.Confirm = [&](const TTypedFileName &name) {
        std::function<TSheetSet()> plan;
        if (pictures)
            plan = [name, proposed, baseName, extensions = QStringList{request.Extension} + request.OtherExtensions,
                    count] { return PictureSet(name, proposed, baseName, extensions, count); };
        if (!OffWindowWork::Run<TTargetLook>(
                owner, QStringLiteral("Экспорт отчета..."),
                [path = name.Path, plan](TWorkStop &) { return LookAtTarget(path, plan); }, look)) {
            // Ends the dialog: the export is given up below.
            givenUp = true;
            return true;
        }
        if (pictures)
            return ConfirmPictureSet(owner, request.Caption, look.Set);
        return !look.Stands || AskReplace(owner, request.Caption, name.Path);
    };
    TTypedFileName name;
    for (;;) {
        name = AskTypedFileName(request);
        if (name.Path.isEmpty() || givenUp)
            return false;
        if (!look.NoFolder)
            break;
        // A folder that is not there (a folder typed into the name box is
        // taken relative to the one the dialog shows) is told, and the
        // dialog comes again in the nearest folder that is there, with the
        // proposed name: the form never keeps a folder that is not there.
        ShowWriteFailure(owner, name.Path, look.Refusal);
        request.ProposedPath = ProposedReportFile(look.Nearest.isEmpty() ? folder : look.Nearest, baseName,
                                                  QString::fromLatin1(format.Extension));
        request.LastFolderFirst = look.Nearest.isEmpty() && folder.isEmpty();
        look = {};
    }
    const QString path = name.Path;
    folder = QFileInfo(path).absolutePath();
    if (!look.Refusal.isEmpty()) {
        ShowWriteFailure(owner, path, look.Refusal);
        return false;
    }
    // The sheets are written off the window's thread under a progress
    // window whose "Прервать" leaves nothing of the export behind.
    TExportTarget target;
    target.Kind = kind;
    target.Path = path;
    target.Files = look.Set.Files;
    target.Leftovers = look.Set.Leftovers;
    target.Title = baseName;
    target.Pdf.Author = QString::fromLatin1(kProgramNameVersion);
    target.Pdf.Creator = QStringLiteral("-");
    target.Pdf.Subject = QStringLiteral("Отчет VornDesk");
    target.Pdf.Producer = QStringLiteral("-");
    target.Pdf.Title = QStringLiteral("-");
    target.Pdf.Keywords = QStringLiteral("-");
    const TExportOutcome outcome = RunExport(owner, pages, target, written);
    if (outcome.Result == TExportOutcome::Stopped)
        return false;
    if (outcome.Result == TExportOutcome::Failed) {
        ShowWriteFailure(owner, outcome.FailedPath.isEmpty() ? path : outcome.FailedPath, outcome.Error);
        return false;
    }
    if (!outcome.Kept.isEmpty())
        AppMessageBox::Show(owner,
                            QStringLiteral("Отчет сохранен, но не удалось удалить картинки прежнего экспорта:\n") +
                                outcome.Kept.join(QLatin1Char('\n')),
                            QStringLiteral("Ошибка"), AppMessageBox::IconWarning);
    return true;
}

void ShowNothingToPrint(QWidget *owner)
{
    AppMessageBox::Show(owner, QStringLiteral("Выбранные пункты отчета не содержат данных для печати!"),
                        QStringLiteral("Инфо"), AppMessageBox::IconWarning);
}

} // namespace Report
