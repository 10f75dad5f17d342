// The program's serial line for the COM memory monitor, on POSIX termios.
#include "ComBytePort.h"

#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Pause between polls of an idle line, and so roughly how far a transfer may overrun its deadline.
constexpr int kPollMs = 2;

// "\\.\comN" names the N-th serial line; a path is taken as it is.
QString DevicePath(const QString &name)
{
    static const QRegularExpression com(QStringLiteral("^\\\\\\\\\\.\\\\com(\\d+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(name);
    if (m.hasMatch()) {
        // COM numbers start at 1 and ttyS numbers at 0, so \\.\COM3 becomes /dev/ttyS2. COM0, or a
        // number too large for int, yields an empty path, which Open refuses with 200.
        const int n = m.captured(1).toInt();
        return n >= 1 ? QStringLiteral("/dev/ttyS%1").arg(n - 1) : QString();
    }
    return name.startsWith(QLatin1Char('/')) ? name : QString();
}

class TTermiosComPort : public TComBytePort
{
public:
    explicit TTermiosComPort(TLinkClock &clock) : m_clock(clock) {}
    ~TTermiosComPort() override { Close(); }

    // Returns 0, or the step that failed: 200 for name, opening or exclusive use, 201 for reading
    // the settings, 202 for applying them, 203 for the modem lines.
    int Open(const QString &name) override
    {
        Close();
        const QString path = DevicePath(name);
        if (path.isEmpty())
            return 200;
        // O_NONBLOCK keeps open from waiting for a carrier and lets Transfer do its own timing;
        // O_NOCTTY keeps the line from becoming the controlling terminal.
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return 200;
        if (::ioctl(m_fd, TIOCEXCL) != 0 && errno != ENOTTY) {
            Close();
            return 200;
        }
        termios tio{};
        if (::tcgetattr(m_fd, &tio) != 0)
            return 201;
        ::cfmakeraw(&tio);
        // CSIZE is a mask and must be cleared before CS8 is set. Without HUPCL, closing the port
        // does not drop the modem lines.
        tio.c_cflag &= ~(CSIZE | PARENB | CRTSCTS | HUPCL);
        tio.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
        tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        if (::tcsetattr(m_fd, TCSANOW, &tio) != 0)
            return 202;
        // Pseudo-terminals have no modem lines; a real port that refuses
        // them is a failure.
        int rts = TIOCM_RTS, dtr = TIOCM_DTR;
        // RTS is raised, then DTR lowered; evaluation stops at the first failure, so errno belongs
        // to that call.
        if ((::ioctl(m_fd, TIOCMBIS, &rts) != 0 || ::ioctl(m_fd, TIOCMBIC, &dtr) != 0)
            && errno != ENOTTY && errno != EINVAL)
            return 203;
        // The time-outs live in Read and Write: 200 ms + 2 ms per byte.
        return 0;
    }

    bool IsOpen() const override { return m_fd >= 0; }

    void Close() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int Read(uint8_t *buffer, int count, int &received) override
    {
        return Transfer(POLLIN, count, received, [&](int at, int n) { return ::read(m_fd, buffer + at, size_t(n)); });
    }

    int Write(const uint8_t *data, int count, int &sent) override
    {
        return Transfer(POLLOUT, count, sent, [&](int at, int n) { return ::write(m_fd, data + at, size_t(n)); });
    }

    // One attempt without Transfer's waiting: false when the byte cannot be queued at once.
    bool TransmitImmediate(uint8_t c) override
    {
        return m_fd >= 0 && ::write(m_fd, &c, 1) == 1;
    }

    bool InQueue(uint32_t &count) override
    {
        int n = 0;
        if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &n) != 0)
            return false;
        count = uint32_t(n);
        return true;
    }

private:
    // Polls the line without blocking and waits on the link clock, so that
    // the port's time-out (200 ms + 2 ms per byte) is the clock's.
    template <class F>
    int Transfer(short events, int count, int &moved, F &&io)
    {
        moved = 0;
        if (m_fd < 0)
            return 2;
        // One deadline covers the whole call and is not extended by arriving bytes: 10 bytes get
        // 220 ms.
        const int64_t deadline = m_clock.NowMs() + 200 + 2 * int64_t(count);
        while (moved < count) {
            pollfd p{m_fd, events, 0};
            const int r = ::poll(&p, 1, 0);
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                return 3;
            }
            if (p.revents & (POLLERR | POLLNVAL))
                return 3;
            if (r > 0) {
                const ssize_t n = io(moved, count - moved);
                if (n < 0 && errno != EAGAIN && errno != EINTR)
                    return 3;
                // Zero bytes with a hang-up means the other end is gone; zero without it counts as
                // nothing yet.
                if (n == 0 && (p.revents & POLLHUP))
                    return 3;
                if (n > 0) {
                    moved += int(n);
                    // Progress skips both the deadline check and the sleep, so bytes already
                    // waiting are taken without a pause.
                    continue;
                }
            }
            if (m_clock.NowMs() >= deadline)
                break;
            m_clock.SleepMs(kPollMs);
        }
        // A time-out also returns 0, so callers must compare moved with count to notice a short
        // transfer.
        return 0;
    }

    TLinkClock &m_clock;
    int m_fd = -1;
};

} // namespace

// The port keeps a reference to the clock, which must outlive it.
std::unique_ptr<TComBytePort> MakeSystemComPort(TLinkClock &clock)
{
    return std::make_unique<TTermiosComPort>(clock);
}
