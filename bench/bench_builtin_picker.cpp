// The built-in file browser lists and sorts its folder on every frame: one listing of a
// folder of 5,000 entries (4,000 files of mixed case, half matching the pattern, and 1,000
// folders), goal under 25 % of a 16.7 ms frame. Counter "frame_pct": the share of a 60 Hz
// frame one listing takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "launcher_ui/widgets/file_pick.h"
#include "support/temp_dir.h"

namespace {

constexpr double kFrameNs = 16.7e6;

void BM_ListFiveThousandEntries(benchmark::State& state) {
    vdz_test::TempDir tmp;
    char name[64];
    for (int i = 0; i < 4000; ++i) {
        std::snprintf(name, sizeof name, i % 2 ? "Track %04d.CUE" : "track %04d.bin", i);
        std::ofstream(tmp.path() / name) << "";
    }
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(name, sizeof name, "Folder %04d", i);
        std::filesystem::create_directory(tmp.path() / name);
    }
    PickRequest r;
    r.patterns = {"*.cue"};
    r.start_path = tmp.path().string();
    open_builtin_picker(nullptr, std::move(r));
    std::vector<PickerEntry> list;
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        builtin_picker_list(g_picker.directory, g_picker.mode, &list);
        benchmark::DoNotOptimize(list.data());
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    if (list.size() != 3000) state.SkipWithError("the listing is not 1,000 folders and 2,000 files");
    state.counters["frame_pct"] = ns / static_cast<double>(state.iterations()) / kFrameNs * 100.0;
    builtin_picker_finish(nullptr);
}
BENCHMARK(BM_ListFiveThousandEntries)->Unit(benchmark::kMillisecond);

} // namespace
