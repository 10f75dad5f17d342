// The recorder read-out worker over the three simulated transports, the
// directory checks it makes before reading, and the storing of Bluetooth
// blocks.
#include "ecglink/ReadDeviceThreadUnit.h"
#include "ecglink/ComVornUnit.h"
#include "ecglink/UsbDeviceUnit.h"

#include "EcgRecorderSims.h"
#include "RecorderImage.h"
#include "platform/SerialPort.h"
#include "TestApp.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

const RecorderImage::TRecorderContent &Content()
{
    static const RecorderImage::TRecorderContent content = RecorderImage::MakeContent(150, 40, 5);
    return content;
}

const QByteArray &Image()
{
    static const QByteArray image = RecorderImage::BuildImage(Content().Streams());
    return image;
}

bool WaitEnded(TReadDeviceThread &t, int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!t.Terminated() && timer.elapsed() < ms)
        QThread::msleep(5);
    return t.wait(ms);
}

// The port waits on a fast clock that holds still while the recorder owes an
// answer, so a slowly scheduled monitor thread never misses a reply time-out.
// Runs the read-out to its end; it must bring the streams the image holds.
void RunAndExpectTheRecordersStreams(TReadDeviceThread &t)
{
    t.start();
    ASSERT_TRUE(WaitEnded(t));
    ASSERT_EQ(t.Result, 1) << t.ErrorText.toStdString();
    const TRecorderStreams expected = Content().Streams();
    for (int i = 0; i < TRecorderStreams::Count; ++i)
        EXPECT_EQ(t.Streams[i], expected[i]) << "stream " << i;
}

struct ComRig
{
    FastPortClock portClock{std::chrono::milliseconds(2), std::chrono::microseconds(1000)};
    TSimLinkClock clock{20};
    TComRecorderSim sim;
    TComVornDevice device{sim.MakePort(&portClock), clock};
    explicit ComRig(const QByteArray &image = Image(), uint8_t type = 0x23) : sim(image, type)
    {
        sim.HoldClock(portClock);
        clock.OnAdvance.push_back([this](int64_t) { sim.HostPaused(); });
        sim.Start();
    }
    // The pty stands for COM 5.
    void Fill(TReadDeviceThread &t)
    {
        SerialPortNames::SetExplicitMappings(QStringLiteral("COM5=") + sim.SlavePath());
        t.PortKind = 1;
        t.ComPortNumber = 5;
        t.ComDevice = &device;
    }
    ~ComRig() { SerialPortNames::SetExplicitMappings({}); }
};

// Runs the read-out, which must end with the monitor's text for `code`,
// make no streams and leave the port closed.
void RunAndExpectComFailure(TReadDeviceThread &t, const TComVornDevice &device, int code)
{
    t.start();
    ASSERT_TRUE(WaitEnded(t));
    EXPECT_EQ(t.Result, 2);
    EXPECT_EQ(t.ErrorText, TComVornDevice::GetErrorText(code));
    for (int i = 0; i < TRecorderStreams::Count; ++i)
        EXPECT_TRUE(t.Streams[i].isEmpty()) << i;
    EXPECT_FALSE(device.IsOpen());
}

QByteArray Le32(uint32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

// A Bluetooth block: the file table (HRN, ARN, STN, GRN, RRN, FRN, SGN,
// INF) and the pieces after it.
QByteArray BthBlock(uint32_t id, const std::vector<QByteArray> &files)
{
    QByteArray head(20, '\0');
    head.replace(8, 4, Le32(id));
    QByteArray body;
    QByteArray table;
    int at = 20 + 64;
    for (const QByteArray &f : files) {
        table += Le32(uint32_t(f.size())) + Le32(f.isEmpty() ? 0 : uint32_t(at));
        body += f;
        at += int(f.size());
    }
    return head + table + body;
}

QByteArray FrnEntry(uint32_t page, char fill)
{
    return Le32(page) + QByteArray(1024, fill);
}

} // namespace

TEST(ReadDeviceThread, ComReadOutCopiesEveryAreaIntoItsStream)
{
    ComRig rig;
    TReadDeviceThread t(rig.clock);
    rig.Fill(t);
    RunAndExpectTheRecordersStreams(t);
    EXPECT_EQ(t.Done.load(), t.Total.load());
    EXPECT_EQ(t.GetStatusText(), QStringLiteral("Отключение устройства: порт COM5"));
    EXPECT_FALSE(rig.device.IsOpen());
    // One bank switch per 32 KB window of every area.
    TRecorderDirectory dir;
    ASSERT_TRUE(dir.ParseImage(Image()));
    std::lock_guard<std::mutex> g(rig.sim.Lock);
    EXPECT_GE(rig.sim.BankSwitches, dir.EntryCount());
}

TEST(ReadDeviceThread, UsbReadOutMatchesTheComOne)
{
    TSimLinkClock clock;
    TFtdiDevice device{nullptr, [&clock] { return std::make_unique<TFtdiRecorderSim>(Image(), clock); }, clock};
    ASSERT_TRUE(device.LoadDriver(15));
    TReadDeviceThread t(clock);
    t.PortKind = 2;
    t.UsbDevice = &device;
    RunAndExpectTheRecordersStreams(t);
    EXPECT_FALSE(device.IsOpen());
}

// The recorder falls silent in the middle of the memory: the read step
// fails with the monitor's own text, the port is closed and the streams
// stay empty.
TEST(ReadDeviceThread, RecorderThatStopsAnsweringEndsWithItsError)
{
    ComRig rig;
    {
        std::lock_guard<std::mutex> g(rig.sim.Lock);
        rig.sim.Fault = TSimFault::Silence;
        rig.sim.FaultCountdown = 60;
    }
    TReadDeviceThread t(rig.clock);
    rig.Fill(t);
    RunAndExpectComFailure(t, rig.device, 101);
    EXPECT_GT(t.Done.load(), 0);
    EXPECT_TRUE(t.isFinished());
}

// A recorder whose bank-select address was not named by its own one-byte
// identification: the read-out fails with 300 before anything is written to
// the recorder or run there, whatever address the client kept, and makes no
// streams.
TEST(ReadDeviceThread, NoBankSwitchAtAnAddressTheRecorderDidNotName)
{
    struct Case { const char *what; uint8_t type; bool earlierType00; };
    const Case cases[] = {
        {"long length mode in a new window", 0x23, false},
        {"long length mode after a type 0x00 recorder", 0x00, true},
        {"type 0x31", 0x31, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ComRig rig(Image(), c.type);
        if (c.earlierType00) {
            // The same client identified a type 0x00 recorder on this port
            // before (bank-select address 0x7FE0).
            ASSERT_EQ(rig.device.Open(rig.sim.SlavePath()), 0);
            ASSERT_EQ(rig.device.Identify(), 0);
            ASSERT_EQ(rig.device.BankSelectAddress, 0x7FE0);
            rig.device.Close();
        }
        {
            std::lock_guard<std::mutex> g(rig.sim.Lock);
            rig.sim.LongLengthMode = c.type != 0x31;
        }
        // The recorder's writable memory (the switch programs go below 0x8000).
        const QByteArray memoryBefore = rig.sim.Memory.ReadRange(0, 0x8000);
        TReadDeviceThread t(rig.clock);
        rig.Fill(t);
        RunAndExpectComFailure(t, rig.device, 300);
        std::lock_guard<std::mutex> g(rig.sim.Lock);
        EXPECT_EQ(rig.sim.Memory.ReadRange(0, 0x8000), memoryBefore);
        EXPECT_EQ(rig.sim.Memory.Bank, 0);
        EXPECT_EQ(rig.sim.BankSwitches, 0);
        for (const auto &[address, op] : rig.sim.Commands)
            EXPECT_EQ(op, 0x20) << "operation " << int(op) << " at " << address;
    }
}

// A read-out that fails for a reason the program knows says it after the
// colon of "Ошибка при считывании данных:".
TEST(ReadDeviceThread, FailuresNameTheirKnownCause)
{
    auto run = [](TReadDeviceThread &t) {
        t.start();
        EXPECT_TRUE(WaitEnded(t));
        EXPECT_EQ(t.Result, 2);
        return t.ErrorText;
    };
    {
        ComRig rig;
        TReadDeviceThread t(rig.clock);
        rig.Fill(t);
        SerialPortNames::SetExplicitMappings(QStringLiteral("COM5=/nonexistent/tty")); // unplugged
        EXPECT_EQ(run(t), QStringLiteral("Невозможно открыть указанный порт COM5 (/nonexistent/tty)"));
    }
    {
        // The heart-rate entry of the recorder's directory ends it.
        QByteArray image = Image();
        image.replace(RecorderImage::DirectoryAddress + 4 * 6, 2, QByteArray(2, '\xFF'));
        ComRig rig(image);
        TReadDeviceThread t(rig.clock);
        rig.Fill(t);
        EXPECT_EQ(run(t), QStringLiteral("Таблица данных повреждена"));
    }
    {
        TSimLinkClock clock;
        TFtdiDevice device{nullptr, [&clock] {
            auto sim = std::make_unique<TFtdiRecorderSim>(Image(), clock);
            sim->Fault = TSimFault::Disconnect; // the device may not be opened
            return sim;
        }, clock};
        ASSERT_TRUE(device.LoadDriver(15));
        TReadDeviceThread t(clock);
        t.PortKind = 2;
        t.UsbDevice = &device;
        EXPECT_EQ(run(t), QStringLiteral("USB-устройство не найдено или нет прав доступа к нему"));
    }
}

TEST(ReadDeviceThread, TerminateDuringTheReadStillDisconnects)
{
    ComRig rig;
    TReadDeviceThread t(rig.clock);
    rig.Fill(t);
    t.start();
    QElapsedTimer timer;
    timer.start();
    while (t.Done < 3 && timer.elapsed() < 30000)
        QThread::msleep(2);
    ASSERT_GE(t.Done.load(), 3);
    t.Terminate();
    ASSERT_TRUE(t.wait(30000));
    EXPECT_EQ(t.Result, 0);
    EXPECT_LT(t.Done.load(), t.Total.load());
    for (int i = 0; i < TRecorderStreams::Count; ++i)
        EXPECT_TRUE(t.Streams[i].isEmpty()) << i;
    EXPECT_EQ(t.GetStatusText(), QStringLiteral("Отключение устройства: порт COM5"));
    EXPECT_FALSE(rig.device.IsOpen());
}

// Directory checks before anything is read. Areas are written as (start
// bank, end bank, start, end).
TEST(ReadDeviceThread, DirectoryChecks)
{
    struct Area { int s, e, a, z; };
    struct Case { const char *what; std::vector<Area> areas; bool ok; };
    const Area hi{2, 2, 0x8000, 0x9000};
    const Case cases[] = {
        {"seven banked areas", {hi, hi, hi, hi, hi, hi, hi}, true},
        {"eight banked areas", {hi, hi, hi, hi, hi, hi, hi, hi}, false},
        {"eighth area in fixed memory", {hi, hi, hi, hi, hi, hi, hi, {0, 0, 0x7000, 0x7100}}, true},
        {"no heart-rate entry", {hi, hi, hi, hi}, false},
        {"empty heart-rate area", {hi, hi, hi, hi, {2, 2, 0x9000, 0x9000}, hi, hi}, false},
        // Areas from the recorder that run backwards are refused before they
        // are read (the highest bank, 31, still ends inside the image).
        {"last bank", {hi, hi, hi, hi, hi, hi, {30, 31, 0x8000, 0xFFFF}}, true},
        {"area ending before its start", {hi, hi, hi, hi, hi, hi, {3, 3, 0xA000, 0x9000}}, false},
        {"end bank before the start bank", {hi, hi, hi, hi, hi, hi, {5, 4, 0x8000, 0x9000}}, false},
    };
    for (const Case &c : cases) {
        uint8_t bytes[TRecorderDirectory::Size];
        std::fill(std::begin(bytes), std::end(bytes), 0xFF);
        for (size_t i = 0; i < c.areas.size(); ++i) {
            const Area &a = c.areas[i];
            uint8_t *e = bytes + i * 6;
            e[0] = uint8_t(a.s << 3);
            e[1] = uint8_t(a.e << 3);
            e[2] = uint8_t(a.a);
            e[3] = uint8_t(a.a >> 8);
            e[4] = uint8_t(a.z);
            e[5] = uint8_t(a.z >> 8);
        }
        TRecorderDirectory dir;
        dir.Parse(bytes);
        EXPECT_EQ(ReadDevice::DirectoryAcceptable(dir, ReadDevice::ComPiece), c.ok) << c.what;
    }
}

TEST(ReadDeviceThread, PiecesFollowTheBankWindows)
{
    uint8_t bytes[TRecorderDirectory::Size];
    std::fill(std::begin(bytes), std::end(bytes), 0xFF);
    // Bank 1 0xC000 to bank 3 0xFFFF: 0x4000 + 0x8000 + 0x8000 bytes in three
    // windows: 8 + 16 + 16 pieces of 2048.
    const uint8_t area[6] = {1 << 3, 3 << 3, 0x00, 0xC0, 0xFF, 0xFF};
    std::copy(std::begin(area), std::end(area), bytes);
    TRecorderDirectory dir;
    dir.Parse(bytes);
    EXPECT_EQ(dir.Entry(0).Length, 0x14000);
    EXPECT_EQ(ReadDevice::PieceCount(dir, 2048), 40);
    EXPECT_EQ(ReadDevice::PieceCount(dir, 4096), 20);
}

TEST(ReadDeviceThread, BluetoothBlocksFillTheStreams)
{
    uint32_t id = 0;
    TRecorderStreams s;
    s[TRecorderStreams::FRN] = QByteArray(6 * 1024, '\0');
    const QByteArray rr = QByteArray::fromHex("00052001") + QByteArray::fromHex("00058000");
    const QByteArray frn = FrnEntry(3, 'a') + FrnEntry(9, 'b');
    ASSERT_TRUE(ReadDevice::StoreBthBlock(
        BthBlock(0x12345678, {"HR", "AR", "ST", "GR", rr, frn, "SGN-1", "INF"}), 0, s, id));
    EXPECT_EQ(id, 0x12345678u);
    EXPECT_EQ(s[TRecorderStreams::HRN], QByteArray("HR"));
    EXPECT_EQ(s[TRecorderStreams::RRN], QByteArray::fromHex("00052001") + QByteArray::fromHex("8005"));
    EXPECT_EQ(s[TRecorderStreams::FRN].mid(3072, 1024), QByteArray(1024, 'a'));
    EXPECT_EQ(s[TRecorderStreams::FRN].size(), 7 * 1024);
    EXPECT_EQ(s[TRecorderStreams::FRN].right(1024), QByteArray(1024, 'b'));
    // The next block appends, but SGN overwrites the start; the id is kept.
    ASSERT_TRUE(ReadDevice::StoreBthBlock(BthBlock(99, {"hr", {}, {}, {}, {}, {}, "sgn", {}}), 1, s, id));
    EXPECT_EQ(id, 0x12345678u);
    EXPECT_EQ(s[TRecorderStreams::HRN], QByteArray("HRhr"));
    EXPECT_EQ(s[TRecorderStreams::SGN], QByteArray("sgn-1"));
}

// A piece must lie inside the payload that came with this block; a file
// table that points past it (into what an earlier, longer block left) fails
// the read, and pieces that are not whole entries take only whole ones.
TEST(ReadDeviceThread, BluetoothPiecesMustLieInsideTheirBlock)
{
    uint32_t id = 0;
    TRecorderStreams s;
    QByteArray block = BthBlock(1, {"HR", {}, {}, {}, {}, {}, {}, {}});
    block.replace(20, 4, Le32(200)); // 200 bytes of heart rate in an 86-byte payload
    QString error;
    EXPECT_FALSE(ReadDevice::StoreBthBlock(block, 3, s, id, &error));
    EXPECT_EQ(error, QStringLiteral("Таблица данных повреждена (HR / блок 3)"));
    EXPECT_FALSE(ReadDevice::StoreBthBlock(QByteArray(40, '\0'), 0, s, id, &error));
    EXPECT_EQ(error, QStringLiteral("Таблица данных повреждена"));

    TRecorderStreams t;
    ASSERT_TRUE(ReadDevice::StoreBthBlock(
        BthBlock(1, {{}, {}, {}, {}, QByteArray::fromHex("000550000005"), FrnEntry(2, 'x').left(700), {}, {}}), 0, t,
        id));
    EXPECT_EQ(t[TRecorderStreams::RRN], QByteArray::fromHex("5005"));
    EXPECT_TRUE(t[TRecorderStreams::FRN].isEmpty());
}

// What a simulated Bluetooth recorder saw, kept when the worker drops it.
struct TBthSeen
{
    QString Pin;
    std::vector<QByteArray> Requests;
};

class TReportingBthSim : public TBthRecorderSim
{
public:
    TReportingBthSim(TSimLinkClock &clock, TBthSeen &seen) : TBthRecorderSim(clock), m_seen(seen) {}
    ~TReportingBthSim() override
    {
        m_seen.Pin = PinAnswered;
        m_seen.Requests = Requests;
    }

private:
    TBthSeen &m_seen;
};

// The worker makes its recorder on its own thread, so the recorder's events
// arrive there.
void FillBth(TReadDeviceThread &t, TSimLinkClock &clock, TBthSeen &seen, const QMap<uint32_t, QByteArray> &blocks)
{
    TestApp::EnsureApp();
    t.PortKind = 3;
    t.BthAddress = QStringLiteral("20:16:11:07:51:77");
    t.BthRadioStack = QStringLiteral("Microsoft");
    t.BthTime = 5;
    t.BthRegister = 1;
    t.BthPin = QStringLiteral("4821");
    t.MakeBthStack = [&clock, &seen, blocks]() -> std::unique_ptr<TBthStack> {
        auto sim = std::make_unique<TReportingBthSim>(clock, seen);
        sim->Blocks = blocks;
        return sim;
    };
}

TEST(ReadDeviceThread, BluetoothReadOutOnItsOwnThread)
{
    TSimLinkClock clock;
    TReadDeviceThread t(clock);
    TBthSeen seen;
    FillBth(t, clock, seen,
            {{0, BthBlock(77, {"H0", "A0", {}, {}, QByteArray::fromHex("00034000"), FrnEntry(0, 'f'), {}, "I"})},
             {1, BthBlock(0, {"H1", {}, {}, {}, {}, {}, {}, {}})},
             {2, QByteArray()}});
    t.start();
    ASSERT_TRUE(WaitEnded(t));
    ASSERT_EQ(t.Result, 1) << t.ErrorText.toStdString();
    EXPECT_EQ(t.MeasurementId, 77u);
    EXPECT_EQ(t.Streams[TRecorderStreams::HRN], QByteArray("H0H1"));
    EXPECT_EQ(t.Streams[TRecorderStreams::RRN], QByteArray::fromHex("4003"));
    EXPECT_EQ(t.Streams[TRecorderStreams::FRN].left(1024), QByteArray(1024, 'f'));
    EXPECT_EQ(t.Streams[TRecorderStreams::INF], QByteArray("I"));
    EXPECT_EQ(seen.Pin, QStringLiteral("4821"));
    ASSERT_EQ(seen.Requests.size(), 4u); // start, blocks 0, 1 and the empty 2
    EXPECT_EQ(uint8_t(seen.Requests[0][0]), 4);
    EXPECT_EQ(uint8_t(seen.Requests[3][1]), 2);
}

TEST(ReadDeviceThread, BluetoothBlockThatNeverComesFailsAfterFourTries)
{
    TSimLinkClock clock;
    TReadDeviceThread t(clock);
    TBthSeen seen;
    FillBth(t, clock, seen, {}); // no block 0: the recorder never answers it
    t.start();
    ASSERT_TRUE(WaitEnded(t));
    EXPECT_EQ(t.Result, 2);
    int blockRequests = 0;
    for (const QByteArray &r : seen.Requests)
        blockRequests += r[0] == 5;
    EXPECT_EQ(blockRequests, 4);
}
