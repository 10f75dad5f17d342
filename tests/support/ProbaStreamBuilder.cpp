/*
 * Builds byte streams for live tests from the inside out: a payload gets its type, length and CRC
 * in RawFrame, is escaped, and is closed by a delimiter in Frame. Stream puts the frames together
 * and FramedEcg fills them with the waveform of WaveByte. LeadPairs and LeadQuads write the same
 * waveform without any framing.
 */
#include "ProbaStreamBuilder.h"

#include "Common/CrcUnit.h"

namespace {

// Low byte first: 200 becomes C8 00.
void Put16(QByteArray &b, uint16_t v)
{
    b += char(v & 0xFF);
    b += char(v >> 8);
}

} // namespace

namespace ProbaStream {

QByteArray EcgPayload(uint16_t rate, uint16_t gain, uint8_t channels, uint8_t sets, const QByteArray &samples)
{
    QByteArray p(1, char(1));
    Put16(p, rate);
    Put16(p, gain);
    p += char(channels);
    p += char(sets);
    return p + samples;
}

QByteArray AccelPayload(int16_t x, int16_t y, int16_t z)
{
    QByteArray p(1, char(2));
    Put16(p, uint16_t(x));
    Put16(p, uint16_t(y));
    Put16(p, uint16_t(z));
    return p;
}

QByteArray BatteryPayload(uint16_t millivolts)
{
    QByteArray p(1, char(3));
    Put16(p, millivolts);
    return p;
}

QByteArray RawFrame(const QByteArray &payload, uint16_t type)
{
    QByteArray f;
    Put16(f, type);
    Put16(f, uint16_t(payload.size()));
    f += payload;
    // The CRC covers type, length and payload and is added low byte first, making the frame 8
    // bytes longer than its payload.
    const uint32_t crc = Crc32(f);
    for (int i = 0; i < 4; ++i)
        f += char(crc >> (8 * i));
    return f;
}

QByteArray Escape(const QByteArray &raw)
{
    QByteArray out;
    out.reserve(raw.size() * 2);
    for (char c : raw) {
        // 7E becomes 7D 5E and 7D becomes 7D 5D, so a bare 7E on the line can only be a delimiter.
        // The CRC bytes pass through here as well.
        if (uint8_t(c) == 0x7E || uint8_t(c) == 0x7D) {
            out += char(0x7D);
            out += char(uint8_t(c) ^ 0x20);
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray Frame(const QByteArray &payload)
{
    return Escape(RawFrame(payload)) + char(0x7E);
}

QByteArray Stream(const std::vector<QByteArray> &payloads)
{
    QByteArray s(1, char(0x7E));
    for (const QByteArray &p : payloads)
        s += Frame(p);
    return s;
}

uint8_t WaveByte(int lead, int i)
{
    // A slow ramp per lead with a beat every 160 sets.
    const int beat = (i % 160) < 4 ? 60 : 0;
    // Values stay between 100 and 209 and fit a byte. Lead 0 gives 7D at set 25 and 7E at set 26,
    // so the framed waveform also exercises the escapes.
    return uint8_t(100 + ((i * (lead + 1)) % 50) + beat);
}

QByteArray LeadPairs(int sets)
{
    QByteArray b;
    for (int i = 0; i < sets; ++i) {
        b += char(WaveByte(0, i));
        b += char(WaveByte(1, i));
    }
    return b;
}

QByteArray LeadQuads(int sets, uint8_t battery)
{
    QByteArray b;
    for (int i = 0; i < sets; ++i) {
        for (int lead = 0; lead < 3; ++lead)
            b += char(WaveByte(lead, i));
        b += char(battery);
    }
    return b;
}

QByteArray FramedEcg(int sets, int perPacket)
{
    std::vector<QByteArray> payloads;
    // `perPacket` must be from 1 to 255, as the count is sent in one byte. 25 sets at 10 per
    // packet make packets of 10, 10 and 5.
    for (int first = 0; first < sets; first += perPacket) {
        const int m = std::min(perPacket, sets - first);
        QByteArray samples;
        for (int i = first; i < first + m; ++i)
            for (int lead = 0; lead < 3; ++lead)
                samples += char(WaveByte(lead, i));
        payloads.push_back(EcgPayload(200, 5, 3, uint8_t(m), samples));
    }
    return Stream(payloads);
}

} // namespace ProbaStream
