/*
 * Speaks the older recorder's protocol as polling loops that take one small step per turn. Each
 * turn starts with BeginTurn, which can end the exchange, and closes with EndTurn. Steps wait
 * until enough bytes are queued and only then read them, against a deadline of one second that is
 * renewed as the exchange moves on. The measurement and step read-outs keep their place in a
 * numbered state, so buffers and flags must outlive a turn.
 */
#include "Kx40Protocol.h"
#include "BpRecorderWire.h"

using namespace std::chrono_literals;
using BpPoll::Wait;

namespace Kx40Protocol {

namespace {

constexpr auto kStepTimeout = 1s;

} // namespace

// Bit 0 of byte 1 belongs to byte 2, and so on up to bit 6 for byte 8, which is why no more than
// nine bytes are touched. With packet[1] = 0x05, bytes 2 and 4 get their top bit set and the
// others get it cleared. Bytes 0 and 1 stay as received.
void RestoreKx40HighBits(uint8_t *packet, int length)
{
    const int end = std::min(length, 9);
    for (int i = 2; i < end; ++i) {
        if (packet[1] & (1u << (i - 2)))
            packet[i] |= 0x80;
        else
            packet[i] &= 0x7F;
    }
}

int QueryKx40(TSerialPort &port, const TBpPollContext &ctx)
{
    if (!BpPoll::WriteExactly(port, BpWire::kKx40Query.data(), int(BpWire::kKx40Query.size())))
        return 0;
    const auto deadline = BpPoll::Deadline(port, kStepTimeout);
    for (;;) {
        if (!ctx.BeginTurn())
            return 0;
        // The queue is looked at before the deadline, so an answer that has arrived by the last
        // turn still counts.
        const Wait w = BpPoll::QueuedAtLeast(port, 6);
        if (w == Wait::Failed)
            return 0;
        if (w == Wait::Ready) {
            uint8_t answer[6];
            if (!BpPoll::ReadExactly(port, answer, 6))
                return 0;
            return std::equal(answer, answer + 6, BpWire::kKx40Answer.begin()) ? 1 : 0;
        }
        if (BpPoll::Passed(port, deadline))
            return 0;
        BpPoll::EndTurn(port);
    }
}

int ReadKx40Measurements(TSerialPort &port, const TBpPollContext &ctx, QList<QByteArray> &MeasurementList)
{
    // Kept outside the loop because the three packets of one record arrive over several turns.
    uint8_t a[8] = {}, b[8] = {}, c[5] = {};
    // The mode holds for the records that follow until another mode packet changes it; without
    // such a packet they are stored with 0.
    uint8_t abpm = 0;
    int state = 0;
    auto deadline = BpPoll::Deadline(port, kStepTimeout);
    auto renew = [&] { deadline = BpPoll::Deadline(port, kStepTimeout); };
    // 1 ready, 0 still waiting, -1 failed (query failed or, when `timeoutEnds`
    // is false, the deadline passed).
    auto waitFor = [&](int count) {
        const Wait w = BpPoll::QueuedAtLeast(port, count);
        if (w == Wait::Failed)
            return -1;
        if (w == Wait::Ready)
            return 1;
        if (BpPoll::Passed(port, deadline)) {
            port.Log(QStringLiteral("Таймаут"));
            return -2;
        }
        return 0;
    };
    for (;;) {
        if (!ctx.BeginTurn())
            return 0;
        switch (state) {
        case 0: {
            const int w = waitFor(8);
            // Silence is a normal end only here, between records. In states 3 and 5 the same
            // timeout means that a record broke off, and the read-out fails. A recorder that sends
            // nothing therefore gives success and adds no records.
            if (w == -2)
                return 1; // silence: the recorder has sent everything
            if (w < 0)
                return 0;
            if (w == 1)
                state = 1;
            break;
        }
        case 1:
            if (!BpPoll::ReadExactly(port, a, 8))
                return 0;
            renew();
            // Mode packets and the first packet of a record are both eight bytes long, so they are
            // told apart after reading, by their first byte.
            if (a[0] == BpWire::kKx40ModePacket)
                state = 2;
            else if (a[0] == BpWire::kKx40PacketA)
                state = 3;
            else
                return 0;
            break;
        case 2:
            abpm = a[7] == BpWire::kKx40ManualModeMarker ? 0 : 1;
            if (!BpPoll::WriteExactly(port, BpWire::kKx40ModeAck.data(), 4))
                return 0;
            renew();
            state = 0;
            break;
        case 3:
        case 5: {
            const int w = waitFor(state == 3 ? 8 : 5);
            if (w < 0)
                return 0;
            // State 3 moves on to 4 and state 5 to 6, the states that read what was waited for.
            if (w == 1)
                ++state;
            break;
        }
        case 4:
            if (!BpPoll::ReadExactly(port, b, 8))
                return 0;
            renew();
            if (b[0] != BpWire::kKx40PacketB)
                return 0;
            state = 5;
            break;
        case 6:
            if (!BpPoll::ReadExactly(port, c, 5))
                return 0;
            if (c[0] != BpWire::kKx40PacketC)
                return 0;
            state = 7;
            break;
        // The high bits go back only after the packets are complete. The record is then laid out
        // as the mode in byte 0, packet a in bytes 1 to 8, b in 9 to 16 and c in 17 to 21, 22
        // bytes in all.
        case 7: {
            RestoreKx40HighBits(a, 8);
            RestoreKx40HighBits(b, 8);
            RestoreKx40HighBits(c, 5);
            QByteArray record;
            record.reserve(BpWire::kKx40RecordLength);
            record.append(char(abpm));
            record.append(reinterpret_cast<const char *>(a), 8);
            record.append(reinterpret_cast<const char *>(b), 8);
            record.append(reinterpret_cast<const char *>(c), 5);
            MeasurementList.append(record);
            state = 8;
            break;
        }
        // The record is in the list before it is acknowledged, so a failed write here does not
        // lose it.
        case 8:
            if (!BpPoll::WriteExactly(port, BpWire::kKx40RecordAck.data(), 4))
                return 0;
            renew();
            state = 0;
            break;
        }
        BpPoll::EndTurn(port);
    }
}

// Whether blocks come on request or on their own is not known beforehand. The first block is
// followed by a second of listening, and what is queued then sets the mode for the rest of the
// read-out.
int ReadKx40Steps(TSerialPort &port, const TBpPollContext &ctx, QList<QByteArray> &StepList)
{
    enum Mode { Unknown, Command, Stream };
    {
        // Takes up to eight leftover bytes out of the input, since state 2 compares the next four
        // with the expected confirmation. The result does not matter, as an empty input is fine
        // too.
        uint8_t junk[8];
        int moved = 0;
        port.Read(junk, 8, moved);
    }
    Mode mode = Unknown;
    bool endFlag = false;
    int state = 0;
    auto deadline = BpPoll::Deadline(port, kStepTimeout);
    auto renew = [&] { deadline = BpPoll::Deadline(port, kStepTimeout); };
    QByteArray block(BpWire::kKx40StepBlockLength, '\0');
    for (;;) {
        if (!ctx.BeginTurn())
            return 0;
        port.Log(QStringLiteral("Case") + QString::number(state));
        switch (state) {
        case 0:
            if (!BpPoll::WriteExactly(port, BpWire::kKx40StepRequest.data(), 4))
                return 0;
            renew();
            state = 1;
            break;
        case 1: {
            const Wait w = BpPoll::QueuedAtLeast(port, 4);
            if (w == Wait::Failed)
                return 0;
            if (w == Wait::Ready) {
                state = 2;
            } else if (BpPoll::Passed(port, deadline)) {
                port.Log(QStringLiteral("Таймаут"));
                return 0;
            }
            break;
        }
        case 2: {
            uint8_t confirm[4];
            if (!BpPoll::ReadExactly(port, confirm, 4) ||
                !std::equal(confirm, confirm + 4, BpWire::kKx40StepConfirm.begin()))
                return 0;
            renew();
            state = 3;
            break;
        }
        case 3: {
            port.Log(mode == Unknown   ? QStringLiteral("ReadMode = Unk")
                     : mode == Command ? QStringLiteral("ReadMode = Cmd")
                                       : QStringLiteral("ReadMode = Stream"));
            const Wait w = BpPoll::QueuedAtLeast(port, BpWire::kKx40StepBlockLength);
            if (w == Wait::Failed)
                return 0;
            if (w == Wait::Ready) {
                state = 4;
            } else if (BpPoll::Passed(port, deadline)) {
                port.Log(QStringLiteral("Таймаут"));
                // Part of a block and then silence: the recorder broke off in
                // the middle of a block. Reading on would glue its rest to the
                // next block and pair the steps with the wrong measurements.
                if (BpPoll::Queued(port) != 0)
                    return 0;
                // A streaming recorder that falls silent has finished. Otherwise the first silence
                // sends one more request, and only a second silence ends the read-out. After a
                // block marked as last, endFlag is already set, so one silence is enough.
                if (mode == Stream || endFlag)
                    return 1;
                endFlag = true;
                state = 9;
            }
            break;
        }
        case 4:
            if (!BpPoll::ReadExactly(port, block.data(), BpWire::kKx40StepBlockLength))
                return 0;
            state = 5;
            break;
        case 5:
            // The marked block carries data like the others and is stored; the flag only changes
            // how the next silence is taken.
            if (uint8_t(block[0]) == BpWire::kKx40LastStepBlock)
                endFlag = true;
            StepList.append(block);
            block = QByteArray(BpWire::kKx40StepBlockLength, '\0');
            state = 6;
            break;
        case 6:
            if (mode == Unknown) {
                renew();
                state = 7;
            } else if (mode == Command) {
                state = 9;
            } else {
                renew();
                state = 3;
            }
            break;
        // Nothing is read or requested during this second, so bytes found afterwards were sent by
        // the recorder unasked.
        case 7:
            if (BpPoll::Passed(port, deadline))
                state = 8;
            break;
        case 8: {
            const int queued = BpPoll::Queued(port);
            if (queued < 0)
                return 0;
            if (queued > 0) {
                port.Log(QStringLiteral("ReadMode = Set Stream"));
                mode = Stream;
                // The listening used up the old deadline; without a new one, a block still
                // arriving could be taken for one that broke off.
                renew();
                state = 3;
            } else {
                port.Log(QStringLiteral("ReadMode = Set Cmd"));
                mode = Command;
                state = 9;
            }
            break;
        }
        case 9:
            if (!BpPoll::WriteExactly(port, BpWire::kKx40NextBlock.data(), 4))
                return 0;
            renew();
            state = 3;
            break;
        }
        BpPoll::EndTurn(port);
    }
}

} // namespace Kx40Protocol
