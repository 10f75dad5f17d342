/*
 * Runs the recorder read-out against a simulated recorder and follows the bytes to the card. The
 * sample measurements go into the simulator, the read-out collects measurements and cuff steps in
 * two lists paired by index, and the card written from them is loaded and compared with the
 * sample. Other tests disturb one part of the exchange and check the result code (0 success, 1
 * failure, -1 cancelled), the message and what was kept. The simulator must be set up before the
 * read-out, because it starts at the program's first look at its line.
 */
#include "BpLinkFixture.h"
#include "bplink/BpRecorderWire.h"
#include "bplink/Kx40ComPortUnit.h"
#include "bplink/Kx40Protocol.h"
#include "Common/DelphiTime.h"

#include <QFileInfo>
#include <condition_variable>
#include <mutex>

using Kx40Protocol::RestoreKx40HighBits;

namespace {

// Times ascend and the one manual measurement lies on an ABPM day, so sorting and
// KeepActualMeasurements leave the four in place, and index i means the same in the sample, the
// lists and the card.
std::vector<Kx40SimMeasurement> SampleMeasurements()
{
    std::vector<Kx40SimMeasurement> m(4);
    m[0] = {false, 2016, 5, 12, 9, 5, 131, 97, 85, 72, 0, {}};
    m[1] = {true, 2016, 5, 12, 10, 0, 128, 96, 80, 70, 0, {}};
    // 255, 200, 140 and 180 are above 127 and would arrive 128 too low without their top bits.
    // Error 3 comes together with values, and these must reach the card too.
    m[2] = {true, 2016, 5, 12, 10, 30, 255, 200, 140, 180, 3, {}}; // top bits set in several bytes
    m[3] = {true, 2016, 5, 13, 2, 15, 110, 83, 65, 58, 0, {}};
    return m;
}

// link is declared before port, so port is destroyed first: it uses link's clock and its log sink
// writes into link.
struct Kx40Link : ::testing::Test {
    SimLink<Kx40RecorderSim> link;
    TKX40ComPort port;
    TBpRecorderData data;
    QString error;
    QTemporaryDir dir;

    void SetUp() override
    {
        link.sim.Measurements = SampleMeasurements();
        link.Prepare(port);
    }
    int Read() { return BpRecorderReadout::ReadKx40Recorder(port, kSimPortName, {}, data, error); }
};

} // namespace

// The second byte is a mask: bit n becomes the top bit of the byte at index n + 2, replacing what
// was there. In 0x55 bit 0 is set, so 0x01 turns into 0x81; bit 1 is clear, so 0x82 turns into
// 0x02. The first two bytes stay as they are.
TEST(Kx40Protocol, RestoresTopBitsOfBytesTwoToEight)
{
    uint8_t a[8] = {0x07, 0x55, 0x01, 0x82, 0x03, 0x84, 0x05, 0x86};
    RestoreKx40HighBits(a, 8);
    EXPECT_EQ(std::vector<uint8_t>(a, a + 8), (std::vector<uint8_t>{0x07, 0x55, 0x81, 0x02, 0x83, 0x04, 0x85, 0x06}));
    // Packet C: five bytes, only bits 0 to 2 of the mask count.
    uint8_t c[5] = {0x09, 0xFF, 0x00, 0x00, 0x00};
    RestoreKx40HighBits(c, 5);
    EXPECT_EQ(std::vector<uint8_t>(c, c + 5), (std::vector<uint8_t>{0x09, 0xFF, 0x80, 0x80, 0x80}));
}

TEST_F(Kx40Link, FullReadOutBecomesACardWithTheSameValues)
{
    ASSERT_EQ(Read(), 0) << error.toStdString();
    // The text is filled on success as well, so the result code, not an empty text, tells success
    // from failure.
    EXPECT_EQ(error, "Данные измерения успешно считаны");
    ASSERT_EQ(data.MeasurementList.size(), 4);
    ASSERT_EQ(data.StepList.size(), 4);
    EXPECT_FALSE(port.IsOpen());
    // The first measurement follows a mode packet whose byte 7 was 0x81.
    EXPECT_EQ(uint8_t(data.MeasurementList[0][0]), 0);
    EXPECT_EQ(uint8_t(data.MeasurementList[1][0]), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(data.StepList[i], link.sim.StepBlock(i)) << i;

    BpRecords::SortMeasurementsByTime(data);
    BpRecords::KeepActualMeasurements(data);
    // WriteAndLoad returns null when the card can't be loaded, having reported the reason, so doc
    // is checked before use.
    auto doc = WriteAndLoad(dir.path(), data);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->CardFormat, "kx40");
    ASSERT_EQ(doc->RecordList.size(), 4u);
    const auto expected = SampleMeasurements();
    for (size_t i = 0; i < 4; ++i) {
        const TAdDataRecord &d = doc->RecordList[i]->Data;
        const Kx40SimMeasurement &m = expected[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(d.Sad, m.Sad);
        EXPECT_EQ(d.Mean, m.Mean);
        EXPECT_EQ(d.Dad, m.Dad);
        EXPECT_EQ(d.Hr, m.Hr);
        EXPECT_EQ(d.Error, m.Error);
        EXPECT_EQ(d.MeasureType, m.Abpm ? 1 : 0);
        EXPECT_EQ(d.DateTime, DelphiTime::FromDateTime(QDateTime(QDate(m.Year, m.Month, m.Day), QTime(m.Hour, m.Minute))));
        // The cuff steps of the same measurement, decoded by the card window.
        const QByteArray steps = link.sim.StepBlock(int(i));
        // Byte 117 of a step block holds the number of steps. The first step's pressure is in
        // bytes 1 and 2 and its amplitude in 3 and 4, high byte first: 0x01 0x2C would be 300.
        ASSERT_EQ(d.Bell.size(), size_t(uint8_t(steps[117])));
        EXPECT_EQ(d.Bell[0].Pressure, float((uint8_t(steps[1]) << 8) | uint8_t(steps[2])));
        EXPECT_EQ(d.Bell[0].Amplitude, float((uint8_t(steps[3]) << 8) | uint8_t(steps[4])));
        // Nothing was edited since the card was written, so the source values and the current ones
        // must agree.
        const TAdDataRecord &src = doc->RecordList[i]->SourceData;
        EXPECT_EQ(std::tie(src.Sad, src.Mean, src.Dad, src.Hr, src.Error, src.DateTime),
                  std::tie(d.Sad, d.Mean, d.Dad, d.Hr, d.Error, d.DateTime));
    }
}

TEST_F(Kx40Link, StreamedStepsAreTakenWhole)
{
    // With no block marked as last, the reader has to find the end of the stream itself and still
    // deliver four separate blocks.
    link.sim.StreamSteps = true;
    link.sim.MarkLastBlock = false;
    ASSERT_EQ(Read(), 0) << error.toStdString();
    ASSERT_EQ(data.StepList.size(), 4);
    // contains and count on a string list match whole entries, so rewording a log line breaks
    // these checks.
    EXPECT_TRUE(link.log.contains("ReadMode = Set Stream"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(data.StepList[i], link.sim.StepBlock(i));
}

TEST_F(Kx40Link, UnmarkedCommandModeEndsAfterSecondSilence)
{
    // Without the mark silence is the sign of the end, and one is not enough: after the first the
    // reader asks again.
    link.sim.MarkLastBlock = false;
    ASSERT_EQ(Read(), 0) << error.toStdString();
    EXPECT_EQ(data.StepList.size(), 4);
    EXPECT_TRUE(link.log.contains("ReadMode = Set Cmd"));
    // Three requests for blocks 2-4, one unanswered, one more after the first silence.
    EXPECT_EQ(link.log.count("<< 20 83 FF FF "), 5);
    EXPECT_EQ(link.log.count("Таймаут"), 3); // end of measurements, then two in the steps
}

TEST_F(Kx40Link, FewerStepBlocksArePaddedNotShifted)
{
    // Missing blocks are no failure: the result is 0, and the list is filled up at its end with an
    // empty block, so blocks 0 to 2 stay with their own measurements.
    link.sim.StepBlocksToSend = 3;
    ASSERT_EQ(Read(), 0) << error.toStdString();
    ASSERT_EQ(data.StepList.size(), 4);
    EXPECT_TRUE(data.StepList[3].isEmpty());
    EXPECT_TRUE(link.log.contains("Измерений: 4, блоков ступенек: 3"));
    auto doc = WriteAndLoad(dir.path(), data);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->RecordList.size(), 4u);
    EXPECT_EQ(doc->RecordList[2]->Data.Bell.size(), size_t(uint8_t(link.sim.StepBlock(2)[117])));
    EXPECT_TRUE(doc->RecordList[3]->Data.Bell.empty());
}

TEST_F(Kx40Link, FaultsEndTheReadOutWithTheirText)
{
    struct Case {
        const char *name;
        std::function<void(Kx40RecorderSim &)> inject;
        int result;
        const char *text;
        // A mode packet precedes each measurement, so measurement i is reply 2 * i + 2: a fault at
        // reply 4 hits measurement 1 and leaves one stored. A fault in the steps comes after the
        // measurements and leaves all four.
        int kept; // measurements stored before the fault
    };
    // Replies: 0 identification, 1 mode packet, 2 measurement 0, 3 mode, 4 measurement 1, ...
    const Case cases[] = {
        {"silent recorder", [](Kx40RecorderSim &s) { s.faults.SilentFromReply = 0; }, 1,
         "Регистратор РТ-22 не найден", 0},
        {"garbled identification", [](Kx40RecorderSim &s) { s.faults.GarbleReply = 0; s.faults.GarbleOffset = 3; }, 1,
         "Регистратор РТ-22 не найден", 0},
        {"no measurements", [](Kx40RecorderSim &s) { s.Measurements.clear(); }, 1,
         "Регистратор не содержит ни одного измерения (давление)", 0},
        {"foreign bytes before a packet", [](Kx40RecorderSim &s) { s.faults.ForeignBeforeReply = 4; }, 1,
         "Ошибка считывания данных измерения (давление)", 1},
        {"wrong packet tag", [](Kx40RecorderSim &s) { s.WrongTagInMeasurement = 2; }, 1,
         "Ошибка считывания данных измерения (давление)", 2},
        {"measurement cut short", [](Kx40RecorderSim &s) { s.faults.TruncateReply = 4; }, 1,
         "Ошибка считывания данных измерения (давление)", 1},
        {"short step block", [](Kx40RecorderSim &s) { s.ShortStepBlock = 0; }, 1,
         "Ошибка считывания данных измерения (ступеньки)", 4},
        {"recorder unplugged", [](Kx40RecorderSim &s) { s.faults.DisconnectAtReply = 4; }, 1,
         "Ошибка считывания данных измерения (давление)", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new link for each case keeps a fault from reaching the next one; its constructor
        // points COM7 at this simulator instead of the fixture's.
        SimLink<Kx40RecorderSim> l;
        l.sim.Measurements = SampleMeasurements();
        // Must follow the assignment of the sample, because one case clears the measurements.
        c.inject(l.sim);
        TKX40ComPort p;
        l.Prepare(p);
        TBpRecorderData d;
        QString text;
        EXPECT_EQ(BpRecorderReadout::ReadKx40Recorder(p, kSimPortName, {}, d, text), c.result);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        EXPECT_EQ(d.MeasurementList.size(), c.kept);
        // A measurement cut short must not stay behind as a partial record.
        for (const QByteArray &m : d.MeasurementList)
            EXPECT_EQ(m.size(), BpWire::kKx40RecordLength);
    }
}

TEST_F(Kx40Link, UnpluggedRecorderIsAReadErrorHoweverLateThePortNoticesIt)
{
    // On a loaded machine the port's reader thread may get to the hang-up only
    // after the protocol's silence time-out: hold it there until the read-out
    // has given its verdict (a time-out or a failure in the port log).
    std::mutex m;
    // The mutex guards verdict, which the log sink sets and the reader thread waits for. All three
    // are declared before the port and so outlive it and the callbacks that refer to them.
    std::condition_variable cv;
    bool verdict = false;
    SimLink<Kx40RecorderSim> l;
    l.sim.Measurements = SampleMeasurements();
    l.sim.faults.DisconnectAtReply = 4;
    TKX40ComPort p;
    l.Prepare(p);
    // Comes after Prepare, which sets a sink of its own; this one therefore fills the log as well.
    p.SetLogSink([&](const QString &line) {
        l.log << line.mid(24);
        if (line.contains(QStringLiteral("Таймаут")) || line.contains(QStringLiteral("Ошибка"))) {
            std::lock_guard<std::mutex> lock(m);
            verdict = true;
            cv.notify_all();
        }
    });
    p.SetReaderPause([&] {
        // While the recorder is alive the reader must run freely, or the protocol would get no
        // replies.
        if (!l.sim.Dead())
            return;
        std::unique_lock<std::mutex> lock(m);
        // The predicate lets the wait return at once if the verdict came first, and ignores
        // spurious wake-ups. There is no time limit, so the sink has to see one of its two words.
        cv.wait(lock, [&] { return verdict; });
    });
    TBpRecorderData d;
    QString text;
    EXPECT_EQ(BpRecorderReadout::ReadKx40Recorder(p, kSimPortName, {}, d, text), 1);
    EXPECT_EQ(text, "Ошибка считывания данных измерения (давление)");
    EXPECT_EQ(d.MeasurementList.size(), 1);
}

TEST_F(Kx40Link, BlockCutShortFailsInsteadOfShiftingTheRest)
{
    // Half a block, then silence, then (asked again) the next block: read on,
    // the second half of one block would be the first half of another.
    link.sim.ShortStepBlock = 1;
    // Unlike a block that never comes, a partial one fails the read-out; the whole block before it
    // is kept.
    EXPECT_EQ(Read(), 1);
    EXPECT_EQ(error, "Ошибка считывания данных измерения (ступеньки)");
    ASSERT_EQ(data.StepList.size(), 1);
    EXPECT_EQ(data.StepList[0], link.sim.StepBlock(0));
}

TEST_F(Kx40Link, CancelStopsAtTheNextTurn)
{
    bool cancelled = false;
    int turns = 0;
    TBpPollContext ctx;
    ctx.Cancelled = &cancelled;
    // The flag goes up during the third call, and the read-out sees it through ctx.Cancelled, so
    // cancelled has to live until the read-out returns.
    ctx.ProcessMessages = [&] {
        if (++turns == 3)
            cancelled = true;
    };
    // -1 keeps a cancel apart from a failure's 1, and the port must be closed on this way out too.
    EXPECT_EQ(BpRecorderReadout::ReadKx40Recorder(port, kSimPortName, ctx, data, error), -1);
    EXPECT_EQ(error, "Отменено пользователем");
    EXPECT_FALSE(port.IsOpen());
}

TEST(Kx40Port, OpenFailureNamesThePort)
{
    // The mappings are shared by the whole process: cleared here so that COM250 has no device
    // behind it, and again at the end so that later tests don't inherit the one set below.
    SerialPortNames::SetExplicitMappings({});
    TKX40ComPort port;
    TBpRecorderData data;
    QString error;
    EXPECT_EQ(BpRecorderReadout::ReadKx40Recorder(port, "COM250", {}, data, error), 1);
    EXPECT_EQ(error, "Ошибка при открытии порта COM250: устройство не найдено");
    // With a device behind the number the text says where the user looks.
    SerialPortNames::SetExplicitMappings("COM250=/dev/vorn-no-such-port");
    EXPECT_EQ(BpRecorderReadout::ReadKx40Recorder(port, "COM250", {}, data, error), 1);
    EXPECT_EQ(error, "Ошибка при открытии порта COM250 (/dev/vorn-no-such-port): устройство не найдено");
    SerialPortNames::SetExplicitMappings({});
}
