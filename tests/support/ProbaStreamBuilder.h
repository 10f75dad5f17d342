#pragma once
// Live-test streams as the recorders send them: packets of the framed
// Bluetooth stream (ECG, accelerometer, battery), whole frames with their
// CRC-32 and escapes, and the bare lead sets of the older formats. Used by
// the simulated recorders, the decoder tests, the benchmark and the fuzz
// seeds.
#include <QByteArray>
#include <cstdint>
#include <vector>

namespace ProbaStream {

QByteArray EcgPayload(uint16_t rate, uint16_t gain, uint8_t channels, uint8_t sets, const QByteArray &samples);
QByteArray AccelPayload(int16_t x, int16_t y, int16_t z);
QByteArray BatteryPayload(uint16_t millivolts);
// Type, payload length, payload and CRC-32, before escaping.
QByteArray RawFrame(const QByteArray &payload, uint16_t type = 6);
// 0x7E and 0x7D as 0x7D and the byte XOR 0x20.
QByteArray Escape(const QByteArray &raw);
// One frame on the line: escaped, closed by a delimiter.
QByteArray Frame(const QByteArray &payload);
// A framed stream from the first delimiter.
QByteArray Stream(const std::vector<QByteArray> &payloads);

// Samples of lead `lead` (0..2) at set `i` of the test waveform: a ramp and
// a spike, never 0x7E or 0x7D only by chance.
uint8_t WaveByte(int lead, int i);
// COM and USB: `sets` pairs of lead 1 and lead 2.
QByteArray LeadPairs(int sets);
// Older Bluetooth stream: `sets` of three leads and a battery byte.
QByteArray LeadQuads(int sets, uint8_t battery);
// Framed ECG packets of three channels and `perPacket` sets, gain 5.
QByteArray FramedEcg(int sets, int perPacket);

} // namespace ProbaStream
