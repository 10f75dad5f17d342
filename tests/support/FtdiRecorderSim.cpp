/*
 * Simulates a recorder behind an FTDI-style driver interface. WriteData takes eight-byte commands
 * and passes them to Answer, which builds a reply; Queue applies a configured fault and stamps the
 * reply with the time it falls due. QueueStatus moves due replies, and live stream bytes, into the
 * receive buffer that ReadData empties. A caller must therefore poll QueueStatus before ReadData
 * can return anything new.
 */
#include "EcgRecorderSims.h"

#include <algorithm>

namespace {

QByteArray Code(uint8_t command)
{
    return QByteArray(1, char(command)) + QByteArray(1, '\0');
}

} // namespace

TFtdiRecorderSim::TFtdiRecorderSim(QByteArray image, TLinkClock &clock) : Memory(std::move(image)), m_clock(clock) {}

bool TFtdiRecorderSim::DeviceCount(uint32_t &count)
{
    count = Devices;
    return true;
}

bool TFtdiRecorderSim::Description(int index, QByteArray &text)
{
    if (index != 0)
        return false;
    text = "VORN USB";
    return true;
}

bool TFtdiRecorderSim::OpenByIndex(int index)
{
    Open = index == 0 && Fault != TSimFault::Disconnect;
    return Open;
}

bool TFtdiRecorderSim::QueueStatus(uint32_t &received)
{
    if (!Open || (Fault == TSimFault::Disconnect && FaultCountdown <= 0))
        return false;
    const int64_t now = m_clock.NowMs();
    // The stable partition keeps replies in the order they were queued. They are appended before
    // any stream bytes of the same poll.
    auto due = std::stable_partition(m_pending.begin(), m_pending.end(),
                                     [now](const TPending &p) { return p.At <= now; });
    for (auto it = m_pending.begin(); it != due; ++it)
        m_rx += it->Bytes;
    m_pending.erase(m_pending.begin(), due);
    if (Streaming && ProbaStream.isEmpty()) {
        m_rx += QByteArray(64, '\x55');
    } else if (Streaming) {
        // The stream advances by polls, not by the clock. A 100-byte recording yields 64 bytes,
        // then 36, and then starts over if looping or yields nothing more.
        if (ProbaLoop && m_streamAt >= ProbaStream.size())
            m_streamAt = 0;
        m_rx += ProbaStream.mid(m_streamAt, 64);
        m_streamAt = std::min<qsizetype>(m_streamAt + 64, ProbaStream.size());
    }
    received = uint32_t(m_rx.size());
    return true;
}

bool TFtdiRecorderSim::ReadData(uint8_t *buffer, uint32_t count, uint32_t &got)
{
    if (!Open)
        return false;
    got = std::min<uint32_t>(count, uint32_t(m_rx.size()));
    std::copy_n(m_rx.constData(), got, buffer);
    m_rx.remove(0, got);
    return true;
}

bool TFtdiRecorderSim::WriteData(const uint8_t *data, uint32_t count, uint32_t &sent)
{
    if (!Open || (Fault == TSimFault::Disconnect && FaultCountdown <= 0))
        return false;
    sent = count;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(count));
    // A single zero byte ends the live stream and gets no reply. Other lengths than one zero or
    // eight bytes are accepted without effect.
    if (count == 1 && data[0] == 0) {
        Streaming = false;
        return true;
    }
    if (count == 8) {
        Commands.push_back(bytes);
        Answer(bytes);
    }
    return true;
}

void TFtdiRecorderSim::Queue(QByteArray reply)
{
    // The countdown drops with each reply, whether or not a fault follows: starting at 2, two
    // replies pass and the third is hit. A negative FaultTimes never runs out.
    const bool fault = FaultCountdown-- <= 0 && FaultTimes != 0;
    if (fault && FaultTimes > 0)
        --FaultTimes;
    if (fault) {
        switch (Fault) {
        case TSimFault::Silence:
            return;
        case TSimFault::Garble:
            reply[0] = char(reply[0] ^ 0x5A);
            break;
        case TSimFault::BadCheck:
            // Replies end in the command code and a zero, so the second-last byte is the closing
            // command code.
            reply[reply.size() - 2] = char(reply[reply.size() - 2] ^ 0x01);
            break;
        case TSimFault::Short:
            // Cuts a third off the end, at least one byte: a 20-byte name reply keeps 14.
            reply.chop(std::max<qsizetype>(1, reply.size() / 3));
            break;
        default:
            break;
        }
    }
    m_pending.push_back({m_clock.NowMs() + ReplyDelayMs, reply});
}

void TFtdiRecorderSim::Answer(const QByteArray &p)
{
    const auto u = [&](int i) { return uint8_t(p[i]); };
    const uint16_t address = uint16_t(u(1) | u(2) << 8);
    const uint16_t count = uint16_t(u(3) | u(4) << 8);
    switch (u(0)) {
    case 1: {
        QByteArray name = Name.left(16);
        name += QByteArray(16 - name.size(), ' ');
        Queue(Code(1) + name + Code(1));
        break;
    }
    case 2:
        // The bank changes even if a fault then swallows the reply.
        Memory.Bank = u(1);
        Queue(Code(2));
        break;
    case 4:
        Queue(Code(4) + Memory.ReadRange(address, count) + Code(4));
        break;
    case 7:
        Queue(Code(7));
        Streaming = true;
        m_streamAt = 0;
        break;
    case 8:
        // Here the count is in two-byte units, while command 4 counts single bytes.
        Queue(Code(8) + Memory.ReadRange(address, int(count) * 2) + Code(8));
        break;
    default:
        break;
    }
}
