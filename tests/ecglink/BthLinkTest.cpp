/*
 * Runs the Bluetooth recorder link against a simulated recorder and checks its timeouts on a
 * simulated clock instead of real time. Most tests build a BthRig, give the simulator its blocks
 * or a fault, connect, and then judge an exchange by its result, its payload, the time it took and
 * what is left in the fifo. The remaining tests check the request bytes, the matching of BlueZ
 * device paths, and how the Qt stack behaves without a connection.
 */
#include "ecglink/BthLinkUnit.h"
#include "ecglink/QtBthStack.h"

#include "Common/CrcUnit.h"
#include "EcgRecorderSims.h"
#include "RecorderImage.h"
#include "TestApp.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Copies the request into a QByteArray, so the result outlives the temporary request it is made
// from and compares directly with the expected bytes.
QByteArray Req(const TBthRequest &r)
{
    return QByteArray(reinterpret_cast<const char *>(r.data()), int(r.size()));
}

// Builds the expected 16-byte request: the CRC over the first 14 bytes, then its low byte and its
// high byte. A CRC of 0x1234 would be appended as 34 12. The caller must pass 14 bytes, because
// that many are read whatever the array's size.
QByteArray WithCrc(QByteArray first14)
{
    const uint16_t crc = Crc16Ccitt(first14.constData(), 14);
    first14 += char(crc & 0xFF);
    first14 += char(crc >> 8);
    return first14;
}

// The member order matters: the simulator is built from the clock and the link from both, so the
// link must come last and is destroyed first.
struct BthRig
{
    TSimLinkClock clock;
    TBthRecorderSim sim{clock};
    TBthLink link;
    explicit BthRig(const TBthTimes &times = BthWorkerTimes(15)) : link(sim, clock, times)
    {
        TestApp::EnsureApp();
    }
    // The third argument asks for the authenticator to be registered, which lets the simulator be
    // given the PIN.
    bool Connect() { return link.Connect(sim.Address, QStringLiteral("Microsoft"), true, QStringLiteral("4821")); }
};

} // namespace

TEST(BthLink, RequestsCarryTheCrcLowByteFirst)
{
    // Block 258 is 0x0102, so its number follows the command byte as 02 01 00 00. Those five bytes
    // and nine zeros make the 14 that the CRC covers.
    EXPECT_EQ(Req(BthMakeRequest(BthCommand::ReadBlock, 258)),
              WithCrc(QByteArray::fromHex("0502010000") + QByteArray(9, '\0')));
    EXPECT_EQ(Req(BthMakeRequest(BthCommand::Identify)), WithCrc(QByteArray::fromHex("01") + QByteArray(13, '\0')));
    // Only command 5 carries the block number.
    EXPECT_EQ(Req(BthMakeRequest(BthCommand::ReadConfig, 99)), WithCrc(QByteArray::fromHex("07") + QByteArray(13, '\0')));
    EXPECT_EQ(BthStackName(3), QStringLiteral("WidComm"));
    EXPECT_EQ(BthStackName(7), QStringLiteral("Unknown"));
}

TEST(BthLink, ReadsAMemoryBlockThroughTheEventLoop)
{
    BthRig rig;
    const QByteArray image = RecorderImage::BuildImage(RecorderImage::MakeContent(60, 20, 3).Streams());
    const QByteArray area = image.mid(0x8000, 0x7F00);
    // A block number above 255 shows that more than its low byte is sent: that byte alone would
    // ask for block 2.
    rig.sim.Blocks[258] = area;
    ASSERT_TRUE(rig.Connect());
    // The recorder was given the PIN, and only as the connected device.
    EXPECT_EQ(rig.sim.PinAnswered, QStringLiteral("4821"));
    EXPECT_TRUE(rig.sim.AuthenticatorActive());
    // No request before the link settled for 1.5 s after the connect event.
    EXPECT_GE(rig.clock.NowMs(), rig.sim.ConnectDelayMs + BthSettleMs);

    QByteArray payload;
    ASSERT_TRUE(rig.link.Exchange(BthCommand::ReadBlock, 258, true, &payload));
    EXPECT_EQ(payload, area);
    EXPECT_EQ(rig.sim.Requests.back(), Req(BthMakeRequest(BthCommand::ReadBlock, 258)));
    EXPECT_EQ(rig.sim.BadRequests, 0);

    // The payload variable is reused, so the comparisons also show that a new reply replaces the
    // old contents instead of being appended.
    ASSERT_TRUE(rig.link.Exchange(BthCommand::Identify, 0, true, &payload));
    EXPECT_EQ(payload, QByteArray("VORN BT H24"));
    ASSERT_TRUE(rig.link.Exchange(BthCommand::ReadConfig, 0, true, &payload));
    EXPECT_EQ(payload.size(), BthConfigPayloadSize);

    rig.link.BthDisconnect();
    EXPECT_FALSE(rig.sim.Connected());
    EXPECT_FALSE(rig.sim.AuthenticatorActive());
}

TEST(BthLink, ReplyCheckBytesAreNotVerified)
{
    BthRig rig;
    rig.sim.Blocks[1] = "abc";
    rig.sim.Fault = TSimFault::BadCheck;
    ASSERT_TRUE(rig.Connect());
    QByteArray payload;
    EXPECT_TRUE(rig.link.Exchange(BthCommand::ReadBlock, 1, true, &payload));
    EXPECT_EQ(payload, QByteArray("abc"));
    // Although they are not compared, the check bytes must leave the fifo along with the payload.
    EXPECT_FALSE(rig.link.Fifo().HasData());
}

TEST(BthLink, FaultsEndTheExchange)
{
    struct Case { TSimFault fault; int64_t minWaitMs; };
    // Setting 15: the worker waits 3 s for a reply stage.
    const Case cases[] = {
        {TSimFault::Silence, 3000}, {TSimFault::Short, 3000}, {TSimFault::Garble, 0}, {TSimFault::Disconnect, 0}};
    for (const Case &c : cases) {
        BthRig rig;
        rig.sim.Blocks[0] = QByteArray(500, 'x');
        ASSERT_TRUE(rig.Connect());
        // The fault is set only after connecting, so that it strikes the exchange alone.
        rig.sim.Fault = c.fault;
        const int64_t t0 = rig.clock.NowMs();
        QByteArray payload;
        EXPECT_FALSE(rig.link.Exchange(BthCommand::ReadBlock, 0, true, &payload)) << int(c.fault);
        const int64_t waited = rig.clock.NowMs() - t0;
        EXPECT_GE(waited, c.minWaitMs);
        // The upper bound tells the two kinds of failure apart: silence and a short reply run out
        // the 3 s wait, while a garbled reply or a lost connection must end the exchange within
        // 200 ms.
        EXPECT_LE(waited, c.minWaitMs + 200);
    }
}

TEST(BthLink, SearchWaitsFiveTimesLonger)
{
    BthRig rig(BthSearchTimes(15));
    ASSERT_TRUE(rig.Connect());
    rig.sim.Fault = TSimFault::Silence;
    const int64_t t0 = rig.clock.NowMs();
    EXPECT_FALSE(rig.link.Exchange(BthCommand::Identify, 0, true, nullptr));
    // Five times the worker's 3 s is 15 s, with 20 ms allowed for the last step of the wait.
    EXPECT_GE(rig.clock.NowMs() - t0, 15000);
    EXPECT_LE(rig.clock.NowMs() - t0, 15020);
}

TEST(BthLink, StaleBytesOfATimedOutReplyAreDropped)
{
    BthRig rig;
    rig.sim.Blocks[0] = QByteArray(300, 'a');
    rig.sim.Blocks[1] = QByteArray(40, 'b');
    ASSERT_TRUE(rig.Connect());
    rig.sim.Fault = TSimFault::Short;
    rig.sim.FaultCountdown = 0;
    QByteArray payload;
    ASSERT_FALSE(rig.link.Exchange(BthCommand::ReadBlock, 0, true, &payload));
    // A failed exchange leaves the partial reply in the fifo. The next exchange has to discard it,
    // or its payload would begin with the old 'a' bytes.
    EXPECT_TRUE(rig.link.Fifo().HasData());
    rig.sim.Fault = TSimFault::None;
    ASSERT_TRUE(rig.link.Exchange(BthCommand::ReadBlock, 1, true, &payload));
    EXPECT_EQ(payload, QByteArray(40, 'b'));
}

TEST(BthLink, StartReadErrorHeaders)
{
    struct Case { uint8_t error; bool ok; QString text; };
    // 0x11 shares its lowest bit with 0x03 but gives the format text, just as 0x10 does.
    const Case cases[] = {{0x11, false, QStringLiteral("ошибка формата")},
                          {0x10, false, QStringLiteral("ошибка формата")},
                          {0x03, false, QStringLiteral("ошибка чтения")},
                          {0x00, true, {}}};
    for (const Case &c : cases) {
        BthRig rig;
        rig.sim.StartReadError = c.error;
        ASSERT_TRUE(rig.Connect());
        EXPECT_EQ(rig.link.Exchange(BthCommand::StartRead, 0, false, nullptr), c.ok);
        EXPECT_EQ(rig.link.ErrorText(), c.text);
        EXPECT_FALSE(rig.link.Fifo().HasData()); // the header is all there is
    }
    // Other commands give no text for a wrong header.
    BthRig rig;
    rig.sim.Fault = TSimFault::Garble;
    ASSERT_TRUE(rig.Connect());
    EXPECT_FALSE(rig.link.Exchange(BthCommand::StartFramedStream, 0, false, nullptr));
    EXPECT_TRUE(rig.link.ErrorText().isEmpty());
}

TEST(BthLink, ConfigurationMustBeSixBytes)
{
    BthRig rig;
    rig.sim.ConfigPayload = QByteArray(7, '\1');
    ASSERT_TRUE(rig.Connect());
    const int64_t t0 = rig.clock.NowMs();
    EXPECT_FALSE(rig.link.Exchange(BthCommand::ReadConfig, 0, true, nullptr));
    // Seven bytes are refused on their length, well before the 3 s reply wait could run out.
    EXPECT_LT(rig.clock.NowMs() - t0, 1000);
}

TEST(BthLink, ConnectionAttempts)
{
    struct Case { int refused; bool ok; QString text; };
    // The link tries three times: after two refusals the third attempt succeeds, while a third
    // refusal ends it with the error text.
    const Case cases[] = {{2, true, {}}, {3, false, QStringLiteral("Устройство не отвечает или отключено")}};
    for (const Case &c : cases) {
        BthRig rig;
        rig.sim.RefuseConnects = c.refused;
        EXPECT_EQ(rig.Connect(), c.ok);
        EXPECT_EQ(rig.link.ErrorText(), c.text);
    }
    BthRig noRadio;
    noRadio.sim.Radios = {TBthRadio{QStringLiteral("00:00:00:00:00:01"), 0}};
    EXPECT_FALSE(noRadio.Connect());
    EXPECT_EQ(noRadio.link.ErrorText(), QStringLiteral("Ошибка при подключении"));

    // Without registration the authenticator stays closed.
    BthRig noAuth;
    // Connecting does not depend on the registration; only the PIN stays unanswered.
    EXPECT_TRUE(noAuth.link.Connect(noAuth.sim.Address, QStringLiteral("Microsoft"), false, QStringLiteral("4821")));
    EXPECT_FALSE(noAuth.sim.AuthenticatorActive());
    EXPECT_TRUE(noAuth.sim.PinAnswered.isEmpty());
}

TEST(BthLink, LiveTestStartFailsWhenNowEqualsTheDeadline)
{
    BthRig rig;
    ASSERT_TRUE(rig.Connect());
    rig.sim.Fault = TSimFault::Silence;
    ASSERT_TRUE(rig.link.BthSendRequest(BthCommand::StartFramedStream));
    // This puts the clock exactly on the 3 s deadline. The same moment still counts as waiting by
    // default and as failed once the deadline is inclusive.
    rig.clock.Advance(3000);
    EXPECT_EQ(rig.link.BthTakeHeader(), TBthTake::Waiting);
    rig.link.DeadlineInclusive = true;
    EXPECT_EQ(rig.link.BthTakeHeader(), TBthTake::Failed);
}

// The pairing agent gives the recorders' PIN to the recorder being
// connected and to no other device.
TEST(BthLink, PinAgentKnowsOnlyTheConnectedRecorder)
{
    const QString address = QStringLiteral("20:16:11:07:51:AB");
    EXPECT_TRUE(BluezDevicePathIs(QStringLiteral("/org/bluez/hci0/dev_20_16_11_07_51_AB"), address));
    EXPECT_TRUE(BluezDevicePathIs(QStringLiteral("/org/bluez/hci1/dev_20_16_11_07_51_ab"), address));
    EXPECT_FALSE(BluezDevicePathIs(QStringLiteral("/org/bluez/hci0/dev_20_16_11_07_51_AC"), address));
    // The whole last path element must match, so a longer name that merely begins with the address
    // is rejected.
    EXPECT_FALSE(BluezDevicePathIs(QStringLiteral("/org/bluez/hci0/dev_20_16_11_07_51_AB_00"), address));
    EXPECT_FALSE(BluezDevicePathIs(QStringLiteral("/org/bluez/hci0"), address));
    // An empty address must match nothing, not even a path whose device part is empty too.
    EXPECT_FALSE(BluezDevicePathIs(QStringLiteral("/org/bluez/hci0/dev_"), QString()));
}

// The read-out and the live test own their link on their own thread: the
// stack's events reach it through that thread's event loop, between steps.
TEST(BthLink, WorkerThreadPumpsItsOwnEvents)
{
    // The application object has to exist before the worker starts, since the rig's constructor
    // would otherwise create it on the wrong thread.
    TestApp::EnsureApp();
    QByteArray payload;
    bool connected = false, exchanged = false;
    QThread *worker = QThread::create([&] {
        // Building the rig inside the lambda makes the worker the thread that creates, uses and
        // destroys the link.
        BthRig rig;
        rig.sim.Blocks[3] = QByteArray(5000, 'w');
        connected = rig.Connect();
        exchanged = rig.link.Exchange(BthCommand::ReadBlock, 3, true, &payload);
    });
    worker->start();
    // Once the wait succeeds the worker has finished, so the captured variables can be read
    // without a lock and the thread object can be deleted.
    ASSERT_TRUE(worker->wait(10000));
    delete worker;
    EXPECT_TRUE(connected);
    EXPECT_TRUE(exchanged);
    EXPECT_EQ(payload, QByteArray(5000, 'w'));
}

// Without a radio to speak to, the program's stack refuses rather than
// pretending: a bad address does not start, nothing is written.
TEST(BthLink, QtStackRefusesWithoutAConnection)
{
    TestApp::EnsureApp();
    TQtBthStack stack;
    TBthConnectParams p;
    p.Address = QStringLiteral("not an address");
    EXPECT_NE(stack.Connect(p), 0);
    EXPECT_FALSE(stack.Connected());
    const uint8_t byte = 1;
    EXPECT_NE(stack.Write(&byte, 1), 0);
    // Disconnecting a stack that never connected is allowed and leaves it unconnected.
    stack.Disconnect();
    EXPECT_FALSE(stack.Connected());
}
