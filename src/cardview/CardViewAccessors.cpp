// The card as the pages and the reports read it: plain forwards to the card,
// and the patient and exam texts of the information page and the printouts.
#include "CardViewUnit.h"

#include "CardTexts.h"
#include "card/EcgCard.h"

#include <algorithm>

// This and the forwards below dereference EcgCard without a check, so a card must be present
// before a page or report calls them.
int TCardView::GetRrCount() const { return EcgCard->GetRrCount(); }
bool TCardView::HasRrData() const { return GetRrCount() != 0; }
bool TCardView::HasGrnData() const { return EcgCard->GetGrnCount() != 0; }
bool TCardView::HasDiaryText() const { return EcgCard->GetDiaryStream().size() != 0; }
bool TCardView::HasStComplexes() const { return EcgCard->GetStComplexCount() != 0; }
int TCardView::GetMinuteCount() const { return EcgCard->GetMinuteCount(); }
int TCardView::GetMinuteHr(int minute) const { return EcgCard->GetMinuteHr(minute); }
int TCardView::GetMinHr() const { return EcgCard->GetHrMin(); }
int TCardView::GetMaxHr() const { return EcgCard->GetHrMax(); }
int TCardView::GetMinHrMinute() const { return EcgCard->GetHrMinMinute(); }
int TCardView::GetMaxHrMinute() const { return EcgCard->GetHrMaxMinute(); }
int TCardView::GetMinuteSt(int lead, int minute) const { return EcgCard->GetStLevel(lead, minute); }
// Only the card is written; this setter repaints and recalculates nothing itself, so a caller that
// shows the value has to refresh its view.
void TCardView::SetMinuteSt(int lead, int minute, int value) { EcgCard->SetStLevel(lead, minute, value); }
// The scale of the ST pages is the card's ST level range under another name; getter and setter
// must keep using the same pair.
int TCardView::GetStScale() const { return EcgCard->GetStLevelRange(); }
void TCardView::SetStScale(int value) { EcgCard->SetStLevelRange(value); }
int TCardView::GetDeviceScale() const { return EcgCard->GetDeviceScale(); }
int TCardView::GetStRiseThreshold() const { return EcgCard->GetStRiseThreshold(); }
void TCardView::SetStRiseThreshold(int value) { EcgCard->SetStRiseThreshold(value); }
int TCardView::GetStDropThreshold() const { return EcgCard->GetStDropThreshold(); }
void TCardView::SetStDropThreshold(int value) { EcgCard->SetStDropThreshold(value); }

int TCardView::GetFragmentCount() const { return EcgCard->GetFragmentCount(); }
TFragment TCardView::GetFragment(int index) const { return EcgCard->GetFragment(index); }
void TCardView::SetFragment(int index, const TFragment &fragment) { EcgCard->SetFragment(index, fragment); }
TFragmentTime TCardView::GetFragmentRawPosition(int index) const { return EcgCard->GetFragmentTime(index); }
// The comparisons with 0 here and in the selection getters turn the card's flag values into a
// plain bool, so callers need not know which non-zero value the card uses.
bool TCardView::HasFragmentRawPositions() const { return EcgCard->HasFragmentPages() != 0; }
bool TCardView::IsFragmentSelected(int slot) const { return EcgCard->IsFragmentSelected(slot) != 0; }
void TCardView::ToggleFragmentSelected(int slot) { EcgCard->ToggleFragmentSelected(slot); }
bool TCardView::IsArithmClassSelected(int cls) const { return EcgCard->IsArithmClassSelected(cls) != 0; }
void TCardView::ToggleArithmClassSelected(int cls) { EcgCard->ToggleArithmClassSelected(cls); }
// The mask is handed over whole. To switch one report part, read it, change the bit and write it
// back, or the other parts' choices are lost.
uint16_t TCardView::GetReportPartsMask() const { return EcgCard->GetPrintParts(); }
void TCardView::SetReportPartsMask(uint16_t mask) { EcgCard->SetPrintParts(mask); }

// With 3 fragments only slots 0 to 2 are asked, so a mark on slot 5 is not counted. The limit
// MaxFragments bounds the slot number even if the card reports more fragments.
int TCardView::GetSelectedFragmentCount() const
{
    // A card keeps print marks for every slot, also past its last fragment
    // (older files carry such marks); only the fragments it has can print.
    const int stored = std::min(GetFragmentCount(), static_cast<int>(EcgCardLayout::MaxFragments));
    int count = 0;
    for (int slot = 0; slot < stored; ++slot)
        count += IsFragmentSelected(slot) ? 1 : 0;
    return count;
}

// Each class has its own mark, and the marks are counted over the fixed number of classes. Whether
// the recording holds any events of a class plays no part.
int TCardView::GetSelectedArrhythmiaClassCount() const
{
    int count = 0;
    for (int cls = 0; cls < EcgCardLayout::ArithmClassCount; ++cls)
        count += IsArithmClassSelected(cls) ? 1 : 0;
    return count;
}

// Each period has two sets of counts, the plain and the shown one, with separate getters and
// setters. Writing one through these forwards makes no call for the other, so a change meant for
// both needs both calls.
int TCardView::GetArithmPeriodCount() const { return EcgCard->GetArithmPeriodCount(); }
TArithm TCardView::GetArithmRecord(int period) const { return EcgCard->GetArithmRecord(period); }
void TCardView::SetArithmRecord(int period, const TArithm &record) { EcgCard->SetArithmRecord(period, record); }
void TCardView::SetShownArithmRecord(int period, const TArithm &record) { EcgCard->SetShownArithmRecord(period, record); }
int TCardView::GetArithmCount(int period, int cls) const { return EcgCard->GetArithmCount(period, cls); }
void TCardView::SetArithmCount(int period, int cls, int count)
{
    // The count is narrowed to one byte on the way to the card, so callers must keep it within 0
    // to 255: 300 would arrive as 44.
    EcgCard->SetArithmCount(period, cls, static_cast<uint8_t>(count));
}
int TCardView::GetShownArithmCount(int period, int cls) const { return EcgCard->GetShownArithmCount(period, cls); }
void TCardView::SetShownArithmCount(int period, int cls, int count)
{
    // The same one-byte range of 0 to 255 applies to shown counts.
    EcgCard->SetShownArithmCount(period, cls, static_cast<uint8_t>(count));
}
// The card's answer is passed on as a number, without the comparison with 0 used by the flag
// getters, because callers want the type and not just whether a mark exists.
int TCardView::GetPatientMarkType(int mark) const { return EcgCard->HasEventMark(mark); }
int TCardView::GetPatientMarkMinute(int mark) const { return EcgCard->GetEventMarkMinute(mark); }

bool TCardView::IsMarkedPeriodDay() const { return EcgCard->IsMarkedPeriodDay() != 0; }
// The flag is stored before the statistics are recalculated, so the calculation runs with the new
// choice already in the card. The setters for the period's begin and end below only store;
// changing a bound does not rerun CalcCircadianStats by itself.
void TCardView::SetMarkedPeriodDay(bool day)
{
    EcgCard->SetMarkedPeriodDay(day ? 1 : 0);
    CalcCircadianStats();
}
int TCardView::GetMarkedPeriodBegin() const { return EcgCard->GetMarkedPeriodBegin(); }
void TCardView::SetMarkedPeriodBegin(int minute) { EcgCard->SetMarkedPeriodBegin(minute); }
int TCardView::GetMarkedPeriodEnd() const { return EcgCard->GetMarkedPeriodEnd(); }
void TCardView::SetMarkedPeriodEnd(int minute) { EcgCard->SetMarkedPeriodEnd(minute); }

namespace {
// The keys are Cyrillic literals and must be decoded as UTF-8. They are lookup names, not display
// texts, so rewording or translating one changes which value is asked for.
QString Info(const TEcgCard &card, const char *key)
{
    return card.GetInfoValue(QString::fromUtf8(key));
}
} // namespace

// The name and the address are returned as stored, neither trimmed nor replaced by a dash when
// empty.
QString TCardView::GetPatientName() const { return Info(*EcgCard, "Имя"); }
QString TCardView::GetPatientAgeText() const { return CardTexts::AgeText(Info(*EcgCard, "Возраст_лет")); }
QString TCardView::GetPatientSexText() const { return CardTexts::SexText(Info(*EcgCard, "Пол")); }
QString TCardView::GetPatientHeightText() const { return CardTexts::HeightText(Info(*EcgCard, "Рост_см")); }
QString TCardView::GetPatientWeightText() const { return CardTexts::WeightText(Info(*EcgCard, "Вес_кг")); }
QString TCardView::GetPatientAddress() const { return Info(*EcgCard, "Адрес"); }
// For display, where an empty name becomes "-". GetDoctorNameTrimmed reads the same key but leaves
// an empty name empty, so a caller can test for it.
QString TCardView::GetDoctorName() const { return CardTexts::TrimmedOrDash(Info(*EcgCard, "Лечащий_врач")); }
QString TCardView::GetDoctorNameTrimmed() const { return Info(*EcgCard, "Лечащий_врач").trimmed(); }
QString TCardView::GetRegNumber() const { return CardTexts::TrimmedOrDash(Info(*EcgCard, "Рег_номер")); }
QString TCardView::GetRegCard() const { return CardTexts::TrimmedOrDash(Info(*EcgCard, "Рег_карта")); }
QString TCardView::GetHistoryNumber() const { return CardTexts::TrimmedOrDash(Info(*EcgCard, "Номер_ист_болезни")); }
QString TCardView::GetRoomNumber() const { return CardTexts::TrimmedOrDash(Info(*EcgCard, "Номер_палаты")); }
QString TCardView::GetTreatment() const { return CardTexts::TrimmedOrDash(Info(*EcgCard, "Назначенная_терапия")); }
QString TCardView::GetTreatmentKindText() const { return CardTexts::TreatmentKindText(Info(*EcgCard, "Вид_лечения")); }
QString TCardView::GetExamDateText() const { return CardTexts::ExamDateText(EcgCard->GetExamStart()); }

QString TCardView::GetExamBeginTimeText() const
{
    // A local format: the text is the same without touching the process's
    // time settings.
    return QString::asprintf("%02d:%02d", GetExamStartHour(), GetExamStartMinute());
}

// The last recorded minute has index count - 1. A recording of 1440 minutes started at 09:05
// therefore ends at 09:04, while the duration text below uses the full count and gives "24:00".
QString TCardView::GetExamEndTimeText() const { return MinuteToPaddedClockText(0, GetMinuteCount() - 1); }
QString TCardView::GetExamDurationText() const { return CardTexts::DurationText(GetMinuteCount()); }

namespace {
// Row 1 of the heart-rate summary holds the day and night period texts.
QString PeriodCell(const TReportSummary &summary, int column)
{
    const TStringList4 &t = summary.Tables[TReportSummary::HrTable];
    // Row 1 is the second row, so two rows must exist. Until the summary table has them, the
    // period texts are empty.
    if (t.GetCount() < 2)
        return QString();
    // GetRow hands out all four columns at once, and column picks one. It is not checked and must
    // be 0 to 3; the callers below pass 2 for day and 3 for night.
    QString c[4];
    t.GetRow(1, c[0], c[1], c[2], c[3]);
    return c[column];
}
} // namespace

QString TCardView::GetDayPeriodText() const { return PeriodCell(SummaryTables, 2); }
QString TCardView::GetNightPeriodText() const { return PeriodCell(SummaryTables, 3); }

// ExamStartParts delivers hour and minute together, and this getter and the next each keep one
// half. The parts are worked out from the card on every call, so they follow a change of card
// without any stored copy.
int TCardView::GetExamStartHour() const
{
    int hour = 0, minute = 0;
    CardFilling::ExamStartParts(*EcgCard, hour, minute);
    return hour;
}

int TCardView::GetExamStartMinute() const
{
    int hour = 0, minute = 0;
    CardFilling::ExamStartParts(*EcgCard, hour, minute);
    return minute;
}

// Supplies the exam start to the shared text function, so callers pass only the distance from the
// start. Minutes may exceed 59, since the carry is made there: (0, 75) and (1, 15) give the same
// text.
QString TCardView::MinuteToClockText(int hoursOffset, int minutesOffset) const
{
    return CardTexts::MinuteToClockText(GetExamStartHour(), GetExamStartMinute(), hoursOffset, minutesOffset);
}

QString TCardView::MinuteToFullClockText(int hoursOffset, int minutesOffset) const
{
    return CardTexts::MinuteToFullClockText(GetExamStartHour(), GetExamStartMinute(), hoursOffset, minutesOffset);
}

// Same text as MinuteToFullClockText, with two-digit hours; a change of that format reaches the
// exam end time through this method.
QString TCardView::MinuteToPaddedClockText(int hoursOffset, int minutesOffset) const
{
    return MinuteToFullClockText(hoursOffset, minutesOffset);
}

QString TCardView::MinuteToHourMinText(int hoursOffset, int minutesOffset) const
{
    return CardTexts::MinuteToHourMinText(GetExamStartHour(), GetExamStartMinute(), hoursOffset, minutesOffset);
}

QString TCardView::MinuteToShortHourMinText(int hoursOffset, int minutesOffset) const
{
    return CardTexts::MinuteToShortHourMinText(GetExamStartHour(), GetExamStartMinute(), hoursOffset, minutesOffset);
}
