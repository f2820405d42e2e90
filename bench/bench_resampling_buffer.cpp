// The resampling audio buffer at the output path's settings: one 60 Hz frame of SPU output
// (735 frames) pushed and pulled per iteration, 32 taps, 512 phases, stereo.
#include "frontend/audio/resampling_buffer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

std::vector<int16_t> tone(int frames, double rate) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double v = std::sin(2.0 * 3.14159265358979 * 441.0 * i / rate);
        out[i * 2] = static_cast<int16_t>(12000.0 * v);
        out[i * 2 + 1] = static_cast<int16_t>(-9000.0 * v);
    }
    return out;
}

// in_rate 44100 keeps the step at 1 (phase 0); 48000 walks every table row.
void BM_PushPull735(benchmark::State& state) {
    const double in_rate = static_cast<double>(state.range(0));
    const int pushed = static_cast<int>(std::lround(735.0 * in_rate / 44100.0));
    rab_config config;
    rab_config_defaults(&config);
    config.in_rate = in_rate;
    config.out_rate = 44100.0;
    rab_state rab{};
    if (rab_init(&rab, &config) != RAB_OK) {
        state.SkipWithError("rab_init failed");
        return;
    }
    const std::vector<int16_t> input = tone(pushed, in_rate);
    std::vector<int16_t> output(735 * 2);
    // Fill to the target first so every pull filters.
    while (rab_fill_ms(&rab) < config.target_ms + 10.0) rab_push(&rab, input.data(), pushed);

    uint64_t frames = 0;
    for (auto _ : state) {
        rab_push(&rab, input.data(), pushed);
        rab_pull(&rab, output.data(), 735);
        benchmark::DoNotOptimize(output.data());
        frames += 735;
    }
    rab_stats stats;
    rab_get_stats(&rab, &stats);
    if (stats.underruns != 0) state.SkipWithError("the pulls ran dry");
    rab_free(&rab);
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PushPull735)->Arg(44100)->Arg(48000);

} // namespace
