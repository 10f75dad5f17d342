// The export menu of the print form: the checked parts, assembled as for
// printing, written as a document or as one picture per sheet.
#include "CardPrintFormUnit.h"

#include "EcgPictureDrawing.h"
#include "EcgReportSource.h"
#include "report/Report.h"
#include "report/ReportExport.h"

#include <memory>

QString TCardPrintForm::ExportBaseName() const
{
    return Report::ReportFileBaseName(Source->PatientNameField());
}

QString TCardPrintForm::ProposedPrintFile() const
{
    // At home; the print run puts it in the form's own folder where there is one.
    return Report::ProposedReportFile(QString(), ExportBaseName(), QStringLiteral(".pdf"));
}

QString TCardPrintForm::PrintFolderKey()
{
    return QStringLiteral("ecg-print-file");
}

void TCardPrintForm::Export(int kind)
{
    const QString base = ExportBaseName();
    if (!BuildCommonReport())
        return;
    const Report::TPreparedPages &pages = ReportCommon->PreviewPages();
    // A PDF is made sheet by sheet off the window's thread; the pictures of
    // the sheets it comes to are made meanwhile on other cores.
    std::unique_ptr<EcgPictures::TPictureMaker> maker;
    if (kind == Report::ExportToPdf)
        maker = std::make_unique<EcgPictures::TPictureMaker>(pages);
    Report::ExportWithDialog(this, pages, Report::TExportKind(kind), base, ExportFolder, [&maker](int sheet) {
        if (maker)
            maker->SheetDone(sheet);
    });
}

void TCardPrintForm::NExportToPDFClick() { Export(Report::ExportToPdf); }
void TCardPrintForm::NExportToRTFClick() { Export(Report::ExportToRtf); }
void TCardPrintForm::NExportToXLSClick() { Export(Report::ExportToXls); }
void TCardPrintForm::NExportToHTMClick() { Export(Report::ExportToHtm); }
void TCardPrintForm::NExportToBMPClick() { Export(Report::ExportToBmp); }
void TCardPrintForm::NExportToJPGClick() { Export(Report::ExportToJpg); }
void TCardPrintForm::NExportToTIFClick() { Export(Report::ExportToTif); }
void TCardPrintForm::NExportToGIFClick() { Export(Report::ExportToGif); }
