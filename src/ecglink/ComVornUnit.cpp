/*
 * Speaks the recorder's memory-monitor protocol over a serial port. SendCommand opens each
 * exchange: address and operation go out, one echo byte comes back, and reads, writes and
 * executions are built on it. Longer ranges are cut into pieces, while bank switching and the live
 * stream load a small program with WriteVerified and then run it. ResultCode carries the outcome
 * from step to step. Open clears what is known of the recorder's addresses, so Identify must
 * succeed after it before SelectBank or StartProbaStream will touch the recorder.
 */
#include "ComVornUnit.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Recorder machine code, sent as data. The bank number goes into the byte
// the switch program ORs into the bank port (bits 3..7, or 5..7 for 0x97).
constexpr std::array<uint8_t, 12> kBankProgram12 = {0xDB, 0x02, 0xE6, 0x07, 0xF6, 0x00,
                                                    0xD3, 0x02, 0x2A, 0xF6, 0x7F, 0xE9};
// Index of the byte SelectBank replaces with bank * 8: bank 3 puts 0x18 there. The value is cut to
// eight bits, so bank 32 would come out as 0 again.
constexpr int kBankByte12 = 5;
constexpr std::array<uint8_t, 13> kBankProgram13 = {0x3A, 0x01, 0x08, 0xE6, 0x1F, 0xF6, 0x00,
                                                    0x32, 0x01, 0x08, 0xC3, 0x5A, 0x00};
// Here the byte becomes bank * 32: bank 3 gives 0x60, and bank 8 already wraps to 0, which leaves
// 0..7 as distinct banks.
constexpr int kBankByte13 = 6;

// Sent to recorder type 0x00 only, at the 0x7000 Identify sets for it. At 160 bytes it fits into a
// single write command.
constexpr std::array<uint8_t, 160> kStreamProgram160 = {
    0x2A, 0xF2, 0x7F, 0x22, 0x93, 0x70, 0xF3, 0x31, 0xE0, 0x7E, 0x3E, 0xC0, 0x30, 0x3E, 0x0B, 0x30,
    0xFB, 0x76, 0xFB, 0x76, 0xF3, 0x2A, 0xF2, 0x7F, 0xEB, 0x2A, 0x93, 0x70, 0xCD, 0x8D, 0x70, 0xC4,
    0x7E, 0x70, 0xFB, 0x20, 0x17, 0xDA, 0x14, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x17,
    0xDA, 0x14, 0x70, 0xC3, 0x00, 0x00, 0x3E, 0x08, 0xC3, 0x3B, 0x70, 0x3D, 0xC2, 0x38, 0x70, 0x3E,
    0x40, 0x30, 0x00, 0x00, 0x00, 0x5E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x0E, 0x08, 0x7B, 0x0F, 0x5F, 0xE6, 0x80, 0xF6, 0x40, 0x00, 0x00, 0x30, 0xC3, 0x5F, 0x70, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0xC2, 0x52, 0x70, 0xC3, 0x70, 0x70,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x3E, 0xC0, 0x30, 0x23, 0x05, 0xCA, 0x36, 0x70, 0xC9, 0x2A, 0x93,
    0x70, 0x06, 0x01, 0xCD, 0x36, 0x70, 0x2A, 0xF2, 0x7F, 0x22, 0x93, 0x70, 0xC9, 0x7A, 0xBC, 0xC0,
    0x7B, 0xBD, 0xC9, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// For the other recorder types, whose CodeAddress stays at 0x1400.
constexpr std::array<uint8_t, 142> kStreamProgram142 = {
    0xF3, 0x3E, 0xC0, 0x30, 0x3E, 0x0B, 0x30, 0xFB, 0x76, 0x76, 0x2A, 0x25, 0x10, 0x7D, 0x0F, 0xDA,
    0x0A, 0x14, 0xF3, 0x2A, 0x25, 0x10, 0xEB, 0x2A, 0x8C, 0x14, 0xCD, 0x86, 0x14, 0xC4, 0x79, 0x14,
    0xFB, 0x20, 0x17, 0xDA, 0x12, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x17, 0xDA, 0x12,
    0x14, 0xC3, 0x00, 0x00, 0x3E, 0x0A, 0xC3, 0x39, 0x14, 0x3D, 0xC2, 0x36, 0x14, 0x3E, 0x40, 0x30,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x5E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x0E, 0x08, 0x7B, 0x0F, 0x5F, 0xE6, 0x80, 0xF6, 0x40, 0x00, 0x00, 0x30, 0xC3, 0x5F, 0x14, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0xC2, 0x52, 0x14, 0xC3, 0x70, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x3E, 0xC0, 0x30, 0xC9, 0x2A, 0x25, 0x10, 0xCD, 0x34, 0x14, 0x2A,
    0x25, 0x10, 0x22, 0x8C, 0x14, 0xC9, 0x7A, 0xBC, 0xC0, 0x7B, 0xBD, 0xC9, 0xFF, 0xFF};

// With the port's limit of 200 ms + 2 ms per byte, a drain of this size on a quiet line gives up
// after 712 ms.
constexpr int kDrainSize = 256;
constexpr int kStopCharacters = 10;

} // namespace

// Takes over the port but only refers to the clock, which must outlive the device.
TComVornDevice::TComVornDevice(std::unique_ptr<TComBytePort> port, TLinkClock &clock)
    : m_port(std::move(port)), m_clock(clock)
{
}

int TComVornDevice::Open(const QString &portName)
{
    if (m_port->IsOpen())
        Close();
    // Another recorder may answer on this port now.
    BankSelectKnown = false;
    CodeAddressKnown = false;
    // The port's own codes (0, 200..205) are passed on unchanged. After 201..205 the port is still
    // open, so a failed Open still needs a Close.
    ResultCode = m_port->Open(portName);
    return ResultCode;
}

// Leaves ResultCode alone; Probe relies on this to return the outcome of its read after closing.
void TComVornDevice::Close()
{
    if (m_port->IsOpen())
        m_port->Close();
}

// Returns the port's stage code, not a ResultCode value, and leaves ResultCode as it was. A
// time-out returns 0 with a short count, so callers must test both.
int TComVornDevice::ReadBytes(uint8_t *buffer, int count, int &received)
{
    received = 0;
    if (!m_port->IsOpen())
        return 2;
    return m_port->Read(buffer, count, received);
}

int TComVornDevice::WriteBytes(const uint8_t *data, int count, int &sent)
{
    sent = 0;
    if (!m_port->IsOpen())
        return 2;
    return m_port->Write(data, count, sent);
}

int TComVornDevice::SendCommand()
{
    // The address goes low byte first: 0x7FE0 is sent as E0 7F.
    const uint8_t head[3] = {uint8_t(CommandAddress & 0xFF), uint8_t(CommandAddress >> 8), CommandOperation};
    int moved = 0;
    if (WriteBytes(head, 3, moved) != 0)
        return ResultCode = 103;
    if (moved < 3)
        return ResultCode = 105;
    uint8_t echo = 0;
    if (ReadBytes(&echo, 1, moved) != 0)
        return ResultCode = 102;
    if (moved < 1)
        return ResultCode = 101;
    // The echo also tells the length mode. A read (0x20) answered by 0x20 means one-byte lengths,
    // by 0xDF, its complement, two-byte lengths; anything else is a broken exchange. The mode is
    // set anew by each command.
    if (echo == CommandOperation)
        LongLengthMode = false;
    else if (echo == uint8_t(CommandOperation ^ 0xFF))
        LongLengthMode = true;
    else
        return ResultCode = 300;
    // A write sends no length field: its data bytes follow the echo directly.
    if (CommandOperation != ComMonitor::OpWrite) {
        const uint8_t field[2] = {uint8_t(CommandLength & 0xFF), uint8_t(CommandLength >> 8)};
        const int size = LongLengthMode ? 2 : 1;
        if (WriteBytes(field, size, moved) != 0)
            return ResultCode = 103;
        if (moved < size)
            return ResultCode = 105;
    }
    return ResultCode = 0;
}

// Valid only after SendCommand, whose echo decides the mode this depends on.
int TComVornDevice::TransferCount(uint16_t length) const
{
    return (length == 0 && !LongLengthMode) ? 256 : int(length);
}

int TComVornDevice::ReadMemory(uint16_t address, uint8_t *buffer, uint16_t length)
{
    CommandAddress = address;
    CommandOperation = ComMonitor::OpRead;
    CommandLength = length;
    if (SendCommand() != 0)
        return ResultCode;
    const int count = TransferCount(length);
    int got = 0;
    if (ReadBytes(buffer, count, got) != 0)
        return ResultCode = 102;
    return ResultCode = got < count ? 104 : 0;
}

int TComVornDevice::WriteMemory(uint16_t address, const uint8_t *data, uint16_t length)
{
    CommandAddress = address;
    CommandOperation = ComMonitor::OpWrite;
    CommandLength = length;
    if (SendCommand() != 0)
        return ResultCode;
    const int count = TransferCount(length);
    int sent = 0;
    if (WriteBytes(data, count, sent) != 0)
        return ResultCode = 103;
    if (sent < count)
        return ResultCode = 105;
    // The recorder stores the bytes slower than the line brings them.
    m_clock.SleepMs(2 * count + 50);
    return ResultCode = 0;
}

// Ranges go in pieces of at most 250 bytes; the first piece that fails ends
// the range with its code. Addresses wrap at 16 bits.
template <class F>
int TComVornDevice::InPieces(uint16_t address, uint16_t count, F &&piece)
{
    // 600 bytes go as 250, 250 and 100. A piece of 250 also fits the one-byte length field, so the
    // same split serves both length modes.
    for (int done = 0; done < count;) {
        const int n = std::min(ComMonitor::PieceSize, count - done);
        if (piece(uint16_t(address + done), done, uint16_t(n)) != 0)
            break;
        done += n;
    }
    return ResultCode;
}

int TComVornDevice::ReadBlock(uint16_t address, uint8_t *buffer, uint16_t count)
{
    return InPieces(address, count, [&](uint16_t at, int done, uint16_t n) { return ReadMemory(at, buffer + done, n); });
}

int TComVornDevice::WriteBlock(uint16_t address, const uint8_t *data, uint16_t count)
{
    return InPieces(address, count, [&](uint16_t at, int done, uint16_t n) { return WriteMemory(at, data + done, n); });
}

// Writes, waits, then reads the whole range back and compares it, so that a program is never run
// from a damaged copy. The first differing byte gives 305.
int TComVornDevice::WriteVerified(uint16_t address, const uint8_t *data, uint16_t count)
{
    WriteBlock(address, data, count);
    m_clock.SleepMs(100);
    if (ResultCode != 0)
        return ResultCode;
    std::vector<uint8_t> back(count);
    if (ReadBlock(address, back.data(), count) != 0)
        return ResultCode;
    for (int i = 0; i < count; ++i) {
        if (back[size_t(i)] != data[i])
            return ResultCode = 305;
    }
    return ResultCode;
}

int TComVornDevice::ExecuteAt(uint16_t address)
{
    CommandAddress = address;
    CommandOperation = ComMonitor::OpExecute;
    CommandLength = 0;
    // A result of 0 means the command was accepted; it says nothing about how the started code
    // fared.
    SendCommand();
    m_clock.SleepMs(100);
    return ResultCode;
}

int TComVornDevice::Identify()
{
    // Reset before the first exchange, so a failed identification leaves both addresses unknown.
    CodeAddress = 0x1400;
    BankSelectKnown = false;
    CodeAddressKnown = false;
    if (ReadMemory(ComMonitor::TypeAddress, &RecorderType, 1) != 0)
        return ResultCode;
    // A recorder that answers in long length mode names no addresses: the
    // bank-select address left from an earlier recorder is not its own, and
    // 0x1400 is not where a type 0x00 recorder's stream program can run.
    bool known = false;
    // Kept now because the extra read for type 0x00 below sets LongLengthMode again from its own
    // echo.
    const bool namesAddresses = !LongLengthMode;
    if (namesAddresses) {
        switch (RecorderType) {
        case 0x00:
            CodeAddress = 0x7000;
            BankSelectAddress = 0x7FE0;
            known = true;
            break;
        // The code address still counts as known, so the stream can start while SelectBank refuses
        // with 300.
        case 0x31: // no bank switching on this recorder
            break;
        default:
            BankSelectAddress = 0x1000;
            known = true;
            break;
        }
    }
    if (RecorderType == 0x00) {
        uint8_t scratch = 0;
        // The byte is dropped but the result counts: if this read fails, both addresses stay
        // unknown.
        ReadMemory(0x5FF0, &scratch, 1);
    }
    BankSelectKnown = known && ResultCode == 0;
    CodeAddressKnown = namesAddresses && ResultCode == 0;
    return ResultCode;
}

int TComVornDevice::Probe(const QString &portName)
{
    if (Open(portName) == 0) {
        // Clears bytes still waiting on the line, which SendCommand would otherwise take for its
        // echo.
        Purge();
        uint8_t scratch = 0;
        ReadMemory(ComMonitor::TypeAddress, &scratch, 1);
    }
    Close();
    return ResultCode;
}

int TComVornDevice::SelectBank(uint8_t bank)
{
    // Writing the switch program to an address this recorder did not name,
    // and running it there, overwrites and jumps into memory nobody chose.
    if (!BankSelectKnown)
        return ResultCode = 300;
    if (RecorderType == 0x23 || RecorderType == 0x00) {
        // A copy is patched, so the shared template keeps its zero byte for the next switch.
        auto program = kBankProgram12;
        program[kBankByte12] = uint8_t(bank * 8);
        if (WriteVerified(BankSelectAddress, program.data(), uint16_t(program.size())) != 0)
            return ResultCode;
    } else if (RecorderType == 0x97) {
        auto program = kBankProgram13;
        program[kBankByte13] = uint8_t(bank * 32);
        if (WriteVerified(BankSelectAddress, program.data(), uint16_t(program.size())) != 0)
            return ResultCode;
    }
    ExecuteAt(BankSelectAddress);
    m_clock.SleepMs(50);
    return ResultCode;
}

int TComVornDevice::StartProbaStream()
{
    // The stream program jumps within itself: loaded and run anywhere but
    // where this recorder expects it, it crashes the recorder.
    if (!CodeAddressKnown)
        return ResultCode = 300;
    if (RecorderType == 0x00)
        WriteVerified(CodeAddress, kStreamProgram160.data(), uint16_t(kStreamProgram160.size()));
    else
        WriteVerified(CodeAddress, kStreamProgram142.data(), uint16_t(kStreamProgram142.size()));
    // Runs the program only once it has been read back intact.
    if (ResultCode == 0)
        ExecuteAt(CodeAddress);
    return ResultCode;
}

void TComVornDevice::SendStopCharacters()
{
    // Immediate characters pass any queued output; the caller has made sure the port is open.
    for (int i = 0; i < kStopCharacters; ++i)
        m_port->TransmitImmediate(0);
    m_clock.SleepMs(100);
}

void TComVornDevice::StopStream()
{
    if (!m_port->IsOpen())
        return;
    // Stopping comes before draining, so the drain can collect what was still under way.
    SendStopCharacters();
    uint8_t drain[kDrainSize];
    int got = 0;
    ReadBytes(drain, kDrainSize, got);
}

void TComVornDevice::Purge()
{
    if (!m_port->IsOpen())
        return;
    uint8_t drain[kDrainSize];
    int got = 0;
    ReadBytes(drain, kDrainSize, got);
    // A full buffer means data kept coming, as from a running stream, so it is stopped and drained
    // again. A shorter count means the line fell quiet by itself.
    if (got == kDrainSize) {
        SendStopCharacters();
        ReadBytes(drain, kDrainSize, got);
    }
}

// Returns plain 0 or 1 without touching ResultCode; a closed port counts as failure with count 0.
int TComVornDevice::GetInQueue(uint32_t &count)
{
    count = 0;
    return m_port->IsOpen() && m_port->InQueue(count) ? 0 : 1;
}

// Takes ResultCode values only; the stage codes 1..4 of ReadBytes and WriteBytes would give the
// unknown-error text.
QString TComVornDevice::GetErrorText(int code)
{
    switch (code) {
    case 0: return QStringLiteral("Все нормально, ошибок нет");
    case 100: return QStringLiteral("Отсутствуют COM-порты в компьютере");
    case 101: return QStringLiteral("Не обнаружен носимый аппарат");
    case 102: return QStringLiteral("Ошибка при чтении из прибора");
    case 103: return QStringLiteral("Ошибка при записи в прибор");
    case 104: return QStringLiteral("Таймаут при чтении порта");
    case 105: return QStringLiteral("Таймаут при записи порта");
    case 200: return QStringLiteral("Невозможно открыть указанный порт");
    case 201: return QStringLiteral("Невозможно прочесть настройки порта");
    case 202: return QStringLiteral("Невозможно установить настройки порта");
    case 203: return QStringLiteral("Невозможно установить выходные линии порта");
    case 204: return QStringLiteral("Невозможно прочесть настройки таймаута порта");
    case 205: return QStringLiteral("Невозможно установить настройки таймаута порта");
    case 300: return QStringLiteral("Сбои при обмене с носимым аппаратом");
    case 301: return QStringLiteral("Не тестируется канал связи");
    case 302: return QStringLiteral("Сбой в памяти в носимом аппарате");
    case 303: return QStringLiteral("Прерывание обмена по требованию пользователя");
    case 304: return QStringLiteral("Прекратился обмен во время третьего теста ОЗУ");
    case 305: return QStringLiteral("Ошибки при записи программы в носимый аппарат");
    default: return QStringLiteral("Неизвестная ошибка");
    }
}
