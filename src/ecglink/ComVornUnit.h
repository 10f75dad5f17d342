#pragma once
// The COM memory-monitor client of the ECG recorder: read and write bytes of
// the recorder's 16-bit address space, run code at an address, switch the
// 32 KB bank seen at 0x8000..0xFFFF and start or stop the live stream. Every
// operation blocks and sets the result code, which the caller tests after
// each call and turns into a text with GetErrorText.
#include "ComBytePort.h"
#include "LinkClock.h"

#include <QString>
#include <cstdint>
#include <memory>

class TComVornDevice
{
public:
    explicit TComVornDevice(std::unique_ptr<TComBytePort> port = MakeSystemComPort(),
                            TLinkClock &clock = SystemLinkClock());
    TComVornDevice(const TComVornDevice &) = delete;
    TComVornDevice &operator=(const TComVornDevice &) = delete;

    int Open(const QString &portName);
    void Close();
    bool IsOpen() const { return m_port->IsOpen(); }
    int ReadBytes(uint8_t *buffer, int count, int &received);
    int WriteBytes(const uint8_t *data, int count, int &sent);
    int SendCommand();
    // Length 0 moves 256 bytes in one-byte mode (the buffer must hold them)
    // and none in long length mode.
    int ReadMemory(uint16_t address, uint8_t *buffer, uint16_t length);
    int WriteMemory(uint16_t address, const uint8_t *data, uint16_t length);
    int ReadBlock(uint16_t address, uint8_t *buffer, uint16_t count);
    int WriteBlock(uint16_t address, const uint8_t *data, uint16_t count);
    int WriteVerified(uint16_t address, const uint8_t *data, uint16_t count);
    int ExecuteAt(uint16_t address);
    int Identify();
    int Probe(const QString &portName);
    int SelectBank(uint8_t bank);
    int StartProbaStream();
    void StopStream();
    void Purge();
    int GetInQueue(uint32_t &count);
    static QString GetErrorText(int code);

    int ResultCode = 0;
    uint8_t RecorderType = 0;
    bool LongLengthMode = false;
    uint16_t CodeAddress = 0x1400;
    uint16_t BankSelectAddress = 0;
    // Set only by a one-byte-mode identification of the recorder now
    // connected that names a bank-select address; a bank switch runs
    // nothing at an address that is not known.
    bool BankSelectKnown = false;
    // The same for the code address: the live stream starts only at an
    // address the recorder now connected named.
    bool CodeAddressKnown = false;
    uint16_t CommandAddress = 0;
    uint8_t CommandOperation = 0;
    uint16_t CommandLength = 0;

private:
    // Bytes a command moves: 0 means 256 in one-byte mode.
    int TransferCount(uint16_t length) const;
    void SendStopCharacters();
    template <class F>
    int InPieces(uint16_t address, uint16_t count, F &&piece);

    std::unique_ptr<TComBytePort> m_port;
    TLinkClock &m_clock;
};

namespace ComMonitor {
constexpr uint8_t OpRead = 0x20;
constexpr uint8_t OpWrite = 0x10;
constexpr uint8_t OpExecute = 0x80;
constexpr uint16_t TypeAddress = 24;
constexpr int PieceSize = 250;
} // namespace ComMonitor
