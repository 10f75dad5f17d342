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

bool ExportWithDialog(QWidget *owner, const TPreparedPages &pages, TExportKind kind, const QString &baseName,
                      QString &folder, const TSheetWritten &written)
{
    const TExportFormat &format = kFormats[kind];
    TFileRequest request;
    request.Owner = owner;
    request.Caption = QStringLiteral("Экспорт");
    const QString proposed = JoinExtension(baseName, QString::fromLatin1(format.Extension));
    request.ProposedPath = ProposedReportFile(folder, baseName, QString::fromLatin1(format.Extension));
    request.Filter = QString::fromUtf8(format.Filter);
    // The typed name is kept whole and gets the format's extension; the
    // question before replacing a file is about that file.
    request.Extension = QString::fromLatin1(format.Extension);
    if (format.OtherExtension)
        request.OtherExtensions << QString::fromLatin1(format.OtherExtension);
    QString name, path;
    for (;;) {
        const QString chosen = ShowSaveFileDialog(request);
        if (chosen.isEmpty())
            return false;
        // Whatever name comes back, the file lands in the folder that was chosen.
        const QFileInfo info(chosen);
        name = SanitizeFileName(info.fileName());
        path = QDir(info.absolutePath()).filePath(name);
        // The dialog asked about the name typed; the file written may be another.
        if (info.absoluteFilePath() == path || ConfirmReplace(owner, request.Caption, path)) {
            folder = info.absolutePath();
            break;
        }
        request.ProposedPath = path;
    }

    QString error;
    bool ok = false;
    // The writers' own reasons are the system's; a missing or closed folder
    // is said in the program's words.
    const QFileInfo target(folder);
    if (!target.isDir()) {
        AppMessageBox::ShowError(owner, QStringLiteral("Не удалось сохранить файл\n") + path +
                                            QStringLiteral("\nПапка не существует"));
        return false;
    }
    if (!target.isWritable()) {
        // A disk mounted read-only refuses every user, whatever the folder's modes say.
        const bool readOnly = ::access(QFile::encodeName(folder).constData(), W_OK) != 0 && errno == EROFS;
        AppMessageBox::ShowError(owner, QStringLiteral("Не удалось сохранить файл\n") + path + QLatin1Char('\n') +
                                            (readOnly ? SystemErrorText::ForErrno(EROFS)
                                                      : QStringLiteral("Нет прав на запись в папку")));
        return false;
    }
    // The window shows from the first sheet on and moves with every sheet
    // of a PDF; it is gone before any message about the file.
    const int count = pages.GetCount();
    auto progress = std::make_unique<TMessageForm>(owner);
    progress->SetProgress(QString(), count, 0);
    progress->show();
    progress->SetText(QStringLiteral("Экспорт отчета..."));
    const TSheetWritten sheetWritten = [&](int sheet) {
        progress->SetProgress(QStringLiteral("Лист %1 из %2").arg(sheet + 1).arg(count), count, sheet + 1);
        if (written)
            written(sheet);
    };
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
    default: {
        const TPictureFormat pictures[4] = {TPictureFormat::Bmp, TPictureFormat::Jpeg, TPictureFormat::Tiff,
                                            TPictureFormat::Gif};
        // The proposed name lost the patient name's last dot only to the
        // extension; numbered sheets ("_1") keep the name whole. (A name
        // equal to the proposal came through the sanitiser unchanged.)
        const QString sheets = name == proposed ? QDir(folder).filePath(baseName) : path;
        ok = pages.GetCount() == 0 ||
             !ExportPictures(pages, sheets, pictures[kind - ExportToBmp], kPictureDpi, &error).isEmpty();
        break;
    }
    }
    progress.reset();
    if (!ok)
        AppMessageBox::ShowError(owner, QStringLiteral("Не удалось сохранить файл\n") + path + QStringLiteral("\n") + error);
    return ok;
}

} // namespace Report
