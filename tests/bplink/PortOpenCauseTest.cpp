// A recorder port that cannot be opened says why, where the user can act on
// it: the port is held by another program, the device is not there, or the
// user may not use it.
#include "BpLinkFixture.h"
#include "PtyPair.h"
#include "bplink/BpLinkPolling.h"
#include "bplink/BpRecorderWire.h"
#include "bplink/Kx40ComPortUnit.h"
#include "bplink/Rt22mComPortUnit.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kOpenFailed = QStringLiteral("Ошибка при открытии порта ");

struct PortMapping {
    explicit PortMapping(const QString &device)
    {
        SerialPortNames::SetExplicitMappings(device.isEmpty() ? QString() : QStringLiteral("COM250=") + device);
    }
    ~PortMapping() { SerialPortNames::SetExplicitMappings({}); }
};

// The message of OpenRecorderPort on COM250 with either recorder's port.
template <class Port>
QString OpenMessage()
{
    Port port;
    QString message;
    EXPECT_EQ(OpenRecorderPort(port, QStringLiteral("COM250"), BpWire::kReadInputQueue, message), 0);
    EXPECT_FALSE(port.IsOpen());
    return message;
}

// The same, run as an unprivileged user in a child process: root opens any
// device whatever its mode, so only another user shows the refusal.
QString OpenMessageAsNobody()
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return QStringLiteral("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        int rc = 1;
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            TRT22MComPort port;
            QString message;
            OpenRecorderPort(port, QStringLiteral("COM250"), BpWire::kReadInputQueue, message);
            const QByteArray bytes = message.toUtf8();
            rc = ::write(pipeFds[1], bytes.constData(), size_t(bytes.size())) == bytes.size() ? 0 : 1;
        }
        ::_exit(rc);
    }
    ::close(pipeFds[1]);
    QByteArray got;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, int(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("child failed");
    return QString::fromUtf8(got);
}

} // namespace

TEST(PortOpenCause, SystemErrorsMapToWhatTheUserCanDo)
{
    const struct {
        int Error;
        const char *Cause;
    } cases[] = {
        {EBUSY, "порт занят другой программой"}, {ENOENT, "устройство не найдено"},
        {ENODEV, "устройство не найдено"},       {ENXIO, "устройство не найдено"},
        {EACCES, "нет прав доступа"},            {EPERM, "нет прав доступа"},
        {ENOTTY, ""},                            {EIO, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TSerialPort::OpenFailureCause(c.Error), QString::fromUtf8(c.Cause)) << c.Error;
}

TEST(PortOpenCause, PortHeldByAnotherProgram)
{
    PtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    const PortMapping map(pty.SlavePath());
    // Another program's descriptor of the line, locked as a serial program locks it.
    const int other = ::open(QFile::encodeName(pty.SlavePath()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const QString want = kOpenFailed + "COM250 (" + pty.SlavePath() + "): порт занят другой программой";
    EXPECT_EQ(OpenMessage<TKX40ComPort>(), want);
    EXPECT_EQ(OpenMessage<TRT22MComPort>(), want);
    ::close(other);
    // Released, the same port opens.
    TRT22MComPort port;
    QString message;
    EXPECT_EQ(OpenRecorderPort(port, QStringLiteral("COM250"), BpWire::kReadInputQueue, message), 1);
    EXPECT_TRUE(message.isEmpty());
}

TEST(PortOpenCause, MissingDevice)
{
    {
        const PortMapping none({});
        EXPECT_EQ(OpenMessage<TKX40ComPort>(), kOpenFailed + "COM250: устройство не найдено");
        EXPECT_EQ(OpenMessage<TRT22MComPort>(), kOpenFailed + "COM250: устройство не найдено");
    }
    // An adapter named in the settings and unplugged.
    const PortMapping gone(QStringLiteral("/dev/vorn-no-such-port"));
    EXPECT_EQ(OpenMessage<TRT22MComPort>(), kOpenFailed + "COM250 (/dev/vorn-no-such-port): устройство не найдено");
}

TEST(PortOpenCause, PortWithoutPermission)
{
    PtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    const QByteArray path = QFile::encodeName(pty.SlavePath());
    ASSERT_EQ(::chmod(path.constData(), 0600), 0);
    const PortMapping map(pty.SlavePath());
    const QString want = kOpenFailed + "COM250 (" + pty.SlavePath() + "): нет прав доступа";
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.constData(), 0, 0), 0);
        EXPECT_EQ(OpenMessageAsNobody(), want);
    } else {
        ASSERT_EQ(::chmod(path.constData(), 0), 0);
        EXPECT_EQ(OpenMessage<TKX40ComPort>(), want);
        EXPECT_EQ(OpenMessage<TRT22MComPort>(), want);
    }
}
