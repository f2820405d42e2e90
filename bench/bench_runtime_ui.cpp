// Frame filters and the software menu against a memcpy of the same frame, at the frame
// sizes the host presents. Goals: frame blend within 2x of the copy, flash guard within 3x,
// a 40-row menu page at 640x480 under 5% of a 60 Hz frame (reported as "frame_share").
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime_ui/flash_guard.h"
#include "runtime_ui/frame_blend.h"
#include "runtime_ui/runtime_ui.h"
#include "runtime_ui/software_render.h"

namespace {

// The fixed seed gives the same picture in each run. The OR sets the top byte, so a random
// 0x00123456 becomes the opaque pixel 0xFF123456.
std::vector<uint32_t> noise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> v(n);
    for (auto& p : v) p = rng() | 0xFF000000u;
    return v;
}

void set_frame_counters(benchmark::State& state, size_t pixels) {
    // Four bytes a pixel: a 640x480 frame is 307200 pixels and counts as 1228800 bytes an
    // iteration.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(pixels * 4));
}

void BM_FrameMemcpy(benchmark::State& state) {
    const int w = (int)state.range(0), h = (int)state.range(1);
    auto src = noise((size_t)w * h, 1);
    std::vector<uint32_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 4);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    set_frame_counters(state, src.size());
}

// The same copy of a frame just written by the previous step, as the limiting run sees it.
void BM_FrameMemcpyFreshFrame(benchmark::State& state) {
    const int w = (int)state.range(0), h = (int)state.range(1);
    std::vector<uint32_t> frame((size_t)w * h), dst(frame.size());
    bool white = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Writing the whole frame just before the copy leaves it in the caches in the same state
        // as BM_FlashGuardLimiting's input, which makes this the matching baseline for that
        // benchmark.
        std::fill(frame.begin(), frame.end(), white ? 0xFFFFFFFFu : 0xFF000000u);
        white = !white;
        state.ResumeTiming();
        std::memcpy(dst.data(), frame.data(), frame.size() * 4);
        benchmark::ClobberMemory();
    }
    set_frame_counters(state, frame.size());
}

void BM_FrameBlend(benchmark::State& state) {
    const int w = (int)state.range(0), h = (int)state.range(1);
    auto frame = noise((size_t)w * h, 2);
    OstrelFrameBlend* blend = ostrel_frame_blend_create();
    // One untimed call first, so that the timed calls work on a blend object which has already
    // been given a frame of this size. The last argument is the row pitch in bytes, 2560 for a
    // width of 640.
    ostrel_frame_blend_apply(blend, frame.data(), w, h, w * 4);
    for (auto _ : state) {
        ostrel_frame_blend_apply(blend, frame.data(), w, h, w * 4);
        benchmark::ClobberMemory();
    }
    ostrel_frame_blend_destroy(blend);
    set_frame_counters(state, frame.size());
}

// Steady picture: each frame is measured and copied into the guard's history.
void BM_FlashGuardSteady(benchmark::State& state) {
    const int w = (int)state.range(0), h = (int)state.range(1);
    auto frame = noise((size_t)w * h, 3);
    OstrelFlashGuard* guard = ostrel_flash_guard_create();
    // There is no untimed call before this loop, unlike in BM_FrameBlend, so the guard's first
    // frame is part of the measured time.
    for (auto _ : state) {
        ostrel_flash_guard_apply(guard, frame.data(), w, h, w * 4);
        benchmark::ClobberMemory();
    }
    ostrel_flash_guard_destroy(guard);
    set_frame_counters(state, frame.size());
}

// Alternating black and white under a running hold: every white frame is limited.
void BM_FlashGuardLimiting(benchmark::State& state) {
    const int w = (int)state.range(0), h = (int)state.range(1);
    std::vector<uint32_t> frame((size_t)w * h);
    OstrelFlashGuard* guard = ostrel_flash_guard_create();
    bool white = false;
    for (auto _ : state) {
        state.PauseTiming();
        // The frame is filled anew for each call because the guard works on the buffer it is
        // given, and a limited frame left there would no longer be full white. The first frame is
        // black, the second white, and so on.
        std::fill(frame.begin(), frame.end(), white ? 0xFFFFFFFFu : 0xFF000000u);
        white = !white;
        state.ResumeTiming();
        ostrel_flash_guard_apply(guard, frame.data(), w, h, w * 4);
        benchmark::ClobberMemory();
    }
    ostrel_flash_guard_destroy(guard);
    set_frame_counters(state, frame.size());
}

// Gives each row its own minimum as its value. As the minimum of row i is i, the rows show
// different numbers, for instance 30 in the row "Setting number 30".
int bench_get(void*, const OstrelRuntimeUiItem* item, int* out) {
    *out = item->min;
    return 1;
}

// Times the drawing of the menu over a noise picture at one fixed size. The share it reports is
// the time per render times 60: 100 renders in 0.05 s give 0.03, or 3 % of a frame.
void BM_MenuRender40Rows(benchmark::State& state) {
    const int w = 640, h = 480;
    std::vector<std::string> labels;
    // All labels are made before any item takes a c_str() pointer, as a later push_back could move
    // the strings. labels and items must also outlive ui, so they are declared before it.
    for (int i = 0; i < 40; ++i) labels.push_back("Setting number " + std::to_string(i));
    std::vector<OstrelRuntimeUiItem> items(40);
    for (int i = 0; i < 40; ++i) {
        items[i].id = labels[i].c_str();
        items[i].page = "Video";
        items[i].label = labels[i].c_str();
        items[i].description = "A line of help for the selected row.";
        items[i].kind = OSTREL_RUNTIME_UI_ITEM_RANGE;
        items[i].min = i;
        items[i].max = 100;
        items[i].step = 1;
    }
    OstrelRuntimeUiDesc desc{};
    desc.title = "Settings";
    desc.subtitle = "Mounted: Disc 1";
    desc.items = items.data();
    desc.item_count = items.size();
    desc.get = bench_get;
    desc.theme = "psx";
    OstrelRuntimeUi* ui = ostrel_runtime_ui_create(&desc);
    ostrel_runtime_ui_open_section(ui, "Video");
    // Set directly in the struct, after the section is opened, to place the selection well down
    // the 40 rows instead of at the top.
    ui->selected_row = 30;
    auto picture = noise((size_t)w * h, 4);
    std::vector<uint32_t> frame(picture.size());
    for (auto _ : state) {
        state.PauseTiming();
        // Restores the background, so that each render draws over the picture and not over the
        // menu of the last iteration. Both vectors have the same size, so the assignment reuses
        // the memory of frame.
        frame = picture;
        // Repeated in each iteration, so that every timed render follows a newly set status
        // message.
        ostrel_runtime_ui_set_status(ui, "Saved");
        state.ResumeTiming();
        ostrel_runtime_ui_render_argb8888(ui, frame.data(), w, h, w * 4);
        benchmark::ClobberMemory();
    }
    ostrel_runtime_ui_destroy(ui);
    // Seconds per render over the 1/60 s frame budget.
    state.counters["frame_share"] = benchmark::Counter((double)state.iterations() / 60.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

// Starts with "->" because it is appended to a BENCHMARK(...) registration. The two numbers arrive
// as range(0), the width, and range(1), the height; a benchmark that reads both needs this macro
// or its own Args.
#define FRAME_SIZES ->Args({640, 480})->Args({1920, 1080})
BENCHMARK(BM_FrameMemcpy) FRAME_SIZES;
BENCHMARK(BM_FrameMemcpyFreshFrame) FRAME_SIZES;
BENCHMARK(BM_FrameBlend) FRAME_SIZES;
BENCHMARK(BM_FlashGuardSteady) FRAME_SIZES;
BENCHMARK(BM_FlashGuardLimiting) FRAME_SIZES;
BENCHMARK(BM_MenuRender40Rows)->Unit(benchmark::kMicrosecond);
