// Throughput of the shared checksums over buffers the size of what they hash in play:
// compiled-code ranges (4 KB) and whole RAM images (8 MB).
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/core/checksums.h"

static void BM_Crc32(benchmark::State& state) {
    std::vector<uint8_t> buf((size_t)state.range(0), 0x5A);
    for (auto _ : state) benchmark::DoNotOptimize(crc32_compute(buf.data(), buf.size()));
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(4096)->Arg(8 << 20);

static void BM_Sha256(benchmark::State& state) {
    std::vector<uint8_t> buf((size_t)state.range(0), 0xA5);
    uint8_t out[32];
    for (auto _ : state) {
        psx_sha256_compute(buf.data(), buf.size(), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}
BENCHMARK(BM_Sha256)->Arg(4096)->Arg(1 << 20);
