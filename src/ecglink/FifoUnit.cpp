/*
 * A ring of bytes between one pushing and one popping thread, held together by two atomic indices;
 * equal indices mean empty. Clear moves neither index: it publishes a numbered mark, which the
 * next Pop turns into a jump of the read index, while Count and HasData already reckon with it.
 */
#include "FifoUnit.h"

#include <algorithm>

// A capacity below 1 becomes 1, a queue that drops every byte. The storage is sized from
// m_capacity, which must stay declared before it.
TFifo::TFifo(int32_t capacity)
    : m_capacity(std::max<int32_t>(capacity, 1)), m_storage(new uint8_t[static_cast<size_t>(m_capacity)]())
{
}

TFifo::~TFifo() = default;

void TFifo::Clear()
{
    // The number tells a new clear from the last one even at the same write index. Clear 1 at
    // index 5 is stored as 0x100000005.
    const uint64_t seq = (m_clearMark.load(std::memory_order_relaxed) >> 32) + 1;
    const auto w = static_cast<uint32_t>(m_write.load(std::memory_order_relaxed));
    m_clearMark.store((seq << 32) | w, std::memory_order_release);
}

// The read index as the consumer will see it once a pending clear is taken.
// Never stored from here: Count and HasData may be asked by either side.
int32_t TFifo::ReadIndexSeen() const
{
    const uint64_t mark = m_clearMark.load(std::memory_order_acquire);
    if (static_cast<uint32_t>(mark >> 32) != m_clearTaken.load(std::memory_order_relaxed))
        return static_cast<int32_t>(mark & 0xFFFFFFFFu);
    return m_read.load(std::memory_order_acquire);
}

void TFifo::TakeClearMark()
{
    const uint64_t mark = m_clearMark.load(std::memory_order_acquire);
    const auto seq = static_cast<uint32_t>(mark >> 32);
    if (seq != m_clearTaken.load(std::memory_order_relaxed)) {
        m_clearTaken.store(seq, std::memory_order_relaxed);
        m_read.store(static_cast<int32_t>(mark & 0xFFFFFFFFu), std::memory_order_release);
    }
}

bool TFifo::HasData() const
{
    return m_write.load(std::memory_order_acquire) != ReadIndexSeen();
}

int32_t TFifo::Count() const
{
    const int32_t w = m_write.load(std::memory_order_acquire);
    const int32_t r = ReadIndexSeen();
    // Wrapped case: capacity 8, write 2, read 6 gives 2 - 6 + 8 = 4.
    return r <= w ? w - r : w - r + m_capacity;
}

void TFifo::Push(uint8_t b)
{
    const int32_t w = m_write.load(std::memory_order_relaxed);
    const int32_t next = w + 1 >= m_capacity ? 0 : w + 1;
    if (next == m_read.load(std::memory_order_acquire))
        return;
    m_storage[static_cast<size_t>(w)] = b;
    m_write.store(next, std::memory_order_release);
}

uint8_t TFifo::Pop()
{
    TakeClearMark();
    const int32_t r = m_read.load(std::memory_order_relaxed);
    if (r == m_write.load(std::memory_order_acquire))
        return 0;
    const uint8_t b = m_storage[static_cast<size_t>(r)];
    m_read.store(r + 1 >= m_capacity ? 0 : r + 1, std::memory_order_release);
    return b;
}

void TFifo::PopBlock(uint8_t *buffer, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        buffer[i] = Pop();
}
