// The export menu of the print form: the checked parts, assembled as for
// printing, written as a document or as one picture per sheet.
#include "CardPrintFormUnit.h"

#include "EcgReportSource.h"
#include "Common/AppMessageBox.h"
#include "Common/CommonUnit.h"
#include "Common/FileNameSanitizer.h"
#include "report/Report.h"
#include "report/ReportDialogs.h"
#include "report/ReportExport.h"

#include <QDir>
#include <QFileInfo>

namespace {

enum TExportKind { ExportPdf, ExportRtf, ExportXls, ExportHtm, ExportBmp, ExportJpg, ExportTif, ExportGif };

struct TExportFormat {
    const char *Extension;
    const char *Filter;
};

const TExportFormat kFormats[8] = {
    {".pdf", "Документ PDF (*.pdf)"},       {".rtf", "Документ WORD (*.rtf)"},
    {".xlsx", "Документ EXCEL (*.xlsx)"},   {".html", "Документ HTML (*.html *.htm)"},
    {".bmp", "Картинки BMP (*.bmp)"},       {".jpg", "Картинки JPEG (*.jpg *.jpeg)"},
    {".tif", "Картинки TIFF (*.tif *.tiff)"}, {".gif", "Картинки GIF (*.gif)"}};

// Picture exports are rendered at this resolution instead of the screen's.
constexpr int kPictureDpi = 150;

} // namespace

QString TCardPrintForm::ExportBaseName() const
{
    const QString name = Source->PatientNameField();
    // The name is outside text: it must not lead the file out of the folder
    // the user picks, and it is cut so the whole name stays a legal length.
    return QStringLiteral("Отчет для ") + (name.isEmpty() ? QString() : SanitizeFileName(name, 100));
}

void TCardPrintForm::Export(int kind)
{
    const TExportFormat &format = kFormats[kind];
    const QString base = ExportBaseName();
    if (!BuildCommonReport())
        return;
    Report::TFileRequest request;
    request.Owner = this;
    request.Caption = QStringLiteral("Экспорт");
    const QString folder = ExportFolder.isEmpty() ? QDir::homePath() : ExportFolder;
    request.ProposedPath = QDir(folder).filePath(base + QString::fromLatin1(format.Extension));
    request.Filter = QString::fromUtf8(format.Filter);
    const QString chosen = Report::ShowSaveFileDialog(request);
    if (chosen.isEmpty())
        return;
    // Whatever name comes back, the file lands in the folder that was chosen.
    const QFileInfo info(chosen);
    ExportFolder = info.absolutePath();
    QString name = SanitizeFileName(info.fileName());
    if (info.suffix().isEmpty())
        name += QString::fromLatin1(format.Extension);
    const QString path = QDir(ExportFolder).filePath(name);

    const Report::TPreparedPages &pages = ReportCommon->PreviewPages();
    QString error;
    bool ok = false;
    switch (kind) {
    case ExportPdf: {
        Report::TPdfInfo pdf;
        pdf.Author = QString::fromLatin1(kProgramNameVersion);
        pdf.Creator = QStringLiteral("-");
        pdf.Subject = QStringLiteral("Отчет VornDesk");
        pdf.Producer = QStringLiteral("-");
        pdf.Title = QStringLiteral("-");
        pdf.Keywords = QStringLiteral("-");
        ok = Report::ExportPdf(pages, path, pdf, &error);
        break;
    }
    case ExportRtf:
        ok = Report::ExportRtf(pages, path, QStringLiteral("-"), &error);
        break;
    case ExportXls:
        ok = Report::ExportXlsx(pages, path, &error);
        break;
    case ExportHtm:
        ok = Report::ExportHtml(pages, path, base, &error);
        break;
    default: {
        const Report::TPictureFormat pictures[4] = {Report::TPictureFormat::Bmp, Report::TPictureFormat::Jpeg,
                                                    Report::TPictureFormat::Tiff, Report::TPictureFormat::Gif};
        ok = pages.GetCount() == 0 ||
             !Report::ExportPictures(pages, path, pictures[kind - ExportBmp], kPictureDpi, &error).isEmpty();
        break;
    }
    }
    if (!ok)
        AppMessageBox::ShowError(this, QStringLiteral("Не удалось сохранить файл\n") + path + QStringLiteral("\n") + error);
}

void TCardPrintForm::NExportToPDFClick() { Export(ExportPdf); }
void TCardPrintForm::NExportToRTFClick() { Export(ExportRtf); }
void TCardPrintForm::NExportToXLSClick() { Export(ExportXls); }
void TCardPrintForm::NExportToHTMClick() { Export(ExportHtm); }
void TCardPrintForm::NExportToBMPClick() { Export(ExportBmp); }
void TCardPrintForm::NExportToJPGClick() { Export(ExportJpg); }
void TCardPrintForm::NExportToTIFClick() { Export(ExportTif); }
void TCardPrintForm::NExportToGIFClick() { Export(ExportGif); }
