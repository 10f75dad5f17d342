#include "EcgRecorderSims.h"

#include <QThread>

#include <poll.h>

#include <thread>

namespace {

class TCountingComPort : public TComBytePort
{
public:
    TCountingComPort(std::unique_ptr<TComBytePort> port, std::shared_ptr<TComHostCounts> counts, uint64_t sentBefore)
        : m_port(std::move(port)), m_counts(std::move(counts))
    {
        std::lock_guard<std::mutex> g(m_counts->Lock);
        m_counts->Port = m_port.get();
        m_counts->SentBefore = sentBefore;
    }
    ~TCountingComPort() override
    {
        std::lock_guard<std::mutex> g(m_counts->Lock);
        if (m_counts->Port == m_port.get())
            m_counts->Port = nullptr;
    }
    int Open(const QString &name) override { return m_port->Open(name); }
    bool IsOpen() const override { return m_port->IsOpen(); }
    void Close() override { m_port->Close(); }
    int Read(uint8_t *buffer, int count, int &received) override { return m_port->Read(buffer, count, received); }
    int Write(const uint8_t *data, int count, int &sent) override
    {
        const int r = m_port->Write(data, count, sent);
        m_counts->Written += uint64_t(std::max(sent, 0));
        return r;
    }
    bool TransmitImmediate(uint8_t c) override
    {
        const bool sent = m_port->TransmitImmediate(c);
        if (sent)
            ++m_counts->Written;
        return sent;
    }
    bool InQueue(uint32_t &count) override { return m_port->InQueue(count); }
    uint64_t BytesReceived() const override { return m_port->BytesReceived(); }

private:
    std::unique_ptr<TComBytePort> m_port;
    std::shared_ptr<TComHostCounts> m_counts;
};

} // namespace

TComRecorderSim::TComRecorderSim(QByteArray image, uint8_t recorderType) : Memory(std::move(image))
{
    Memory.Write(24, recorderType);
}

TComRecorderSim::~TComRecorderSim()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void TComRecorderSim::Start()
{
    m_thread = std::thread([this] { Run(); });
}

std::unique_ptr<TComBytePort> TComRecorderSim::MakePort(TPortClock *clock)
{
    return std::make_unique<TCountingComPort>(MakeSystemComPort(clock), m_host, m_bytesToHost.load());
}

bool TComRecorderSim::Busy() const
{
    // Counted, not asked of the line: bytes the host wrote reach the master
    // side only when the kernel gets round to passing them on.
    if (m_pty.MasterFd() < 0)
        return false;
    if (m_answering || m_bytesFromHost < m_host->Written.load())
        return true;
    std::lock_guard<std::mutex> g(m_host->Lock);
    return m_host->Port && m_bytesToHost - m_host->SentBefore > m_host->Port->BytesReceived();
}

void TComRecorderSim::HoldClock(FastPortClock &clock)
{
    clock.SetBusyCheck([this] { return Busy(); });
}

void TComRecorderSim::HostPaused()
{
    m_writtenAtPause = m_host->Written.load();
    ++HostPauses;
}

bool TComRecorderSim::WaitIdle(std::chrono::milliseconds limit) const
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (m_thread.joinable() && m_pty.MasterFd() >= 0) {
        if (!m_answering && m_bytesFromHost >= m_host->Written.load())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool TComRecorderSim::ReadByte(uint8_t &b, int timeoutMs)
{
    // Waits first and marks the command as owed before the byte leaves the
    // line, so Busy() never drops between the two.
    if (m_pty.MasterFd() < 0)
        return false;
    pollfd p{m_pty.MasterFd(), POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN))
        return false;
    m_answering = true;
    const QByteArray one = m_pty.ReadMaster(1, std::chrono::milliseconds(0));
    if (one.isEmpty())
        return false;
    ++m_bytesFromHost;
    b = uint8_t(one[0]);
    return true;
}

bool TComRecorderSim::ReadOwedByte(uint8_t &b)
{
    // The rest of a command always follows (the length once the echo is
    // seen), however long the host's thread takes: no real-time limit.
    while (!m_stop && m_pty.MasterFd() >= 0) {
        if (ReadByte(b, 20))
            return true;
    }
    return false;
}

bool TComRecorderSim::HostPausedAfter(uint64_t taken) const
{
    // Counted, not timed: the pause must have begun after the host wrote the
    // byte numbered `taken` (a pause before it is an earlier one, however
    // late this thread looks), and bytes written before the pause may still
    // be on their way through the kernel: they end once all are taken.
    const uint64_t atPause = m_writtenAtPause.load();
    return atPause >= taken && m_bytesFromHost >= atPause;
}

void TComRecorderSim::Send(const QByteArray &bytes)
{
    m_bytesToHost += uint64_t(bytes.size());
    m_pty.WriteMaster(bytes);
}

bool TComRecorderSim::FaultNow()
{
    return Fault != TSimFault::None && FaultCountdown-- <= 0;
}

void TComRecorderSim::Run()
{
    bool streaming = false;
    int streamAt = -1; // next byte of ProbaStream; −1: not streaming it
    while (!m_stop && m_pty.IsValid()) {
        m_answering = false;
        if (streaming && streamAt >= 0) {
            std::lock_guard<std::mutex> g(Lock);
            if (ProbaLoop && streamAt >= ProbaStream.size())
                streamAt = 0;
            if (streamAt < ProbaStream.size()) {
                Send(ProbaStream.mid(streamAt, ProbaChunk));
                streamAt += ProbaChunk;
            }
        }
        uint8_t lo = 0;
        if (!ReadByte(lo, streaming ? 2 : 20)) {
            QThread::usleep(500); // a closed line answers at once
            continue;
        }
        if (streaming && lo == 0) {
            // The host's stop characters come back to back and the host
            // pauses after the last of them: they end at that pause, not at
            // a quiet moment on the line (a loaded machine may hold the
            // host's thread between two of them for longer than any wait).
            const uint64_t first = m_bytesFromHost.load();
            {
                std::lock_guard<std::mutex> g(Lock);
                streaming = false;
                streamAt = -1;
                ++StopCharacters;
            }
            while (!m_stop && m_pty.MasterFd() >= 0 && !HostPausedAfter(first)) {
                uint8_t more = 0;
                if (!ReadByte(more, 10))
                    continue;
                if (more != 0)
                    break;
                std::lock_guard<std::mutex> g(Lock);
                ++StopCharacters;
            }
            continue;
        }
        uint8_t hi = 0, op = 0;
        if (!ReadOwedByte(hi) || !ReadOwedByte(op))
            continue;
        std::lock_guard<std::mutex> g(Lock);
        const uint16_t address = uint16_t(lo | hi << 8);
        Commands.emplace_back(address, op);
        const bool fault = FaultNow();
        if (fault && Fault == TSimFault::Silence)
            continue;
        if (fault && Fault == TSimFault::Disconnect) {
            m_pty.CloseMaster();
            m_answering = false;
            return;
        }
        uint8_t echo = LongLengthMode ? uint8_t(op ^ 0xFF) : op;
        if (fault && Fault == TSimFault::Garble)
            echo = uint8_t(op ^ 0x5A);
        Send(QByteArray(1, char(echo)));
        if (fault && Fault == TSimFault::Garble)
            continue;
        if (op == 0x10) {
            // No length field: the data end where the host pauses. The
            // host owes the data, not this recorder: the clock may run.
            m_answering = false;
            const uint64_t commandEnd = m_bytesFromHost.load();
            uint8_t b = 0;
            int at = 0;
            while (!m_stop && !HostPausedAfter(commandEnd)) {
                if (ReadByte(b, 1)) {
                    m_answering = false;
                    if (fault && Fault == TSimFault::BadCheck && at == 0)
                        b ^= 0x01;
                    Memory.Write(uint16_t(address + at++), b);
                }
            }
            continue;
        }
        uint8_t l0 = 0, l1 = 0;
        if (!ReadOwedByte(l0) || (LongLengthMode && !ReadOwedByte(l1)))
            continue;
        const int length = l0 | l1 << 8;
        const int count = length == 0 && !LongLengthMode ? 256 : length;
        if (op == 0x20) {
            QByteArray data = Memory.ReadRange(address, count);
            if (fault && Fault == TSimFault::Short)
                data.chop(data.size() / 2 + 1);
            Send(data);
        } else if (op == 0x80) {
            const uint8_t first = Memory.Read(address);
            if (first == 0xDB) {
                Memory.Bank = Memory.Read(uint16_t(address + 5)) >> 3;
                ++BankSwitches;
            } else if (first == 0x3A) {
                Memory.Bank = Memory.Read(uint16_t(address + 6)) >> 5;
                ++BankSwitches;
            } else if (address == 0x7000 || address == 0x1400) {
                streaming = true;
                if (ProbaStream.isEmpty())
                    Send(QByteArray(StreamBytes, '\x5A'));
                else
                    streamAt = 0;
            }
        }
    }
}
