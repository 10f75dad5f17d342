/*
 * Tests the RT-22M read-out against a simulated recorder, from the bytes of a single frame up to a
 * card document loaded back from disk. The fixture fills two series in the simulator and prepares
 * a port on it. A test then changes the series or sets a fault, runs the read-out, and compares
 * the received blocks with the ones the simulator builds from the same measurements. Changes to
 * the simulator have to come before the exchange they are meant to affect. Failure cases also
 * check the message, the progress texts and how many blocks were kept.
 */
#include "BpLinkFixture.h"
#include "Common/CrcUnit.h"
#include "Common/DelphiTime.h"
#include "bplink/BpRecorderWire.h"
#include "bplink/Rt22mComPortUnit.h"
#include "bplink/Rt22mProtocol.h"

#include <QRegularExpression>

using namespace Rt22mProtocol;
using SlotFault = Rt22mRecorderSim::SlotFault;

namespace {

// Builds a measurement purely from its index, so a test can call it again with the same arguments
// to get the expected values. Times are 30 minutes apart: index 2 gives 10:00:07.
Rt22mSimMeasurement Measurement(int i, bool abpm = true)
{
    Rt22mSimMeasurement m;
    m.When = QDateTime(QDate(2016, 5, 12), QTime(9, 0, 7)).addSecs(qint64(i) * 1800);
    m.Abpm = abpm;
    m.OscSad = 118 + i;
    m.OscMean = 90 + i;
    m.OscDad = 76 + i;
    m.Hr = 60 + i;
    m.KorSad = 120 + i;
    m.KorDad = 78 + i;
    m.KorHr = 61 + i;
    // Each special state sits on an index of its own: repeat on 1, oscillometric error on 2,
    // Korotkoff error on 3. A value that lands in the wrong record or field therefore shows up.
    m.OscError = i == 2 ? 3 : 0;
    m.KorError = i == 3 ? -2 : 0;
    m.Repeated = i == 1;
    m.BatteryBefore = 3000 - i;
    m.BatteryAfter = 2990 - i;
    m.Channels = Rt22mRecorderSim::StandardChannels(4, i);
    return m;
}

// Members are destroyed in reverse order, so the port goes before the link it was prepared on.
// Keep that declaration order.
struct Rt22mLink : ::testing::Test {
    SimLink<Rt22mRecorderSim> link;
    TRT22MComPort port;
    TBpRecorderData data;
    TBpDeviceTexts texts;
    QString error;
    QStringList status;
    QTemporaryDir dir;

    void SetUp() override
    {
        // Indexes 0 to 2 go to the first series and 3 to the second, so read order is also time
        // order and list position equals the index.
        for (int i = 0; i < 3; ++i)
            link.sim.Series1.push_back(Measurement(i));
        link.sim.Series2.push_back(Measurement(3, false));
        link.Prepare(port);
    }
    // Returns 0 on success, unlike the lower-level calls below, where 1 means success. Progress is
    // collected as "caption: detail".
    int Read()
    {
        return BpRecorderReadout::ReadRt22mRecorder(port, kSimPortName, {}, data, texts, error,
                                                    [this](const QString &c, const QString &d) { status << c + ": " + d; });
    }
    // Opens the port itself, so a caller must close it before a second call. The open is checked
    // with EXPECT because ASSERT cannot be used in a function that returns a value.
    int Exchange(uint8_t command, TReplyLimit limit, QByteArray &reply)
    {
        QString message;
        EXPECT_EQ(OpenRecorderPort(port, kSimPortName, BpWire::kReadInputQueue, message), 1);
        return Rt22mExchange(port, {}, command, ArgsU32(BpWire::kRt22mInfoName), limit, kReadStepTimeout, reply);
    }
};

} // namespace

TEST(Rt22mFrames, RequestFrameCarriesCommandArgumentsAndCrc16)
{
    // The argument goes out low byte first at offsets 1 to 4, and bytes 5 to 13 stay zero. The
    // checksum covers the first 14 bytes and follows them, also low byte first, which makes 16
    // bytes.
    const TFrame f = BuildRt22mFrame(8, ArgsU32(0x01020304));
    EXPECT_EQ(f[0], 8);
    EXPECT_EQ((std::vector<uint8_t>(f.begin() + 1, f.begin() + 5)), (std::vector<uint8_t>{4, 3, 2, 1}));
    for (int i = 5; i < 14; ++i)
        EXPECT_EQ(f[size_t(i)], 0);
    const uint16_t crc = Crc16Ccitt(f.data(), 14);
    EXPECT_EQ(f[14], crc & 0xFF);
    EXPECT_EQ(f[15], crc >> 8);
    EXPECT_EQ(ExpectedAck(16), (std::array<uint8_t, 4>{BpWire::kRt22mAckMarker, 16, 0, 0}));
}

TEST(Rt22mFrames, DeviceNameIdentifiesTheModel)
{
    // The match ignores case and allows text around the model name, but the hyphen and the final M
    // are required.
    const struct {
        const char *name;
        bool ok;
    } cases[] = {{"RT-22M", true}, {"rt-22m", true}, {"ABPM RT-22M v2", true}, {"RT22M", false},
                 {"RT-22", false}, {"", false}};
    for (const auto &c : cases)
        EXPECT_EQ(IsRt22mDeviceName(QString::fromUtf8(c.name)), c.ok) << c.name;
}

TEST_F(Rt22mLink, FullReadOutBecomesACardWithTheSameValues)
{
    ASSERT_EQ(Read(), 0) << error.toStdString();
    EXPECT_EQ(error, "Данные измерения успешно считаны");
    EXPECT_EQ(texts.DeviceName, "RT-22M ABPM");
    EXPECT_EQ(texts.DeviceSerial, "220415");
    EXPECT_EQ(texts.DeviceSwVersion, "2.14");
    EXPECT_EQ(texts.DeviceHwVersion, "B3");
    ASSERT_EQ(data.MeasurementList.size(), 4);
    // Compared before sorting, while the list is still in the order the slots were read.
    EXPECT_EQ(data.MeasurementList[0], Rt22mRecorderSim::MakeBlock(link.sim.Series1[0]));
    EXPECT_TRUE(status.contains("Считывание данных: слот 0"));

    BpRecords::SortMeasurementsByTime(data);
    BpRecords::KeepActualMeasurements(data);
    ASSERT_EQ(data.MeasurementList.size(), 4);
    auto doc = WriteAndLoad(dir.path(), data);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->CardFormat, "rt22m");
    ASSERT_EQ(doc->RecordList.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Rebuilds the expected measurement; only index 3, from the second series, was made with
        // abpm false.
        const Rt22mSimMeasurement m = Measurement(int(i), i < 3);
        const TAdExamRecord &r = *doc->RecordList[i];
        const TAdDataRecord &d = r.Data;
        EXPECT_EQ(d.DateTime, DelphiTime::FromDateTime(m.When));
        EXPECT_EQ(d.MeasureType, m.Abpm ? 1 : 0);
        EXPECT_EQ(std::tie(d.Sad, d.Mean, d.Dad, d.Hr, d.Error), std::tie(m.OscSad, m.OscMean, m.OscDad, m.Hr, m.OscError));
        EXPECT_EQ(std::tie(d.KorSad, d.KorDad, d.KorError), std::tie(m.KorSad, m.KorDad, m.KorError));
        EXPECT_EQ(std::tie(d.BatteryBefore, d.BatteryAfter), std::tie(m.BatteryBefore, m.BatteryAfter));
        EXPECT_EQ(d.Repeated, i == 1 ? 1 : 0);
        // Only record 2, with oscillometric error 3, gets mode 1. The Korotkoff error -2 in record
        // 3 leaves it at 0.
        EXPECT_EQ(r.AnalyseMode, i == 2 ? 1 : 0);
        // Signal channels, decoded by the card window.
        EXPECT_EQ(d.Bell.size(), 12u);
        // These sizes belong to channels built with 4 as the first argument in Measurement;
        // changing it there means changing the counts here.
        EXPECT_EQ(d.Marks.size(), 24u);
        EXPECT_EQ(d.Pressure.size(), 400u);
        EXPECT_EQ(d.PressureRate, 100);
        EXPECT_EQ(d.Pressure[0], 180.0f);
        EXPECT_EQ(d.Ecg1.size(), 1000u);
        EXPECT_EQ(d.Ecg2.size(), 1000u);
        EXPECT_EQ(d.AccelX.size(), 100u);
        EXPECT_EQ(d.AccelZ.size(), 100u);
        EXPECT_EQ(d.Korotkoff.size(), 2000u);
        EXPECT_EQ(d.Battery.size(), 4u);
        const QByteArray ecg = m.Channels[6].Data;
        // Sample 5 occupies bytes 10 and 11, low byte first. The uint8_t casts stop a negative
        // char from spreading its sign into the high byte, and int16_t then restores the sign of
        // the whole sample. Bytes E8 03 give 1000, which scales to 1.0.
        EXPECT_EQ(d.Ecg1[5], float(int16_t(uint8_t(ecg[10]) | uint8_t(ecg[11]) << 8) * 0.001L));
    }
}

TEST_F(Rt22mLink, FirstSeriesEmptyStillReadsTheSecondAndShortBlocksAreDropped)
{
    link.sim.Series1.clear();
    link.sim.Series2.clear();
    // The two blocks lie on either side of the minimum: 1535 bytes is dropped without failing the
    // read-out, 1536 is kept. Channels are cleared so that BlockSize can set the length.
    Rt22mSimMeasurement shortOne = Measurement(0);
    shortOne.Channels.clear();
    shortOne.BlockSize = 1535;
    Rt22mSimMeasurement exact = Measurement(1);
    exact.Channels.clear();
    exact.BlockSize = 1536;
    link.sim.Series2 = {shortOne, exact};
    ASSERT_EQ(Read(), 0) << error.toStdString();
    ASSERT_EQ(data.MeasurementList.size(), 1);
    EXPECT_EQ(data.MeasurementList[0].size(), 1536);
}

TEST_F(Rt22mLink, BlockBeyondOneReplyBufferIsAssembledFromPieces)
{
    link.sim.Series1 = {Measurement(0)};
    link.sim.Series1[0].Channels = Rt22mRecorderSim::StandardChannels(60, 0); // about 100 KB
    link.sim.Series2.clear();
    ASSERT_EQ(Read(), 0) << error.toStdString();
    ASSERT_EQ(data.MeasurementList.size(), 1);
    // Proves the block really exceeds one reply buffer; otherwise the test could pass without any
    // assembly from pieces.
    EXPECT_GT(data.MeasurementList[0].size(), BpWire::kRt22mReplyBufferSize);
    EXPECT_EQ(data.MeasurementList[0], Rt22mRecorderSim::MakeBlock(link.sim.Series1[0]));
}

TEST_F(Rt22mLink, SlotFaultsAreRetriedThenReported)
{
    struct Case {
        SlotFault::Kind what;
        int times;
        int result;
        const char *text;
    };
    // A slot gets four attempts. Three bad ones are still followed by a good fourth, while four
    // bad ones use them up and the last error becomes the second line of the message.
    const Case cases[] = {
        {SlotFault::WrongCrc, 3, 0, "Данные измерения успешно считаны"},
        {SlotFault::GarbleData, 1, 0, "Данные измерения успешно считаны"},
        {SlotFault::WrongCrc, 4, 1, "Ошибка считывания данных измерения:\nОшибка при проверке контрольной суммы блока"},
        {SlotFault::CrcOverDataOnly, 4, 1,
         "Ошибка считывания данных измерения:\nОшибка при проверке контрольной суммы блока"},
        {SlotFault::ShortBlock, 4, 1, "Ошибка считывания данных измерения:\nТаймаут ожидания блока данных"},
        {SlotFault::OversizeLength, 4, 1, "Ошибка считывания данных измерения:\nНеверная длина блока данных"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.what) * 10 + c.times);
        // A fresh simulator, port and list per case keep fault counts and blocks from carrying
        // over.
        SimLink<Rt22mRecorderSim> l;
        l.sim.Series1 = {Measurement(0), Measurement(1), Measurement(2)};
        // The fault is given as series, slot, number of faulty attempts and kind; here it hits the
        // second slot of the first series.
        l.sim.SlotFaults = {{1, 1, c.times, c.what}};
        TRT22MComPort p;
        l.Prepare(p);
        TBpRecorderData d;
        TBpDeviceTexts t;
        QString text;
        QStringList shown;
        const int r = BpRecorderReadout::ReadRt22mRecorder(p, kSimPortName, {}, d, t, text,
                                                           [&](const QString &, const QString &s) { shown << s; });
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        // Slot 0 stays read; a failed slot never lands in the list.
        ASSERT_GE(d.MeasurementList.size(), 1);
        EXPECT_EQ(d.MeasurementList[0], Rt22mRecorderSim::MakeBlock(l.sim.Series1[0]));
        if (c.result == 0) {
            ASSERT_EQ(d.MeasurementList.size(), 3);
            EXPECT_EQ(d.MeasurementList[1], Rt22mRecorderSim::MakeBlock(l.sim.Series1[1]));
        } else {
            EXPECT_EQ(d.MeasurementList.size(), 1);
            // Skips the text for slot 0. The attempt number is shown only from the second attempt
            // on.
            EXPECT_EQ(shown.mid(1), QStringList({"слот 1", "слот 1 (x2)", "слот 1 (x3)", "слот 1 (x4)"}));
        }
    }
}

TEST_F(Rt22mLink, ProgressNamesTheSlotOfItsSeries)
{
    // Three slots in the first series, one in the second, each series ended
    // by an empty slot: the numbers start again with the second series.
    TBpRecorderData d;
    QStringList shown;
    ASSERT_EQ(BpRecorderReadout::ReadRt22mRecorder(port, kSimPortName, {}, d, texts, error,
                                                   [&](const QString &, const QString &detail) { shown << detail; }),
              0)
        << error.toStdString();
    // "слот 3" and the last "слот 1" are the empty slots that end the two series; they are
    // announced but add no block, hence four measurements from six texts.
    EXPECT_EQ(shown, QStringList({"слот 0", "слот 1", "слот 2", "слот 3", "слот 0", "слот 1"}));
    EXPECT_EQ(d.MeasurementList.size(), 4);
    // The second argument counts earlier attempts from zero, so 2 is shown as x3.
    EXPECT_EQ(SlotProgressText(1, 2), "слот 1 (x3)");
}

TEST_F(Rt22mLink, SlotThatNeverEndsFailsAfterItsTotalTime)
{
    // Each piece comes well inside the step time-out, so only the total limit
    // ends the wait; without it the read-out would wait as long as the recorder trickles.
    link.sim.Series1 = {Measurement(0)};
    link.sim.Series1[0].Channels = Rt22mRecorderSim::StandardChannels(600, 0); // about 1 MB
    link.sim.SlotFaults = {{1, 0, 1, SlotFault::Trickle}};
    QString slotError;
    QString message;
    // The slots are read directly here, without the full read-out, so the test has to open the
    // port first.
    ASSERT_EQ(OpenRecorderPort(port, kSimPortName, BpWire::kReadInputQueue, message), 1);
    const auto start = link.clock.Now();
    QStringList shown;
    // The retry gets the slot.
    EXPECT_EQ(ReadRt22mSlots(port, {}, data.MeasurementList, slotError,
                             [&](const QString &, const QString &detail) { shown << detail; }),
              1);
    EXPECT_GE(link.clock.Now() - start, kSlotTotalLimit)
        << link.log.filter(QRegularExpression("Ошибка|Таймаут|Невер")).join(" | ").toStdString();
    EXPECT_EQ(shown.mid(0, 2), QStringList({"слот 0", "слот 0 (x2)"}));
    // One block from the replaced first series and one from the second series, which the fixture
    // filled and this test leaves alone.
    ASSERT_EQ(data.MeasurementList.size(), 2);
    EXPECT_EQ(data.MeasurementList[0], Rt22mRecorderSim::MakeBlock(link.sim.Series1[0]));
}

TEST_F(Rt22mLink, ForeignTrafficBeforeAnAckIsRetriedAfterAPurge)
{
    // Replies: 0-4 identification and texts, 5 slot 0, 6 slot 1.
    link.sim.faults.ForeignBeforeReply = 6;
    ASSERT_EQ(Read(), 0) << error.toStdString();
    EXPECT_EQ(data.MeasurementList.size(), 4);
    // Shows that the fault really struck and a second attempt was needed; success alone would not
    // prove it.
    EXPECT_TRUE(status.contains("Считывание данных: слот 1 (x2)"));
}

TEST_F(Rt22mLink, SilenceAndUnplugFail)
{
    struct Case {
        std::function<void(Rt22mRecorderSim &)> inject;
        const char *text;
    };
    // Reply 0 falls in identification, reply 2 in the recorder texts, and reply 6 is slot 1, so
    // the last two cases fail after slot 0 has been read.
    const Case cases[] = {
        {[](Rt22mRecorderSim &s) { s.faults.SilentFromReply = 0; }, "Регистратор РТ-22М не найден"},
        {[](Rt22mRecorderSim &s) { s.DeviceName = "RT22M"; }, "Регистратор РТ-22М не найден"},
        {[](Rt22mRecorderSim &s) { s.faults.GarbleReply = 2; }, "Ошибка считывания параметров регистратора"},
        {[](Rt22mRecorderSim &s) { s.faults.SilentFromReply = 6; },
         "Ошибка считывания данных измерения:\nТаймаут ожидания квитанции на команду"},
        {[](Rt22mRecorderSim &s) { s.faults.DisconnectAtReply = 6; },
         "Ошибка считывания данных измерения:\nОшибка при передаче команды на устройство"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SimLink<Rt22mRecorderSim> l;
        l.sim.Series1 = {Measurement(0), Measurement(1)};
        c.inject(l.sim);
        TRT22MComPort p;
        l.Prepare(p);
        TBpRecorderData d;
        TBpDeviceTexts t;
        QString text;
        EXPECT_EQ(BpRecorderReadout::ReadRt22mRecorder(p, kSimPortName, {}, d, t, text), 1);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        EXPECT_LE(d.MeasurementList.size(), 1);
    }
}

TEST_F(Rt22mLink, TextReplyLengthLimit)
{
    QByteArray reply;
    link.sim.Rescript([&] { link.sim.TextLength = 64; });
    EXPECT_EQ(Exchange(BpWire::kRt22mCmdInfo, {64, false}, reply), 1);
    // A text of exactly 64 bytes is accepted, and the reply holds four bytes more than the text:
    // 64 + 4 = 68. One byte over the limit makes the exchange below return 0.
    EXPECT_EQ(reply.size(), 68);
    port.Close();
    link.sim.Rescript([&] { link.sim.TextLength = 65; });
    EXPECT_EQ(Exchange(BpWire::kRt22mCmdInfo, {64, false}, reply), 0);
    port.Close();
    // An empty name is a valid reply but not the model.
    link.sim.Rescript([&] { link.sim.TextLength = 0; });
    QString message;
    ASSERT_EQ(OpenRecorderPort(port, kSimPortName, BpWire::kReadInputQueue, message), 1);
    // Starts non-empty so that the check below proves the request overwrote it with the empty
    // text.
    QString name = "x";
    EXPECT_EQ(Rt22mRequest(port, {}, BpWire::kRt22mInfoName, name, kReadStepTimeout), 1);
    EXPECT_EQ(name, "");
    EXPECT_EQ(IdentifyRt22m(port, {}, kReadStepTimeout), 0);
}

TEST_F(Rt22mLink, OnlyFailedTransfersAreLogged)
{
    ASSERT_EQ(Read(), 0);
    // Lines with these prefixes are the transfer entries; a read-out without faults must leave
    // none in the log.
    for (const QString &line : link.log)
        EXPECT_FALSE(line.startsWith(">> ") || line.startsWith("<< ")) << line.toStdString();
}
