/*
 * Plays the recorder's end of a serial line on a pseudo-terminal, so that a program can talk to it
 * as to a real device. A worker thread polls the master side, adds what arrives to an inbox and
 * passes it to Handle, which takes off the requests it recognises and answers them through Send,
 * where faults scripted by reply number are applied. Busy, Owes and Delivered tell whether bytes
 * are still under way; HoldClock hands that question to the clock the tests drive. Asking Busy
 * also starts the thread, so a test must have its script ready by then.
 */
#include "BpRecorderSim.h"
#include "bplink/Rt22mParamsUnit.h"
#include "FastPortClock.h"
#include "Common/CodePage.h"
#include "Common/CrcUnit.h"
#include "bplink/BpRecorderWire.h"

#include <algorithm>
#include <poll.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Takes the element count for the byte count, so the elements must be one byte wide.
QByteArray Bytes(const auto &array)
{
    return QByteArray(reinterpret_cast<const char *>(array.data()), qsizetype(array.size()));
}

// Overwrites two bytes that must already exist; bits above the sixteenth are dropped. 1504
// (0x05E0) is stored as E0 05.
void PutLe16(QByteArray &b, qsizetype at, uint32_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void PutLe32(QByteArray &b, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

QByteArray Le32(uint32_t v)
{
    QByteArray b(4, '\0');
    PutLe32(b, 0, v);
    return b;
}

// The cast to uint8_t matters where char is signed: a byte of 0x80 would otherwise widen to
// 0xFFFFFF80 and spoil the bytes above it.
uint32_t GetLe32(const QByteArray &b, qsizetype at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
    return v;
}

// A packet of the older recorder: tag, top-bit mask, then bytes without their top bit.
QByteArray Kx40Packet(uint8_t tag, std::initializer_list<int> payload)
{
    // The first payload byte owns mask bit 0, so the mask has room for eight. The year 2024 splits
    // into 07 E8: E8 goes out as 68 and sets bit 1, which alone gives a mask of 0x02.
    QByteArray p;
    p.append(char(tag));
    p.append('\0');
    uint8_t mask = 0;
    int i = 0;
    for (int v : payload) {
        if (v & 0x80)
            mask |= uint8_t(1u << i);
        p.append(char(v & 0x7F));
        ++i;
    }
    p[1] = char(mask);
    return p;
}

} // namespace

// ---------------------------------------------------------------------------

BpRecorderSim::BpRecorderSim() = default;

BpRecorderSim::~BpRecorderSim()
{
    Stop();
}

// Const because Busy calls it. A second call does nothing while the thread is joinable; after Stop
// a new thread can be started. m_stop is cleared first, or the new loop would end at once.
void BpRecorderSim::Start() const
{
    const std::lock_guard<std::mutex> lock(m_threadMutex);
    if (m_thread.joinable())
        return;
    auto *self = const_cast<BpRecorderSim *>(this);
    self->m_stop = false;
    m_thread = std::thread([self] { self->Loop(); });
}

// The poll in Loop gives up after 5 ms, so a quiet thread soon sees the flag. Joining also matters
// because destroying a joinable std::thread terminates the process.
void BpRecorderSim::Stop()
{
    const std::lock_guard<std::mutex> lock(m_threadMutex);
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

// Means started and not yet joined; it stays true after a scripted disconnect, when the thread
// merely sleeps.
bool BpRecorderSim::Running() const
{
    const std::lock_guard<std::mutex> lock(m_threadMutex);
    return m_thread.joinable();
}

bool BpRecorderSim::Busy() const
{
    // The program looks at the line: whatever the test scripted is set by now.
    Start();
    // Asked with poll, not FIONREAD: the kernel hands bytes the program wrote
    // to the master side on a worker thread, and under load they sit there
    // for milliseconds that FIONREAD does not count; poll first waits for
    // that hand-over. The line is asked before the flags, because the thread
    // marks itself busy before it takes a request off the line.
    const int fd = m_dead ? -1 : m_pty.MasterFd();
    pollfd p{fd, POLLIN, 0};
    const bool requestWaiting = fd >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
    // m_holding covers the pauses of a trickled answer, when the line is quiet and the thread has
    // nothing in hand but more is to come.
    return requestWaiting || m_busy || m_holding;
}

// For a port that is null, closed or open on another device, the recorder's own work alone counts.
bool BpRecorderSim::Owes(const TSerialPort *port) const
{
    // Asked in the order the bytes travel (recorder, line, the port's reader
    // thread), each step taking them before the one before lets them go, so
    // no answer slips through between two questions.
    if (Busy())
        return true;
    // Bytes left on a line the program has closed are nobody's to wait for: a
    // search leaves the older recorder's first packet behind on purpose.
    if (!port || !port->IsOpen() || port->DevicePath() != SlavePath())
        return false;
    return m_pty.SlaveHasInput() || port->ReceiveInFlight();
}

// Leaves Busy out on purpose: Idle asks this while m_holding is set, so asking Busy here would
// hold back the next piece for good. Without a port from HoldClock the answer is yes, and pieces
// are not paced by the reader.
bool BpRecorderSim::Delivered() const
{
    return !m_port || (!m_pty.SlaveHasInput() && !m_port->ReceiveInFlight());
}

// Keeps plain pointers and captures both `this` and the port, so all three objects must live as
// long as the check can be called. A disconnected recorder owes nothing and no longer holds the
// clock.
void BpRecorderSim::HoldClock(FastPortClock &clock, const TSerialPort &port)
{
    m_clock = &clock;
    m_port = &port;
    clock.SetBusyCheck([this, &port] { return !m_dead && Owes(&port); });
}

void BpRecorderSim::Loop()
{
    // Lives across rounds, since a request may arrive split over several reads; Handle leaves an
    // unfinished one in it.
    QByteArray inbox;
    while (!m_stop) {
        if (m_dead || m_pty.MasterFd() < 0) {
            std::this_thread::sleep_for(2ms);
            continue;
        }
        // A quiet line times out after 5 ms, which is when Idle gets its turn and m_stop is looked
        // at again. A hang-up makes poll return at once, so without the pause below the loop would
        // spin.
        pollfd p{m_pty.MasterFd(), POLLIN, 0};
        const int r = ::poll(&p, 1, 5);
        if (r == 0)
            Idle();
        if (r <= 0)
            continue;
        if (!(p.revents & POLLIN)) {
            // The program has the port closed: nothing to hear until it opens again.
            std::this_thread::sleep_for(2ms);
            continue;
        }
        // Stays set until Handle has written its answers. A trickled answer sets m_holding before
        // this flag falls, so Busy sees no gap.
        m_busy = true;
        const QByteArray got = m_pty.ReadMaster(65536, 0ms);
        m_bytesIn += got.size();
        inbox += got;
        Handle(inbox);
        m_busy = false;
    }
}

void BpRecorderSim::Send(const QByteArray &reply)
{
    // Replies count from 0, one per Send call, and swallowed ones count too. In a first KX40
    // session with measurements, reply 0 is the answer to the query, 1 the mode packet and 2 the
    // first measurement.
    const int k = m_replies++;
    if (m_dead)
        return;
    if (faults.DisconnectAtReply == k) {
        m_dead = true;
        m_pty.CloseMaster();
        return;
    }
    // Unlike the other faults, this one lasts: every later reply is swallowed as well.
    if (faults.SilentFromReply >= 0 && k >= faults.SilentFromReply)
        return;
    QByteArray out = reply;
    if (faults.GarbleReply == k && !out.isEmpty()) {
        // A negative offset counts from the end, and the result is clamped into the reply: with 8
        // bytes, -1 hits byte 7 and -20 hits byte 0.
        const qsizetype at = std::clamp<qsizetype>(
            faults.GarbleOffset < 0 ? out.size() + faults.GarbleOffset : faults.GarbleOffset, 0, out.size() - 1);
        out[at] = char(~uint8_t(out[at]));
    }
    // Comes after the garbling, so a byte garbled in the second half is cut away with it. Foreign
    // bytes are added last and arrive whole.
    if (faults.TruncateReply == k)
        out.truncate(out.size() / 2);
    if (faults.ForeignBeforeReply == k)
        out.prepend(faults.ForeignBytes);
    // Counted before the write and taken back if it fails, so whoever has received the bytes finds
    // them in the total.
    m_bytesOut += out.size();
    if (!m_pty.WriteMaster(out))
        m_bytesOut -= out.size();
}

// ---- older recorder -----------------------------------------------------------

QByteArray Kx40RecorderSim::DefaultSteps(int seed)
{
    QByteArray b(BpWire::kKx40StepBlockLength, '\0');
    b[0] = char(1);
    // Seeds from 0 up give 10 to 14 steps. The pressure falls by 12 a step, to 34 at the
    // fourteenth, so it stays positive.
    const int steps = 10 + seed % 5;
    for (int i = 0; i < steps; ++i) {
        const int pressure = 190 - 12 * i;
        const int amplitude = 200 + ((seed * 37 + i * 53) % 700);
        // Four bytes a step, high byte first: with seed 0 the first step is 00 BE 00 C8, for 190
        // and 200. Byte 117 holds the step count, which leaves room for 29 steps before it.
        b[1 + 4 * i] = char(pressure >> 8);
        b[2 + 4 * i] = char(pressure & 0xFF);
        b[3 + 4 * i] = char(amplitude >> 8);
        b[4 + 4 * i] = char(amplitude & 0xFF);
    }
    b[117] = char(steps);
    return b;
}

QByteArray Kx40RecorderSim::StepBlock(int i) const
{
    // `i` may lie past the measurements when StepBlocksToSend asks for more blocks than there are;
    // those get default steps.
    QByteArray b = i < int(Measurements.size()) && !Measurements[size_t(i)].Steps.isEmpty()
                       ? Measurements[size_t(i)].Steps
                       : DefaultSteps(i);
    b.resize(BpWire::kKx40StepBlockLength);
    // A negative StepBlocksToSend means one block per measurement. The mark of the last block
    // replaces byte 0 even in steps a test supplied.
    const int count = StepBlocksToSend >= 0 ? StepBlocksToSend : int(Measurements.size());
    if (MarkLastBlock && i == count - 1)
        b[0] = char(BpWire::kKx40LastStepBlock);
    return b;
}

void Kx40RecorderSim::SendMeasurement(int i)
{
    // The three packets leave in one Send, so they share one reply number and a fault strikes them
    // as a unit.
    QByteArray all = MeasurementPackets(Measurements[size_t(i)]);
    if (WrongTagInMeasurement == i)
        all[8] = char(0x0C); // packet B's tag, after packet A's eight bytes
    Send(all);
}

QByteArray Kx40RecorderSim::MeasurementPackets(const Kx40SimMeasurement &m)
{
    // Words go high byte first. A Sad of 200 is 00 C8, sent as 00 48 with bit 1 of packet B's mask
    // set. The packets take 8, 8 and 5 bytes, 21 together.
    QByteArray all = Kx40Packet(BpWire::kKx40PacketA, {m.Year >> 8, m.Year & 0xFF, m.Month, m.Day, m.Hour, m.Minute});
    all += Kx40Packet(BpWire::kKx40PacketB,
                      {m.Sad >> 8, m.Sad & 0xFF, m.Mean >> 8, m.Mean & 0xFF, m.Dad >> 8, m.Dad & 0xFF});
    all += Kx40Packet(BpWire::kKx40PacketC, {m.Hr >> 8, m.Hr & 0xFF, m.Error});
    return all;
}

void Kx40RecorderSim::SendStepBlock(int i)
{
    QByteArray b = StepBlock(i);
    if (ShortStepBlock == i)
        b.truncate(60);
    Send(b);
}

void Kx40RecorderSim::Handle(QByteArray &inbox)
{
    const QByteArray query = Bytes(BpWire::kKx40Query);
    const int blocks = StepBlocksToSend >= 0 ? StepBlocksToSend : int(Measurements.size());
    // Sends one thing and then waits for its acknowledgement. A change of mode is announced first
    // and leaves m_next alone, so the measurement itself follows once the mode is acknowledged.
    auto sendNext = [this] {
        if (m_next >= int(Measurements.size())) {
            m_phase = Phase::Idle; // nothing more: the program hears silence
            return;
        }
        const int mode = Measurements[size_t(m_next)].Abpm ? 1 : 0;
        if (mode != m_lastMode) {
            m_lastMode = mode;
            // Byte 7 goes out as it is: 0x81 for hand-started measurements.
            QByteArray packet = Kx40Packet(BpWire::kKx40ModePacket, {0, 0, 0, 0, 0});
            packet.append(char(mode ? 0x01 : BpWire::kKx40ManualModeMarker));
            Send(packet);
            m_phase = Phase::WaitModeAck;
            return;
        }
        SendMeasurement(m_next);
        m_phase = Phase::WaitRecordAck;
    };
    while (!inbox.isEmpty()) {
        if (inbox.startsWith(query)) {
            inbox.remove(0, query.size());
            Send(Bytes(BpWire::kKx40Answer));
            // The second query of a session asks for the steps once the
            // measurements are through; any other query starts a new session
            // (a search probes the recorder and leaves it mid-way).
            if (m_phase != Phase::Idle || m_identified != 1) {
                m_identified = 1;
                m_next = 0;
                // -1 matches neither mode, so each session announces the mode before its first
                // measurement.
                m_lastMode = -1;
                sendNext();
            } else {
                m_phase = Phase::Steps;
                m_nextBlock = 0;
            }
            continue;
        }
        if (query.startsWith(inbox))
            return; // the rest of a query is still on its way
        if (inbox.size() < 4)
            return;
        // A code that is unknown or does not fit the phase is dropped without an answer.
        const QByteArray code = inbox.left(4);
        inbox.remove(0, 4);
        if (code == Bytes(BpWire::kKx40ModeAck) && m_phase == Phase::WaitModeAck) {
            SendMeasurement(m_next);
            m_phase = Phase::WaitRecordAck;
        } else if (code == Bytes(BpWire::kKx40RecordAck) && m_phase == Phase::WaitRecordAck) {
            // The acknowledgement is what moves on to the next measurement; until it comes,
            // nothing more is sent.
            ++m_next;
            sendNext();
        } else if (code == Bytes(BpWire::kKx40StepRequest) && m_phase == Phase::Steps) {
            Send(Bytes(BpWire::kKx40StepConfirm));
            if (blocks > 0)
                SendStepBlock(m_nextBlock++);
            // When streaming, the remaining blocks follow unasked; otherwise each further block
            // waits for its own request. A request past the last block meets silence.
            while (StreamSteps && m_nextBlock < blocks)
                SendStepBlock(m_nextBlock++);
        } else if (code == Bytes(BpWire::kKx40NextBlock) && m_phase == Phase::Steps) {
            if (m_nextBlock < blocks)
                SendStepBlock(m_nextBlock++);
        }
    }
}

// ---- newer recorder -----------------------------------------------------------

std::vector<Rt22mSimChannel> Rt22mRecorderSim::StandardChannels(int seconds, int seed)
{
    // The cast through uint16_t keeps negative samples in two's complement: -200 becomes 0xFF38,
    // stored as 38 FF.
    auto samples = [](int count, auto f) {
        QByteArray b(count * 2, '\0');
        for (int i = 0; i < count; ++i)
            PutLe16(b, i * 2, uint32_t(uint16_t(f(i))));
        return b;
    };
    std::vector<Rt22mSimChannel> c;
    // Twelve entries of four words, the third left at zero. The first word is multiplied by 128
    // before the division by 10 to keep precision: 200 gives 2560. The last word rises by 150 per
    // entry.
    QByteArray bell(8 * 12, '\0');
    for (int i = 0; i < 12; ++i) {
        PutLe16(bell, i * 8, uint32_t((200 + ((i * 7 + seed) % 12) * 40) * 128 / 10));
        PutLe16(bell, i * 8 + 2, uint32_t((180 - i * 10) * 128));
        PutLe16(bell, i * 8 + 6, uint32_t(i * 150));
    }
    c.push_back({1, 100, bell});
    // Two marks fall to each bell entry, 75 apart, so both tables span the same 1800 units. Their
    // sizes do not depend on `seconds`.
    QByteArray marks(4 * 24, '\0');
    for (int i = 0; i < 24; ++i) {
        PutLe16(marks, i * 4, uint32_t(i % 2 ? 2 : 1));
        PutLe16(marks, i * 4 + 2, uint32_t(i * 75));
    }
    c.push_back({2, 100, marks});
    // From here on a channel holds `seconds` times its rate in samples: 30 seconds at 250 make
    // 7500 samples, or 15000 bytes.
    c.push_back({3, 1, samples(seconds, [seed](int i) { return 2900 - i - seed % 7; })});
    for (uint32_t axis = 4; axis <= 6; ++axis)
        c.push_back({axis, 25, samples(seconds * 25, [axis, seed](int i) { return int(axis) * 100 - (i * 13 + seed) % 200; })});
    for (uint32_t lead = 7; lead <= 8; ++lead)
        c.push_back({lead, 250, samples(seconds * 250, [lead, seed](int i) { return ((i * int(lead) + seed) % 400) - 200; })});
    c.push_back({9, 100, samples(seconds * 100, [](int i) { return (180 - i / 30) * 128; })});
    c.push_back({10, 100, samples(seconds * 100, [seed](int i) { return ((i * 29 + seed) % 512) - 256; })});
    c.push_back({11, 500, samples(seconds * 500, [seed](int i) { return ((i * 17 + seed) % 2000) - 1000; })});
    return c;
}

QByteArray Rt22mRecorderSim::MakeBlock(const Rt22mSimMeasurement &m)
{
    // 1024 plus fifteen channel descriptors of 32 bytes each; the loop below stops at fifteen for
    // the same reason.
    constexpr qsizetype dataStart = 1504;
    qsizetype size = dataStart;
    for (const auto &c : m.Channels)
        size += c.Data.size();
    // Small measurements are padded up to the least block size. A BlockSize set by the test
    // overrides both and must still leave room for the header and the descriptors in use.
    size = std::max<qsizetype>(size, BpWire::kRt22mMinSlotBlock);
    if (m.BlockSize > 0)
        size = m.BlockSize;
    QByteArray b(size, '\0');
    const QDate d = m.When.date();
    const QTime t = m.When.time();
    PutLe16(b, 28, uint32_t(d.year()));
    b[30] = char(d.month());
    b[31] = char(d.day());
    b[32] = char(t.hour());
    b[33] = char(t.minute());
    b[34] = char(t.second());
    b[36] = char(m.Abpm);
    b[37] = char(m.Extraordinary);
    b[38] = char(m.Repeated);
    // The two casts keep a negative error code as a signed 16-bit value, so -1 is stored as FF FF.
    PutLe16(b, 40, uint32_t(uint16_t(int16_t(m.OscError))));
    PutLe16(b, 42, uint32_t(m.OscSad));
    PutLe16(b, 44, uint32_t(m.OscMean));
    PutLe16(b, 46, uint32_t(m.OscDad));
    PutLe16(b, 48, uint32_t(m.Hr));
    PutLe16(b, 52, uint32_t(uint16_t(int16_t(m.KorError))));
    PutLe16(b, 54, uint32_t(m.KorSad));
    PutLe16(b, 56, uint32_t(m.KorDad));
    PutLe16(b, 58, uint32_t(m.KorHr));
    b[61] = char(m.BatteryChanged);
    PutLe16(b, 64, uint32_t(m.BatteryBefore));
    PutLe16(b, 66, uint32_t(m.BatteryAfter));
    qsizetype at = dataStart;
    for (size_t i = 0; i < m.Channels.size() && i < 15; ++i) {
        const auto &c = m.Channels[i];
        const qsizetype slot = 1024 + qsizetype(i) * 32;
        PutLe32(b, slot, c.Kind);
        PutLe32(b, slot + 4, uint32_t(c.Data.size()));
        PutLe32(b, slot + 8, uint32_t(c.Rate));
        PutLe32(b, slot + 12, uint32_t(c.Data.size() / 2));
        // Offsets count from the start of the block. With the standard channels the first two hold
        // 96 bytes each, so the data lie at 1504, 1600 and 1696.
        PutLe32(b, slot + 20, uint32_t(at));
        // Data that would overrun a block made small on purpose are left out, while their
        // descriptor still gives the full length and offset.
        if (at + c.Data.size() <= b.size())
            std::copy(c.Data.begin(), c.Data.end(), b.begin() + at);
        at += c.Data.size();
    }
    return b;
}

// A plain acknowledgement is the four header bytes. A data reply adds the length, the data and a
// CRC-32 over both, so 8 data bytes make a frame of 20.
QByteArray Rt22mRecorderSim::ReplyFrame(uint8_t command, const QByteArray &data, bool dataReply)
{
    QByteArray out;
    out.append(char(BpWire::kRt22mAckMarker));
    out.append(char(command));
    out.append(2, '\0');
    if (dataReply) {
        const QByteArray body = Le32(uint32_t(data.size())) + data;
        out += body + Le32(Crc32(body));
    }
    return out;
}

void Rt22mRecorderSim::Reply(uint8_t command, const QByteArray &data, bool dataReply, int faultKind)
{
    QByteArray out = ReplyFrame(command, {}, false);
    if (dataReply) {
        QByteArray body = Le32(uint32_t(data.size())) + data;
        // Taken before any fault is applied, so garbled data no longer agree with it.
        uint32_t crc = Crc32(body);
        switch (faultKind) {
        case SlotFault::WrongCrc:
            crc ^= 0x00010000u;
            break;
        case SlotFault::CrcOverDataOnly:
            // The proper checksum also covers the length field, which this one leaves out.
            crc = Crc32(data);
            break;
        case SlotFault::ShortBlock:
            // The length field still promises all the data, but half of them arrive and no
            // checksum follows.
            body.truncate(4 + data.size() / 2);
            break;
        case SlotFault::OversizeLength:
            PutLe32(body, 0, 0x7FFFFFF0u);
            body.truncate(4 + std::min<qsizetype>(data.size(), 64));
            break;
        case SlotFault::Trickle:
            // The first 64 data bytes go now and the rest waits for Idle: of 200 bytes, 136 are
            // left and go out as 64, 64 and 8. The checksum is left off.
            m_trickle = body.mid(4 + 64);
            body.truncate(4 + 64);
            m_holding = true;
            break;
        case SlotFault::GarbleData:
            if (!data.isEmpty())
                body[4 + data.size() / 2] = char(~uint8_t(body[4 + data.size() / 2]));
            break;
        default:
            break;
        }
        out += body;
        if (faultKind != SlotFault::ShortBlock && faultKind != SlotFault::OversizeLength &&
            faultKind != SlotFault::Trickle)
            out += Le32(crc);
    }
    Send(out);
}

void Rt22mRecorderSim::Idle()
{
    // One second of the program's time per piece: well inside every step
    // time-out. The next piece waits until the port has the last one, or a
    // starved reader would see the clock run on past its time-out with
    // nothing arrived.
    if (m_trickle.isEmpty() || !Delivered())
        return;
    if (m_clock)
        m_clock->Advance(std::chrono::seconds(1));
    Send(m_trickle.left(64));
    m_trickle.remove(0, 64);
    // Falls after the last piece has been written, when the input waiting on the line keeps Owes
    // true in its place.
    m_holding = !m_trickle.isEmpty();
}

void Rt22mRecorderSim::Handle(QByteArray &inbox)
{
    m_trickle.clear(); // a new request ends any trickle
    m_holding = false;
    // Growing the list keeps the uses already counted, so faults can be added between requests.
    m_faultUses.resize(SlotFaults.size());
    while (inbox.size() >= BpWire::kRt22mFrameLength) {
        const QByteArray frame = inbox.left(BpWire::kRt22mFrameLength);
        // The checksum covers the first 14 bytes and follows them low byte first.
        const uint16_t crc = Crc16Ccitt(frame.constData(), 14);
        if (uint8_t(frame[14]) != (crc & 0xFF) || uint8_t(frame[15]) != (crc >> 8)) {
            inbox.remove(0, 1); // not a frame: look for one further on
            continue;
        }
        const uint8_t command = uint8_t(frame[0]);
        const bool textWrite = command == BpWire::kRt22mCmdWriteParam && Rt22mParams::IsTextParam(uint8_t(frame[1]));
        // The frame stays in the inbox and is parsed again once all 68 bytes, 64 of text and 4 of
        // CRC-32, are there.
        if (textWrite && inbox.size() < BpWire::kRt22mFrameLength + 68)
            return; // the text block follows
        inbox.remove(0, BpWire::kRt22mFrameLength);
        // The argument overlaps the parameter number: reading and writing parameters use byte 1
        // alone.
        const uint32_t arg = GetLe32(frame, 1);
        switch (command) {
        case BpWire::kRt22mCmdInfo: {
            const QString text = arg == BpWire::kRt22mInfoName       ? DeviceName
                                 : arg == BpWire::kRt22mInfoSerial   ? Serial
                                 : arg == BpWire::kRt22mInfoSoftware ? Software
                                                                     : Hardware;
            QByteArray data = CodePage::ToCp1251(text);
            // Forces the text to a set length, cutting it or filling it with 'x'; a negative
            // TextLength leaves it as it is.
            if (TextLength >= 0)
                data = data.leftJustified(TextLength, 'x', true);
            Reply(command, data, true, -1);
            break;
        }
        case BpWire::kRt22mCmdCounts: {
            // Both series are counted together, manual ones first in the reply. Blocks given in
            // RawSeries1 are not counted.
            uint32_t manual = 0, abpm = 0;
            for (const auto *series : {&Series1, &Series2})
                for (const auto &m : *series)
                    (m.Abpm ? abpm : manual)++;
            Reply(command, Le32(manual) + Le32(abpm), true, -1);
            break;
        }
        case BpWire::kRt22mCmdSlotSeries1:
        case BpWire::kRt22mCmdSlotSeries2: {
            const int series = command == BpWire::kRt22mCmdSlotSeries1 ? 1 : 2;
            QByteArray block;
            // Any raw block replaces the whole of Series1. A slot past the end gives an empty
            // block, which is still answered with length 0 and a checksum.
            if (series == 1 && !RawSeries1.empty()) {
                if (arg < RawSeries1.size())
                    block = RawSeries1[arg];
            } else {
                const auto &list = series == 1 ? Series1 : Series2;
                if (arg < list.size())
                    block = MakeBlock(list[arg]);
            }
            int fault = -1;
            // The first matching entry with uses left wins. With Times at 2 the first two requests
            // for the slot fail and the third is answered normally, unless another entry matches.
            for (size_t i = 0; i < SlotFaults.size(); ++i) {
                const SlotFault &f = SlotFaults[i];
                if (f.Series == series && f.Slot == int(arg) && m_faultUses[i] < f.Times) {
                    ++m_faultUses[i];
                    fault = f.What;
                    break;
                }
            }
            Reply(command, block, true, fault);
            break;
        }
        case BpWire::kRt22mCmdReadParam: {
            const int id = uint8_t(frame[1]);
            QByteArray v = Param(id);
            // Lengthens the value with zeros or shortens it, but not below nothing, so its length
            // differs from the parameter's width.
            if (LengthSkew != 0)
                v = v.leftJustified(std::max<qsizetype>(0, v.size() + LengthSkew), '\0', true);
            Reply(command, v, true, -1);
            break;
        }
        case BpWire::kRt22mCmdWriteParam: {
            const int id = uint8_t(frame[1]);
            // A value carried in the frame has bytes 2 to 13, twelve at most, before the checksum
            // begins.
            QByteArray v = frame.mid(2, std::max(0, std::min(12, Rt22mParams::ParamWidth(uint8_t(id)))));
            if (textWrite) {
                v = inbox.left(64);
                const bool crcOk = GetLe32(inbox, 64) == Crc32(v);
                // Taken off before the check is acted on, so a damaged block is not searched for
                // frames.
                inbox.remove(0, 68);
                if (!crcOk)
                    break; // a damaged block gets no acknowledgement
            }
            {
                std::lock_guard<std::mutex> lock(ParamsMutex);
                // The final write is acknowledged and listed in WrittenIds but stores no value.
                if (id != Rt22mParams::kFinal)
                    Params[id] = v;
                WrittenIds.push_back(id);
            }
            Reply(command, {}, false, -1);
            break;
        }
        default:
            Reply(command, {}, false, -1);
            break;
        }
    }
}

QByteArray Rt22mRecorderSim::Param(int id) const
{
    std::lock_guard<std::mutex> lock(ParamsMutex);
    const auto it = Params.find(id);
    const int width = Rt22mParams::ParamWidth(uint8_t(id));
    // A parameter not yet set reads as zeros. Stored values are padded or cut to the parameter's
    // width, so a 64-byte text block also comes back at that width.
    return it == Params.end() ? QByteArray(width, '\0') : it->second.leftJustified(width, '\0', true);
}
