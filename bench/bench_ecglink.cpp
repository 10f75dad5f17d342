// The live-test buffer: the worker thread pushes every stream byte and the
// window's 100 ms timer pops the backlog. At the recorders' stream rates
// (a few kilobytes a second) any cost per byte in the tens of nanoseconds
// is invisible; this keeps it there. Also the request framing of the
// Bluetooth read-out, which runs once per 32 KB block.
#include "ecglink/BthLinkUnit.h"
#include "ecglink/FifoUnit.h"

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

namespace {

void BM_FifoPushPop(benchmark::State &state)
{
    TFifo fifo(0x100000);
    const int n = int(state.range(0));
    std::vector<uint8_t> out(size_t(n), 0);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i)
            fifo.Push(uint8_t(i));
        fifo.PopBlock(out.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_FifoPushPop)->Arg(4096)->Arg(65536);

// One producer thread against the consumer, through a small buffer.
void BM_FifoTwoThreads(benchmark::State &state)
{
    constexpr int kBytes = 1 << 20;
    for (auto _ : state) {
        TFifo fifo(4096);
        std::thread producer([&] {
            for (int i = 0; i < kBytes; ++i) {
                while (fifo.Count() >= fifo.Capacity() - 1)
                    std::this_thread::yield();
                fifo.Push(uint8_t(i));
            }
        });
        int got = 0;
        while (got < kBytes) {
            if (fifo.HasData()) {
                benchmark::DoNotOptimize(fifo.Pop());
                ++got;
            }
        }
        producer.join();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_FifoTwoThreads)->Unit(benchmark::kMillisecond);

void BM_BthRequest(benchmark::State &state)
{
    uint32_t block = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(BthMakeRequest(BthCommand::ReadBlock, block++));
}
BENCHMARK(BM_BthRequest);

} // namespace
