#pragma once
// Values of the two blood-pressure recorders' wire protocols that the
// recorders themselves define. The program and the simulated recorders of the
// tests take them from here, so the two cannot drift apart.
#include <array>
#include <cstdint>

namespace BpWire {

// Both recorders: 115,200 baud, 8 data bits, no parity, one stop bit.
inline constexpr int kBaudRate = 115200;
inline constexpr uint32_t kReadIntervalMs = 0, kReadMultiplierMs = 1, kReadConstantMs = 100;
inline constexpr uint32_t kWriteMultiplierMs = 1, kWriteConstantMs = 100;
inline constexpr uint32_t kOutputQueue = 1024;
inline constexpr uint32_t kSearchInputQueue = 1024;
inline constexpr uint32_t kReadInputQueue = 65536;

// ---- older recorder ("РТ-22", KX40) ----
// Identification: the program's query and the recorder's answer.
inline constexpr std::array<uint8_t, 6> kKx40Query = {0x01, 0x83, 0x4B, 0x58, 0x34, 0x30};
inline constexpr std::array<uint8_t, 6> kKx40Answer = {0x02, 0x83, 0x52, 0x54, 0x32, 0x32};

inline constexpr uint8_t kKx40ModePacket = 0x12;
inline constexpr uint8_t kKx40PacketA = 0x07;
inline constexpr uint8_t kKx40PacketB = 0x08;
inline constexpr uint8_t kKx40PacketC = 0x09;
inline constexpr uint8_t kKx40ManualModeMarker = 0x81; // byte 7 of a mode packet
inline constexpr int kKx40PacketLength = 8;
inline constexpr int kKx40PacketCLength = 5;
inline constexpr int kKx40RecordLength = 22;
inline constexpr int kKx40StepBlockLength = 120;
inline constexpr uint8_t kKx40LastStepBlock = 255; // byte 0 of the last block

inline constexpr std::array<uint8_t, 4> kKx40ModeAck = {0x13, 0x83, 0xFF, 0xFF};
inline constexpr std::array<uint8_t, 4> kKx40RecordAck = {0x10, 0x83, 0xFF, 0xFF};
inline constexpr std::array<uint8_t, 4> kKx40StepRequest = {0x0A, 0x83, 0xFF, 0xFF};
inline constexpr std::array<uint8_t, 4> kKx40StepConfirm = {0x0B, 0x83, 0xFF, 0xFF};
inline constexpr std::array<uint8_t, 4> kKx40NextBlock = {0x20, 0x83, 0xFF, 0xFF};

// ---- newer recorder ("РТ-22М", RT22M) ----
inline constexpr int kRt22mFrameLength = 16;
// Byte 0 of every acknowledgement.
inline constexpr uint8_t kRt22mAckMarker = 0xA5;

inline constexpr uint8_t kRt22mCmdInfo = 1;
inline constexpr uint8_t kRt22mCmdCounts = 2;
inline constexpr uint8_t kRt22mCmdSlotSeries1 = 8;
inline constexpr uint8_t kRt22mCmdSlotSeries2 = 16;
inline constexpr uint8_t kRt22mCmdWriteParam = 32;
inline constexpr uint8_t kRt22mCmdReadParam = 33;

inline constexpr uint32_t kRt22mInfoSerial = 1;
inline constexpr uint32_t kRt22mInfoName = 2;
inline constexpr uint32_t kRt22mInfoHardware = 3;
inline constexpr uint32_t kRt22mInfoSoftware = 4;
inline constexpr uint32_t kRt22mMaxTextLength = 64;

// A slot block shorter than this is read, checked and dropped.
inline constexpr uint32_t kRt22mMinSlotBlock = 1536;
// A slot block longer than this is refused: no recorder holds one, and the
// length would otherwise decide how much memory the program takes.
inline constexpr uint32_t kRt22mMaxSlotBlock = 16u * 1024 * 1024;
inline constexpr int kRt22mReplyBufferSize = 65536;

} // namespace BpWire
