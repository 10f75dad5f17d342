#pragma once
// What the USB recorder client needs of an FTDI USB-to-serial chip: listing
// by index with descriptions, open by index, reset, time-outs, latency,
// transfer size, receive-queue status, read, write and close. The program
// speaks to the chip through libftdi1; tests put an in-memory recorder here.
#include <QByteArray>
#include <cstdint>
#include <functional>
#include <memory>

class TFtdiPort
{
public:
    virtual ~TFtdiPort() = default;
    virtual bool DeviceCount(uint32_t &count) = 0;
    virtual bool Description(int index, QByteArray &text) = 0;
    virtual bool OpenByIndex(int index) = 0;
    virtual void Reset() = 0;
    virtual void SetTimeouts(int readMs, int writeMs) = 0;
    virtual void SetLatencyTimer(int ms) = 0;
    virtual void SetTransferSize(int inBytes, int outBytes) = 0;
    // Bytes waiting in the receive queue.
    virtual bool QueueStatus(uint32_t &received) = 0;
    // Takes at most `count` waiting bytes; never waits for more.
    virtual bool ReadData(uint8_t *buffer, uint32_t count, uint32_t &got) = 0;
    virtual bool WriteData(const uint8_t *data, uint32_t count, uint32_t &sent) = 0;
    virtual void CloseDevice() = 0;
};

// Makes the port that TFtdiDevice::LoadDriver takes; null when the USB
// library cannot start.
using TFtdiPortFactory = std::function<std::unique_ptr<TFtdiPort>()>;

// libftdi1 (linked with the program; nothing is looked up by name at run time).
std::unique_ptr<TFtdiPort> MakeLibFtdiPort();
