#include "CardViewReportSource.h"

#include "CardPrintFormUnit.h"
#include "card/EcgCard.h"
#include "cardview/CardViewUnit.h"
#include "cardview/InfoPage.h"
#include "cardview/ListPages.h"

#include <QLineEdit>
#include <QRegularExpression>

namespace {

QString TreeCell(const QTreeWidget *tree, int row, int column)
{
    if (!tree || row < 0 || row >= tree->topLevelItemCount() || column < -1)
        return QString();
    // The caption is the first column; sub-items follow it.
    return tree->topLevelItem(row)->text(column + 1);
}

} // namespace

QString TCardViewReportSource::GetPatientName() const { return View->GetPatientName(); }
QString TCardViewReportSource::GetPatientAgeText() const { return View->GetPatientAgeText(); }
QString TCardViewReportSource::GetPatientSexText() const { return View->GetPatientSexText(); }
QString TCardViewReportSource::GetPatientHeightText() const { return View->GetPatientHeightText(); }
QString TCardViewReportSource::GetPatientWeightText() const { return View->GetPatientWeightText(); }
QString TCardViewReportSource::GetPatientAddress() const { return View->GetPatientAddress(); }
QString TCardViewReportSource::GetDoctorName() const { return View->GetDoctorName(); }
QString TCardViewReportSource::GetDoctorNameTrimmed() const { return View->GetDoctorNameTrimmed(); }
QString TCardViewReportSource::GetRegNumber() const { return View->GetRegNumber(); }
QString TCardViewReportSource::GetRegCard() const { return View->GetRegCard(); }
QString TCardViewReportSource::GetHistoryNumber() const { return View->GetHistoryNumber(); }
QString TCardViewReportSource::GetRoomNumber() const { return View->GetRoomNumber(); }
QString TCardViewReportSource::GetTreatment() const { return View->GetTreatment(); }
QString TCardViewReportSource::GetTreatmentKindText() const { return View->GetTreatmentKindText(); }
QString TCardViewReportSource::GetExamDateText() const { return View->GetExamDateText(); }
QString TCardViewReportSource::GetExamBeginTimeText() const { return View->GetExamBeginTimeText(); }
QString TCardViewReportSource::GetExamEndTimeText() const { return View->GetExamEndTimeText(); }
QString TCardViewReportSource::GetExamDurationText() const { return View->GetExamDurationText(); }
QString TCardViewReportSource::GetDayPeriodText() const { return View->GetDayPeriodText(); }
QString TCardViewReportSource::GetNightPeriodText() const { return View->GetNightPeriodText(); }

const TStringList4 &TCardViewReportSource::HrSummaryTable() const
{
    return View->Summary().Tables[TReportSummary::HrTable];
}

const TStringList4 &TCardViewReportSource::StSummaryTable() const
{
    return View->Summary().Tables[TReportSummary::StTable];
}

const TStringList4 &TCardViewReportSource::DeviationCountTable() const
{
    return View->Summary().Tables[TReportSummary::ArithmTable];
}

int TCardViewReportSource::ArrhythmiaRowCount() const
{
    return View->ArrhythmiaList() ? View->ArrhythmiaList()->topLevelItemCount() : 0;
}

QString TCardViewReportSource::ArrhythmiaCell(int row, int column) const
{
    return TreeCell(View->ArrhythmiaList(), row, column);
}

int TCardViewReportSource::StRowCount() const
{
    return View->StHourList() ? View->StHourList()->topLevelItemCount() : 0;
}

QString TCardViewReportSource::StCell(int row, int column) const
{
    return TreeCell(View->StHourList(), row, column);
}

bool TCardViewReportSource::HasDiary() const
{
    return View->HasDiaryText();
}

QStringList TCardViewReportSource::DiaryLines() const
{
    if (!HasDiary())
        return {};
    QStringList lines = View->Card()->GetDiaryText().split(QRegularExpression(QStringLiteral("\r?\n")));
    while (lines.size() < 105)
        lines << QString();
    return lines;
}

QString TCardViewReportSource::DoctorReport() const
{
    // The conclusion file keeps DOS line ends; the memo breaks at each one.
    QString text = View->Card()->GetReportText();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

QString TCardViewReportSource::PatientNameField() const
{
    return View->InfoPage() && View->InfoPage()->EditPatientName ? View->InfoPage()->EditPatientName->text()
                                                                  : View->GetPatientName();
}

bool TCardViewReportSource::IsDeviationReportChecked() const
{
    // The card window has no "Добавить в отчет" list yet; the deviation
    // report is offered once it has.
    return false;
}

int TCardViewReportSource::GetSelectedArrhythmiaClassCount() const
{
    return View->GetSelectedArrhythmiaClassCount();
}

int TCardViewReportSource::GetSelectedAverageComplexCount() const
{
    const TEcgCard *card = View->Card();
    int n = 0;
    for (int i = 0; i < card->GetStComplexCount(); ++i)
        n += card->IsStComplexSelected(i) != 0;
    return n;
}

int TCardViewReportSource::GetSelectedFragmentCount() const
{
    return View->GetSelectedFragmentCount();
}

int TCardViewReportSource::GetFullEcgLabelCount() const
{
    // No full-ECG page is open in the card window yet, so no print labels.
    return 0;
}

uint16_t TCardViewReportSource::GetReportPartsMask() const
{
    return View->GetReportPartsMask();
}

void TCardViewReportSource::SetReportPartsMask(uint16_t mask)
{
    View->SetReportPartsMask(mask);
}

void RegisterCardPrintForm()
{
    TCardView::SetPrintFormRunner([](TCardView *view) {
        // The window owns the form for its modal life and deletes it once.
        TCardPrintForm form(view, view, std::make_unique<TCardViewReportSource>(view));
        form.exec();
    });
}
