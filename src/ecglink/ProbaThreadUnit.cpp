/*
 * Receives a live test in a thread of its own and puts the raw bytes into ProbaDataFifo. run
 * prepares the Bluetooth objects where needed and RunMachine then takes the recorder through
 * connecting, starting, receiving, stopping and disconnecting, one state step per turn. PortKind
 * selects the branch in each step: 1 for COM, 2 for USB, 3 for Bluetooth. Receiving goes on until
 * Receive returns false or the thread is asked to terminate. The port kind, the device pointers
 * and the buffer must be set before the thread starts.
 */
#include "ProbaThreadUnit.h"

#include "BthLinkUnit.h"
#include "ComVornUnit.h"
#include "FifoUnit.h"
#include "RecorderWorkerUnit.h"
#include "UsbDeviceUnit.h"

#include <QByteArray>
#include <QCoreApplication>
#include <algorithm>
#include <exception>

namespace {

constexpr int kTurnMs = 10;
// The live test ends this long after the last byte of the stream.
constexpr int kSilenceMs = 4000;
// COM and USB read at most this many bytes a turn. With 10 ms between turns that allows up to
// 12,800 bytes a second, far above the 400 of 200 lead pairs.
constexpr int kChunk = 128;
constexpr int kConfigAttempts = 2;
constexpr int kStartAttempts = 2;
// Failed polls in a row; a complete block sets the count back to 0.
constexpr int kOlderPollFailures = 4;

} // namespace

TProbaThread::TProbaThread(bool, TLinkClock &clock) : TRecorderWorker(clock) {}

// Waits here and not in a base destructor, because run uses members of this class that would be
// gone by then.
TProbaThread::~TProbaThread()
{
    Terminate();
    wait();
}

void TProbaThread::Step(const char *text)
{
    StepOnPort(text, UsbDeviceNumber);
}

void TProbaThread::Turn()
{
    // run never enters an event loop, so this call is what delivers the thread's queued events,
    // and the Bluetooth branch is the one that gets it.
    if (PortKind == 3)
        QCoreApplication::processEvents();
}

void TProbaThread::RestartDeadline()
{
    m_deadline = m_clock.NowMs() + kSilenceMs;
}

bool TProbaThread::MoveBytes(const uint8_t *data, int count)
{
    // An empty read must not push the deadline on, or silence would never end the test.
    if (count <= 0)
        return false;
    RestartDeadline();
    for (int i = 0; i < count; ++i)
        ProbaDataFifo->Push(data[i]);
    return true;
}

void TProbaThread::run()
{
    // Without a buffer or the device for its port kind the thread goes straight to the cleanup
    // below.
    const bool usable = ProbaDataFifo && ((PortKind == 1 && ComDevice) || (PortKind == 2 && UsbDevice) || PortKind == 3);
    if (usable) {
        try {
            if (PortKind == 3) {
                // The stack and the link are created and destroyed inside run, so they belong to
                // this thread. If no stack can be made, m_bthLink stays null and BthConnect
                // reports failure.
                m_bthStack = MakeBthStack ? MakeBthStack() : nullptr;
                if (m_bthStack) {
                    m_bthLink = std::make_unique<TBthLink>(*m_bthStack, m_clock, BthWorkerTimes(BthTime));
                    m_bthLink->Cancelled = [this] { return m_terminated.load(); };
                }
            }
            RunMachine();
        } catch (const std::exception &e) {
            // Disconnecting may throw as well; that second exception is dropped so that ErrorText
            // still gets the first one.
            try {
                Disconnect();
            } catch (...) {
            }
            ErrorText = QString::fromUtf8(e.what());
        }
    }
    // The link holds a reference to the stack, so it has to go first.
    m_bthLink.reset();
    m_bthStack.reset();
    Terminate();
}

void TProbaThread::RunMachine()
{
    for (;;) {
        Turn();
        switch (State()) {
        case stIdle: SetState(stConnect); break;
        case stConnect: SetState(Connect() ? stStart : stDone); break;
        // A failed start skips stStop, as no stream is running, but still disconnects. A failed
        // connection goes straight to stDone.
        case stStart: SetState(Start() ? stReceive : stDisconnect); break;
        case stReceive:
            if (!Receive())
                SetState(stStop);
            break;
        case stStop: Stop(); SetState(stDisconnect); break;
        case stDisconnect: Disconnect(); SetState(stDone); break;
        default: break;
        }
        // Tested after the state's step, whatever that state was, so Stop and Disconnect may run
        // here a second time or before a stream was started; both must tolerate that.
        if (Terminated()) {
            // Asked to end: the recorder is still stopped and let go.
            Stop();
            Disconnect();
            SetState(stDone);
            return;
        }
        if (State() == stDone)
            return;
        m_clock.SleepMs(kTurnMs);
    }
}

bool TProbaThread::Connect()
{
    Step("Подключение устройства");
    switch (PortKind) {
    case 1: return ComConnect();
    case 2:
        if (!UsbDevice->Open(UsbDeviceNumber)) {
            ErrorText = UsbDeviceUnavailableText();
            return false;
        }
        return true;
    default: return BthConnect();
    }
}

bool TProbaThread::Start()
{
    switch (PortKind) {
    case 1: return ComStart();
    case 2: return UsbStart();
    default:
        // Whether the configuration can be read decides the stream: a valid reply leads to the
        // framed one, otherwise the older one is tried.
        if (BthRequestConfiguration())
            return BthStartStream(BthCommand::StartFramedStream);
        return BthStartStream(BthCommand::StartOldStream);
    }
}

bool TProbaThread::Receive()
{
    if (PortKind != 3)
        return ComUsbReceive();
    if (StreamVariant == svOlder)
        return BthReceiveOlder();
    TFifo &replies = m_bthLink->Fifo();
    // The count is taken once, so bytes arriving during the copy wait for the next turn and the
    // loop always ends.
    const int32_t n = replies.Count();
    if (n > 0) {
        RestartDeadline();
        for (int32_t i = 0; i < n; ++i)
            ProbaDataFifo->Push(replies.Pop());
    }
    return m_clock.NowMs() < m_deadline;
}

void TProbaThread::Stop()
{
    Step("Отключение пробы");
    switch (PortKind) {
    case 1: ComDevice->StopStream(); break;
    case 2: UsbStopLiveTest(*UsbDevice); break;
    default: break; // the recorder stops streaming when the link closes
    }
}

void TProbaThread::Disconnect()
{
    Step("Отключение устройства");
    CloseRecorderLink(m_bthLink.get());
}

// ---- COM and USB ----------------------------------------------------------

bool TProbaThread::ComConnect()
{
    const int rc = ComOpenRecorder(*ComDevice, ComPortNumber);
    if (rc != 0) {
        ErrorText = ComConnectErrorText(rc, ComPortNumber);
        return false;
    }
    return true;
}

bool TProbaThread::BeginReceiving()
{
    // Leftovers are dropped before the deadline starts, so the first byte has the full 4 seconds
    // to arrive. The constant true lets the start methods return this call directly.
    ProbaDataFifo->Clear();
    Step("Прием данных пробы");
    RestartDeadline();
    return true;
}

bool TProbaThread::ComStart()
{
    Step("Запуск пробы");
    if (ComDevice->StartProbaStream() != 0) {
        ErrorText = TComVornDevice::GetErrorText(ComDevice->ResultCode);
        return false;
    }
    return BeginReceiving();
}

bool TProbaThread::UsbStart()
{
    Step("Запуск пробы");
    if (UsbDevice->SendCommand(UsbCommand::Make(UsbCommand::StartLiveTest)) != 0) {
        ErrorText = UsbDevice->ErrorText();
        return false;
    }
    uint8_t reply[2] = {0, 0};
    int got = 0;
    // The reply must repeat the command code, low byte first. Any other answer ends the test with
    // an empty error text.
    if (UsbDevice->Read(reply, 2, got) != 0 || got < 2 || (reply[0] | reply[1] << 8) != UsbCommand::StartLiveTest) {
        ErrorText.clear();
        return false;
    }
    return BeginReceiving();
}

bool TProbaThread::ComUsbReceive()
{
    uint32_t waiting = 0;
    const bool com = PortKind == 1;
    // Asking for the queue length first keeps the read to bytes that are already there. An error
    // here or in the read does not end the test by itself; only the silence deadline does.
    const int rc = com ? ComDevice->GetInQueue(waiting) : UsbDevice->GetInQueue(waiting);
    if (rc == 0 && waiting > 0) {
        uint8_t buffer[kChunk];
        const int n = int(std::min<uint32_t>(waiting, kChunk));
        int got = 0;
        const int read = com ? ComDevice->ReadBytes(buffer, n, got) : UsbDevice->Read(buffer, n, got);
        if (read == 0)
            MoveBytes(buffer, got);
    }
    return m_clock.NowMs() < m_deadline;
}

// ---- Bluetooth -------------------------------------------------------------

bool TProbaThread::BthConnect()
{
    if (!m_bthLink)
        return false;
    // The link makes three attempts and settles 1.5 s after the connection;
    // a failure leaves the link's text (no answer, or no connection made).
    const bool ok = m_bthLink->Connect(BthAddress, BthRadioStack, BthRegister != 0, BthPin);
    if (!ok) {
        ErrorText = m_bthLink->ErrorText();
        m_bthLink->BthDisconnect();
    }
    return ok;
}

// Calls take every 10 ms until it stops answering Waiting. True means result holds the outcome, Ok
// or Failed; false means the thread was asked to end and the link is already disconnected, so
// callers just return. take runs before the termination check, so an answer that is already there
// still counts.
bool TProbaThread::AwaitTake(const std::function<TBthTake()> &take, TBthTake &result)
{
    for (;;) {
        Turn();
        result = take();
        if (result != TBthTake::Waiting)
            return true;
        if (Terminated()) {
            m_bthLink->BthDisconnect();
            return false;
        }
        m_clock.SleepMs(kTurnMs);
    }
}

bool TProbaThread::BthRequestConfiguration()
{
    Step("Запрос конфигурации");
    TBthLink &link = *m_bthLink;
    link.DeadlineInclusive = false;
    QByteArray payload;
    for (int attempts = 0;;) {
        if (!link.BthSendRequest(BthCommand::ReadConfig))
            return false;
        // Lives outside the lambda so that a Waiting answer resumes at the same part on the next
        // poll: 0 header, 1 length, 2 payload.
        int stage = 0;
        const auto reply = [&] {
            for (;;) {
                const TBthTake t = stage == 0   ? link.BthTakeHeader()
                                   : stage == 1 ? link.BthTakeLength()
                                                : link.BthTakePayload(&payload);
                if (t != TBthTake::Ok || stage == 2)
                    return t;
                ++stage;
            }
        };
        TBthTake take = TBthTake::Waiting;
        if (!AwaitTake(reply, take))
            return false;
        // A complete payload of the wrong size counts as a failed attempt, just like no reply.
        if (take == TBthTake::Ok && payload.size() == BthConfigPayloadSize) {
            const auto *p = reinterpret_cast<const uint8_t *>(payload.constData());
            // Three signed 16-bit values, low byte first: the bytes FE FF give -2.
            for (int k = 0; k < 3; ++k)
                Configuration[k] = int16_t(p[2 * k] | p[2 * k + 1] << 8);
            return true;
        }
        if (++attempts >= kConfigAttempts)
            return false;
        // A short pause lets a late reply arrive; it is thrown away.
        const int64_t resume = m_clock.NowMs() + int64_t(BthTime) * 100;
        // Putting the pause through AwaitTake keeps events flowing and lets a termination request
        // cut it short.
        const auto paused = [&] { return m_clock.NowMs() > resume ? TBthTake::Ok : TBthTake::Waiting; };
        if (!AwaitTake(paused, take))
            return false;
        link.Fifo().Clear();
    }
}

bool TProbaThread::BthStartStream(uint8_t command)
{
    Step("Запуск пробы");
    TBthLink &link = *m_bthLink;
    link.DeadlineInclusive = true;
    for (int attempts = 0;;) {
        if (!link.BthSendRequest(command)) {
            link.BthDisconnect();
            return false;
        }
        TBthTake take = TBthTake::Waiting;
        if (!AwaitTake([&] { return link.BthTakeHeader(); }, take))
            return false;
        // The header alone confirms the start; whatever follows it is left to the receiving step.
        if (take == TBthTake::Ok)
            break;
        if (++attempts >= kStartAttempts) {
            link.BthDisconnect();
            return false;
        }
    }
    link.DeadlineInclusive = false;
    Step("Прием данных пробы");
    // Only the output buffer is emptied. Bytes waiting in link.Fifo() may already belong to the
    // stream and are left for Receive.
    ProbaDataFifo->Clear();
    // The framed stream flows unasked and is watched by the silence deadline. The older one is
    // polled block by block and ends on failed polls, so m_deadline serves there only as the pause
    // after a failure.
    if (command == BthCommand::StartFramedStream) {
        RestartDeadline();
        StreamVariant = svFramed;
    } else {
        m_pollStep = 0;
        m_pollFailures = 0;
        StreamVariant = svOlder;
    }
    return true;
}

// Makes one step of a poll per call, so the loop in RunMachine stays responsive. Step 0 sends the
// request, 1 to 3 take header, length and block, 10 counts a failure and 11 waits before the next
// request. A successful poll therefore needs at least four turns.
bool TProbaThread::BthReceiveOlder()
{
    TBthLink &link = *m_bthLink;
    TBthTake take = TBthTake::Waiting;
    switch (m_pollStep) {
    case 0:
        if (!link.BthSendRequest(BthCommand::PollOldStream))
            return false;
        m_pollStep = 1;
        return true;
    case 1: take = link.BthTakeHeader(); break;
    case 2: take = link.BthTakeLength(); break;
    case 3: {
        QByteArray block;
        take = link.BthTakePayload(&block);
        if (take == TBthTake::Ok) {
            const auto *p = reinterpret_cast<const uint8_t *>(block.constData());
            for (qsizetype i = 0; i < block.size(); ++i)
                ProbaDataFifo->Push(p[i]);
            m_pollFailures = 0;
            m_pollStep = 0;
            return true;
        }
        break;
    }
    case 10:
        ++m_pollFailures;
        m_deadline = m_clock.NowMs() + int64_t(BthTime) * 100;
        m_pollStep = 11;
        // The first three failures in a row are followed by a pause and a new poll; the fourth
        // returns false and ends receiving.
        return m_pollFailures < kOlderPollFailures;
    default:
        if (m_clock.NowMs() > m_deadline) {
            // Late bytes of the failed poll are dropped, so they cannot be taken for the header of
            // the next reply.
            link.Fifo().Clear();
            m_pollStep = 0;
        }
        return true;
    }
    // Waiting changes nothing, so the same part is tried again next turn. Step 3 returns above on
    // Ok, so this increment never goes past 3.
    if (take == TBthTake::Ok)
        ++m_pollStep;
    else if (take == TBthTake::Failed)
        m_pollStep = 10;
    return true;
}
