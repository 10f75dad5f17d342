/*
 * Drives one recorder read-out from connection to disconnection as a loop over State, with the
 * transport chosen by PortKind. COM and USB fetch the directory, check it, then copy each listed
 * area to its own offset in a memory image, from which Finish cuts the streams. Bluetooth needs no
 * image: each numbered block's payload goes straight into the streams. StartRead must succeed
 * before ReadData runs, since it sets up the directory or the streams, and the counters that
 * ReadData relies on.
 */
#include "ReadDeviceThreadUnit.h"

#include "BthLinkUnit.h"
#include "RecorderBlockUnit.h"
#include "ComVornUnit.h"
#include "RecorderWorkerUnit.h"
#include "UsbDeviceUnit.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>

namespace {

constexpr int kTurnMs = 10;
constexpr int kBthStartAttempts = 2;
constexpr int kBthBlockRetries = 4;

// The bytes are widened as unsigned, so 0x80 and above do not spread a sign bit. The caller makes
// sure that four bytes exist at `at`.
uint32_t Le32(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const uint8_t *>(b.constData()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The spans of an area, one per 32 KB window: the bank to select, the
// recorder address the window shows it at and the image offset.
template <class F>
void ForEachSpan(const TRecorderArea &area, F &&f)
{
    qint64 offset = area.Offset;
    qint64 rest = area.Length;
    while (rest > 0) {
        // A span ends at the next 32 KB boundary: offset 0x7000 with length 0x2000 gives 0x1000
        // bytes at 0x7000, then 0x1000 bytes at 0x8000.
        const qint64 span = std::min<qint64>(0x8000 - (offset & 0x7FFF), rest);
        // The first 32 KB are fixed memory at their own addresses; the banks start after them and
        // all show at 0x8000. Offset 0x12345 lies in window 2, so it is bank 1 at address 0xA345.
        const int bank = offset < 0x8000 ? 0 : int(offset >> 15) - 1;
        const int address = offset < 0x8000 ? int(offset) : int((offset & 0x7FFF) | 0x8000);
        if (!f(bank, address, offset, span))
            return;
        offset += span;
        rest -= span;
    }
}

} // namespace

namespace ReadDevice {

qint64 PieceCount(const TRecorderDirectory &dir, int piece)
{
    qint64 total = 0;
    for (int i = 0; i < dir.EntryCount(); ++i)
        ForEachSpan(dir.Entry(i), [&](int, int, qint64, qint64 span) {
            // Rounded up per span, because a piece never crosses a window: 0x1000 bytes from
            // 0x7C00 take two pieces of 4096, not one. ComUsbReadData splits the same way, so Done
            // ends equal to Total.
            total += (span + piece - 1) / piece;
            return true;
        });
    return total;
}

bool DirectoryAcceptable(const TRecorderDirectory &dir, int piece)
{
    // Areas come from the recorder: every one must lie inside the image
    // before anything is read into it or cut from it.
    if (!dir.AreasInsideImage(dir.EntryCount()))
        return false;
    if (!dir.HasHeartRateArea())
        return false;
    const qint64 total = PieceCount(dir, piece);
    // The upper bound lets ReadDirectory store the count in the int Total.
    if (total == 0 || total > INT32_MAX)
        return false;
    return dir.IsConsistent();
}

bool StoreBthBlock(const QByteArray &payload, uint32_t block, TRecorderStreams &streams, uint32_t &measurementId,
                   QString *errorText)
{
    // The table ends at byte 84. This check also covers the measurement number at bytes 8 to 11
    // and the table reads in StoreBlock, which does not check the table's own place.
    if (payload.size() < BthTableOffset + BthTableSize) {
        if (errorText)
            *errorText = RecorderBlock::DamagedTableText();
        return false;
    }
    if (block == 0)
        measurementId = Le32(payload, 8);
    // A piece must lie in what this block brought, not in an older one.
    const int bad = RecorderBlock::StoreBlock(payload, BthTableOffset, BthPieceLimit, streams);
    if (bad >= 0 && errorText)
        *errorText = RecorderBlock::DamagedTableText(bad, int(block));
    return bad < 0;
}

} // namespace ReadDevice

TReadDeviceThread::TReadDeviceThread(TLinkClock &clock) : TRecorderWorker(clock) {}

TReadDeviceThread::~TReadDeviceThread()
{
    // The thread must have ended before this class's members go, since run() works on them;
    // waiting in a base destructor would be too late.
    Terminate();
    wait();
}

void TReadDeviceThread::Step(const char *text)
{
    StepOnPort(text, UsbDeviceIndex);
}

// Returns false so that a failing step can report and leave in one statement. Called without a
// text it clears ErrorText, as a stop during the Bluetooth start does.
bool TReadDeviceThread::Fail(const QString &text)
{
    ErrorText = text;
    return false;
}

void TReadDeviceThread::Turn()
{
    // run() never enters exec(), so events queued for objects of this thread are delivered by
    // these calls. The Bluetooth waits therefore call Turn between their sleeps.
    if (PortKind == 3)
        QCoreApplication::processEvents();
}

void TReadDeviceThread::run()
{
    try {
        RunMachine();
    } catch (const std::exception &e) {
        // Closing may throw as well; that second error is dropped so that the first one is
        // reported.
        try {
            Disconnect();
        } catch (...) {
        }
        ErrorText = QString::fromUtf8(e.what());
        Result = 2;
    }
    // The link was built on a reference to the stack, so it goes first. Both are released here, on
    // the thread that made them.
    m_bthLink.reset();
    m_bthStack.reset();
    m_terminated = true;
}

void TReadDeviceThread::RunMachine()
{
    // 1 is COM, 2 is USB, 3 is Bluetooth. Leaving here, or for a missing COM or USB device, keeps
    // Result at 0.
    if (PortKind < 1 || PortKind > 3)
        return;
    if (PortKind == 1 && !ComDevice)
        return;
    if (PortKind == 2 && !UsbDevice)
        return;
    if (PortKind == 3) {
        m_bthStack = MakeBthStack ? MakeBthStack() : nullptr;
        if (!m_bthStack) {
            ErrorText = QStringLiteral("Ошибка при подключении");
            Result = 2;
            return;
        }
        m_bthLink = std::make_unique<TBthLink>(*m_bthStack, m_clock, BthWorkerTimes(BthTime));
        m_bthLink->Cancelled = [this] { return m_terminated.load(); };
    } else {
        m_image = QByteArray(ReadDevice::ImageSize, '\0');
    }

    // State names the next step: 1 connect, 2 start, 3 read, 4 finish, 5 disconnect, 6 end. A
    // failed connect goes right to 6, while a failed start still passes through 5.
    State = 0;
    while (State != 6) {
        Turn();
        switch (State) {
        case 0: State = 1; break;
        case 1:
            if (Connect()) {
                State = 2;
            } else {
                Result = 2;
                State = 6;
            }
            break;
        case 2:
            if (StartRead()) {
                State = 3;
            } else {
                Result = 2;
                State = 5;
            }
            break;
        case 3:
            switch (ReadData()) {
            case Succeeded: Result = 1; State = 4; break;
            // Finish runs after a failure too, but cuts no streams unless Result is 1.
            case Failed: Result = 2; State = 4; break;
            // State stays 3, so the next turn calls ReadData again.
            case Pending: break;
            }
            break;
        case 4: Finish(); State = 5; break;
        case 5: Disconnect(); State = 6; break;
        }
        if (State == 6)
            break;
        // State has already moved on here, so a value up to 4 means that Finish has not run yet. A
        // stop in the middle of the reading leaves Result at 0.
        if (m_terminated) {
            // Asked to stop: still leave the recorder closed properly.
            if (State <= 4)
                Finish();
            Disconnect();
            State = 6;
            break;
        }
        // Bluetooth brings one block per turn, so 1440 blocks spend at least 14.4 s in this pause.
        // COM and USB read all areas within a single turn.
        m_clock.SleepMs(kTurnMs);
    }
}

bool TReadDeviceThread::Connect()
{
    Step("Подключение устройства");
    switch (PortKind) {
    case 1: return ComConnect();
    case 2: return UsbDevice->Open(UsbDeviceIndex) ? true : Fail(UsbDeviceUnavailableText());
    default: return BthConnect();
    }
}

bool TReadDeviceThread::StartRead()
{
    Step("Запуск считывания");
    switch (PortKind) {
    case 1: return ComStartRead();
    case 2: return UsbStartRead();
    default: return BthStartRead();
    }
}

TReadDeviceThread::TVerdict TReadDeviceThread::ReadData()
{
    if (PortKind == 3)
        return BthReadData();
    Step("Считывание данных");
    return ComUsbReadData();
}

void TReadDeviceThread::Finish()
{
    Step("Завершение считывания");
    // The image is complete only after a successful read; Bluetooth has filled Streams already.
    if (PortKind != 3 && Result == 1)
        m_directory.CutStreams(m_image, Streams);
}

void TReadDeviceThread::Disconnect()
{
    Step("Отключение устройства");
    CloseRecorderLink(m_bthLink.get());
}

// ---- COM and USB ----------------------------------------------------------

bool TReadDeviceThread::ComConnect()
{
    const int rc = ComOpenRecorder(*ComDevice, ComPortNumber);
    return rc == 0 ? true : Fail(ComConnectErrorText(rc, ComPortNumber));
}

bool TReadDeviceThread::ComStartRead()
{
    return ReadDirectory(ReadDevice::ComPiece, [this](uint16_t address, uint8_t *into, uint16_t count) {
        return ComDevice->ReadBlock(address, into, count) == 0 ? true
                                                                : Fail(TComVornDevice::GetErrorText(ComDevice->ResultCode));
    });
}

bool TReadDeviceThread::UsbStartRead()
{
    return ReadDirectory(ReadDevice::UsbPiece, [this](uint16_t address, uint8_t *into, uint16_t count) {
        return UsbReadMemory(*UsbDevice, address, into, count) ? true : Fail(UsbDevice->ErrorText());
    });
}

bool TReadDeviceThread::ReadDirectory(int piece, const std::function<bool(uint16_t, uint8_t *, uint16_t)> &read)
{
    // Whatever no area covers stays zero in the image.
    m_image.fill('\0');
    auto *img = reinterpret_cast<uint8_t *>(m_image.data());
    uint8_t word[2] = {0, 0};
    if (!read(TRecorderDirectory::AddressWordOffset, word, 2))
        return false;
    // Low byte first: 0x34, 0x12 give address 0x1234. Two bytes reach 0xFFFF at most, so the
    // directory's start lies well within the 2 MB image.
    const int address = word[0] | word[1] << 8;
    uint8_t dir[TRecorderDirectory::Size];
    if (!read(uint16_t(address), dir, TRecorderDirectory::Size))
        return false;
    // Kept where the recorder has them, as a dump of its memory would.
    std::memcpy(img + TRecorderDirectory::AddressWordOffset, word, 2);
    std::memcpy(img + address, dir, sizeof dir);
    m_directory.Parse(dir);
    // Must pass before ComUsbReadData, which writes to the image at the directory's offsets
    // without checking them again.
    if (!ReadDevice::DirectoryAcceptable(m_directory, piece))
        return Fail(RecorderBlock::DamagedTableText());
    Total = int(ReadDevice::PieceCount(m_directory, piece));
    return true;
}

// Reads every area in one call. Pending comes back only when a stop was asked for; the callback's
// false ends the spans and the verdict ends the areas.
TReadDeviceThread::TVerdict TReadDeviceThread::ComUsbReadData()
{
    const bool com = PortKind == 1;
    const int pieceSize = com ? ReadDevice::ComPiece : ReadDevice::UsbPiece;
    auto *img = reinterpret_cast<uint8_t *>(m_image.data());
    TVerdict verdict = Succeeded;
    for (int i = 0; i < m_directory.EntryCount() && verdict == Succeeded; ++i) {
        ForEachSpan(m_directory.Entry(i), [&](int bank, int address, qint64 offset, qint64 span) {
            if (m_terminated) {
                verdict = Pending;
                return false;
            }
            // Every span selects its bank, fixed memory included: some
            // recorders keep a routine of their own behind the switch.
            if (com) {
                if (ComDevice->SelectBank(uint8_t(bank)) != 0) {
                    verdict = Failed;
                    ErrorText = TComVornDevice::GetErrorText(ComDevice->ResultCode);
                    return false;
                }
            } else if (!UsbSelectBank(*UsbDevice, uint8_t(bank))) {
                verdict = Failed;
                ErrorText = UsbDevice->ErrorText();
                return false;
            }
            for (qint64 at = 0; at < span;) {
                if (m_terminated) {
                    verdict = Pending;
                    return false;
                }
                // A span of 5000 bytes over COM goes as 2048, 2048 and 904.
                const int n = int(std::min<qint64>(pieceSize, span - at));
                // Counted before the read, so a piece that fails is included.
                ++Done;
                const uint16_t from = uint16_t(address + at);
                uint8_t *into = img + offset + at;
                if (com) {
                    if (ComDevice->ReadBlock(from, into, uint16_t(n)) != 0) {
                        verdict = Failed;
                        ErrorText = TComVornDevice::GetErrorText(ComDevice->ResultCode);
                        return false;
                    }
                } else if (!UsbReadBlock(*UsbDevice, from, into, uint16_t(n))) {
                    verdict = Failed;
                    ErrorText = UsbDevice->ErrorText();
                    return false;
                }
                at += n;
            }
            return true;
        });
    }
    return verdict;
}

// ---- Bluetooth ---------------------------------------------------------------

bool TReadDeviceThread::BthConnect()
{
    if (!m_bthLink->Connect(BthAddress, BthRadioStack, BthRegister != 0, BthPin))
        return Fail(m_bthLink->ErrorText());
    return true;
}

bool TReadDeviceThread::BthStartRead()
{
    TBthLink &link = *m_bthLink;
    for (int attempts = 0;;) {
        // A request that cannot be sent ends the start at once; only a failed answer gets the
        // second attempt.
        if (!link.BthSendRequest(BthCommand::StartRead))
            return Fail(link.ErrorText());
        TBthTake take = TBthTake::Waiting;
        while ((take = link.BthTakeHeader()) == TBthTake::Waiting) {
            if (m_terminated)
                return Fail();
            m_clock.SleepMs(kTurnMs);
            Turn();
        }
        if (take == TBthTake::Ok)
            break;
        if (++attempts >= kBthStartAttempts)
            return Fail(link.ErrorText());
    }
    Total = ReadDevice::BthBlocks;
    // Done is also the number of the block to ask for, so it must start at 0.
    Done = 0;
    m_bthRetries = 0;
    RecorderBlock::PrepareStreams(Streams);
    Step("Считывание данных");
    return true;
}

// Fetches and stores one block. Done rises only after the block is stored, so each retry asks for
// the same number.
TReadDeviceThread::TVerdict TReadDeviceThread::BthReadData()
{
    TBthLink &link = *m_bthLink;
    QByteArray payload;
    for (;;) {
        if (!link.BthSendRequest(BthCommand::ReadBlock, uint32_t(Done.load())))
        {
            Fail(link.ErrorText());
            return Failed;
        }
        // The answer comes in three parts: 0 header, 1 length, 2 payload. A part that is taken
        // leads to the next without a pause; sleeping is for Waiting alone.
        int stage = 0;
        TBthTake take = TBthTake::Waiting;
        for (;;) {
            if (m_terminated)
                return Pending;
            switch (stage) {
            case 0: take = link.BthTakeHeader(); break;
            case 1: take = link.BthTakeLength(); break;
            default: take = link.BthTakePayload(&payload); break;
            }
            if (take == TBthTake::Failed || (take == TBthTake::Ok && stage == 2))
                break;
            if (take == TBthTake::Ok) {
                ++stage;
                continue;
            }
            m_clock.SleepMs(kTurnMs);
            Turn();
        }
        if (take == TBthTake::Ok)
            break;
        // The fourth failed answer to the same block ends the read-out, so there are three repeats
        // at most.
        if (++m_bthRetries >= kBthBlockRetries) {
            Fail(link.ErrorText());
            return Failed;
        }
        m_clock.SleepMs(BthTime * 100);
        Turn();
        // Cleared after the pause and the event turn, so that late bytes of the failed answer are
        // not taken for the next header.
        link.Fifo().Clear();
    }
    // An empty payload marks the end of the data, so a recording may have fewer than 1440 blocks.
    if (payload.isEmpty())
        return Succeeded;
    QString damaged;
    if (!ReadDevice::StoreBthBlock(payload, uint32_t(Done.load()), Streams, MeasurementId, &damaged)) {
        Fail(damaged);
        return Failed;
    }
    m_bthRetries = 0;
    if (++Done >= ReadDevice::BthBlocks)
        return Succeeded;
    return Pending;
}
