// Costs on the native dispatch path: the cached miss, candidate validation work, manifest reading.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "codegen/loader/loader_internal.h"
#include "codegen/loader/overlay_loader.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"

namespace {

// Measures three separate costs, each with its input prepared before the timed loop: a repeated
// dispatch to an address with no compiled code, a delay-slot check over synthetic code in guest
// RAM, and the parsing of a generated text file. The dispatch and parsing cases work in a
// temporary directory and remove it afterwards.
std::string temp_dir() {
    char tmpl[] = "/tmp/vdz-bench-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "/tmp";
}

void BM_CachedLazyMiss(benchmark::State& state) {
    psx::overlay_loader_reset_for_tests();
    psx_memory_reset();
    dirty_ram_reset_for_boot();
    std::string root = temp_dir();
    overlay_loader_init(root.c_str(), "game", 0);
    CPUState ctx;
    psx_cpu_state_init(&ctx);
    // This first dispatch takes the uncached path outside the timing, so the loop sees only
    // repeats of the same miss.
    overlay_loader_dispatch(&ctx, 0x80100000u);
    for (auto _ : state) benchmark::DoNotOptimize(overlay_loader_dispatch(&ctx, 0x80100000u));
    psx::overlay_loader_reset_for_tests();
    rmdir(root.c_str());
}
BENCHMARK(BM_CachedLazyMiss);

void BM_DelaySlotCheck(benchmark::State& state) {
    psx_memory_reset();
    const uint32_t len = (uint32_t)state.range(0);
    // Fills the range with whole 8-byte pairs, a return and the nop in its delay slot: 256 bytes
    // hold 32 pairs. Each jump thus has its delay slot inside the range.
    for (uint32_t off = 0; off + 8 <= len; off += 8) {
        const uint32_t jr_ra = 0x03E00008u, nop = 0;
        std::memcpy(g_psx_ram + 0x100000u + off, &jr_ra, 4);
        std::memcpy(g_psx_ram + 0x100000u + off + 4, &nop, 4);
    }
    uint32_t start = 0x100000u;
    for (auto _ : state) benchmark::DoNotOptimize(overlay_internal::ranges_delay_slots_hashed(&start, &len, 1));
    state.SetBytesProcessed((int64_t)state.iterations() * len);
}
BENCHMARK(BM_DelaySlotCheck)->Arg(256)->Arg(4096);

void BM_ManifestParse(benchmark::State& state) {
    std::string dir = temp_dir();
    std::string path = dir + "/m.ranges";
    FILE* f = fopen(path.c_str(), "wb");
    // Each entry is an F line and an R line with the same address, 0x40 above the entry before:
    // entry 1 is at 80100040. An argument of 64 therefore gives 128 lines.
    for (int i = 0; f && i < state.range(0); ++i)
        fprintf(f, "F %08X 1234ABCD\nR %08X 40\n", 0x80100000u + 0x40u * i, 0x80100000u + 0x40u * i);
    if (f) fclose(f);
    for (auto _ : state) {
        auto parsed = overlay_internal::parse_manifest(path.c_str());
        benchmark::DoNotOptimize(parsed);
    }
    unlink(path.c_str());
    rmdir(dir.c_str());
}
BENCHMARK(BM_ManifestParse)->Arg(64)->Arg(4096);

} // namespace
