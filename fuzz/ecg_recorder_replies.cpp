// Recorder replies on all three ECG links: the bytes stand for what the
// recorder sends back, whatever was asked. Every exchange must end (by its
// checks or its deadline) without reading or writing outside its buffers.
#include "ecglink/BthLinkUnit.h"
#include "ecglink/ComVornUnit.h"
#include "ecglink/UsbDeviceUnit.h"

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Time stands still except in SleepMs, so an exchange's deadline is reached by the sleeps it takes
// and a run costs no real waiting.
class TFuzzClock : public TLinkClock
{
public:
    int64_t NowMs() override { return m_now; }
    // A sleep of 0 or less still counts as 1 ms; otherwise a loop polling with SleepMs(0) would
    // never come to its deadline.
    void SleepMs(int ms) override { m_now += std::max(ms, 1); }

private:
    int64_t m_now = 0;
};

// A cursor over the fuzz input, which it does not own. It keeps at <= size, so Left() cannot wrap
// below zero.
struct TReplies
{
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    // Gives at most what is left and moves past it: with size 10 and at 8, a request for 5 copies
    // 2 bytes and returns 2; once the input is used up it returns 0.
    size_t Take(uint8_t *out, size_t n)
    {
        n = std::min(n, size - at);
        std::copy_n(data + at, n, out);
        at += n;
        return n;
    }
    size_t Left() const { return size - at; }
};

class TFuzzFtdiPort : public TFtdiPort
{
public:
    explicit TFuzzFtdiPort(TReplies &r) : m_r(r) {}
    bool DeviceCount(uint32_t &count) override { count = 1; return true; }
    bool Description(int, QByteArray &text) override { text = "x"; return true; }
    bool OpenByIndex(int) override { return true; }
    void Reset() override {}
    void SetTimeouts(int, int) override {}
    void SetLatencyTimer(int) override {}
    void SetTransferSize(int, int) override {}
    // The queue shows the replies a few bytes at a time.
    bool QueueStatus(uint32_t &received) override
    {
        // With 100 bytes left the queue shows 37, then 37, then 26 if the caller reads just what
        // is shown. ReadData itself is not held to 37 and serves any count asked for.
        received = uint32_t(std::min<size_t>(m_r.Left(), 37));
        return true;
    }
    bool ReadData(uint8_t *buffer, uint32_t count, uint32_t &got) override
    {
        // An input run dry is a successful read of 0 bytes, not a failed one, so the caller's own
        // time limit has to end the wait.
        got = uint32_t(m_r.Take(buffer, count));
        return true;
    }
    bool WriteData(const uint8_t *, uint32_t count, uint32_t &sent) override { sent = count; return true; }
    void CloseDevice() override {}

private:
    TReplies &m_r;
};

class TFuzzBthStack : public TBthStack
{
public:
    explicit TFuzzBthStack(TReplies &r) : m_r(r) {}
    int EnumRadios(QList<TBthRadio> &radios) override { radios = {TBthRadio{"00:00:00:00:00:01", 1}}; return 0; }
    int Connect(const TBthConnectParams &) override { return 0; }
    int Write(const uint8_t *, int) override
    {
        // The reply arrives inside the Write call, before it returns, in chunks of up to 301
        // bytes: 700 bytes come as 301, 301 and 98. After that OnData is still called, with a
        // count of 0.
        uint8_t chunk[301];
        const size_t n = m_r.Take(chunk, sizeof chunk);
        if (OnData)
            OnData(chunk, int(n));
        return 0;
    }
    void Disconnect() override {}
    bool Connected() const override { return true; }
    bool OpenAuthenticator(const TBthRadio &, const QString &, const QString &) override { return true; }
    void CloseAuthenticator() override {}
    bool AuthenticatorActive() const override { return false; }
    int StartDiscovery(const TBthRadio &, int) override { return 1; }
    void StopDiscovery() override {}
    int DeviceName(const QString &, QString &name) override
    {
        name.clear();
        return 1;
    }

private:
    TReplies &m_r;
};

class TFuzzComPort : public TComBytePort
{
public:
    explicit TFuzzComPort(TReplies &r) : m_r(r) {}
    int Open(const QString &) override { m_open = true; return 0; }
    bool IsOpen() const override { return m_open; }
    void Close() override { m_open = false; }
    int Read(uint8_t *buffer, int count, int &received) override
    {
        // The clamp has to come before the cast: a negative count turned into size_t would be huge
        // and let Take write past the caller's buffer.
        received = int(m_r.Take(buffer, size_t(std::max(count, 0))));
        m_received += uint64_t(received);
        return 0;
    }
    int Write(const uint8_t *, int count, int &sent) override { sent = count; return 0; }
    bool TransmitImmediate(uint8_t) override { return true; }
    bool InQueue(uint32_t &count) override { count = uint32_t(m_r.Left()); return true; }
    uint64_t BytesReceived() const override { return m_received; }

private:
    TReplies &m_r;
    bool m_open = false;
    uint64_t m_received = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString name;
    ParseUsbIdentifyReply(data, int(size), name);

    {
        // Each link gets a cursor and a clock of its own, so all three read the same input from
        // its first byte. The cursor is declared before the device because the ports hold a
        // reference to it.
        TReplies r{data, size};
        TFuzzClock clock;
        TFtdiDevice usb(nullptr, [&r] { return std::make_unique<TFuzzFtdiPort>(r); }, clock);
        usb.LoadDriver(2);
        usb.Open(0);
        IdentifyUsbRecorder(usb, name);
        std::vector<uint8_t> buf(4096);
        UsbReadMemory(usb, 0x7FFC, buf.data(), 2);
        UsbSelectBank(usb, 3);
        // An odd address and an odd length: 0x8001 + 4095 ends at 0x9000, and the 4095 bytes fit
        // the 4096-byte buffer.
        UsbReadBlock(usb, 0x8001, buf.data(), 4095);
        UsbStartLiveTest(usb);
        usb.Purge();
    }
    {
        TReplies r{data, size};
        TFuzzClock clock;
        TFuzzBthStack stack(r);
        TBthLink link(stack, clock, TBthTimes{50, 50, 3});
        link.Pump = nullptr;
        QByteArray payload;
        // Commands 1 to 7 in turn; command 5 alone carries the number 258, and the flag is true
        // for the odd commands and false for 2, 4 and 6.
        for (uint8_t command = 1; command <= 7; ++command)
            link.Exchange(command, command == 5 ? 258u : 0u, command % 2 == 1 || command == 7, &payload);
    }
    {
        TReplies r{data, size};
        TFuzzClock clock;
        TComVornDevice com(std::make_unique<TFuzzComPort>(r), clock);
        com.Open(QStringLiteral("fuzz"));
        com.Purge();
        com.Identify();
        std::vector<uint8_t> buf(600);
        // 600 bytes from 0x7F00 run up to 0x8158, so the read crosses 0x8000.
        com.ReadBlock(0x7F00, buf.data(), 600);
        // The bank comes from the input's length modulo 256: 259 bytes select bank 3.
        com.SelectBank(uint8_t(size));
        com.StartProbaStream();
        com.StopStream();
        uint32_t waiting = 0;
        com.GetInQueue(waiting);
    }
    return 0;
}
