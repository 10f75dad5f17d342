/*
 * Feeds the print form from an open card window: the simple getters pass each question on to the
 * window or its card object at the moment of the call, so no answer is stored here.
 * RegisterCardPrintForm must run before a print form can be opened through the window's runner,
 * which wraps the window in a source and hands that to the form. Larger requests gather many
 * single reads into one structure that the picture drawing code then uses without going back to
 * the window, except for raw samples, which are fetched through a callback. Changes to selections,
 * labels and report parts go straight to the window or card.
 */
#include "CardViewReportSource.h"

#include "CardPrintFormUnit.h"
#include "cardview/CardObject.h"
#include "cardview/ConclusionPage.h"
#include "cardview/CardViewUnit.h"
#include "cardview/InfoPage.h"
#include "cardview/ListPages.h"
#include "cardview/ReportPage.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "fullecg/RawUnit.h"

#include <QLineEdit>

#include <algorithm>

namespace {

// Gives an empty string for a missing tree or a cell outside it, so callers need no checks of
// their own. `column` counts from the first sub-item: -1 reads the caption in tree column 0, and 0
// reads tree column 1. There is no upper check on the column because Qt returns empty text for a
// column the item lacks.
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

// Hands out a reference into the window's summary without copying the table, so a caller must not
// keep it beyond the window's life.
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

// Counts only top-level items, the same rows that TreeCell accepts. A window without the list
// reports 0 rows, so a loop over the rows does nothing.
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
    return View->HasDiary();
}

QStringList TCardViewReportSource::DiaryLines() const
{
    return View->DiaryLines();
}

QString TCardViewReportSource::DoctorReport() const
{
    // What the doctor has written, saved or not.
    return View->ConclusionPage()->CurrentText();
}

// Takes the text as it stands in the edit field, including changes not yet stored. Once the field
// exists its text wins even when it is empty; the window's own value is used only when the page or
// field is missing.
QString TCardViewReportSource::HistoryNumberField() const
{
    return View->InfoPage() && View->InfoPage()->EditHistoryNumber ? View->InfoPage()->EditHistoryNumber->text()
                                                                    : View->GetHistoryNumber();
}

QString TCardViewReportSource::ExamDateTimeField() const
{
    const TPatientInfoPage *page = View->InfoPage();
    // Date and time come from the same place or not at all: if either field is missing, the base
    // class answers for both, so a typed date is not joined to a time from elsewhere.
    if (!page || !page->EditTestDateZ || !page->EditTestStartTime)
        return TEcgReportSource::ExamDateTimeField();
    return page->EditTestDateZ->text() + QLatin1Char(' ') + page->EditTestStartTime->text();
}

QString TCardViewReportSource::CardFileName() const
{
    return View->GetCardFileName();
}

// Without pack information the result is an empty string, so a caller has to allow for no address.
QString TCardViewReportSource::MailReplyAddress() const
{
    return View->GetPackInfo() ? View->GetPackInfo()->ReplyAddress : QString();
}

QString TCardViewReportSource::PatientNameField() const
{
    return View->InfoPage() && View->InfoPage()->EditPatientName ? View->InfoPage()->EditPatientName->text()
                                                                  : View->GetPatientName();
}

// A window that has no such page counts as not ticked.
bool TCardViewReportSource::IsDeviationReportChecked() const
{
    // "Добавить в отчет" on the window's "Отчет" page: item 0 asks for the
    // deviation counts.
    return View->ReportPage() && View->ReportPage()->IsDeviationCountChecked();
}

int TCardViewReportSource::GetSelectedArrhythmiaClassCount() const
{
    return View->GetSelectedArrhythmiaClassCount();
}

int TCardViewReportSource::GetSelectedAverageComplexCount() const
{
    return View->GetSelectedAverageComplexCount();
}

int TCardViewReportSource::GetSelectedFragmentCount() const
{
    return View->GetSelectedFragmentCount();
}

int TCardViewReportSource::GetFullEcgLabelCount() const
{
    return View->CardObject()->GetFullEcgLabelCount();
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
    // The lambda captures nothing and works on the window it is given, so a single registration
    // serves every window.
    TCardView::SetPrintFormRunner([](TCardView *view) {
        // The window owns the form for its modal life and deletes it once.
        TCardPrintForm form(view, view, std::make_unique<TCardViewReportSource>(view));
        // Blocks until the form is closed. The form, and the source it was given, are destroyed
        // when the lambda ends, so the window has to outlive this call.
        form.exec();
    });
}

EcgPictures::TTrendData TCardViewReportSource::TrendData() const
{
    EcgPictures::TTrendData d;
    // A negative count is raised to 0 because its conversion to size_t below would ask reserve for
    // an enormous size and throw.
    const int n = std::max(0, View->GetMinuteCount());
    d.MinuteHr.reserve(static_cast<size_t>(n));
    d.MinuteSt[0].reserve(static_cast<size_t>(n));
    d.MinuteSt[1].reserve(static_cast<size_t>(n));
    // All three vectors grow together, so an index means the same minute in each; the graphs turn
    // that index directly into a horizontal position.
    for (int i = 0; i < n; ++i) {
        d.MinuteHr.push_back(View->GetMinuteHr(i));
        d.MinuteSt[0].push_back(View->GetMinuteSt(0, i));
        d.MinuteSt[1].push_back(View->GetMinuteSt(1, i));
    }
    // The limits are passed on unwidened, since HrRange opens up a narrow span when drawing: 70 to
    // 72 becomes 68 to 73.
    d.MinHr = View->GetMinHr();
    d.MaxHr = View->GetMaxHr();
    d.StScale = View->GetStScale();
    d.StartHour = View->GetExamStartHour();
    d.StartMinute = View->GetExamStartMinute();
    // All 20 slots are copied, used or not. A type of 0 marks an empty slot, which DrawMarkCount
    // leaves out of the total and DrawPatientMarks skips.
    for (int m = 0; m < 20; ++m) {
        d.MarkType[static_cast<size_t>(m)] = View->GetPatientMarkType(m);
        d.MarkMinute[static_cast<size_t>(m)] = View->GetPatientMarkMinute(m);
    }
    return d;
}

int TCardViewReportSource::GetSelectedFragment(int n) const
{
    return View->CardObject()->GetSelectedFragment(n);
}

QString TCardViewReportSource::GetSelectedFragmentCaption(int n) const
{
    return View->CardObject()->GetSelectedFragmentCaption(n);
}

QString TCardViewReportSource::GetSelectedFragmentTypeText(int n) const
{
    return View->CardObject()->GetSelectedFragmentTypeText(n);
}

int TCardViewReportSource::GetFragmentSample(int fragment, int sample, int lead) const
{
    return View->CardObject()->GetFragmentSample(fragment, sample, lead);
}

int TCardViewReportSource::GetSelectedArrhythmiaClass(int n) const
{
    return View->CardObject()->GetSelectedArrhythmiaClass(n);
}

QString TCardViewReportSource::GetArrhythmiaClassName(int c) const
{
    return View->CardObject()->GetArrhythmiaClassName(c);
}

int TCardViewReportSource::GetArrhythmiaClassMax(int c) const
{
    return View->CardObject()->GetArrhythmiaClassMax(c);
}

std::vector<int> TCardViewReportSource::ArrhythmiaCounts(int c) const
{
    std::vector<int> counts;
    // One row covers five minutes, rounded up so that a last incomplete group keeps its row: 7
    // minutes give (7 + 4) / 5 = 2 rows, 1440 give 288, and 0 give none. DrawArrhythmiaGraph plots
    // one point for every fifth minute, which comes to the same number of points.
    const int rows = (std::max(0, View->GetMinuteCount()) + 4) / 5;
    counts.reserve(static_cast<size_t>(rows));
    for (int p = 0; p < rows; ++p)
        counts.push_back(View->CardObject()->GetArrhythmiaCount(c, p));
    return counts;
}

int TCardViewReportSource::GetSelectedAverageComplex(int slot) const
{
    return View->GetSelectedAverageComplex(slot);
}

EcgPictures::TComplexData TCardViewReportSource::AverageComplex(int minute, int lead) const
{
    EcgPictures::TComplexData d;
    d.Samples.reserve(EcgPictures::kComplexSamples);
    for (int i = 0; i < EcgPictures::kComplexSamples; ++i)
        d.Samples.push_back(View->GetAverageComplexSample(minute, i, lead));
    // The limits depend on the lead alone, so the complexes of one lead are drawn to the same
    // vertical scale whatever their minute, and their heights can be compared.
    d.Lo = View->GetAverageComplexMin(lead);
    d.Hi = View->GetAverageComplexMax(lead);
    // These are sample numbers on the curve's own horizontal scale, and DrawComplexPoints marks
    // each with a dashed vertical line. They are the same for every minute and lead.
    d.Points[0] = View->GetStIsoPoint();
    d.Points[1] = View->GetStJPoint();
    d.Points[2] = View->GetStMeasurePoint();
    // The lead comes first here, while GetAverageComplexSample above takes the minute first; both
    // are plain integers, so the compiler would not notice a swap.
    d.StLevel = View->GetMinuteSt(lead, minute);
    return d;
}

QString TCardViewReportSource::ComplexTimeText(int minute) const
{
    return View->MinuteToShortHourMinText(0, minute);
}

int TCardViewReportSource::GetMinuteHr(int minute) const
{
    return View->GetMinuteHr(minute);
}

int TCardViewReportSource::GetFragmentCount() const { return View->GetFragmentCount(); }
QString TCardViewReportSource::GetFragmentTypeText(int i) const { return View->CardObject()->GetFragmentTypeText(i); }
bool TCardViewReportSource::IsFragmentSelected(int i) const { return View->CardObject()->IsFragmentSelected(i); }
void TCardViewReportSource::SetFragmentSelected(int i, bool flag) { View->CardObject()->SetFragmentSelected(i, flag); }

qint64 TCardViewReportSource::GetFullEcgLabelPosition(int l) const
{
    return View->CardObject()->GetFullEcgLabelPosition(l);
}

QString TCardViewReportSource::GetFullEcgLabelTimeText(int l) const
{
    return View->CardObject()->GetFullEcgLabelTimeText(l);
}

// A label number outside 0 to count - 1 gives empty text and never reaches the frame.
QString TCardViewReportSource::GetFullEcgLabelText(int l) const
{
    if (l < 0 || l >= View->CardObject()->GetFullEcgLabelCount())
        return QString();
    return View->FullEcg()->GetPrintLabelName(l);
}

EcgPictures::TRawSource TCardViewReportSource::RawSource() const
{
    EcgPictures::TRawSource raw;
    TFullEcgFrame *frame = View->FullEcg();
    // With no frame or no labels the source goes back without a sample reader, and the strip
    // functions then draw the grid with no curve.
    if (!frame || View->CardObject()->GetFullEcgLabelCount() == 0)
        return raw;
    const TRawData &data = frame->RawData();
    raw.SampleRate = data.GetSampleRate();
    raw.SampleCount = data.GetSampleCount();
    raw.SampleRange = data.GetSampleRange();
    // Samples past the recording or of a channel it lacks read as 0 here,
    // so a label near the end never sends the reader back to the file.
    TCardObject *object = View->CardObject();
    const int channels = data.GetChannelCount();
    const qint64 count = raw.SampleCount;
    // The limits are captured by value, but the card object by pointer, so it must outlive every
    // copy of the returned source. With 1000 samples, index 999 is read and 1000 gives 0.
    // FullEcgLines always asks for three channels, so a two-channel recording gets a flat third
    // line. Note that the card takes the index before the channel.
    raw.Sample = [object, channels, count](int channel, qint64 index) {
        return index >= 0 && index < count && channel >= 0 && channel < channels ? object->GetRawSample(index, channel)
                                                                                 : 0;
    };
    return raw;
}

bool TCardViewReportSource::DeleteFullEcgLabel(int l)
{
    const int count = View->CardObject()->GetFullEcgLabelCount();
    if (l < 0 || l >= count)
        return false;
    // The frame stores its shortened list in the card.
    View->FullEcg()->DeletePrintLabel(l);
    // Success is judged by the card's count after the call: with 3 labels, deleting number 2
    // returns true only if the card now holds fewer than 3.
    return View->CardObject()->GetFullEcgLabelCount() < count;
}

int TCardViewReportSource::GetExamStartHour() const { return View->GetExamStartHour(); }
int TCardViewReportSource::GetExamStartMinute() const { return View->GetExamStartMinute(); }
