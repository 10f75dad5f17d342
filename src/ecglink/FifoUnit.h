#pragma once
// The byte queue of the recorder link: received bytes go in where they
// arrive (a worker thread, a Bluetooth data event) and are parsed where they
// are needed. One producer and one consumer, no lock: each index has a single
// writer and is published with release order after the byte it covers.
// A full queue drops new bytes rather than block the producer.
#include <atomic>
#include <cstdint>
#include <memory>

class TFifo
{
public:
    // Holds at most capacity − 1 bytes (one slot tells full from empty).
    explicit TFifo(int32_t capacity);
    ~TFifo();
    TFifo(const TFifo &) = delete;
    TFifo &operator=(const TFifo &) = delete;

    // Drops the content. Safe from either side while the other keeps running:
    // the producer cannot move the consumer's index, so it leaves a mark (its
    // own index at the time) that the consumer honours on its next pop. Bytes
    // pushed after the call are kept.
    void Clear();
    bool HasData() const;
    int32_t Count() const;
    // Full: the byte is dropped and nothing changes.
    void Push(uint8_t b);
    // Empty: returns 0 and changes nothing.
    uint8_t Pop();
    // n pops; missing bytes come out as 0. Callers check Count first.
    void PopBlock(uint8_t *buffer, int32_t n);

    int32_t Capacity() const { return m_capacity; }

private:
    int32_t ReadIndexSeen() const;
    void TakeClearMark();

    const int32_t m_capacity;
    std::unique_ptr<uint8_t[]> m_storage;
    std::atomic<int32_t> m_write{0};
    std::atomic<int32_t> m_read{0};
    // Clear request: sequence number in the high half, the write index it
    // covers in the low half, so the consumer reads both in one load.
    std::atomic<uint64_t> m_clearMark{0};
    std::atomic<uint32_t> m_clearTaken{0}; // written by the consumer only
};
