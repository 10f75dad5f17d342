/*
 * Moves the values of a record between two forms: stored, as the record holds them, and shown,
 * with the control offsets added while the correction flag is nonzero. A dialog's copy comes from
 * MakeRecordEditData in shown form, may be refilled by RestoreRecordEditData, is checked, and goes
 * back through ApplyRecordEdits, which takes the offsets out again. The event routines translate
 * time in a similar way, between effective time and stored recorder time. No state is kept between
 * calls.
 */
#include "PresRecordEdit.h"

#include "PresExam.h"
#include "PresStatRound.h"
#include "Common/DelphiTime.h"

#include <cmath>
#include <limits>

namespace {

// Values restored from the recorded copy are outside data: sums wrap like the
// recorder's 32-bit integers instead of overflowing.
int32_t Wrap32(int64_t v)
{
    // Going through unsigned keeps the low 32 bits, so 2147483647 + 1 becomes -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// With the flag at zero the offset is ignored, even if one is set.
int Shown(int32_t correction, int32_t value, int32_t offset)
{
    return correction != 0 ? Wrap32(int64_t(value) + offset) : value;
}

int OffsetOf(int32_t correction, int32_t offset)
{
    return correction != 0 ? offset : 0;
}

// round(a * b / divisor) with a zero divisor counted as 1.
int ScaledRound(int64_t a, int64_t b, int64_t divisor)
{
    if (divisor == 0)
        divisor = 1;
    return RoundToIntSaturated(double(a * b) / double(divisor));
}

// The date may be invalid; the users below test it with isValid before they calculate with it.
QDate CalendarDate(double t)
{
    return DelphiTime::ToDateTime(t).date();
}

} // namespace

// A shown value of the source stored under the target's own correction.
static int32_t StoredUnder(int32_t sourceCorrection, int32_t value, int32_t sourceOffset, int32_t targetCorrection,
                    int32_t targetOffset)
{
    // A value of 135 from an uncorrected source goes into a target with an offset of +5 as 130,
    // and so shows as 135 again.
    return Wrap32(int64_t(Shown(sourceCorrection, value, sourceOffset)) - OffsetOf(targetCorrection, targetOffset));
}

void ApplyRecordEdits(uint32_t bits, const TAdDataRecord &s, TAdDataRecord &d)
{
    if (bits & rebSad)
        d.Sad = StoredUnder(s.OscCorrection, s.Sad, s.OscSadOffset, d.OscCorrection, d.OscSadOffset);
    if (bits & rebDad)
        d.Dad = StoredUnder(s.OscCorrection, s.Dad, s.OscDadOffset, d.OscCorrection, d.OscDadOffset);
    if (bits & rebMean) {
        // The mean is stored on the span of the stored SAD and DAD, so it is
        // mapped back from the shown span after both of them are in place.
        int shownMean = s.Mean;
        // A source with its flag off, such as the copy from MakeRecordEditData, already holds the
        // shown mean and skips this step.
        if (s.OscCorrection != 0) {
            const int sadS = Shown(1, s.Sad, s.OscSadOffset);
            const int dadS = Shown(1, s.Dad, s.OscDadOffset);
            shownMean = Wrap32(int64_t(ScaledRound(int64_t(sadS) - dadS, int64_t(s.Mean) - s.Dad,
                                                   int64_t(s.Sad) - s.Dad)) + dadS);
        }
        // With stored values 120/80 and a SAD offset of +10, the shown span is 130/80, and a shown
        // mean of 100 is stored as 40 * 20 / 50 + 80 = 96. If SAD or DAD were written later, the
        // mean would be placed on the old span.
        if (d.OscCorrection != 0) {
            const int sadD = Shown(1, d.Sad, d.OscSadOffset);
            const int dadD = Shown(1, d.Dad, d.OscDadOffset);
            d.Mean = Wrap32(int64_t(ScaledRound(int64_t(d.Sad) - d.Dad, int64_t(shownMean) - dadD,
                                                int64_t(sadD) - dadD)) + d.Dad);
        } else {
            d.Mean = shownMean;
        }
    }
    if (bits & rebKorSad)
        d.KorSad = StoredUnder(s.KorCorrection, s.KorSad, s.KorSadOffset, d.KorCorrection, d.KorSadOffset);
    if (bits & rebKorDad)
        d.KorDad = StoredUnder(s.KorCorrection, s.KorDad, s.KorDadOffset, d.KorCorrection, d.KorDadOffset);
    // Heart rates and error codes are never corrected.
    const struct {
        uint32_t Bit;
        int32_t TAdDataRecord::*Field;
    } plain[] = {{rebHr, &TAdDataRecord::Hr},
                 {rebError, &TAdDataRecord::Error},
                 {rebKorHr, &TAdDataRecord::KorHr},
                 {rebKorError, &TAdDataRecord::KorError}};
    for (const auto &p : plain)
        if (bits & p.Bit)
            d.*p.Field = s.*p.Field;
    // The card writer stores the current values of a changed record.
    const uint32_t known = rebSad | rebMean | rebDad | rebHr | rebError | rebKorSad | rebKorDad | rebKorHr | rebKorError;
    // Bits outside known copy nothing, so they must not mark the record as changed either.
    if (bits & known)
        d.Changed = true;
}

TAdDataRecord MakeRecordEditData(const TAdDataRecord &current, bool withKorotkoff)
{
    TAdDataRecord work = current;
    work.Sad = OscSadC(current);
    // Read from current, not from work: the mean is rescaled from the stored SAD and DAD, and
    // work.Sad has just been overwritten with the shown one.
    work.Mean = OscMean(current);
    work.Dad = OscDadC(current);
    if (withKorotkoff) {
        work.KorSad = KorSadC(current);
        work.KorDad = KorDadC(current);
    }
    // The values now include the offsets; a flag left on would add them a second time when the
    // copy is applied.
    work.OscCorrection = 0;
    work.KorCorrection = 0;
    return work;
}

void RestoreRecordEditData(const TAdExamRecord &record, bool withKorotkoff, TAdDataRecord &work)
{
    // The recorded values under the corrections of the current data; the
    // recorded copy's own correction fields play no part.
    TAdDataRecord source;
    const TAdDataRecord &from = record.SourceData;
    const TAdDataRecord &now = record.Data;
    source.Sad = from.Sad;
    source.Mean = from.Mean;
    source.Dad = from.Dad;
    source.KorSad = from.KorSad;
    source.KorDad = from.KorDad;
    source.OscCorrection = now.OscCorrection;
    source.OscSadOffset = now.OscSadOffset;
    source.OscDadOffset = now.OscDadOffset;
    source.KorCorrection = now.KorCorrection;
    source.KorSadOffset = now.KorSadOffset;
    source.KorDadOffset = now.KorDadOffset;

    // A recorded SAD of 120 under a current offset of +5 comes back as 125. The flags of work are
    // not touched and have to be off already for these shown values to be read as they are.
    work.Sad = OscSadC(source);
    work.Mean = OscMean(source);
    work.Dad = OscDadC(source);
    work.Hr = from.Hr;
    work.Error = from.Error;
    if (withKorotkoff) {
        work.KorSad = KorSadC(source);
        work.KorDad = KorDadC(source);
        work.KorHr = from.KorHr;
        work.KorError = from.KorError;
    }
}

// KorotkoffMean applies the correction itself, so the offsets are taken off first; handing it the
// shown values with the flag on would count them twice.
int RecordEditKorMean(const TAdDataRecord &current, int korSadShown, int korDadShown)
{
    TAdDataRecord stored;
    stored.KorCorrection = current.KorCorrection;
    stored.KorSadOffset = current.KorSadOffset;
    stored.KorDadOffset = current.KorDadOffset;
    stored.KorSad = Wrap32(int64_t(korSadShown) - OffsetOf(current.KorCorrection, current.KorSadOffset));
    stored.KorDad = Wrap32(int64_t(korDadShown) - OffsetOf(current.KorCorrection, current.KorDadOffset));
    return KorotkoffMean(stored);
}

bool CheckValueRange(const TPresAnalyseParams &p, int kind, int v)
{
    switch (kind) {
    case rvkSad:
        return p.AutoRejectSad.Min <= v && v <= p.AutoRejectSad.Max;
    case rvkDad:
        return p.AutoRejectDad.Min <= v && v <= p.AutoRejectDad.Max;
    case rvkMean:
        // A mean lies between DAD and SAD, so it borrows the lower bound of the one and the upper
        // bound of the other.
        return p.AutoRejectDad.Min <= v && v <= p.AutoRejectSad.Max;
    case rvkPulse:
        return p.AutoRejectPad.Min <= v && v <= p.AutoRejectPad.Max;
    case rvkHr:
        return p.AutoRejectHr.Min <= v && v <= p.AutoRejectHr.Max;
    default:
        // Kinds without limits of their own, rvkDoubleProduct among them, pass.
        return true;
    }
}

bool IsOscDataValid(const TAdDataRecord &w)
{
    // A failed result passes whatever its pressures are. Otherwise the order is strict, so 120/80
    // with a mean of 80 is refused.
    if (w.Error != 0)
        return true;
    return w.Dad < w.Mean && w.Mean < w.Sad;
}

bool IsKorDataValid(const TAdDataRecord &w, const TAdDataRecord &current)
{
    if (w.KorError != 0)
        return true;
    // The working copy has its correction flag cleared, so the correction for the mean has to come
    // from the current data.
    const int mean = RecordEditKorMean(current, w.KorSad, w.KorDad);
    return w.KorDad < mean && mean < w.KorSad;
}

TRecordEditor SelectRecordEditor(const TAdExamRecord &r, bool hasKorotkoff)
{
    if (r.Kind == adrEvent)
        return redEvent;
    // Failure is tested before automatic exclusion, so a record with both gets the dialog for bad
    // ones. Without Korotkoff data only the oscillometric error decides; with it the record's own
    // IsSuccessful does.
    if (!hasKorotkoff) {
        if (r.Data.Error != 0)
            return redStdBad;
        return r.AutoExclusion != 0 ? redStdAutoExc : redStd;
    }
    if (!r.IsSuccessful())
        return redExtBad;
    return r.AutoExclusion != 0 ? redExtAutoExc : redExt;
}

int GetMeasurementNumber(const TAdRecordList &list, const TAdExamRecord *record)
{
    // An event gets the number of the last measurement before it: in the order measurement, event,
    // measurement, the event yields 1 and the last entry 2.
    int n = 0;
    for (const auto &r : list) {
        if (r->Kind == adrMeasurement)
            ++n;
        if (r.get() == record)
            return n;
    }
    return n;
}

void GetExamStartTimes(const TPresExam &exam, double examStart, double &examBegin, double &firstMeasurement)
{
    examBegin = examStart;
    firstMeasurement = examStart;
    if (const TAdExamRecord *m = exam.GetFirstMeasurement())
        firstMeasurement = m->Data.DateTime;
    else if (!exam.RecordList.empty())
        firstMeasurement = exam.RecordList.front()->Data.DateTime;
}

TNewEventTimes PrepareNewEventTimes(const TPresExam &exam, int selected, double examStart)
{
    TNewEventTimes t;
    // Any index outside the list counts as no selection. Time is then the stored first time, which
    // stands for ExamBegin on the effective scale.
    if (selected < 0 || selected >= int(exam.RecordList.size())) {
        GetExamStartTimes(exam, examStart, t.ExamBegin, t.FirstMeasurement);
        t.Day = 1;
        t.Time = t.FirstMeasurement;
        return t;
    }
    const TAdExamRecord &r = *exam.RecordList[size_t(selected)];
    t.ExamBegin = r.Data.ExamBegin;
    t.FirstMeasurement = r.Data.FirstMeasurement;
    const double effective = r.GetEffectiveTime();
    const double next = effective + 1.0 / 1440.0;
    // Back from effective to stored time: with ExamBegin 09:00 and FirstMeasurement 08:55, an
    // effective 10:01 is stored as 09:56.
    t.Time = next - t.ExamBegin + t.FirstMeasurement;
    const QDate from = CalendarDate(effective);
    const QDate to = CalendarDate(next);
    // The day number rises only when the added minute passes midnight: 23:59:30 on day 1 proposes
    // day 2. If either date is invalid, the record's day is kept.
    const qint64 crossed = from.isValid() && to.isValid() ? from.daysTo(to) : 0;
    t.Day = Wrap32(int64_t(r.Data.Day) + crossed);
    return t;
}

double NewEventStoredTime(const TNewEventTimes &base, int day, double timeOfDay)
{
    // The calendar date of that day, taken to the millisecond like every
    // card time, so a day start stored a hair below midnight keeps its date.
    const QDate date = CalendarDate(base.ExamBegin + double(day) - 1.0);
    // Day 1 is the calendar date of ExamBegin itself, hence the minus 1. Without a valid date the
    // whole part of the number serves as midnight.
    const double dayStart = date.isValid() ? DelphiTime::FromDate(date) : std::floor(base.ExamBegin + double(day) - 1.0);
    const double effective = dayStart + timeOfDay;
    // The same shift as in PrepareNewEventTimes, so both give times on the recorder's scale.
    return effective + base.FirstMeasurement - base.ExamBegin;
}

int FindNearestRecord(const TAdRecordList &list, const std::function<double(double)> &timeToPixel, double x)
{
    int result = -1;
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < list.size(); ++i) {
        const double d = std::abs(timeToPixel(list[i]->GetEffectiveTime()) - x);
        // The first record is taken whatever its distance, so a list with entries always yields an
        // index. The strict comparison afterwards keeps the earlier record on a tie.
        if (result == -1 || d < best) {
            best = d;
            result = int(i);
        }
    }
    return result;
}
