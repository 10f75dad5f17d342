// The export commands both print windows share: the file dialog, the safe
// file name and the writer of the chosen format.
#include "ReportExport.h"

#include "ReportDialogs.h"
#include "ReportSheet.h"
#include "Common/AppMessageBox.h"
#include "Common/CommonUnit.h"
#include "Common/FileNameSanitizer.h"
#include "Common/MessageFormUnit.h"
#include "platform/SystemErrorText.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <memory>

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

// Picture exports are rendered at this resolution instead of the screen's.
constexpr int kPictureDpi = 150;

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

const TPictureFormat kPictureFormats[4] = {TPictureFormat::Bmp, TPictureFormat::Jpeg, TPictureFormat::Tiff,
                                           TPictureFormat::Gif};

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
        return ConfirmReplace(owner, caption, set.Files.front());
    const QString question = SheetSetQuestion(set);
    return question.isEmpty() ||
           AppMessageBox::Show(owner, question, caption, AppMessageBox::IconWarning, AppMessageBox::ButtonsYesNo,
                               AppMessageBox::mrNo) == AppMessageBox::mrYes;
}

void ShowWriteFailure(QWidget *owner, const QString &path, const QString &cause)
{
    AppMessageBox::ShowError(owner, QStringLiteral("Не удалось сохранить файл\n") + path + QStringLiteral("\n") + cause);
}

} // namespace

bool ExportWithDialog(QWidget *owner, const TPreparedPages &pages, TExportKind kind, const QString &baseName,
                      QString &folder, const TSheetWritten &written)
{
    const TExportFormat &format = kFormats[kind];
    const bool pictures = kind >= ExportToBmp;
    const int count = pages.GetCount();
    TFileRequest request;
    request.Owner = owner;
    request.Caption = QStringLiteral("Экспорт");
    const QString proposed = JoinExtension(baseName, QString::fromLatin1(format.Extension));
    request.ProposedPath = ProposedReportFile(folder, baseName, QString::fromLatin1(format.Extension));
    request.Filter = QString::fromUtf8(format.Filter);
    // The typed name is taken by the rule of typed names; the question
    // before replacing is about the files written.
    request.Extension = QString::fromLatin1(format.Extension);
    if (format.OtherExtension)
        request.OtherExtensions << QString::fromLatin1(format.OtherExtension);
    TSheetSet set;
    if (pictures)
        request.Confirm = [&](const TTypedFileName &name) {
            set = PictureSet(name, proposed, baseName, QStringList{request.Extension} + request.OtherExtensions, count);
            return ConfirmPictureSet(owner, request.Caption, set);
        };
    const TTypedFileName name = AskTypedFileName(request);
    if (name.Path.isEmpty())
        return false;
    const QString path = name.Path;
    folder = QFileInfo(path).absolutePath();

    QString error;
    bool ok = false;
    // The writers' own reasons are the system's; a missing or closed folder
    // is said in the program's words.
    const QFileInfo target(folder);
    if (!target.isDir()) {
        ShowWriteFailure(owner, path, QStringLiteral("Папка не существует"));
        return false;
    }
    if (!target.isWritable()) {
        // A disk mounted read-only refuses every user, whatever the folder's modes say.
        const bool readOnly = ::access(QFile::encodeName(folder).constData(), W_OK) != 0 && errno == EROFS;
        ShowWriteFailure(owner, path,
                         readOnly ? SystemErrorText::ForErrno(EROFS) : QStringLiteral("Нет прав на запись в папку"));
        return false;
    }
    // The window shows from the first sheet on and moves with every sheet
    // written; it is gone before any message about the file.
    auto progress = std::make_unique<TMessageForm>(owner);
    progress->SetProgress(QString(), count, 0);
    progress->show();
    progress->SetText(QStringLiteral("Экспорт отчета..."));
    const TSheetWritten sheetWritten = [&](int sheet) {
        progress->SetProgress(QStringLiteral("Лист %1 из %2").arg(sheet + 1).arg(count), count, sheet + 1);
        if (written)
            written(sheet);
    };
    QString failed = path;
    switch (kind) {
    case ExportToPdf: {
        TPdfInfo pdf;
        pdf.Author = QString::fromLatin1(kProgramNameVersion);
        pdf.Creator = QStringLiteral("-");
        pdf.Subject = QStringLiteral("Отчет VornDesk");
        pdf.Producer = QStringLiteral("-");
        pdf.Title = QStringLiteral("-");
        pdf.Keywords = QStringLiteral("-");
        ok = ExportPdf(pages, path, pdf, &error, sheetWritten);
        break;
    }
    case ExportToRtf:
        ok = ExportRtf(pages, path, QStringLiteral("-"), &error);
        break;
    case ExportToXls:
        ok = ExportXlsx(pages, path, &error);
        break;
    case ExportToHtm:
        ok = ExportHtml(pages, path, baseName, &error);
        break;
    default:
        ok = count == 0 ||
             ExportPictures(pages, set.Files, kPictureFormats[kind - ExportToBmp], kPictureDpi, &error, &failed,
                            sheetWritten);
        break;
    }
    progress.reset();
    if (!ok) {
        ShowWriteFailure(owner, failed, error);
        return false;
    }
    // The earlier set's files go only once the new set is whole; any that
    // stay would be taken for sheets of this report.
    const QStringList kept = pictures ? RemoveLeftovers(set) : QStringList();
    if (!kept.isEmpty())
        AppMessageBox::Show(owner,
                            QStringLiteral("Отчет сохранен, но не удалось удалить картинки прежнего экспорта:\n") +
                                kept.join(QLatin1Char('\n')),
                            QStringLiteral("Ошибка"), AppMessageBox::IconWarning);
    return true;
}

} // namespace Report
