/*
 * Measures the throughput of two byte-wise helpers, CRC-32 over 1 MiB and CP1251 decoding over 64
 * KiB, each on a buffer filled before timing starts.
 */
#include "Common/CodePage.h"
#include "Common/CrcUnit.h"

#include <benchmark/benchmark.h>
#include <vector>

static void BM_Crc32_1MiB(benchmark::State &state)
{
    std::vector<uint8_t> data(1 << 20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31);
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32(data.data(), static_cast<int32_t>(data.size())));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Crc32_1MiB);

static void BM_Cp1251Decode(benchmark::State &state)
{
    // 0xC0 lies outside ASCII, so no byte decodes to itself.
    QByteArray data(1 << 16, '\xC0');
    for (auto _ : state)
        benchmark::DoNotOptimize(CodePage::FromCp1251(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_Cp1251Decode);
