/*
 * Owns the records of one exam and answers which of them count, which interval they fall in and
 * what value each parameter has. A value is found by choosing the oscillometric or Korotkoff
 * method, applying that method's offsets and deriving the other parameters from the corrected
 * pressures. Intervals and limits are looked up in AnalyseParams at each call, whereas control
 * offsets take effect only after ApplyControlCorrections has copied them into the records. First,
 * last and n-th measurement, day numbers and exam length follow list order, so the list has to be
 * sorted again after record times change.
 */
#include "PresExam.h"

#include "Common/BodyPosition.h"
#include "PresStatRound.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

// Card values are outside data: arithmetic on them wraps like the recorder's
// 32-bit integers instead of overflowing.
int32_t Wrap(int64_t v)
{
    // Keeps the low 32 bits: 2147483647 + 1 comes out as -2147483648. Callers must widen an
    // operand to 64 bits before the operation, or the overflow has already happened.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

int64_t WholeDays(double t)
{
    const double d = std::trunc(t);
    // The comparisons are negated so that NaN fails them too; converting NaN or a huge value to an
    // integer is undefined.
    if (!(d > -1e15) || !(d < 1e15))
        return 0;
    return static_cast<int64_t>(d);
}

} // namespace

// Picks the method whose values represent the record. The combined modes fall back to the other
// method when the preferred one failed.
bool UsesKorotkoff(const TAdExamRecord &r)
{
    switch (r.AnalyseMode) {
    case adamOscillometric:
        return false;
    case adamKorotkoff:
        return true;
    case adamOscThenKor:
        // Korotkoff is taken as soon as the oscillometric result has an error; whether Korotkoff
        // failed as well is not asked here.
        return r.Data.Error != 0;
    default:
        // Every remaining mode prefers Korotkoff and goes back to oscillometric when KorError is
        // set.
        return r.Data.KorError == 0 ? true : false;
    }
}

// The switch decides, not the offset: 120 with offset -5 gives 115 when `correction` is nonzero
// and stays 120 when it is zero.
static int Corrected(int32_t correction, int32_t value, int32_t offset)
{
    return correction != 0 ? Wrap(int64_t(value) + offset) : value;
}
int OscSadC(const TAdDataRecord &d)
{
    return Corrected(d.OscCorrection, d.Sad, d.OscSadOffset);
}
int OscDadC(const TAdDataRecord &d)
{
    return Corrected(d.OscCorrection, d.Dad, d.OscDadOffset);
}
int KorSadC(const TAdDataRecord &d)
{
    return Corrected(d.KorCorrection, d.KorSad, d.KorSadOffset);
}
int KorDadC(const TAdDataRecord &d)
{
    return Corrected(d.KorCorrection, d.KorDad, d.KorDadOffset);
}

// The corrected mean keeps the relative place the stored one had between DAD and SAD. With 120/80,
// mean 96 and SAD corrected to 130, it is 80 + 50 * 16 / 40 = 100.
int OscMean(const TAdDataRecord &d)
{
    if (d.OscCorrection == 0)
        return d.Mean;
    const int sadc = OscSadC(d);
    const int dadc = OscDadC(d);
    const int product = Wrap(int64_t(Wrap(int64_t(sadc) - dadc)) * Wrap(int64_t(d.Mean) - d.Dad));
    int divisor = Wrap(int64_t(d.Sad) - d.Dad);
    // Equal stored pressures would make the divisor zero.
    if (d.Sad == d.Dad)
        divisor = 1;
    return Wrap(int64_t(dadc) + RoundToIntSaturated(double(product) / double(divisor)));
}

int MinuteOfDay(double t)
{
    if (!std::isfinite(t))
        return 0;
    // Rounded to the millisecond first, so 07:00 stored as 0.2916666... is not
    // taken for 06:59:59.999.
    double frac = std::fabs(t - std::trunc(t));
    // There are 86400000 milliseconds in a day. Rounding just before midnight can reach that full
    // number, which the next check turns into minute 0 instead of 1440.
    int64_t ms = std::llround(frac * 86400000.0);
    if (ms >= 86400000)
        ms = 0;
    return static_cast<int>(ms / 60000);
}

int DoubleProduct(int sad, int hr)
{
    // The product wraps before the division, and the division cuts the remainder: 125 * 71 = 8875
    // gives 88.
    return Wrap(int64_t(sad) * hr) / 100;
}

int KorotkoffMean(const TAdDataRecord &d)
{
    const int spread = Wrap(int64_t(d.KorSad) - d.KorDad);
    // The mean lies a third of the pulse pressure above DAD: for 120/80 the third is 13 and the
    // uncorrected mean 93.
    const int o = RoundToIntSaturated(double(spread) * (1.0 / 3.0));
    if (d.KorCorrection == 0)
        return Wrap(int64_t(d.KorDad) + o);
    const int sadc = KorSadC(d);
    const int dadc = KorDadC(d);
    // The relative placement needs a stored pulse pressure to place the mean
    // in: one of 1 or less leaves a third of nothing, and the mean would sit
    // on the corrected DAD whatever the corrected SAD is. Such a record takes
    // the plain third of its corrected values instead.
    if (spread >= -1 && spread <= 1)
        return Wrap(int64_t(dadc) + RoundToIntSaturated(double(Wrap(int64_t(sadc) - dadc)) / 3.0));
    // Scales the rounded third to the corrected pulse pressure. For 120/80 with SAD corrected to
    // 130 this is 50 * 13 / 40 = 16.25, so the mean is 96.
    const int product = Wrap(int64_t(Wrap(int64_t(sadc) - dadc)) * o);
    const int divisor = d.KorSad == d.KorDad ? 1 : spread;
    return Wrap(int64_t(dadc) + RoundToIntSaturated(double(product) / double(divisor)));
}

// ---------------------------------------------------------------------------

void TPresExam::ClearRecordList()
{
    RecordList.clear();
}

TAdExamRecord *TPresExam::AddRecord(std::unique_ptr<TAdExamRecord> record)
{
    // The pointer is taken before the move empties `record`. It stays good through sorting, which
    // moves the owning pointers and not the records, but indexes held by a caller may shift. The
    // record must not be null, as the sort reads its time.
    TAdExamRecord *raw = record.get();
    RecordList.push_back(std::move(record));
    SortRecordsByTime();
    return raw;
}

std::unique_ptr<TAdExamRecord> TPresExam::TakeRecord(const TAdExamRecord *record)
{
    const int i = IndexOfRecord(record);
    if (i < 0)
        return nullptr;
    // Ownership is moved out first; erasing the slot while it still owned the record would destroy
    // it. The others keep their order, so no sort is needed.
    std::unique_ptr<TAdExamRecord> taken = std::move(RecordList[size_t(i)]);
    RecordList.erase(RecordList.begin() + i);
    return taken;
}

int TPresExam::IndexOfRecord(const TAdExamRecord *record) const
{
    for (size_t i = 0; i < RecordList.size(); ++i)
        if (RecordList[i].get() == record)
            return int(i);
    return -1;
}

bool TPresExam::IsMinuteInRange(int minute, int begin, int end)
{
    // Both ends belong to the range. When `end` is not after `begin` the range runs over midnight:
    // 1320 to 419 holds 1400 and 30 but not 700. Equal ends therefore cover the whole day.
    if (end > begin)
        return begin <= minute && minute <= end;
    return (0 <= minute && minute <= end) || (begin <= minute && minute <= 1439);
}

bool TPresExam::IsNightTime(double t) const
{
    const int n = MinuteOfDay(AnalyseParams.NightBegin);
    // Night ends one minute before the day begins: a day from 07:00 makes 419 the last night
    // minute, and a day from midnight makes it 1439. If night and day begin at the same minute,
    // everything is night.
    int d = MinuteOfDay(AnalyseParams.DayBegin) - 1;
    if (d < 0)
        d = 1439;
    return IsMinuteInRange(MinuteOfDay(t), n, d);
}

bool TPresExam::IsDayTime(double t) const
{
    // Defined as the complement, so each time is either day or night and never both.
    return !IsNightTime(t);
}

namespace {
// Equal begin and end minutes switch a special interval off.
bool IsInSpecInterval(const TPresSpecInterval &interval, double t)
{
    const int b = MinuteOfDay(interval.Begin);
    const int e = MinuteOfDay(interval.End);
    return b != e && TPresExam::IsMinuteInRange(MinuteOfDay(t), b, e);
}
} // namespace

bool TPresExam::IsSpec1Time(double t) const
{
    return IsInSpecInterval(AnalyseParams.SpecIntervals[0], t);
}

bool TPresExam::IsSpec2Time(double t) const
{
    return IsInSpecInterval(AnalyseParams.SpecIntervals[1], t);
}

bool TPresExam::IsInInterval(int intervalKind, double t) const
{
    // The special intervals overlap day and night, so counts of the separate intervals need not
    // add up to the whole exam. An unknown kind selects nothing.
    switch (intervalKind) {
    case aikWholeExam:
        return true;
    case aikDay:
        return IsDayTime(t);
    case aikNight:
        return IsNightTime(t);
    case aikSpec1:
        return IsSpec1Time(t);
    case aikSpec2:
        return IsSpec2Time(t);
    default:
        return false;
    }
}

bool TPresExam::IsMeasurement(const TAdExamRecord *record)
{
    return record && record->Kind == adrMeasurement;
}

bool TPresExam::IsSuccessful(const TAdExamRecord *record)
{
    return IsMeasurement(record) && record->IsSuccessful();
}

// The strictest of the three filters: a measurement that succeeded and that neither the automatic
// rejection nor a manual exclusion has taken out. A null record gives false here and in the two
// filters it builds on.
bool TPresExam::IsAnalysed(const TAdExamRecord *record)
{
    return IsSuccessful(record) && record->AutoExclusion == 0 && record->ExcludeReason == 0;
}

int TPresExam::GetRecordParam(int param, const TAdExamRecord *record)
{
    // The 0 cannot be told from a measured value, so callers that average or compare should filter
    // the records first.
    if (!record || !record->IsSuccessful())
        return 0;
    const TAdDataRecord &d = record->Data;
    // One choice of method serves both pressures and the rate, so derived values such as the
    // double product do not mix the two methods.
    const bool kor = UsesKorotkoff(*record);
    const int sad = kor ? KorSadC(d) : OscSadC(d);
    const int dad = kor ? KorDadC(d) : OscDadC(d);
    const int hr = kor ? d.KorHr : d.Hr;
    switch (param) {
    case apkSad:
        return sad;
    case apkDad:
        return dad;
    case apkMean:
        return kor ? KorotkoffMean(d) : OscMean(d);
    case apkPulsePressure:
        return Wrap(int64_t(sad) - dad);
    case apkHeartRate:
        return hr;
    case apkDoubleProduct:
        return DoubleProduct(sad, hr);
    default:
        return 0;
    }
}

int TPresExam::CountMeasurements() const
{
    int n = 0;
    for (const auto &r : RecordList)
        if (IsMeasurement(r.get()))
            ++n;
    return n;
}

TAdExamRecord *TPresExam::GetMeasurement(int n, int &number) const
{
    // `n` counts from 0, and `number` repeats it even when no such measurement exists; only the
    // returned pointer tells.
    number = n;
    if (n < 0)
        return nullptr;
    int k = 0;
    for (const auto &r : RecordList) {
        if (!IsMeasurement(r.get()))
            continue;
        if (k == n)
            return r.get();
        ++k;
    }
    return nullptr;
}

int TPresExam::CountSuccessfulMeasurements() const
{
    int n = 0;
    for (const auto &r : RecordList)
        if (IsSuccessful(r.get()))
            ++n;
    return n;
}

namespace {
// Measurements of the interval, and how many of them pass `counted`.
void CountInInterval(const TPresExam &exam, int intervalKind, bool (*counted)(const TAdExamRecord *),
                     int &hits, int &total)
{
    hits = 0;
    total = 0;
    for (const auto &r : exam.RecordList) {
        if (!TPresExam::IsMeasurement(r.get()) || !exam.IsInInterval(intervalKind, r->GetEffectiveTime()))
            continue;
        // Counted before the test, so failed or excluded measurements are part of the total.
        ++total;
        if (counted(r.get()))
            ++hits;
    }
}
} // namespace

void TPresExam::CountRecords(int intervalKind, int &successful, int &total) const
{
    CountInInterval(*this, intervalKind, &TPresExam::IsSuccessful, successful, total);
}

int TPresExam::CountAnalysedMeasurements() const
{
    int n = 0;
    for (const auto &r : RecordList)
        if (IsAnalysed(r.get()))
            ++n;
    return n;
}

void TPresExam::CountAnalysedRecords(int intervalKind, int &analysed, int &total) const
{
    CountInInterval(*this, intervalKind, &TPresExam::IsAnalysed, analysed, total);
}

// `n` counts analysed measurements only, while `number` receives the zero-based place among all
// measurements. With the first of three excluded, n = 1 returns the third and number 2. When
// nothing is found `number` is the count of all measurements.
TAdExamRecord *TPresExam::GetAnalysedMeasurement(int n, int &number) const
{
    int measurements = 0;
    int analysed = 0;
    for (const auto &r : RecordList) {
        if (!IsMeasurement(r.get()))
            continue;
        if (IsAnalysed(r.get())) {
            if (analysed == n) {
                number = measurements;
                return r.get();
            }
            ++analysed;
        }
        ++measurements;
    }
    number = measurements;
    return nullptr;
}

int TPresExam::CountAnalysedInRange(double t1, double t2) const
{
    int n = 0;
    for (const auto &r : RecordList) {
        if (!IsAnalysed(r.get()))
            continue;
        const double t = r->GetEffectiveTime();
        // Both ends are included; a range given in reverse order counts nothing.
        if (t1 <= t && t <= t2)
            ++n;
    }
    return n;
}

int TPresExam::FindFirstAnalysedRecord() const
{
    // The result is an index into RecordList, where other kinds of records also take places, and
    // not a measurement number.
    for (size_t i = 0; i < RecordList.size(); ++i)
        if (IsAnalysed(RecordList[i].get()))
            return int(i);
    return -1;
}

namespace {
double PickLimit(const TPresExam &exam, const TPresLimits &row, double t)
{
    // The special intervals must be asked first: their times are also day or night times, so in
    // another order their limits would never be used. Where the two overlap, the first one wins.
    if (exam.IsSpec1Time(t))
        return row.Spec1;
    if (exam.IsSpec2Time(t))
        return row.Spec2;
    if (exam.IsDayTime(t))
        return row.Day;
    return row.Night;
}
} // namespace

double TPresExam::GetHyperLimit(int param, double t) const
{
    // Every parameter other than SAD gets the DAD limits.
    return PickLimit(*this, param == apkSad ? AnalyseParams.NormalHyperSad : AnalyseParams.NormalHyperDad, t);
}

double TPresExam::GetHypoLimit(int param, double t) const
{
    return PickLimit(*this, param == apkSad ? AnalyseParams.NormalHypoSad : AnalyseParams.NormalHypoDad, t);
}

void TPresExam::CollectParamValues(int param, int intervalKind, std::vector<double> &values) const
{
    values.clear();
    for (const auto &r : RecordList) {
        // The choice of records must not depend on `param`: lists collected for two parameters are
        // paired by index when correlated.
        if (!IsSuccessful(r.get()) || !IsInInterval(intervalKind, r->GetEffectiveTime()))
            continue;
        values.push_back(GetRecordParam(param, r.get()));
    }
}

// ---------------------------------------------------------------------------

TAdExamRecord *TPresExam::GetFirstMeasurement() const
{
    for (const auto &r : RecordList)
        if (IsMeasurement(r.get()))
            return r.get();
    return nullptr;
}

TAdExamRecord *TPresExam::GetLastMeasurement() const
{
    for (auto it = RecordList.rbegin(); it != RecordList.rend(); ++it)
        if (IsMeasurement(it->get()))
            return it->get();
    return nullptr;
}

void TPresExam::SortRecordsByTime()
{
    // The stable sort keeps records with equal times in the order they had.
    std::stable_sort(RecordList.begin(), RecordList.end(),
                     [](const std::unique_ptr<TAdExamRecord> &a, const std::unique_ptr<TAdExamRecord> &b) {
                         return a->GetEffectiveTime() < b->GetEffectiveTime();
                     });
}

void TPresExam::SetRecordsExamStart(double examStart)
{
    // The first measurement decides, then the first record of any kind; with no records there is
    // nothing to write.
    double first = examStart;
    if (const TAdExamRecord *m = GetFirstMeasurement())
        first = m->Data.DateTime;
    else if (!RecordList.empty())
        first = RecordList.front()->Data.DateTime;
    for (auto &r : RecordList) {
        // Both copies are set, so a comparison of current with source data shows no difference in
        // these two fields.
        r->Data.ExamBegin = examStart;
        r->Data.FirstMeasurement = first;
        r->SourceData.ExamBegin = examStart;
        r->SourceData.FirstMeasurement = first;
    }
}

void TPresExam::NumberRecordDays()
{
    const TAdExamRecord *ref = GetFirstMeasurement();
    if (!ref && !RecordList.empty())
        ref = RecordList.front().get();
    if (!ref)
        return;
    // Calendar days are counted, not spans of 24 hours: after a first measurement at 23:50, one at
    // 00:10 is on day 2. Records from an earlier date get 0 or less.
    const int64_t refDays = WholeDays(ref->GetEffectiveTime());
    for (auto &r : RecordList)
        r->Data.Day = Wrap(WholeDays(r->GetEffectiveTime()) - refDays + 1);
}

void TPresExam::ClassifyRecordBodyPositions()
{
    for (auto &r : RecordList) {
        // A mean is needed on all three axes; without them the stored body position stays as it
        // is.
        if (r->Kind != adrMeasurement || r->Data.AccelX.empty() || r->Data.AccelY.empty()
            || r->Data.AccelZ.empty())
            continue;
        double begin = 0, end = 0;
        GetMarkedWindow(*r, begin, end);
        int mx = 0, my = 0, mz = 0;
        GetAccelMeans(*r, begin, end, mx, my, mz);
        // The channels go in as z, x, y and with their signs reversed. Changing the order or a
        // sign changes the direction that is classified.
        r->Data.BodyPosition = ClassifyBodyPosition(-mz, -mx, -my);
    }
}

void TPresExam::GetMarkedWindow(const TAdExamRecord &record, double &begin, double &end)
{
    begin = 0.0;
    end = 0.0;
    const TAdDataRecord &d = record.Data;
    // A card without a usable marks rate has no marked window: the whole
    // channels count.
    if (d.MarkRate <= 0)
        return;
    bool opened = false;
    int32_t openPos = 0;
    // A mark of kind 1 opens the window and the first mark of kind 2 ends the search. Of several
    // openings the last before it counts, and without one the window stays 0 to 0. Positions
    // become seconds: 500 at a rate of 100 is 5.0.
    for (const TMarkData &m : d.Marks) {
        if (m.Kind == 1) {
            opened = true;
            openPos = m.Position;
        } else if (m.Kind == 2) {
            if (opened) {
                begin = double(openPos) / d.MarkRate;
                end = double(m.Position) / d.MarkRate;
            }
            return;
        }
    }
}

namespace {
int AxisMean(const std::vector<int16_t> &v, double t0, double t1, int rate)
{
    const int64_t n = int64_t(v.size());
    int64_t begin = 0;
    int64_t end = n;
    // A zero at either end means no window, so the whole channel is averaged.
    if (t0 != 0 && t1 != 0) {
        // Turns seconds into a sample index held within 0 to n: 2.5 s at rate 50 is sample 125.
        // The negated comparisons send NaN to 0 before the conversion to an integer.
        auto index = [n, rate](double t) {
            const double x = std::round(t * rate);
            if (!(x > 0))
                return int64_t(0);
            if (!(x < double(n)))
                return n;
            return int64_t(x);
        };
        begin = index(t0);
        end = index(t1);
    }
    // Long recordings at full scale overflow a 32-bit sum.
    int64_t sum = 0;
    for (int64_t i = begin; i < end; ++i)
        sum += v[size_t(i)];
    const int64_t count = end > begin ? end - begin : 0;
    // An empty or reversed window has a sum of 0 and is divided by 1, so its mean is 0.
    return Wrap(sum / std::max<int64_t>(count, 1));
}
} // namespace

void TPresExam::GetAccelMeans(const TAdExamRecord &record, double t0, double t1, int &meanX,
                              int &meanY, int &meanZ)
{
    const TAdDataRecord &d = record.Data;
    meanX = AxisMean(d.AccelX, t0, t1, d.AccelRate);
    meanY = AxisMean(d.AccelY, t0, t1, d.AccelRate);
    meanZ = AxisMean(d.AccelZ, t0, t1, d.AccelRate);
}

int TPresExam::ClassifyBodyPosition(int a, int b, int c)
{
    // The leading :: reaches the free function; without it the method would call itself without
    // end.
    return ::ClassifyBodyPosition(a, b, c);
}

void TPresExam::ApplyControlCorrections()
{
    const TPresAnalyseParams &p = AnalyseParams;
    for (auto &r : RecordList) {
        if (r->Kind != adrMeasurement)
            continue;
        // The value functions read switches and offsets from the record, so this has to run again
        // after the parameters change. Stored pressures are not altered, which is why repeated
        // calls do not add up.
        r->Data.OscCorrection = p.OscCorrection;
        r->Data.OscSadOffset = p.OscSadOffset;
        r->Data.OscDadOffset = p.OscDadOffset;
        r->Data.KorCorrection = p.KorCorrection;
        r->Data.KorSadOffset = p.KorSadOffset;
        r->Data.KorDadOffset = p.KorDadOffset;
    }
}

QString TPresExam::GetExamLengthText() const
{
    const TAdExamRecord *first = GetFirstMeasurement();
    const TAdExamRecord *last = GetLastMeasurement();
    if (!first || !last)
        return QStringLiteral("-");
    // Whole seconds first: a difference of days in floating point turns an
    // exact hour into 59.99999 minutes.
    const double span = (last->GetEffectiveTime() - first->GetEffectiveTime()) * 86400.0;
    const int64_t seconds = std::isfinite(span) ? std::llround(span) : 0;
    // The minute of the last measurement counts too: a single measurement gives "00ч 01м", and a
    // span of exactly 24 hours gives 1441 minutes, or "01д 00ч 01м".
    int64_t minutes = seconds / 60 + 1;
    QString text;
    if (minutes >= 1440) {
        text += QStringLiteral("%1д ").arg(minutes / 1440, 2, 10, QLatin1Char('0'));
        minutes %= 1440;
    }
    text += QStringLiteral("%1ч ").arg(minutes / 60, 2, 10, QLatin1Char('0'));
    text += QStringLiteral("%1м").arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return text;
}

double TPresExam::GetValidityPercent() const
{
    std::vector<bool> attempts;
    for (const auto &r : RecordList) {
        if (r->Kind != adrMeasurement)
            continue;
        const bool ok = r->Data.Error == 0;
        if (r->Data.Repeated == 0) {
            attempts.push_back(ok);
            continue;
        }
        // A repeat belongs to the attempt before it.
        if (attempts.empty())
            attempts.push_back(false);
        // A successful repeat mends a failed attempt, and a failed repeat does not spoil a good
        // one. Failure, good repeat, failure, success makes three attempts of which two are good,
        // or 66.7 percent.
        if (!attempts.back())
            attempts.back() = ok;
    }
    const size_t n = attempts.size();
    const size_t k = size_t(std::count(attempts.begin(), attempts.end(), true));
    // Without attempts the divisor is 1 and the result 0 percent.
    const double d = n > 1 ? double(n) : 1.0;
    return double(k) * 100.0 / d;
}

QString TPresExam::GetValidityText() const
{
    // The default locale chooses the decimal sign, so the text is for display and not for parsing.
    return QLocale().toString(GetValidityPercent(), 'f', 1) + QLatin1Char('%');
}
