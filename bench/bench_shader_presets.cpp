// The shader row walks its preset folder on every frame it shows: one refresh over a tree of
// 500 files (400 presets in 20 folders, 50 other files, 50 in a skipped "_drafts" folder),
// goal under 10 % of a 16.7 ms frame. Counter "frame_pct": the share of a 60 Hz frame one
// walk takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "launcher_ui/settings/settings_view.h"
#include "support/temp_dir.h"

namespace {

constexpr double kFrameNs = 16.7e6;

void BM_RefreshFiveHundredFiles(benchmark::State& state) {
    vdz_test::TempDir tmp;
    const std::filesystem::path root = tmp.path() / "shaders";
    char name[96];
    for (int i = 0; i < 400; ++i) {
        std::snprintf(name, sizeof name, "pack-%02d", i % 20);
        std::filesystem::create_directories(root / name);
        std::snprintf(name, sizeof name, "pack-%02d/preset_%03d.%s", i % 20, i, i % 2 ? "glslp" : "glsl");
        std::ofstream(root / name) << "";
    }
    for (int i = 0; i < 50; ++i) {
        std::snprintf(name, sizeof name, "pack-%02d/notes_%03d.txt", i % 20, i);
        std::ofstream(root / name) << "";
    }
    std::filesystem::create_directories(root / "_drafts");
    for (int i = 0; i < 50; ++i) {
        std::snprintf(name, sizeof name, "_drafts/draft_%03d.glsl", i);
        std::ofstream(root / name) << "";
    }
    shader_presets_set_folder(root.string());
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        refresh_shader_presets();
        benchmark::DoNotOptimize(g_shader_presets.data());
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    if (g_shader_presets.size() != 400) state.SkipWithError("the walk did not find the 400 presets");
    state.counters["frame_pct"] = ns / static_cast<double>(state.iterations()) / kFrameNs * 100.0;
    shader_presets_set_folder("");
}
BENCHMARK(BM_RefreshFiveHundredFiles)->Unit(benchmark::kMillisecond);

} // namespace
