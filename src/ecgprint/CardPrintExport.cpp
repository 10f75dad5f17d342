// The export menu of the print form: the checked parts, assembled as for
// printing, written as a document or as one picture per sheet.
#include "CardPrintFormUnit.h"

#include "EcgReportSource.h"
#include "report/Report.h"
#include "report/ReportExport.h"

QString TCardPrintForm::ExportBaseName() const
{
    return Report::ReportFileBaseName(Source->PatientNameField());
}

void TCardPrintForm::Export(int kind)
{
    const QString base = ExportBaseName();
    if (!BuildCommonReport())
        return;
    Report::ExportWithDialog(this, ReportCommon->PreviewPages(), Report::TExportKind(kind), base, ExportFolder);
}

void TCardPrintForm::NExportToPDFClick() { Export(Report::ExportToPdf); }
void TCardPrintForm::NExportToRTFClick() { Export(Report::ExportToRtf); }
void TCardPrintForm::NExportToXLSClick() { Export(Report::ExportToXls); }
void TCardPrintForm::NExportToHTMClick() { Export(Report::ExportToHtm); }
void TCardPrintForm::NExportToBMPClick() { Export(Report::ExportToBmp); }
void TCardPrintForm::NExportToJPGClick() { Export(Report::ExportToJpg); }
void TCardPrintForm::NExportToTIFClick() { Export(Report::ExportToTif); }
void TCardPrintForm::NExportToGIFClick() { Export(Report::ExportToGif); }
