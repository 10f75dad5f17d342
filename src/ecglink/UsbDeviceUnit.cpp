/*
 * Talks to a recorder through an FTDI chip: TFtdiDevice loads the port, opens one device and moves
 * bytes under a time-out, and the free functions build on that to send packets and check replies.
 * LoadDriver comes first, then Open, then the exchanges; UnloadDriver closes the device before it
 * drops the port. The state keeps one rule: DeviceOpen implies LibraryLoaded, which implies a
 * non-null m_port, so methods test a flag instead of the pointer. Read and Write share
 * UntilDeadline, so a short transfer returns 0 with a smaller count and callers must compare
 * counts.
 */
#include "UsbDeviceUnit.h"

#include "Common/AppMessageBox.h"

#include <algorithm>
#include <vector>

namespace {

const QString kNoLibrary = QStringLiteral(
    "Работа с устройствами для USB-порта невозможна\n\nБиблиотека FTD2XX.dll не найдена\n"
    "Вероятно, драйвер для USB-устройств FTDI не установлен");

constexpr int kPollMs = 10;

// Reads exactly `count` bytes within the client's time-out.
bool ReadAll(TFtdiDevice &device, uint8_t *buffer, int count)
{
    int got = 0;
    return device.Read(buffer, count, got) == 0 && got == count;
}

// Both two-byte codes around a reply pass through here: the first byte must echo the command and
// the second must be 0.
bool ReadCode(TFtdiDevice &device, uint8_t command)
{
    uint8_t code[2];
    return ReadAll(device, code, 2) && code[0] == command && code[1] == 0;
}

} // namespace

QString UsbDeviceUnavailableText()
{
    return QStringLiteral("USB-устройство не найдено или нет прав доступа к нему");
}

TFtdiDevice::TFtdiDevice(QWidget *owner, TFtdiPortFactory factory, TLinkClock &clock)
    : OwnerForm(owner), m_factory(std::move(factory)), m_clock(clock)
{
}

TFtdiDevice::~TFtdiDevice()
{
    UnloadDriver();
}

bool TFtdiDevice::LoadDriver(int timeout)
{
    // When the library is already loaded the argument is ignored; use SetTimeout to change the
    // time-out then.
    if (LibraryLoaded)
        return true;
    m_port = m_factory ? m_factory() : nullptr;
    if (!m_port) {
        AppMessageBox::Show(OwnerForm, kNoLibrary, QStringLiteral("Ошибка"), AppMessageBox::IconWarning);
        return false;
    }
    LibraryLoaded = true;
    Timeout = timeout;
    return true;
}

void TFtdiDevice::UnloadDriver()
{
    // The device has to be closed while m_port still exists, since Close calls through it.
    Close();
    m_port.reset();
    LibraryLoaded = false;
}

int TFtdiDevice::SetTimeout(int timeout)
{
    // The old value is handed back so that a caller can restore it after a temporary change.
    const int old = Timeout;
    Timeout = timeout;
    return old;
}

bool TFtdiDevice::GetDeviceCount(uint32_t &count)
{
    return LibraryLoaded && m_port->DeviceCount(count);
}

bool TFtdiDevice::GetDeviceDescription(int index, QString &text)
{
    QByteArray raw;
    if (!LibraryLoaded || !m_port->Description(index, raw))
        return false;
    text = QString::fromLatin1(raw);
    return true;
}

bool TFtdiDevice::Open(int index)
{
    if (!LibraryLoaded)
        return false;
    Close();
    if (!m_port->OpenByIndex(index))
        return false;
    // Set before Purge, which returns at once while DeviceOpen is false.
    DeviceOpen = true;
    m_port->Reset();
    m_port->SetTimeouts(200, 200);
    m_port->SetLatencyTimer(20);
    m_port->SetTransferSize(0x4000, 0);
    Purge();
    return true;
}

void TFtdiDevice::Close()
{
    if (DeviceOpen)
        m_port->CloseDevice();
    DeviceOpen = false;
}

// One Read or Write call: turns of `step` (which moves what it can and
// reports how much) 10 ms apart until all is moved or the time-out passed.
template <class Step>
int TFtdiDevice::UntilDeadline(int count, int &moved, Step &&step)
{
    moved = 0;
    if (!DeviceOpen)
        return -1;
    // Timeout is in tenths of a second, so 5 gives a deadline 500 ms from now.
    const int64_t deadline = m_clock.NowMs() + int64_t(Timeout) * 100;
    int rest = std::max(count, 0);
    while (rest > 0) {
        uint32_t done = 0;
        if (const int failed = step(moved, uint32_t(rest), done))
            return failed;
        // A step that reports more than was asked is cut to `rest`, so `rest` cannot go below zero
        // and `moved` cannot pass `count`.
        done = std::min<uint32_t>(done, uint32_t(rest));
        moved += int(done);
        rest -= int(done);
        // The clock is looked at after the step, so one attempt is made even with a time-out of 0.
        // With 20 bytes wanted and 12 moved in the first turn, `rest` is 8 and the next step
        // starts at offset 12.
        if (rest == 0 || m_clock.NowMs() > deadline)
            break;
        m_clock.SleepMs(kPollMs);
    }
    return 0;
}

int TFtdiDevice::Read(uint8_t *buffer, int count, int &received)
{
    return UntilDeadline(count, received, [&](int at, uint32_t rest, uint32_t &got) {
        uint32_t waiting = 0;
        if (!m_port->QueueStatus(waiting))
            return 1;
        // Asks for no more than is queued, so the request need not wait for bytes still to come.
        // With nothing queued `got` stays 0 and the turn counts as empty, not failed.
        if (waiting > 0 && !m_port->ReadData(buffer + at, std::min(rest, waiting), got))
            return 2;
        return 0;
    });
}

int TFtdiDevice::Write(const uint8_t *data, int count, int &sent)
{
    return UntilDeadline(count, sent, [&](int at, uint32_t rest, uint32_t &done) {
        return m_port->WriteData(data + at, rest, done) ? 0 : 1;
    });
}

int TFtdiDevice::SendCommand(const TUsbCommand &packet)
{
    int sent = 0;
    const int r = Write(packet.data(), int(packet.size()), sent);
    if (r < 0)
        return -1;
    if (r != 0) {
        m_errorText = QStringLiteral("Ошибка при отправке команды (USB err: %1)").arg(r);
        return 1;
    }
    // Five of the eight bytes out at the deadline ends here with 2. The text is not cleared by a
    // later success, so it is meaningful only right after a result of 1 or 2.
    if (sent < int(packet.size())) {
        m_errorText = QStringLiteral("Таймаут при отправке команды");
        return 2;
    }
    return 0;
}

void TFtdiDevice::Purge()
{
    if (!DeviceOpen)
        return;
    uint8_t drain[256];
    int got = 0;
    // On a quiet line this Read runs its whole time-out, which Open therefore takes as well.
    Read(drain, 256, got);
    // A completely filled buffer is taken as a stream still running: the stop byte goes out and
    // one more buffer is drained.
    if (got == 256) {
        const uint8_t stop = 0;
        int sent = 0;
        Write(&stop, 1, sent);
        Read(drain, 256, got);
    }
}

int TFtdiDevice::GetInQueue(uint32_t &count)
{
    count = 0;
    if (!DeviceOpen || !m_port->QueueStatus(count))
        return 1;
    return 0;
}

TUsbCommand UsbCommand::Make(uint8_t command, uint16_t address, uint16_t count)
{
    // The unused tail stays zero. Address 0x1234 with count 0x0100 gives the command, then 34 12
    // 00 01 in hex, then three zero bytes.
    TUsbCommand p{};
    p[0] = command;
    p[1] = uint8_t(address & 0xFF);
    p[2] = uint8_t(address >> 8);
    p[3] = uint8_t(count & 0xFF);
    p[4] = uint8_t(count >> 8);
    return p;
}

TUsbCommand UsbCommand::MakeSelectBank(uint8_t bank)
{
    TUsbCommand p{};
    p[0] = SelectBank;
    p[1] = bank;
    return p;
}

bool ParseUsbIdentifyReply(const uint8_t *reply, int size, QString &name)
{
    if (size < UsbIdentifyReplySize)
        return false;
    // The recorders' own test of the two codes, kept as they answer it.
    if (!((reply[0] == 1 || reply[1] == 0) && (reply[18] == 1 || reply[19] == 0)))
        return false;
    QByteArray raw;
    for (int i = 2; i < 18 && reply[i] != 0; ++i)
        raw.append(reply[i] == '_' ? ' ' : char(reply[i]));
    name = QString::fromLatin1(raw).trimmed();
    return true;
}

bool IdentifyUsbRecorder(TFtdiDevice &device, QString &name)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            uint8_t drain[128];
            int got = 0;
            // Takes what arrived late from the short first reply, so it is not read as the start
            // of the second one.
            device.Read(drain, sizeof drain, got);
        }
        if (device.SendCommand(UsbCommand::Make(UsbCommand::Identify)) != 0)
            return false;
        uint8_t reply[UsbIdentifyReplySize];
        int got = 0;
        if (device.Read(reply, UsbIdentifyReplySize, got) != 0)
            return false;
        // Only a short reply leads to another try; a full reply with wrong codes or another name
        // ends the search at once, with `name` untouched.
        if (got < UsbIdentifyReplySize) {
            device.Clock().SleepMs(100);
            continue;
        }
        QString parsed;
        if (!ParseUsbIdentifyReply(reply, got, parsed) || !parsed.contains(QLatin1String("VORN")))
            return false;
        name = parsed;
        return true;
    }
    return false;
}

bool UsbReadMemory(TFtdiDevice &device, uint16_t address, uint8_t *buffer, uint16_t count)
{
    if (device.SendCommand(UsbCommand::Make(UsbCommand::ReadMemory, address, count)) != 0)
        return false;
    // The order of the three reads is the order of the bytes on the line. A failure partway leaves
    // the rest unread and may leave `buffer` partly filled.
    return ReadCode(device, UsbCommand::ReadMemory) && ReadAll(device, buffer, count)
           && ReadCode(device, UsbCommand::ReadMemory);
}

bool UsbSelectBank(TFtdiDevice &device, uint8_t bank)
{
    return device.SendCommand(UsbCommand::MakeSelectBank(bank)) == 0 && ReadCode(device, UsbCommand::SelectBank);
}

bool UsbReadBlock(TFtdiDevice &device, uint16_t address, uint8_t *buffer, uint16_t count)
{
    // Rounds up in int: 5 bytes become 3 words, and 65535 becomes 32768, which still fits the
    // packet's 16-bit count.
    const int words = (int(count) + 1) / 2;
    if (device.SendCommand(UsbCommand::Make(UsbCommand::ReadBlock, address, uint16_t(words))) != 0)
        return false;
    std::vector<uint8_t> block(size_t(words) * 2);
    if (!ReadCode(device, UsbCommand::ReadBlock) || !ReadAll(device, block.data(), int(block.size()))
        || !ReadCode(device, UsbCommand::ReadBlock))
        return false;
    // Copied only after the closing code matched, so `buffer` is unchanged on failure; for 5 bytes
    // asked, the sixth one received is dropped.
    std::copy_n(block.begin(), count, buffer);
    return true;
}

bool UsbStartLiveTest(TFtdiDevice &device)
{
    return device.SendCommand(UsbCommand::Make(UsbCommand::StartLiveTest)) == 0
           && ReadCode(device, UsbCommand::StartLiveTest);
}

bool UsbStopLiveTest(TFtdiDevice &device)
{
    const uint8_t stop = 0;
    int sent = 0;
    // No reply is read here, so stream bytes already queued stay there for the next Read.
    return device.Write(&stop, 1, sent) == 0 && sent == 1;
}
