// The demo title presented once per VBlank in a 640 x 480 window, through the Vulkan
// renderer on Mesa's lavapipe (its operations table drawing, vk_renderer_present_vram) and
// through the software path (the software rasteriser, the display read as ARGB and shown by
// the window's 2D renderer), in one run; the argument is the Vulkan swap interval (0: the
// immediate present mode, 1: mailbox), the software path runs without vsync. Reported:
//   vk_fps, sw_fps  the title's frames per host second once it runs, each frame presented
//                   by the present call itself;
//   ratio           vk_fps / sw_fps (the goal is at least 0.5);
//   records         the Vulkan frames' records (vk_perf_json: one per frame presented);
//   wait_us, acquire_us, present_us  medians of those records.
// Needs a display for the windows:
//   VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json xvfb-run -a ./build/bench/bench_vk_present
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "config/game_config.h"
#include "demo/demo_layout.h"
#include "demo/runner/demo_runner.h"
#include "gpu/display_state.h"
#include "gpu/renderer.h"
#include "platform/platform.h"
#include "platform/platform_renderer.h"
#include "platform/platform_window.h"
#include "render_vk/vk_backend_slots.h"
#include "render_vk/vk_context.h"
#include "render_vk/vk_perf.h"
#include "render_vk/vk_presenter.h"
#include "render_vk/vk_test_entry.h"
#include "support/demo_options.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 900;

struct Run {
    double fps = 0;
    std::string failure;
};

// The title's frames per host second, presenting each VBlank through `present`.
Run run_demo(const std::function<void()>& present) {
    vdz_test::TempDir cards;
    vdz_demo::RunOptions opt = vdz_test::demo_options_from_game(fs::path(VDZ_DEMO_DIR) / "game.toml");
    opt.card_dir = cards.path();
    opt.frames = kFrames;
    Clock::time_point start;
    int title_frame = 0;
    opt.on_frame = [&](int frame) {
        if (!title_frame && vdz_demo::status_word(DEMO_W_MAGIC) == DEMO_MAGIC) {
            title_frame = frame;
            start = Clock::now();
        }
        if (title_frame) present();
    };
    const vdz_demo::RunResult r = vdz_demo::run(opt);
    Run out;
    out.failure = r.failure;
    if (r.failure.empty() && title_frame)
        out.fps = (r.frames - title_frame) / std::chrono::duration<double>(Clock::now() - start).count();
    else if (out.failure.empty())
        out.failure = "the title never ran";
    return out;
}

psx::platform::Window* open_window(const char* title, bool vulkan) {
    psx::platform::WindowRequest request;
    request.title = title;
    request.vulkan = vulkan;
    request.width = 640;
    request.height = 480;
    return psx::platform::window_create(request);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_VkPresentDemo(benchmark::State& state) {
    if (!psx::platform::video_start()) {
        state.SkipWithError("no video (run under xvfb-run)");
        return;
    }
    for (auto _ : state) {
        // Vulkan: its table draws, its present call shows the display area.
        psx::platform::Window* window = open_window("bench_vk_present vulkan", true);
        std::vector<uint16_t> vram(1024 * 512, 0);
        psx::vk::vkb_init(vram.data());
        psx::vk::vkb_set_scale(1);
        vk_renderer_set_present_mode((int)state.range(0));
        if (!window || !vk_renderer_init_context(window)) {
            state.SkipWithError("the Vulkan renderer did not start");
            return;
        }
        psx::gr_use_table_for_tests(&psx::vk::backend_table(), GR_BACKEND_VULKAN);
        psx::vk::clear_perf_for_test();
        const Run vk = run_demo([] {
            GpuDisplayInfo info{};
            gpu_get_display_info(&info);
            if (info.disabled || !info.width || !info.height)
                vk_renderer_present_blank();
            else
                vk_renderer_present_vram((int)info.vram_x, (int)info.vram_y, (int)info.width, (int)info.height, 0, 1);
        });
        std::vector<char> text(1 << 20);
        vk_perf_json(text.data(), text.size(), 256);
        psx::gr_use_table_for_tests(nullptr, 0);
        vk_renderer_shutdown();
        psx::platform::window_destroy(window);
        if (!vk.failure.empty()) {
            state.SkipWithError(vk.failure.c_str());
            return;
        }

        // Software: the rasteriser's VRAM read as ARGB and shown by the 2D renderer.
        window = open_window("bench_vk_present software", false);
        psx::platform::Renderer* renderer = window ? psx::platform::renderer_create(window, false) : nullptr;
        psx::platform::Texture* texture = renderer ? psx::platform::texture_create(renderer, 640, 480) : nullptr;
        if (!texture) {
            state.SkipWithError("no software present path");
            return;
        }
        std::vector<uint32_t> picture(640 * 480);
        const Run sw = run_demo([&] {
            GpuDisplayInfo info{};
            gpu_get_display_info(&info);
            const int w = std::min((int)info.width, 640), h = std::min((int)info.height, 480);
            psx::platform::renderer_clear(renderer, 0, 0, 0);
            if (!info.disabled && w > 0 && h > 0) {
                gr_render_display(picture.data(), w * 4, (int)info.vram_x, (int)info.vram_y, w, h);
                const psx::platform::Rect area{0, 0, w, h};
                psx::platform::texture_update(texture, &area, picture.data(), w * 4);
                const psx::platform::Rect dst{0, 0, 640, 480};
                psx::platform::renderer_copy(renderer, texture, &area, &dst);
            }
            psx::platform::renderer_present(renderer);
        });
        psx::platform::texture_destroy(texture);
        psx::platform::renderer_destroy(renderer);
        psx::platform::window_destroy(window);
        if (!sw.failure.empty()) {
            state.SkipWithError(sw.failure.c_str());
            return;
        }

        state.counters["vk_fps"] = vk.fps;
        state.counters["sw_fps"] = sw.fps;
        state.counters["ratio"] = vk.fps / sw.fps;
        std::vector<double> wait, acquire, present;
        for (const auto& record : nlohmann::json::parse(text.data())) {
            wait.push_back(record["wait_us"].get<double>());
            acquire.push_back(record["acquire_us"].get<double>());
            present.push_back(record["present_us"].get<double>());
        }
        state.counters["records"] = (double)wait.size();
        state.counters["wait_us"] = median(wait);
        state.counters["acquire_us"] = median(acquire);
        state.counters["present_us"] = median(present);
    }
}
BENCHMARK(BM_VkPresentDemo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
