// The whole path on a real SDL device: the disk driver writes what the device plays to a
// file (SDL_DISKAUDIODELAY=0: no waiting). Each case runs in a child process, which sees
// the driver's environment from its first SDL call and the legacy switch from its first read.
// The disk driver keeps writing silence while the device is paused, so what was played
// starts at a device period boundary after some silent periods.
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio_test_support.h"
#include "frontend/frame/host_frame.h"
#include "platform/platform_audio.h"
#include "machine/core/env_switches.h"
#include "startup/session_values.h"
#include "support/temp_dir.h"

namespace {

using namespace psx::frontend;
using namespace audio_test;

constexpr double kAmplitude = 8000.0;

// The tone the drive hands the SPU: 441 Hz, starting at its peak so the first frame sounds.
int16_t tone(uint32_t k) {
    return static_cast<int16_t>(std::lround(kAmplitude * std::cos(2.0 * M_PI * 441.0 * k / 44100.0)));
}

// The SPU's documented volume stages for CD audio: the CD volume, then the main volume
// (register 0x3FFF is 0x7FFE), each a 15-bit fixed-point multiply.
int16_t through_spu(int16_t x) {
    const int32_t cd = (int32_t{x} * 0x7FFF) >> 15;
    return static_cast<int16_t>((cd * 0x7FFE) >> 15);
}

void spu_w(uint32_t off, uint16_t v) { spu_write(0x1F801C00u + off, v); }

// The SPU mixes CD audio at full CD volume: left the tone, right half of it.
void play_cd_tone(uint32_t frames) {
    std::vector<int16_t> in(2 * size_t{frames});
    for (uint32_t k = 0; k < frames; ++k) {
        in[2 * k] = tone(k);
        in[2 * k + 1] = static_cast<int16_t>(tone(k) / 2);
    }
    spu_cd_audio_push(in.data(), static_cast<int32_t>(frames));
    spu_w(0x180, 0x3FFF);
    spu_w(0x182, 0x3FFF);
    spu_w(0x1B0, 0x7FFF);
    spu_w(0x1B2, 0x7FFF);
    spu_w(0x1AA, 0xC001); // enabled, unmuted, CD audio on
}

// 200 ms as the host frame delivers it: 12 pumps of one 60 Hz frame each.
void pump_200ms() {
    for (int i = 0; i < 12; ++i) {
        audio_test::advance_frames(735);
        sdl_audio_pump(false);
    }
}

uint64_t out_underruns() {
    uint64_t underruns = 0;
    psx_audio_out_stats(nullptr, nullptr, &underruns, nullptr, nullptr, nullptr, nullptr);
    return underruns;
}

class AudioDeviceChild : public ::testing::Test {
  protected:
    void SetUp() override { audio_test::fresh_machine(); }
    void TearDown() override { audio_test::release_machine(); }
};

TEST_F(AudioDeviceChild, DISABLED_PullModePlaysTheToneWithFadesAndCountsTheUnderruns) {
    play_cd_tone(12000);
    audio_output_start(AudioStartOptions{});
    const uint32_t id = audio_stream_id();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(audio_resampler_ready());
    psx_sdl_audio_set_paused(id, 1);
    pump_200ms();
    psx_sdl_audio_set_paused(id, 0);
    // Until the pushed audio has run out and the fade-out is over.
    ASSERT_TRUE(device_reaches([] { return out_underruns() >= 400; }));
    psx_sdl_audio_close(); // no callback runs after this; the file is complete
    const uint64_t underruns = out_underruns();
    audio_output_stop();

    const Played p = read_played();
    const size_t first = first_sounding(p);
    ASSERT_LT(first + 133 + underruns, p.frames());
    const size_t dry = p.frames() - underruns; // every frame from here on was an underrun
    const double a = kAmplitude * 1.01;        // the filter's ripple stays well inside 1 %

    // The fade-in: the gain climbs by 1 / 132.3 per frame from the first sounding frame.
    for (size_t m = 0; m < 132; ++m) {
        const double bound = a * (m + 2) / 132.3 + 2;
        ASSERT_LE(std::abs(p.left[first + m]), bound) << "fade-in frame " << m;
    }
    int32_t peak = 0;
    for (size_t i = first + 133; i < first + 233; ++i) peak = std::max<int32_t>(peak, std::abs(p.left[i]));
    EXPECT_GE(peak, kAmplitude * 0.98) << "full level from the 133rd frame";

    // 441 Hz between the fades, from the left channel's rising zero crossings.
    std::vector<double> rising;
    for (size_t i = first + 134; i < dry; ++i) {
        if (p.left[i - 1] < 0 && p.left[i] >= 0)
            rising.push_back(static_cast<double>(i - 1) + p.left[i - 1] / double(p.left[i - 1] - p.left[i]));
    }
    ASSERT_GE(rising.size(), 50u);
    const double hz = (rising.size() - 1) / ((rising.back() - rising.front()) / 44100.0);
    EXPECT_NEAR(hz, 441.0, 4.41);
    EXPECT_GE(dry - first, 8000u) << "most of the 200 ms pumped were played";

    // The fade-out: the last frame held at falling gain, silent from the 133rd missing frame.
    const int32_t held = std::abs(p.left[dry - 1]);
    for (size_t m = 0; m < 132; ++m) {
        const double bound = (held + 1) * (1.0 - (m + 1) / 132.3) + 1;
        ASSERT_LE(std::abs(p.left[dry + m]), bound) << "fade-out frame " << m;
    }
    for (size_t i = dry + 132; i < p.frames(); ++i) {
        ASSERT_EQ(p.left[i], 0) << i;
        ASSERT_EQ(p.right[i], 0) << i;
    }
}

TEST_F(AudioDeviceChild, DISABLED_LegacyModePlaysExactlyThePumpedSamples) {
    play_cd_tone(12000);
    audio_output_start(AudioStartOptions{});
    const uint32_t id = audio_stream_id();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(audio_legacy_mode());
    psx_sdl_audio_set_paused(id, 1);
    pump_200ms();
    ASSERT_EQ(psx_sdl_audio_queued_size(), 8820u * 4);
    psx_sdl_audio_set_paused(id, 0);
    ASSERT_TRUE(device_reaches([] { return psx_sdl_audio_queued_size() == 0; }));
    audio_output_stop();

    const Played p = read_played();
    const size_t first = first_sounding(p);
    EXPECT_EQ(first % kPeriodFrames, 0u) << "the queue starts a device period";
    ASSERT_LE(first + 8820, p.frames());
    for (uint32_t k = 0; k < 8820; ++k) {
        ASSERT_EQ(p.left[first + k], through_spu(tone(k))) << "frame " << k;
        ASSERT_EQ(p.right[first + k], through_spu(static_cast<int16_t>(tone(k) / 2))) << "frame " << k;
    }
    for (size_t i = first + 8820; i < p.frames(); ++i) ASSERT_EQ(p.left[i], 0) << "silence after the queue";
}

int32_t route_markers_complete() { return 7; }

// A route's end while the device's thread is inside the callback: the exit must stop the
// stream before static destruction takes the buffer and the queue away under it.
TEST_F(AudioDeviceChild, DISABLED_ARouteEndsTheProcessWhileTheDevicePlays) {
    play_cd_tone(12000);
    audio_output_start(AudioStartOptions{});
    ASSERT_NE(audio_stream_id(), 0u);
    pump_200ms();
    const rab_state& rab = audio_output_buffer();
    ASSERT_TRUE(device_reaches([&] { return rab.underruns.load() >= 200; })); // the callback runs and runs
    psx::startup::session_values_reset();
    psx::startup::session_values().headless = true;
    host_frame_reset();
    frame_neighbours().route_boundary = route_markers_complete;
    // Runs inside exit(), before static destruction: by then the stream must be closed.
    std::atexit([] {
        if (audio_stream_id() != 0) std::_Exit(70);
    });
    sdl_vblank_present_body();
    std::_Exit(99); // not reached
}

std::vector<std::string> disk_env(const vdz_test::TempDir& dir, bool legacy) {
    std::vector<std::string> env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir / "played.raw").string(),
                                    "SDL_DISKAUDIODELAY=0"};
    env.push_back(legacy ? "VAVADADIZ_AUDIO_LEGACY=1" : "VAVADADIZ_AUDIO_LEGACY=0");
    return env;
}

TEST(AudioDevice, PullModeThroughTheDiskDevice) {
    vdz_test::TempDir dir;
    const auto child = audio_test::run_child_test(
        "AudioDeviceChild.DISABLED_PullModePlaysTheToneWithFadesAndCountsTheUnderruns", disk_env(dir, false));
    EXPECT_EQ(child.exit_status, 0) << child.out << child.err;
}

TEST(AudioDevice, LegacyModeThroughTheDiskDevice) {
    vdz_test::TempDir dir;
    const auto child = audio_test::run_child_test("AudioDeviceChild.DISABLED_LegacyModePlaysExactlyThePumpedSamples",
                                                  disk_env(dir, true));
    EXPECT_EQ(child.exit_status, 0) << child.out << child.err;
}

TEST(AudioDevice, ARouteEndWhileTheDevicePlaysExitsWithTheRoutesCodeEveryTime) {
    for (int run = 0; run < 12; ++run) {
        vdz_test::TempDir dir;
        const auto child = audio_test::run_child_test(
            "AudioDeviceChild.DISABLED_ARouteEndsTheProcessWhileTheDevicePlays", disk_env(dir, false));
        ASSERT_EQ(child.exit_status, 7) << "run " << run << " (70: the stream was still open in exit)\n"
                                        << child.out << child.err;
    }
}

} // namespace
