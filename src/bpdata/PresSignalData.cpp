/*
 * Turns one measurement's stored samples, marks and envelope points into what the charts draw and
 * the Korotkoff editor saves. Samples are read through SignalTrace, a view that carries its own
 * rate, and marks have a separate rate, so positions are converted between the two before a sample
 * is looked up. Step begin and end marks are paired into spans that feed the step mask and the
 * step window, while mark placement does its own pairing. Only StoreKorSignalValues changes the
 * record; the rest just reads it.
 */
#include "PresSignalData.h"

#include "Common/CommonUnit.h"

#include <QLocale>
#include <limits>

namespace {

// Integer part of a value read from a card, kept inside int.
int IntPart(double v)
{
    // NaN would pass through the clamp below unchanged, and converting it to int is undefined.
    // Infinities also become 0 here instead of the nearest limit.
    if (!std::isfinite(v))
        return 0;
    // The clamp has to come before the conversion, because a double outside the int range has no
    // defined int value. Truncation goes towards zero, so -3.7 gives -3.
    return int(std::clamp(std::trunc(v), double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

// Sample index of a mark position: r x position / marks rate, halves away.
int64_t MarkSampleIndex(int32_t position, int markRate, int rate)
{
    // The product is formed in 64 bits so that a large position cannot overflow int. Position 2 at
    // marks rate 100 on a 125-rate signal gives 250 / 100 = 2.5, which rounds to sample 3. The
    // caller must have checked that markRate is positive.
    const double s = double(int64_t(rate) * position) / markRate;
    return int64_t(RoundHalfAway(s));
}

} // namespace

// The trace keeps pointers to the record's sample vectors and owns nothing, so it must not outlive
// the record or a resize of those vectors. An unknown type yields an empty trace, and an axis
// other than 0 or 1 reads Z.
TSignalTrace SignalTrace(const TAdDataRecord &d, int type, int axis)
{
    switch (type) {
    case astPressure:
        return {d.PressureRate, d.Pressure};
    case astPulsation:
        return {d.PulsationRate, d.Pulsation};
    case astEcg1:
        return {d.EcgRate, d.Ecg1};
    case astEcg2:
        return {d.EcgRate, d.Ecg2};
    case astAccel:
        return {d.AccelRate, axis == 0 ? d.AccelX : axis == 1 ? d.AccelY : d.AccelZ};
    case astKorotkoff:
        return {d.KorotkoffRate, d.Korotkoff};
    case astBattery:
        return {d.BatteryRate, d.Battery};
    default:
        return {};
    }
}

bool HasSignalChannel(const TAdDataRecord &data, int type)
{
    // One axis with samples is enough for the accelerometer to count as present, so a trace of
    // another axis may still be empty.
    if (type == astAccel)
        return !SignalTrace(data, type, 0).IsEmpty() || !SignalTrace(data, type, 1).IsEmpty() ||
               !SignalTrace(data, type, 2).IsEmpty();
    return !SignalTrace(data, type).IsEmpty();
}

TSignalChannelSet PresentSignalChannels(const TAdDataRecord &data)
{
    TSignalChannelSet present{};
    for (int t = 0; t < AdSignalTypeCount; ++t)
        present[size_t(t)] = HasSignalChannel(data, t);
    return present;
}

bool HasAnySignalChannel(const TSignalChannelSet &present)
{
    return std::find(present.begin(), present.end(), true) != present.end();
}

int FallbackSignalChannel(int current, const TSignalChannelSet &present, bool pulsationFirst)
{
    // The range test comes first because current is used as an array index.
    if (current >= 0 && current < AdSignalTypeCount && present[size_t(current)])
        return current;
    // Both orders try the Korotkoff channel (5) before the accelerometer (4). If channel 2 was
    // chosen but only 1 and 5 are present, either order returns 1.
    static const int pressureOrder[] = {0, 1, 2, 3, 5, 4, 6};
    static const int pulsationOrder[] = {1, 0, 2, 3, 5, 4, 6};
    for (int t : pulsationFirst ? pulsationOrder : pressureOrder)
        if (present[size_t(t)])
            return t;
    return pulsationFirst ? astPulsation : astPressure;
}

namespace {

// Name, axis caption and unit of every channel, by channel code.
struct TChannelTexts {
    const char *Name, *Caption, *Unit;
};
// Rows are indexed directly by channel code, so their order must follow TAdSignalType. The strings
// are UTF-8 and need fromUtf8 when read.
const TChannelTexts kChannelTexts[AdSignalTypeCount] = {
    {"Давление", "Давление,", "мм рт.ст."},
    {"Пульсации", "Пульсации давления,", "мм рт.ст."},
    {"Канал ЭКГ 1", "Амплитуда,", "мВ"},
    {"Канал ЭКГ 2", "Амплитуда,", "мВ"},
    {"Акселерометр", "Амплитуда,", "mG"},
    {"Тоны Короткова", "Амплитуда,", "отсчетов"},
    {"Уровень батареи", "Уровень,", "мВ"},
};

bool IsChannelCode(int type)
{
    return type >= 0 && type < AdSignalTypeCount;
}

} // namespace

QString GetSignalChannelName(int type)
{
    return IsChannelCode(type) ? QString::fromUtf8(kChannelTexts[type].Name) : QStringLiteral("-");
}

void GetSignalChannelAxisTexts(int type, QString &caption, QString &unit, QString &timeText)
{
    timeText = QStringLiteral("Время");
    // An unknown code clears caption and unit, so the caller's earlier texts do not remain.
    caption = IsChannelCode(type) ? QString::fromUtf8(kChannelTexts[type].Caption) : QString();
    unit = IsChannelCode(type) ? QString::fromUtf8(kChannelTexts[type].Unit) : QString();
}

QString GetBodyPositionText(int position)
{
    static const char *const texts[] = {"Стоит/идет",           "Идет",           "Бежит",
                                        "Наклонился",           "Лежит на правом боку", "Лежит на левом боку",
                                        "Лежит на спине",       "Лежит на животе", "Вверх ногами"};
    // Negative positions must leave before the remainder is taken, since % keeps the sign and
    // would index in front of the table. Larger codes wrap round the nine texts: 11 reads entry 2.
    if (position < 0)
        return QStringLiteral("-");
    return QString::fromUtf8(texts[position % 9]);
}

bool HasMarkTiming(const TAdDataRecord &data)
{
    return data.MarkRate > 0;
}

bool PlaceMarkOnSignal(const TSignalTrace &trace, int32_t position, int markRate, double &t, double &value)
{
    if (markRate <= 0 || trace.IsEmpty())
        return false;
    // The time is set before the sample range is checked, so t may be written even when the result
    // is false; value is written only on success.
    t = double(position) / markRate;
    // The product first: a mark on a sample lands on it exactly.
    const double s = double(int64_t(trace.Rate()) * position) / markRate;
    const double lo = std::floor(s), hi = std::ceil(s);
    const int n = trace.Count();
    // Both neighbouring samples must exist. With 10 samples, s = 9 is accepted but 9.5 is not, as
    // it would need sample 10. The test is done on doubles, before the conversion to int, so a
    // far-off position cannot overflow.
    if (!(lo >= 0 && lo < n && hi >= 0 && hi < n))
        return false;
    const int l = int(lo), h = int(hi);
    // Linear interpolation: s = 2.25 between samples 10 and 20 gives 0.25 x 20 + 0.75 x 10 = 12.5.
    // Exactly on a sample both weights would be 0, hence the separate case.
    value = l == h ? trace[l] : (s - lo) * trace[h] + (hi - s) * trace[l];
    return true;
}

namespace {

// Calls step(begin, end) with the positions of each step-begin mark and the
// step-end mark that closes it (an end without a begin closes nothing);
// stops at the first call that returns true and says whether one did.
template <class F>
bool ForEachStepSpan(const TAdDataRecord &data, F step)
{
    bool hasBegin = false;
    int32_t begin = 0;
    for (const TMarkData &m : data.Marks) {
        if (m.Kind == amkStepBegin) {
            // A second begin before an end replaces the first: begins at 10 and 20 with an end at
            // 50 make the one span (20, 50).
            begin = m.Position;
            hasBegin = true;
        } else if (m.Kind == amkStepEnd) {
            if (hasBegin && step(begin, m.Position))
                return true;
            hasBegin = false;
        }
    }
    return false;
}

} // namespace

std::vector<uint8_t> BuildStepMask(const TAdDataRecord &data, int count, int rate)
{
    std::vector<uint8_t> mask(size_t(std::max(count, 0)), 0);
    if (!HasMarkTiming(data) || rate <= 0 || count <= 0)
        return mask;
    ForEachStepSpan(data, [&](int32_t begin, int32_t end) {
        // Spans reaching past the signal are cut to it, which keeps the writes inside the mask.
        // With marks at rate 100 and samples at 50, a step from 250 to 400 sets samples 125 to
        // 199.
        const int64_t from = std::clamp<int64_t>(MarkSampleIndex(begin, data.MarkRate, rate), 0, count);
        const int64_t to = std::clamp<int64_t>(MarkSampleIndex(end, data.MarkRate, rate), 0, count);
        for (int64_t i = from; i < to; ++i)
            mask[size_t(i)] = 1;
        // Returning false makes the walk go on to the next span.
        return false;
    });
    return mask;
}

bool IsStepInBell(const TAdDataRecord &data, int markIndex)
{
    if (markIndex < 0 || markIndex >= int(data.Marks.size()) || data.MarkRate <= 0 || data.BellRate <= 0)
        return false;
    // Times are compared by cross-multiplying in 64-bit integers, which avoids rounding from
    // division. Mark 300 at rate 100 matches envelope point 150 at rate 50, as both products are
    // 15000.
    const int64_t markAt = int64_t(data.Marks[size_t(markIndex)].Position) * data.BellRate;
    for (const TBellData &b : data.Bell)
        if (int64_t(b.Position) * data.MarkRate == markAt)
            return true;
    return false;
}

bool FindStepBounds(const TAdDataRecord &data, double t, double &t1, double &t2)
{
    if (!HasMarkTiming(data))
        return false;
    return ForEachStepSpan(data, [&](int32_t begin, int32_t end) {
        const double a = double(begin) / data.MarkRate;
        const double b = double(end) / data.MarkRate;
        // Both ends belong to the step, so a time shared by two adjoining steps selects the one
        // that comes first in the marks. Without a match t1 and t2 stay as they were.
        if (a <= t && t <= b) {
            t1 = a;
            t2 = b;
            return true;
        }
        return false;
    });
}

std::vector<TSignalMarkPoint> PlaceSignalMarks(const TAdDataRecord &data, const TSignalTrace &trace)
{
    std::vector<TSignalMarkPoint> points;
    if (!HasMarkTiming(data))
        return points;
    bool stepOpen = false;
    TSignalMarkTarget stepTarget = smtMarks;
    for (int i = 0; i < int(data.Marks.size()); ++i) {
        const TMarkData &m = data.Marks[size_t(i)];
        TSignalMarkPoint p;
        const bool stepMark = m.Kind == amkStepBegin || m.Kind == amkStepEnd;
        if (stepMark && (m.Kind == amkStepBegin) == stepOpen)
            continue; // a begin inside a step or an end outside one
        if (!stepMark && m.Kind != amkPulseBase && m.Kind != amkPulsePeak && m.Kind != amkPulsePeak2)
            continue;
        // This precedes the change of step state on purpose: a begin that cannot be placed does
        // not open a step, so its end is dropped as well.
        if (!PlaceMarkOnSignal(trace, m.Position, data.MarkRate, p.T, p.Value))
            continue;
        if (m.Kind == amkStepBegin) {
            stepOpen = true;
            // The target chosen at the begin mark is remembered, so that the end mark of the same
            // step lands in the same group.
            stepTarget = IsStepInBell(data, i) ? smtMarks : smtBlankSteps;
            p.Target = stepTarget;
        } else if (m.Kind == amkStepEnd) {
            stepOpen = false;
            p.Target = stepTarget;
        } else {
            p.Target = m.Kind == amkPulseBase ? smtBases : smtPeaks;
        }
        points.push_back(p);
    }
    return points;
}

int GetBellPointCount(const TAdDataRecord &data)
{
    return data.BellRate > 0 ? int(data.Bell.size()) : 0;
}

QString BellPointLabel(double pressure, double amplitude)
{
    return QString::number(IntPart(pressure)) + QStringLiteral(" (") + QString::number(IntPart(amplitude)) +
           QStringLiteral(")");
}

namespace {

// Crossing of the envelope with level L on the side `below` (pressures up
// to the mean) or above it: the smallest resp. largest crossing pressure.
bool FindBellCrossing(const std::vector<TBellData> &bell, double level, double meanPressure, bool below,
                      double &found)
{
    bool any = false;
    for (size_t i = 0; i + 1 < bell.size(); ++i) {
        double aLow = bell[i].Amplitude, pLow = bell[i].Pressure;
        double aHigh = bell[i + 1].Amplitude, pHigh = bell[i + 1].Pressure;
        // Orders the segment by amplitude, so rising and falling parts of the envelope share one
        // interpolation. From (100, 2) to (90, 4), level 3 gives 100 + 1 x (-10) / 2 = 95.
        if (aLow > aHigh) {
            std::swap(aLow, aHigh);
            std::swap(pLow, pHigh);
        }
        if (!(aLow <= level && level <= aHigh))
            continue;
        // On a flat segment lying at the level, the divisor 1 avoids 0 / 0 and p becomes pLow.
        const double span = aHigh - aLow == 0 ? 1.0 : aHigh - aLow;
        const double p = pLow + (level - aLow) * (pHigh - pLow) / span;
        if (below ? p > meanPressure : p < meanPressure)
            continue;
        // Keeps the crossing farthest from the mean when the envelope passes the level several
        // times on one side.
        if (!any || (below ? p < found : p > found))
            found = p;
        any = true;
    }
    // A crossing at 0 is no crossing.
    return any && found != 0;
}

} // namespace

TKx40BellPoints FindKx40BellPoints(const std::vector<TBellData> &bell)
{
    TKx40BellPoints r;
    if (bell.empty())
        return r;
    double pm = bell.front().Pressure;
    r.PressureMin = r.PressureMax = pm;
    r.AmplitudeMax = bell.front().Amplitude;
    for (const TBellData &b : bell) {
        r.PressureMin = std::min(r.PressureMin, double(b.Pressure));
        r.PressureMax = std::max(r.PressureMax, double(b.Pressure));
        // The strict comparison lets the first of several equal maxima supply the mean pressure.
        if (b.Amplitude > r.AmplitudeMax) {
            r.AmplitudeMax = b.Amplitude;
            pm = b.Pressure;
        }
    }
    const double amax = r.AmplitudeMax;
    if (pm != 0) {
        r.HasAxes = true;
        r.Points.push_back({pm, amax, BellPointLabel(pm, amax)});
    }
    double p = 0;
    // The diastolic level is 75 % of the largest amplitude, sought at or below the mean pressure;
    // the systolic one below is 50 %, sought at or above it. A maximum of 4 gives levels 3 and 2.
    const double diastolic = amax * 75 * 0.01;
    if (FindBellCrossing(bell, diastolic, pm, true, p))
        r.Points.push_back({p, diastolic, BellPointLabel(p, diastolic)});
    const double systolic = amax * 50 * 0.01;
    if (FindBellCrossing(bell, systolic, pm, false, p))
        r.Points.push_back({p, systolic, BellPointLabel(p, systolic)});
    return r;
}

int BatteryAxisMaximum(int largestSample)
{
    // Whole hundreds above 120 % of the largest sample, in integers so that
    // 1000 gives exactly 1200.
    const int64_t largest = std::max(largestSample, 1000);
    // Adding 999 makes the division round up: 1001 gives 13011 / 1000 = 13, so 1300. The floor of
    // 1000 above keeps the axis at 1200 or more.
    return int((largest * 12 + 999) / 1000 * 100);
}

QString BellAmplitudeText(double amplitude)
{
    double shown = 0;
    if (std::isfinite(amplitude) && amplitude != 0) {
        // The power of ten of the leading digit: 0.37 has scale 0.1, 3.7 rounds to 4, and 0.40 is
        // shown. Zero is kept out because its logarithm is infinite.
        const double scale = std::pow(10.0, std::floor(std::log10(std::abs(amplitude))));
        shown = RoundHalfAway(amplitude / scale) * scale;
    }
    return QLocale().toString(shown, 'f', 2);
}

void StoreKorSignalValues(TAdDataRecord &data, int sadShown, int dadShown)
{
    // With correction on, a shown 125 and an offset of 5 store 120.
    data.KorSad = data.KorCorrection ? sadShown - data.KorSadOffset : sadShown;
    data.KorDad = data.KorCorrection ? dadShown - data.KorDadOffset : dadShown;
    // Only a failed result takes over Hr; a valid one keeps the Korotkoff heart rate it has.
    if (data.KorError != 0) {
        data.KorError = 0;
        data.KorHr = data.Hr;
    }
    data.Changed = true;
}
