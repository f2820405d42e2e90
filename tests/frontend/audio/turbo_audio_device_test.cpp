// The sound of an FMV skip and of the sink on a real SDL device: the disk driver writes what the device
// plays to a file (SDL_DISKAUDIODELAY=0). The device stays paused while the frames run and
// is resumed afterwards, so the file holds the queued frames in order after some silent
// periods. Legacy mode queues exactly what the host frame hands over, so every sample can
// be checked. The child process sees the driver's environment from its first SDL call.
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio_test_support.h"
#include "frontend/audio/host_volume.h"
#include "frontend/frame/frame_steps.h"
#include "frontend/frame/frame_pacing.h"
#include "frontend/input/hotkeys/hotkeys.h"
#include "frontend/frame/load_acceleration.h"
#include "frontend/session/mod_presentation.h"
#include "frontend/frame/turbo_audio_sink.h"
#include "platform/platform_audio.h"
#include "machine/core/env_switches.h"
#include "machine/seams/frontend.h"
#include "support/temp_dir.h"

namespace {

using namespace psx::frontend;
using namespace audio_test;

constexpr double kAmplitude = 8000.0;

// What the SPU renders as its k-th frame: 441 Hz from its peak, the right channel at half.
int16_t tone(uint64_t k) {
    return static_cast<int16_t>(std::lround(kAmplitude * std::cos(2.0 * M_PI * 441.0 * double(k) / 44100.0)));
}

struct Movie {
    uint32_t decodes = 0;
    int xa = 1;
    int boot_turbo = 0;
};
Movie g_movie;

void install_movie_doubles() {
    auto& n = load_acceleration_neighbours();
    n.mdec_decode_count = [] { return g_movie.decodes; };
    n.cd_xa_stream_active = [] { return g_movie.xa; };
    n.netplay_active = [] { return 0; };
    n.game_started = [] { return 1; };
    n.boot_turbo_active = [] { return g_movie.boot_turbo; };
    n.fast_forward_wanted = [] { return false; };
}

void host_frame_step(uint32_t guest_frames) {
    audio_test::advance_frames(guest_frames);
    ++s_frame_count;
    load_acceleration_and_audio_sink();
}

class TurboAudioChild : public ::testing::Test {
  protected:
    void SetUp() override {
        audio_test::fresh_machine();
        mod_presentation_reset();
        load_acceleration_reset();
        hotkeys_reset();
        frame_pacing_reset();
        g_movie = Movie{};
        install_movie_doubles();
        s_frame_count = 0;
    }
    void TearDown() override {
        load_acceleration_reset();
        mod_presentation_reset();
        audio_test::release_machine();
    }
};

// The movie starts while a fade-in is half done (882 of 1764 frames left) and 1764 frames
// are already rendered. Its first frame plays them fading from half amplitude to silence;
// the skip lasts the decode frame and 3 more, the sound stays off 8 frames more, and the
// 13th frame plays the newest 2048 rendered frames rising from 0 over 1764 frames.
TEST_F(TurboAudioChild, DISABLED_LegacySkipFadesOutFromHalfAndBackInFromZero) {
    audio_test::frame_source() = [](uint64_t k, int16_t* l, int16_t* r) {
        *l = tone(k);
        *r = static_cast<int16_t>(tone(k) / 2);
    };
    audio_output_start(AudioStartOptions{});
    const uint32_t id = audio_stream_id();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(audio_legacy_mode());
    ASSERT_EQ(psx_mod_set_auto_skip_fmv(1), 1);
    psx_sdl_audio_set_paused(id, 1);

    audio_set_fade_in_frames(882);
    g_movie.decodes = 1;
    host_frame_step(1764);
    ASSERT_TRUE(turbo_frame().fmv_skip);
    ASSERT_EQ(psx_sdl_audio_queued_size(), 1764u * 4);
    for (int f = 2; f <= 12; ++f) host_frame_step(735);
    EXPECT_FALSE(turbo_frame().fmv_skip);
    EXPECT_EQ(audio_host_mode(), kAudioMuted);
    EXPECT_EQ(psx_sdl_audio_queued_size(), 1764u * 4) << "nothing while muted";
    host_frame_step(735); // frame 13: 12 x 735 rendered at once, the newest 2048 played
    EXPECT_EQ(audio_host_mode(), kAudioNormal);
    host_frame_step(735);
    ASSERT_EQ(psx_sdl_audio_queued_size(), (1764u + 2048u + 735u) * 4);

    psx_sdl_audio_set_paused(id, 0);
    ASSERT_TRUE(device_reaches([] { return psx_sdl_audio_queued_size() == 0; }));
    audio_output_stop();

    const Played p = read_played();
    const size_t first = first_sounding(p);
    EXPECT_EQ(first % kPeriodFrames, 0u) << "the queue starts a device period";
    ASSERT_LE(first + 1764 + 2048 + 735, p.frames());
    // Truncation toward zero keeps every sample within one step of the exact product.
    auto near = [](int16_t got, double want) { return std::abs(got - want) < 1.0 + 1e-9; };
    for (size_t j = 0; j < 1764; ++j) {
        const double gain = 0.5 * double(1763 - j) / 1763.0;
        ASSERT_TRUE(near(p.left[first + j], tone(j) * gain)) << "fade-out frame " << j << ": " << p.left[first + j];
        ASSERT_TRUE(near(p.right[first + j], int16_t(tone(j) / 2) * gain)) << "fade-out frame " << j;
    }
    EXPECT_EQ(p.left[first + 1763], 0) << "the fade-out ends in silence";
    const size_t back = first + 1764;
    for (size_t m = 0; m < 2048 + 735; ++m) {
        const uint64_t k = 1764 + 12 * 735 - 2048 + m; // the newest 2048 of the 13th frame's render
        const double gain = m < 1764 ? double(m) / 1764.0 : 1.0;
        ASSERT_TRUE(near(p.left[back + m], tone(k) * gain)) << "fade-in frame " << m << ": " << p.left[back + m];
        ASSERT_TRUE(near(p.right[back + m], int16_t(tone(k) / 2) * gain)) << "fade-in frame " << m;
    }
    EXPECT_EQ(p.left[back], 0) << "the fade-in starts from silence";
    for (size_t i = back + 2048 + 735; i < p.frames(); ++i) ASSERT_EQ(p.left[i], 0) << "silence after the queue";
}

// The host volume scales the fade-out's start; a fade-in already over leaves it whole.
TEST_F(TurboAudioChild, DISABLED_LegacySkipFadeOutStartsAtTheHostVolume) {
    audio_test::frame_source() = [](uint64_t, int16_t* l, int16_t* r) {
        *l = 10000;
        *r = -10000;
    };
    audio_output_start(AudioStartOptions{});
    const uint32_t id = audio_stream_id();
    ASSERT_NE(id, 0u);
    ASSERT_EQ(psx_mod_set_auto_skip_fmv(1), 1);
    psx_sdl_audio_set_paused(id, 1);
    host_volume_adjust(-40); // 60 %
    g_movie.decodes = 1;
    host_frame_step(101);
    ASSERT_EQ(psx_sdl_audio_queued_size(), 101u * 4);
    psx_sdl_audio_set_paused(id, 0);
    ASSERT_TRUE(device_reaches([] { return psx_sdl_audio_queued_size() == 0; }));
    audio_output_stop();

    const Played p = read_played();
    const size_t first = first_sounding(p);
    ASSERT_LE(first + 101, p.frames());
    // 10000 x 0.6 x (100 - j) / 100, exact in whole numbers.
    for (size_t j = 0; j < 101; ++j) {
        ASSERT_EQ(p.left[first + j], 60 * (100 - int(j))) << j;
        ASSERT_EQ(p.right[first + j], -60 * (100 - int(j))) << j;
    }
}

// The BIOS boot turbo runs the guest fast with the title's sink on: five frames of sound
// are discarded, and when it ends the sound comes back rising from 0 over 1764 frames.
TEST_F(TurboAudioChild, DISABLED_LegacySoundFadesInAfterTheSink) {
    audio_test::frame_source() = [](uint64_t k, int16_t* l, int16_t* r) {
        *l = tone(k);
        *r = static_cast<int16_t>(tone(k) / 2);
    };
    audio_output_start(AudioStartOptions{});
    const uint32_t id = audio_stream_id();
    ASSERT_NE(id, 0u);
    psx_sdl_audio_set_paused(id, 1);
    g_turbo_audio_sink_enabled = 1;
    g_movie.boot_turbo = 1;
    for (int f = 1; f <= 5; ++f) host_frame_step(735);
    EXPECT_EQ(audio_host_mode(), kAudioSinking);
    EXPECT_EQ(g_turbo_audio_sink_frames, 5u * 735);
    EXPECT_EQ(psx_sdl_audio_queued_size(), 0u);
    g_movie.boot_turbo = 0;
    for (int f = 6; f <= 8; ++f) host_frame_step(735);
    EXPECT_EQ(audio_host_mode(), kAudioNormal);
    ASSERT_EQ(psx_sdl_audio_queued_size(), 3u * 735 * 4);

    psx_sdl_audio_set_paused(id, 0);
    ASSERT_TRUE(device_reaches([] { return psx_sdl_audio_queued_size() == 0; }));
    audio_output_stop();

    const Played p = read_played();
    // The fade-in starts silent, so the queue is found by the device period it starts.
    const size_t first = first_sounding(p) / kPeriodFrames * kPeriodFrames;
    ASSERT_LE(first + 3 * 735, p.frames());
    auto near = [](int16_t got, double want) { return std::abs(got - want) < 1.0 + 1e-9; };
    for (size_t m = 0; m < 3 * 735; ++m) {
        const uint64_t k = 5 * 735 + m; // what the sink discarded comes first
        const double gain = m < 1764 ? double(m) / 1764.0 : 1.0;
        ASSERT_TRUE(near(p.left[first + m], tone(k) * gain)) << "frame " << m << ": " << p.left[first + m];
        ASSERT_TRUE(near(p.right[first + m], int16_t(tone(k) / 2) * gain)) << "frame " << m;
    }
}

std::vector<std::string> disk_env(const vdz_test::TempDir& dir) {
    return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir / "played.raw").string(), "SDL_DISKAUDIODELAY=0",
            "VAVADADIZ_AUDIO_LEGACY=1"};
}

TEST(TurboAudioDevice, AFadeOutFromHalfAndAFadeInFromZeroThroughTheDiskDevice) {
    vdz_test::TempDir dir;
    const auto child = audio_test::run_child_test(
        "TurboAudioChild.DISABLED_LegacySkipFadesOutFromHalfAndBackInFromZero", disk_env(dir));
    EXPECT_EQ(child.exit_status, 0) << child.out << child.err;
}

TEST(TurboAudioDevice, SoundFadesInAfterTheSinkThroughTheDiskDevice) {
    vdz_test::TempDir dir;
    const auto child =
        audio_test::run_child_test("TurboAudioChild.DISABLED_LegacySoundFadesInAfterTheSink", disk_env(dir));
    EXPECT_EQ(child.exit_status, 0) << child.out << child.err;
}

TEST(TurboAudioDevice, TheFadeOutStartsAtTheHostVolume) {
    vdz_test::TempDir dir;
    const auto child =
        audio_test::run_child_test("TurboAudioChild.DISABLED_LegacySkipFadeOutStartsAtTheHostVolume", disk_env(dir));
    EXPECT_EQ(child.exit_status, 0) << child.out << child.err;
}

} // namespace
