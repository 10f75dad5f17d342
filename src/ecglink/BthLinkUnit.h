#pragma once
// Requests and replies of the Bluetooth recorders over the serial port
// profile. A request is 16 bytes: the command, 13 parameter bytes (a block
// number for command 5) and the CRC-16 of the first 14 bytes, low byte first.
// A reply starts with a 4-byte header (1, command, 0, 0); replies with data go
// on with a 16-bit length, the payload and two CRC bytes, which the
// recorders fill with no checksum this program can verify.
//
// Received bytes go into the link's queue from the data event; the reply is
// taken from the queue in stages, one per turn of the user's polling loop.
// Each user (search, read-out, live test) owns one link on its own thread.
#include "BthStack.h"
#include "FifoUnit.h"
#include "LinkClock.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

using TBthRequest = std::array<uint8_t, 16>;

namespace BthCommand {
constexpr uint8_t Identify = 1;
constexpr uint8_t StartOldStream = 2;
constexpr uint8_t PollOldStream = 3;
constexpr uint8_t StartRead = 4;
constexpr uint8_t ReadBlock = 5;
constexpr uint8_t StartFramedStream = 6;
constexpr uint8_t ReadConfig = 7;
} // namespace BthCommand

constexpr int BthQueueSize = 0x100000;
constexpr int BthConfigPayloadSize = 6;
constexpr int BthSettleMs = 1500;

TBthRequest BthMakeRequest(uint8_t command, uint32_t block = 0);
// Stack kind → "BlueSoleil", "Microsoft", "Toshiba", "WidComm", else "Unknown".
QString BthStackName(int kind);

// The waits of one user, all multiples of the setting BthSearchTime.
struct TBthTimes
{
    int ReplyMs = 0;
    int ConnectTimeoutMs = 0;
    int ConnectAttempts = 0;
};
TBthTimes BthSearchTimes(int bthSearchTime); // search dialog
TBthTimes BthWorkerTimes(int bthSearchTime); // read-out and live test

enum class TBthTake { Waiting, Ok, Failed };

class TBthLink
{
public:
    TBthLink(TBthStack &stack, TLinkClock &clock, const TBthTimes &times);
    ~TBthLink();
    TBthLink(const TBthLink &) = delete;
    TBthLink &operator=(const TBthLink &) = delete;

    TFifo &Fifo() { return m_fifo; }
    const TBthTimes &Times() const { return m_times; }

    bool BthFindRadio(const QString &stackName, TBthRadio &radio);
    // One connection attempt: radio by stack name, the authenticator when
    // asked, then the client. False when it cannot be started; the outcome
    // arrives through the stack's connect event.
    bool BthConnect(const QString &address, const QString &stackName, bool authenticate, const QString &pin);
    enum TConnectState { Idle, Connecting, ConnectError, Settling, Connected };
    // Connecting until the event came; then Settling for 1.5 s, Connected.
    TConnectState ConnectState();

    // Builds and sends one request; a new request first empties the queue,
    // so stale bytes of an earlier reply are dropped. False on a failed send.
    bool BthSendRequest(uint8_t command, uint32_t block = 0);
    // The header of the last request's reply. For command 4 an error header
    // (2, code) sets ErrorText to "ошибка формата" or "ошибка чтения".
    TBthTake BthTakeHeader();
    // The payload length; restarts the deadline. For command 7 any length
    // but 6 fails the exchange.
    TBthTake BthTakeLength();
    // The payload (into `payload`, or dropped when null) and the two
    // trailing bytes.
    TBthTake BthTakePayload(QByteArray *payload);
    void BthDisconnect();

    int PayloadLength() const { return m_length; }
    QString ErrorText() const { return m_errorText; }

    // Blocking forms over the stages. Each turn pumps the thread's events,
    // checks, and sleeps 10 ms. Connect runs the whole procedure with its
    // attempts and the settle pause; Exchange one request with its reply.
    bool Connect(const QString &address, const QString &stackName, bool authenticate, const QString &pin);
    bool Exchange(uint8_t command, uint32_t block, bool withPayload, QByteArray *payload);

    // The thread's event pump (QCoreApplication::processEvents by default)
    // and a cancel test for the blocking forms.
    std::function<void()> Pump;
    std::function<bool()> Cancelled;
    // The live test's start steps fail when now equals the deadline.
    bool DeadlineInclusive = false;

private:
    bool Late() const;
    void Turn();

    TBthStack &m_stack;
    TLinkClock &m_clock;
    TBthTimes m_times;
    TFifo m_fifo{BthQueueSize};
    int64_t m_deadline = 0;
    uint8_t m_command = 0;
    int m_length = 0;
    QString m_errorText;
    TConnectState m_connect = Idle;
    int64_t m_settleUntil = 0;
};
