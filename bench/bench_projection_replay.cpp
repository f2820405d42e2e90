// RTPT through the GTE with projection capture around it, in one run: hook-free (no capture
// object ever made), no active object (one made, its capture ended), an object capturing,
// and one replaying inside a render pass. Goals: no active object within 2% of hook-free,
// replay within 3 times. 4,096 distinct vertex triples cycle, as one frame's worth.
#include <benchmark/benchmark.h>

#include <cstring>

#include "machine/cpu/cpu_state.h"
#include "machine/gte/gte.h"
#include "render_gl/passes/projection_capture.h"
#include "render_gl/passes/render_transaction.h"
#include "support/render_pass_gl_fake.h"
#include "support/test_bios_backend.h"

namespace {

// One RTPT command is timed per iteration by run_rtpt, and the benchmarks differ in the state of
// projection capture around that loop. A callback at each frame boundary renews the capture or
// replay with the timer paused. Benchmarks run in registration order within one process, and the
// hook-free case depends on being first, before any psx_projection_create.
constexpr uint32_t kFrame = 4096;
// The shift binds tighter than the OR, giving 0x80030: function 0x30 is RTPT, and bit 19 makes the
// GTE shift its results right by 12 fraction bits.
constexpr uint32_t kRtpt = 0x30 | 1u << 19;

// Matrix entries have 12 fraction bits, so 0x0FA0 is 4000/4096, about 0.98, and 0x0100 is 0.0625:
// a slight turn. The screen offsets are 16.16 and put the centre at (160, 120). Only the Z
// translation varies between calls.
void scene(CPUState* s, int32_t trz) {
    gte_write_ctrl(s, 0, 0x00000FA0);
    gte_write_ctrl(s, 1, 0x0100FF00);
    gte_write_ctrl(s, 2, 0x00000FA0);
    gte_write_ctrl(s, 3, 0x00000100);
    gte_write_ctrl(s, 4, 0x0FA0);
    gte_write_ctrl(s, 5, 0);
    gte_write_ctrl(s, 6, 0);
    gte_write_ctrl(s, 7, (uint32_t)trz);
    gte_write_ctrl(s, 24, 160 << 16);
    gte_write_ctrl(s, 25, 120 << 16);
    gte_write_ctrl(s, 26, 0x200);
    s->gpr[31] = 0x80012340u;
}

// Command i of a frame: its own first vertex, the same other two.
void vertices(CPUState* s, uint32_t i) {
    // X takes the low 11 bits of i and Y the rest, so no two commands of a frame share a first
    // vertex: i = 3000 gives X = 952, Y = 1.
    gte_write_data(s, 0, (i & 0x7FFu) | (i >> 11) << 16);
    gte_write_data(s, 1, 0x0040);
    // Halves are signed, so 0xFFC0 is -64: the second vertex is (64, -64, -64) and the third is
    // (-64, 64, 32).
    gte_write_data(s, 2, 0xFFC00040);
    gte_write_data(s, 3, 0xFFC0);
    gte_write_data(s, 4, 0x0040FFC0);
    gte_write_data(s, 5, 0x0020);
}

void frame(CPUState* s) {
    for (uint32_t i = 0; i < kFrame; ++i) {
        vertices(s, i);
        psx_hle_gte_execute(s, kRtpt);
    }
}

void run_rtpt(benchmark::State& state, CPUState* s, void (*frame_end)(void*), void* user) {
    uint32_t i = 0;
    for (auto _ : state) {
        vertices(s, i);
        psx_hle_gte_execute(s, kRtpt);
        benchmark::DoNotOptimize(s->gte_data[14]);
        // The wrap keeps a capture to the kFrame commands its object was created for. The last
        // frame of a run may be partial, and frame_end is not called for it.
        if (++i == kFrame) {
            i = 0;
            if (frame_end) {
                state.PauseTiming();
                frame_end(user);
                state.ResumeTiming();
            }
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}

void BM_RtptHookFree(benchmark::State& state) {
    CPUState s;
    std::memset(&s, 0, sizeof s);
    scene(&s, 0x800);
    run_rtpt(state, &s, nullptr, nullptr);
}
BENCHMARK(BM_RtptHookFree);

void BM_RtptNoActiveObject(benchmark::State& state) {
    CPUState s;
    std::memset(&s, 0, sizeof s);
    scene(&s, 0x800);
    PSXProjectionCapture* o = psx_projection_create(kFrame);
    psx_projection_capture_begin(o);
    frame(&s);
    psx_projection_capture_end(o, 1, 0x1000);
    run_rtpt(state, &s, nullptr, nullptr);
    psx_projection_destroy(o);
}
BENCHMARK(BM_RtptNoActiveObject);

void next_capture(void* user) {
    auto* o = static_cast<PSXProjectionCapture*>(user);
    psx_projection_capture_end(o, 1, 0x1000);
    psx_projection_capture_begin(o);
}

void BM_RtptCapturing(benchmark::State& state) {
    CPUState s;
    std::memset(&s, 0, sizeof s);
    scene(&s, 0x800);
    PSXProjectionCapture* o = psx_projection_create(kFrame);
    psx_projection_capture_begin(o);
    run_rtpt(state, &s, next_capture, o);
    // Closes the capture that the last next_capture, or the begin above, left open. It may hold
    // anything from no commands to almost a full frame.
    psx_projection_capture_end(o, 1, 0x1000);
    PSXProjectionStats st{};
    psx_projection_stats(o, &st);
    if (st.overflowed) state.SkipWithError("a capture overflowed");
    psx_projection_destroy(o);
}
BENCHMARK(BM_RtptCapturing);

struct Replay {
    benchmark::State* state;
    PSXProjectionCapture* object;
    uint64_t replayed = 0;
};

void next_replay(void* user) {
    auto* r = static_cast<Replay*>(user);
    PSXProjectionStats st{};
    psx_projection_stats(r->object, &st);
    // Adds the finished frame's count before the next replay begins.
    r->replayed += st.replayed;
    psx_projection_replay_begin(r->object, 32768);
}

// The whole timed loop runs inside this callback, so a single render pass stays open around all
// iterations.
int replay_in_pass(CPUState* ctx, void* user, int32_t) {
    auto* r = static_cast<Replay*>(user);
    psx_projection_replay_begin(r->object, 32768);
    run_rtpt(*r->state, ctx, next_replay, r);
    psx_projection_replay_end(r->object);
    return 1;
}

void BM_RtptReplaying(benchmark::State& state) {
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    vdz_test::install_fake_render_pass_gl();
    render_pass_reset_session();
    PSXProjectionCapture* o = psx_projection_create(kFrame);
    scene(&ctx, 0x800);
    psx_projection_capture_begin(o);
    frame(&ctx);
    psx_projection_capture_end(o, 1, 0x1000);
    // The second captured frame has the same vertices but a Z translation of 2064 instead of 2048,
    // so the two captures differ only by the transform.
    scene(&ctx, 0x810);
    psx_projection_capture_begin(o);
    frame(&ctx);
    psx_projection_capture_end(o, 1, 0x1000);
    Replay r{&state, o};
    const RenderPassRequest req{16, 32768, 0, 0, 320, 240};
    if (!psx::gl::render_transaction(&ctx, &req, replay_in_pass, &r, -1)) state.SkipWithError("no render pass");
    else if (r.replayed == 0 && state.iterations() >= kFrame) state.SkipWithError("nothing was replayed");
    psx::gl::render_pass_set_gl_side(nullptr);
    psx_projection_destroy(o);
}
BENCHMARK(BM_RtptReplaying);

} // namespace
