/*
 * Moves the link's simulated clock and maps a recorder's 16-bit addresses onto its image, with
 * bytes written to fixed memory laid over it.
 */
#include "EcgRecorderSims.h"

#include <QThread>
#include <algorithm>

void TSimLinkClock::SleepMs(int ms)
{
    // The clock moves first, so a peer told of the pause sees it begin.
    Advance(ms);
    // With a real pause of 2, a 50 ms sleep takes 2 ms of real time and a 20 ms one takes 5 ms.
    if (m_realPause > 0 && ms > 0)
        QThread::usleep(ms >= 50 ? unsigned(m_realPause) * 1000 : unsigned(ms) * 250);
}

void TSimLinkClock::Advance(int64_t ms)
{
    // A negative step counts as zero, so the clock cannot run backwards.
    m_now += std::max<int64_t>(ms, 0);
    for (auto &f : OnAdvance)
        f(m_now.load());
}

uint8_t TSimRecorderMemory::Read(uint16_t address) const
{
    if (address < 0x8000) {
        const auto it = m_ram.find(address);
        if (it != m_ram.end())
            return it->second;
    }
    // Bank 2 at address 0x8010 gives 0x10000 + 0x8010 = 0x18010 in the image.
    const qint64 offset = address < 0x8000 ? qint64(address) : qint64(Bank) * 0x8000 + address;
    return offset >= 0 && offset < m_image.size() ? uint8_t(m_image[offset]) : 0xFF;
}

void TSimRecorderMemory::Write(uint16_t address, uint8_t value)
{
    if (address < 0x8000)
        m_ram[address] = value;
}

QByteArray TSimRecorderMemory::ReadRange(uint16_t address, int count) const
{
    QByteArray out(count, '\0');
    for (int i = 0; i < count; ++i)
        out[i] = char(Read(uint16_t(address + i)));
    return out;
}

QByteArray TSimRecorderMemory::Expected(int bank, uint16_t address, int count) const
{
    // Reads the image alone, so neither the RAM overlay nor the selected bank changes the result;
    // past the image's end it comes out shorter, not filled with 0xFF.
    const qint64 offset = address < 0x8000 ? qint64(address) : qint64(bank) * 0x8000 + address;
    return m_image.mid(offset, count);
}
