// The recorded signals of a blood-pressure measurement as the charts read
// them: any rates (zero, negative, huge), marks, envelope entries and samples
// a card may carry place marks, build step masks, find step windows and
// envelope points without reading outside the samples.
#include "bpdata/PresSignalData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Hands out the fuzz input as 32-bit numbers and goes on with zeros once it runs out, so an input
// of any length, even an empty one, gives a usable record.
class TReader {
public:
    TReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    int32_t Int()
    {
        int32_t v = 0;
        // Fewer than four bytes left are not used: of six bytes, the first call takes four and the
        // second gives 0.
        if (m_at + 4 <= m_size)
            std::memcpy(&v, m_data + m_at, 4);
        m_at += 4;
        return v;
    }
    // The unsigned remainder keeps the result within 0 to limit - 1 for negative numbers too: -1
    // with a limit of 64 gives 63.
    int Small(int limit) { return int(uint32_t(Int()) % uint32_t(limit)); }
    bool More() const { return m_at < m_size; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TReader in(data, size);
    TAdDataRecord d;
    d.PressureRate = in.Int();
    d.PulsationRate = in.Int();
    d.KorotkoffRate = in.Int();
    d.AccelRate = in.Int();
    d.MarkRate = in.Int();
    d.BellRate = in.Int();
    d.BatteryRate = in.Int();
    for (int i = in.Small(64); i > 0; --i)
        d.Marks.push_back({in.Small(7), in.Int()});
    for (int i = in.Small(32); i > 0; --i) {
        TBellData b;
        const int32_t raw = in.Int(); // any float, NaN and infinities too
        std::memcpy(&b.Amplitude, &raw, 4);
        b.Pressure = float(in.Int() % 100000) / 128.0f;
        b.Position = in.Int();
        d.Bell.push_back(b);
    }
    // Unlike the two loops above, this one also ends with the input. One number feeds all five
    // channels from overlapping bits: 0x00010080 gives pressure 1.0, pulsation 1/128, Korotkoff
    // 128, acceleration 256 and battery 4104.
    for (int i = in.Small(300); i > 0 && in.More(); --i) {
        const int32_t v = in.Int();
        d.Pressure.push_back(float(uint16_t(v)) / 128.0f);
        d.Pulsation.push_back(float(int16_t(v >> 16)) / 128.0f);
        d.Korotkoff.push_back(int16_t(v));
        d.AccelY.push_back(int16_t(v >> 8));
        d.Battery.push_back(uint16_t(v >> 4));
    }

    const TSignalChannelSet present = PresentSignalChannels(d);
    // Runs one type below and one above the valid range; the fallback must be a valid channel even
    // for those.
    for (int type = -1; type <= AdSignalTypeCount; ++type) {
        const int fallback = FallbackSignalChannel(type, present, type % 2 == 0);
        if (fallback < 0 || fallback >= AdSignalTypeCount)
            abort();
        const TSignalTrace trace = SignalTrace(d, type, 1);
        const std::vector<uint8_t> mask = BuildStepMask(d, trace.Count(), trace.Rate());
        if (mask.size() != size_t(trace.Count()))
            abort();
        // Mark times have to be finite only when the mark rate is positive.
        for (const TSignalMarkPoint &p : PlaceSignalMarks(d, trace))
            if (!std::isfinite(p.T) && d.MarkRate > 0)
                abort();
    }
    for (int i = -1; i <= int(d.Marks.size()); ++i)
        IsStepInBell(d, i);
    double t1 = 0, t2 = 0;
    // The rate is tested first, so the division is never by zero.
    for (const TBellData &b : d.Bell)
        if (d.BellRate > 0 && FindStepBounds(d, double(b.Position) / d.BellRate, t1, t2) && t1 > t2)
            abort();
    const TKx40BellPoints points = FindKx40BellPoints(d.Bell);
    if (points.Points.size() > 3)
        abort();
    if (GetBellPointCount(d) > int(d.Bell.size()))
        abort();
    // Stays 0 without battery samples; the axis must reach 1200 even then.
    int largest = 0;
    for (uint16_t v : d.Battery)
        largest = std::max<int>(largest, v);
    if (BatteryAxisMaximum(largest) < 1200)
        abort();
    BellAmplitudeText(d.Bell.empty() ? 0.0 : d.Bell.front().Amplitude);
    return 0;
}
