// What the diagnostic rings cost. The demo title headless (compiled code, idle skip on, the
// bundled OpenBIOS) for a fixed number of frames with the parity and device traces armed as
// start-up arms them, against both off, the two runs taking turns in one process: goal
// armed_over_off >= 0.95. Beside it, the cost of one always-on event ring record.
#include <benchmark/benchmark.h>

#include <chrono>

#include "config/game_config.h"
#include "debug/device_trace.h"
#include "debug/event_ring.h"
#include "debug/parity_trace.h"
#include "demo/runner/demo_runner.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 600;

void arm_traces(bool on) {
    static const uint32_t kWatch[6] = {0x801FEB78u, 0x8006D9ACu, 0x800CD3F8u, 0x800CD3FCu, 0x800CD404u, 0x800200F4u};
    parity_trace_config(0xA000E35Cu, 0x800CD3F8u, 136, 0, kWatch, 6);
    parity_trace_reset();
    device_trace_reset();
    parity_trace_arm(on);
    device_trace_arm(on);
}

void BM_DemoTracesArmedAgainstOff(benchmark::State& state) {
    const auto cfg = VAVAdadizV4::load_game_config(fs::path(VDZ_DEMO_DIR) / "game.toml");
    vdz_test::TempDir cards;
    vdz_demo::RunOptions opt;
    opt.disc = cfg.discs.at(0);
    opt.card_dir = cards.path();
    opt.frames = kFrames;
    opt.shard_cache = cfg.out_dir;
    opt.game_id = cfg.id;
    opt.config_hash = VAVAdadizV4::overlay_codegen_config_hash(cfg);
    using Clock = std::chrono::steady_clock;
    double seconds[2] = {0, 0}; // off, armed
    uint64_t parity = 0, device = 0;
    for (auto _ : state) {
        for (int armed = 0; armed < 2; ++armed) {
            arm_traces(armed != 0);
            const auto start = Clock::now();
            const vdz_demo::RunResult r = vdz_demo::run(opt);
            seconds[armed] += std::chrono::duration<double>(Clock::now() - start).count();
            if (!r.failure.empty()) {
                state.SkipWithError(r.failure.c_str());
                return;
            }
        }
        parity += parity_trace_total();
        device += device_trace_total();
    }
    arm_traces(false);
    const double runs = static_cast<double>(state.iterations());
    state.counters["off_frames_per_s"] = kFrames * runs / seconds[0];
    state.counters["armed_frames_per_s"] = kFrames * runs / seconds[1];
    state.counters["armed_over_off"] = seconds[0] / seconds[1];
    state.counters["parity_events_per_run"] = static_cast<double>(parity) / runs;
    state.counters["device_events_per_run"] = static_cast<double>(device) / runs;
}
BENCHMARK(BM_DemoTracesArmedAgainstOff)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EventRingRecord(benchmark::State& state) {
    uint32_t i = 0;
    for (auto _ : state) {
        event_ring_record_aux(1 + (i & 7), static_cast<uint8_t>(i), i);
        ++i;
    }
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EventRingRecord);

} // namespace
