// The print form's mail command: the checked parts' prepared sheets, as the
// previews show them, go to the mail dialog as one archive of pictures.
#include "CardPrintFormUnit.h"

#include "EcgReportSource.h"
#include "Common/AppMessageBox.h"
#include "report/Report.h"
#include "report/ReportExport.h"
#include "report/ReportMail.h"

#include <QFileInfo>
#include <QListWidget>
#include <QStackedWidget>

QString TCardPrintForm::NormalizeDateTimeText(const QString &text)
{
    return Report::NormalizeDateTimeText(text);
}

// Both branches return six strings in the same order, so a reader can rely on the position: three
// name lines, the history number, the exam date and time, and a constant "1". Without a diary the
// whole name goes into the first line and the next two stay empty.
QStringList TCardPrintForm::MailInfoLines() const
{
    if (Source->HasDiary()) {
        QStringList diary = Source->DiaryLines();
        while (diary.size() < 13)
            diary << QString();
        return {diary[1], diary[2], diary[3], diary[10], NormalizeDateTimeText(diary[12]), QStringLiteral("1")};
    }
    return {Source->PatientNameField(), QString(), QString(), Source->HistoryNumberField(),
            NormalizeDateTimeText(Source->ExamDateTimeField()), QStringLiteral("1")};
}

void TCardPrintForm::ButtonSendByMailClick()
{
    if (GetCheckedPartCount() == 0) {
        AppMessageBox::Show(this, QStringLiteral("Не выбран ни один пункт отчета!"), QStringLiteral("Инфо"),
                            AppMessageBox::IconWarning);
        return;
    }
    Report::TReportMail mail;
    mail.InfoLines = MailInfoLines();
    mail.Format = Report::MailPictureFormat();
    mail.Dpi = GetImageResolution();
    mail.TotalSheets = GetCheckedSheetCount();
    bool holds = false;
    for (int i = 0; i < ReportItemList->count(); ++i) {
        const int part = ItemToPart(i);
        if (ReportItemList->item(i)->checkState() != Qt::Checked || part < 0 || !IsPartPrintable(part))
            continue;
        // A checked part without data is still appended; one part that holds data is enough for
        // the mail to go out.
        holds = holds || PartHoldsData(part);
        Report::TMailPart sheets;
        sheets.Caption = GetPartCaption(part);
        // This is a pointer to the report's own pages, not a copy, so the part must not be
        // prepared again before the sending returns.
        sheets.Pages = &PartReports[part]->PreviewPages();
        const int count = sheets.Pages->GetCount();
        for (int n = 1; n <= count; ++n)
            sheets.SheetFileNames << MakeSheetFileName(sheets.Caption, n, count);
        mail.Parts.append(sheets);
    }
    // A mail of parts that hold nothing would send the patient's data alone.
    if (!holds)
        return Report::ShowNothingToPrint(this);
    const QString card = QFileInfo(Source->CardFileName()).completeBaseName();
    // Only the last suffix of the card's name is dropped: "a.b.ecg" gives "a.b.zip".
    mail.ArchiveName = (card.isEmpty() ? QStringLiteral("Отчет") : card) + QStringLiteral(".zip");
    mail.Recipient = Source->MailReplyAddress();
    PanelPreview->setEnabled(false);
    Report::SendReportByMail(this, mail);
    PanelPreview->setEnabled(true);
}
