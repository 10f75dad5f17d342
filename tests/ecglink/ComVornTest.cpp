#include "ecglink/ComVornUnit.h"

#include "EcgRecorderSims.h"
#include "FastPortClock.h"
#include "RecorderImage.h"

#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

const QByteArray &Image()
{
    static const QByteArray image = RecorderImage::BuildImage(RecorderImage::MakeContent(90, 40, 11).Streams());
    return image;
}

QByteArray Bytes(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size()));
}

// The host's thread held between two stop characters, as a loaded machine
// may hold it: each goes only once the recorder has taken all that came
// before it, and then only after longer than a quiet line would take to
// tell the recorder anything.
class THeldStopsPort : public TComBytePort
{
public:
    THeldStopsPort(std::unique_ptr<TComBytePort> port, const TComRecorderSim &sim) : Port(std::move(port)), Sim(sim) {}
    int Open(const QString &name) override { return Port->Open(name); }
    bool IsOpen() const override { return Port->IsOpen(); }
    void Close() override { Port->Close(); }
    int Read(uint8_t *buffer, int count, int &received) override { return Port->Read(buffer, count, received); }
    int Write(const uint8_t *data, int count, int &sent) override
    {
        const int r = Port->Write(data, count, sent);
        Written += uint64_t(std::max(sent, 0));
        return r;
    }
    bool TransmitImmediate(uint8_t c) override
    {
        if (c == 0 && Stopping) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (Sim.BytesFromHost() < Written && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        Stopping = c == 0;
        const bool sent = Port->TransmitImmediate(c);
        if (sent)
            ++Written;
        return sent;
    }
    bool InQueue(uint32_t &count) override { return Port->InQueue(count); }
    uint64_t BytesReceived() const override { return Port->BytesReceived(); }

private:
    std::unique_ptr<TComBytePort> Port;
    const TComRecorderSim &Sim;
    uint64_t Written = 0;
    bool Stopping = false; // the last byte sent ahead was a stop character
};

// The port waits on a fast clock that holds still while the recorder owes an
// answer; the monitor ends a write when the host pauses, so the link's own
// pauses are told to it.
struct ComRig
{
    FastPortClock portClock{std::chrono::milliseconds(2), std::chrono::microseconds(1000)};
    TSimLinkClock clock{40};
    TComRecorderSim sim;
    TComVornDevice device;
    explicit ComRig(uint8_t type = 0x23, bool longMode = false, bool heldStops = false)
        : sim(Image(), type), device(Port(heldStops), clock)
    {
        sim.LongLengthMode = longMode;
        sim.HoldClock(portClock);
        clock.OnAdvance.push_back([this](int64_t) { sim.HostPaused(); });
        sim.Start();
    }
    int Connect()
    {
        if (device.Open(sim.SlavePath()) != 0)
            return device.ResultCode;
        device.Purge();
        return device.Identify();
    }
    std::unique_ptr<TComBytePort> Port(bool heldStops)
    {
        auto port = sim.MakePort(&portClock);
        if (!heldStops)
            return port;
        return std::make_unique<THeldStopsPort>(std::move(port), sim);
    }
    std::vector<std::pair<uint16_t, uint8_t>> Commands()
    {
        std::lock_guard<std::mutex> g(sim.Lock);
        return sim.Commands;
    }
};

} // namespace

TEST(ComVorn, ReadsTheDirectoryAndABankOfTheRecorder)
{
    ComRig rig;
    ASSERT_EQ(rig.Connect(), 0);
    EXPECT_EQ(rig.device.RecorderType, 0x23);
    EXPECT_EQ(rig.device.CodeAddress, 0x1400);
    EXPECT_EQ(rig.device.BankSelectAddress, 0x1000);
    EXPECT_FALSE(rig.device.LongLengthMode);
    {
        // The purge found a quiet line: no stop characters.
        std::lock_guard<std::mutex> g(rig.sim.Lock);
        EXPECT_EQ(rig.sim.StopCharacters, 0);
    }

    std::vector<uint8_t> directory(96);
    ASSERT_EQ(rig.device.ReadBlock(RecorderImage::DirectoryAddress, directory.data(), 96), 0);
    EXPECT_EQ(Bytes(directory), Image().mid(RecorderImage::DirectoryAddress, 96));

    ASSERT_EQ(rig.device.SelectBank(2), 0);
    std::vector<uint8_t> area(600);
    const size_t before = rig.Commands().size();
    ASSERT_EQ(rig.device.ReadBlock(0x8100, area.data(), 600), 0);
    EXPECT_EQ(Bytes(area), rig.sim.Memory.Expected(2, 0x8100, 600));
    const auto commands = rig.Commands();
    ASSERT_EQ(commands.size(), before + 3); // 250, 250 and 100 bytes
    EXPECT_EQ(commands[before + 1].first, 0x8100 + 250);
    EXPECT_EQ(commands[before + 2].first, 0x8100 + 500);
    rig.device.Close();
    EXPECT_FALSE(rig.device.IsOpen());
}

TEST(ComVorn, BankSwitchProgramsPerRecorderType)
{
    struct Case { uint8_t type; uint16_t at; int bank; };
    for (const Case &c : {Case{0x00, 0x7FE0, 5}, Case{0x97, 0x1000, 5}, Case{0x23, 0x1000, 7}}) {
        ComRig rig(c.type);
        ASSERT_EQ(rig.Connect(), 0);
        ASSERT_EQ(rig.device.BankSelectAddress, c.at);
        ASSERT_EQ(rig.device.SelectBank(uint8_t(c.bank)), 0);
        std::lock_guard<std::mutex> g(rig.sim.Lock);
        EXPECT_EQ(rig.sim.Memory.Bank, c.bank) << int(c.type);
        if (c.type == 0x97) {
            EXPECT_EQ(rig.sim.Memory.Read(0x1006), 0xA0);
        }
        if (c.type == 0x00) {
            EXPECT_EQ(rig.sim.Memory.Read(0x7FE5), 0x28);
        }
        EXPECT_EQ(rig.sim.Commands.back(), std::make_pair(c.at, uint8_t(0x80)));
    }
}

// A recorder that answers in long length mode names no bank-select address,
// and type 0x31 has none: the address left from before (0 in a new client,
// or an earlier recorder's) is neither written nor run, and the switch fails
// with 300. Reading still works.
TEST(ComVorn, BankSwitchOnlyAtAnAddressTheRecorderNamed)
{
    struct Case { const char *what; uint8_t type; bool longMode; uint16_t before; };
    const Case cases[] = {
        {"long length mode, new client", 0x00, true, 0},
        {"long length mode after a type 0x00 recorder", 0x23, true, 0x7FE0},
        {"type 0x31", 0x31, false, 0x1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ComRig rig(c.type, c.longMode);
        rig.device.BankSelectAddress = c.before;
        rig.device.BankSelectKnown = true; // as the earlier recorder left it
        ASSERT_EQ(rig.Connect(), 0);
        EXPECT_EQ(rig.device.LongLengthMode, c.longMode);
        EXPECT_EQ(rig.device.CodeAddress, 0x1400);
        EXPECT_EQ(rig.device.BankSelectAddress, c.before);
        EXPECT_FALSE(rig.device.BankSelectKnown);
        const size_t before = rig.Commands().size();
        EXPECT_EQ(rig.device.SelectBank(1), 300);
        EXPECT_EQ(rig.Commands().size(), before);
        std::vector<uint8_t> dir(300);
        ASSERT_EQ(rig.device.ReadBlock(RecorderImage::DirectoryAddress - 200, dir.data(), 300), 0);
        EXPECT_EQ(Bytes(dir), Image().mid(RecorderImage::DirectoryAddress - 200, 300));
    }
    // Opening the port again forgets the address until the recorder is
    // identified anew.
    ComRig rig(0x23);
    ASSERT_EQ(rig.Connect(), 0);
    EXPECT_TRUE(rig.device.BankSelectKnown);
    rig.device.Close();
    ASSERT_EQ(rig.device.Open(rig.sim.SlavePath()), 0);
    EXPECT_FALSE(rig.device.BankSelectKnown);
    EXPECT_EQ(rig.device.SelectBank(1), 300);
}

// The stop characters reach the recorder one by one however slowly the
// host's thread writes them (held between them, as on a loaded machine).
TEST(ComVorn, StreamProgramStartsAndStopsTheStream)
{
    struct Case { uint8_t type; uint16_t at; int size; uint8_t first; bool heldStops; };
    for (const Case &c : {Case{0x00, 0x7000, 160, 0x2A, false}, Case{0x31, 0x1400, 142, 0xF3, false},
                          Case{0x00, 0x7000, 160, 0x2A, true}}) {
        SCOPED_TRACE(c.heldStops ? "host held between stop characters" : "host at full speed");
        ComRig rig(c.type, false, c.heldStops);
        ASSERT_EQ(rig.Connect(), 0);
        ASSERT_EQ(rig.device.StartProbaStream(), 0);
        {
            std::lock_guard<std::mutex> g(rig.sim.Lock);
            EXPECT_EQ(rig.sim.Memory.Read(c.at), c.first);
            EXPECT_EQ(rig.sim.Memory.Read(uint16_t(c.at + c.size - 1)), c.size == 160 ? 0x00 : 0xFF);
            EXPECT_EQ(rig.sim.Commands.back(), std::make_pair(c.at, uint8_t(0x80)));
        }
        // The stream was sent with the answer; the port has it once the
        // recorder is idle and the kernel has passed it on.
        ASSERT_TRUE(rig.sim.WaitIdle());
        uint32_t waiting = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (waiting < 256 && std::chrono::steady_clock::now() < end) {
            ASSERT_EQ(rig.device.GetInQueue(waiting), 0);
            QThread::msleep(1);
        }
        EXPECT_GE(waiting, 256u);
        // A purge that finds the line full stops the stream.
        rig.device.Purge();
        ASSERT_TRUE(rig.sim.WaitIdle());
        std::lock_guard<std::mutex> g(rig.sim.Lock);
        EXPECT_EQ(rig.sim.StopCharacters, 10);
    }
}

TEST(ComVorn, FaultsGiveTheirCodesAndTexts)
{
    struct Case { TSimFault fault; int code; const char *text; };
    const Case cases[] = {
        {TSimFault::Silence, 101, "Не обнаружен носимый аппарат"},
        {TSimFault::Garble, 300, "Сбои при обмене с носимым аппаратом"},
        {TSimFault::Short, 104, "Таймаут при чтении порта"},
        {TSimFault::Disconnect, 102, "Ошибка при чтении из прибора"},
    };
    for (const Case &c : cases) {
        ComRig rig;
        ASSERT_EQ(rig.Connect(), 0);
        {
            std::lock_guard<std::mutex> g(rig.sim.Lock);
            rig.sim.Fault = c.fault;
        }
        std::vector<uint8_t> buf(600);
        EXPECT_EQ(rig.device.ReadBlock(0x100, buf.data(), 600), c.code) << int(c.fault);
        // The first piece failed: nothing more was asked.
        EXPECT_EQ(TComVornDevice::GetErrorText(rig.device.ResultCode), QString::fromUtf8(c.text));
    }
    // A spoilt byte in the recorder's memory shows in the verified write.
    ComRig rig(0x23);
    ASSERT_EQ(rig.Connect(), 0);
    {
        std::lock_guard<std::mutex> g(rig.sim.Lock);
        rig.sim.Fault = TSimFault::BadCheck;
    }
    EXPECT_EQ(rig.device.SelectBank(1), 305);
    EXPECT_EQ(TComVornDevice::GetErrorText(305), QStringLiteral("Ошибки при записи программы в носимый аппарат"));
}

TEST(ComVorn, OpenAndProbe)
{
    TSimLinkClock clock;
    TComVornDevice device(MakeSystemComPort(), clock);
    EXPECT_EQ(device.Open(QStringLiteral("/nonexistent/tty")), 200);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(TComVornDevice::GetErrorText(200), QStringLiteral("Невозможно открыть указанный порт"));
    EXPECT_EQ(TComVornDevice::GetErrorText(999), QStringLiteral("Неизвестная ошибка"));

    ComRig rig;
    EXPECT_EQ(rig.device.Probe(rig.sim.SlavePath()), 0);
    EXPECT_FALSE(rig.device.IsOpen());
    EXPECT_EQ(rig.device.RecorderType, 0); // the probe reads into scratch

    ComRig silent;
    silent.sim.Fault = TSimFault::Silence;
    EXPECT_EQ(silent.device.Probe(silent.sim.SlavePath()), 101);
    EXPECT_FALSE(silent.device.IsOpen());
}
