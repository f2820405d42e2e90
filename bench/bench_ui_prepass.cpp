// The linked-list UI pre-pass runs at every linked-list DMA start, and its validators for
// every node the DMA walks. On a 2,000-node list (1,000 ordering-table slots, each followed
// by a node with one small rectangle) the pre-pass is set against a bare walk reading the
// same words (goal: at most 4 times its cost), and validating every header and node against
// the same walk (goal: at most 2 times).
#include <benchmark/benchmark.h>

#include "enhance/ui_prepass.h"
#include "enhance/widescreen.h"
#include "gpu/seams/enhance.h"
#include "machine/memory/bus.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/frontend.h"
#include "support/test_bios_backend.h"

namespace {

constexpr uint32_t kStart = 0x80040000u;
constexpr int kSlots = 1000;

void machine() {
    static CPUState ctx;
    vdz_test::reset_machine(&ctx);
    psx::ws::reset_for_tests();
    s_frame_count = 5000;
    psx_write_word(0x1F801814u, 0x08000001u);
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION);
    gpu_ws_set_auto_ui_squash(1);
    uint32_t a = kStart;
    for (int i = 0; i < kSlots; ++i) {
        const uint32_t node = a + 4;
        const uint32_t next = i + 1 < kSlots ? (node + 16) & 0xFFFFFFu : 0xFFFFFFu;
        psx_write_word(a, node & 0xFFFFFFu);
        psx_write_word(node, 3u << 24 | next);
        const uint32_t x = static_cast<uint32_t>(i * 7 % 300), y = static_cast<uint32_t>(i * 13 % 220);
        psx_write_word(node + 4, 0x60808080u);
        psx_write_word(node + 8, y << 16 | x);
        psx_write_word(node + 12, 8u << 16 | 12u);
        a = node + 16;
    }
}

// What the DMA reads: every header and every word, with the same address resolution.
uint32_t bare_walk() {
    uint32_t sum = 0;
    uint32_t addr = psx_mod_gpu_dma_resolve_address(kStart);
    for (;;) {
        const uint32_t header = psx_read_word(addr);
        const uint32_t count = header >> 24;
        for (uint32_t i = 0; i < count; ++i) sum += psx_read_word(psx_mod_gpu_dma_resolve_address(addr + 4u + 4u * i));
        if ((header & 0xFFFFFFu) == 0xFFFFFFu) break;
        addr = psx_mod_gpu_dma_resolve_address(header & 0xFFFFFFu);
    }
    return sum;
}

void validate_all() {
    uint32_t addr = psx_mod_gpu_dma_resolve_address(kStart);
    for (;;) {
        const uint32_t header = psx_read_word(addr);
        gpu_ws_validate_linked_list_header(addr, header);
        gpu_ws_validate_linked_list_node(addr, header >> 24);
        if ((header & 0xFFFFFFu) == 0xFFFFFFu) break;
        addr = psx_mod_gpu_dma_resolve_address(header & 0xFFFFFFu);
    }
}

void BM_BareWalk(benchmark::State& state) {
    machine();
    for (auto _ : state) benchmark::DoNotOptimize(bare_walk());
}
BENCHMARK(BM_BareWalk);

void BM_Prepass(benchmark::State& state) {
    machine();
    for (auto _ : state) gpu_ws_prepass_linked_list(kStart);
    const auto v = psx::ws::ui_prepass_view();
    state.counters["nodes"] = v.node_count;
    state.counters["kept"] = v.count;
}
BENCHMARK(BM_Prepass);

void BM_Validation(benchmark::State& state) {
    machine();
    gpu_ws_prepass_linked_list(kStart);
    for (auto _ : state) validate_all();
    state.counters["kept"] = psx::ws::ui_prepass_view().count;
    if (psx::ws::ui_prepass_view().count == 0) state.SkipWithError("the list went stale");
}
BENCHMARK(BM_Validation);

} // namespace
