// What the diagnostic rings cost. The demo title headless (compiled code, idle skip on, the
// bundled OpenBIOS) for a fixed number of frames with the parity and device traces armed
// (start-up's six watches, but every thread recorded and no trigger, so nothing is filtered
// out or frozen), against both off, the two runs taking turns in one process: goal
// armed_over_off >= 0.95. Beside it, the cost of one always-on event ring record.
#include <benchmark/benchmark.h>

#include <time.h>

#include "config/game_config.h"
#include "debug/rings/device_trace.h"
#include "debug/rings/event_ring.h"
#include "debug/rings/parity_trace.h"
#include "demo/runner/demo_runner.h"
#include "support/demo_options.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 600;

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void arm_traces(bool on) {
    static const uint32_t kWatch[6] = {0x801FEB78u, 0x8006D9ACu, 0x800CD3F8u, 0x800CD3FCu, 0x800CD404u, 0x800200F4u};
    parity_trace_config(0, 0, 136, 0, kWatch, 6);
    parity_trace_reset();
    device_trace_reset();
    parity_trace_arm(on);
    device_trace_arm(on);
}

void BM_DemoTracesArmedAgainstOff(benchmark::State& state) {
    vdz_test::TempDir cards;
    vdz_demo::RunOptions opt = vdz_test::demo_options_from_game(fs::path(VDZ_DEMO_DIR) / "game.toml");
    opt.card_dir = cards.path();
    opt.frames = kFrames;
    double seconds[2] = {0, 0}; // process CPU time off, armed: other work on the machine counts less
    uint64_t parity = 0, device = 0, turn = 0;
    for (auto _ : state) {
        // Turn about which goes first, so neither gains from a warmer machine.
        for (int k = 0; k < 2; ++k) {
            const int armed = static_cast<int>((k + turn) & 1);
            arm_traces(armed != 0);
            const double start = process_cpu_seconds();
            const vdz_demo::RunResult r = vdz_demo::run(opt);
            seconds[armed] += process_cpu_seconds() - start;
            if (!r.failure.empty()) {
                state.SkipWithError(r.failure.c_str());
                return;
            }
            if (armed) {
                parity += parity_trace_total();
                device += device_trace_total();
            }
        }
        ++turn;
    }
    arm_traces(false);
    const double runs = static_cast<double>(state.iterations());
    state.counters["off_frames_per_cpu_s"] = kFrames * runs / seconds[0];
    state.counters["armed_frames_per_cpu_s"] = kFrames * runs / seconds[1];
    state.counters["armed_over_off"] = seconds[0] / seconds[1];
    state.counters["parity_events_per_run"] = static_cast<double>(parity) / runs;
    state.counters["device_events_per_run"] = static_cast<double>(device) / runs;
}
BENCHMARK(BM_DemoTracesArmedAgainstOff)->Unit(benchmark::kMillisecond)->Iterations(4);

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
