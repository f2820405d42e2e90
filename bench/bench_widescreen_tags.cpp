// The role-tag lookups run for every drawn packet: psx_ws_prim_is_tagged plus
// psx_ws_prim_in_backdrop for a 9-word textured quad, beside one ws_packet_fingerprint of
// the same words (goal: at most 2 times its cost, no allocation). Cases: an untagged packet
// among tags (every step runs), a sprite-tagged packet, and a background-tagged one (a
// table hit with its content check).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "enhance/backdrop.h"
#include "enhance/role_tags.h"
#include "enhance/widescreen.h"
#include "gpu/gpu_state.h"
#include "gpu/widescreen/widescreen_packets.h"
#include "machine/memory/bus.h"
#include "machine/seams/frontend.h"
#include "support/test_bios_backend.h"

namespace {
// Counts every pass through the replaced operator new; relaxed order is enough because only the
// total is read.
std::atomic<uint64_t> g_allocations{0};
}

// Replacing the global operator counts allocations made inside the lookups' own source files too,
// not just here. A request for 0 bytes becomes 1, since new must not return null.
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the replaced new comes from malloc, so both the plain and the sized delete must hand
// it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr uint32_t kNode = 0x80010000u;
constexpr uint32_t kQuad[9] = {0x2C808080u, 0x00100010u, 0x7F000000u, 0x00100030u, 0x00090020u,
                               0x00300010u, 0x00002000u, 0x00300030u, 0x00002020u};

enum Case { kUntagged, kSprite, kBackground };

void machine(Case c) {
    // Static, so the address given to reset_machine stays valid after this function returns.
    static CPUState ctx;
    vdz_test::reset_machine(&ctx);
    psx::ws::reset_for_tests();
    s_frame_count = 5000;
    psx_write_word(0x1F801814u, 0x08000001u);
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0x800F0000u, 0, GPU_WS_MODE_NATIVE_WIDE);
    for (uint32_t i = 0; i < 9; ++i) psx_write_word(kNode + 4 + 4 * i, kQuad[i]);
    // Other packets' tags around this one's home slot.
    for (uint32_t k = 1; k < 6; ++k) {
        // The same nine words go to 0x80014000 for k = 1 up to 0x80024000 for k = 5, so these
        // packets differ from the measured one only by address.
        for (uint32_t i = 0; i < 9; ++i) psx_write_word(kNode + k * 0x4000u + 4 + 4 * i, kQuad[i]);
        gpu_ws_tag_background_prim(kNode + k * 0x4000u, 0);
        ctx.gpr[4] = kNode + k * 0x4000u;
        psx_ws_sprite_tag(&ctx);
    }
    if (c == kSprite) {
        ctx.gpr[4] = kNode;
        psx_ws_sprite_tag(&ctx);
    }
    if (c == kBackground) gpu_ws_tag_background_prim(kNode, 0);
    auto& g = psx::gpu::g_gpu;
    // The source address skips the node's first word, matching where the quad was written above.
    // Buffer and memory hold equal words, which the background case needs for its content check.
    g.gp0_cmd_source_addr = kNode + 4;
    for (uint32_t i = 0; i < 9; ++i) g.gp0_cmd_buf[i] = kQuad[i];
    g.gp0_words_collected = 9;
}

void per_call(benchmark::State& state) {
    // Rate plus invert gives seconds per iteration. For BM_TagLookups one iteration is the pair of
    // lookups, not a single call.
    state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Fingerprint(benchmark::State& state) {
    machine(kUntagged);
    uint32_t words = 9;
    for (auto _ : state) {
        // Makes the compiler assume words may have changed, so the fingerprint is computed anew in
        // each iteration.
        benchmark::DoNotOptimize(words);
        benchmark::DoNotOptimize(ws_packet_fingerprint(words));
    }
    per_call(state);
}

void BM_TagLookups(benchmark::State& state) {
    machine(static_cast<Case>(state.range(0)));
    // Read after machine() so that setup allocations stay out of the count.
    const uint64_t before = g_allocations.load();
    int sum = 0;
    for (auto _ : state) {
        sum += psx_ws_prim_is_tagged();
        sum += psx_ws_prim_in_backdrop(0);
        benchmark::DoNotOptimize(sum);
    }
    // Taken before the counters and label are set, as those may allocate themselves.
    const uint64_t allocations = g_allocations.load() - before;
    per_call(state);
    state.counters["allocations"] = static_cast<double>(allocations);
    state.SetLabel(state.range(0) == kUntagged ? "untagged" : state.range(0) == kSprite ? "sprite tag" : "background");
}

BENCHMARK(BM_Fingerprint);
BENCHMARK(BM_TagLookups)->Arg(kUntagged)->Arg(kSprite)->Arg(kBackground);

} // namespace
