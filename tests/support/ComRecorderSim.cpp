#include "EcgRecorderSims.h"

#include <QThread>

TComRecorderSim::TComRecorderSim(QByteArray image, uint8_t recorderType) : Memory(std::move(image))
{
    Memory.Write(24, recorderType);
}

TComRecorderSim::~TComRecorderSim()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void TComRecorderSim::Start()
{
    m_thread = std::thread([this] { Run(); });
}

bool TComRecorderSim::ReadByte(uint8_t &b, int timeoutMs)
{
    const QByteArray one = m_pty.ReadMaster(1, std::chrono::milliseconds(timeoutMs));
    if (one.isEmpty())
        return false;
    b = uint8_t(one[0]);
    return true;
}

void TComRecorderSim::Send(const QByteArray &bytes)
{
    m_pty.WriteMaster(bytes);
}

bool TComRecorderSim::FaultNow()
{
    return Fault != TSimFault::None && FaultCountdown-- <= 0;
}

void TComRecorderSim::Run()
{
    bool streaming = false;
    while (!m_stop && m_pty.IsValid()) {
        uint8_t lo = 0;
        if (!ReadByte(lo, 20)) {
            QThread::usleep(500); // a closed line answers at once
            continue;
        }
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
            m_pty.CloseMaster();
            return;
        }
        uint8_t echo = LongLengthMode ? uint8_t(op ^ 0xFF) : op;
        if (fault && Fault == TSimFault::Garble)
            echo = uint8_t(op ^ 0x5A);
        Send(QByteArray(1, char(echo)));
        if (fault && Fault == TSimFault::Garble)
            continue;
        if (op == 0x10) {
            // No length field: the data end where the host pauses. The
            // pause is seen before a read that finds nothing, so every data
            // byte (all sent before the pause) has been taken by then.
            const int pausesBefore = HostPauses.load();
            uint8_t b = 0;
            int at = 0;
            while (!m_stop) {
                const bool paused = HostPauses.load() != pausesBefore;
                if (ReadByte(b, 1)) {
                    if (fault && Fault == TSimFault::BadCheck && at == 0)
                        b ^= 0x01;
                    Memory.Write(uint16_t(address + at++), b);
                } else if (paused) {
                    break;
                }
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
