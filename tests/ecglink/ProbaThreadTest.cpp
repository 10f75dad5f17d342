// The live-test worker over the simulated recorders: the stream reaches the
// live-test buffer byte for byte, silence ends the test 4 s after the last
// byte, a terminate request still stops and disconnects, and every way a
// start can fail ends the thread without the stream running.
#include "ecglink/ProbaThreadUnit.h"
#include "ecglink/ComVornUnit.h"
#include "ecglink/FifoUnit.h"
#include "ecglink/ProbaStreamUnit.h"
#include "ecglink/UsbDeviceUnit.h"

#include "EcgRecorderSims.h"
#include "ProbaStreamBuilder.h"
#include "RecorderImage.h"
#include "TestApp.h"
#include "platform/SerialPort.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// Built on the first call and kept in a static, so every rig after that shares the same bytes
// instead of building the image again.
const QByteArray &Image()
{
    static const QByteArray image = RecorderImage::BuildImage(RecorderImage::MakeContent(20, 10, 2).Streams());
    return image;
}

// Drains the buffer as the window's monitor would until the thread ends;
// the decoder gets every byte.
template <class Decode>
bool DrainUntilEnded(TProbaThread &t, TFifo &fifo, Decode decode, bool &sawStream, int ms = 60000)
{
    // Real time, unlike the recorder clocks, which are simulated. It bounds only the loop: the
    // wait after it may take another `ms`, so a hung worker is reported after at most about twice
    // that.
    QElapsedTimer timer;
    timer.start();
    while (!t.Terminated() && timer.elapsed() < ms) {
        // The state is only sampled, about every 2 ms, and OR-ed in, so one sighting of stReceive
        // is enough. The caller must pass `sawStream` in as false, since nothing here clears it.
        sawStream |= t.State() == TProbaThread::stReceive;
        decode(fifo);
        QThread::msleep(2);
    }
    const bool ended = t.wait(ms);
    // Bytes pushed between the loop's last decode and the thread's end are still in the buffer;
    // without this call the tail of the stream would be missing from the rings.
    decode(fifo);
    return ended;
}

// The members depend on their order: the device is built from the simulator's port and from both
// clocks, so these come first and are destroyed after it. A thread filled from the rig keeps
// pointers into it, so tests declare the rig before the thread.
struct ComRig
{
    FastPortClock portClock{std::chrono::milliseconds(2), std::chrono::microseconds(1000)};
    TSimLinkClock clock{20};
    TComRecorderSim sim;
    TComVornDevice device{sim.MakePort(&portClock), clock};
    TFifo fifo{ProbaFifoSize};
    explicit ComRig(uint8_t recorderType = 0x23) : sim(Image(), recorderType)
    {
        sim.HoldClock(portClock);
        // Each advance of the simulated clock is passed on to the simulator as a pause of the
        // host, whatever its length. The callback holds `this`, so the rig must stay where it was
        // built.
        clock.OnAdvance.push_back([this](int64_t) { sim.HostPaused(); });
    }
    void Fill(TProbaThread &t)
    {
        // Makes COM5 stand for the simulator's end of the line. The mapping belongs to no single
        // rig, which is why the destructor empties it: otherwise the next test would inherit a
        // path to a simulator that is gone.
        SerialPortNames::SetExplicitMappings(QStringLiteral("COM5=") + sim.SlavePath());
        t.PortKind = 1;
        t.ComPortNumber = 5;
        t.ComDevice = &device;
        t.ProbaDataFifo = &fifo;
    }
    ~ComRig() { SerialPortNames::SetExplicitMappings({}); }
};

// What a simulated Bluetooth recorder saw, kept when the worker drops it.
struct TBthSeen
{
    QString Pin;
    std::vector<uint8_t> Commands;
    int Connects = 0;
};

// The worker owns its Bluetooth stack, so a test can't look into the simulator after the run. This
// one writes what it saw into a TBthSeen of the rig as it is destroyed, and tests read that only
// once the thread has ended.
class TReportingBthSim : public TBthRecorderSim
{
public:
    TReportingBthSim(TSimLinkClock &clock, TBthSeen &seen) : TBthRecorderSim(clock), m_seen(seen) {}
    ~TReportingBthSim() override
    {
        m_seen.Pin = PinAnswered;
        // Keeps just the first byte of each request, the command. The bytes are appended, so a
        // second simulator in the same rig would add to the list of the first.
        for (const QByteArray &r : Requests)
            m_seen.Commands.push_back(uint8_t(r[0]));
    }
    int Connect(const TBthConnectParams &params) override
    {
        // Counted before the base class decides, so a refused attempt counts as well: three
        // refusals give 3.
        ++m_seen.Connects;
        return TBthRecorderSim::Connect(params);
    }

private:
    TBthSeen &m_seen;
};

// Turns take real time too, so the test sees the stream running.
struct BthRig
{
    TSimLinkClock clock{5};
    TFifo fifo{ProbaFifoSize};
    TBthSeen seen;
    // Adjusts the simulator before the worker receives it. It must be assigned before the thread
    // starts; left empty, the simulator keeps its defaults.
    std::function<void(TBthRecorderSim &)> setUp;
    void Fill(TProbaThread &t)
    {
        TestApp::EnsureApp();
        t.PortKind = 3;
        t.BthAddress = QStringLiteral("20:16:11:07:51:77");
        t.BthRadioStack = QStringLiteral("Microsoft");
        t.BthTime = 5;
        t.BthRegister = 1;
        t.BthPin = QStringLiteral("4821");
        t.ProbaDataFifo = &fifo;
        t.MakeBthStack = [this]() -> std::unique_ptr<TBthStack> {
            auto sim = std::make_unique<TReportingBthSim>(clock, seen);
            if (setUp)
                setUp(*sim);
            return sim;
        };
    }
};


} // namespace

TEST(ProbaThread, ComStreamReachesTheRingsAndSilenceEndsIt)
{
    ComRig rig;
    const int sets = 600;
    rig.sim.ProbaStream = ProbaStream::LeadPairs(sets);
    rig.sim.Start();
    TProbaThread t(true, rig.clock);
    rig.Fill(t);
    TProbaDecoder decoder;
    bool streamed = false;
    // In simulated milliseconds, renewed at each poll that finds data. The stream has an even
    // number of bytes, so no unpaired byte stays behind to keep renewing it during the silence.
    int64_t lastByteAt = -1;
    t.start();
    ASSERT_TRUE(DrainUntilEnded(t, rig.fifo, [&](TFifo &f) {
        if (f.HasData())
            lastByteAt = rig.clock.NowMs();
        decoder.DecodeLeadPairs(f);
    }, streamed));
    EXPECT_TRUE(streamed);
    EXPECT_TRUE(t.ErrorText.isEmpty());
    ASSERT_EQ(decoder.Rings.ProbaEcgIndex, sets);
    for (int i = 0; i < sets; ++i) {
        // A lead byte is offset by 128 and worth 20 µV a step: 128 gives 128 × 20 − 2560 = 0, and
        // 0 gives −2560. 600 sets don't wrap the ring, so set i lies at index i.
        ASSERT_EQ(decoder.Rings.Ecg[i][0], ProbaStream::WaveByte(0, i) * 20 - 2560) << i;
        ASSERT_EQ(decoder.Rings.Ecg[i][1], ProbaStream::WaveByte(1, i) * 20 - 2560) << i;
    }
    // Ended by the 4 s of silence, not before.
    EXPECT_GE(rig.clock.NowMs() - lastByteAt, 3900);
    EXPECT_EQ(t.StreamVariant, TProbaThread::svNone);
    EXPECT_EQ(t.GetStatusText(), QStringLiteral("Отключение устройства: порт COM5"));
    EXPECT_FALSE(rig.device.IsOpen());
    // The simulator's counters are read under its lock. Declared last, the guard is released
    // before the thread and the rig are destroyed.
    std::lock_guard<std::mutex> g(rig.sim.Lock);
    EXPECT_GE(rig.sim.StopCharacters, 10);
}

TEST(ProbaThread, TerminateStopsARunningComStream)
{
    ComRig rig;
    rig.sim.ProbaStream = ProbaStream::LeadPairs(400);
    // The stream repeats without end, so silence can't finish this test and only Terminate can.
    rig.sim.ProbaLoop = true;
    rig.sim.Start();
    TProbaThread t(true, rig.clock);
    rig.Fill(t);
    t.start();
    QElapsedTimer timer;
    timer.start();
    // Nothing drains the buffer here, so the count only grows. 400 pairs are 800 bytes, so
    // reaching 1000 also shows that the stream has started over.
    while (rig.fifo.Count() < 1000 && timer.elapsed() < 30000)
        QThread::msleep(2);
    ASSERT_GE(rig.fifo.Count(), 1000);
    t.Terminate();
    ASSERT_TRUE(t.wait(30000));
    EXPECT_EQ(t.State(), TProbaThread::stDone);
    EXPECT_FALSE(rig.device.IsOpen());
    std::lock_guard<std::mutex> g(rig.sim.Lock);
    EXPECT_GE(rig.sim.StopCharacters, 10);
}

TEST(ProbaThread, MissingComPortFailsAtOnceWithItsCause)
{
    ComRig rig;
    rig.sim.Start();
    TProbaThread t(true, rig.clock);
    rig.Fill(t);
    // Has to follow Fill, which maps COM5 and sets port 5; both are replaced before the thread
    // starts.
    SerialPortNames::SetExplicitMappings(QStringLiteral("COM9=/nonexistent/tty"));
    t.ComPortNumber = 9; // its adapter is unplugged
    t.start();
    ASSERT_TRUE(t.wait(30000));
    EXPECT_TRUE(t.Terminated());
    EXPECT_EQ(t.State(), TProbaThread::stDone);
    EXPECT_EQ(t.ErrorText, QStringLiteral("Невозможно открыть указанный порт COM9 (/nonexistent/tty)"));
    EXPECT_EQ(rig.fifo.Count(), 0);
}

// A recorder that answers in long length mode names no code address: the
// stream program is neither written nor run (at 0x1400 a type 0x00
// recorder's program jumps into nowhere), and the start fails with 300.
TEST(ProbaThread, NoStreamProgramAtAnAddressTheRecorderDidNotName)
{
    for (const uint8_t type : {uint8_t(0x00), uint8_t(0x23)}) {
        SCOPED_TRACE(int(type));
        ComRig rig(type);
        rig.sim.LongLengthMode = true;
        // Taken before the simulator starts, so that any write during the session shows up in the
        // comparison at the end.
        const QByteArray memoryBefore = rig.sim.Memory.ReadRange(0, 0x8000);
        rig.sim.Start();
        TProbaThread t(true, rig.clock);
        rig.Fill(t);
        t.start();
        ASSERT_TRUE(t.wait(30000));
        EXPECT_EQ(t.State(), TProbaThread::stDone);
        EXPECT_EQ(t.ErrorText, QStringLiteral("Сбои при обмене с носимым аппаратом"));
        EXPECT_EQ(rig.device.ResultCode, 300);
        EXPECT_EQ(rig.fifo.Count(), 0);
        EXPECT_FALSE(rig.device.IsOpen());
        // The worker's end doesn't mean the simulator has handled all it received. Without this
        // wait a late command could miss both the log and the memory comparison.
        ASSERT_TRUE(rig.sim.WaitIdle());
        std::lock_guard<std::mutex> g(rig.sim.Lock);
        ASSERT_FALSE(rig.sim.Commands.empty()); // the recorder was identified
        for (const auto &[address, op] : rig.sim.Commands)
            EXPECT_EQ(op, 0x20) << "operation " << int(op) << " at " << address;
        EXPECT_EQ(rig.sim.Memory.ReadRange(0, 0x8000), memoryBefore);
    }
}

TEST(ProbaThread, UsbStreamsUntilSilenceAndStopsWithAZero)
{
    TSimLinkClock clock{5};
    // Borrowed from the device, which owns the simulator made by the factory. The checks after the
    // run use it, so it must not outlive `device`.
    TFtdiRecorderSim *sim = nullptr;
    TFtdiDevice device{nullptr, [&] {
        auto s = std::make_unique<TFtdiRecorderSim>(Image(), clock);
        s->ProbaStream = ProbaStream::LeadPairs(500);
        sim = s.get();
        return s;
    }, clock};
    ASSERT_TRUE(device.LoadDriver(15));
    TFifo fifo(ProbaFifoSize);
    TProbaThread t(true, clock);
    t.PortKind = 2;
    t.UsbDevice = &device;
    t.ProbaDataFifo = &fifo;
    TProbaDecoder decoder;
    bool streamed = false;
    t.start();
    ASSERT_TRUE(DrainUntilEnded(t, fifo, [&](TFifo &f) { decoder.DecodeLeadPairs(f); }, streamed));
    EXPECT_TRUE(streamed);
    ASSERT_EQ(decoder.Rings.ProbaEcgIndex, 500);
    EXPECT_EQ(decoder.Rings.Ecg[499][1], ProbaStream::WaveByte(1, 499) * 20 - 2560);
    ASSERT_NE(sim, nullptr);
    ASSERT_FALSE(sim->Commands.empty());
    EXPECT_EQ(uint8_t(sim->Commands.front()[0]), 7);
    EXPECT_FALSE(sim->Streaming); // the single 0x00 ended it
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(t.GetStatusText(), QStringLiteral("Отключение устройства: порт USB0"));
}

// A garbled reply to the start ends the thread and closes the device but leaves ErrorText empty,
// unlike a missing COM port, which names its cause.
TEST(ProbaThread, UsbStartReplyOtherThanSevenFails)
{
    TSimLinkClock clock;
    TFtdiDevice device{nullptr, [&] {
        auto s = std::make_unique<TFtdiRecorderSim>(Image(), clock);
        s->Fault = TSimFault::Garble;
        return s;
    }, clock};
    ASSERT_TRUE(device.LoadDriver(15));
    TFifo fifo(ProbaFifoSize);
    TProbaThread t(true, clock);
    t.PortKind = 2;
    t.UsbDevice = &device;
    t.ProbaDataFifo = &fifo;
    t.start();
    ASSERT_TRUE(t.wait(30000));
    EXPECT_TRUE(t.Terminated());
    EXPECT_TRUE(t.ErrorText.isEmpty());
    EXPECT_FALSE(device.IsOpen());
}

TEST(ProbaThread, BluetoothFramedStreamWithTheRecordersConfiguration)
{
    BthRig rig;
    const QByteArray stream = ProbaStream::FramedEcg(300, 25)
                              + QByteArray(1, '\x7E') + ProbaStream::Frame(ProbaStream::BatteryPayload(1450));
    rig.setUp = [&](TBthRecorderSim &sim) {
        // Three signed 16-bit values, low byte first: f6 ff is 0xFFF6, that is −10.
        sim.ConfigPayload = QByteArray::fromHex("0a00f6ff0300"); // 10, −10, 3
        sim.FramedStream = stream;
    };
    TProbaThread t(true, rig.clock);
    rig.Fill(t);
    TProbaDecoder decoder;
    bool streamed = false;
    t.start();
    ASSERT_TRUE(DrainUntilEnded(t, rig.fifo, [&](TFifo &f) {
        // One call may stop at a delimiter with frames still waiting, so each poll decodes several
        // times. This matters most for the last drain, which comes only once.
        for (int i = 0; i < 3; ++i)
            decoder.DecodeFrames(f);
    }, streamed));
    EXPECT_TRUE(streamed);
    EXPECT_EQ(t.StreamVariant, TProbaThread::svFramed);
    EXPECT_EQ(t.Configuration, (std::array<int16_t, 3>{10, -10, 3}));
    ASSERT_EQ(decoder.Rings.ProbaEcgIndex, 300);
    for (int i = 0; i < 300; ++i)
        for (int lead = 0; lead < 3; ++lead)
            ASSERT_EQ(decoder.Rings.Ecg[i][lead], ProbaFramedMicrovolts(ProbaStream::WaveByte(lead, i), 5)) << i;
    EXPECT_EQ(decoder.Rings.NewestBattery(), 1450);
    EXPECT_EQ(rig.seen.Pin, QStringLiteral("4821"));
    // An answered 7 is followed by 6 and no polling; the next test shows the other road, where 7
    // goes unanswered.
    EXPECT_EQ(rig.seen.Commands, (std::vector<uint8_t>{7, 6}));
    EXPECT_EQ(t.GetStatusText(), QStringLiteral("Отключение устройства: порт BTH 20:16:11:07:51:77"));
}

// No answer to the configuration request: asked twice, then the older
// stream, polled until four polls in a row fail.
TEST(ProbaThread, BluetoothWithoutConfigurationPollsTheOlderStream)
{
    BthRig rig;
    rig.setUp = [](TBthRecorderSim &sim) {
        sim.AnswerConfig = false;
        // 50 sets of four bytes make 200 bytes, handed out 40 at a time, hence the five answered
        // polls expected below. The battery byte 200 reads as 200 × 2500 / 255 = 1960 mV.
        sim.OlderStream = ProbaStream::LeadQuads(50, 200);
        sim.OlderBlock = 40;
    };
    TProbaThread t(true, rig.clock);
    rig.Fill(t);
    TProbaDecoder decoder;
    bool streamed = false;
    t.start();
    ASSERT_TRUE(DrainUntilEnded(t, rig.fifo, [&](TFifo &f) { decoder.DecodeLeadQuads(f); }, streamed));
    EXPECT_TRUE(streamed);
    EXPECT_EQ(t.StreamVariant, TProbaThread::svOlder);
    ASSERT_EQ(decoder.Rings.ProbaEcgIndex, 50);
    EXPECT_EQ(decoder.Rings.Ecg[49][2], ProbaStream::WaveByte(2, 49) * 20 - 2560);
    EXPECT_EQ(decoder.Rings.NewestBattery(), 200 * 2500 / 255);
    // 7 twice, 2, five answered polls, four unanswered ones.
    EXPECT_EQ(rig.seen.Commands, (std::vector<uint8_t>{7, 7, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3}));
}

TEST(ProbaThread, BluetoothStartFailures)
{
    struct Case
    {
        const char *what;
        std::function<void(TBthRecorderSim &)> setUp;
        std::vector<uint8_t> commands;
        int connects;
        QString error;
    };
    // The rows fail at different depths: a silent recorder is connected once and gets each of two
    // commands twice, refusals use up three attempts without a command, and with no radio not even
    // a connection is tried. Only the silent recorder leaves no error text.
    const Case cases[] = {
        {"recorder that never answers", [](TBthRecorderSim &s) { s.Fault = TSimFault::Silence; }, {7, 7, 2, 2}, 1,
         {}},
        {"three refused connections", [](TBthRecorderSim &s) { s.RefuseConnects = 3; }, {}, 3,
         QStringLiteral("Устройство не отвечает или отключено")},
        {"radio gone", [](TBthRecorderSim &s) { s.Radios.clear(); }, {}, 0, QStringLiteral("Ошибка при подключении")},
    };
    for (const Case &c : cases) {
        // A new rig for each row, because the recorded commands and connection count would
        // otherwise add up across rows.
        BthRig rig;
        rig.setUp = c.setUp;
        TProbaThread t(true, rig.clock);
        rig.Fill(t);
        t.start();
        ASSERT_TRUE(t.wait(60000)) << c.what;
        EXPECT_TRUE(t.Terminated()) << c.what;
        EXPECT_EQ(t.StreamVariant, TProbaThread::svNone) << c.what;
        EXPECT_EQ(t.ErrorText, c.error) << c.what;
        EXPECT_EQ(rig.seen.Commands, c.commands) << c.what;
        EXPECT_EQ(rig.seen.Connects, c.connects) << c.what;
    }
}

// Terminated while the connection is still being made: the thread ends
// without sitting out any time-out of the recorder.
TEST(ProbaThread, TerminateDuringTheBluetoothConnection)
{
    BthRig rig;
    rig.setUp = [](TBthRecorderSim &s) { s.ConnectDelayMs = 1000000; };
    TProbaThread t(true, rig.clock);
    rig.Fill(t);
    t.start();
    QElapsedTimer timer;
    timer.start();
    // 200 ms of simulated time put the worker inside the connection, which would take 1,000,000
    // ms. The real-time limit keeps the loop from hanging if that clock never moves.
    while (rig.clock.NowMs() < 200 && timer.elapsed() < 30000)
        QThread::msleep(1);
    t.Terminate();
    ASSERT_TRUE(t.wait(30000));
    // Simulated time again: far below the connection's own delay, so the request cut it short
    // rather than waiting for it.
    EXPECT_LT(rig.clock.NowMs(), 10000);
    EXPECT_EQ(t.State(), TProbaThread::stDone);
    EXPECT_EQ(t.GetStatusText(), QStringLiteral("Отключение устройства: порт BTH 20:16:11:07:51:77"));
    EXPECT_TRUE(rig.seen.Commands.empty());
}
