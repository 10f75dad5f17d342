#pragma once
// Simulated ECG recorders behind the same interfaces as the real links: a
// memory-monitor recorder on a pseudo-terminal pair (COM), an in-memory FTDI
// recorder (USB) and a fake Bluetooth stack with a recorder behind it. Each
// serves a recorder memory image (RecorderImage::BuildImage) and can be told
// to fall silent, garble, spoil checks or drop the line.
#include "ecglink/BthStack.h"
#include "ecglink/ComBytePort.h"
#include "ecglink/FtdiPort.h"
#include "ecglink/LinkClock.h"
#include "FastPortClock.h"
#include "PtyPair.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A clock that moves only when the link sleeps. Where a peer on another
// thread must see the link pause (the memory monitor ends a write when the
// host pauses), `realPauseMs` asks for that much real time for every
// protocol pause (50 ms or more) and a quarter of the time for shorter
// polling sleeps.
class TSimLinkClock : public TLinkClock
{
public:
    explicit TSimLinkClock(int realPauseMs = 0) : m_realPause(realPauseMs) {}
    int64_t NowMs() override { return m_now.load(); }
    void SleepMs(int ms) override;
    void Advance(int64_t ms);
    // Called after every move of the clock, on the sleeping thread.
    std::vector<std::function<void(int64_t)>> OnAdvance;

private:
    std::atomic<int64_t> m_now{0};
    int m_realPause;
};

// The recorder's 16-bit view of a memory image: below 0x8000 fixed memory
// (image offset = address), above it the window onto the selected 32 KB bank
// (image offset = bank × 0x8000 + address). Writes go to a RAM overlay so
// loaded programs do not change the image. Bytes outside the image read 0xFF.
class TSimRecorderMemory
{
public:
    explicit TSimRecorderMemory(QByteArray image) : m_image(std::move(image)) {}
    uint8_t Read(uint16_t address) const;
    void Write(uint16_t address, uint8_t value);
    QByteArray ReadRange(uint16_t address, int count) const;
    // The bytes the host must see for `count` bytes at `address` of `bank`.
    QByteArray Expected(int bank, uint16_t address, int count) const;
    int Bank = 0;
    const QByteArray &Image() const { return m_image; }

private:
    QByteArray m_image;
    std::map<uint16_t, uint8_t> m_ram;
};

enum class TSimFault {
    None,
    Silence,     // no reply at all
    Garble,      // the reply's first byte is changed
    BadCheck,    // the reply's closing code (USB), CRC bytes (Bluetooth) or stored bytes (COM) are wrong
    Short,       // the reply stops before its end
    Disconnect,  // the line is gone
};

// ---- USB ----------------------------------------------------------------

class TFtdiRecorderSim : public TFtdiPort
{
public:
    TFtdiRecorderSim(QByteArray image, TLinkClock &clock);
    bool DeviceCount(uint32_t &count) override;
    bool Description(int index, QByteArray &text) override;
    bool OpenByIndex(int index) override;
    void Reset() override {}
    void SetTimeouts(int, int) override {}
    void SetLatencyTimer(int) override {}
    void SetTransferSize(int, int) override {}
    bool QueueStatus(uint32_t &received) override;
    bool ReadData(uint8_t *buffer, uint32_t count, uint32_t &got) override;
    bool WriteData(const uint8_t *data, uint32_t count, uint32_t &sent) override;
    void CloseDevice() override { Open = false; }

    TSimRecorderMemory Memory;
    QByteArray Name = "VORN_H24";
    uint32_t Devices = 1; // FTDI devices the library lists (only index 0 answers)
    TSimFault Fault = TSimFault::None;
    int FaultCountdown = 0;     // replies answered correctly before the fault applies
    int FaultTimes = -1;        // replies the fault spoils (−1: all)
    int ReplyDelayMs = 0;       // reply visible this long after the command
    bool Open = false;
    bool Streaming = false;
    // The live stream after command 7, 64 bytes at each queue query; empty:
    // a filler byte. Without `ProbaLoop` the recorder falls silent at its end.
    QByteArray ProbaStream;
    bool ProbaLoop = false;
    std::vector<QByteArray> Commands; // every packet written

private:
    void Answer(const QByteArray &packet);
    void Queue(QByteArray reply);

    TLinkClock &m_clock;
    struct TPending { int64_t At; QByteArray Bytes; };
    std::vector<TPending> m_pending;
    QByteArray m_rx;
    qsizetype m_streamAt = 0;
};

// ---- Bluetooth ----------------------------------------------------------

class TBthRecorderSim : public QObject, public TBthStack
{
    Q_OBJECT
public:
    TBthRecorderSim(TSimLinkClock &clock);
    // The clock may outlive the simulator (a window makes and drops its
    // stack): its delivery hook then does nothing.
    ~TBthRecorderSim() override { *m_alive = false; }
    int EnumRadios(QList<TBthRadio> &radios) override;
    int Connect(const TBthConnectParams &params) override;
    int Write(const uint8_t *data, int count) override;
    void Disconnect() override { m_connected = false; }
    bool Connected() const override { return m_connected; }
    bool OpenAuthenticator(const TBthRadio &radio, const QString &deviceAddress, const QString &pin) override;
    void CloseAuthenticator() override { m_authActive = false; }
    bool AuthenticatorActive() const override { return m_authActive; }
    int StartDiscovery(const TBthRadio &radio, int timeoutSec) override;
    void StopDiscovery() override { m_discovering = false; }
    int DeviceName(const QString &address, QString &name) override;

    QList<TBthRadio> Radios{TBthRadio{QStringLiteral("00:1A:7D:DA:71:13"), 1}};
    QString Address = QStringLiteral("20:16:11:07:51:77");
    QString PinAnswered; // what the authenticator would answer for Address
    int RefuseConnects = 0; // connection attempts that fail before one succeeds
    int ConnectDelayMs = 200;
    int ReplyDelayMs = 30;
    int ChunkSize = 7; // the reply arrives in pieces of this size, 20 pieces a millisecond
    TSimFault Fault = TSimFault::None;
    int FaultCountdown = 0;
    uint8_t StartReadError = 0; // 2, code header to command 4 when not 0
    QByteArray IdentifyPayload = "VORN BT H24";
    // Discovery: the recorder (and `OtherDevices`) are found this long after
    // the start; the recorder's name is known `NameDelayMs` after that.
    int DiscoveryMs = 3000;
    QString DeviceNameText = QStringLiteral("VORN-H24");
    int NameDelayMs = 300;
    QStringList OtherDevices;
    int Discoveries = 0;
    QByteArray ConfigPayload = QByteArray("\x01\x02\x03\x04\x05\x06", 6);
    QMap<uint32_t, QByteArray> Blocks;
    // Live test: the configuration request (7) is answered only when asked
    // to; the framed stream (after 6) comes in `StreamChunk` pieces every
    // `StreamPeriodMs`; the older stream (after 2) answers each poll (3) with
    // the next `OlderBlock` bytes and falls silent at its end. An empty older
    // stream answers every poll with a filler block.
    bool AnswerConfig = true;
    QByteArray FramedStream;
    int StreamChunk = 64;
    int StreamPeriodMs = 10;
    QByteArray OlderStream;
    int OlderBlock = 40;
    std::vector<QByteArray> Requests; // every request as received
    int BadRequests = 0;              // requests with a wrong CRC, left unanswered

private:
    void Schedule(int64_t at, const QByteArray &bytes);
    void Deliver(int64_t now);

    TSimLinkClock &m_clock;
    bool m_connected = false;
    bool m_authActive = false;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    bool m_discovering = false;
    int64_t m_namesAt = 0;
    int m_olderAt = 0;
    struct TPending { int64_t At; QByteArray Bytes; bool IsConnect = false; int Error = 0; bool IsDiscovery = false; };
    std::vector<TPending> m_pending;
};

// ---- COM ----------------------------------------------------------------

// Bytes the host moved through a port of TComRecorderSim::MakePort().
struct TComHostCounts
{
    std::atomic<uint64_t> Written{0};
    std::mutex Lock;
    TComBytePort *Port = nullptr; // the newest port, while it lives
    uint64_t SentBefore = 0;      // sent by the recorder before it was made
};

// Serves the memory monitor on the master side of a pseudo-terminal; the
// link opens SlavePath() through MakePort(). Runs on its own thread until
// destroyed.
class TComRecorderSim
{
public:
    explicit TComRecorderSim(QByteArray image, uint8_t recorderType = 0x23);
    ~TComRecorderSim();
    QString SlavePath() const { return m_pty.SlavePath(); }
    void Start();

    // The program's serial port, counting the bytes the host writes, so that
    // the end of a write is known by count and not by how soon the kernel
    // passes the bytes on.
    std::unique_ptr<TComBytePort> MakePort(TPortClock *clock = nullptr);
    // True while the recorder owes an answer or bytes are travelling: bytes
    // the host wrote through MakePort() are not yet taken, a command is being
    // answered, or the host has not yet read all that was sent to it.
    bool Busy() const;
    // Makes `clock` hold still while Busy(), so that a slowly scheduled
    // simulator thread never lets a reply time-out pass.
    void HoldClock(FastPortClock &clock);
    // Wire it to the link clock: the host has begun a pause.
    void HostPaused();
    // Waits (real time, at most `limit`) until everything the host wrote has
    // been taken and answered (the answer may still be on its way).
    bool WaitIdle(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // Bytes that crossed the line each way, commands and echoes included.
    uint64_t BytesFromHost() const { return m_bytesFromHost.load(); }
    uint64_t BytesToHost() const { return m_bytesToHost.load(); }

    // Settings read by the monitor thread; set before Start or under Lock.
    std::mutex Lock;
    TSimRecorderMemory Memory;
    bool LongLengthMode = false;
    TSimFault Fault = TSimFault::None;
    int FaultCountdown = 0;     // commands answered correctly before the fault applies
    int StreamBytes = 300;      // sent after a stream program is run
    // When set, sent instead of `StreamBytes` while the stream runs, in
    // `ProbaChunk` pieces a couple of milliseconds apart, until the host's
    // stop characters; without `ProbaLoop` the recorder falls silent at its
    // end.
    QByteArray ProbaStream;
    bool ProbaLoop = false;
    int ProbaChunk = 32;
    std::vector<std::pair<uint16_t, uint8_t>> Commands; // (address, operation)
    int BankSwitches = 0;
    int StopCharacters = 0;
    // The host's pauses (HostPaused): the write command has no length field,
    // and its data end where the host pauses.
    std::atomic<int> HostPauses{0};

private:
    void Run();
    bool ReadByte(uint8_t &b, int timeoutMs);
    bool ReadOwedByte(uint8_t &b);
    void Send(const QByteArray &bytes);
    bool FaultNow();
    bool HostPausedAfter(uint64_t taken) const;

    PtyPair m_pty;
    std::atomic<bool> m_answering{false};
    std::atomic<uint64_t> m_bytesFromHost{0};  // taken off the line
    std::atomic<uint64_t> m_bytesToHost{0};    // put on the line
    std::shared_ptr<TComHostCounts> m_host = std::make_shared<TComHostCounts>();
    std::atomic<uint64_t> m_writtenAtPause{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
