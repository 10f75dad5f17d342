#include "ecglink/FifoUnit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(Fifo, HoldsCapacityLessOneAndDropsTheRest)
{
    TFifo f(4);
    for (uint8_t b : {11, 22, 33, 44})
        f.Push(b);
    EXPECT_EQ(f.Count(), 3);
    EXPECT_EQ(f.Pop(), 11);
    EXPECT_EQ(f.Pop(), 22);
    EXPECT_EQ(f.Pop(), 33);
    EXPECT_FALSE(f.HasData());
    EXPECT_EQ(f.Pop(), 0);
    EXPECT_EQ(f.Count(), 0);
}

TEST(Fifo, CountAcrossTheEndAndShortPopBlock)
{
    TFifo f(8);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 5; ++i)
            f.Push(uint8_t(round * 10 + i));
        EXPECT_EQ(f.Count(), 5);
        uint8_t out[5];
        f.PopBlock(out, 5);
        EXPECT_EQ(out[4], round * 10 + 4);
    }
    f.Push(7);
    f.Push(8);
    uint8_t out[5] = {1, 1, 1, 1, 1};
    f.PopBlock(out, 5);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{7, 8, 0, 0, 0}));
    EXPECT_FALSE(f.HasData());

    f.Push(1);
    f.Push(2);
    f.Clear();
    EXPECT_FALSE(f.HasData());
    EXPECT_EQ(f.Count(), 0);
    f.Push(3);
    EXPECT_EQ(f.Count(), 1);
    EXPECT_EQ(f.Pop(), 3);
}

// One producer thread, one consumer thread: every byte arrives in order
// while the producer waits for room.
TEST(Fifo, ProducerAndConsumerThreadsLoseNothingBeforeFull)
{
    constexpr int kBytes = 2'000'000;
    TFifo f(4096);
    std::thread producer([&] {
        for (int i = 0; i < kBytes; ++i) {
            while (f.Count() >= f.Capacity() - 1)
                std::this_thread::yield();
            f.Push(uint8_t(i * 7));
        }
    });
    int got = 0, wrong = 0;
    while (got < kBytes) {
        if (!f.HasData()) {
            std::this_thread::yield();
            continue;
        }
        if (f.Pop() != uint8_t(got * 7))
            ++wrong;
        ++got;
    }
    producer.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_FALSE(f.HasData());
}

// A producer that does not wait: once the consumer falls behind by the
// capacity, new bytes are dropped and the older ones stay intact.
TEST(Fifo, FullBufferDropsNewBytesFromAnotherThread)
{
    TFifo f(1000);
    std::thread producer([&] {
        for (int i = 0; i < 1500; ++i)
            f.Push(uint8_t(i % 251));
    });
    producer.join();
    ASSERT_EQ(f.Count(), 999);
    std::atomic<int> wrong{0};
    std::thread consumer([&] {
        for (int i = 0; i < 999; ++i)
            if (f.Pop() != uint8_t(i % 251))
                ++wrong;
    });
    consumer.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_FALSE(f.HasData());
}

// The live test clears the buffer from the producer side while the window's
// timer keeps draining it: no byte from before the clear may follow one from
// after it, and nothing pushed after it may be lost.
TEST(Fifo, ClearByTheProducerWhileTheConsumerDrains)
{
    constexpr int kRounds = 300, kNew = 50;
    TFifo f(1 << 16);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < 300; ++i)
                f.Push(1); // the old stream
            f.Clear();
            for (int i = 0; i < kNew; ++i)
                f.Push(2); // the new one
            while (f.HasData())
                std::this_thread::yield();
        }
        done = true;
    });
    int newTotal = 0, newInRound = 0, oldAfterNew = 0;
    while (!done || f.HasData()) {
        if (!f.HasData()) {
            std::this_thread::yield();
            continue;
        }
        if (f.Pop() == 2) {
            ++newTotal;
            newInRound = (newInRound + 1) % kNew;
        } else if (newInRound > 0) {
            ++oldAfterNew;
        }
    }
    producer.join();
    EXPECT_EQ(newTotal, kRounds * kNew);
    EXPECT_EQ(oldAfterNew, 0);
}
