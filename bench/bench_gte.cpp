// GTE command throughput: RTPT (three projections, the hot path of every
// polygon) and NCDT (three lit, depth-cued colours), through the full
// unpack/execute/pack entry that compiled code calls.
#include <benchmark/benchmark.h>

#include <cstring>

#include "machine/gte/gte.h"
#include "machine/gte/gte_precision.h"
#include "machine/gte/pgxp.h"
#include "machine/gte/pgxp_queries.h"
#include "machine/gte/precision_queries.h"

namespace {

CPUState scene() {
    CPUState s;
    std::memset(&s, 0, sizeof s);
    gte_write_ctrl(&s, 0, 0x00000FA0); // a slightly rotated camera
    gte_write_ctrl(&s, 1, 0x0100FF00);
    gte_write_ctrl(&s, 2, 0x00000FA0);
    gte_write_ctrl(&s, 3, 0x00000100);
    gte_write_ctrl(&s, 4, 0x0FA0);
    gte_write_ctrl(&s, 7, 0x800); // TRZ
    gte_write_ctrl(&s, 8, 0x08000800);
    gte_write_ctrl(&s, 9, 0x00000800);
    gte_write_ctrl(&s, 12, 0x0800);
    gte_write_ctrl(&s, 16, 0x10001000);
    gte_write_ctrl(&s, 18, 0x00001000);
    gte_write_ctrl(&s, 20, 0x1000);
    gte_write_ctrl(&s, 13, 0x100);
    gte_write_ctrl(&s, 21, 0x800);
    gte_write_ctrl(&s, 24, 160 << 16);
    gte_write_ctrl(&s, 25, 120 << 16);
    gte_write_ctrl(&s, 26, 0x200);
    gte_write_ctrl(&s, 27, (uint32_t)-0x100 & 0xFFFF);
    gte_write_ctrl(&s, 28, 0x1400000);
    gte_write_data(&s, 0, 0x00400040);
    gte_write_data(&s, 1, 0x0040);
    gte_write_data(&s, 2, 0xFFC00040);
    gte_write_data(&s, 3, 0xFFC0);
    gte_write_data(&s, 4, 0x0040FFC0);
    gte_write_data(&s, 5, 0x0020);
    gte_write_data(&s, 6, 0x30808080);
    gte_write_data(&s, 8, 0x0800);
    return s;
}

void BM_GteRtpt(benchmark::State& state) {
    CPUState s = scene();
    for (auto _ : state) {
        psx_hle_gte_execute(&s, 0x30 | 1u << 19);
        benchmark::DoNotOptimize(s.gte_data[14]);
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_GteRtpt);

// RTPT with precise geometry and geometry correction on: every vertex also pushes its
// precise shadow and writes its correction cell. Compare with BM_GteRtpt (both off).
void BM_GteRtptPgxpCorrection(benchmark::State& state) {
    CPUState s = scene();
    pgxp_set_enabled(1);
    gte_geometry_correction_set(1);
    if (!pgxp_active() || !gte_geometry_correction_enabled()) {
        state.SkipWithError("tables could not be allocated");
        return;
    }
    for (auto _ : state) {
        psx_hle_gte_execute(&s, 0x30 | 1u << 19);
        benchmark::DoNotOptimize(s.gte_data[14]);
    }
    gte_geometry_correction_set(0);
    pgxp_set_enabled(0);
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_GteRtptPgxpCorrection);

void BM_GteNcdt(benchmark::State& state) {
    CPUState s = scene();
    for (auto _ : state) {
        psx_hle_gte_execute(&s, 0x16 | 1u << 19 | 1u << 10);
        benchmark::DoNotOptimize(s.gte_data[22]);
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_GteNcdt);

// The command alone, without the register file round trip.
void BM_GteRtptUnpacked(benchmark::State& state) {
    CPUState s = scene();
    VAVAdadiz::GTE::GTEState g;
    VAVAdadiz::GTE::gte_unpack(&s, &g);
    for (auto _ : state) {
        VAVAdadiz::GTE::gte_rtpt(&g, 0x30 | 1u << 19);
        benchmark::DoNotOptimize(g.sxy[2]);
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_GteRtptUnpacked);

} // namespace
