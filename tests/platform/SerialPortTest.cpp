#include "platform/SerialPort.h"
#include "Common/ConfigFileFormat.h"
#include "Common/ConfigUnit.h"
#include "FastPortClock.h"
#include "PtyPair.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Log lines without their time stamp ("yyyy-mm-dd hh:nn:ss.zzz ").
struct LogCapture {
    QStringList lines;
    TSerialPort::LogSink Sink()
    {
        return [this](const QString &line) { lines << line; };
    }
    QStringList Texts() const
    {
        QStringList out;
        for (const QString &l : lines)
            out << l.mid(24);
        return out;
    }
};

struct OpenPort : ::testing::Test {
    PtyPair pty;
    FastPortClock clock;
    LogCapture log;
    TSerialPort port;

    void SetUp() override
    {
        ASSERT_TRUE(pty.IsValid());
        port.SetClock(&clock);
        port.SetLogSink(log.Sink());
        ASSERT_EQ(port.Open(pty.SlavePath()), 0);
        ASSERT_EQ(port.SetParams(115200, 8, NOPARITY, ONESTOPBIT), 0);
        ASSERT_EQ(port.SetTimeouts(0, 1, 100, 1, 100), 0);
        log.lines.clear();
    }
};

// Waits in real time until `done` holds; the limit is only a guard against a
// hang, far beyond what a loaded machine needs.
template <class Done>
void WaitFor(Done done)
{
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
}

} // namespace

TEST(SerialPort, ClosedPortTouchesNothing)
{
    LogCapture log;
    TSerialPort port;
    port.SetLogSink(log.Sink());
    char b[4] = {};
    int moved = 7;
    uint32_t errors = 0;
    TComStat stat;
    EXPECT_EQ(port.SetParams(115200, 8, 0, 0), -1);
    EXPECT_EQ(port.SetTimeouts(0, 1, 100, 1, 100), -1);
    EXPECT_EQ(port.SetBuffers(1024, 1024), -1);
    EXPECT_EQ(port.Purge(true, true), -1);
    EXPECT_EQ(port.Read(b, 4, moved), -1);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(port.Write(b, 4, moved), -1);
    EXPECT_EQ(port.GetQueueStatus(errors, stat), -1);
    EXPECT_EQ(port.Close(), 0);
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(SerialPort, OpenSetsRawLineAndLogsEachStep)
{
    PtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    LogCapture log;
    TSerialPort port;
    port.SetLogSink(log.Sink());
    ASSERT_EQ(port.Open(pty.SlavePath()), 0);
    ASSERT_EQ(port.SetParams(115200, 8, NOPARITY, ONESTOPBIT), 0);
    ASSERT_EQ(port.SetBuffers(65536, 1024), 0);
    ASSERT_EQ(port.Purge(false, false), 0);
    EXPECT_EQ(log.Texts(), QStringList({
                               "Выбран новый порт: " + pty.SlavePath(),
                               "Порт успешно открыт",
                               "Производится настройка параметров порта",
                               "Настройка параметров порта успешно завершена",
                               "Производится настройка буферов порта",
                               "Настройка буферов порта успешно завершена",
                               "Производится очистка очереди порта",
                               "Очистка очереди порта успешно завершена",
                           }));
    // Time stamp layout.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ").match(log.lines[0]).hasMatch());

    // The line as the device sees it: 115,200 baud, 8N1, raw, no flow control.
    const int fd = ::open(pty.SlavePath().toLocal8Bit(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) { // root passes TIOCEXCL
        termios tio{};
        ASSERT_EQ(::tcgetattr(fd, &tio), 0);
        ::close(fd);
        EXPECT_EQ(::cfgetospeed(&tio), speed_t(B115200));
        EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), tcflag_t(0));
    }

    log.lines.clear();
    EXPECT_EQ(port.SetParams(12345, 8, 0, 0), 1);
    EXPECT_TRUE(log.Texts().last().startsWith("Ошибка при настройке параметров порта: "));

    log.lines.clear();
    EXPECT_EQ(port.Open(pty.SlavePath()), 0); // reopening closes first
    EXPECT_EQ(log.Texts().mid(0, 2),
              QStringList({"Порт закрыт: " + pty.SlavePath(), "Выбран новый порт: " + pty.SlavePath()}));
}

TEST(SerialPort, OpenIsExclusiveAndFailsOnMissingDevice)
{
    PtyPair pty;
    LogCapture log;
    TSerialPort first, second;
    second.SetLogSink(log.Sink());
    ASSERT_EQ(first.Open(pty.SlavePath()), 0);
    EXPECT_EQ(second.Open(pty.SlavePath()), 1);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(log.Texts().last().startsWith("Ошибка при открытии порта: "));
    first.Close();
    EXPECT_EQ(second.Open(pty.SlavePath()), 0);

    TSerialPort missing;
    EXPECT_EQ(missing.Open("/dev/vorn-no-such-port"), 1);
    EXPECT_EQ(missing.Open("/dev/null"), 1); // not a terminal
}

TEST(SerialPort, CloseReleasesTheExclusiveLock)
{
    // The pair keeps the terminal open, as another program holding the line
    // would: the exclusive mode belongs to the terminal and outlives a close
    // unless the port gives it back.
    PtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    const QByteArray path = QFile::encodeName(pty.SlavePath());
    // 1 exclusive, 0 free; an open refused as busy counts as exclusive (only
    // root passes the mode, and sees it through TIOCGEXCL).
    auto exclusive = [&] {
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return errno == EBUSY ? 1 : -1;
        int on = -1;
        const int r = ::ioctl(fd, TIOCGEXCL, &on);
        ::close(fd);
        return r == 0 ? on : -1;
    };
    TSerialPort first;
    ASSERT_EQ(first.Open(pty.SlavePath()), 0);
    EXPECT_EQ(exclusive(), 1);
    ASSERT_EQ(first.Close(), 0);
    EXPECT_EQ(exclusive(), 0);

    // The next read-out, by another port object or the same, opens the line.
    TSerialPort second;
    ASSERT_EQ(second.Open(pty.SlavePath()), 0);
    EXPECT_EQ(exclusive(), 1);
    second.Close();
    EXPECT_EQ(first.Open(pty.SlavePath()), 0);
}

TEST_F(OpenPort, WriteAndReadMoveBytesAndDumpThem)
{
    port.SetLogTransfers(true);
    const char out[] = {'\x01', '\xAB', '\x00'};
    int moved = 0;
    ASSERT_EQ(port.Write(out, 3, moved), 0);
    EXPECT_EQ(moved, 3);
    EXPECT_EQ(pty.ReadMasterExactly(3, 20s), QByteArray(out, 3));

    ASSERT_TRUE(pty.WriteMaster(QByteArray::fromHex("10FF")));
    char in[4] = {'\x55', '\x55', '\x55', '\x55'};
    // Asks for 4, gets 2 when the read time-out passes; the dump still shows 4.
    ASSERT_EQ(port.Read(in, 4, moved), 0);
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(log.Texts(), QStringList({"<< 01 AB 00 ", ">> 10 FF 55 55 "}));
    EXPECT_GE(clock.Elapsed(), 104ms);

    // Without transfer logging only failures are logged.
    port.SetLogTransfers(false);
    log.lines.clear();
    ASSERT_EQ(port.Write(out, 3, moved), 0);
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(OpenPort, ReceiveBufferKeepsWhatArrivesWhileNobodyReads)
{
    // Far more than the kernel keeps for a terminal: without a buffer of our
    // own the device could not hand it over at all.
    QByteArray big(300 * 1024, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + (i >> 9));
    ASSERT_TRUE(pty.WriteMaster(big));
    uint32_t errors = 1;
    TComStat stat;
    WaitFor([&] { return port.BytesAvailable() >= big.size(); });
    ASSERT_EQ(port.GetQueueStatus(errors, stat), 0);
    EXPECT_EQ(stat.cbInQue, uint32_t(big.size()));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(log.Texts().last(), QString("Запрос состояния порта (Rx:%1, Tx:0)").arg(big.size()));

    QByteArray got(big.size(), '\0');
    int moved = 0;
    ASSERT_EQ(port.ReadUntil(got.data(), int(got.size()), moved, clock.Now() + 1s), 0);
    EXPECT_EQ(moved, big.size());
    EXPECT_EQ(got, big);
}

// The queue count is what a caller then asks Read for: bytes on their way
// from the line into the port's buffer must never count twice, or the read
// waits for bytes that do not exist and comes back short. The device sends
// byte by byte while the count is asked over and over.
TEST_F(OpenPort, QueueCountNeverExceedsWhatWasSent)
{
    port.SetLogSink({});
    constexpr int kBytes = 20000;
    std::atomic<int> sent{0};
    std::thread device([&] {
        for (int i = 0; i < kBytes; ++i) {
            ++sent; // before the write: the count may never pass it
            if (!pty.WriteMaster(QByteArray(1, char(i))))
                break;
        }
    });
    int overCounts = 0, asked = 0;
    uint32_t errors = 0;
    TComStat stat;
    while (port.BytesAvailable() < kBytes && asked < 50 * kBytes) {
        ASSERT_EQ(port.GetQueueStatus(errors, stat), 0);
        ++asked;
        if (int(stat.cbInQue) > sent.load())
            ++overCounts;
    }
    device.join();
    EXPECT_EQ(overCounts, 0) << "of " << asked;
    WaitFor([&] { return port.BytesAvailable() >= kBytes; });
    ASSERT_EQ(port.GetQueueStatus(errors, stat), 0);
    EXPECT_EQ(stat.cbInQue, uint32_t(kBytes));
}

TEST_F(OpenPort, PurgeDropsReceivedBytes)
{
    ASSERT_TRUE(pty.WriteMaster("abc"));
    WaitFor([&] { return port.BytesAvailable() >= 3; });
    ASSERT_EQ(port.Purge(true, true), 0);
    EXPECT_EQ(port.BytesAvailable(), 0);
    EXPECT_EQ(log.Texts(), QStringList({"Производится очистка очереди порта", "Очистка очереди порта успешно завершена"}));
}

TEST_F(OpenPort, DeviceGoneFailsQueueStatusAndReadAfterDeliveringWhatCame)
{
    ASSERT_TRUE(pty.WriteMaster("xy"));
    WaitFor([&] { return port.BytesAvailable() >= 2; });
    pty.CloseMaster();
    char in[8];
    int moved = 0;
    ASSERT_EQ(port.Read(in, 2, moved), 0);
    EXPECT_EQ(QByteArray(in, moved), "xy");

    // The reader thread notices the hang-up on its own time.
    uint32_t errors = 0;
    TComStat stat;
    int result = 0;
    WaitFor([&] { return (result = port.GetQueueStatus(errors, stat)) != 0; });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(log.Texts().last().startsWith("Ошибка запроса состояния порта: "));
    EXPECT_EQ(port.Read(in, 1, moved), 1);
    EXPECT_TRUE(log.Texts().last().startsWith(">> Ошибка Read(): "));
    EXPECT_EQ(port.Close(), 0);
}

TEST_F(OpenPort, ModemLinesAreOptional)
{
    // A pseudo terminal has none: the query fails, the line set-up did not.
    uint32_t lines = 0;
    EXPECT_NE(port.GetModemLines(lines), -1);
    EXPECT_TRUE(port.IsOpen());
}

TEST(SerialPort, HexDumpLayout)
{
    const unsigned char bytes[] = {0x00, 0x0F, 0xA0, 0xFF};
    EXPECT_EQ(TSerialPort::HexDump(bytes, 4), "00 0F A0 FF ");
    EXPECT_EQ(TSerialPort::HexDump(bytes, 0), "");
}

// ---- COM names ------------------------------------------------------------

namespace {

struct NamesScope {
    NamesScope(QStringList names, QStringList absent, QString mappings = {})
    {
        SerialPortNames::SystemView v;
        v.ttyNames = [names] { return names; };
        v.isPresent = [absent](const QString &n) { return !absent.contains(n); };
        SerialPortNames::SetSystemView(v);
        SerialPortNames::SetExplicitMappings(mappings);
    }
    ~NamesScope()
    {
        SerialPortNames::ResetSystemView();
        SerialPortNames::SetExplicitMappings({});
    }
};

} // namespace

TEST(SerialPortNames, DevicesInStableOrder)
{
    NamesScope scope({"ttyUSB10", "tty0", "ttyACM0", "ttyS1", "ttyUSB2", "ttyS0", "ptmx", "rfcomm0", "ttyS3",
                      "ttyUSBx"},
                     {"ttyS1"});
    EXPECT_EQ(SerialPortNames::SerialDevices(),
              QStringList({"/dev/ttyS0", "/dev/ttyS3", "/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyACM0",
                           "/dev/rfcomm0"}));
    EXPECT_EQ(SerialPortNames::DeviceForComPort(1), "/dev/ttyS0");
    EXPECT_EQ(SerialPortNames::DeviceForComPort(4), "/dev/ttyUSB10");
    EXPECT_EQ(SerialPortNames::DeviceForComPort(7), "");
    EXPECT_EQ(SerialPortNames::DeviceForComPort(0), "");
    EXPECT_EQ(SerialPortNames::AvailableComPorts(), QList<int>({1, 2, 3, 4, 5, 6}));
}

namespace {

// A system whose adapters come and go while the program runs.
struct ChangingSystem {
    struct State {
        QStringList names;
        QStringList absent;
        std::map<QString, QString> byId; // tty name -> name under /dev/serial/by-id
        std::map<QString, QString> links; // path -> the device it leads to
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    ChangingSystem() { Apply(); }
    ~ChangingSystem()
    {
        SerialPortNames::ResetSystemView();
        SerialPortNames::SetExplicitMappings({});
    }
    // A new view: as after a restart of the program.
    void Apply()
    {
        SerialPortNames::SystemView v;
        auto st = state;
        v.ttyNames = [st] { return st->names; };
        v.isPresent = [st](const QString &n) { return !st->absent.contains(n); };
        v.stableNames = [st] { return st->byId; };
        v.canonicalPath = [st](const QString &p) { return st->links.count(p) ? st->links.at(p) : p; };
        SerialPortNames::SetSystemView(v);
    }
    static QStringList Numbered()
    {
        QStringList out;
        for (int n : SerialPortNames::AvailableComPorts())
            out << SerialPortNames::PortCaption(n);
        return out;
    }
};

} // namespace

TEST(SerialPortNames, AdaptersAreNumberedByTheirOwnNamesAndKeepTheirNumbers)
{
    ChangingSystem sys;
    // Plugged in as ttyUSB0 = Zeta, ttyUSB1 = Alpha.
    sys.state->names = {"ttyS0", "ttyUSB0", "ttyUSB1", "ttyACM0", "rfcomm0"};
    sys.state->byId = {{"ttyUSB0", "usb-Zeta_Z1-if00-port0"}, {"ttyUSB1", "usb-Alpha_A1-if00-port0"}};
    EXPECT_EQ(ChangingSystem::Numbered(),
              QStringList({"COM1 (/dev/ttyS0)", "COM2 (/dev/ttyUSB1)", "COM3 (/dev/ttyUSB0)", "COM4 (/dev/ttyACM0)",
                           "COM5 (/dev/rfcomm0)"}));

    // Alpha is pulled: Zeta stays COM 3, nothing takes COM 2.
    sys.state->absent = {"ttyUSB1"};
    EXPECT_EQ(SerialPortNames::DeviceForComPort(3), "/dev/ttyUSB0");
    EXPECT_EQ(SerialPortNames::DeviceForComPort(2), "");
    EXPECT_EQ(SerialPortNames::AvailableComPorts(), QList<int>({1, 3, 4, 5}));

    // Another adapter gets Alpha's old system name: it is not Alpha's port.
    sys.state->absent.clear();
    sys.state->byId["ttyUSB1"] = "usb-Beta_B7-if00-port0";
    EXPECT_EQ(SerialPortNames::DeviceForComPort(2), "");
    EXPECT_EQ(SerialPortNames::DeviceForComPort(6), "/dev/ttyUSB1");

    // Alpha comes back under a new system name and gets its number again.
    sys.state->names << "ttyUSB2";
    sys.state->byId["ttyUSB2"] = "usb-Alpha_A1-if00-port0";
    EXPECT_EQ(SerialPortNames::DeviceForComPort(2), "/dev/ttyUSB2");
    EXPECT_EQ(SerialPortNames::DeviceForComPort(3), "/dev/ttyUSB0");
    EXPECT_EQ(SerialPortNames::DeviceForComPort(6), "/dev/ttyUSB1");

    // Another day the same adapters are plugged in the other order: the
    // numbers are those of the first day.
    sys.state->names = {"ttyS0", "ttyUSB0", "ttyUSB1", "ttyACM0", "rfcomm0"};
    sys.state->byId = {{"ttyUSB0", "usb-Alpha_A1-if00-port0"}, {"ttyUSB1", "usb-Zeta_Z1-if00-port0"}};
    sys.Apply();
    EXPECT_EQ(SerialPortNames::DeviceForComPort(2), "/dev/ttyUSB0");
    EXPECT_EQ(SerialPortNames::DeviceForComPort(3), "/dev/ttyUSB1");
}

TEST(SerialPortNames, MappingByStableNameTakesTheAdapterOutOfTheCount)
{
    ChangingSystem sys;
    sys.state->names = {"ttyUSB0", "ttyUSB1"};
    sys.state->byId = {{"ttyUSB0", "usb-Zeta_Z1-if00-port0"}, {"ttyUSB1", "usb-Alpha_A1-if00-port0"}};
    sys.state->links = {{"/dev/serial/by-id/usb-Zeta_Z1-if00-port0", "/dev/ttyUSB0"}};
    SerialPortNames::SetExplicitMappings("COM9=/dev/serial/by-id/usb-Zeta_Z1-if00-port0");
    EXPECT_EQ(ChangingSystem::Numbered(),
              QStringList({"COM1 (/dev/ttyUSB1)", "COM9 (/dev/serial/by-id/usb-Zeta_Z1-if00-port0)"}));
    // A number without a device is shown as the number alone.
    EXPECT_EQ(SerialPortNames::PortCaption(4), "COM4");
    EXPECT_EQ(SerialPortNames::PortCaption("/dev/ttyUSB1", "/dev/ttyUSB1"), "/dev/ttyUSB1");
}

TEST(SerialPortNames, ExplicitMappingsComeFirst)
{
    NamesScope scope({"ttyS0", "ttyUSB0", "ttyUSB1"}, {},
                     "COM1=/dev/ttyUSB1; com 12 = /dev/rfcomm3, COM2=relative, bogus, COM0=/dev/x");
    // COM 1 and 12 are taken; the rest number the unnamed devices from 2.
    EXPECT_EQ(SerialPortNames::DeviceForComPort(1), "/dev/ttyUSB1");
    EXPECT_EQ(SerialPortNames::DeviceForComPort(12), "/dev/rfcomm3");
    EXPECT_EQ(SerialPortNames::DeviceForComPort(2), "/dev/ttyS0");
    EXPECT_EQ(SerialPortNames::DeviceForComPort(3), "/dev/ttyUSB0");
    EXPECT_EQ(SerialPortNames::AvailableComPorts(), QList<int>({1, 2, 3, 12}));
}

TEST(SerialPortNames, PortNamesParse)
{
    const struct {
        const char *text;
        int number;
    } cases[] = {{"COM1", 1}, {"com12", 12}, {"COM 3", 3}, {"\\\\.\\COM256", 256}, {" COM7 ", 7},
                 {"COM", 0}, {"COMX", 0}, {"/dev/ttyS0", 0}, {"LPT1", 0}, {"COM1/../x", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(SerialPortNames::ComPortNumber(c.text), c.number) << c.text;
    EXPECT_EQ(SerialPortNames::ResolveDevice("/dev/ttyUSB0"), "/dev/ttyUSB0");
}

TEST(SerialPortNames, PortAboveNineOpensThroughItsMapping)
{
    PtyPair pty;
    NamesScope scope({}, {}, "COM12=" + pty.SlavePath());
    LogCapture log;
    TSerialPort port;
    port.SetLogSink(log.Sink());
    ASSERT_EQ(port.Open("COM12"), 0);
    EXPECT_EQ(port.DevicePath(), pty.SlavePath());
    EXPECT_EQ(log.Texts().first(), "Выбран новый порт: COM12");
    port.Close();
    EXPECT_EQ(log.Texts().last(), "Порт закрыт: COM12");
    EXPECT_EQ(port.Open("COM13"), 1);
}

TEST(SerialPortNames, MappingsComeFromTheSettingsFile)
{
    TConfigFile config;
    LoadSettingsFromBytes(config, "Serial_Port_Map = COM3=/dev/ttyUSB9; COM4=/dev/rfcomm1\r\n");
    EXPECT_EQ(config.SerialPortMap, "COM3=/dev/ttyUSB9; COM4=/dev/rfcomm1");
    EXPECT_TRUE(SettingsToBytes(config).contains("Serial_Port_Map = COM3=/dev/ttyUSB9; COM4=/dev/rfcomm1\r\n"));
    NamesScope scope({}, {}, config.SerialPortMap);
    EXPECT_EQ(SerialPortNames::ResolveDevice("COM4"), "/dev/rfcomm1");
}
