#include "EcgRecorderSims.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

TComRecorderSim::TComRecorderSim(QByteArray image, uint8_t recorderType) : Memory(std::move(image))
{
    Memory.Write(24, recorderType);
    char name[128] = {};
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&m_master, &m_slave, name, &raw, nullptr) == 0) {
        m_slavePath = QString::fromLocal8Bit(name);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
}

TComRecorderSim::~TComRecorderSim()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

void TComRecorderSim::Start()
{
    m_thread = std::thread([this] { Run(); });
}

bool TComRecorderSim::ReadByte(uint8_t &b, int timeoutMs)
{
    if (m_master < 0)
        return false;
    pollfd p{m_master, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN))
        return false;
    return ::read(m_master, &b, 1) == 1;
}

void TComRecorderSim::Send(const QByteArray &bytes)
{
    int at = 0;
    while (m_master >= 0 && at < bytes.size() && !m_stop) {
        const ssize_t n = ::write(m_master, bytes.constData() + at, size_t(bytes.size() - at));
        if (n > 0)
            at += int(n);
        else if (errno == EAGAIN)
            ::usleep(1000);
        else
            return;
    }
}

bool TComRecorderSim::FaultNow()
{
    return Fault != TSimFault::None && FaultCountdown-- <= 0;
}

void TComRecorderSim::Run()
{
    bool streaming = false;
    while (!m_stop && m_master >= 0) {
        uint8_t lo = 0;
        if (!ReadByte(lo, 20))
            continue;
        if (streaming && lo == 0) {
            // The host's stop characters come back to back.
            std::lock_guard<std::mutex> g(Lock);
            streaming = false;
            ++StopCharacters;
            uint8_t more = 0;
            while (ReadByte(more, 10) && more == 0)
                ++StopCharacters;
            continue;
        }
        uint8_t hi = 0, op = 0;
        if (!ReadByte(hi, 200) || !ReadByte(op, 200))
            continue;
        std::lock_guard<std::mutex> g(Lock);
        const uint16_t address = uint16_t(lo | hi << 8);
        Commands.emplace_back(address, op);
        const bool fault = FaultNow();
        if (fault && Fault == TSimFault::Silence)
            continue;
        if (fault && Fault == TSimFault::Disconnect) {
            ::close(m_master);
            m_master = -1;
            return;
        }
        uint8_t echo = LongLengthMode ? uint8_t(op ^ 0xFF) : op;
        if (fault && Fault == TSimFault::Garble)
            echo = uint8_t(op ^ 0x5A);
        Send(QByteArray(1, char(echo)));
        if (fault && Fault == TSimFault::Garble)
            continue;
        if (op == 0x10) {
            // No length field: the data end where the line falls quiet.
            uint8_t b = 0;
            int at = 0;
            while (ReadByte(b, 15)) {
                if (fault && Fault == TSimFault::BadCheck && at == 0)
                    b ^= 0x01;
                Memory.Write(uint16_t(address + at++), b);
            }
            continue;
        }
        uint8_t l0 = 0, l1 = 0;
        if (!ReadByte(l0, 200) || (LongLengthMode && !ReadByte(l1, 200)))
            continue;
        const int length = l0 | l1 << 8;
        const int count = length == 0 && !LongLengthMode ? 256 : length;
        if (op == 0x20) {
            QByteArray data = Memory.ReadRange(address, count);
            if (fault && Fault == TSimFault::Short)
                data.chop(data.size() / 2 + 1);
            Send(data);
        } else if (op == 0x80) {
            const uint8_t first = Memory.Read(address);
            if (first == 0xDB) {
                Memory.Bank = Memory.Read(uint16_t(address + 5)) >> 3;
                ++BankSwitches;
            } else if (first == 0x3A) {
                Memory.Bank = Memory.Read(uint16_t(address + 6)) >> 5;
                ++BankSwitches;
            } else if (address == 0x7000 || address == 0x1400) {
                streaming = true;
                Send(QByteArray(StreamBytes, '\x5A'));
            }
        }
    }
}
