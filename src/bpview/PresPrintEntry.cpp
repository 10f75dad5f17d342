// The card window's side of the printed report: the print command, the
// texts and numbers the report reads of the window, and its print charts.
#include "PressureViewFormUnit.h"

#include "PresAnalyseParamPage.h"
#include "PresComparePage.h"
#include "PresConclusionPage.h"
#include "Common/Cp1251Validator.h"
#include "PresCosinorPage.h"
#include "PresExamTableText.h"
#include "PresInfoItems.h"
#include "PresLoadPage.h"
#include "PresMorningPage.h"
#include "PresNightDipPage.h"
#include "PresStatisticPage.h"
#include "PresTrendChartPage.h"
#include "PresWhiteCoatPage.h"
#include "bpdata/PresCardDocument.h"
#include "bpdata/PresCorrectionTexts.h"
#include "bpdata/PresCorrelation.h"
#include "bpdata/PresStatRound.h"
#include "bpprint/PresPrintCharts.h"
#include "bpprint/PresReportValues.h"
#include "bpprint/PresCorrelationReport.h"
#include "bpprint/PresSelectToPrintFormUnit.h"
#include "bpstats/PresPageText.h"
#include "Common/AppMessageBox.h"
#include "Common/ConfigFileFormat.h"
#include "Common/MainFormServices.h"
#include "Common/MailMessage.h"
#include "Common/ModalRunner.h"
#include "Common/StringGridUnit.h"
#include "Common/TextTableUnit.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <stdexcept>

// The editor is synchronised before the chooser opens and outside the try block, so an exception
// from that call is not reported here. Everything from building the chooser to storing its
// settings is covered: a standard exception ends in a message box, and one thrown before the
// storing step leaves the configuration's print settings unstored.
void TPressureViewForm::PrintReport()
{
    SyncReportFromEditor();
    try {
        TPresSelectToPrintForm chooser(this, *this);
        TConfigFileFields &config = GlobalConfig();
        chooser.LoadPrintSettings(config.Pres_Print_Main_Config, config.Pres_Print_Corr_Config);
        ModalRunner::Exec(chooser);
        // Stored whatever the chooser's result, when the user asked for it.
        if (chooser.IsSaveSettingsChecked())
            chooser.StorePrintSettings(config.Pres_Print_Main_Config, config.Pres_Print_Corr_Config);
    } catch (const std::exception &e) {
        AppMessageBox::Show(this, QStringLiteral("Ошибка формы печати отчета:\n") + QString::fromUtf8(e.what()),
                            QStringLiteral("Ошибка"), AppMessageBox::IconError);
    }
}

QString TPressureViewForm::GetRecordExcludeCode(const TAdExamRecord &record) const
{
    return PresRecordExcludeCode(record);
}

QString TPressureViewForm::GetRecordCommentForPrint(const TAdExamRecord &record) const
{
    return PresCommentForPrint(record);
}

QString TPressureViewForm::GetRecordTypeText(const TAdExamRecord &record) const
{
    // Without the :: this would call the member itself and recurse without end, since both
    // functions share the name. The same holds for HasExpertCorrections and ControlCorrectionText
    // below.
    return ::GetRecordTypeText(record);
}

// Gives out the live card, not a copy, so the reference is good only as long as Document stays in
// place.
const TPresExam &TPressureViewForm::Exam() const
{
    return *Document;
}

// An empty result stands for three cases alike: no PackInfo, a blank address, and one that
// IsPlainAddrSpec rejects. The check sees the trimmed text, so surrounding spaces alone do not
// cause a rejection.
QString TPressureViewForm::MailReplyAddress() const
{
    if (!PackInfo)
        return QString();
    const QString address = PackInfo->ReplyAddress.trimmed();
    return MailMessage::IsPlainAddrSpec(address) ? address : QString();
}

// Looks a control up by its name, in this order: text fields, number fields, combo boxes, then the
// panels of the analysis parameter page. A name found nowhere gives an empty string, which the
// caller can't tell from an empty field, so a renamed control shows up only as a blank in the
// report.
QString TPressureViewForm::ControlText(const QString &name) const
{
    const TPresCardHeader &h = Document->Header;
    using namespace PresInfoItems;
    // The table maps names to pointers to members, not to values, so it can be built once and
    // serve every card; the header is applied at lookup. "EditExamLen" thus reads h.ExamLen as it
    // is at that moment.
    static const QHash<QString, QString TPresCardHeader::*> texts = {
        {QStringLiteral("EditPatientName"), &TPresCardHeader::PatientName},
        {QStringLiteral("EditPatientAddress"), &TPresCardHeader::PatientAddress},
        {QStringLiteral("EditPatientPhone"), &TPresCardHeader::PatientPhone},
        {QStringLiteral("EditPatientExtraContact"), &TPresCardHeader::PatientExtraContact},
        {QStringLiteral("EditExamLen"), &TPresCardHeader::ExamLen},
        {QStringLiteral("EditSamplesTotal"), &TPresCardHeader::SamplesTotal},
        {QStringLiteral("EditSamplesSuccess"), &TPresCardHeader::SamplesSuccess},
        {QStringLiteral("EditValidity"), &TPresCardHeader::Validity},
        {QStringLiteral("MemoExamReason"), &TPresCardHeader::ExamReason},
        {QStringLiteral("EditDeviceName"), &TPresCardHeader::DeviceName},
        {QStringLiteral("EditDeviceSerial"), &TPresCardHeader::DeviceSerial},
        {QStringLiteral("EditDeviceSwVersion"), &TPresCardHeader::DeviceSwVersion},
        {QStringLiteral("EditDeviceHwVersion"), &TPresCardHeader::DeviceHwVersion},
        {QStringLiteral("MemoDeviceNotes"), &TPresCardHeader::DeviceNotes},
        {QStringLiteral("EditClinicName"), &TPresCardHeader::ClinicName},
        {QStringLiteral("EditClinicDept"), &TPresCardHeader::ClinicDept},
        {QStringLiteral("EditRegNumber"), &TPresCardHeader::RegNumber},
        {QStringLiteral("EditRegCard"), &TPresCardHeader::RegCard},
        {QStringLiteral("EditHistoryNumber"), &TPresCardHeader::HistoryNumber},
        {QStringLiteral("EditRoomNumber"), &TPresCardHeader::RoomNumber},
        {QStringLiteral("EditDoctorDiagnost"), &TPresCardHeader::DoctorDiagnost},
        {QStringLiteral("EditDoctorCase"), &TPresCardHeader::DoctorCase},
        {QStringLiteral("MemoTerapy"), &TPresCardHeader::Terapy},
        {QStringLiteral("MemoNotes"), &TPresCardHeader::Notes},
    };
    // Kept apart because a pointer to an int member has another type. These go through
    // QString::number, so a height of 172 gives "172" and a zero gives "0", not an empty text.
    static const QHash<QString, int TPresCardHeader::*> numbers = {
        {QStringLiteral("CSpinEditPatientAge"), &TPresCardHeader::PatientAge},
        {QStringLiteral("CSpinEditPatientHeight"), &TPresCardHeader::PatientHeight},
        {QStringLiteral("CSpinEditPatientWeight"), &TPresCardHeader::PatientWeight},
        {QStringLiteral("CSpinEditHandSize"), &TPresCardHeader::HandSize},
    };
    // The information page's fields edit the card header directly, so the
    // header holds exactly what they show.
    if (const auto it = texts.constFind(name); it != texts.constEnd())
        return h.*(*it);
    if (const auto it = numbers.constFind(name); it != numbers.constEnd())
        return QString::number(h.*(*it));
    // From here on the stored value is turned into its wording through the lists of PresInfoItems.
    if (name == QLatin1String("ComboBoxPatientSex"))
        return Text(Sex(), h.PatientSex);
    if (name == QLatin1String("ComboBoxExamMethod"))
        return Text(ExamMethod(), h.ExamMethod);
    // The category is read from the window, not from the header. Both qualifiers are needed,
    // because the item list and the window's member share one name.
    if (name == QLatin1String("ComboBoxExamMode"))
        return Text(PresInfoItems::PatientCategory(), this->PatientCategory);
    if (name == QLatin1String("ComboBoxHand"))
        return Text(Hand(), h.Hand);
    if (name == QLatin1String("ComboBoxCuffSize"))
        return Text(CuffSize(), h.CuffSize);
    if (name == QLatin1String("ComboBoxSleepQuality"))
        return Text(SleepQuality(), h.SleepQuality);
    if (name == QLatin1String("ComboBoxTerapyType"))
        return Text(TherapyType(), h.TerapyType);
    // Asked last, since it is the only source that searches the page; a null result means the page
    // has no such panel.
    if (QLabel *panel = m_analyseParamPage->Panel(name))
        return panel->text();
    return QString();
}

QDate TPressureViewForm::ExamDate() const
{
    return Document->Header.ExamDate;
}

QTime TPressureViewForm::ExamTime() const
{
    return Document->Header.ExamTime;
}

// Read from the editor widget, so it includes what was typed since the last synchronisation.
QString TPressureViewForm::ReportText() const
{
    return MemoText(*ReportEdit());
}

namespace {

// The statistics page is reached through the window's accessor, the others by searching the
// window's children by type. A page that isn't among the children gives null, just like an unknown
// name, and callers must expect that.
const TStringGrid *FindGrid(const TPressureViewForm &form, const QString &grid)
{
    if (grid == QLatin1String("StringGridStatisticTable"))
        return form.StatisticPage()->StringGridStatisticTable();
    if (grid == QLatin1String("StringGridNightDownTable"))
        if (auto *page = form.findChild<TPresNightDipPage *>())
            return page->StringGridNightDownTable();
    if (grid == QLatin1String("StringGridMorningDynamic"))
        if (auto *page = form.findChild<TPresMorningPage *>())
            return page->StringGridMorningDynamic();
    if (grid == QLatin1String("StringGridCosinor"))
        if (auto *page = form.findChild<TPresCosinorPage *>())
            return page->StringGridCosinor();
    if (grid == QLatin1String("StringGridWhiteDressTable"))
        if (auto *page = form.findChild<TPresWhiteCoatPage *>())
            return page->StringGridWhiteDressTable();
    if (grid == QLatin1String("StringGridCompare"))
        if (auto *page = form.findChild<TPresComparePage *>())
            return page->StringGridCompare();
    return nullptr;
}

// Both load tables sit on one page, so the page is looked up once, before the name is compared.
const TTextTable *FindTable(const TPressureViewForm &form, const QString &grid)
{
    auto *page = form.findChild<TPresLoadPage *>();
    if (!page)
        return nullptr;
    if (grid == QLatin1String("TableLoadPresHyper"))
        return page->TableLoadPresHyper;
    if (grid == QLatin1String("TableLoadPresHypo"))
        return page->TableLoadPresHypo;
    return nullptr;
}

} // namespace

// Tries the string grids first and the text tables second, under the same bounds check. In a grid
// of 4 columns, column 3 is the last one that is read; column 4 or a negative index gives an empty
// string, so the report may ask beyond the edge.
QString TPressureViewForm::GridCell(const QString &grid, int col, int row) const
{
    if (const TStringGrid *g = FindGrid(*this, grid))
        return col >= 0 && row >= 0 && col < g->ColCount() && row < g->RowCount() ? g->Cells(col, row) : QString();
    if (const TTextTable *t = FindTable(*this, grid))
        return col >= 0 && row >= 0 && col < t->ColCount() && row < t->RowCount() ? t->GetCells(col, row) : QString();
    return QString();
}

// Zero for an unknown name or an absent page, so a loop over the rows simply doesn't run.
int TPressureViewForm::GridRowCount(const QString &grid) const
{
    if (const TStringGrid *g = FindGrid(*this, grid))
        return g->RowCount();
    if (const TTextTable *t = FindTable(*this, grid))
        return t->RowCount();
    return 0;
}

bool TPressureViewForm::HasExpertCorrections() const
{
    return ::HasExpertCorrections(Document->RecordList);
}

QString TPressureViewForm::ControlCorrectionText() const
{
    return ::ControlCorrectionText(Document->AnalyseParams);
}

// Created at the first request and owned by the window. The fills and DrawPrintChart all work on
// this one object, so what a fill put into it is still there when the chart is recorded.
TPresPrintCharts *TPressureViewForm::PrintCharts()
{
    if (!m_printCharts)
        m_printCharts = std::make_unique<TPresPrintCharts>();
    return m_printCharts.get();
}

namespace {

// Bundles the series of the trend page on screen, so the print charts take their curves from there
// and not from the card. The struct is built anew for each fill, which makes it follow the page's
// current series.
TPresPrintTrendSource TrendSource(const TPresTrendChartPage &t)
{
    TPresPrintTrendSource s;
    s.Sad = t.SeriesExamSad;
    s.Srad = t.SeriesExamSrad;
    s.Dad = t.SeriesExamDad;
    s.Hr = t.SeriesHrGraph;
    s.Bad = t.SeriesExamBad;
    s.Drop = t.SeriesExamDrop;
    s.SadHyper = t.SeriesExamSadHyper;
    s.SadHypo = t.SeriesExamSadHypo;
    s.DadHyper = t.SeriesExamDadHyper;
    s.DadHypo = t.SeriesExamDadHypo;
    s.Link = t.SeriesExamLink;
    return s;
}

} // namespace

void TPressureViewForm::FillPrintTrendCharts()
{
    PrintCharts()->FillPrintTrendCharts(TrendSource(*TrendChartPage));
}

// Works from the card alone and, unlike the other three fills around it, needs no trend series.
void TPressureViewForm::FillPrintHistograms()
{
    PrintCharts()->FillPrintHistograms(*Document);
}

void TPressureViewForm::FillPrintPressureLoadCharts()
{
    PrintCharts()->FillPrintPressureLoadCharts(TrendSource(*TrendChartPage));
}

void TPressureViewForm::FillPrintCosinorCharts()
{
    PrintCharts()->FillPrintCosinorCharts(*Document, TrendSource(*TrendChartPage));
}

// The code holds two zero-based parameter indices, x in bits 8 to 15 and y in bits 0 to 7; higher
// bits are ignored. 0x0203 gives x = 2 and y = 3, hence parameters 3 and 4, since GetParamName is
// called with numbers from 1. 0x0601 gives x = 6, which is over the limit of 5, so both names
// become a dash, even though y alone would do.
void TPressureViewForm::SetCorrelationReportValues(int pairCode)
{
    const int x = (pairCode >> 8) & 0xFF, y = pairCode & 0xFF;
    const bool valid = x <= 5 && y <= 5;
    const int paramX = x + 1, paramY = y + 1;
    CorrPrintNameX = valid ? GetParamName(paramX) : QStringLiteral("-");
    CorrPrintNameY = valid ? GetParamName(paramY) : QStringLiteral("-");
    // This runs for an invalid pair too and gets the raw code. The charts are told through the
    // valid flag, and they need the two names, so those are set first.
    FillCorrelationReportValues(*Document, pairCode, CorrelationValues);
    PrintCharts()->FillPrintCorrelationCharts(*Document, paramX, paramY, valid, CorrPrintNameX, CorrPrintNameY);
}

void TPressureViewForm::DrawPrintChart(const QString &chart, QPicture &picture, const QSize &size)
{
    PrintCharts()->Record(chart, picture, size);
}
