/*
 * Reads and writes the recorder's counts, clock and exam settings over a serial port, and converts
 * between their byte layouts and values or display lines. The operations that take a port name run
 * inside Session, which opens the port, makes sure the recorder answers and closes it again.
 * Within a session ReadParam and WriteParam move one parameter at a time. ProgramValues packs a
 * program and PutParamLines unpacks replies, so their byte offsets and the sizes in ParamWidth
 * must agree. Numbers go low byte first. Results are 1 for success and 0 for failure, with the
 * reason in the text argument.
 */
#include "Rt22mParamsUnit.h"
#include "BpRecorderWire.h"
#include "Rt22mProtocol.h"
#include "Common/CodePage.h"
#include "Common/CrcUnit.h"

#include <QPair>

#include <algorithm>

using namespace Rt22mProtocol;

namespace Rt22mParams {

namespace {

const QString kReadFailed = QStringLiteral("Ошибка считывания параметров регистратора");
const QString kWriteFailed = QStringLiteral("Ошибка записи параметров регистратора");

// Puts the id first and the value right after it, leaving the rest zero. ParamArgs(kAge, Le16(45))
// begins with the id, 0x2D, 0x00. A value too long for the array is cut without notice, which is
// why long texts travel as a separate block.
TArgs ParamArgs(uint8_t id, const QByteArray &value = {})
{
    TArgs args{};
    args[0] = id;
    for (int i = 0; i < value.size() && i + 1 < int(args.size()); ++i)
        args[size_t(i + 1)] = uint8_t(value[i]);
    return args;
}

// Keeps the low 16 bits, low byte first: 300 is 0x012C and becomes 2C 01.
QByteArray Le16(int value)
{
    QByteArray b(2, '\0');
    b[0] = char(value & 0xFF);
    b[1] = char((value >> 8) & 0xFF);
    return b;
}

int U16(const QByteArray &b, int at)
{
    // A value that ends too early reads as 0, so the callers need no length checks of their own.
    if (at + 1 >= b.size())
        return 0;
    // The casts to uint8_t matter: where char is signed, a byte such as 0xE9 would otherwise turn
    // negative and spoil the sum.
    return int(uint8_t(b[at])) | int(uint8_t(b[at + 1])) << 8;
}

int U8(const QByteArray &b, int at)
{
    return at < b.size() ? int(uint8_t(b[at])) : 0;
}

// Pads to two digits, so 7 and 5 give 07:05. The numbers are not checked and appear as the
// recorder sent them.
QString TimeText(int hour, int minute)
{
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

// Lays out six bytes: begin hour and minute, end hour and minute, interval code, zero. 10:00 to
// 10:00 with code 1 becomes 0A 00 0A 00 01 00.
QByteArray PlanTimes(const QTime &a, const QTime &b, int code)
{
    QByteArray v;
    v.append(char(a.hour())).append(char(a.minute())).append(char(b.hour())).append(char(b.minute()));
    // The double remainder brings a negative code into 0 to 6 as well: -1 gives 6, and 7 gives 0.
    v.append(char(((code % 7) + 7) % 7)).append('\0');
    return v;
}

// Switch, lower and upper threshold, two bytes each: 1, 80, 180 becomes 01 00 50 00 B4 00.
// PutParamLines reads them at offsets 0, 2 and 4.
QByteArray AlarmValue(int on, int low, int high)
{
    return Le16(on) + Le16(low) + Le16(high);
}

// Prepares the port and identifies the recorder, runs `body`, closes.
template <class Body>
int Session(TSerialPort &port, const QString &portName, const TBpPollContext &ctx, QString &text, Body body)
{
    // Clears the message of an earlier operation, so after success the text is empty unless body
    // sets one.
    text.clear();
    QString message;
    if (!OpenRecorderPort(port, portName, BpWire::kReadInputQueue, message)) {
        text = message;
        return 0;
    }
    // Leftover bytes must not be taken for the answer to the identification that follows.
    port.Purge(true, true);
    if (!IdentifyRt22m(port, ctx, kReadStepTimeout)) {
        port.Close();
        text = QStringLiteral("Регистратор РТ-22М не найден");
        return 0;
    }
    // Body reports its own failure through text and returns 0 instead of leaving in some other
    // way, so the port is closed on both outcomes.
    const int result = body();
    port.Close();
    return result;
}

} // namespace

// Gives the number of bytes to request for a parameter. The sizes match what ProgramValues writes
// and PutParamLines reads; ids not listed give 0.
int ParamWidth(uint8_t id)
{
    switch (id) {
    case kName: case kAddr: case kPhone: case kEmPhone:
        return kTextBlock;
    case kSex: case kAge: case kHeight: case kWeight: case kMeasMode: case kAlarmMode:
        return 2;
    case kClock: case kDayNight:
        return 8;
    case kSpec1: case kSpec2: case kAlarmSyst: case kAlarmDiast:
        return 6;
    default:
        return 0;
    }
}

// Selects the parameters whose value follows the command as a block of its own; WriteRt22mParams
// passes the answer on as asBlock.
bool IsTextParam(uint8_t id)
{
    return id == kName || id == kAddr || id == kPhone || id == kEmPhone;
}

// The position in this list is the interval code, both in the combo boxes and in the recorder's
// bytes. A change in the number of entries also needs a change of the 7 in the remainders of this
// file.
QStringList IntervalTexts()
{
    return {QStringLiteral("10 мин"), QStringLiteral("15 мин"), QStringLiteral("20 мин"), QStringLiteral("30 мин"),
            QStringLiteral("1 час"),  QStringLiteral("2 часа"), QStringLiteral("4 часа")};
}

QString IntervalText(int code)
{
    // The index always falls within 0 to 6, so an odd byte from the recorder cannot run past the
    // list; 255, for example, shows as entry 3.
    return IntervalTexts().at(((code % 7) + 7) % 7);
}

QByteArray TextBlock(const QString &text)
{
    // Cuts after the conversion, so the limit counts bytes. A text that fills the block has no
    // closing zero, and TextFromBlock allows for that.
    QByteArray b = CodePage::ToCp1251(text).left(kTextBlock);
    b.append(kTextBlock - b.size(), '\0');
    return b;
}

QString TextFromBlock(const QByteArray &block)
{
    const qsizetype zero = block.indexOf('\0');
    return CodePage::FromCp1251(zero < 0 ? block : block.left(zero));
}

// Eight bytes: year in two, then month, day, hour, minute, second and a zero. The year 2025 is
// 0x07E9 and starts the value with E9 07. The date and time are taken as they stand in the
// argument, without a change of time zone.
QByteArray ClockValue(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    QByteArray v = Le16(d.year());
    v.append(char(d.month())).append(char(d.day())).append(char(t.hour())).append(char(t.minute()));
    v.append(char(t.second())).append('\0');
    return v;
}

QDateTime ClockFromValue(const QByteArray &value)
{
    return TRt22mClock::FromValue(value).ToDateTime();
}

int ReadParam(TSerialPort &port, const TBpPollContext &ctx, uint8_t command, uint8_t id, QByteArray &out, int size)
{
    // Filled with zeros before the request, so after a failure the caller finds size zero bytes
    // rather than the value of the previous parameter.
    out = QByteArray(size, '\0');
    // Drops late bytes of an earlier exchange, which would otherwise be read as the start of this
    // reply.
    port.Purge(true, true);
    QByteArray reply;
    if (!Rt22mExchange(port, ctx, command, ParamArgs(id), {uint32_t(size), true}, kReadStepTimeout, reply))
        return 0;
    // The value starts after the first four bytes of the reply.
    out = reply.mid(4, size);
    return 1;
}

// Sends one parameter and waits for a four-byte answer. Short values travel inside the command
// frame; with asBlock the frame carries only the id, and the text block with its checksum follows.
// A failed send, a stop by the user, a timeout or a wrong answer all give 0, and nothing is sent
// again.
int WriteParam(TSerialPort &port, const TBpPollContext &ctx, uint8_t id, const QByteArray &data, bool asBlock)
{
    port.Purge(true, true);
    const TFrame frame = BuildRt22mFrame(BpWire::kRt22mCmdWriteParam, ParamArgs(id, asBlock ? QByteArray() : data));
    if (!BpPoll::WriteExactly(port, frame.data(), int(frame.size())))
        return 0;
    if (asBlock) {
        // Pads with zeros and also cuts, so exactly kTextBlock bytes go out whatever the caller
        // passed.
        const QByteArray block = data.leftJustified(kTextBlock, '\0', true);
        uint8_t crc[4];
        // The checksum covers the padding too, so it has to be taken from the finished block, not
        // from data.
        PutLeU32(crc, Crc32(block.constData(), int32_t(block.size())));
        if (!BpPoll::WriteExactly(port, block.constData(), int(block.size())) || !BpPoll::WriteExactly(port, crc, 4))
            return 0;
    }
    // Set after sending, so the time spent on transmitting the block does not shorten the wait for
    // the answer.
    const auto deadline = BpPoll::Deadline(port, kReadStepTimeout);
    TRt22mReplyParser parser(BpWire::kRt22mCmdWriteParam, {});
    for (;;) {
        // Asked on every turn, which lets the caller end the wait before the deadline.
        if (!ctx.BeginTurn())
            return 0;
        const BpPoll::Wait w = BpPoll::QueuedAtLeast(port, 4);
        if (w == BpPoll::Wait::Failed)
            return 0;
        if (w == BpPoll::Wait::Ready) {
            uint8_t ack[4];
            if (!BpPoll::ReadExactly(port, ack, 4))
                return 0;
            // An accepted answer leaves the parser at More. Any other result counts as a failed
            // write, without waiting for further bytes.
            return parser.Feed(ack) == TRt22mReplyParser::More ? 1 : 0;
        }
        // Checked after the queue, so an answer that is already there is still accepted when the
        // time has just run out.
        if (BpPoll::Passed(port, deadline))
            return 0;
        BpPoll::EndTurn(port);
    }
}

// Packs the program into id and value pairs in the order in which they are sent. The empty kFinal
// entry must stay last, after all the settings.
QList<QPair<uint8_t, QByteArray>> ProgramValues(const TRt22mProgram &p)
{
    // Bytes 3 and 7 stay zero. The form's defaults, 07:00 with code 3 and 22:00 with code 4,
    // become 07 00 03 00 16 00 04 00.
    QByteArray day(8, '\0');
    day[0] = char(p.DayBegin.hour());
    day[1] = char(p.DayBegin.minute());
    day[2] = char(((p.DayInt % 7) + 7) % 7);
    day[4] = char(p.NightBegin.hour());
    day[5] = char(p.NightBegin.minute());
    day[6] = char(((p.NightInt % 7) + 7) % 7);
    return {
        {kName, TextBlock(p.PatientName)},
        {kSex, Le16(p.PatientSex + 1)},
        {kAge, Le16(p.PatientAge)},
        {kHeight, Le16(p.PatientHeight)},
        {kWeight, Le16(p.PatientWeight)},
        {kAddr, TextBlock(p.PatientAddr)},
        {kPhone, TextBlock(p.PatientPhone)},
        {kEmPhone, TextBlock(p.PatientEmPhone)},
        {kMeasMode, Le16(p.MeasMode)},
        {kAlarmMode, Le16(p.AlarmMode)},
        {kDayNight, day},
        {kSpec1, PlanTimes(p.Spec1Begin, p.Spec1End, p.Spec1Int)},
        {kSpec2, PlanTimes(p.Spec2Begin, p.Spec2End, p.Spec2Int)},
        {kAlarmSyst, AlarmValue(p.AlarmSyst, p.ThresSystMin, p.ThresSystMax)},
        {kAlarmDiast, AlarmValue(p.AlarmDiast, p.ThresDiastMin, p.ThresDiastMax)},
        {kFinal, QByteArray()},
    };
}

int ReadRt22mCounts(TSerialPort &port, const QString &portName, const TBpPollContext &ctx, uint32_t &manual,
                    uint32_t &abpm, QString &text)
{
    // Zeroed first, so after any failure the caller sees no measurements rather than old counts.
    manual = abpm = 0;
    return Session(port, portName, ctx, text, [&] {
        QByteArray v;
        if (!ReadParam(port, ctx, BpWire::kRt22mCmdCounts, 0, v, 8)) {
            text = kReadFailed;
            return 0;
        }
        // Two 32-bit numbers, manual at offset 0 and abpm at offset 4, which is why eight bytes
        // were requested.
        manual = GetLeU32(v.constData());
        abpm = GetLeU32(v.constData() + 4);
        return 1;
    });
}

int ReadRt22mClock(TSerialPort &port, const QString &portName, const TBpPollContext &ctx, TRt22mClock &clock,
                   QString &text)
{
    clock = TRt22mClock{};
    return Session(port, portName, ctx, text, [&] {
        QByteArray v;
        if (!ReadParam(port, ctx, BpWire::kRt22mCmdReadParam, kClock, v, 8)) {
            text = kReadFailed;
            return 0;
        }
        // Keeps the fields even when they form no real date: reading still succeeds, Text can show
        // them, and ToDateTime gives an invalid value.
        clock = TRt22mClock::FromValue(v);
        return 1;
    });
}

int WriteRt22mClock(TSerialPort &port, const QString &portName, const TBpPollContext &ctx, const QDateTime &when,
                    QString &text)
{
    return Session(port, portName, ctx, text, [&] {
        // The eight clock bytes fit into the command frame, so no separate block is used.
        if (!WriteParam(port, ctx, kClock, ClockValue(when), false)) {
            text = kWriteFailed;
            return 0;
        }
        return 1;
    });
}

void PutParamLines(QStringList &list, uint8_t id, const QByteArray &v)
{
    while (list.size() < 28)
        list << QString();
    switch (id) {
    case kName: list[0] = TextFromBlock(v); break;
    case kAge: list[1] = QString::number(U16(v, 0)); break;
    case kSex: {
        // Only 1 and 2 are named; 0, and with it a value that came too short, shows as not
        // specified.
        const int sex = U16(v, 0);
        list[2] = sex == 1 ? QStringLiteral("Мужской") : sex == 2 ? QStringLiteral("Женский")
                                                                  : QStringLiteral("Не указано");
        break;
    }
    case kHeight: list[3] = QString::number(U16(v, 0)); break;
    case kWeight: list[4] = QString::number(U16(v, 0)); break;
    case kAddr: list[5] = TextFromBlock(v); break;
    case kPhone: list[6] = TextFromBlock(v); break;
    case kEmPhone: list[7] = TextFromBlock(v); break;
    case kMeasMode: {
        const int mode = U16(v, 0);
        // Every code other than 0 and 1 shows as adult.
        list[9] = mode == 0 ? QStringLiteral("Неонатальный") : mode == 1 ? QStringLiteral("Детский")
                                                                        : QStringLiteral("Взрослый");
        break;
    }
    case kAlarmMode: list[10] = U16(v, 0) ? QStringLiteral("Вкл") : QStringLiteral("Откл"); break;
    case kDayNight:
        list[11] = TimeText(U8(v, 0), U8(v, 1));
        list[12] = IntervalText(U8(v, 2));
        list[13] = TimeText(U8(v, 4), U8(v, 5));
        list[14] = IntervalText(U8(v, 6));
        break;
    case kSpec1:
    case kSpec2: {
        // The intervals take three lines each: 15 to 17 for the first, 18 to 20 for the second.
        const int at = id == kSpec1 ? 15 : 18;
        list[at] = TimeText(U8(v, 0), U8(v, 1));
        list[at + 1] = TimeText(U8(v, 2), U8(v, 3));
        list[at + 2] = IntervalText(U8(v, 4));
        break;
    }
    case kAlarmSyst:
    case kAlarmDiast: {
        const int at = id == kAlarmSyst ? 21 : 24;
        list[at] = U16(v, 0) ? QStringLiteral("Да") : QStringLiteral("Нет");
        list[at + 1] = QString::number(U16(v, 2));
        list[at + 2] = QString::number(U16(v, 4));
        break;
    }
    default:
        break;
    }
}

QString CountsLine(uint32_t manual, uint32_t abpm)
{
    // The sum is widened to 64 bits first, since two 32-bit counts may wrap around: 4294967295 and
    // 1 would otherwise show a total of 0.
    return QStringLiteral("Всего = %1 (Ручные = %2, СМАД = %3)").arg(quint64(manual) + abpm).arg(manual).arg(abpm);
}

int ReadRt22mParams(TSerialPort &port, const QString &portName, const TBpPollContext &ctx, QStringList &list,
                    QString &text)
{
    list.clear();
    // All lines exist before the port is opened, so even a failed session leaves a list the page
    // can show. Lines read before a failure keep their values.
    for (int i = 0; i < 28; ++i)
        list << QString();
    return Session(port, portName, ctx, text, [&] {
        QByteArray v;
        for (const uint8_t id : {kName, kSex, kAge, kHeight, kWeight, kAddr, kPhone, kEmPhone}) {
            if (!ReadParam(port, ctx, BpWire::kRt22mCmdReadParam, id, v, ParamWidth(id))) {
                text = kReadFailed;
                return 0;
            }
            PutParamLines(list, id, v);
        }
        if (!ReadParam(port, ctx, BpWire::kRt22mCmdCounts, 0, v, 8)) {
            text = kReadFailed;
            return 0;
        }
        const uint32_t manual = GetLeU32(v.constData()), abpm = GetLeU32(v.constData() + 4);
        // The counts come through their own command, so PutParamLines has no case for them and the
        // line is set directly.
        list[8] = CountsLine(manual, abpm);
        for (const uint8_t id : {kMeasMode, kAlarmMode, kDayNight, kSpec1, kSpec2, kAlarmSyst, kAlarmDiast}) {
            if (!ReadParam(port, ctx, BpWire::kRt22mCmdReadParam, id, v, ParamWidth(id))) {
                text = kReadFailed;
                return 0;
            }
            PutParamLines(list, id, v);
        }
        return 1;
    });
}

int WriteRt22mParams(TSerialPort &port, const QString &portName, const TBpPollContext &ctx,
                     const TRt22mProgram &program, QString &text)
{
    return Session(port, portName, ctx, text, [&] {
        // Stops at the first value that is not accepted. The values before it have already been
        // sent and are not taken back, and kFinal is then not sent.
        for (const auto &[id, value] : ProgramValues(program))
            if (!WriteParam(port, ctx, id, value, IsTextParam(id))) {
                text = kWriteFailed;
                return 0;
            }
        return 1;
    });
}

} // namespace Rt22mParams

TRt22mClock TRt22mClock::FromValue(const QByteArray &value)
{
    using namespace Rt22mParams;
    // Missing bytes read as 0, so a short value gives month 0 and ToDateTime returns no date. The
    // eighth byte is ignored.
    TRt22mClock c;
    c.Year = U16(value, 0);
    c.Month = U8(value, 2);
    c.Day = U8(value, 3);
    c.Hour = U8(value, 4);
    c.Minute = U8(value, 5);
    c.Second = U8(value, 6);
    return c;
}

TRt22mClock TRt22mClock::FromDateTime(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    // The values are matched to the members by position, so this order must follow their
    // declaration in the struct.
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

QDateTime TRt22mClock::ToDateTime() const
{
    // A clock that holds no real date and time reads as none, not as midnight.
    const QDate date(Year, Month, Day);
    const QTime time(Hour, Minute, Second);
    return date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
}

// Formats the raw fields without checking them: a clock with all fields zero gives 0000-00-00,
// 00:00:00, where ToDateTime would give an invalid value.
QString TRt22mClock::Text() const
{
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("%1-%2-%3, %4:%5:%6")
        .arg(Year, 4, 10, QLatin1Char('0'))
        .arg(two(Month), two(Day), two(Hour), two(Minute), two(Second));
}
