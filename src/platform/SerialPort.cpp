/*
 * Drives a serial line through termios and maps COM numbers to Linux tty devices. Opening a port
 * resolves its name, locks the terminal and starts a reader thread that moves bytes from the
 * driver into m_received; reads take them from there under m_mutex, while writes go straight to
 * the descriptor from the caller's thread. The calls that need an open port return -1 without one,
 * 0 on success and a positive code on failure, with the errno value kept in m_lastError. The
 * mapping half keeps its state in globals under g_mutex: explicit entries come first, then the
 * numbers devices already got in this run, then the lowest free ones.
 */
#include "SerialPort.h"

#include "TextBreaks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The clock a port uses unless given another. It is the steady clock, so setting the system time
// neither cuts a time-out short nor stretches it.
class SystemClock final : public TPortClock {
public:
    time_point Now() const override { return std::chrono::steady_clock::now(); }
    void Sleep(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
    void WaitUntil(std::condition_variable &cv, std::unique_lock<std::mutex> &lock,
                   time_point deadline) override
    {
        // May return before the deadline, on a notify or for no reason at all, so the caller
        // checks its condition again in a loop.
        cv.wait_until(lock, deadline);
    }
};

// Looks the rate up in a table, since termios takes B constants and not plain numbers. A rate
// outside the table gives false and leaves `speed` unset.
bool BaudConstant(int rate, speed_t &speed)
{
    static const std::pair<int, speed_t> table[] = {
        {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
        {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
        {230400, B230400}, {460800, B460800}, {500000, B500000}, {576000, B576000},
        {921600, B921600}, {1000000, B1000000}, {2000000, B2000000}, {3000000, B3000000},
    };
    for (const auto &[r, s] : table) {
        if (r == rate) {
            speed = s;
            return true;
        }
    }
    return false;
}

// Devices without modem lines (pseudo terminals, some USB bridges) refuse the
// modem ioctls with one of these.
bool NoModemLines(int error)
{
    return error == ENOTTY || error == EINVAL || error == ENOTSUP;
}

// Caps a wait at 2^40 ms, about 34 years, so that adding it to a time point counted in nanoseconds
// cannot overflow. A multiplier of 4294967295 for 1024 bytes asks for about 4.4e12 ms and is cut
// to about 1.1e12 ms, or 1.1e18 ns, where 64 bits hold 9.2e18.
std::chrono::milliseconds Millis(uint64_t ms)
{
    return std::chrono::milliseconds(static_cast<int64_t>(std::min<uint64_t>(ms, 1ull << 40)));
}

} // namespace

// One clock shared by the ports. It is made on first use and lives until the program ends, so a
// port can keep a plain pointer to it.
TPortClock &SystemPortClock()
{
    static SystemClock clock;
    return clock;
}

TSerialPort::TSerialPort()
    : m_clock(&SystemPortClock())
{
}

// The reader thread must be joined before its std::thread member is destroyed, or the program is
// terminated. Close also logs, so what the log callback uses has to be alive still.
TSerialPort::~TSerialPort()
{
    if (IsOpen())
        Close();
}

void TSerialPort::Log(const QString &text)
{
    if (!m_log)
        return;
    m_log(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) + QLatin1Char(' ') +
          text);
}

QString TSerialPort::GetErrorText(int code)
{
    char buffer[1024];
    // This form of strerror_r returns the text, which need not lie in `buffer`; so the returned
    // pointer is used and not the array.
    const char *text = strerror_r(code, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

// A short cause for the errors a user can act on; empty for the rest, for which GetErrorText has
// the system's own wording.
QString TSerialPort::OpenFailureCause(int error)
{
    switch (error) {
    case EBUSY:
        return QStringLiteral("порт занят другой программой");
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return QStringLiteral("устройство не найдено");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав доступа");
    default:
        return {};
    }
}

// Each byte becomes two digits and a space, the last one too: 0x0A 0xFF gives "0A FF ". A null
// pointer or a count of zero or less gives an empty text.
QString TSerialPort::HexDump(const void *bytes, int count)
{
    static const char digits[] = "0123456789ABCDEF";
    const auto *p = static_cast<const uint8_t *>(bytes);
    QString text;
    if (count <= 0 || !p)
        return text;
    text.reserve(count * 3);
    for (int i = 0; i < count; ++i) {
        text += QLatin1Char(digits[p[i] >> 4]);
        text += QLatin1Char(digits[p[i] & 15]);
        text += QLatin1Char(' ');
    }
    return text;
}

// Closes a port still open before trying the new one, so after a failure this object has no port
// open. Returns 0 or 1; m_lastError tells why.
int TSerialPort::Open(const QString &name)
{
    if (IsOpen())
        Close();
    m_portName = name;
    Log(QStringLiteral("Выбран новый порт: ") + name);
    m_devicePath = SerialPortNames::ResolveDevice(name);

    // Closes the half-opened descriptor, which also drops its flock. The error is passed in as a
    // value, so the close cannot overwrite it through errno.
    auto fail = [this](int error, int fd) {
        if (fd >= 0)
            ::close(fd);
        m_lastError = error;
        Log(QStringLiteral("Ошибка при открытии порта: ") + GetErrorText(error));
        return 1;
    };
    if (m_devicePath.isEmpty())
        return fail(ENOENT, -1);
    // O_NONBLOCK keeps the open from waiting for a carrier and lets reads and writes return EAGAIN
    // instead of blocking. O_NOCTTY keeps the line from becoming the program's controlling
    // terminal, and O_CLOEXEC keeps child programs from inheriting it.
    const int fd = ::open(QFile::encodeName(m_devicePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(errno, -1);
    // Asked before any locking, so a path that leads to an ordinary file is refused without being
    // locked.
    if (!::isatty(fd))
        return fail(ENOTTY, fd);
    // TIOCEXCL keeps other programs out (root excepted); the lock also keeps
    // out a second port object of this program and root processes that lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno == EWOULDBLOCK ? EBUSY : errno, fd);
    if (::ioctl(fd, TIOCEXCL) != 0)
        return fail(errno, fd);

    // Set before StartReader, because ReaderLoop copies the descriptor into its poll list as it
    // starts.
    m_fd = fd;
    {
        // Bytes, overrun flags and a read error left from an earlier session must not show up in
        // this one.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.clear();
        m_errorFlags = 0;
        m_readError = 0;
    }
    StartReader();
    Log(QStringLiteral("Порт успешно открыт"));
    return 0;
}

int TSerialPort::Close()
{
    if (!IsOpen())
        return 0;
    // The thread has to be gone before the descriptor is closed: the system may give the same
    // number to the next file opened, and the thread would then read from that.
    StopReader();
    // The exclusive mode is the terminal's, not this descriptor's: while any
    // other descriptor keeps the terminal alive (a second program, a pseudo
    // terminal's other side) it would outlive us and refuse every later open.
    ::ioctl(m_fd, TIOCNXCL);
    ::flock(m_fd, LOCK_UN);
    // No flush: a command written just before closing must still go out.
    ::close(m_fd);
    m_fd = -1;
    Log(QStringLiteral("Порт закрыт: ") + m_portName);
    return 0;
}

// The eventfd is there just to wake the thread: ReaderLoop waits without a time-out, and a silent
// line would otherwise hold it in poll for good.
void TSerialPort::StartReader()
{
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_reader = std::thread([this] { ReaderLoop(); });
}

// Makes the eventfd readable, joins the thread, then closes the eventfd. Closing it before the
// join would take it away while the thread may still be polling it.
void TSerialPort::StopReader()
{
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t w = ::write(m_wakeFd, &one, sizeof one);
    }
    if (m_reader.joinable())
        m_reader.join();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    m_wakeFd = -1;
}

// The one place that reads from the device. It sleeps in poll until data or the wake-up comes,
// reads without holding the lock, then appends under m_mutex and notifies whoever waits in
// WaitAndTake. A failure is left in m_readError for later calls to report.
void TSerialPort::ReaderLoop()
{
    std::vector<char> chunk(64 * 1024);
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        const int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_readError = errno;
            m_dataArrived.notify_all();
            return;
        }
        // Looked at before the data, so a line that keeps sending cannot put off the stop.
        if (fds[1].revents)
            return;
        if (!fds[0].revents)
            continue;
        // A hook between learning that data is there and taking it: the moment when the bytes are
        // still the driver's and not yet marked in flight.
        if (m_readerPause)
            m_readerPause();
        // Set before the read and cleared after the append. In between, the bytes may be in
        // neither the driver nor m_received, and this flag is the one sign that they exist.
        m_inFlight = true;
        const ssize_t got = ::read(m_fd, chunk.data(), chunk.size());
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            m_inFlight = false;
            continue;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (got > 0) {
            // A full buffer keeps its old bytes and drops the new ones. With room for 100 and 150
            // read, the first 100 are kept and CE_RXOVER is raised for GetQueueStatus to report.
            const qsizetype room = kReceiveBufferCap - m_received.size();
            const qsizetype keep = std::min<qsizetype>(room, got);
            m_received.append(chunk.data(), keep);
            if (keep < got)
                m_errorFlags |= CE_RXOVER;
            // Counted once a read or a queue query can see them, never before.
            m_bytesReceived += uint64_t(got);
        } else {
            // The device went away (a pulled USB adapter, the far end of a
            // pseudo terminal closed): stop watching it, keep what arrived.
            m_readError = got == 0 ? EIO : errno;
            // poll passes over a negative descriptor. Left in the list, a hung-up line would be
            // reported at once on each turn and the loop would spin; so the thread now just sleeps
            // until StopReader wakes it.
            fds[0].fd = -1;
        }
        m_inFlight = false;
        m_dataArrived.notify_all();
    }
}

// Checks the values, changes the settings read from the terminal and writes them back in one call.
// Values out of range give 1 with EINVAL before anything reaches the device.
int TSerialPort::SetParams(int baudRate, int dataBits, int parity, int stopBits)
{
    if (!IsOpen())
        return -1;
    Log(QStringLiteral("Производится настройка параметров порта"));
    auto fail = [this](int error) {
        m_lastError = error;
        Log(QStringLiteral("Ошибка при настройке параметров порта: ") + GetErrorText(error));
        return 1;
    };
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0)
        return fail(errno);
    speed_t speed;
    if (!BaudConstant(baudRate, speed) || dataBits < 5 || dataBits > 8 || parity < 0 || parity > 2 ||
        stopBits < 0 || stopBits > 2)
        return fail(EINVAL);

    ::cfmakeraw(&tio);
    // cfmakeraw leaves the stop bits, odd parity and hardware flow control as they were, so what
    // an earlier user of the line set is cleared here before the new values go in.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // The sizes run from 5 bits, so 8 data bits take sizes[3], CS8. CLOCAL makes the driver ignore
    // the modem status lines, so a missing carrier does not hang up the line; CREAD turns the
    // receiver on.
    tio.c_cflag |= sizes[dataBits - 5] | CLOCAL | CREAD;
    if (parity != NOPARITY) {
        tio.c_cflag |= PARENB | (parity == ODDPARITY ? PARODD : 0);
        tio.c_iflag |= INPCK;
    } else {
        tio.c_iflag &= ~INPCK;
    }
    // CSTOPB is the one termios flag for stop bits, so both of the other accepted values end up
    // setting it.
    if (stopBits != ONESTOPBIT)
        tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // A read is due as soon as one byte is there. With VMIN at 0 an empty line may answer a read
    // with 0 bytes, which ReaderLoop takes for a device that went away.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0)
        return fail(errno);
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0)
        return fail(errno);
    // The recorders want DTR and RTS low.
    const int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(m_fd, TIOCMBIC, &lines) != 0 && !NoModemLines(errno))
        return fail(errno);
    Log(QStringLiteral("Настройка параметров порта успешно завершена"));
    return 0;
}

// Nothing is sent to the driver: the values are stored, and Read and Write work out their
// deadlines from them at the start of each call.
int TSerialPort::SetTimeouts(uint32_t readInterval, uint32_t readMultiplier, uint32_t readConstant,
                             uint32_t writeMultiplier, uint32_t writeConstant)
{
    if (!IsOpen())
        return -1;
    Log(QStringLiteral("Производится настройка таймаутов порта"));
    m_readInterval = readInterval;
    m_readMultiplier = readMultiplier;
    m_readConstant = readConstant;
    m_writeMultiplier = writeMultiplier;
    m_writeConstant = writeConstant;
    Log(QStringLiteral("Настройка таймаутов порта успешно завершена"));
    return 0;
}

// The sizes are checked and noted, no more; what ReaderLoop goes by is kReceiveBufferCap, which is
// also the largest input queue accepted here.
int TSerialPort::SetBuffers(uint32_t inputQueue, uint32_t outputQueue)
{
    if (!IsOpen())
        return -1;
    Log(QStringLiteral("Производится настройка буферов порта"));
    if (inputQueue == 0 || outputQueue == 0 || inputQueue > uint32_t(kReceiveBufferCap)) {
        m_lastError = EINVAL;
        Log(QStringLiteral("Ошибка при настройке буферов порта: ") + GetErrorText(EINVAL));
        return 1;
    }
    m_inputQueue = inputQueue;
    m_outputQueue = outputQueue;
    Log(QStringLiteral("Настройка буферов порта успешно завершена"));
    return 0;
}

int TSerialPort::Purge(bool clearInput, bool clearOutput)
{
    if (!IsOpen())
        return -1;
    Log(QStringLiteral("Производится очистка очереди порта"));
    if (clearInput || clearOutput) {
        const int which = clearInput && clearOutput ? TCIOFLUSH : clearInput ? TCIFLUSH : TCOFLUSH;
        // The driver is flushed before m_received is cleared. The other way round, the reader
        // thread could refill the buffer from the driver between the two steps.
        if (::tcflush(m_fd, which) != 0) {
            m_lastError = errno;
            Log(QStringLiteral("Ошибка при очистке очереди порта: ") + GetErrorText(m_lastError));
            return 1;
        }
        if (clearInput) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.clear();
        }
    }
    Log(QStringLiteral("Очистка очереди порта успешно завершена"));
    return 0;
}

// Notes and logs the error and hands `result` back, so a caller can fail in one return statement.
// Read failures use 1; Write uses 2 for a bad argument or a failed write, and 3 when waiting for
// room fails.
int TSerialPort::FailTransfer(bool read, int result, int error)
{
    m_lastError = error;
    Log((read ? QStringLiteral(">> Ошибка Read(): ") : QStringLiteral("<< Ошибка Write(): ")) +
        GetErrorText(error));
    return result;
}

void TSerialPort::LogTransfer(bool read, const void *buffer, int count)
{
    if (m_logTransfers && m_log)
        Log((read ? QStringLiteral(">> ") : QStringLiteral("<< ")) + HexDump(buffer, count));
}

// The common part of Read and ReadUntil: waits until `count` bytes are buffered, the deadline
// passes or the device fails, then takes what is there. Running out of time is no error: the
// result is 0 with `transferred` below `count`. When the device has failed and bytes are short,
// the result is 1, yet those that did arrive are still handed over and counted.
int TSerialPort::WaitAndTake(void *buffer, int count, int &transferred, bool hasDeadline,
                             TPortClock::time_point deadline, bool returnAtOnce)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_received.size() < count && !returnAtOnce && m_readError == 0) {
        const auto now = m_clock->Now();
        if (hasDeadline && now >= deadline) {
            // Bytes the driver holds are counted as queued; the reader thread
            // is about to take them, so the read waits for them too.
            // Asked in the order the bytes travel: the reader marks them in
            // flight before it takes them from the driver.
            int pending = 0;
            const bool driverEmpty = ::ioctl(m_fd, FIONREAD, &pending) != 0 || pending <= 0;
            if (driverEmpty && !m_inFlight)
                break;
            // The deadline is already past and what is awaited is the reader thread, so this waits
            // in real time and not on m_clock. The wait gives up the mutex, which the thread needs
            // to append its bytes.
            m_dataArrived.wait_for(lock, std::chrono::milliseconds(1));
            continue;
        }
        // Without a deadline the wait is cut into slices of 100 ms; the loop checks its conditions
        // after each.
        m_clock->WaitUntil(m_dataArrived, lock, hasDeadline ? deadline : now + std::chrono::milliseconds(100));
    }
    const int take = static_cast<int>(std::min<qsizetype>(count, m_received.size()));
    if (take > 0) {
        std::memcpy(buffer, m_received.constData(), size_t(take));
        m_received.remove(0, take);
    }
    transferred = take;
    if (take < count && m_readError != 0) {
        const int error = m_readError;
        // Released before logging, so the log callback does not hold up the reader thread.
        lock.unlock();
        return FailTransfer(true, 1, error);
    }
    return 0;
}

// Works out the deadline from the stored time-outs: a multiplier of 2 and a constant of 50 give 10
// bytes 70 ms. If 6 have come by then, the result is 0 and `transferred` is 6.
int TSerialPort::Read(void *buffer, int count, int &transferred)
{
    transferred = 0;
    if (!IsOpen())
        return -1;
    if (count < 0 || (count > 0 && !buffer))
        return FailTransfer(true, 1, EINVAL);
    // An interval of MAXDWORD with the other two at zero means: take what is buffered and do not
    // wait. Any other interval has no effect here.
    const bool atOnce = m_readInterval == MAXDWORD && m_readMultiplier == 0 && m_readConstant == 0;
    // With both at zero there is no time limit, and the read lasts until all bytes are there or
    // the device fails.
    const bool limited = m_readMultiplier != 0 || m_readConstant != 0;
    const auto deadline =
        m_clock->Now() + Millis(uint64_t(m_readMultiplier) * uint64_t(count) + m_readConstant);
    const int result = WaitAndTake(buffer, count, transferred, limited, deadline, atOnce);
    if (result == 0)
        LogTransfer(true, buffer, count);
    return result;
}

// Takes the caller's own deadline in place of the stored time-outs. It must be a time of the
// port's clock, m_clock, which it is compared with.
int TSerialPort::ReadUntil(void *buffer, int count, int &transferred, TPortClock::time_point deadline)
{
    transferred = 0;
    if (!IsOpen())
        return -1;
    if (count < 0 || (count > 0 && !buffer))
        return FailTransfer(true, 1, EINVAL);
    const int result = WaitAndTake(buffer, count, transferred, true, deadline, false);
    if (result == 0)
        LogTransfer(true, buffer, count);
    return result;
}

// Sends from the caller's thread, without m_mutex, in as many pieces as the driver takes. A
// time-out gives 0 with `transferred` below `count`, so the caller has to compare the two.
int TSerialPort::Write(const void *buffer, int count, int &transferred)
{
    transferred = 0;
    if (!IsOpen())
        return -1;
    if (count < 0 || (count > 0 && !buffer))
        return FailTransfer(false, 2, EINVAL);
    const auto *p = static_cast<const char *>(buffer);
    // With both write time-outs at zero the loop has no deadline and goes on while the line stays
    // full.
    const bool limited = m_writeMultiplier != 0 || m_writeConstant != 0;
    const auto deadline =
        m_clock->Now() + Millis(uint64_t(m_writeMultiplier) * uint64_t(count) + m_writeConstant);
    while (transferred < count) {
        const ssize_t w = ::write(m_fd, p + transferred, size_t(count - transferred));
        if (w > 0) {
            transferred += int(w);
            m_bytesWritten += uint64_t(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno != EAGAIN)
            return FailTransfer(false, 2, errno);
        // The line is full: wait for room until the write time-out.
        if (limited && m_clock->Now() >= deadline)
            break;
        pollfd pfd{m_fd, POLLOUT, 0};
        // poll only asks here and does not wait; the waiting is done by m_clock, so the write
        // time-out and the pauses run on the same clock.
        const int r = ::poll(&pfd, 1, 0);
        if (r < 0 && errno != EINTR)
            return FailTransfer(false, 3, errno);
        if (r == 0)
            m_clock->Sleep(std::chrono::milliseconds(1));
        else if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))
            return FailTransfer(false, 3, EIO);
    }
    LogTransfer(false, buffer, count);
    return 0;
}

// Reports the bytes waiting both ways and the error flags gathered since the last successful call.
// A dead device is reported once nothing is left to read, so bytes that came before it went away
// can still be fetched.
int TSerialPort::GetQueueStatus(uint32_t &errors, TComStat &stat)
{
    errors = 0;
    stat = TComStat{};
    if (!IsOpen())
        return -1;
    auto fail = [this](int error) {
        m_lastError = error;
        Log(QStringLiteral("Ошибка запроса состояния порта: ") + GetErrorText(error));
        return 1;
    };
    int pending = 0;
    int outgoing = 0;
    if (::ioctl(m_fd, TIOCOUTQ, &outgoing) != 0)
        outgoing = 0;
    {
        // The driver's bytes are counted under the lock: the reader thread
        // cannot add them to the buffer meanwhile, so none counts twice (a
        // count too high makes the caller wait for bytes that never come).
        std::lock_guard<std::mutex> lock(m_mutex);
        if (::ioctl(m_fd, FIONREAD, &pending) != 0)
            pending = 0;
        // A device that went away with nothing left to read fails here, as a
        // pulled adapter does on the system the protocols were written for.
        if (m_readError != 0 && m_received.isEmpty()) {
            const int error = m_readError;
            return fail(error);
        }
        // The line itself is asked too: a device that went away is gone now,
        // however late the reader thread gets to its hang-up. Waiting for the
        // thread could let a protocol's silence time-out pass first, and a
        // dead line would read as a recorder with nothing more to say.
        if (m_received.isEmpty() && pending <= 0 && !m_inFlight && LineHungUp())
            return fail(EIO);
        // Handed over once: the flags are cleared as they are reported, so one overrun shows in
        // one query. A call that fails before this point leaves them for the next.
        errors = m_errorFlags;
        m_errorFlags = 0;
        stat.cbInQue = uint32_t(m_received.size()) + uint32_t(std::max(pending, 0));
    }
    stat.cbOutQue = uint32_t(std::max(outgoing, 0));
    Log(QStringLiteral("Запрос состояния порта (Rx:") + QString::number(stat.cbInQue) + QStringLiteral(", Tx:") +
        QString::number(stat.cbOutQue) + QStringLiteral(")"));
    return 0;
}

// Asks for no events, because poll reports hang-up, error and a bad descriptor unasked. The zero
// time-out makes it return at once, which matters as GetQueueStatus calls it with m_mutex held.
bool TSerialPort::LineHungUp() const
{
    pollfd pfd{m_fd, 0, 0};
    return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL));
}

int TSerialPort::BytesAvailable() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_received.size());
}

// Translates the TIOCM bits into MS_ flags. Unlike SetParams it does not excuse a device without
// modem lines: that gives 1, with `lines` at 0.
int TSerialPort::GetModemLines(uint32_t &lines)
{
    lines = 0;
    if (!IsOpen())
        return -1;
    int bits = 0;
    if (::ioctl(m_fd, TIOCMGET, &bits) != 0) {
        m_lastError = errno;
        return 1;
    }
    if (bits & TIOCM_CTS)
        lines |= MS_CTS_ON;
    if (bits & TIOCM_DSR)
        lines |= MS_DSR_ON;
    if (bits & TIOCM_RNG)
        lines |= MS_RING_ON;
    if (bits & TIOCM_CAR)
        lines |= MS_RLSD_ON;
    return 0;
}

int TSerialPort::SetDtr(bool on)
{
    if (!IsOpen())
        return -1;
    const int bit = TIOCM_DTR;
    if (::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bit) != 0) {
        m_lastError = errno;
        return 1;
    }
    return 0;
}

int TSerialPort::SetRts(bool on)
{
    if (!IsOpen())
        return -1;
    const int bit = TIOCM_RTS;
    if (::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bit) != 0) {
        m_lastError = errno;
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------

namespace SerialPortNames {
namespace {

// Guards the globals below. It is not recursive, so a function holding it must not call another
// that takes it, such as CurrentView.
QMutex g_mutex;
std::optional<SystemView> g_view;
std::map<int, QString> g_explicit;
QString g_explicitText;
// The number each device got, by its stable key, for as long as the program
// runs: a device keeps its number while others come and go, and gets it back
// when it returns.
std::map<QString, int> g_remembered;

// The order counts: the index is the family's rank in OrderedDevices, and index 0, ttyS, is
// treated there as the built-in ports.
const QStringList &Families()
{
    static const QStringList families = {QStringLiteral("ttyS"), QStringLiteral("ttyUSB"),
                                         QStringLiteral("ttyACM"), QStringLiteral("ttyAMA"),
                                         QStringLiteral("rfcomm")};
    return families;
}

// Family rank and number of a serial device name; false for anything else.
bool Classify(const QString &name, int &family, int &number)
{
    for (int f = 0; f < Families().size(); ++f) {
        const QString &prefix = Families()[f];
        if (!name.startsWith(prefix) || name.size() == prefix.size())
            continue;
        bool ok = false;
        const int n = name.mid(prefix.size()).toInt(&ok);
        // Turning the number back into text lets through just the plain spelling: "ttyS7" passes,
        // while "ttyS07" and "ttyS+7" do not.
        if (ok && n >= 0 && name.mid(prefix.size()) == QString::number(n)) {
            family = f;
            number = n;
            return true;
        }
    }
    return false;
}

// Returns a copy, so its functions can be called after the lock is released.
SystemView CurrentView()
{
    QMutexLocker lock(&g_mutex);
    return g_view ? *g_view : LiveSystem();
}

struct Device {
    QString path;
    QString key; // the stable name when the system gives one, else the path
};

// The present serial devices: built-in UARTs by number, then the devices the
// system names by what they are (vendor, model, serial number), in the order
// of those names, then the rest by family and number. Plugging adapters in
// another order, or into other sockets, gives the same order.
std::vector<Device> OrderedDevices()
{
    const SystemView view = CurrentView();
    const std::map<QString, QString> stable = view.stableNames ? view.stableNames() : std::map<QString, QString>();
    struct Entry {
        int group, family, number;
        QString stableName, name;
    };
    std::vector<Entry> found;
    for (const QString &name : view.ttyNames ? view.ttyNames() : QStringList()) {
        int family = 0, number = 0;
        if (!Classify(name, family, number) || (view.isPresent && !view.isPresent(name)))
            continue;
        const auto it = stable.find(name);
        // A built-in port stays in group 0 even if the system has a stable name for it.
        const bool named = family != 0 && it != stable.end();
        found.push_back({family == 0 ? 0 : named ? 1 : 2, family, number, named ? it->second : QString(), name});
    }
    // With ttyS0, ttyUSB0 named "usb-B", ttyUSB1 named "usb-A" and an unnamed ttyACM0, the order
    // is ttyS0, ttyUSB1, ttyUSB0, ttyACM0.
    std::sort(found.begin(), found.end(), [](const Entry &a, const Entry &b) {
        if (a.group != b.group)
            return a.group < b.group;
        if (a.group == 1)
            return a.stableName < b.stableName;
        return a.family != b.family ? a.family < b.family : a.number < b.number;
    });
    std::vector<Device> devices;
    for (const Entry &e : found) {
        const QString path = view.devRoot + QLatin1Char('/') + e.name;
        devices.push_back({path, e.stableName.isEmpty() ? path : QStringLiteral("by-id/") + e.stableName});
    }
    return devices;
}

// A path that cannot be resolved, such as that of an unplugged device, stands for itself, so it
// can still be compared as text.
QString Canonical(const SystemView &view, const QString &path)
{
    const QString resolved = view.canonicalPath ? view.canonicalPath(path) : QString();
    return resolved.isEmpty() ? path : resolved;
}

} // namespace

SystemView LiveSystem()
{
    SystemView view;
    view.ttyNames = [] { return QDir(QStringLiteral("/sys/class/tty")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot); };
    view.isPresent = [](const QString &name) {
        const QString sys = QStringLiteral("/sys/class/tty/") + name;
        if (name.startsWith(QLatin1String("ttyS"))) {
            // The kernel lists every legacy UART slot; a port of type 0 has no chip.
            QFile type(sys + QStringLiteral("/type"));
            if (!QFileInfo::exists(sys + QStringLiteral("/device")) || !type.open(QIODevice::ReadOnly))
                return false;
            return type.readAll().trimmed() != "0";
        }
        return QFileInfo::exists(QStringLiteral("/dev/") + name);
    };
    view.stableNames = [] {
        // udev's links "usb-<vendor>_<model>_<serial>-if00-port0" -> ../../ttyUSB0
        std::map<QString, QString> names;
        const QDir byId(QStringLiteral("/dev/serial/by-id"));
        // QDir::System is needed because the links lead to device nodes, which QDir otherwise
        // leaves out.
        for (const QFileInfo &link : byId.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = link.canonicalFilePath();
            // A link whose target is gone resolves to an empty path and is skipped. Where two
            // links lead to one device, emplace keeps the first.
            if (!target.isEmpty())
                names.emplace(QFileInfo(target).fileName(), link.fileName());
        }
        return names;
    };
    view.canonicalPath = [](const QString &path) { return QFileInfo(path).canonicalFilePath(); };
    return view;
}

// The remembered numbers belong to the devices of the former view, so they are dropped and
// numbering starts afresh.
void SetSystemView(const SystemView &view)
{
    QMutexLocker lock(&g_mutex);
    g_view = view;
    g_remembered.clear();
}

void ResetSystemView()
{
    QMutexLocker lock(&g_mutex);
    g_view.reset();
    g_remembered.clear();
}

// Reads entries such as "COM5=/dev/ttyUSB0; COM7=/dev/rfcomm0", parted by semicolons, commas or
// line breaks. An entry without a valid COM name or an absolute path is passed over, and a number
// given twice keeps its last device. The text is stored as it came, for ExplicitMappings.
void SetExplicitMappings(const QString &text)
{
    std::map<int, QString> parsed;
    static const QRegularExpression separators(QStringLiteral("[;,\\n]"));
    for (const QString &entry : text.split(separators, Qt::SkipEmptyParts)) {
        const int eq = entry.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const int number = ComPortNumber(entry.left(eq).trimmed());
        const QString device = entry.mid(eq + 1).trimmed();
        if (number > 0 && device.startsWith(QLatin1Char('/')))
            parsed[number] = QDir::cleanPath(device);
    }
    QMutexLocker lock(&g_mutex);
    g_explicit = std::move(parsed);
    g_explicitText = text;
    // Numbers given out earlier may clash with the new entries, so the other devices are numbered
    // anew.
    g_remembered.clear();
}

QString ExplicitMappings()
{
    QMutexLocker lock(&g_mutex);
    return g_explicitText;
}

// "COM3", "com 3" and "\\.\COM3" all give 3. Zero means no COM name, so "COM0" counts as none;
// five digits or more do not match.
int ComPortNumber(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^(?:\\\\\\\\\\.\\\\)?COM\\s*(\\d{1,4})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(name.trimmed());
    if (!match.hasMatch())
        return 0;
    return match.captured(1).toInt();
}

namespace {

// Explicit numbers first; then every device keeps the number it had earlier
// in this run; the numbers nobody holds go, in order, to the other devices
// that no explicit entry names.
std::map<int, QString> Assignment()
{
    // Both calls take g_mutex themselves, so they must come before the lock below; inside it they
    // would deadlock.
    const std::vector<Device> devices = OrderedDevices();
    const SystemView view = CurrentView();
    QMutexLocker lock(&g_mutex);
    std::map<int, QString> all = g_explicit;
    QStringList named;
    // The view's canonicalPath runs with g_mutex held here and below, so it must not call back
    // into functions that take that mutex.
    for (const auto &[n, device] : g_explicit)
        named << Canonical(view, device);
    // Numbers of devices now unplugged count as held too, so a newcomer does not get the number of
    // one that may return.
    std::set<int> held;
    for (const auto &[key, n] : g_remembered)
        held.insert(n);
    std::vector<const Device *> fresh;
    for (const Device &d : devices) {
        if (named.contains(Canonical(view, d.path)))
            continue;
        const auto it = g_remembered.find(d.key);
        if (it != g_remembered.end() && !all.count(it->second))
            all[it->second] = d.path;
        else
            fresh.push_back(&d);
    }
    int next = 1;
    // With COM3 set explicitly to ttyUSB0 and ttyS0, ttyUSB0, ttyUSB1 and ttyACM0 present, ttyS0
    // gets 1, ttyUSB1 gets 2 and ttyACM0 gets 4, as 3 is taken.
    for (const Device *d : fresh) {
        while (all.count(next) || held.count(next))
            ++next;
        g_remembered[d->key] = next;
        all[next++] = d->path;
    }
    return all;
}

} // namespace

QStringList SerialDevices()
{
    QStringList paths;
    for (const Device &d : OrderedDevices())
        paths << d.path;
    return paths;
}

// An empty result means that no device has this number. An explicit entry is returned whether or
// not its device is present.
QString DeviceForComPort(int number)
{
    if (number <= 0)
        return {};
    const auto all = Assignment();
    const auto it = all.find(number);
    return it == all.end() ? QString() : it->second;
}

// A name that is no COM name is taken for a device path and returned unchanged. A COM number
// without a device gives an empty path, which Open reports as ENOENT.
QString ResolveDevice(const QString &name)
{
    const int number = ComPortNumber(name);
    return number > 0 ? DeviceForComPort(number) : name;
}

// In ascending order, as the map is sorted. Explicit entries are listed even while their device is
// absent.
QList<int> AvailableComPorts()
{
    QList<int> numbers;
    for (const auto &[n, device] : Assignment())
        numbers << n;
    return numbers;
}

// Gives "COM3 (/dev/ttyUSB0)", or the name alone when there is no device or when the port was
// named by its path.
QString PortCaption(const QString &portName, const QString &devicePath)
{
    if (devicePath.isEmpty() || devicePath == portName)
        return portName;
    return portName + QStringLiteral(" (") + devicePath + QLatin1Char(')');
}

QString PortCaption(int number)
{
    return PortCaption(QStringLiteral("COM") + QString::number(number), DeviceForComPort(number));
}

// Finds the captions PortCaption builds inside a longer text, passes each through
// TextBreaks::Unbreakable and copies the rest as it is. A path with parentheses or a line break in
// it is not recognised.
QString KeepPortCaptionsWhole(const QString &text)
{
    static const QRegularExpression caption(QStringLiteral("COM\\d+ \\([^()\\n]*\\)"));
    QString out;
    qsizetype at = 0;
    for (auto it = caption.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(at, m.capturedStart() - at);
        out += TextBreaks::Unbreakable(m.captured());
        // `at` marks the end of the last caption, so the next piece of plain text starts there;
        // after the loop the rest is added, which is the whole text if no caption was found.
        at = m.capturedEnd();
    }
    out += QStringView(text).mid(at);
    return out;
}

} // namespace SerialPortNames
