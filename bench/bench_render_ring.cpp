// The render thread's ring. The producer's cost of one record (begin, a 28-byte payload,
// commit) with the render thread running, beside a memcpy of the same 28 bytes into a
// plain buffer in the same run (goal: at most 3 times the memcpy), also with as many records
// as fit in the ring so that no wait for room is timed; and records per second
// through the running render thread with an empty execute callback (batches of 65,536
// records, then a drain).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "render_gl/thread/render_ring.h"

namespace {

constexpr uint64_t kRingBytes = 32u << 20; // the renderer's default ring
constexpr uint32_t kPayload = 28;

void execute_nothing(void*, const RenderCommandHeader*, const void*) {}
void context_nothing(void*, int) {}

struct RunningRing {
    // Every page of the block is touched once before anything is timed: a session's ring
    // is made once and then reused, so first-touch page faults are not what a record costs.
    RunningRing() {
        const RenderThreadConfig config{kRingBytes, 8, execute_nothing, context_nothing, nullptr, nullptr};
        ok = rt_start(&config) == 1;
        if (!ok) return;
        for (uint64_t written = 0; written < kRingBytes; written += 48) {
            std::memset(rt_cmd_begin(1, 0, kPayload), 0, kPayload);
            rt_cmd_commit();
        }
        rt_drain();
    }
    ~RunningRing() { rt_stop(); }
    bool ok = false;
};

const uint8_t kBytes[kPayload] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                  15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};

void BM_MemcpyPayload(benchmark::State& state) {
    std::vector<uint8_t> buffer(kRingBytes);
    size_t at = 0;
    for (auto _ : state) {
        std::memcpy(buffer.data() + at, kBytes, kPayload);
        benchmark::DoNotOptimize(buffer.data() + at);
        at += kPayload;
        if (at + kPayload > buffer.size()) at = 0;
    }
    benchmark::ClobberMemory();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemcpyPayload);

void BM_RingProducer(benchmark::State& state) {
    RunningRing ring;
    if (!ring.ok) {
        state.SkipWithError("rt_start refused");
        return;
    }
    for (auto _ : state) {
        void* p = rt_cmd_begin(1, 0, kPayload);
        std::memcpy(p, kBytes, kPayload);
        rt_cmd_commit();
    }
    rt_drain(); // past the timed loop
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RingProducer);
// 500,000 records of 48 bytes fit in the 32 MiB ring: the producer never waits for room,
// whatever the render thread gets of a loaded machine.
BENCHMARK(BM_RingProducer)->Name("BM_RingProducer/fits_in_ring")->Iterations(500000);

void BM_RingThroughput(benchmark::State& state) {
    RunningRing ring;
    if (!ring.ok) {
        state.SkipWithError("rt_start refused");
        return;
    }
    constexpr int kBatch = 65536;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            void* p = rt_cmd_begin(1, 0, kPayload);
            std::memcpy(p, kBytes, kPayload);
            rt_cmd_commit();
        }
        rt_drain();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_RingThroughput)->Unit(benchmark::kMillisecond);

} // namespace
