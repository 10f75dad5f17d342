/*
 * Frames requests for a recorder and drives one connection and its replies as polled steps. The
 * stack's callbacks only fill the queue and move the connection state; the waiting is done by
 * whoever polls ConnectState and the BthTake functions, or by the blocking Connect and Exchange,
 * which loop over those same steps. A reply must be taken in the order header, length, payload,
 * since each stage relies on the command, length or deadline left by the one before. Without a
 * running event pump, no queued event reaches the link and the polls end at their deadline.
 */
#include "BthLinkUnit.h"

#include "Common/CrcUnit.h"

#include <QCoreApplication>

namespace {

constexpr int kTurnMs = 10;

uint32_t ReadLe32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

TBthRequest BthMakeRequest(uint8_t command, uint32_t block)
{
    TBthRequest r{};
    r[0] = command;
    // The block number goes low byte first: 0x00012345 gives 45 23 01 00 in bytes 1 to 4. For
    // other commands the parameter bytes stay zero from the initialiser.
    if (command == BthCommand::ReadBlock) {
        for (int i = 0; i < 4; ++i)
            r[1 + i] = uint8_t(block >> (8 * i));
    }
    const uint16_t crc = Crc16Ccitt(r.data(), 14);
    r[14] = uint8_t(crc & 0xFF);
    r[15] = uint8_t(crc >> 8);
    return r;
}

QString BthStackName(int kind)
{
    switch (kind) {
    case 0: return QStringLiteral("BlueSoleil");
    case 1: return QStringLiteral("Microsoft");
    case 2: return QStringLiteral("Toshiba");
    case 3: return QStringLiteral("WidComm");
    default: return QStringLiteral("Unknown");
    }
}

TBthTimes BthSearchTimes(int t)
{
    return {t * 1000, t * 1000, 4};
}

TBthTimes BthWorkerTimes(int t)
{
    return {t * 200, t * 1000, 3};
}

TBthLink::TBthLink(TBthStack &stack, TLinkClock &clock, const TBthTimes &times)
    : m_stack(stack), m_clock(clock), m_times(times)
{
    Pump = [] { QCoreApplication::processEvents(); };
    m_stack.OnData = [this](const uint8_t *data, int count) {
        for (int i = 0; i < count; ++i)
            m_fifo.Push(data[i]);
    };
    // A result counts only while an attempt is pending, so a second event during Settling cannot
    // restart the pause or undo the connection.
    m_stack.OnConnect = [this](int error) {
        if (m_connect != Connecting)
            return;
        if (error == 0) {
            m_connect = Settling;
            m_settleUntil = m_clock.NowMs() + BthSettleMs;
        } else {
            m_connect = ConnectError;
        }
    };
}

TBthLink::~TBthLink()
{
    // The callbacks capture this and the stack is only referenced, so they are cleared before the
    // link goes away.
    BthDisconnect();
    m_stack.OnData = nullptr;
    m_stack.OnConnect = nullptr;
}

bool TBthLink::BthFindRadio(const QString &stackName, TBthRadio &radio)
{
    QList<TBthRadio> radios;
    if (m_stack.EnumRadios(radios) != 0)
        return false;
    for (const TBthRadio &r : radios) {
        if (BthStackName(r.StackKind) == stackName) {
            radio = r;
            return true;
        }
    }
    return false;
}

bool TBthLink::BthConnect(const QString &address, const QString &stackName, bool authenticate, const QString &pin)
{
    TBthRadio radio;
    if (!BthFindRadio(stackName, radio))
        return false;
    if (authenticate) {
        // A retry may find the authenticator of the previous attempt still open; it is closed
        // before a new one is opened.
        if (m_stack.AuthenticatorActive())
            m_stack.CloseAuthenticator();
        m_stack.OpenAuthenticator(radio, address, pin);
    }
    TBthConnectParams p;
    p.Address = address;
    p.Radio = radio;
    p.Authenticate = true;
    p.ConnectTimeoutMs = m_times.ConnectTimeoutMs;
    // Set before the call, because an event raised from inside Connect would otherwise be ignored.
    m_connect = Connecting;
    if (m_stack.Connect(p) != 0) {
        m_connect = Idle;
        return false;
    }
    return true;
}

TBthLink::TConnectState TBthLink::ConnectState()
{
    // The pause ends only when someone polls: connected at 10000 ms, the state turns Connected at
    // the first call after 11500.
    if (m_connect == Settling && m_clock.NowMs() > m_settleUntil)
        m_connect = Connected;
    return m_connect;
}

bool TBthLink::BthSendRequest(uint8_t command, uint32_t block)
{
    const TBthRequest r = BthMakeRequest(command, block);
    m_command = command;
    m_length = 0;
    m_errorText.clear();
    m_fifo.Clear();
    if (m_stack.Write(r.data(), int(r.size())) != 0)
        return false;
    // The wait for the header counts from the finished write.
    m_deadline = m_clock.NowMs() + m_times.ReplyMs;
    return true;
}

bool TBthLink::Late() const
{
    const int64_t now = m_clock.NowMs();
    return DeadlineInclusive ? now >= m_deadline : now > m_deadline;
}

TBthTake TBthLink::BthTakeHeader()
{
    // Nothing is popped until the whole header is there, so Waiting can be polled again. The
    // deadline matters only while bytes are lacking; a complete reply is accepted even when late.
    if (m_fifo.Count() < 4)
        return Late() ? TBthTake::Failed : TBthTake::Waiting;
    uint8_t h[4];
    m_fifo.PopBlock(h, 4);
    // Read low byte first, the header 1, 5, 0, 0 is 0x0501, which is 5 * 0x100 + 1 for command 5.
    if (ReadLe32(h) == uint32_t(m_command) * 0x100 + 1)
        return TBthTake::Ok;
    if (m_command == BthCommand::StartRead && h[0] == 2)
        m_errorText = h[1] >= 0x10 ? QStringLiteral("ошибка формата") : QStringLiteral("ошибка чтения");
    return TBthTake::Failed;
}

TBthTake TBthLink::BthTakeLength()
{
    if (m_fifo.Count() < 2)
        return Late() ? TBthTake::Failed : TBthTake::Waiting;
    uint8_t l[2];
    m_fifo.PopBlock(l, 2);
    m_length = l[0] | l[1] << 8;
    if (m_command == BthCommand::ReadConfig && m_length != BthConfigPayloadSize)
        return TBthTake::Failed;
    m_deadline = m_clock.NowMs() + m_times.ReplyMs;
    return TBthTake::Ok;
}

TBthTake TBthLink::BthTakePayload(QByteArray *payload)
{
    // The length is at most 65535, so payload and trailer always fit in the queue.
    if (m_fifo.Count() < m_length + 2)
        return Late() ? TBthTake::Failed : TBthTake::Waiting;
    if (payload) {
        payload->resize(m_length);
        m_fifo.PopBlock(reinterpret_cast<uint8_t *>(payload->data()), m_length);
    } else {
        for (int i = 0; i < m_length; ++i)
            m_fifo.Pop();
    }
    m_fifo.Pop();
    m_fifo.Pop();
    return TBthTake::Ok;
}

void TBthLink::BthDisconnect()
{
    if (m_stack.Connected())
        m_stack.Disconnect();
    if (m_stack.AuthenticatorActive())
        m_stack.CloseAuthenticator();
    m_connect = Idle;
}

void TBthLink::Turn()
{
    if (Pump)
        Pump();
}

bool TBthLink::Connect(const QString &address, const QString &stackName, bool authenticate, const QString &pin)
{
    int attempts = 0;
    if (!BthConnect(address, stackName, authenticate, pin)) {
        m_errorText = QStringLiteral("Ошибка при подключении");
        return false;
    }
    for (;;) {
        Turn();
        // Cancelling leaves the attempt as it is; BthDisconnect or the destructor ends it.
        if (Cancelled && Cancelled()) {
            m_errorText = QStringLiteral("Подключение отменено");
            return false;
        }
        switch (ConnectState()) {
        case Connected:
            return true;
        case ConnectError:
            // The first try counts too: with ConnectAttempts 4, three errors each start another
            // attempt and the fourth gives up.
            if (++attempts >= m_times.ConnectAttempts) {
                m_errorText = QStringLiteral("Устройство не отвечает или отключено");
                return false;
            }
            if (!BthConnect(address, stackName, authenticate, pin)) {
                m_errorText = QStringLiteral("Ошибка при подключении");
                return false;
            }
            break;
        default:
            break;
        }
        m_clock.SleepMs(kTurnMs);
    }
}

bool TBthLink::Exchange(uint8_t command, uint32_t block, bool withPayload, QByteArray *payload)
{
    if (!BthSendRequest(command, block))
        return false;
    int stage = 0;
    for (;;) {
        Turn();
        if (Cancelled && Cancelled())
            return false;
        TBthTake t = TBthTake::Waiting;
        switch (stage) {
        case 0: t = BthTakeHeader(); break;
        case 1: t = BthTakeLength(); break;
        default: t = BthTakePayload(payload); break;
        }
        if (t == TBthTake::Failed)
            return false;
        if (t == TBthTake::Ok) {
            // Stages are 0 header, 1 length, 2 payload; without a payload the header alone
            // completes the exchange.
            if (stage == 2 || (stage == 0 && !withPayload))
                return true;
            ++stage;
            // Skips the sleep, since the next stage's bytes may already be queued.
            continue;
        }
        m_clock.SleepMs(kTurnMs);
    }
}
