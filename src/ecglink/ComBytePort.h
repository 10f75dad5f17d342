#pragma once
// The serial line under the COM memory-monitor client: open with the
// recorder's line settings, timed reads and writes, an immediate character
// and the input-queue count. Failures keep the monitor's meaning by step.
#include <QString>
#include <cstdint>
#include <memory>

class TComBytePort
{
public:
    virtual ~TComBytePort() = default;
    // 9600 baud, 8 data bits, no parity, two stop bits, no flow control,
    // RTS raised and DTR cleared; a read or write gives up 200 ms + 2 ms per
    // byte after it started. 0, or the failing step: 200 open, 201 read the
    // line settings, 202 write them, 203 set RTS/DTR, 204 read the
    // time-outs, 205 write them. The port stays open after a later step failed.
    virtual int Open(const QString &name) = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    // Stage codes: 0 done (a time-out leaves a short count), 1 clearing the
    // error state failed, 2 the transfer could not start, 3 it failed,
    // 4 it did not complete.
    virtual int Read(uint8_t *buffer, int count, int &received) = 0;
    virtual int Write(const uint8_t *data, int count, int &sent) = 0;
    // Sent ahead of any queued output.
    virtual bool TransmitImmediate(uint8_t c) = 0;
    virtual bool InQueue(uint32_t &count) = 0;
    // Bytes taken off the line since the port was made (read or waiting).
    virtual uint64_t BytesReceived() const = 0;
};

class TPortClock;

// The program's serial port ("COM n" names resolved there); its waits run
// on `clock`, the system clock when null.
std::unique_ptr<TComBytePort> MakeSystemComPort(TPortClock *clock = nullptr);
