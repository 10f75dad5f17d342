/*
 * Opens a pseudo-terminal in raw mode and moves bytes through its master side, with real-time
 * limits on waiting. The object also holds the slave open, both to keep the line up while the
 * program has not opened it and to ask whether input is left there. After CloseMaster, or when
 * openpty failed, the descriptors are -1 and the calls return false or nothing.
 */
#include "PtyPair.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    int master = -1, slave = -1;
    char name[256] = {};
    // Raw mode keeps the terminal from echoing the device's bytes back or translating line ends.
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0)
        return;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    m_master = master;
    m_slaveKeep = slave;
    m_slavePath = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair()
{
    CloseMaster();
}

// The exchange hands each descriptor to one caller, so a second call, such as the destructor's
// after an unplug, closes nothing twice.
void PtyPair::CloseMaster()
{
    // Nobody asks a descriptor once it is gone from here.
    if (const int master = m_master.exchange(-1); master >= 0)
        ::close(master);
    // The slave this object kept open would hold the line up; let it go too.
    if (const int slave = m_slaveKeep.exchange(-1); slave >= 0)
        ::close(slave);
}

bool PtyPair::SlaveHasInput() const
{
    // poll, not FIONREAD: the kernel moves bytes between the two sides on a
    // worker thread, and poll first waits for that move to finish.
    const int slave = m_slaveKeep;
    if (slave < 0)
        return false;
    pollfd p{slave, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// The master is non-blocking, so a full line shows as EAGAIN and not as a hang. The short poll of
// 10 ms lets the loop notice soon that another thread has closed the line.
bool PtyPair::WriteMaster(const QByteArray &bytes, std::chrono::milliseconds patience)
{
    const auto end = std::chrono::steady_clock::now() + patience;
    qsizetype done = 0;
    while (done < bytes.size()) {
        if (m_master < 0)
            return false;
        const ssize_t w = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (w > 0) {
            done += w;
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        pollfd p{m_master, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
    return true;
}

QByteArray PtyPair::ReadMaster(int max, std::chrono::milliseconds wait)
{
    QByteArray out;
    if (m_master < 0 || max <= 0)
        return out;
    pollfd p{m_master, POLLIN, 0};
    if (::poll(&p, 1, int(wait.count())) <= 0)
        return out;
    out.resize(max);
    const ssize_t r = ::read(m_master, out.data(), size_t(max));
    out.resize(r > 0 ? r : 0);
    return out;
}

// The deadline is set once, so bytes arriving one by one do not extend it. Bytes beyond `count`
// stay on the line for the next read.
QByteArray PtyPair::ReadMasterExactly(int count, std::chrono::milliseconds wait)
{
    const auto end = std::chrono::steady_clock::now() + wait;
    QByteArray out;
    while (out.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        out += ReadMaster(count - int(out.size()), left);
    }
    return out;
}
