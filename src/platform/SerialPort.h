#pragma once
// One serial port on Linux (termios), shaped after the overlapped COM port the
// recorder links were written for: open by device path or "COM n", line
// settings, time-outs, purge, read and write of a byte count with result
// codes, queue status, modem lines and a time-stamped text log.
//
// Linux keeps only about 4 KB in the tty input queue and ignores any queue
// size a program asks for, so a reader thread drains the descriptor into a
// buffer of our own from Open to Close; a GUI that is busy for a while loses
// nothing. Reads and GetQueueStatus see that buffer.
//
// Every wait runs on a TPortClock (monotonic), which tests replace so that
// protocol time-outs pass without sleeping through them.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Time source of the port and of the protocols that poll it.
class TPortClock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~TPortClock() = default;
    virtual time_point Now() const = 0;
    // A pause of a polling loop.
    virtual void Sleep(std::chrono::milliseconds d) = 0;
    // Waits on `cv` (with `lock` held) at most until `deadline`; may return
    // early. A test clock lets its own time pass here.
    virtual void WaitUntil(std::condition_variable &cv, std::unique_lock<std::mutex> &lock,
                           time_point deadline) = 0;
};

// std::chrono::steady_clock with real sleeps.
TPortClock &SystemPortClock();

// Queue lengths as the port reports them.
struct TComStat {
    uint32_t cbInQue = 0;  // bytes received and not yet read
    uint32_t cbOutQue = 0; // bytes written and not yet sent
};

// Error flags of GetQueueStatus.
inline constexpr uint32_t CE_RXOVER = 0x0001; // our receive buffer overflowed
inline constexpr uint32_t CE_OVERRUN = 0x0002;
inline constexpr uint32_t CE_FRAME = 0x0008;
inline constexpr uint32_t CE_BREAK = 0x0010;

// Modem lines of GetModemLines.
inline constexpr uint32_t MS_CTS_ON = 0x0010;
inline constexpr uint32_t MS_DSR_ON = 0x0020;
inline constexpr uint32_t MS_RING_ON = 0x0040;
inline constexpr uint32_t MS_RLSD_ON = 0x0080;

// Parity and stop-bit codes of SetParams.
inline constexpr int NOPARITY = 0;
inline constexpr int ODDPARITY = 1;
inline constexpr int EVENPARITY = 2;
inline constexpr int ONESTOPBIT = 0;
inline constexpr int TWOSTOPBITS = 2;

// A time-out value that, as the read interval with both read totals 0, makes
// a read return at once with what has arrived.
inline constexpr uint32_t MAXDWORD = 0xFFFFFFFFu;

class TSerialPort {
public:
    using LogSink = std::function<void(const QString &line)>;

    // The receive buffer never grows past this; bytes beyond it are dropped
    // and reported as CE_RXOVER.
    static constexpr int kReceiveBufferCap = 16 * 1024 * 1024;

    TSerialPort();
    virtual ~TSerialPort();
    TSerialPort(const TSerialPort &) = delete;
    TSerialPort &operator=(const TSerialPort &) = delete;

    // Opens a device path ("/dev/ttyUSB0") or a port name ("COM3", "\\.\COM3",
    // resolved by SerialPortNames). Exclusive: a second open of the same device
    // fails. 0 on success, 1 on failure.
    int Open(const QString &name);
    int Close();
    bool IsOpen() const { return m_fd >= 0; }
    QString PortName() const { return m_portName; }
    QString DevicePath() const { return m_devicePath; }

    // Raw mode at `baudRate`; dataBits 5..8; parity and stop-bit codes above.
    // DTR and RTS are dropped and hardware and software flow control are off.
    // -1 when closed, 0 or 1.
    int SetParams(int baudRate, int dataBits, int parity, int stopBits);
    // Milliseconds. A read of n bytes ends after readMultiplier * n +
    // readConstant; both 0 means no limit (unless readInterval is MAXDWORD:
    // then a read returns at once). The read interval is otherwise unused.
    int SetTimeouts(uint32_t readInterval, uint32_t readMultiplier, uint32_t readConstant,
                    uint32_t writeMultiplier, uint32_t writeConstant);
    // Linux cannot size the driver queues; the sizes are checked and kept.
    int SetBuffers(uint32_t inputQueue, uint32_t outputQueue);
    int Purge(bool clearInput, bool clearOutput);

    // Result codes: -1 closed, 0 done (transferred may be short on time-out),
    // 1 the read failed (device gone or error), 2 the write was refused,
    // 3 waiting for the transfer failed.
    int Read(void *buffer, int count, int &transferred);
    int Write(const void *buffer, int count, int &transferred);
    // Read that ends at `deadline` of the port's clock instead of the time-outs.
    int ReadUntil(void *buffer, int count, int &transferred, TPortClock::time_point deadline);

    int GetQueueStatus(uint32_t &errors, TComStat &stat);
    // Bytes waiting in the receive buffer (no log line).
    int BytesAvailable() const;

    // Modem lines "where present": a device without them (a pseudo terminal)
    // answers 1 here and SetParams goes on without them.
    int GetModemLines(uint32_t &lines);
    int SetDtr(bool on);
    int SetRts(bool on);

    // Bytes handed to the device, and bytes taken from it that a read or a
    // queue query can see, since construction.
    uint64_t BytesWritten() const { return m_bytesWritten; }
    uint64_t BytesReceived() const { return m_bytesReceived; }
    // The reader thread holds bytes it took from the device and has not yet
    // put where a read or a queue query sees them.
    bool ReceiveInFlight() const { return m_inFlight; }

    QString GetLastErrorText() const { return GetErrorText(m_lastError); }
    int LastError() const { return m_lastError; }
    static QString GetErrorText(int code);
    // What the user can do something about when Open failed with `error`
    // (an errno): the port is held elsewhere, the device is gone, or the
    // user may not use it. Empty for any other cause.
    static QString OpenFailureCause(int error);

    // Log lines: "yyyy-mm-dd hh:nn:ss.zzz " + text, to the sink when set.
    void SetLogSink(LogSink sink) { m_log = std::move(sink); }
    void Log(const QString &text);
    // Hex dump of every successful transfer (">> " read, "<< " write); failed
    // transfers are logged either way.
    void SetLogTransfers(bool on) { m_logTransfers = on; }
    // Two upper-case hex digits and a blank per byte.
    static QString HexDump(const void *bytes, int count);

    void SetClock(TPortClock *clock) { m_clock = clock ? clock : &SystemPortClock(); }
    TPortClock &Clock() const { return *m_clock; }
    // Runs on the reader thread each time the line wakes it, before it takes
    // anything: a test holds the thread there as a loaded machine may. Set it
    // before Open.
    void SetReaderPause(std::function<void()> pause) { m_readerPause = std::move(pause); }

private:
    void StartReader();
    void StopReader();
    void ReaderLoop();
    bool LineHungUp() const;
    int FailTransfer(bool read, int result, int error);
    void LogTransfer(bool read, const void *buffer, int count);
    int WaitAndTake(void *buffer, int count, int &transferred, bool hasDeadline,
                    TPortClock::time_point deadline, bool returnAtOnce);

    QString m_portName;
    QString m_devicePath;
    int m_fd = -1;
    int m_wakeFd = -1;
    int m_lastError = 0;
    uint32_t m_readInterval = 0, m_readMultiplier = 0, m_readConstant = 0;
    uint32_t m_writeMultiplier = 0, m_writeConstant = 0;
    uint32_t m_inputQueue = 0, m_outputQueue = 0;
    bool m_logTransfers = false;
    LogSink m_log;
    TPortClock *m_clock;
    std::function<void()> m_readerPause;

    // Shared with the reader thread.
    mutable std::mutex m_mutex;
    std::condition_variable m_dataArrived;
    QByteArray m_received;
    uint32_t m_errorFlags = 0;
    int m_readError = 0; // errno that stopped the reader, 0 while it runs
    std::atomic<bool> m_inFlight{false}; // the reader holds bytes not yet in m_received
    std::thread m_reader;
    std::atomic<uint64_t> m_bytesWritten{0};
    std::atomic<uint64_t> m_bytesReceived{0};
};

// "COM n" on Linux: the serial devices that exist, COM 1 being the first of
// them in a stable order (built-in UARTs by number, then the devices udev
// names under /dev/serial/by-id in the order of those names, then the rest:
// ttyUSB*, ttyACM*, ttyAMA*, rfcomm*, each by number). Explicit mappings from
// the settings ("COM3=/dev/ttyUSB1; COM7=/dev/serial/by-id/usb-...") come
// before that list. While the program runs a device keeps the number it was
// first given, whatever other adapters come and go.
namespace SerialPortNames {

struct SystemView {
    // Names under /sys/class/tty and whether each stands for a present port.
    std::function<QStringList()> ttyNames;
    std::function<bool(const QString &name)> isPresent;
    // tty name ("ttyUSB0") -> its name under /dev/serial/by-id; may be unset.
    std::function<std::map<QString, QString>()> stableNames;
    // The device a path leads to (links followed); may be unset.
    std::function<QString(const QString &path)> canonicalPath;
    QString devRoot = QStringLiteral("/dev");
};
SystemView LiveSystem();
// Each of these also forgets the numbers handed out so far.
void SetSystemView(const SystemView &view);
void ResetSystemView();

// Mapping text of the settings; malformed entries are skipped.
void SetExplicitMappings(const QString &text);
QString ExplicitMappings();

// Device paths in COM order (without explicit mappings).
QStringList SerialDevices();
// Port number of "COM3", "com 3", "\\.\COM3"; 0 for anything else.
int ComPortNumber(const QString &name);
// Device path of COM n, empty when there is none.
QString DeviceForComPort(int number);
// A "COM n" name resolved; any other text is taken as a device path.
QString ResolveDevice(const QString &name);
// Numbers that have a device (explicit ones included), ascending.
QList<int> AvailableComPorts();

// A port as the user is shown it: "COM3 (/dev/ttyUSB0)", so that the device
// can be found (and its permissions checked); the name alone when it stands
// for no device.
QString PortCaption(const QString &portName, const QString &devicePath);
QString PortCaption(int number);
// `text` for display, its port captions made unbreakable: a box too narrow
// for a line breaks before "COM3 (…)", never inside the device path, which
// the user reads as one name.
QString KeepPortCaptionsWhole(const QString &text);

} // namespace SerialPortNames
