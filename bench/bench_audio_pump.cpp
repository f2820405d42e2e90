// The audio pump at its largest: 2048 frames from a filled SPU output ring, each pump with
// a fresh 1764-frame fade-in and the host volume at 50 %, pushed into the resampling buffer
// of a paused stream on SDL's dummy driver (pull mode). Filling the ring (the SPU's own
// rendering) is kept out of the timing. "realtime_x" is frames pumped per second over 44,100.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "devices/spu/spu.h"
#include "frontend/audio/audio_output.h"
#include "frontend/audio/host_volume.h"
#include "platform/platform_audio.h"
#include "machine/clock/guest_clock.h"

namespace {

constexpr uint32_t kPumpFrames = 2048;

void spu_w(uint32_t off, uint16_t v) { spu_write(0x1F801C00u + off, v); }

std::vector<int16_t> cd_tone(uint32_t frames) {
    std::vector<int16_t> out(2 * size_t{frames});
    for (uint32_t k = 0; k < frames; ++k) {
        const double v = std::sin(2.0 * 3.14159265358979 * 441.0 * k / 44100.0);
        out[2 * k] = static_cast<int16_t>(12000.0 * v);
        out[2 * k + 1] = static_cast<int16_t>(-9000.0 * v);
    }
    return out;
}

void BM_AudioPump2048(benchmark::State& state) {
    using namespace psx::frontend;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("VAVADADIZ_AUDIO_LEGACY");
    audio_output_reset_for_tests();
    psx_cycles_reset_for_boot();
    psx_cycle_count = 0;
    spu_init();
    spu_w(0x180, 0x3FFF);
    spu_w(0x182, 0x3FFF);
    spu_w(0x1B0, 0x7FFF);
    spu_w(0x1B2, 0x7FFF);
    spu_w(0x1AA, 0xC001);
    audio_output_start(AudioStartOptions{});
    if (!audio_resampler_ready()) {
        state.SkipWithError("no stream on the dummy driver");
        return;
    }
    psx_sdl_audio_set_paused(audio_stream_id(), 1);
    host_volume_adjust(-50);
    const std::vector<int16_t> tone = cd_tone(kPumpFrames);

    uint64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        spu_cd_audio_push(tone.data(), kPumpFrames);
        psx_cycle_count += uint64_t{kPumpFrames} * 768;
        spu_catch_up();
        audio_set_fade_in_frames(kAudioFadeInFrames);
        state.ResumeTiming();
        sdl_audio_pump(false);
        frames += kPumpFrames;
    }
    const uint64_t pushed = audio_output_buffer().frames_pushed.load();
    if (pushed < frames) state.SkipWithError("the pumps delivered less than they were given");
    audio_output_reset_for_tests();
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AudioPump2048);

} // namespace
