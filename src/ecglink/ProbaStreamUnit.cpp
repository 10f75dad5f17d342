/*
 * Turns the bytes of a live-test stream into entries of the sample rings. The two unframed
 * decoders cut the input into fixed-size sets and store them directly. The framed one gathers
 * bytes in ProbaFrameFifo up to a delimiter, then ParseFramedProbaStream unescapes them into
 * m_frame, checks the frame and passes it to the handler for its kind. ProbaFrameState and
 * ProbaFrameFifo carry an unfinished frame from one call to the next, so Reset has to come between
 * two streams.
 */
#include "ProbaStreamUnit.h"

#include "Common/CrcUnit.h"

#include <algorithm>

namespace {

// One step is 20 µV around 128: byte 0 gives -2560, 128 gives 0 and 255 gives 2540.
int32_t UnframedMicrovolts(uint8_t b)
{
    return int32_t(b) * 20 - 2560;
}

uint16_t Le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t Le32(const uint8_t *p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by
    // 24 would run into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// ECG packet: kind, rate, gain, channel count, set count, then the sets.
constexpr int kEcgHead = 7;
// The minimum sizes include the 4-byte header and the 4-byte CRC. ECG is 4 + 7 + 4 = 15,
// accelerometer 4 + 1 + 3 × 2 + 4 = 15, battery 4 + 1 + 2 + 4 = 11.
constexpr int kEcgMinFrame = 15;
constexpr int kAccelMinFrame = 15;
constexpr int kBatteryMinFrame = 11;

} // namespace

// The vectors keep this size for good, since the indexes are not checked on access. Wrap is a bit
// mask, so ProbaRingSize must stay a power of two; it also turns -1 into 32767, the last entry.
TProbaRings::TProbaRings()
    : Ecg(ProbaRingSize, TProbaTriple{0, 0, 0}), Battery(ProbaRingSize, 0), Accel(ProbaRingSize, TProbaTriple{0, 0, 0})
{
}

void TProbaRings::Clear()
{
    std::fill(Ecg.begin(), Ecg.end(), TProbaTriple{0, 0, 0});
    std::fill(Battery.begin(), Battery.end(), 0);
    std::fill(Accel.begin(), Accel.end(), TProbaTriple{0, 0, 0});
    // ProbaAccelOffset is deliberately not part of the clearing.
    ProbaEcgIndex = ProbaBatteryIndex = ProbaAccelIndex = 0;
}

void TProbaRings::PutEcg(int32_t a, int32_t b, int32_t c)
{
    Ecg[ProbaEcgIndex] = {a, b, c};
    ProbaEcgIndex = Wrap(ProbaEcgIndex + 1);
}

void TProbaRings::PutBattery(int32_t mv)
{
    Battery[ProbaBatteryIndex] = mv;
    ProbaBatteryIndex = Wrap(ProbaBatteryIndex + 1);
}

void TProbaRings::PutAccel(int32_t x, int32_t y, int32_t z)
{
    Accel[ProbaAccelIndex] = {x, y, z};
    ProbaAccelIndex = Wrap(ProbaAccelIndex + 1);
}

// For example, sample 228 at gain 256 gives 100 × 256 × 1000 / 256 = 100,000, and sample 127 at
// gain 1 gives -1000 / 256, that is -3.
int32_t ProbaFramedMicrovolts(uint8_t sample, uint16_t gain)
{
    // 127 × 65,535 × 1000 does not fit 32 bits; the quotient does.
    return int32_t((int64_t(sample) - 128) * gain * 1000 / 256);
}

TProbaDecoder::TProbaDecoder()
{
    m_frame.reserve(ProbaFifoSize);
}

void TProbaDecoder::Reset()
{
    Rings.Clear();
    ProbaFrameState = 0;
    ProbaFrameFifo.Clear();
}

bool TProbaDecoder::DecodeLeadPairs(TFifo &input)
{
    if (input.Count() < 2)
        return false;
    uint8_t set[2];
    // An odd byte stays in the input and begins the next pair: of 5 bytes, 4 are taken. Nothing in
    // this stream marks a pair's start, so one lost byte would swap the leads from there on.
    while (input.Count() >= 2) {
        input.PopBlock(set, 2);
        // Lead 3 is not in this stream: the entry keeps what it had.
        TProbaTriple &e = Rings.Ecg[Rings.ProbaEcgIndex];
        e[0] = UnframedMicrovolts(set[0]);
        e[1] = UnframedMicrovolts(set[1]);
        Rings.ProbaEcgIndex = TProbaRings::Wrap(Rings.ProbaEcgIndex + 1);
    }
    return true;
}

bool TProbaDecoder::DecodeLeadQuads(TFifo &input)
{
    if (input.Count() < 4)
        return false;
    uint8_t set[4];
    while (input.Count() >= 4) {
        input.PopBlock(set, 4);
        Rings.PutEcg(UnframedMicrovolts(set[0]), UnframedMicrovolts(set[1]), UnframedMicrovolts(set[2]));
        // Maps 0..255 onto 0..2500 mV, so 204 gives 2000. This stream stores a battery entry with
        // every ECG set, the framed one only with a battery packet.
        Rings.PutBattery(int32_t(set[3]) * 2500 / 255);
    }
    return true;
}

bool TProbaDecoder::DecodeFrames(TFifo &input)
{
    bool repaint = false;
    if (ProbaFrameState == 0) {
        // Whatever precedes the first delimiter is the tail of a frame whose
        // start was missed.
        while (input.HasData()) {
            if (input.Pop() == ProbaFrame::Delimiter) {
                ProbaFrameFifo.Clear();
                ProbaFrameState = 1;
                // Bytes after the first delimiter stay in the input for the next call.
                return false;
            }
        }
        return false;
    }
    while (input.HasData()) {
        const uint8_t b = input.Pop();
        // One delimiter both ends a frame and begins the next. Two in a row give an empty frame,
        // which fails the size check.
        if (b == ProbaFrame::Delimiter) {
            repaint |= ParseFramedProbaStream();
            ProbaFrameFifo.Clear();
        } else {
            ProbaFrameFifo.Push(b);
        }
    }
    return repaint;
}

bool TProbaDecoder::ParseFramedProbaStream()
{
    m_frame.clear();
    while (ProbaFrameFifo.HasData()) {
        uint8_t b = ProbaFrameFifo.Pop();
        if (b == ProbaFrame::Escape) {
            if (!ProbaFrameFifo.HasData())
                break; // an escape with nothing after it
            // The pair 7D 5E becomes 7E and 7D 5D becomes 7D, so both reserved values can occur in
            // the data.
            b = uint8_t(ProbaFrameFifo.Pop() ^ ProbaFrame::EscapeXor);
        }
        m_frame.push_back(b);
    }
    const int size = int(m_frame.size());
    if (size < ProbaFrame::HeaderSize + ProbaFrame::CrcSize)
        return false;
    const uint8_t *f = m_frame.data();
    if (Le16(f) != ProbaFrame::Type)
        return false;
    const int length = Le16(f + 2);
    // A frame may be longer than its length field requires; the CRC is read right behind the
    // payload, and what follows it is ignored.
    if (size < length + ProbaFrame::HeaderSize + ProbaFrame::CrcSize)
        return false;
    if (Le32(f + ProbaFrame::HeaderSize + length) != Crc32OfVector(m_frame, ProbaFrame::HeaderSize + length))
        return false;
    // An empty payload has no kind byte; the switch below would read the first CRC byte instead.
    if (length == 0)
        return false;
    switch (f[ProbaFrame::HeaderSize]) {
    case ProbaFrame::KindEcg: return HandleProbaEcgPacket(f, size);
    // Accelerometer and battery values are stored without asking for a repaint; they show up with
    // the next one.
    case ProbaFrame::KindAccel: HandleProbaAccelPacket(f, size); return false;
    case ProbaFrame::KindBattery: HandleProbaBatteryPacket(f, size); return false;
    default: return false;
    }
}

bool TProbaDecoder::HandleProbaEcgPacket(const uint8_t *f, int size)
{
    if (size < kEcgMinFrame)
        return false;
    if (Le16(f + 5) != ProbaSampleRate)
        return false;
    const int length = Le16(f + 2);
    const uint16_t gain = Le16(f + 7);
    const int n = f[9];
    const int m = f[10];
    // The sets must lie inside the payload, not in the CRC or past it.
    if (size < n * m + kEcgMinFrame || kEcgHead + n * m > length)
        return false;
    const uint8_t *s = f + 11;
    for (int set = 0; set < m; ++set, s += n) {
        int32_t lead[3] = {0, 0, 0};
        // Channels past the third are skipped and absent ones stay 0, while the pointer still
        // moves on by the full n.
        for (int c = 0; c < std::min(n, 3); ++c)
            lead[c] = ProbaFramedMicrovolts(s[c], gain);
        Rings.PutEcg(lead[0], lead[1], lead[2]);
    }
    return true;
}

void TProbaDecoder::HandleProbaAccelPacket(const uint8_t *f, int size)
{
    if (size < kAccelMinFrame)
        return;
    // The cast to int16_t restores the sign, so FF FF reads as -1; the offset is then added in 32
    // bits and cannot overflow.
    const auto axis = [&](int at, int k) { return int32_t(int16_t(Le16(f + at))) + Rings.ProbaAccelOffset[k]; };
    Rings.PutAccel(axis(5, 0), axis(7, 1), axis(9, 2));
}

void TProbaDecoder::HandleProbaBatteryPacket(const uint8_t *f, int size)
{
    if (size < kBatteryMinFrame)
        return;
    Rings.PutBattery(Le16(f + 5));
}
