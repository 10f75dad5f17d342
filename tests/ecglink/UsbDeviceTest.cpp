/*
 * Exercises the USB link to a recorder: reading memory and banked blocks, identifying the device
 * by name, failing exchanges, read deadlines and driver loading. The tests that talk to a recorder
 * go through a rig whose device is opened on a simulator serving a fixed memory image, so bytes
 * read can be compared with that image and commands with the simulator's log. Device and simulator
 * share one clock, and time limits are measured on it. The last two tests build a device without
 * the rig, to cover a port that cannot be made and the default one.
 */
#include "ecglink/UsbDeviceUnit.h"

#include "Common/AppMessageBox.h"
#include "EcgRecorderSims.h"
#include "RecorderImage.h"
#include "TestSkip.h"

#include <gtest/gtest.h>

namespace {

// Built once on first use and then shared by reference, so each rig serves the same bytes and a
// test can compare what it read with this image directly.
const QByteArray &Image()
{
    static const QByteArray image = RecorderImage::BuildImage(RecorderImage::MakeContent(90, 40, 7).Streams());
    return image;
}

// The device owns the simulator; sim is only a borrowed pointer, set when the device calls the
// factory, so it is null before that and valid only while the device keeps its port. The factory
// captures this, so a rig must stay where it was built. The clock is declared first because the
// device and the simulator both refer to it.
struct UsbRig
{
    TSimLinkClock clock;
    TFtdiRecorderSim *sim = nullptr;
    TFtdiDevice device{nullptr,
                       [this] {
                           auto p = std::make_unique<TFtdiRecorderSim>(Image(), clock);
                           sim = p.get();
                           return p;
                       },
                       clock};
    UsbRig()
    {
        EXPECT_TRUE(device.LoadDriver(15));
        EXPECT_TRUE(device.Open(0));
        // Drops whatever start-up sent, so command counts and indexes in the tests begin with the
        // test's own first exchange.
        sim->Commands.clear();
    }
};

QByteArray Bytes(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size()));
}

} // namespace

TEST(UsbDevice, ReadsDirectoryAndBankedAreaOfTheRecorder)
{
    UsbRig rig;
    uint8_t word[2];
    ASSERT_TRUE(UsbReadMemory(rig.device, 0x7FFC, word, 2));
    // The directory's address is stored low byte first.
    const uint16_t dir = uint16_t(word[0] | word[1] << 8);
    EXPECT_EQ(dir, RecorderImage::DirectoryAddress);
    std::vector<uint8_t> directory(96);
    ASSERT_TRUE(UsbReadMemory(rig.device, dir, directory.data(), 96));
    EXPECT_EQ(Bytes(directory), Image().mid(dir, 96));

    ASSERT_TRUE(UsbSelectBank(rig.device, 3));
    // The buffer holds exactly the odd 4095 bytes asked for, though the command fetches one byte
    // more; that extra byte has no room here.
    std::vector<uint8_t> block(4095);
    ASSERT_TRUE(UsbReadBlock(rig.device, 0x8123, block.data(), 4095));
    EXPECT_EQ(Bytes(block), rig.sim->Memory.Expected(3, 0x8123, 4095));
    // An odd count asks for whole words: 4096 bytes = 2048 words.
    EXPECT_EQ(rig.sim->Commands.back(), QByteArray::fromHex("0823810008000000"));
    // Address and count travel low byte first: fc7f is 0x7FFC and 0200 is 2. This command counts
    // bytes, while the block read above counts words.
    EXPECT_EQ(rig.sim->Commands[0], QByteArray::fromHex("04fc7f0200000000"));
}

TEST(UsbDevice, IdentifyNamesTheRecorder)
{
    // The expected name has underscores turned into spaces and the outer blanks removed: "
    // VORN_X_ " gives "VORN X". A refused device leaves the name empty.
    struct Case { QByteArray name; bool identified; QString expected; int commands; };
    const Case cases[] = {
        {"VORN_H24", true, QStringLiteral("VORN H24"), 1},
        {"  VORN_X_ ", true, QStringLiteral("VORN X"), 1},
        {"OTHER_DEV", false, {}, 1}, // no second try for a stranger
    };
    for (const Case &c : cases) {
        UsbRig rig;
        rig.sim->Name = c.name;
        QString name;
        EXPECT_EQ(IdentifyUsbRecorder(rig.device, name), c.identified) << c.name.constData();
        EXPECT_EQ(name, c.expected);
        EXPECT_EQ(int(rig.sim->Commands.size()), c.commands);
    }


    // Two short replies: a second command after a pause, then not identified.
    UsbRig twiceShort;
    twiceShort.sim->Fault = TSimFault::Short;
    QString name;
    const int64_t t0 = twiceShort.clock.NowMs();
    EXPECT_FALSE(IdentifyUsbRecorder(twiceShort.device, name));
    EXPECT_EQ(twiceShort.sim->Commands.size(), 2u);
    EXPECT_GE(twiceShort.clock.NowMs() - t0, 100);
}

TEST(UsbDevice, SecondIdentifyTryAfterAShortReply)
{
    UsbRig rig;
    rig.sim->Fault = TSimFault::Short;
    // Limits the fault to one reply, so the repeated command gets the full name.
    rig.sim->FaultTimes = 1;
    QString name;
    EXPECT_TRUE(IdentifyUsbRecorder(rig.device, name));
    EXPECT_EQ(name, QStringLiteral("VORN H24"));
    EXPECT_EQ(rig.sim->Commands.size(), 2u);
}

TEST(UsbDevice, FaultsFailTheExchange)
{
    struct Case { TSimFault fault; bool sendFails; };
    const Case cases[] = {
        {TSimFault::Silence, false}, {TSimFault::Garble, false}, {TSimFault::BadCheck, false},
        {TSimFault::Short, false},   {TSimFault::Disconnect, true},
    };
    for (const Case &c : cases) {
        UsbRig rig;
        rig.sim->Fault = c.fault;
        rig.sim->FaultCountdown = 0;
        std::vector<uint8_t> buf(96);
        const int64_t t0 = rig.clock.NowMs();
        EXPECT_FALSE(UsbReadMemory(rig.device, 0x7F00, buf.data(), 96)) << int(c.fault);
        if (c.sendFails) {
            // Only a failed send leaves an error text; a missing or damaged reply is reported by
            // the false result alone.
            EXPECT_EQ(rig.device.ErrorText(), QStringLiteral("Ошибка при отправке команды (USB err: 1)"));
        } else {
            EXPECT_TRUE(rig.device.ErrorText().isEmpty());
        }
        if (c.fault == TSimFault::Silence) { // one read waits out the whole time-out
            EXPECT_GE(rig.clock.NowMs() - t0, 1500);
        }
    }
}

TEST(UsbDevice, ReadReturnsWhatArrivedByTheDeadline)
{
    UsbRig rig;
    // The wait this sets ends between 100 and 120 ms, well past the 50 ms reply delay. The whole
    // reply is therefore in, yet the read goes on waiting because 64 bytes were asked for.
    rig.device.SetTimeout(1);
    rig.sim->ReplyDelayMs = 50;
    ASSERT_EQ(rig.device.SendCommand(UsbCommand::Make(UsbCommand::ReadMemory, 0x100, 16)), 0);
    uint8_t buf[64];
    int got = -1;
    const int64_t t0 = rig.clock.NowMs();
    // A partial read still returns 0, so callers have to check got.
    EXPECT_EQ(rig.device.Read(buf, 64, got), 0);
    EXPECT_EQ(got, 20); // code, 16 bytes, code
    EXPECT_GE(rig.clock.NowMs() - t0, 100);
    EXPECT_LE(rig.clock.NowMs() - t0, 120);

    rig.device.Close();
    EXPECT_EQ(rig.device.Read(buf, 4, got), -1);
    EXPECT_EQ(rig.device.Write(buf, 4, got), -1);
    EXPECT_EQ(rig.device.SendCommand(UsbCommand::Make(1)), -1);
}

TEST(UsbDevice, PurgeStopsARunningStream)
{
    UsbRig rig;
    ASSERT_TRUE(UsbStartLiveTest(rig.device));
    EXPECT_TRUE(rig.sim->Streaming);
    rig.device.Purge();
    EXPECT_FALSE(rig.sim->Streaming);
}

TEST(UsbDevice, MissingLibraryShowsTheBoxEveryTime)
{
    QStringList boxes;
    auto old = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        EXPECT_EQ(r.Caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(r.Icon, AppMessageBox::IconWarning);
        return int(AppMessageBox::mrOk);
    });
    TSimLinkClock clock;
    // The factory yields no port, which stands for the absent library.
    TFtdiDevice device(nullptr, [] { return std::unique_ptr<TFtdiPort>(); }, clock);
    EXPECT_FALSE(device.LoadDriver(15));
    EXPECT_FALSE(device.LoadDriver(15));
    uint32_t count = 0;
    EXPECT_FALSE(device.GetDeviceCount(count));
    EXPECT_FALSE(device.Open(0));
    // Restored before the ASSERT, which may leave the test early: the hook refers to the local
    // list. A size of two also shows that the count and open calls add no box.
    AppMessageBox::SetHook(old);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0], QStringLiteral("Работа с устройствами для USB-порта невозможна\n\n"
                                       "Библиотека FTD2XX.dll не найдена\n"
                                       "Вероятно, драйвер для USB-устройств FTDI не установлен"));
}

// The USB library is linked with the program: the client starts it without
// looking anything up by name, and a machine without FTDI devices lists none.
TEST(UsbDevice, LinkedLibraryStartsWithoutALookupByName)
{
    int boxes = 0;
    auto old = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &) {
        ++boxes;
        return int(AppMessageBox::mrOk);
    });
    TFtdiDevice device(nullptr);
    const bool loaded = device.LoadDriver(15);
    AppMessageBox::SetHook(old);
    if (!loaded)
        GTEST_SKIP() << TestSkip::kLimit << "no USB subsystem on this machine";
    EXPECT_EQ(boxes, 0);
    // A starting value that a successful call has to overwrite.
    uint32_t count = 99;
    if (device.GetDeviceCount(count)) {
        EXPECT_LT(count, 99u);
    }
    EXPECT_FALSE(device.IsOpen());
}
