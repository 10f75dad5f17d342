#pragma once
// Exchanges with the newer blood-pressure recorder ("РТ-22М"): 16-byte request
// frames with a CRC-16, a 4-byte acknowledgement, and for commands that
// return data a length, the data and a CRC-32 over length and data. Results
// are 1 success, 0 failure; the exchanges raise and show nothing.
#include "BpLinkPolling.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

namespace Rt22mProtocol {

using TFrame = std::array<uint8_t, 16>;
using TArgs = std::array<uint8_t, 13>; // bytes 1-13 of a frame

// Step time-outs of the callers.
inline constexpr std::chrono::seconds kSearchStepTimeout{2};
inline constexpr std::chrono::seconds kReadStepTimeout{10};

uint32_t GetLeU32(const void *bytes);
void PutLeU32(void *bytes, uint32_t value);

TFrame BuildRt22mFrame(uint8_t command, const TArgs &args);
TArgs ArgsU32(uint32_t value); // bytes 1-4, little-endian
std::array<uint8_t, 4> ExpectedAck(uint8_t command);

// Limit on the reply length n.
struct TReplyLimit {
    uint32_t Value = 0;
    bool Exact = false; // n must equal Value; otherwise n must not exceed it
};

// The recorder's side of one exchange after the request: acknowledgement,
// length, data, CRC-32. Each step takes exactly Need() bytes.
class TRt22mReplyParser {
public:
    enum Result { More, Done, Failed };
    TRt22mReplyParser(uint8_t command, TReplyLimit limit);
    int Need() const;
    Result Feed(const uint8_t *bytes);
    // Length field and data, once Done.
    const QByteArray &Reply() const { return m_reply; }

private:
    uint8_t m_command;
    TReplyLimit m_limit;
    int m_state = 1;
    uint32_t m_length = 0;
    QByteArray m_reply;
};

// The generic exchange. On success `reply` holds the length field and the
// data (n + 4 bytes).
int Rt22mExchange(TSerialPort &port, const TBpPollContext &ctx, uint8_t command, const TArgs &args,
                  TReplyLimit limit, std::chrono::milliseconds stepTimeout, QByteArray &reply);

// Command 1: one information text (code page 1251, cut at its first zero).
int Rt22mRequest(TSerialPort &port, const TBpPollContext &ctx, uint32_t selector, QString &text,
                 std::chrono::milliseconds stepTimeout);
// Whether the device name contains "rt-22m" in any case.
int IdentifyRt22m(TSerialPort &port, const TBpPollContext &ctx, std::chrono::milliseconds stepTimeout);
bool IsRt22mDeviceName(const QString &name);

// Reads every slot of both series into MeasurementList (data only, blocks of
// at least 1,536 bytes). 1 success; 0 failure with the reason in `errorText`.
// `status` receives the caption and detail of each attempt.
int ReadRt22mSlots(TSerialPort &port, const TBpPollContext &ctx, QList<QByteArray> &MeasurementList,
                   QString &errorText,
                   const std::function<void(const QString &caption, const QString &detail)> &status = {});
// The detail of a slot attempt: "слот 4" (the slot's number in its series),
// with " (x2)" and on for the repeats.
QString SlotProgressText(int slotInSeries, int attempt);

// Longest time one slot block may take to arrive, however it trickles in.
inline constexpr std::chrono::seconds kSlotTotalLimit{120};

} // namespace Rt22mProtocol
