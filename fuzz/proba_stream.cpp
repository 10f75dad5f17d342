// Live-test streams as the recorder sends them: the bytes are fed to the
// three decoders in pieces. Nothing may be read outside the frame, and every
// ring index stays inside its ring.
#include "ecglink/ProbaStreamUnit.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TProbaDecoder decoder;
    static TFifo in(ProbaFifoSize);
    decoder.Reset();
    in.Clear();
    if (size == 0)
        return 0;
    const int format = data[0] % 3;
    // The monitor drains what has arrived in 100 ms; pieces of up to 64 bytes.
    for (size_t at = 1; at < size;) {
        const size_t piece = 1 + (data[at] & 0x3F);
        for (size_t i = 0; i < piece && at < size; ++i, ++at)
            in.Push(data[at]);
        switch (format) {
        case 0: decoder.DecodeLeadPairs(in); break;
        case 1: decoder.DecodeLeadQuads(in); break;
        default: decoder.DecodeFrames(in); decoder.DecodeFrames(in); break;
        }
    }
    const TProbaRings &r = decoder.Rings;
    if (r.ProbaEcgIndex < 0 || r.ProbaEcgIndex >= ProbaRingSize || r.ProbaAccelIndex < 0
        || r.ProbaAccelIndex >= ProbaRingSize || r.ProbaBatteryIndex < 0 || r.ProbaBatteryIndex >= ProbaRingSize)
        std::abort();
    return 0;
}
