// Rewind's snapshots on a machine that ran the gpu_frame guest program, with interval 1
// and a full ring of 50, each frame dirtying 8 VRAM rows:
// - psx_capture_ring_save into the ring against boot_state_capture_raw into one reused
//   buffer (goal: at most 1.1x);
// - a whole snapshot as rewind takes it (psx_rewind_note_frame, then psx_rewind_poll at
//   the safe point: capture, thumbnail, strip), reporting the allocations per snapshot
//   (goal: 0 once the ring is full).
// Allocations are counted by replacing malloc and its family in this program.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "gpu/vram_dirty.h"
#include "machine/cpu/cpu_state.h"
#include "machine/kernel/interrupt_latches.h"
#include "machine/seams/savestate.h"
#include "savestate/container/boot_state.h"
#include "savestate/rewind/rewind.h"
#include "savestate/rewind/snapshot_ring.h"
#include "support/test_bios_backend.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<uint64_t> g_allocations{0};
}

extern "C" {
void* malloc(size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
}

namespace {

constexpr uint32_t kDepth = 50;
constexpr uint32_t kResume = 0x80010000u;

struct Machine {
    CPUState cpu{};
    Machine() {
        vdz_test::reset_machine(&cpu);
        vdz_test::LoadedExe exe;
        if (!vdz_test::load_psx_exe(std::string(VDZ_GUEST_DIR) + "/gpu_frame.exe", &exe).empty()) std::abort();
        vdz_test::run_guest(&cpu, exe.entry);
        psx_irq_clear_resume_latches();
        cpu.pc = kResume;
        gpu_vram_dirty_set_tracking(1);
    }
};
Machine& machine() {
    static Machine m;
    return m;
}

void BM_RawCaptureReusedBuffer(benchmark::State& state) {
    CPUState& cpu = machine().cpu;
    uint8_t* buf = nullptr;
    size_t cap = 0, size = 0;
    boot_state_capture_raw(&cpu, 1, 2, &buf, &cap, &size);
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        gpu_vram_dirty_mark_rows(100, 8);
        if (!boot_state_capture_raw(&cpu, 1, 2, &buf, &cap, &size)) state.SkipWithError("capture");
        benchmark::DoNotOptimize(buf);
    }
    state.counters["allocs_per_capture"] =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    free(buf);
}
BENCHMARK(BM_RawCaptureReusedBuffer)->Unit(benchmark::kMicrosecond);

void BM_CaptureRingSaveFullRing(benchmark::State& state) {
    CPUState& cpu = machine().cpu;
    SnapRing* ring = rbe_snap_ring_create(kDepth);
    uint32_t tick = 0;
    for (; tick <= kDepth + 1; ++tick) psx_capture_ring_save(ring, tick, &cpu, 1, 2); // full, spare made
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        gpu_vram_dirty_mark_rows(100, 8);
        if (!psx_capture_ring_save(ring, tick++, &cpu, 1, 2)) state.SkipWithError("capture");
    }
    state.counters["allocs_per_capture"] =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
    rbe_snap_ring_destroy(ring);
}
BENCHMARK(BM_CaptureRingSaveFullRing)->Unit(benchmark::kMicrosecond);

void BM_RewindSnapshotFullRing(benchmark::State& state) {
    CPUState& cpu = machine().cpu;
    psx::savestate::rewind_reset();
    psx_rewind_set_enabled(1);
    psx_rewind_set_interval(1);
    psx_rewind_set_depth(static_cast<int>(kDepth));
    std::fflush(stdout);
    if (!psx_rewind_configure(1, 2)) state.SkipWithError("configure");
    for (uint32_t i = 0; i <= kDepth + 1; ++i) {
        psx_rewind_note_frame();
        psx_rewind_poll(&cpu, kResume);
    }
    if (psx_rewind_snap_count() != kDepth) state.SkipWithError("ring not full");
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        gpu_vram_dirty_mark_rows(100, 8);
        psx_rewind_note_frame();
        psx_rewind_poll(&cpu, kResume);
    }
    state.counters["allocs_per_snapshot"] =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
    state.counters["snapshots"] = psx_rewind_snap_count();
    psx::savestate::rewind_reset();
}
BENCHMARK(BM_RewindSnapshotFullRing)->Unit(benchmark::kMicrosecond);


// The memory floor under both: one container's bytes copied into one buffer, and into
// the next of depth + 1 buffers in turn, as the ring's captures land.
void BM_MemcpyOneBuffer(benchmark::State& state) {
    uint8_t* src = nullptr;
    size_t cap = 0, size = 0;
    boot_state_capture_raw(&machine().cpu, 1, 2, &src, &cap, &size);
    auto* dst = static_cast<uint8_t*>(malloc(size));
    for (auto _ : state) {
        std::memcpy(dst, src, size);
        benchmark::ClobberMemory();
    }
    free(dst);
    free(src);
}
BENCHMARK(BM_MemcpyOneBuffer)->Unit(benchmark::kMicrosecond);

void BM_MemcpyRingOfBuffers(benchmark::State& state) {
    uint8_t* src = nullptr;
    size_t cap = 0, size = 0;
    boot_state_capture_raw(&machine().cpu, 1, 2, &src, &cap, &size);
    uint8_t* dst[kDepth + 1];
    for (uint8_t*& d : dst) {
        d = static_cast<uint8_t*>(malloc(size));
        std::memset(d, 0, size);
    }
    uint32_t next = 0;
    for (auto _ : state) {
        std::memcpy(dst[next], src, size);
        next = (next + 1) % (kDepth + 1);
        benchmark::ClobberMemory();
    }
    for (uint8_t* d : dst) free(d);
    free(src);
}
BENCHMARK(BM_MemcpyRingOfBuffers)->Unit(benchmark::kMicrosecond);

} // namespace
