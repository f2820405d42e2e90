// ROM patching throughput beside a plain memcpy of the same output size, measured in the
// same run: a BPS patch (from the test support's maker) rewriting 10 % of a 4 MiB image in
// 4 KiB runs, and an IPS patch of 10,000 records that grows a 4 MiB image to 8 MiB.
// Counters: "MiB_per_s" of output and "vs_memcpy" (the patch's rate over memcpy's; goal
// for BPS at least 0.05).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "launcher/media/rom_patch.h"
#include "support/bps_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kImage = 4u << 20;
constexpr size_t kRun = 4096;
constexpr int kIpsRecords = 10000;

struct Fixture {
    Bytes source, bps, ips;
    size_t bps_target = 0, ips_target = 0;
};

const Fixture& fixture() {
    static const Fixture f = [] {
        Fixture x;
        std::mt19937 rng(2026);
        x.source.resize(kImage);
        for (uint8_t& b : x.source) b = (uint8_t)rng();
        Bytes target = x.source;
        for (size_t run = 0; run < kImage / kRun; run += 10) // every tenth 4 KiB run rewritten
            for (size_t i = run * kRun; i < (run + 1) * kRun; ++i) target[i] = (uint8_t)rng();
        x.bps = vdz_test::bps_encode(x.source, target);
        x.bps_target = target.size();

        // Records of 64 bytes spread over 8 MiB: half rewrite the image, half grow it.
        x.ips = {'P', 'A', 'T', 'C', 'H'};
        const size_t stride = (2 * kImage) / kIpsRecords;
        for (int r = 0; r < kIpsRecords; ++r) {
            const size_t offset = (size_t)r * stride;
            x.ips.insert(x.ips.end(), {(uint8_t)(offset >> 16), (uint8_t)(offset >> 8), (uint8_t)offset, 0, 64});
            for (int k = 0; k < 64; ++k) x.ips.push_back((uint8_t)rng());
        }
        x.ips.insert(x.ips.end(), {'E', 'O', 'F'});
        x.ips_target = (size_t)(kIpsRecords - 1) * stride + 64;
        return x;
    }();
    return f;
}

// memcpy's rate over n bytes, in bytes a second, timed here so the ratio is of one run.
double memcpy_rate(size_t n) {
    Bytes from(n, 0x5A), to(n);
    const int reps = 50;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) {
        from[(size_t)i] = (uint8_t)i;
        std::memcpy(to.data(), from.data(), n);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (double)n * reps / seconds;
}

void run_patch(benchmark::State& state, const Bytes& patch, size_t expected) {
    const Fixture& f = fixture();
    const double copy = memcpy_rate(expected);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        uint8_t* out = nullptr;
        size_t n = 0;
        if (!rom_patch_apply(f.source.data(), f.source.size(), patch.data(), patch.size(), &out, &n) ||
            n != expected) {
            state.SkipWithError("the patch did not apply");
            break;
        }
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = (double)expected * (double)state.iterations() / seconds;
    state.SetBytesProcessed((int64_t)(expected * state.iterations()));
    state.counters["MiB_per_s"] = rate / (1024.0 * 1024.0);
    state.counters["memcpy_MiB_per_s"] = copy / (1024.0 * 1024.0);
    state.counters["vs_memcpy"] = rate / copy;
}

void BM_BpsRewrite10Percent(benchmark::State& state) { run_patch(state, fixture().bps, fixture().bps_target); }
BENCHMARK(BM_BpsRewrite10Percent)->Unit(benchmark::kMillisecond);

void BM_Ips10000RecordsGrowing(benchmark::State& state) { run_patch(state, fixture().ips, fixture().ips_target); }
BENCHMARK(BM_Ips10000RecordsGrowing)->Unit(benchmark::kMillisecond);

void BM_Memcpy4MiB(benchmark::State& state) {
    Bytes from(kImage, 0x5A), to(kImage);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kImage);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)(kImage * state.iterations()));
}
BENCHMARK(BM_Memcpy4MiB)->Unit(benchmark::kMillisecond);

} // namespace
