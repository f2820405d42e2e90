// The demo title headless from its cue, booted by OpenBIOS: emulated frames per host
// second and the ratio to the console's 60 Hz, with idle skip on; the title's code
// compiled (native) or interpreted, and native with idle skip off for comparison.
#include <benchmark/benchmark.h>

#include "config/game_config.h"
#include "demo/runner/demo_runner.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 180;

void BM_Demo(benchmark::State& state, bool native, bool idle_skip) {
    const auto cfg = VAVAdadizV4::load_game_config(fs::path(VDZ_DEMO_DIR) / "game.toml");
    vdz_test::TempDir cards;
    vdz_demo::RunOptions opt;
    opt.disc = cfg.discs.at(0);
    opt.card_dir = cards.path();
    opt.frames = kFrames;
    opt.idle_skip = idle_skip;
    if (native) {
        opt.shard_cache = cfg.out_dir;
        opt.game_id = cfg.id;
        opt.config_hash = VAVAdadizV4::overlay_codegen_config_hash(cfg);
    }
    int64_t frames = 0;
    for (auto _ : state) {
        const vdz_demo::RunResult r = vdz_demo::run(opt);
        if (!r.failure.empty()) {
            state.SkipWithError(r.failure.c_str());
            return;
        }
        frames += r.frames;
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["times_60hz"] = benchmark::Counter(double(frames) / 60.0, benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_Demo, native_idle_skip, true, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Demo, interpreted_idle_skip, false, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Demo, native_no_idle_skip, true, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
