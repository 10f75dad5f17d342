#pragma once
// The USB recorder client: an FTDI chip behind TFtdiPort, timed reads and
// writes, and the recorder's fixed 8-byte command packets. Used by one
// thread at a time (the search on the GUI thread or one worker thread).
#include "FtdiPort.h"
#include "LinkClock.h"

#include <QString>
#include <array>
#include <cstdint>

class QWidget;

using TUsbCommand = std::array<uint8_t, 8>;

class TFtdiDevice
{
public:
    explicit TFtdiDevice(QWidget *owner, TFtdiPortFactory factory = MakeLibFtdiPort,
                         TLinkClock &clock = SystemLinkClock());
    virtual ~TFtdiDevice();
    TFtdiDevice(const TFtdiDevice &) = delete;
    TFtdiDevice &operator=(const TFtdiDevice &) = delete;

    // Starts the USB library; on failure shows the error box over the owner
    // and returns false (USB stays unusable until the next call).
    bool LoadDriver(int timeout);
    void UnloadDriver();
    bool IsLoaded() const { return LibraryLoaded; }
    bool IsOpen() const { return DeviceOpen; }

    // Tenths of a second for one Read or Write call.
    int GetTimeout() const { return Timeout; }
    int SetTimeout(int timeout);

    bool GetDeviceCount(uint32_t &count);
    bool GetDeviceDescription(int index, QString &text);
    bool Open(int index);
    void Close();

    // 0: done or deadline reached (compare `received`); 1: status query
    // failed; 2: read failed; −1: not open.
    int Read(uint8_t *buffer, int count, int &received);
    // 0: done or deadline reached; 1: write failed; −1: not open.
    int Write(const uint8_t *data, int count, int &sent);
    // 0 sent; 1 write failed; 2 short write (both set ErrorText); −1 not open.
    int SendCommand(const TUsbCommand &packet);
    void Purge();
    // 0 and the waiting count, or 1 on a status failure.
    int GetInQueue(uint32_t &count);

    QString ErrorText() const { return m_errorText; }
    TLinkClock &Clock() const { return m_clock; }

private:
    template <class Step>
    int UntilDeadline(int count, int &moved, Step &&step);

    QWidget *OwnerForm;
    TFtdiPortFactory m_factory;
    TLinkClock &m_clock;
    bool LibraryLoaded = false;
    bool DeviceOpen = false;
    std::unique_ptr<TFtdiPort> m_port;
    int Timeout = 0;
    QString m_errorText;
};

// What the user is told when no FTDI device is there or one may not be
// opened (on Linux, the device node's permissions).
QString UsbDeviceUnavailableText();

// The recorder's USB commands.
namespace UsbCommand {
constexpr uint8_t Identify = 1;
constexpr uint8_t SelectBank = 2;
constexpr uint8_t ReadMemory = 4;
constexpr uint8_t StartLiveTest = 7;
constexpr uint8_t ReadBlock = 8;
// Byte 0 the command, bytes 1..2 the address, bytes 3..4 the count (both
// little-endian); a bank number goes in byte 1.
TUsbCommand Make(uint8_t command, uint16_t address = 0, uint16_t count = 0);
TUsbCommand MakeSelectBank(uint8_t bank);
} // namespace UsbCommand

constexpr int UsbIdentifyReplySize = 20;
// The recorder name of an identify reply: bytes 2..17, "_" read as a space,
// up to the first zero byte, trimmed. False when the reply's codes do not
// fit; `name` may still not contain "VORN" (the caller decides).
bool ParseUsbIdentifyReply(const uint8_t *reply, int size, QString &name);
// The identify exchange of the search, with the device open: up to two
// tries, a recorder only when its name contains "VORN".
bool IdentifyUsbRecorder(TFtdiDevice &device, QString &name);

// Memory commands with their reply checks: the leading code, the data and
// the closing code must all arrive and both codes must equal the command.
// A failed send leaves the client's error text; other failures leave none.
bool UsbReadMemory(TFtdiDevice &device, uint16_t address, uint8_t *buffer, uint16_t count);
bool UsbSelectBank(TFtdiDevice &device, uint8_t bank);
// Banked read: asks for whole words and keeps only the `count` bytes asked.
bool UsbReadBlock(TFtdiDevice &device, uint16_t address, uint8_t *buffer, uint16_t count);
// Starts the live stream (2-byte reply with code 7).
bool UsbStartLiveTest(TFtdiDevice &device);
// A running stream stops on a single 0x00.
bool UsbStopLiveTest(TFtdiDevice &device);
