/*
 * Talks to the recorder over the serial port, in two ways. Short exchanges go through
 * Rt22mExchange, which sends a 16-byte frame and hands the answer piece by piece to
 * TRt22mReplyParser; Rt22mRequest and IdentifyRt22m are built on it. Slot blocks go through
 * ReadOneSlot, which runs the same sequence of acknowledgement, length, data and CRC-32, but takes
 * the data in as it arrives and names the step that failed. ReadRt22mSlots drives it over both
 * series, with repeats. The loops ask ctx.BeginTurn() on each turn, and a refusal ends the
 * operation.
 */
#include "Rt22mProtocol.h"
#include "BpRecorderWire.h"
#include "Common/CodePage.h"
#include "Common/CrcUnit.h"

#include <algorithm>
#include <cstring>

using BpPoll::Wait;

namespace Rt22mProtocol {

// Puts the value together byte by byte, so the buffer needs no alignment and the host's byte order
// plays no part: 00 06 00 00 gives 1536. Each byte is widened to uint32_t before its shift, as a
// top byte of 0x80 or more would not fit a signed int.
uint32_t GetLeU32(const void *bytes)
{
    const auto *p = static_cast<const uint8_t *>(bytes);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLeU32(void *bytes, uint32_t value)
{
    auto *p = static_cast<uint8_t *>(bytes);
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

// Byte 0 is the command, bytes 1-13 the arguments, and the CRC-16 covers these 14 bytes. It is
// stored low byte first: a CRC of 0x1234 ends the frame with 34 12.
TFrame BuildRt22mFrame(uint8_t command, const TArgs &args)
{
    TFrame frame{};
    frame[0] = command;
    std::copy(args.begin(), args.end(), frame.begin() + 1);
    const uint16_t crc = Crc16Ccitt(frame.data(), 14);
    frame[14] = uint8_t(crc & 0xFF);
    frame[15] = uint8_t(crc >> 8);
    return frame;
}

// The nine bytes after the number stay zero, and they are part of what the frame's CRC covers.
TArgs ArgsU32(uint32_t value)
{
    TArgs args{};
    PutLeU32(args.data(), value);
    return args;
}

// The acknowledgement repeats the command, so a late answer to a different command does not match.
std::array<uint8_t, 4> ExpectedAck(uint8_t command)
{
    return {BpWire::kRt22mAckMarker, command, 0, 0};
}

TRt22mReplyParser::TRt22mReplyParser(uint8_t command, TReplyLimit limit)
    : m_command(command)
    , m_limit(limit)
{
}

// Only the data step has a variable size. It is entered with a length above zero, so the result is
// never 0.
int TRt22mReplyParser::Need() const
{
    return m_state == 3 ? int(m_length) : 4;
}

// States: 1 acknowledgement, 2 length, 3 data, 4 CRC-32, 0 finished. The caller must pass exactly
// Need() bytes, asked for anew before each call, since a step changes the size of the next one. A
// call after Done fails.
TRt22mReplyParser::Result TRt22mReplyParser::Feed(const uint8_t *bytes)
{
    switch (m_state) {
    case 1: {
        const auto ack = ExpectedAck(m_command);
        if (!std::equal(bytes, bytes + 4, ack.begin()))
            return Failed;
        m_state = 2;
        return More;
    }
    case 2:
        m_length = GetLeU32(bytes);
        // With a limit value of 4, an exact limit takes a length of 4 alone, while the other kind
        // takes 0 to 4. The check comes before the length is used as a size for reading.
        if (m_limit.Exact ? m_length != m_limit.Value : m_length > m_limit.Value)
            return Failed;
        // The length field stays at the head of the reply because the CRC-32 covers it too.
        m_reply = QByteArray(reinterpret_cast<const char *>(bytes), 4);
        // An empty reply has no data step; its checksum follows at once and covers just the four
        // length bytes.
        m_state = m_length > 0 ? 3 : 4;
        return More;
    case 3:
        m_reply.append(reinterpret_cast<const char *>(bytes), qsizetype(m_length));
        m_state = 4;
        return More;
    case 4:
        // On a mismatch the collected bytes are dropped, so Reply() cannot hand out data that
        // failed its check.
        if (GetLeU32(bytes) != Crc32(m_reply.constData(), int32_t(m_reply.size()))) {
            m_reply.clear();
            return Failed;
        }
        m_state = 0;
        return Done;
    default:
        return Failed;
    }
}

// Any way of failing, cancelling included, returns 0 and leaves `reply` empty. The caller can't
// tell a time-out from a refused answer.
int Rt22mExchange(TSerialPort &port, const TBpPollContext &ctx, uint8_t command, const TArgs &args,
                  TReplyLimit limit, std::chrono::milliseconds stepTimeout, QByteArray &reply)
{
    reply.clear();
    // The reply lands in a buffer of the dialog's size; no limit may pass it.
    if (limit.Value > uint32_t(BpWire::kRt22mReplyBufferSize - 4))
        return 0;
    const TFrame frame = BuildRt22mFrame(command, args);
    if (!BpPoll::WriteExactly(port, frame.data(), int(frame.size())))
        return 0;
    // The time-out is counted per step and starts once the request is written.
    auto deadline = BpPoll::Deadline(port, stepTimeout);
    TRt22mReplyParser parser(command, limit);
    QByteArray piece;
    for (;;) {
        if (!ctx.BeginTurn())
            return 0;
        const int need = parser.Need();
        const Wait w = BpPoll::QueuedAtLeast(port, need);
        if (w == Wait::Failed)
            return 0;
        if (w == Wait::Ready) {
            piece.resize(std::max(need, 1));
            if (need > 0 && !BpPoll::ReadExactly(port, piece.data(), need))
                return 0;
            const auto result = parser.Feed(reinterpret_cast<const uint8_t *>(piece.constData()));
            if (result == TRt22mReplyParser::Failed)
                return 0;
            if (result == TRt22mReplyParser::Done) {
                reply = parser.Reply();
                return 1;
            }
            // An accepted piece renews the deadline. A reply with data has four steps, so with a
            // step time-out of 2 seconds the whole wait can come to about 8.
            deadline = BpPoll::Deadline(port, stepTimeout);
        } else if (BpPoll::Passed(port, deadline)) {
            return 0;
        }
        BpPoll::EndTurn(port);
    }
}

// Skips the four length bytes and cuts the rest at its first zero; without a zero the whole data
// is the text. `text` is cleared first and so stays empty on failure.
int Rt22mRequest(TSerialPort &port, const TBpPollContext &ctx, uint32_t selector, QString &text,
                 std::chrono::milliseconds stepTimeout)
{
    text.clear();
    QByteArray reply;
    if (!Rt22mExchange(port, ctx, BpWire::kRt22mCmdInfo, ArgsU32(selector), {BpWire::kRt22mMaxTextLength, false},
                       stepTimeout, reply))
        return 0;
    const QByteArray data = reply.mid(4);
    const qsizetype zero = data.indexOf('\0');
    text = CodePage::FromCp1251(zero < 0 ? data : data.left(zero));
    return 1;
}

bool IsRt22mDeviceName(const QString &name)
{
    return name.toLower().contains(QStringLiteral("rt-22m"));
}

// A failed exchange and a device with another name both give 0.
int IdentifyRt22m(TSerialPort &port, const TBpPollContext &ctx, std::chrono::milliseconds stepTimeout)
{
    QString name;
    if (!Rt22mRequest(port, ctx, BpWire::kRt22mInfoName, name, stepTimeout))
        return 0;
    return IsRt22mDeviceName(name) ? 1 : 0;
}

namespace {

// One slot attempt. Returns 1 with the block (length field and data) read
// and checked, 0 with the failure text, -1 when cancelled.
int ReadOneSlot(TSerialPort &port, const TBpPollContext &ctx, uint8_t command, uint32_t slot, QByteArray &block,
                QByteArray &replyBuffer, QString &failure)
{
    using namespace std::chrono;
    // Repeating a slot sends the same frame again, as it depends on nothing but the command and
    // the slot number.
    const TFrame frame = BuildRt22mFrame(command, ArgsU32(slot));
    int moved = 0;
    if (port.Write(frame.data(), int(frame.size()), moved) != 0) {
        failure = QStringLiteral("Ошибка при передаче команды на устройство");
        return 0;
    }
    if (moved != int(frame.size())) {
        failure = QStringLiteral("Ошибка в записанном размере команды");
        return 0;
    }
    auto deadline = BpPoll::Deadline(port, kReadStepTimeout);
    TPortClock::time_point blockStart{};
    // States here: 3 acknowledgement, 4 length, 5 data, 6 checksum. The numbers in the port-state
    // error text count these steps from 1.
    int state = 3;
    uint32_t n = 0;
    block.clear();
    for (;;) {
        if (!ctx.BeginTurn())
            return -1;
        const int queued = BpPoll::Queued(port);
        if (queued < 0) {
            const int step = state == 3 ? 1 : state == 4 ? 2 : state == 5 ? 3 : 4;
            failure = QStringLiteral("Ошибка при чтении состояния порта (%1)").arg(step);
            return 0;
        }
        // However steadily a block trickles in, it has a total time limit.
        if (state == 5 && BpPoll::Passed(port, blockStart + kSlotTotalLimit)) {
            failure = QStringLiteral("Таймаут ожидания блока данных");
            return 0;
        }
        // Data is taken from the first byte that arrives; the other steps wait until their four
        // bytes are all queued.
        const int need = state == 5 ? 1 : 4;
        if (queued < need) {
            if (BpPoll::Passed(port, deadline)) {
                failure = state == 3   ? QStringLiteral("Таймаут ожидания квитанции на команду")
                          : state == 4 ? QStringLiteral("Таймаут ожидания длинны блока")
                          : state == 5 ? QStringLiteral("Таймаут ожидания блока данных")
                                       : QStringLiteral("Таймаут ожидания контрольной суммы");
                return 0;
            }
            BpPoll::EndTurn(port);
            continue;
        }
        uint8_t four[4];
        // Reads a four-byte field and sets the failure text for a port error or a short read. It
        // relies on the queue check above having found the four bytes.
        auto readFour = [&](const char *error, const char *size) {
            const int r = port.Read(four, 4, moved);
            if (r != 0)
                failure = QString::fromUtf8(error);
            else if (moved != 4)
                failure = QString::fromUtf8(size);
            return r == 0 && moved == 4;
        };
        switch (state) {
        case 3: {
            if (!readFour("Ошибка при чтении квитанции на команду", "Ошибка в считанном размере квитанции"))
                return 0;
            const auto ack = ExpectedAck(command);
            if (!std::equal(four, four + 4, ack.begin())) {
                failure = QStringLiteral("Ошибка в принятой квитанции на команду");
                return 0;
            }
            state = 4;
            break;
        }
        case 4:
            if (!readFour("Ошибка при чтении длинны блока", "Ошибка в считанном размере длинны блока"))
                return 0;
            n = GetLeU32(four);
            // The length comes from the wire, so it is checked before memory is reserved by it and
            // before n + 4 is computed.
            if (n > BpWire::kRt22mMaxSlotBlock) {
                failure = QStringLiteral("Неверная длина блока данных");
                return 0;
            }
            block.reserve(qsizetype(n) + 4);
            block.append(reinterpret_cast<const char *>(four), 4);
            blockStart = port.Clock().Now();
            state = n > 0 ? 5 : 6;
            break;
        case 5: {
            // Never reads past the block, or the checksum would be taken for data. With n = 1536
            // and 1000 bytes held, 540 are missing; if 600 are queued and the buffer is large
            // enough, 540 are read and 60 wait for the next step.
            const uint32_t missing = n + 4 - uint32_t(block.size());
            const int k = int(std::min<uint32_t>({uint32_t(queued), missing, uint32_t(replyBuffer.size())}));
            const int r = port.Read(replyBuffer.data(), k, moved);
            if (r != 0) {
                failure = QStringLiteral("Ошибка при чтении блока данных");
                return 0;
            }
            if (moved != k) {
                failure = QStringLiteral("Ошибка в считанном размере блока данных");
                return 0;
            }
            block.append(replyBuffer.constData(), k);
            if (uint32_t(block.size()) == n + 4)
                state = 6;
            break;
        }
        case 6:
            if (!readFour("Ошибка при чтении контрольной суммы", "Ошибка в считанном размере контрольной суммы"))
                return 0;
            if (GetLeU32(four) != Crc32(block.constData(), int32_t(block.size()))) {
                failure = QStringLiteral("Ошибка при проверке контрольной суммы блока");
                return 0;
            }
            return 1;
        }
        // Any successful read, even of one data byte, starts the ten seconds again. That is why
        // the data step needs its total limit as well.
        deadline = BpPoll::Deadline(port, kReadStepTimeout);
        BpPoll::EndTurn(port);
    }
}

} // namespace

// `attempt` counts from 0, so the first try shows no mark and attempt 1 shows "(x2)".
QString SlotProgressText(int slotInSeries, int attempt)
{
    QString detail = QStringLiteral("слот ") + QString::number(slotInSeries);
    if (attempt > 0)
        detail += QStringLiteral(" (x") + QString::number(attempt + 1) + QStringLiteral(")");
    return detail;
}

// Appends to MeasurementList without clearing it, and blocks read before a failure or a cancel
// stay there. After a cancel `errorText` may be empty or hold the text of the last failed attempt.
int ReadRt22mSlots(TSerialPort &port, const TBpPollContext &ctx, QList<QByteArray> &MeasurementList,
                   QString &errorText, const std::function<void(const QString &, const QString &)> &status)
{
    errorText.clear();
    QByteArray replyBuffer(BpWire::kRt22mReplyBufferSize, '\0');
    QByteArray block;
    for (const uint8_t command : {BpWire::kRt22mCmdSlotSeries1, BpWire::kRt22mCmdSlotSeries2}) {
        uint32_t slot = 0;
        int attempt = 0;
        for (;;) {
            if (!ctx.BeginTurn())
                return 0;
            if (status)
                status(QStringLiteral("Считывание данных"), SlotProgressText(int(slot), attempt));
            // Bytes left over from a failed attempt would otherwise be read as the acknowledgement
            // of this one.
            port.Purge(true, true);
            QString failure;
            const int r = ReadOneSlot(port, ctx, command, slot, block, replyBuffer, failure);
            if (r < 0)
                return 0;
            if (r == 1) {
                // The block starts with its length field, which does not count as data. A valid
                // block without data marks the end of the series.
                const uint32_t n = uint32_t(block.size()) - 4;
                if (n == 0)
                    break; // the series has no more slots
                // A shorter block is left out of the list but is no error: the slot number still
                // moves on.
                if (n >= BpWire::kRt22mMinSlotBlock)
                    MeasurementList.append(block.mid(4));
                ++slot;
                attempt = 0;
                continue;
            }
            errorText = failure;
            port.Log(failure);
            // A slot gets four attempts with three pauses between them. The count starts anew with
            // the next slot, so failures spread over several slots do not add up.
            if (++attempt >= 4)
                return 0;
            // The same slot again, ten seconds later.
            const auto retryAt = BpPoll::Deadline(port, kReadStepTimeout);
            // The pause is spent in turns rather than one long sleep, so a cancel is noticed
            // during it.
            while (!BpPoll::Passed(port, retryAt)) {
                if (!ctx.BeginTurn())
                    return 0;
                BpPoll::EndTurn(port);
            }
        }
    }
    // Clears the text of an attempt that failed before a later one succeeded.
    errorText.clear();
    return 1;
}

} // namespace Rt22mProtocol
