#pragma once
// The live-test stream turned into samples: the recorder window drains the
// received bytes every 100 ms into three rings (ECG in microvolts, battery in
// millivolts, accelerometer after calibration) that the live graph draws.
// Three stream formats: COM and USB send bare lead pairs, the older
// Bluetooth stream bare sets of three leads and a battery byte, the newer one
// 0x7E-delimited frames with escapes and a CRC-32. Malformed input is dropped
// silently and never reaches the rings. No widgets here.
#include "FifoUnit.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr int ProbaRingSize = 32768;
constexpr int ProbaFifoSize = 0x100000;
// 200 ECG entries a second; the framed stream refuses any other rate.
constexpr int ProbaSampleRate = 200;

using TProbaTriple = std::array<int32_t, 3>;

// The sample rings. Each is written at its index, which then moves on by
// one modulo the ring size, so the newest entry sits just before the index.
struct TProbaRings
{
    TProbaRings();
    void Clear();
    void PutEcg(int32_t a, int32_t b, int32_t c);
    void PutBattery(int32_t mv);
    void PutAccel(int32_t x, int32_t y, int32_t z);
    // Entry `back` steps before the newest (0 = newest).
    const TProbaTriple &EcgBack(int back) const { return Ecg[Wrap(ProbaEcgIndex - 1 - back)]; }
    const TProbaTriple &AccelBack(int back) const { return Accel[Wrap(ProbaAccelIndex - 1 - back)]; }
    int32_t NewestBattery() const { return Battery[Wrap(ProbaBatteryIndex - 1)]; }
    static int Wrap(int i) { return i & (ProbaRingSize - 1); }

    std::vector<TProbaTriple> Ecg;
    std::vector<int32_t> Battery;
    std::vector<TProbaTriple> Accel;
    int ProbaEcgIndex = 0;
    int ProbaBatteryIndex = 0;
    int ProbaAccelIndex = 0;
    // Added to every accelerometer reading; the recorder reports them in its
    // configuration reply before the framed stream starts.
    std::array<int16_t, 3> ProbaAccelOffset{0, 0, 0};
};

// Frame and packet layout of the framed stream.
namespace ProbaFrame {
constexpr uint8_t Delimiter = 0x7E;
constexpr uint8_t Escape = 0x7D;
constexpr uint8_t EscapeXor = 0x20;
constexpr uint16_t Type = 6;
constexpr uint8_t KindEcg = 1;
constexpr uint8_t KindAccel = 2;
constexpr uint8_t KindBattery = 3;
constexpr int HeaderSize = 4; // type, payload length
constexpr int CrcSize = 4;
} // namespace ProbaFrame

// The stream decoders. Each call takes what the input holds and leaves an
// incomplete set (or frame) for the next call; the result tells whether the
// graph should be repainted.
class TProbaDecoder
{
public:
    TProbaDecoder();

    // A new live test: empty rings and frame, offsets kept until the caller
    // sets the recorder's.
    void Reset();

    // COM and USB: lead 1 and lead 2 bytes, 20 µV a step, 128 is zero.
    bool DecodeLeadPairs(TFifo &input);
    // Older Bluetooth stream: leads 1..3 and a battery byte.
    bool DecodeLeadQuads(TFifo &input);
    // Framed Bluetooth stream: collects frames between delimiters.
    bool DecodeFrames(TFifo &input);

    // One collected frame (escapes still in): unescaped, checked, stored.
    bool ParseFramedProbaStream();
    // The handlers get the unescaped frame, CRC included.
    bool HandleProbaEcgPacket(const uint8_t *frame, int size);
    void HandleProbaAccelPacket(const uint8_t *frame, int size);
    void HandleProbaBatteryPacket(const uint8_t *frame, int size);

    TProbaRings Rings;
    int ProbaFrameState = 0; // 0 looking for the first delimiter, 1 inside frames
    TFifo ProbaFrameFifo{ProbaFifoSize};

private:
    std::vector<uint8_t> m_frame;
};

// The framed stream's value of one sample byte at gain `gain`, truncated
// toward zero.
int32_t ProbaFramedMicrovolts(uint8_t sample, uint16_t gain);
