// The card window's automatic conclusion: the settings it needs, the wizard,
// and the A4 sheet the conclusion is written on.
#include "PresConclusionPage.h"
#include "PresConclusionValues.h"
#include "PressureViewFormUnit.h"
#include "bpdialogs/PresAutoReportFormUnit.h"
#include "Common/AppMessageBox.h"

#include <QPlainTextEdit>

void TPressureViewForm::SetConclusionValues()
{
    ::SetConclusionValues(*Document, ConclusionValues);
}

QString TPressureViewForm::FormatIntervalMinutes(int minutes)
{
    return ::FormatIntervalMinutes(minutes);
}

void TPressureViewForm::PanelReportEditResize()
{
    ReportPage->PanelReportEditResize();
}

void TPressureViewForm::GenerateAutoReportClick()
{
    if (!ReportPage->ReportText().trimmed().isEmpty()
        && AppMessageBox::Show(this, QStringLiteral("Текст заключения будет заменен.\nВы действительно хотите продолжить?"),
                               QStringLiteral("Вопрос"), AppMessageBox::IconQuestion, AppMessageBox::ButtonsYesNo)
               != AppMessageBox::mrYes)
        return;
    // Controls edited since the last refresh count too.
    SetConclusionValues();
    const TPresValueList values = ConclusionValues;
    const QStringList therapy = PresAutoReport::MemoLines(Document->Header.Terapy);
    TPresAutoReportForm wizard(this, values, therapy);
    if (wizard.exec() != QDialog::Accepted)
        return;
    ReportPage->ReplaceReportText(wizard.ResultText);
    CardChanged();
}
