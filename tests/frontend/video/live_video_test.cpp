// Live apply of a video settings record, its restart bits and the save into settings.toml;
// the host look; the first window size without a display.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "config/user_settings.h"
#include "support/temp_dir.h"
#include "video_double.h"

namespace {

using namespace psx::frontend;

// Takes the fields in the order of the struct, so that table rows line up and the one changed
// value stands out.
PsxHostVideoSettings record(int fullscreen, int fg, int renderer, int ir, int scale, int rt, int pt, int ss) {
    return PsxHostVideoSettings{fullscreen, fg, renderer, ir, scale, rt, pt, ss};
}

// The record to compare with the base record, and the bits expected from each comparison function.
struct CompareCase {
    const char* what;
    PsxHostVideoSettings b;
    int live;
    int restart;
    int restart_fixed; // restart bits when the resolution cannot change live
};

// Live bits are 0x01 for fullscreen, 0x40 for frame generation and 0x80 for resolution or
// supersample. Restart bits are 1 for the renderer, 2 for the scale and 4 for either thread. The
// last row joins them all: 0x01 + 0x40 + 0x80 = 0xC1 and 1 + 2 + 4 = 7. When the resolution cannot
// change live, its change also counts as restart bit 2, while the live bits stay the same.
TEST(VideoSettingsComparison, EachFieldHasItsBit) {
    const PsxHostVideoSettings a = record(0, 0, 1, 1080, 5, 0, 0, 1000);
    const CompareCase cases[] = {
        {"same", record(0, 0, 1, 1080, 5, 0, 0, 1000), 0, 0, 0},
        {"fullscreen", record(2, 0, 1, 1080, 5, 0, 0, 1000), 0x01, 0, 0},
        {"frame generation", record(0, 1, 1, 1080, 5, 0, 0, 1000), 0x40, 0, 0},
        {"resolution", record(0, 0, 1, 720, 5, 0, 0, 1000), 0x80, 0, 2},
        {"supersample", record(0, 0, 1, 1080, 5, 0, 0, 1500), 0x80, 0, 2},
        {"renderer", record(0, 0, 2, 1080, 5, 0, 0, 1000), 0, 1, 1},
        {"scale", record(0, 0, 1, 1080, 4, 0, 0, 1000), 0, 2, 2},
        {"render thread", record(0, 0, 1, 1080, 5, 1, 0, 1000), 0, 4, 4},
        {"present thread", record(0, 0, 1, 1080, 5, 0, 1, 1000), 0, 4, 4},
        {"everything", record(1, 1, 0, 720, 3, 1, 1, 2000), 0xC1, 7, 7},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(psx_host_video_live_changes(&a, &c.b), c.live) << c.what;
        EXPECT_EQ(psx_host_video_restart_bits(&a, &c.b), c.restart) << c.what;
        // With a backend that can change live, the answer equals that of the plain function.
        EXPECT_EQ(psx_host_video_restart_bits_backend(&a, &c.b, 1), c.restart) << c.what;
        EXPECT_EQ(psx_host_video_restart_bits_backend(&a, &c.b, 0), c.restart_fixed) << c.what;
    }
    // A missing record on either side counts as no change.
    EXPECT_EQ(psx_host_video_live_changes(nullptr, &a), 0);
    EXPECT_EQ(psx_host_video_restart_bits(&a, nullptr), 0);
    EXPECT_EQ(psx_host_video_restart_bits_backend(nullptr, &a, 0), 0);
}

// Binary mode keeps line endings untranslated, so a comparison of the result is byte for byte.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test a native session on renderer 1 and a settings path in its own folder. The file
// itself is not created, so a test that needs existing content writes it first.
class LiveApply : public ::testing::Test {
  protected:
    void SetUp() override {
        video_test::fresh();
        // Keeps dynamic resolution off, so that a live change prints one line only and sets a
        // fixed scale.
        video_test::fake().ceiling = 0;
        settings_ = dir_.path() / "settings.toml";
        ResolutionConfig res;
        res.renderer = 1;
        resolution_configure(res);
        session_internal_resolution();
        LiveVideoConfig config;
        config.settings_path = settings_;
        live_video_configure(config);
    }
    void TearDown() override { dynamic_resolution_reset(); }

    // Tests take this record and edit one field, so a request differs from the session in that
    // field alone.
    PsxHostVideoSettings current() {
        PsxHostVideoSettings v{};
        psx_video_current(&v);
        return v;
    }

    // As a member, the folder lasts through the test body and TearDown.
    vdz_test::TempDir dir_;
    std::filesystem::path settings_;
};

// The record and the applied values must agree: code 1 is native, and 1000 thousandths means no
// supersampling.
TEST_F(LiveApply, TheCurrentRecordIsTheSession) {
    const PsxHostVideoSettings v = current();
    EXPECT_EQ(v.fullscreen, 0);
    EXPECT_EQ(v.renderer, 1);
    EXPECT_EQ(v.internal_resolution, 1);
    EXPECT_EQ(v.scale, 1);
    EXPECT_EQ(v.supersample, 1000);
    int32_t code = 0;
    uint32_t ss = 0;
    psx_video_resolution_applied(&code, &ss, nullptr, nullptr);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ss, 1000u);
}

TEST_F(LiveApply, ARendererChangeNeedsARestartAndIsSaved) {
    {
        std::ofstream out(settings_);
        // Neither key belongs to the settings record, so they show whether saving merges into the
        // file or replaces it.
        out << "[video]\nbloom = 1.5\n[window]\nwidth = 1600\n";
    }
    PsxHostVideoSettings request = current();
    request.renderer = 0;
    // A renderer change is only saved and reported. The checks after it show that nothing was
    // switched in the running session.
    EXPECT_EQ(psx_video_apply_live(&request), PSX_VIDEO_RESTART_RENDERER);
    EXPECT_TRUE(video_test::fake().live_sets.empty());
    EXPECT_TRUE(video_test::fake().frame_generation.empty());
    EXPECT_EQ(window_mode(), 0);

    const VAVAdadizV4::UserSettings saved = VAVAdadizV4::load_user_settings(settings_);
    EXPECT_FALSE(saved.parse_failed);
    EXPECT_TRUE(saved.has_renderer);
    EXPECT_EQ(saved.renderer, 0);
    // Fullscreen and the render thread did not change, yet both are in the file: the save writes
    // more than the edited field.
    EXPECT_TRUE(saved.has_fullscreen);
    EXPECT_EQ(saved.fullscreen, 0);
    EXPECT_TRUE(saved.has_render_thread);
    EXPECT_FALSE(saved.render_thread);
    // What the player had stays.
    EXPECT_EQ(saved.extra_settings.at("video.bloom"), "1.5");
}

TEST_F(LiveApply, AMissingSettingsFileIsCreated) {
    PsxHostVideoSettings request = current();
    request.renderer = 2;
    EXPECT_EQ(psx_video_apply_live(&request), PSX_VIDEO_RESTART_RENDERER);
    const VAVAdadizV4::UserSettings saved = VAVAdadizV4::load_user_settings(settings_);
    EXPECT_EQ(saved.renderer, 2);
}

TEST_F(LiveApply, ASettingsFileThatDoesNotParseStaysByteIdentical) {
    // The window heading lacks its closing bracket, so the file does not parse. Saving over it
    // would lose the lines the player wrote, so the save is skipped and no .bad copy is made. The
    // restart answer does not depend on the save.
    const std::string broken = "[video]\nrenderer = \"opengl\"\n[window\nfullscreen = 1\nbloom = 1.5\n";
    {
        std::ofstream out(settings_, std::ios::binary);
        out << broken;
    }
    PsxHostVideoSettings request = current();
    request.renderer = 0;
    EXPECT_EQ(psx_video_apply_live(&request), PSX_VIDEO_RESTART_RENDERER);
    EXPECT_EQ(read_file(settings_), broken);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "settings.toml.bad"));
}

TEST_F(LiveApply, ASettingsPathThatIsAFolderIsLeftAlone) {
    // A folder at the settings path makes saving impossible; the restart bit must still be
    // returned.
    std::filesystem::create_directory(settings_);
    PsxHostVideoSettings request = current();
    request.renderer = 0;
    EXPECT_EQ(psx_video_apply_live(&request), PSX_VIDEO_RESTART_RENDERER);
    EXPECT_TRUE(std::filesystem::is_directory(settings_));
}

TEST_F(LiveApply, NetplayKeepsTheResolution) {
    video_test::fake().netplay = true;
    PsxHostVideoSettings request = current();
    request.internal_resolution = 1080;
    const int bits = psx_video_apply_live(&request);
    EXPECT_EQ(bits & PSX_VIDEO_RESTART_NETPLAY, PSX_VIDEO_RESTART_NETPLAY);
    // The scale bit may come with the netplay bit but is not required; no other bit is allowed.
    EXPECT_EQ(bits & ~(PSX_VIDEO_RESTART_NETPLAY | PSX_VIDEO_RESTART_SCALE), 0);
    EXPECT_TRUE(video_test::fake().live_sets.empty());
    // The refused request must leave no trace in the session, so both the code and the scale stay
    // native.
    EXPECT_EQ(session_resolution_code(), 1);
    EXPECT_EQ(internal_scale(), 1);
}

TEST_F(LiveApply, NetplayAloneAddsNothingToAWindowChange) {
    video_test::fake().netplay = true;
    PsxHostVideoSettings request = current();
    // The netplay bit belongs to a held-back resolution change. Playing over the network does not
    // set it for other fields.
    request.fullscreen = 1; // no window: the switch fails, nothing else is asked
    EXPECT_EQ(psx_video_apply_live(&request), 0);
    EXPECT_EQ(window_mode(), 0);
}

TEST_F(LiveApply, AResolutionChangeAppliesLive) {
    PsxHostVideoSettings request = current();
    request.internal_resolution = 720;
    testing::internal::CaptureStdout();
    EXPECT_EQ(psx_video_apply_live(&request), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vavadadiz: internal scale 3x (live)\n");
    EXPECT_EQ(internal_scale(), 3);
    EXPECT_EQ(current().internal_resolution, 720);
    // The comparison treats a different scale as a restart. Because this field keeps its start
    // value after a live change to 3x, a later request built from the current record does not ask
    // for a restart.
    EXPECT_EQ(current().scale, 1); // the start record's
}

TEST_F(LiveApply, AResolutionChangeOnSoftwareNeedsARestart) {
    // The backend is changed after the session was set up, so the ability to change live is looked
    // up when the request is applied.
    video_test::fake().backend = 0;
    PsxHostVideoSettings request = current();
    request.internal_resolution = 720;
    testing::internal::CaptureStdout();
    EXPECT_EQ(psx_video_apply_live(&request), PSX_VIDEO_RESTART_SCALE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "vavadadiz: internal resolution change needs a relaunch (live change unavailable)\n");
}

TEST_F(LiveApply, FrameGenerationSwitchesOnOpenGlOnly) {
    PsxHostVideoSettings request = current();
    request.frame_generation = 1;
    EXPECT_EQ(psx_video_apply_live(&request), 0);
    EXPECT_EQ(video_test::fake().frame_generation, std::vector<int>{1});
    EXPECT_EQ(current().frame_generation, 1);

    video_test::fake().backend = 0;
    request.frame_generation = 0;
    EXPECT_EQ(psx_video_apply_live(&request), 0);
    // Still the single entry from before: on this backend the switch is not called, and no restart
    // is asked for either.
    EXPECT_EQ(video_test::fake().frame_generation, std::vector<int>{1});
}

TEST_F(LiveApply, NullRecordsDoNothing) {
    EXPECT_EQ(psx_video_apply_live(nullptr), 0);
    psx_video_current(nullptr);
}

TEST(WindowMode, ANullWindowOrAnUnknownModeFails) {
    video_test::fresh();
    EXPECT_EQ(psx_window_fullscreen_set(nullptr, 1), -1);
    EXPECT_EQ(psx_window_fullscreen_set(nullptr, 3), -1);
    // A failed switch must not change the stored mode.
    EXPECT_EQ(window_mode(), 0);
}

// Configures a look that differs from plain defaults, so that a kept value can be told from one
// that was reset.
class HostLookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        video_test::fresh();
        LiveVideoConfig config;
        config.look.scanlines = true;
        config.look.scanline_strength_pct = 40;
        config.look.screen_model = 1;
        config.look.texture_filter = 1;
        live_video_configure(config);
    }
};

TEST_F(HostLookTest, ACrtRequestWithScanlinesMinusOneKeepsTheConfiguredOnes) {
    auto& r = video_test::fake().requests;
    r.crt_present = 1;
    r.crt_screen_model = 2;
    // -1 means that the request has no opinion on scanlines. The configured strength then stays
    // too: the requested 90 is ignored and 40 percent remains as 0.40. The screen model is still
    // taken from the request.
    r.crt_scanlines = -1;
    r.crt_scanline_strength = 90;
    testing::internal::CaptureStdout();
    session_host_look();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vavadadiz: host enhancements: CRT Filter\n");
    EXPECT_EQ(host_look().screen_model, 2);
    EXPECT_TRUE(host_look().scanlines);
    EXPECT_FLOAT_EQ(host_look().scanline_strength, 0.40f);
}

TEST_F(HostLookTest, ACrtRequestWithScanlinesZeroSwitchesThemOff) {
    auto& r = video_test::fake().requests;
    r.crt_present = 1;
    // Unlike -1, a 0 is a definite off. The configured screen model stays.
    r.crt_scanlines = 0;
    testing::internal::CaptureStdout();
    session_host_look();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(host_look().scanlines);
    EXPECT_EQ(host_look().screen_model, 1);
}

TEST_F(HostLookTest, NoRequestsLogNothingAndKeepRewindDefaults) {
    testing::internal::CaptureStdout();
    session_host_look();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(host_look().rewind);
    // The configuration gives no rewind values, so depth 50 and interval 15 are the built-in ones;
    // the texture filter does come from the configuration.
    EXPECT_EQ(host_look().rewind_depth, 50);
    EXPECT_EQ(host_look().rewind_interval, 15);
    EXPECT_EQ(host_look().texture_filter, 1);
}

TEST_F(HostLookTest, AllFourRequestsAreNamed) {
    auto& r = video_test::fake().requests;
    // Names are printed in a fixed order with one space between them. The audio request shows up
    // in the look as spu_float_shadow.
    r.crt_present = r.image_present = r.audio_present = r.rewind_present = 1;
    r.rewind_depth = 20;
    r.rewind_interval = 5;
    testing::internal::CaptureStdout();
    session_host_look();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "vavadadiz: host enhancements: CRT Filter Image Filtering Enhanced Audio Rewind\n");
    EXPECT_TRUE(host_look().spu_float_shadow);
    EXPECT_EQ(host_look().rewind_depth, 20);
}

TEST_F(HostLookTest, ALiveStrengthOutOfRangeKeepsThePreviousOne) {
    // Sets the strength to the configured 0.40 first, which gives the rejected value something to
    // fall back to.
    session_host_look();
    auto& r = video_test::fake().requests;
    r.crt_present = 1;
    r.crt_scanlines = 1;
    // 250 is no valid percentage. Only the strength is refused; the rest of the request still
    // applies.
    r.crt_scanline_strength = 250;
    EXPECT_EQ(host_look_apply_live(), 1);
    EXPECT_TRUE(host_look().scanlines);
    EXPECT_FLOAT_EQ(host_look().scanline_strength, 0.40f);
    r.crt_scanline_strength = 75;
    host_look_apply_live();
    EXPECT_FLOAT_EQ(host_look().scanline_strength, 0.75f);
}

// The smallest width is the one that 480 lines need, and the height is then worked out from the
// width. At 16:9 that is 480 x 16 / 9 = 853 after truncation, then 853 x 9 / 16 = 479, one line
// short of 480. At 4:3 a width of 500 is raised to 640, while 800 is kept and gives 600.
TEST(WindowAspect, WithoutADisplayTheSizeComesFrom480Lines) {
    struct Case {
        int width, aw, ah, out_w, out_h;
    };
    const Case cases[] = {{0, 4, 3, 640, 480}, {0, 16, 9, 853, 479}, {500, 4, 3, 640, 480}, {800, 4, 3, 800, 600}};
    for (const Case& c : cases) {
        // The height is purely a result; -1 would show if it were left unwritten.
        int w = c.width, h = -1;
        clamp_window_aspect(&w, &h, c.aw, c.ah);
        EXPECT_EQ(w, c.out_w) << c.aw << ":" << c.ah;
        EXPECT_EQ(h, c.out_h) << c.aw << ":" << c.ah;
    }
}

} // namespace
