/*
 * Plays the recorder's end of a Bluetooth link on simulated time. Write checks a request, builds
 * the reply, spoils it when a fault is due and queues it in pieces with due times, so no answer
 * reaches the host from inside the call. The clock's OnAdvance runs Deliver, which posts due
 * entries to the event queue, and from there they reach the host's callbacks. A test therefore has
 * to advance the clock and also let events run.
 */
#include "EcgRecorderSims.h"

#include "Common/CrcUnit.h"

#include <QMetaObject>
#include <algorithm>

namespace {

QByteArray Header(uint8_t first, uint8_t second)
{
    QByteArray h(4, '\0');
    h[0] = char(first);
    h[1] = char(second);
    return h;
}

// A 40-byte payload makes a 48-byte reply: the 4-byte header, the length low byte first, the
// payload, and a CRC over the payload alone.
QByteArray WithPayload(uint8_t command, const QByteArray &payload)
{
    QByteArray r = Header(1, command);
    r += char(payload.size() & 0xFF);
    r += char((payload.size() >> 8) & 0xFF);
    r += payload;
    // The recorders' trailing check bytes; the host does not verify them.
    const uint16_t crc = Crc16Ccitt(payload.constData(), int32_t(payload.size()));
    r += char(crc & 0xFF);
    r += char(crc >> 8);
    return r;
}

} // namespace

TBthRecorderSim::TBthRecorderSim(TSimLinkClock &clock) : m_clock(clock)
{
    // Nothing here takes this entry off the clock's list again, so the lambda looks at its own
    // copy of m_alive before it touches the simulator.
    m_clock.OnAdvance.push_back([this, alive = m_alive](int64_t now) {
        if (*alive)
            Deliver(now);
    });
}

int TBthRecorderSim::EnumRadios(QList<TBthRadio> &radios)
{
    radios = Radios;
    return 0;
}

int TBthRecorderSim::Connect(const TBthConnectParams &params)
{
    if (params.Address.isEmpty())
        return 1;
    TPending p{m_clock.NowMs() + ConnectDelayMs, {}, true, 0};
    // A refused connect still returns 0 like a started one; error 10 arrives through OnConnect
    // after ConnectDelayMs.
    if (params.Address.compare(Address, Qt::CaseInsensitive) != 0 || RefuseConnects > 0) {
        --RefuseConnects;
        p.Error = 10;
    }
    m_pending.push_back(p);
    return 0;
}

bool TBthRecorderSim::OpenAuthenticator(const TBthRadio &, const QString &deviceAddress, const QString &pin)
{
    m_authActive = true;
    // A PIN request comes only from the recorder being connected.
    if (deviceAddress.compare(Address, Qt::CaseInsensitive) == 0)
        PinAnswered = pin;
    return true;
}

int TBthRecorderSim::Write(const uint8_t *data, int count)
{
    if (!m_connected)
        return 1;
    const QByteArray request(reinterpret_cast<const char *>(data), count);
    Requests.push_back(request);
    // A request is 16 bytes: 14 under the CRC, then the CRC low byte first. A bad one is counted
    // and left unanswered, yet the write itself succeeds.
    if (count != 16) {
        ++BadRequests;
        return 0;
    }
    const uint16_t crc = Crc16Ccitt(data, 14);
    if (data[14] != (crc & 0xFF) || data[15] != (crc >> 8)) {
        ++BadRequests;
        return 0;
    }
    const uint8_t command = data[0];
    QByteArray reply;
    switch (command) {
    case 1: reply = WithPayload(1, IdentifyPayload); break;
    case 3:
        if (OlderStream.isEmpty()) {
            reply = WithPayload(3, QByteArray(40, '\x42'));
        } else {
            // With a 100-byte stream and blocks of 40, requests get 40, 40 and 20 bytes, then
            // silence.
            if (m_olderAt >= OlderStream.size())
                return 0;
            reply = WithPayload(3, OlderStream.mid(m_olderAt, OlderBlock));
            m_olderAt += OlderBlock;
        }
        break;
    case 4: reply = StartReadError ? Header(2, StartReadError) : Header(1, 4); break;
    case 5: {
        const uint32_t n = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 24;
        if (!Blocks.contains(n))
            return 0;
        reply = WithPayload(5, Blocks.value(n));
        break;
    }
    case 2:
    case 6: reply = Header(1, command); break;
    case 7:
        if (!AnswerConfig)
            return 0;
        reply = WithPayload(7, ConfigPayload);
        break;
    default: return 0;
    }
    // Counts answered requests only. From 2, two replies go out whole, and the third and every
    // later one meet the fault.
    if (FaultCountdown-- <= 0) {
        switch (Fault) {
        case TSimFault::Silence: return 0;
        case TSimFault::Garble: reply[0] = char(reply[0] ^ 0x5A); break;
        case TSimFault::BadCheck:
            // Header-only replies are 4 bytes without check bytes, so this fault leaves them as
            // they are.
            if (reply.size() > 6) {
                reply[reply.size() - 1] = char(reply[reply.size() - 1] ^ 0xFF);
                reply[reply.size() - 2] = char(reply[reply.size() - 2] ^ 0xFF);
            }
            break;
        case TSimFault::Short: reply.chop(std::max<qsizetype>(1, reply.size() / 3)); break;
        case TSimFault::Disconnect: m_connected = false; return 1;
        default: break;
        }
    }
    // Twenty pieces share a millisecond: pieces 0 to 19 are due at `start`, piece 20 one
    // millisecond later.
    const int64_t start = m_clock.NowMs() + ReplyDelayMs;
    for (int at = 0, k = 0; at < reply.size(); at += ChunkSize, ++k)
        Schedule(start + k / 20, reply.mid(at, ChunkSize));
    if (command == 2)
        m_olderAt = 0;
    // Tests the reply as sent: a garbled start reply no longer begins with 1, so no stream follows
    // it.
    if (command == 6 && reply[0] == 1) {
        // The stream follows its start reply without a pause.
        for (int at = 0, k = 0; at < FramedStream.size(); at += StreamChunk, ++k)
            Schedule(start + 1 + int64_t(k) * StreamPeriodMs, FramedStream.mid(at, StreamChunk));
    }
    return 0;
}

int TBthRecorderSim::StartDiscovery(const TBthRadio &, int)
{
    ++Discoveries;
    m_discovering = true;
    TPending p{m_clock.NowMs() + DiscoveryMs, {}, false, 0, true};
    m_pending.push_back(p);
    m_namesAt = p.At + NameDelayMs;
    return 0;
}

// Returning 0 with an empty name means the device is known but its name is not; 1 means an unknown
// address.
int TBthRecorderSim::DeviceName(const QString &address, QString &name)
{
    name.clear();
    if (address.compare(Address, Qt::CaseInsensitive) != 0)
        return OtherDevices.contains(address) ? 0 : 1;
    if (m_clock.NowMs() >= m_namesAt)
        name = DeviceNameText;
    return 0;
}

void TBthRecorderSim::Schedule(int64_t at, const QByteArray &bytes)
{
    m_pending.push_back({at, bytes, false, 0});
}

// Due events are posted to this thread's event queue, as a stack delivers
// them, and run when the link next pumps its events.
void TBthRecorderSim::Deliver(int64_t now)
{
    // The stable partition keeps due entries in the order they were queued, so pieces due in the
    // same millisecond arrive in sequence.
    auto due = std::stable_partition(m_pending.begin(), m_pending.end(),
                                     [now](const TPending &p) { return p.At <= now; });
    std::vector<TPending> ready(m_pending.begin(), due);
    m_pending.erase(m_pending.begin(), due);
    for (const TPending &p : ready) {
        // The lambda owns its copy of the entry, and with `this` as context Qt drops the call if
        // the simulator is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, p] {
                if (p.IsDiscovery) {
                    // The flag is cleared before the callback, so a discovery started from inside
                    // it keeps its own flag.
                    if (m_discovering && OnDiscoveryComplete) {
                        m_discovering = false;
                        OnDiscoveryComplete(QStringList{Address} + OtherDevices);
                    }
                } else if (p.IsConnect) {
                    m_connected = p.Error == 0;
                    if (OnConnect)
                        OnConnect(p.Error);
                } else if (m_connected && OnData) {
                    // The connection is checked on delivery, so bytes queued before a disconnect
                    // are lost.
                    OnData(reinterpret_cast<const uint8_t *>(p.Bytes.constData()), int(p.Bytes.size()));
                }
            },
            Qt::QueuedConnection);
    }
}
