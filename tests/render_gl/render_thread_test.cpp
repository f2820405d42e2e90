// The render thread: what the recording backend writes into the ring (captured by an
// executor of our own), the executor's present skipping, the cost measurement on a clock we
// drive, and the real thread on Mesa's llvmpipe against direct drawing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "gl_egl_driver.h"
#include "gl_fixture.h"
#include "gl_renderer_fixture.h"
#include "enhance/widescreen.h"
#include "gpu/depth24.h"
#include "gpu/display_state.h"
#include "gpu/gpu_ports.h"
#include "gpu/renderer.h"
#include "gpu/seams/render_gl.h"
#include "machine/core/env_switches.h"
#include "render_gl/scale/dynres.h"
#include "render_gl/draw/gl_backend.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_renderer_settings.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/present/present_neighbours.h"
#include "render_gl/thread/present_thread_gl.h"
#include "render_gl/draw/projected_triangles.h"
#include "render_gl/thread/render_ring.h"
#include "render_gl/thread/rt_backend.h"
#include "render_gl/thread/rt_costs.h"
#include "render_gl/thread/rt_executor.h"
#include "render_gl/vram/vram_coherence_api.h"

namespace {

namespace g = psx::gl;

// One captured command: the header's op, sub and len plus a private copy of the payload, so a test
// can look at it after the callback has returned.
struct Record {
    int op = 0, sub = 0;
    uint32_t len = 0;
    std::vector<uint8_t> payload;
    // Reads the payload as 32-bit words, so word(21) is the four bytes at offset 84. There is no
    // range check: a test must have established len first. memcpy avoids any alignment demand on
    // the byte vector.
    uint32_t word(int i) const {
        uint32_t w = 0;
        std::memcpy(&w, payload.data() + 4 * i, 4);
        return w;
    }
};

// Guards s_got between capture(), which appends, and records(), which copies. The tests clear
// s_got without the lock, which relies on the ring being empty at that moment.
std::mutex s_mu;
std::vector<Record> s_got;
// While true, capture() spins on the record it was handed, so whatever is recorded after that
// stays queued.
std::atomic<bool> s_block{false};

// Takes the executor's place in RenderThreadConfig. It waits for s_block before taking the lock,
// so a blocked consumer never holds s_mu.
void capture(void*, const RenderCommandHeader* h, const void* p) {
    while (s_block.load()) {
    }
    const auto* b = static_cast<const uint8_t*>(p);
    std::lock_guard<std::mutex> lock(s_mu);
    s_got.push_back(Record{h->op, h->sub, h->len, std::vector<uint8_t>(b, b + h->len)});
}
// Stands in for the callback that deals with the GL context; the recording tests have none to
// bind.
void no_context(void*, int) {}

// The recording backend with the ring's records captured instead of executed; no GL.
class RtRecording : public ::testing::Test {
  protected:
    // The ring has to run before the mirrors are started and this thread is adopted as its
    // producer. s_rt_mode goes on last, when the recording side is complete.
    void SetUp() override {
        s_got.clear();
        const RenderThreadConfig c{32ull << 20, 8, capture, no_context, nullptr, nullptr};
        ASSERT_EQ(rt_start(&c), 1);
        g::rtb_mirrors_start();
        g::rth_adopt_producer();
        g::s_rt_mode = true;
    }
    // Recording mode ends before the ring does. s_block is cleared before rt_stop() because a
    // failed ASSERT can leave it set, and a consumer spinning in capture() would never finish. The
    // two GL variables are globals that some tests change.
    void TearDown() override {
        g::s_rt_mode = false;
        s_block = false;
        rt_stop();
        g::s_gl_ready = false;
        g::s_gpu_max_dim = 0;
    }
    // Drains first, so that all records made before this call are in the result, then returns a
    // copy. Must not be called while s_block is set, since the consumer cannot advance then.
    std::vector<Record> records() {
        rt_drain();
        std::lock_guard<std::mutex> lock(s_mu);
        return s_got;
    }
    const GpuRendererBackend& rt() const { return g::GL_RT_BACKEND; }
};

// Pins the wire size of each call. Plain integers take one word: a fill has 5, so 20 bytes. A
// packed texture source becomes three words: 12 + 3 = 15, so 60. A transfer has four words plus
// two bytes per pixel: 2x2 gives 16 + 8 = 24, width 0 gives just 16. The projected triangle
// carries 3 x 8 doubles and 6 integers: 192 + 24 = 216.
TEST_F(RtRecording, EachOperationRecordsItsPayloadLength) {
    const double v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint16_t px[4] = {1, 2, 3, 4};
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas cannot capture; the backend, the doubles and
        // the pixels are handed in as arguments instead.
        void (*call)(const GpuRendererBackend&, const double*, const uint16_t*);
        int op;
        uint32_t len;
    } cases[] = {
        {"fill", [](const GpuRendererBackend& b, const double*, const uint16_t*) { b.fill_rect(1, 2, 3, 4, 0x7FFF); }, 7, 20},
        {"transfer of width 0",
         [](const GpuRendererBackend& b, const double*, const uint16_t* p) { b.vram_transfer_in(0, 0, 0, 5, p); }, 19, 16},
        {"transfer 2x2", [](const GpuRendererBackend& b, const double*, const uint16_t* p) { b.vram_transfer_in(0, 0, 2, 2, p); },
         19, 24},
        {"flat triangle",
         [](const GpuRendererBackend& b, const double*, const uint16_t*) { b.draw_flat_triangle(0, 0, 1, 1, 2, 0, 5); }, 9, 28},
        {"textured triangle",
         [](const GpuRendererBackend& b, const double*, const uint16_t*) {
             b.draw_textured_triangle(0, 0, 0, 0, 1, 1, 1, 1, 2, 0, 2, 0, 0);
         },
         11, 60},
        {"shaded textured triangle",
         [](const GpuRendererBackend& b, const double*, const uint16_t*) {
             b.draw_shaded_textured_triangle(0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 0, 2, 0, 1, 0, 0, 0, 0);
         },
         12, 76},
        {"textured rectangle",
         [](const GpuRendererBackend& b, const double*, const uint16_t*) { b.draw_textured_rect(0, 0, 8, 8, 0, 0, 0, 0, 0); },
         14, 36},
        {"scaled rectangle",
         [](const GpuRendererBackend& b, const double*, const uint16_t*) {
             b.draw_textured_rect_scaled(0, 0, 8, 8, 0, 0, 8, 8, 0);
         },
         15, 44},
        {"semi-transparency", [](const GpuRendererBackend& b, const double*, const uint16_t*) { b.set_semi_transparency(1, 2); },
         1, 8},
        {"dither", [](const GpuRendererBackend& b, const double*, const uint16_t*) { b.set_dither(7); }, 41, 4},
        {"projected triangle",
         [](const GpuRendererBackend&, const double* d, const uint16_t*) {
             gl_renderer_draw_projected_triangle(d, d, d, 1, 2, 3, 0, -1, 1);
         },
         28, 216},
    };
    for (const Case& c : cases) {
        // The previous round ended in records(), which drained the ring, so nothing can arrive
        // between this clear and the next call.
        s_got.clear();
        c.call(rt(), v, px);
        const std::vector<Record> got = records();
        // Exactly one record also proves that the call recorded no extra state; got[0] below
        // depends on it.
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0].op, c.op) << c.what;
        EXPECT_EQ(got[0].len, c.len) << c.what;
    }
}

TEST_F(RtRecording, TextureArgumentsArriveAsSixteenBits) {
    // The last three arguments use their top bits, so a sign extension or a narrower field on the
    // way would show in words 6 to 8.
    rt().draw_textured_rect(1, 2, 3, 4, 5, 6, 0xFFFF, 0x1FF, 0x8001);
    // Bits above 47 of the packed source are not part of it.
    rt().draw_textured_triangle(0, 0, 0, 0, 1, 1, 1, 1, 2, 0, 2, 0, 0xABCD'0123'4567'89ABull);
    const std::vector<Record> got = records();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].word(6), 0xFFFFu);
    EXPECT_EQ(got[0].word(7), 0x1FFu);
    EXPECT_EQ(got[0].word(8), 0x8001u);
    // The packed source is split from the low end: bits 0-15 give 0x89AB, bits 16-31 give 0x4567,
    // bits 32-47 give 0x0123, and the top 0xABCD is dropped.
    EXPECT_EQ(got[1].word(12), 0x89ABu);
    EXPECT_EQ(got[1].word(13), 0x4567u);
    EXPECT_EQ(got[1].word(14), 0x0123u);
}

// Pins the 22-word present header: word 1 holds the image flags, words 2 to 11 a width and height
// for each of five overlays, the values begin at word 13, and word 21 is their count.
TEST_F(RtRecording, APresentWithoutOverlaysIsTheBareHeader) {
    const int vram_args[6] = {0, 0, 320, 240, 1, 0};
    const int wide_args[4] = {0, 0, 240, 1};
    ASSERT_TRUE(g::rth_record_present(g::kRtPresentVram, vram_args, 6));
    ASSERT_TRUE(g::rth_record_present(g::kRtPresentWide, wide_args, 4));
    const std::vector<Record> got = records();
    ASSERT_EQ(got.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        // The VRAM present is op 31 and the wide one op 32, in the order they were recorded.
        EXPECT_EQ(got[i].op, 31 + i);
        ASSERT_EQ(got[i].len, 88u);
        EXPECT_EQ(got[i].word(1), 0u) << "image flags";
        for (int k = 2; k < 12; ++k) EXPECT_EQ(got[i].word(k), 0u) << "size word " << k;
        EXPECT_EQ(got[i].word(21), i == 0 ? 6u : 4u) << "count at offset 84";
    }
    EXPECT_EQ(got[0].word(13), 0u);
    // Word 13 is value 0, so the width, value 2 of the VRAM present, is in word 15 and the height
    // in word 16. With six values, word 19 is the first one past the count.
    EXPECT_EQ(got[0].word(15), 320u);
    EXPECT_EQ(got[0].word(16), 240u);
    EXPECT_EQ(got[0].word(19), 0u) << "values past the count are 0";
}

// One overlay image of a size the test chooses, standing in for the host menu.
std::vector<uint32_t> s_menu_pixels;
int s_menu_w = 0, s_menu_h = 0;
// Returns 0 for "no image" and leaves the outputs alone.
int no_image(const uint32_t**, int*, int*) { return 0; }
// Hands out a pointer into s_menu_pixels, so the vector must not be resized while a present is
// being recorded.
int menu_image(const uint32_t** p, int* w, int* h) {
    *p = s_menu_pixels.data();
    *w = s_menu_w;
    *h = s_menu_h;
    return 1;
}

// Walks the size limit from both sides. The payload is the 88-byte header plus four bytes per
// pixel: 4,194,278 x 4 + 88 = 16,777,200 still goes into the ring, while one more pixel does not.
// The larger picture has to reach the screen another way, so the emulator thread takes the context
// under its own reason.
TEST_F(RtRecording, APresentTooLargeForTheRingIsShownDirectlyAfterTakingTheContext) {
    // The position in this array is the overlay's bit in the flags word: the menu at index 3 gives
    // 1 << 3.
    const g::OverlayImageFn sources[5] = {no_image, no_image, no_image, menu_image, no_image};
    g::rth_set_overlay_sources(sources);
    struct Case {
        int w, h;
        bool recorded;
    } cases[] = {
        {4'194'278, 1, true},  // 16,777,112 bytes of pixels: a payload of 16,777,200
        {4'194'279, 1, false}, // four more
    };
    for (const Case& c : cases) {
        s_got.clear();
        s_menu_w = c.w;
        s_menu_h = c.h;
        s_menu_pixels.assign(static_cast<size_t>(c.w) * c.h, 0xFF00FF00u);
        gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
        const std::vector<Record> got = records();
        // Held and recorded exclude each other: a present that went into the ring must leave the
        // context with the render thread.
        EXPECT_EQ(rt_held() != 0, !c.recorded) << c.w;
        if (c.recorded) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].len, 16'777'200u);
            EXPECT_EQ(got[0].word(1), 1u << 3) << "the menu image's flag";
            continue;
        }
        EXPECT_TRUE(got.empty());
        RenderAcquireEvent ev[1];
        ASSERT_EQ(rt_acquire_events(ev, 1), 1);
        EXPECT_STREQ(ev[0].reason, "present_oversize");
        // Gives the context back, so neither the end of the test nor a further case starts with it
        // held.
        rt_release();
    }
    // The sources are global state; without this, later presents would still ask menu_image.
    g::rth_set_overlay_sources(nullptr);
    s_menu_pixels = {};
}

// The same limit without a present around it. 16,777,200 is 16 bytes short of half of the 32 MiB
// ring and is accepted; one word more returns 0 and is counted as oversize. The counter is
// compared as a difference, so its starting value does not matter.
TEST_F(RtRecording, ThePayloadLimitOfTheRingIsHalfItsSize) {
    RenderThreadStats before{};
    rt_get_stats(&before);
    std::vector<uint32_t> words(16'777'204 / 4, 0);
    EXPECT_EQ(g::rth_rec_ints(3, 0, 16'777'200 / 4, words.data()), 1);
    EXPECT_EQ(g::rth_rec_ints(3, 0, 16'777'204 / 4, words.data()), 0);
    RenderThreadStats after{};
    rt_get_stats(&after);
    EXPECT_EQ(after.oversize - before.oversize, 1u);
}

// The recording side has to say at once whether a wide target will be accepted, without asking the
// render thread. It does so from mirrored state, which holds four target ids.
TEST_F(RtRecording, WideTargetMirrorsPredictAcceptance) {
    // Claims a ready GL, although this fixture has no context; only the prediction is under test.
    g::s_gl_ready = true;
    rt().wide_configure(640, 32);
    for (int id : {0, 320, 640, 960}) {
        rt().wide_set_target(id);
        EXPECT_TRUE(g::rtb_mirrors().wide_active) << id;
    }
    // A limit the next target would not fit: a mirrored id is still accepted.
    g::s_gpu_max_dim = 100;
    rt().wide_set_target(320);
    EXPECT_TRUE(g::rtb_mirrors().wide_active);
    // Lifting the limit again matters: the refusal of 64 must come from the full table, not from
    // the size limit of 100.
    g::s_gpu_max_dim = 0;
    rt().wide_set_target(64);
    EXPECT_FALSE(g::rtb_mirrors().wide_active) << "a fifth id has no slot";
    const g::RtbMirrors m = g::rtb_mirrors();
    // Ids keep the slots in which they first appeared, and the refused fifth one has displaced
    // none of them.
    EXPECT_EQ(m.targets[0], 0);
    EXPECT_EQ(m.targets[3], 960);
}

// Three drawing calls with unchanged composite state yield one op 33. The first call needs it
// because nothing has been recorded before; the others find the same triple.
TEST_F(RtRecording, TheCompositeTripleIsRecordedOnlyWhenItChanges) {
    g::s_gl_ready = true;
    rt().wide_configure(640, 32);
    rt().fill_rect(0, 0, 1, 1, 0);
    rt().fill_rect(0, 0, 1, 1, 0);
    rt().draw_line(0, 0, 5, 5, 1);
    int composites = 0;
    for (const Record& r : records()) composites += r.op == 33 ? 1 : 0;
    EXPECT_EQ(composites, 1);
}

// Only the split-screen width changes: on the 256-pixel display a half of 128 widened to
// 16:9 is (256 x 48 + 18) / 36 = 341, present 128 + 212 = 340; to 21:9 (7:3) it is
// (256 x 21 + 6) / 12 = 448, present 128 + 320 = 448. Exactly one more op 33, with 448.
TEST_F(RtRecording, AChangeOfOnlyTheLocalViewportWidthRecordsOneComposite) {
    g::s_gl_ready = true;
    gpu_write_gp1(0x03000000u);                      // display on
    gpu_write_gp1(0x07000000u | 16u | (256u << 10)); // 240 lines
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
    gpu_ws_set_netplay_local_viewport(1, 0);
    psx::gpu::split_note(320, 240, true, true);
    gpu_vblank_tick();
    // Read before the aspect changes; together with the second reading it shows that the width
    // really moved, without which the count of composites would prove nothing.
    const int before = gpu_ws_netplay_local_viewport_width();
    rt().wide_configure(640, 32);
    rt().fill_rect(0, 0, 1, 1, 0);
    gpu_ws_configure(7, 3, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
    const int after = gpu_ws_netplay_local_viewport_width();
    rt().fill_rect(0, 0, 1, 1, 0);
    // A repeat with the new width in place, which must not add a third composite.
    rt().fill_rect(0, 0, 1, 1, 0);
    std::vector<Record> composites;
    for (const Record& r : records())
        if (r.op == 33) composites.push_back(r);
    // The global display state is put back before the first ASSERT, since a failing ASSERT leaves
    // the test at once and would carry the split screen into later tests.
    gpu_ws_set_netplay_local_viewport(0, 0);
    psx::gpu::split_reset();
    gpu_ws_configure(4, 3, 0, 0, GPU_WS_MODE_OFF);
    ASSERT_EQ(before, 340);
    ASSERT_EQ(after, 448);
    ASSERT_EQ(composites.size(), 2u);
    EXPECT_EQ(composites[0].word(1), 340u);
    EXPECT_EQ(composites[1].word(1), 448u);
    // Words 0 and 2 are the rest of the triple. That they are equal shows that a change in word 1
    // alone is enough to record it again.
    EXPECT_EQ(composites[1].word(0), composites[0].word(0));
    EXPECT_EQ(composites[1].word(2), composites[0].word(2));
}

// A 24-bit display cannot be served by recording, so the first drawing call takes the context and
// draws directly. Bit 4 of the display mode command selects 24-bit colour.
TEST_F(RtRecording, RecordingWhileTheDisplayIsTwentyFourBitTakesTheContext) {
    gpu_write_gp1(0x08000010);
    if (!gpu_display_is_depth24()) GTEST_SKIP() << "display mode did not switch";
    rt().fill_rect(0, 0, 8, 8, 1);
    // The held flag and the event are read before the release, and checked only after the display
    // mode has been restored.
    const bool held = rt_held() != 0;
    RenderAcquireEvent ev[1];
    const int n = rt_acquire_events(ev, 1);
    g::s_rt_mode = false;
    rt_release();
    gpu_write_gp1(0x08000000);
    EXPECT_TRUE(held);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(ev[0].reason, "depth24");
    EXPECT_TRUE(records().empty()) << "drawn directly, not recorded";
}

TEST_F(RtRecording, TakingTheContextOffTheEmulatorThreadStopsTheProgram) {
    // The fixture already runs a second thread, and forking a threaded process is unreliable. The
    // threadsafe style starts the test binary anew for the child instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread other([] { g::gl_rth_acquire("elsewhere"); });
            other.join();
        },
        "off the emulator thread \\(elsewhere\\)");
}

// Builds a backlog by blocking the consumer, then plays the executor on this thread with presents
// made by hand. Skipping every other one lets the executor catch up while some pictures still get
// through.
TEST_F(RtRecording, AQueuedBacklogSkipsEveryOtherPresent) {
    s_block = true;
    rt().fill_rect(0, 0, 1, 1, 0);
    // Four ended frames are enough for a backlog and stay below the 8 that the fixture's ring is
    // configured with.
    for (int i = 0; i < 4; ++i) rt_frame_end();
    ASSERT_GT(rt_frames_ahead(), 1);
    g::s_rt_mode = false;
    char json[4096];
    auto stale = [&] {
        gl_renderer_render_thread_json(json, sizeof json);
        const char* at = std::strstr(json, "\"presents_stale\":");
        // 17 is the length of the searched key with its quotes and colon. If the key is missing,
        // both readings are the same all-ones value, their difference is 0 and the test fails.
        return at ? std::strtoull(at + 17, nullptr, 10) : ~0ull;
    };
    const unsigned long long before = stale();
    uint8_t payload[88] = {};
    const int32_t count = 6;
    std::memcpy(payload + 84, &count, 4);
    // A VRAM present (op 31) with an 88-byte payload that is zero except for the count of six
    // values at offset 84.
    const RenderCommandHeader h{112, 31, 0, 88, 0};
    for (int i = 0; i < 4; ++i) g::gl_rth_exec(nullptr, &h, payload);
    EXPECT_EQ(stale() - before, 2u);
    s_block = false;
}

// ---- Cost measurement on a clock we drive.
uint64_t s_now = 0, s_idle = 0, s_swap = 0;

class RtCosts : public ::testing::Test {
  protected:
    void SetUp() override {
        g::rtc_reset();
        // Static, because the sources are passed by pointer and must outlive SetUp(). The lambdas
        // capture nothing and read the three globals.
        static const g::RtcSources fake{[] { return s_now; }, [] { return s_idle; }, [] { return s_swap; }};
        g::rtc_set_sources(&fake);
        s_now = 1000;
        s_idle = s_swap = 0;
        gl_renderer_render_thread_costs(&before_);
    }
    void TearDown() override {
        g::rtc_set_sources(nullptr);
        g::rtc_reset();
    }
    // Compares with the totals taken in SetUp(), so the tests do not depend on what the counters
    // held before.
    RenderThreadCosts delta() {
        RenderThreadCosts now{};
        gl_renderer_render_thread_costs(&now);
        return RenderThreadCosts{now.frames_measured - before_.frames_measured, now.cost_ns - before_.cost_ns,
                                 now.cpu_ns - before_.cpu_ns,                   now.gpu_ns - before_.gpu_ns,
                                 now.gpu_frames - before_.gpu_frames,           now.invalid_frames - before_.invalid_frames};
    }
    RenderThreadCosts before_{};
};

TEST_F(RtCosts, IdleSwapAndPausedTimeAreNotTheFramesCost) {
    g::rtc_frame_start(); // 1000
    s_now = 1500;
    s_swap = 40; // a swap inside the frame
    // The swap total reaches 140, but 100 of it falls inside the pause, which is already excluded
    // as a whole. Subtracting all 140 would take that part off twice and give 1510 instead of
    // 1610.
    g::rtc_pause();
    s_now = 1800;
    s_swap = 140; // the generated frame's swap: inside the pause
    g::rtc_resume();
    s_idle = 50;
    s_now = 3000;
    g::rtc_cost_mark();
    // 2000 wall - 300 paused - 50 idle - 40 swap.
    const RenderThreadCosts d = delta();
    EXPECT_EQ(d.frames_measured, 1u);
    EXPECT_EQ(d.cpu_ns, 1610u);
    EXPECT_EQ(d.cost_ns, 1610u);
    EXPECT_EQ(d.gpu_frames, 0u);
    // The first measured frame sets the average outright; blending it with an initial zero would
    // give 161 ns.
    EXPECT_NEAR(g::rtc_real_frame_avg_s(), 1610e-9, 1e-15);
}

// Idle time can exceed the wall time of a frame: here 1000 - 5000. In unsigned arithmetic that
// would wrap to an enormous cost, so the result is held at 0 and the frame still counts.
TEST_F(RtCosts, CpuTimeNeverGoesBelowZero) {
    g::rtc_frame_start();
    s_idle = 5000;
    s_now = 2000;
    g::rtc_cost_mark();
    const RenderThreadCosts d = delta();
    EXPECT_EQ(d.frames_measured, 1u);
    EXPECT_EQ(d.cpu_ns, 0u);
}

// A frame interrupted by a hand-over of the context contains time that is not its own. Its 4000 ns
// must reach neither the totals nor the count of measured frames.
TEST_F(RtCosts, AFrameWhoseContextWasGivenAwayCountsOnlyAsInvalid) {
    g::rtc_frame_start();
    s_now = 5000;
    g::rtc_invalidate();
    g::rtc_cost_mark();
    const RenderThreadCosts d = delta();
    EXPECT_EQ(d.invalid_frames, 1u);
    EXPECT_EQ(d.frames_measured, 0u);
    EXPECT_EQ(d.cpu_ns, 0u);
    EXPECT_EQ(d.cost_ns, 0u);
}

// The newest frame weighs a tenth: after 1000 and 2000 ns the average is 200 + 900 = 1100 ns.
TEST_F(RtCosts, AverageFollowsTheTenthRule) {
    for (uint64_t cpu : {1000u, 2000u}) {
        g::rtc_frame_start();
        s_now += cpu;
        g::rtc_cost_mark();
    }
    EXPECT_NEAR(g::rtc_real_frame_avg_s(), (0.1 * 2000 + 0.9 * 1000) * 1e-9, 1e-15);
}

// The benchmark's per-frame samples: each measured frame once, with its own cost (not the
// average), and nothing for a frame that only counts as invalid.
std::vector<std::pair<uint64_t, uint64_t>> s_observed;

TEST_F(RtCosts, EachMeasuredFrameReachesTheObserverOnceWithItsOwnCost) {
    s_observed.clear();
    // The observer captures nothing, hence the global list.
    g::rtc_set_frame_observer([](uint64_t cpu, uint64_t gpu) { s_observed.emplace_back(cpu, gpu); });
    struct Frame {
        uint64_t wall, paused;
        bool invalid;
    };
    // 1000 wall; 3000 wall with 1200 paused; given away; 500 wall.
    for (const Frame f : {Frame{1000, 0, false}, Frame{3000, 1200, false}, Frame{700, 0, true}, Frame{500, 0, false}}) {
        g::rtc_frame_start();
        if (f.paused) {
            s_now += 100;
            g::rtc_pause();
            s_now += f.paused;
            g::rtc_resume();
            // Wall includes the pause: the second frame runs 100, pauses for 1200 and runs another
            // 1700, which leaves 1800 to report.
            s_now += f.wall - f.paused - 100;
        } else {
            s_now += f.wall;
        }
        if (f.invalid) g::rtc_invalidate();
        g::rtc_cost_mark();
    }
    g::rtc_set_frame_observer(nullptr);
    // The second number is GPU time, which is 0 here. The given-away frame leaves no entry at all,
    // not even a zero.
    const std::vector<std::pair<uint64_t, uint64_t>> want{{1000, 0}, {1800, 0}, {500, 0}};
    EXPECT_EQ(s_observed, want);
}

// Timer queries answered by the test instead of a GPU: a query ended reads back the time the
// test gave the segment it closed.
struct FakeQueries {
    std::vector<GLuint> begun;
    std::map<GLuint, GLuint64> result;
    GLuint open = 0;
    GLuint64 next_ns = 0;
} s_queries;

TEST_F(RtCosts, AFrameThatDrawsTwoGeneratedFramesSumsItsThreeGpuSegments) {
    unsetenv("PSX_DYNRES_GPU_TIMER");
    // The switches are read through a cache, so a changed environment takes effect only after this
    // reset.
    psx::env::reset_all();
    s_queries = FakeQueries{};
    auto& gl = psx::gl::gl;
    // The function table is global; all six entries are saved so that later tests get the real
    // ones back.
    const auto saved = std::make_tuple(gl.GenQueries, gl.DeleteQueries, gl.BeginQuery, gl.EndQuery,
                                       gl.GetQueryObjectui64v, gl.GetQueryObjectiv);
    gl.GenQueries = [](GLsizei n, GLuint* ids) {
        for (GLsizei i = 0; i < n; ++i) ids[i] = GLuint(100 + i);
    };
    gl.DeleteQueries = [](GLsizei, const GLuint*) {};
    gl.BeginQuery = [](GLenum, GLuint id) {
        s_queries.begun.push_back(id);
        s_queries.open = id;
    };
    gl.EndQuery = [](GLenum) { s_queries.result[s_queries.open] = s_queries.next_ns; };
    // Every result is reported as available at once, so the frame can be collected without
    // waiting.
    gl.GetQueryObjectiv = [](GLuint, GLenum, GLint* v) { *v = 1; };
    // at() throws for a query that was never ended, so reading back an unfinished segment cannot
    // pass unnoticed.
    gl.GetQueryObjectui64v = [](GLuint id, GLenum, GLuint64* v) { *v = s_queries.result.at(id); };

    // The real frame's drawing, two generated frames each between a pause and its resume, then
    // the rest of the real frame: 1000 + 2000 + 4000 ns of GPU time in three segments.
    g::rtc_frame_start();
    s_queries.next_ns = 1000;
    for (GLuint64 ns : {2000u, 4000u}) {
        g::rtc_pause();
        s_now += 500; // the generated frame, on the CPU
        g::rtc_resume();
        // Set after the resume, because the segment opened there is the one that gets this time.
        // The first pause closes with 1000, the second with 2000, and the cost mark closes the
        // last one with 4000.
        s_queries.next_ns = ns;
    }
    s_now += 300;
    g::rtc_cost_mark();

    const RenderThreadCosts d = delta();
    g::rtc_reset();
    // The order must match the make_tuple above. Entries with the same signature could otherwise
    // change places without a compile error.
    std::tie(gl.GenQueries, gl.DeleteQueries, gl.BeginQuery, gl.EndQuery, gl.GetQueryObjectui64v,
             gl.GetQueryObjectiv) = saved;
    ASSERT_EQ(s_queries.begun.size(), 3u);
    EXPECT_NE(s_queries.begun[0], s_queries.begun[1]);
    EXPECT_NE(s_queries.begun[1], s_queries.begun[2]);
    EXPECT_EQ(d.gpu_frames, 1u);
    EXPECT_EQ(d.gpu_ns, 7000u);
    EXPECT_EQ(d.cpu_ns, 300u) << "the generated frames' CPU time is not the real frame's";
    // The cost of a frame is the larger of its CPU and GPU time: 7000 against 300.
    EXPECT_EQ(d.cost_ns, 7000u);
}

// ---- The timer queries need a context.
class RtCostsGl : public GlContextTest {
  protected:
    // The reset comes before the base class takes the context down, since the queries belong to
    // that context.
    void TearDown() override {
        g::rtc_reset();
        unsetenv("PSX_DYNRES_GPU_TIMER");
        psx::env::reset_all();
        GlContextTest::TearDown();
    }
};

TEST_F(RtCostsGl, GpuTimerSwitchedOffMakesNoQueriesAndCostIsCpu) {
    setenv("PSX_DYNRES_GPU_TIMER", "0", 1);
    psx::env::reset_all();
    g::rtc_reset();
    RenderThreadCosts a{}, b{};
    gl_renderer_render_thread_costs(&a);
    g::rtc_frame_start();
    g::rtc_cost_mark();
    gl_renderer_render_thread_costs(&b);
    EXPECT_EQ(g::rtc_query_count(), 0);
    EXPECT_EQ(b.frames_measured - a.frames_measured, 1u);
    // With no GPU time to compare, the cost is exactly the CPU time.
    EXPECT_EQ(b.cost_ns - a.cost_ns, b.cpu_ns - a.cpu_ns);
    EXPECT_EQ(b.gpu_frames, a.gpu_frames);
}

// Each of the three frames has one pause and therefore two segments. The 32 queries are there
// regardless of how many have been used.
TEST_F(RtCostsGl, GpuTimerOnTimesFramesWithThirtyTwoQueries) {
    unsetenv("PSX_DYNRES_GPU_TIMER");
    psx::env::reset_all();
    g::rtc_reset();
    RenderThreadCosts a{}, b{};
    gl_renderer_render_thread_costs(&a);
    for (int i = 0; i < 3; ++i) {
        g::rtc_frame_start();
        g::rtc_pause();
        g::rtc_resume();
        g::rtc_cost_mark();
    }
    EXPECT_EQ(g::rtc_query_count(), 32);
    psx::gl::gl.Finish();
    // Results are collected at later cost marks once available; bounded polling.
    for (int i = 0; i < 1000; ++i) {
        gl_renderer_render_thread_costs(&b);
        if (b.gpu_frames - a.gpu_frames >= 2) break;
        g::rtc_frame_start();
        g::rtc_cost_mark();
    }
    gl_renderer_render_thread_costs(&b);
    EXPECT_GE(b.gpu_frames - a.gpu_frames, 2u);
    EXPECT_GE(b.cost_ns - a.cost_ns, b.cpu_ns - a.cpu_ns);
}

// ---- The real render thread on llvmpipe.
class RenderThreadGl : public GlRendererTest {
  protected:
    // A small scene through whichever table is in use.
    static void scene() {
        // Fetched on each call, so the same scene is drawn directly before the start and recorded
        // after it. Area and offset are set explicitly, as either could be left over from earlier
        // drawing.
        const GpuRendererBackend* b = gl_backend_get();
        b->set_draw_area(0, 0, 1023, 511);
        b->set_draw_offset(0, 0);
        b->fill_rect(0, 0, 64, 64, 0x001F);
        b->draw_flat_triangle(4, 4, 60, 8, 20, 50, 0x7C00);
        b->draw_gouraud_triangle(10, 10, 0x03E0, 50, 12, 0x001F, 30, 40, 0x7C00);
        b->draw_line(0, 63, 63, 0, 0x7FFF);
    }
    // The buffer is prefilled with a marker, so pixels that the read-back does not write do not
    // pass for black.
    std::vector<uint16_t> peek() {
        std::vector<uint16_t> out(64 * 64, 0xDEAD);
        EXPECT_EQ(gl_renderer_fbo_peek(0, 0, 64, 64, out.data()), 1);
        return out;
    }
};

TEST_F(RenderThreadGl, FramesAheadAreClampedToOneToEight) {
    // Pairs of requested and effective frames: 0 is raised to 1 and 20 lowered to 8. Each round
    // also shows that start and stop exchange the backend table.
    const int cases[][2] = {{0, 1}, {1, 1}, {5, 5}, {20, 8}};
    for (const auto& c : cases) {
        ASSERT_EQ(gl_renderer_render_thread_start(c[0]), 1) << c[0];
        EXPECT_EQ(gl_backend_get(), &g::GL_RT_BACKEND);
        RenderThreadStats st{};
        rt_get_stats(&st);
        EXPECT_EQ(st.max_frames_ahead, c[1]) << c[0];
        gl_renderer_render_thread_stop();
        EXPECT_EQ(gl_backend_get(), &g::GL_BACKEND);
    }
}

TEST_F(RenderThreadGl, ATwentyFourBitDisplayRefusesTheStart) {
    gpu_write_gp1(0x08000010);
    if (!gpu_display_is_depth24()) GTEST_SKIP() << "display mode did not switch";
    EXPECT_EQ(gl_renderer_render_thread_start(2), 0);
    EXPECT_EQ(gl_renderer_render_thread_active(), 0);
    EXPECT_EQ(gl_backend_get(), &g::GL_BACKEND);
    gpu_write_gp1(0x08000000);
}

// The context is taken when 24-bit display begins and returned only at a frame boundary that finds
// the display back in 15-bit mode. Neither a boundary during 24-bit display nor the mode change
// alone is enough.
TEST_F(RenderThreadGl, TwentyFourBitDisplayDuringPlayHoldsTheContextUntilABoundaryAfterIt) {
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    gpu_write_gp1(0x08000010);
    if (!gpu_display_is_depth24()) {
        gl_renderer_render_thread_stop();
        GTEST_SKIP() << "display mode did not switch";
    }
    // The mode change itself takes the context; a recorded call would have ("depth24").
    gl_backend_get()->fill_rect(0, 0, 8, 8, 1);
    EXPECT_EQ(rt_held(), 1);
    RenderAcquireEvent ev[1];
    ASSERT_EQ(rt_acquire_events(ev, 1), 1);
    const std::string reason = ev[0].reason;
    EXPECT_TRUE(reason == "display_mode_changed" || reason == "depth24") << reason;
    gl_renderer_render_thread_frame_boundary();
    EXPECT_EQ(rt_held(), 1) << "still 24-bit: no hand-back";
    gpu_write_gp1(0x08000000);
    EXPECT_EQ(rt_held(), 1) << "hand-back waits for the boundary";
    gl_renderer_render_thread_frame_boundary();
    EXPECT_EQ(rt_held(), 0);
    gl_renderer_render_thread_stop();
}

TEST_F(RenderThreadGl, AFrameDrawnThroughTheRenderThreadMatchesDirectDrawing) {
    scene();
    const std::vector<uint16_t> direct = peek();
    uint64_t direct_diff = 0;
    ASSERT_GE(gl_renderer_vram_diff(&direct_diff, nullptr, nullptr, nullptr), 1);
    // Wipes the directly drawn picture, so the threaded run cannot match merely because its pixels
    // were still there.
    gl_backend_get()->fill_rect(0, 0, 64, 64, 0);

    ASSERT_EQ(gl_renderer_render_thread_start(3), 1);
    scene();
    gl_renderer_present_vram(0, 0, 64, 64, 0, 0);
    gl_renderer_render_thread_frame_boundary();
    // The sync waits for the recorded work and takes the context, which lets this thread read the
    // result back itself.
    gl_renderer_render_thread_sync("test");
    EXPECT_EQ(rt_held(), 1);
    const std::vector<uint16_t> threaded = peek();
    uint64_t threaded_diff = 0;
    ASSERT_GE(gl_renderer_vram_diff(&threaded_diff, nullptr, nullptr, nullptr), 1);
    gl_renderer_render_thread_stop();
    EXPECT_EQ(threaded, direct);
    EXPECT_EQ(threaded_diff, direct_diff);
}

// The destination is only remembered in a record, so the buffer must stay alive and in place until
// the sync. The context remains with the render thread meanwhile.
TEST_F(RenderThreadGl, ADeferredPeekIsWrittenByTheNextSync) {
    scene();
    const std::vector<uint16_t> direct = peek();
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    std::vector<uint16_t> out(64 * 64, 0xDEAD);
    EXPECT_EQ(gl_renderer_fbo_peek_deferred(0, 0, 64, 64, out.data()), 1);
    EXPECT_EQ(rt_held(), 0) << "recorded, not taken";
    gl_renderer_render_thread_sync("test");
    EXPECT_EQ(out, direct);
    gl_renderer_render_thread_stop();
}

TEST_F(RenderThreadGl, AFailedRingStartUndoesThePresentThreadAndTheBinding) {
    gl_renderer_set_present_thread(1, 3);
    // Occupies the single ring in advance, so the start below has to fail at that step, after the
    // present thread and the VRAM binding have been set up.
    const RenderThreadConfig taken{32ull << 20, 8, capture, no_context, nullptr, nullptr};
    ASSERT_EQ(rt_start(&taken), 1) << "the one ring is in use";
    // Swallows what the failing start prints.
    testing::internal::CaptureStdout();
    const int started = gl_renderer_render_thread_start(2);
    testing::internal::GetCapturedStdout();
    // Read before the cleanup that follows, which switches the present thread off anyway and would
    // hide a leftover one.
    const int present_thread = gl_renderer_present_thread_active();
    rt_stop();
    gl_renderer_set_present_thread(0, 3);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(present_thread, 0);
    EXPECT_EQ(gl_renderer_render_thread_active(), 0);
    // Both VRAM pointers count: the render thread's copy is gone and GL is bound to the emulator's
    // own memory again.
    EXPECT_EQ(g::s_vram_rt, nullptr);
    EXPECT_EQ(g::s_vram_bound, vram_.data());
    EXPECT_EQ(gl_backend_get(), &g::GL_BACKEND);
}

// Different values go into the same cell of both VRAM copies, so a copy-back during the stop would
// replace 0x1234 with 0x4321.
TEST_F(RenderThreadGl, StopWhileHeldInHdModeDoesNotCopyBack) {
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    g::s_hd_mode = true;
    gl_renderer_render_thread_sync("test");
    ASSERT_EQ(rt_held(), 1);
    // What the emulator writes now must survive the stop.
    vram_[5] = 0x1234;
    g::s_vram_rt[5] = 0x4321;
    gl_renderer_render_thread_stop();
    // Cleared only after the stop, whose behaviour depends on it, and before the checks, so it
    // does not reach the next test.
    g::s_hd_mode = false;
    EXPECT_EQ(vram_[5], 0x1234);
    EXPECT_EQ(g::s_vram_bound, vram_.data());
}

} // namespace
