// The machine-state container on the state of a machine that ran the gpu_frame guest
// program, each beside the floor it is measured against:
// - a raw capture with 8 dirty VRAM rows (rewind's and the self-check's capture) against
//   one memcpy of the container's size (goal: at most 1.5x);
// - a compressed save against compress2 level 1 over the same payloads (at most 1.2x);
// - a load of the compressed state against inflating its sections alone (at most 1.5x).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/vram_dirty.h"
#include "machine/cpu/cpu_state.h"
#include "machine/clock/guest_clock.h"
#include "savestate/container/boot_state.h"
#include "support/test_bios_backend.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint64_t u64(const uint8_t* p) { return u32(p) | (uint64_t)u32(p + 4) << 32; }

struct Machine {
    CPUState cpu{};
    Machine() {
        vdz_test::reset_machine(&cpu);
        vdz_test::LoadedExe exe;
        if (!vdz_test::load_psx_exe(std::string(VDZ_GUEST_DIR) + "/gpu_frame.exe", &exe).empty()) std::abort();
        vdz_test::run_guest(&cpu, exe.entry);
        cpu.pc = 0x80010000u;
        gpu_vram_dirty_set_tracking(1);
    }
};
Machine& machine() {
    static Machine m;
    return m;
}

// Each section's payload as stored (the state given is raw or compressed).
struct Stored {
    uint32_t encoding;
    const uint8_t* bytes;
    uint64_t size;
};
std::vector<Stored> sections_of(const Bytes& b) {
    std::vector<Stored> out;
    size_t pos = 36;
    for (uint32_t i = 0; i < u32(&b[28]); ++i) {
        const uint64_t n = u64(&b[pos + 8]);
        out.push_back({u32(&b[pos + 4]), &b[pos + 16], n});
        pos += 16 + n;
    }
    return out;
}

Bytes raw_state() {
    uint8_t* data = nullptr;
    size_t size = 0;
    if (!boot_state_save_buffer_raw(&machine().cpu, 1, 2, &data, &size)) std::abort();
    Bytes b(data, data + size);
    std::free(data);
    return b;
}
Bytes compressed_state() {
    uint8_t* data = nullptr;
    size_t size = 0;
    if (!boot_state_save_buffer(&machine().cpu, 1, 2, &data, &size)) std::abort();
    Bytes b(data, data + size);
    std::free(data);
    return b;
}

void BM_RawCapture8DirtyRows(benchmark::State& state) {
    uint8_t* buf = nullptr;
    size_t cap = 0, size = 0;
    boot_state_capture_raw(&machine().cpu, 1, 2, &buf, &cap, &size); // the mirror becomes valid
    for (auto _ : state) {
        gpu_vram_dirty_mark_rows(100, 8);
        if (!boot_state_capture_raw(&machine().cpu, 1, 2, &buf, &cap, &size)) state.SkipWithError("capture");
        benchmark::DoNotOptimize(buf);
    }
    state.counters["incremental"] = boot_state_last_vram_incremental();
    state.counters["dirty_rows"] = boot_state_last_vram_dirty_rows();
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
    std::free(buf);
}
BENCHMARK(BM_RawCapture8DirtyRows)->Unit(benchmark::kMicrosecond);

void BM_MemcpyContainerSize(benchmark::State& state) {
    const Bytes src = raw_state();
    Bytes dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)src.size());
}
BENCHMARK(BM_MemcpyContainerSize)->Unit(benchmark::kMicrosecond);

void BM_CompressedSave(benchmark::State& state) {
    for (auto _ : state) {
        uint8_t* data = nullptr;
        size_t size = 0;
        if (!boot_state_save_buffer(&machine().cpu, 1, 2, &data, &size)) state.SkipWithError("save");
        std::free(data);
    }
}
BENCHMARK(BM_CompressedSave)->Unit(benchmark::kMillisecond);

void BM_Compress2SamePayloads(benchmark::State& state) {
    const Bytes raw = raw_state();
    const std::vector<Stored> parts = sections_of(raw);
    Bytes out(compressBound(4u << 20));
    for (auto _ : state) {
        for (const Stored& s : parts) {
            if (s.size < 256) continue;
            uLongf n = out.size();
            compress2(out.data(), &n, s.bytes, (uLong)s.size, 1);
            benchmark::DoNotOptimize(n);
        }
    }
}
BENCHMARK(BM_Compress2SamePayloads)->Unit(benchmark::kMillisecond);

// The loader prints its timing line on every load: not into the benchmark's table.
struct QuietStdout {
    int saved;
    QuietStdout() {
        std::fflush(stdout);
        saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

void BM_LoadCompressed(benchmark::State& state) {
    const Bytes b = compressed_state();
    QuietStdout quiet;
    for (auto _ : state)
        if (!boot_state_load_buffer_quiet(b.data(), b.size(), 1, 2, &machine().cpu)) state.SkipWithError("load");
    psx_cycles_resync_after_restore();
}
BENCHMARK(BM_LoadCompressed)->Unit(benchmark::kMillisecond);

void BM_InflateSectionsAlone(benchmark::State& state) {
    const Bytes b = compressed_state();
    const std::vector<Stored> parts = sections_of(b);
    for (auto _ : state) {
        for (const Stored& s : parts) {
            if (s.encoding != 1) continue;
            const uint32_t want = u32(s.bytes);
            Bytes out(want);
            uLongf n = want;
            uncompress(out.data(), &n, s.bytes + 4, (uLong)(s.size - 4));
            benchmark::DoNotOptimize(out.data());
        }
    }
}
BENCHMARK(BM_InflateSectionsAlone)->Unit(benchmark::kMillisecond);

} // namespace
