// The print form's export and mail commands: the prepared report written
// through the report layer's writers, or sent as one picture per sheet.
#include "PresPrintFormUnit.h"

#include "PresReportView.h"
#include "report/Report.h"
#include "report/ReportExport.h"
#include "report/ReportMail.h"
#include "report/ReportPreview.h"
#include "Common/ConfigFileFormat.h"
#include "Common/MailMessage.h"

#include <QFileInfo>

QString TPresPrintForm::ExportBaseName() const
{
    return Report::ReportFileBaseName(View.ControlText(QStringLiteral("EditPatientName")));
}

QString TPresPrintForm::ProposedPrintFile() const
{
    // At home; the print run puts it in the form's own folder where there is one.
    return Report::ProposedReportFile(QString(), ExportBaseName(), QStringLiteral(".pdf"));
}

QString TPresPrintForm::PrintFolderKey()
{
    return QStringLiteral("bp-print-file");
}

void TPresPrintForm::ExportTo(int format)
{
    Preview01->setEnabled(false);
    Report::ExportWithDialog(this, Report->PreviewPages(), Report::TExportKind(std::clamp(format, 0, 7)),
                             ExportBaseName(), ExportFolder);
    Preview01->setEnabled(true);
}

bool TPresPrintForm::SendReportByMail()
{
    Report::TReportMail mail;
    mail.WithPatientInfo = false;
    // Out-of-range settings count as the nearest format and resolution.
    mail.Format = Report::MailPictureFormat();
    mail.Dpi = Report::MailPictureResolution();
    const Report::TPreparedPages &pages = Report->PreviewPages();
    Report::TMailPart part;
    part.Caption = QStringLiteral("Страница");
    part.Pages = &pages;
    const QString extension = Report::MailPictureExtension();
    for (int n = 1; n <= pages.GetCount(); ++n)
        part.SheetFileNames << QStringLiteral("Страница ") + QString::number(n) + extension;
    mail.Parts.append(part);
    mail.TotalSheets = pages.GetCount();
    const QString card = QFileInfo(View.ReportCardFileName()).completeBaseName();
    mail.ArchiveName = (card.isEmpty() ? QStringLiteral("Отчет") : card) + QStringLiteral(".zip");
    // The archive's sender chose that address: it only prefills the field,
    // and only when it is one plain address.
    const QString reply = View.MailReplyAddress().trimmed();
    mail.Recipient = MailMessage::IsPlainAddrSpec(reply) ? reply : QString();
    PanelPreview->setEnabled(false);
    const bool shown = Report::SendReportByMail(this, mail);
    PanelPreview->setEnabled(true);
    return shown;
}
