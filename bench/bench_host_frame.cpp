// The host frame of a headless session: frames per second through the frame body and
// through the whole VBlank callback, and how many times the guest's 59.94 Hz that is
// ("times_realtime"). Goal: at least 2,000 times real time.
#include <benchmark/benchmark.h>

#include "frontend/frame/host_frame.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_records.h"
#include "startup/session_values.h"

namespace {

constexpr double kGuestHz = 59.94;

void headless_session() {
    psx::startup::session_values_reset();
    psx::startup::session_values().headless = true;
    psx::frontend::host_frame_reset();
    psx::frontend::present_records_reset();
    psx::frontend::present_cadence_reset();
}

void set_rate_counters(benchmark::State& state) {
    const auto frames = static_cast<double>(state.iterations());
    state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["times_realtime"] = benchmark::Counter(frames / kGuestHz, benchmark::Counter::kIsRate);
}

void BM_HeadlessFrameBody(benchmark::State& state) {
    headless_session();
    for (auto _ : state) benchmark::DoNotOptimize(psx::frontend::sdl_vblank_present_body());
    set_rate_counters(state);
}
BENCHMARK(BM_HeadlessFrameBody);

void BM_HeadlessVblankCallback(benchmark::State& state) {
    headless_session();
    for (auto _ : state) sdl_vblank_present();
    set_rate_counters(state);
}
BENCHMARK(BM_HeadlessVblankCallback);

} // namespace
