// The memory monitor's line on the program's serial port class.
#include "ComBytePort.h"

#include "platform/SerialPort.h"

#include <cerrno>

namespace {

// A line without modem lines (a pseudo terminal, some adapters) has nothing
// to raise; only a refusal of lines that exist fails the set-up.
bool NoModemLines(int error)
{
    return error == ENOTTY || error == EINVAL || error == ENOTSUP;
}

class TSerialComPort : public TComBytePort
{
public:
    explicit TSerialComPort(TPortClock *clock) { m_port.SetClock(clock); }

    int Open(const QString &name) override
    {
        if (m_port.Open(name) != 0)
            return 200;
        if (m_port.SetParams(9600, 8, NOPARITY, TWOSTOPBITS) != 0)
            return 202;
        if ((m_port.SetRts(true) != 0 && !NoModemLines(m_port.LastError()))
            || (m_port.SetDtr(false) != 0 && !NoModemLines(m_port.LastError())))
            return 203;
        if (m_port.SetTimeouts(0, 2, 200, 2, 200) != 0)
            return 205;
        return 0;
    }

    bool IsOpen() const override { return m_port.IsOpen(); }
    void Close() override { m_port.Close(); }

    int Read(uint8_t *buffer, int count, int &received) override
    {
        return Stage(m_port.Read(buffer, count, received));
    }

    int Write(const uint8_t *data, int count, int &sent) override
    {
        return Stage(m_port.Write(data, count, sent));
    }

    bool TransmitImmediate(uint8_t c) override
    {
        int sent = 0;
        return m_port.Write(&c, 1, sent) == 0 && sent == 1;
    }

    bool InQueue(uint32_t &count) override
    {
        uint32_t errors = 0;
        TComStat stat;
        if (m_port.GetQueueStatus(errors, stat) != 0)
            return false;
        count = stat.cbInQue;
        return true;
    }

    uint64_t BytesReceived() const override { return m_port.BytesReceived(); }

private:
    // The port's codes as the monitor's transfer stages: refused to start (2),
    // failed (3).
    static int Stage(int result)
    {
        switch (result) {
        case 0: return 0;
        case -1:
        case 2: return 2;
        default: return 3;
        }
    }

    TSerialPort m_port;
};

} // namespace

std::unique_ptr<TComBytePort> MakeSystemComPort(TPortClock *clock)
{
    return std::make_unique<TSerialComPort>(clock);
}
