#pragma once
// The recorded signals of one measurement as the signal, bell and step charts
// and the Korotkoff editor read them: which channels there are, where the
// deflation steps lie, where a mark falls on a signal, and the points of the
// older recorder's envelope. Plain numbers over TAdDataRecord, no widgets.
//
// Rates come from the card: a channel or the marks with a rate of 0 or less
// are treated as not recorded, so no time is ever divided by such a rate.
#include "AdExamRecord.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

enum TAdSignalType : int {
    astPressure = 0,
    astPulsation = 1,
    astEcg1 = 2,
    astEcg2 = 3,
    astAccel = 4,
    astKorotkoff = 5,
    astBattery = 6,
};
constexpr int AdSignalTypeCount = 7;

enum TAdMarkKind : int32_t {
    amkStepBegin = 1,
    amkStepEnd = 2,
    amkPulseBase = 3,
    amkPulsePeak = 4,
    amkPulsePeak2 = 5,
};

// One channel's samples (one accelerometer axis) with its rate.
class TSignalTrace {
public:
    TSignalTrace() = default;
    TSignalTrace(int rate, const std::vector<float> &v) : m_rate(rate), m_f(v.data()), m_count(v.size()) {}
    TSignalTrace(int rate, const std::vector<int16_t> &v) : m_rate(rate), m_s(v.data()), m_count(v.size()) {}
    TSignalTrace(int rate, const std::vector<uint16_t> &v) : m_rate(rate), m_u(v.data()), m_count(v.size()) {}

    int Rate() const { return m_rate; }
    int Count() const { return int(m_count); }
    // No samples, or a rate that cannot place them in time.
    bool IsEmpty() const { return m_count == 0 || m_rate <= 0; }
    double operator[](int i) const
    {
        if (m_f)
            return m_f[i];
        if (m_s)
            return m_s[i];
        return m_u[i];
    }
    double TimeOf(int i) const { return double(i) / m_rate; }

private:
    int m_rate = 0;
    const float *m_f = nullptr;
    const int16_t *m_s = nullptr;
    const uint16_t *m_u = nullptr;
    size_t m_count = 0;
};

// Samples of a channel; `axis` 0..2 picks X, Y, Z of the accelerometer.
TSignalTrace SignalTrace(const TAdDataRecord &data, int type, int axis = 0);
bool HasSignalChannel(const TAdDataRecord &data, int type);
using TSignalChannelSet = std::array<bool, AdSignalTypeCount>;
TSignalChannelSet PresentSignalChannels(const TAdDataRecord &data);
bool HasAnySignalChannel(const TSignalChannelSet &present);
// A chosen channel the record lacks gives way to the first present one: the
// upper chart and the step charts try pressure first, the lower chart
// pulsations first. With nothing present: 0 (upper, steps) or 1 (lower).
int FallbackSignalChannel(int current, const TSignalChannelSet &present, bool pulsationFirst);

QString GetSignalChannelName(int type);
void GetSignalChannelAxisTexts(int type, QString &caption, QString &unit, QString &timeText);
// "-" for a negative position.
QString GetBodyPositionText(int position);

// Marks rate usable to turn positions into seconds.
bool HasMarkTiming(const TAdDataRecord &data);
// A mark placed on a signal: false when it falls outside the samples.
bool PlaceMarkOnSignal(const TSignalTrace &trace, int32_t position, int markRate, double &t, double &value);
// 1 for the samples inside a deflation step (begin mark up to, not
// including, the end mark), 0 elsewhere; `count` bytes.
std::vector<uint8_t> BuildStepMask(const TAdDataRecord &data, int count, int rate);
// The step that begins with mark `markIndex` gave a point of the envelope.
bool IsStepInBell(const TAdDataRecord &data, int markIndex);
// Step window [t1, t2] in seconds that holds time t.
bool FindStepBounds(const TAdDataRecord &data, double t, double &t1, double &t2);

// Mark placement on the pressure or pulsation chart, in mark order.
enum TSignalMarkTarget { smtMarks, smtBlankSteps, smtBases, smtPeaks };
struct TSignalMarkPoint {
    double T = 0, Value = 0;
    TSignalMarkTarget Target = smtMarks;
};
std::vector<TSignalMarkPoint> PlaceSignalMarks(const TAdDataRecord &data, const TSignalTrace &trace);

// Envelope points of the current data (none without a usable rate).
int GetBellPointCount(const TAdDataRecord &data);

// Characteristic points of the older recorder's envelope.
struct TBellPoint {
    double Pressure = 0, Amplitude = 0;
    QString Label;
};
struct TKx40BellPoints {
    double PressureMin = 0, PressureMax = 0, AmplitudeMax = 0;
    // Mean, then diastolic, then systolic point, each when found.
    std::vector<TBellPoint> Points;
    bool HasAxes = false; // the axes are fixed only when the mean lies off 0
};
TKx40BellPoints FindKx40BellPoints(const std::vector<TBellData> &bell);
QString BellPointLabel(double pressure, double amplitude);

// Upper limit of a battery chart's value axis for its largest sample.
int BatteryAxisMaximum(int largestSample);
// Amplitude of a step on the step-information line: one significant digit,
// two decimals.
QString BellAmplitudeText(double amplitude);

// Index of the first of the points nearest to x when `pixelOf(i)` does not
// decrease with i; -1 for no points.
template <class TPixelOf>
int FindNearestSortedIndex(int count, double x, const TPixelOf &pixelOf)
{
    if (count <= 0)
        return -1;
    auto firstAtLeast = [&](double v) {
        int lo = 0, hi = count;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (pixelOf(mid) < v)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    const int right = firstAtLeast(x);
    double best = right < count ? pixelOf(right) - x : 1e300;
    if (right > 0)
        best = std::min(best, x - pixelOf(right - 1));
    return firstAtLeast(x - best);
}

// The same for points in any order: the first with the smallest distance.
template <class TPixelOf>
int FindNearestIndex(int count, double x, const TPixelOf &pixelOf)
{
    int found = -1;
    double best = 0;
    for (int i = 0; i < count; ++i) {
        const double d = std::abs(pixelOf(i) - x);
        if (found < 0 || d < best) {
            found = i;
            best = d;
        }
    }
    return found;
}

// The Korotkoff values chosen on the signals, stored without the card's
// control correction (the editor shows them with it); a failed Korotkoff
// result becomes a valid one with the oscillometric heart rate.
void StoreKorSignalValues(TAdDataRecord &data, int sadShown, int dadShown);
