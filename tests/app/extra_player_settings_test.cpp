// The player's extra settings applied over the host options and the caller's two values.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/handover/extra_player_settings.h"
#include "app/settings/host_options.h"
#include "render_gl/context/gl_renderer_settings.h"

namespace {

using VAVAdadizV4::HostOptions;
using VAVAdadizV4::UserSettings;

// Gathers everything one call can write to, so a test reads the result from a single value. The
// defaults of false and 100 stand for the caller's own values, which must survive a text that is
// turned down.
struct Applied {
    HostOptions options;
    bool keep_intro = false;
    int audio_buffer_ms = 100;
};

// Runs one setting from a fresh UserSettings, so no other id can affect the result. The start
// record is taken by value, and Applied a{start} leaves the other two members at their defaults.
Applied apply(const std::string& id, const std::string& text, HostOptions start = {}) {
    UserSettings s;
    s.extra_settings[id] = text;
    Applied a{start};
    psx::app::apply_extra_player_settings(s, a.keep_intro, a.audio_buffer_ms, a.options);
    return a;
}

TEST(ExtraPlayerSettings, TheProcessRecordStartsAtTheDocumentedValues) {
    psx::app::host_options_reset();
    const HostOptions& o = psx::app::host_options();
    EXPECT_EQ(o.supersample_milli, 1000);
    // Supersampling is stored in thousandths, so 1000 is a factor of 1 and the text 1.25 becomes
    // 1250.
    EXPECT_EQ(o.supersample_request_milli, 1000);
    EXPECT_FLOAT_EQ(o.pgxp_tolerance, 0.5f);
    // A value and its set flag are separate: 0.5 with a flag of 0 is the default, while a player's
    // text that is accepted turns the flag to 1 as well.
    EXPECT_EQ(o.pgxp_tolerance_set, 0);
    EXPECT_EQ(o.pgxp_position_fallback, 1);
    EXPECT_EQ(o.fmv_crop_to_picture, 1);
    EXPECT_EQ(o.dithering, 1);
    EXPECT_FLOAT_EQ(o.pgxp_depth_threshold, 4096.0f);
    EXPECT_EQ(o.dynres_min, 720);
    EXPECT_EQ(o.select_shortcuts_allowed, 1);
    EXPECT_FALSE(o.geometry_correction_set);
    EXPECT_TRUE(o.mouse_capture);
}

// The settings record does hold entries here, but neither may have an effect: one id belongs to
// another step and the other is unknown, and such ids are passed over without an error.
TEST(ExtraPlayerSettings, AnEmptyRecordChangesNothing) {
    HostOptions start;
    // Neither value is what a rejected text leaves in a default record (bloom 0, anisotropy 1), so
    // a call that reset the options instead of leaving them alone would fail the comparison.
    start.bloom = 1.5f;
    start.anisotropy = 8;
    UserSettings s;
    // Dedicated-field settings are start-up's own to apply, even when found here.
    s.extra_settings["video.fov_scale"] = "2";
    s.extra_settings["video.not_a_setting"] = "1";
    Applied a{start, true, 77};
    psx::app::apply_extra_player_settings(s, a.keep_intro, a.audio_buffer_ms, a.options);
    EXPECT_EQ(a.options, start);
    EXPECT_TRUE(a.keep_intro);
    EXPECT_EQ(a.audio_buffer_ms, 77);
}

// Each row starts from a default record. Where the text is turned down, the expected number is
// therefore the default: anisotropy 17 leaves 1, 239 lines leaves 0, and FXAA in capitals leaves
// mode 0.
TEST(ExtraPlayerSettings, EachTextLandsAsItsValue) {
    const struct {
        const char* id;
        const char* text;
        // Reads one field as a double, so whole numbers, flags and floats share a single
        // comparison. A float is widened, which is why the bloom row expects 0.1f: the double 0.1
        // lies too far from it for EXPECT_DOUBLE_EQ, which allows 4 ULPs.
        std::function<double(const HostOptions&)> field;
        // One field can carry both line counts and codes: for the dynamic resolution minimum,
        // 1080p gives 1080 and 8K gives 4320, while display gives -1 and 16x gives -116.
        double expected;
    } cases[] = {
        {"video.supersample", "1.25", [](auto& o) { return o.supersample_milli; }, 1250},
        {"video.supersample", "1.25", [](auto& o) { return o.supersample_request_milli; }, 1250},
        {"video.supersample", "4", [](auto& o) { return o.supersample_milli; }, 4000},
        {"video.supersample", "2.5", [](auto& o) { return o.supersample_request_milli; }, 2500},
        {"video.dynamic_resolution_min", "8K", [](auto& o) { return o.dynres_min; }, 4320},
        {"video.dynamic_resolution_min", "16x", [](auto& o) { return o.dynres_min; }, -116},
        {"video.dynamic_resolution_min", "900", [](auto& o) { return o.dynres_min; }, 900},
        {"video.dynamic_resolution_min", "1080p", [](auto& o) { return o.dynres_min; }, 1080},
        {"video.dynamic_resolution_min", "display", [](auto& o) { return o.dynres_min; }, -1},
        {"video.dynamic_resolution_min", "auto", [](auto& o) { return o.dynres_min; }, 720},
        {"video.anisotropic_filtering", "1e1", [](auto& o) { return o.anisotropy; }, 10},
        {"video.anisotropic_filtering", "0x10", [](auto& o) { return o.anisotropy; }, 16},
        {"video.anisotropic_filtering", "17", [](auto& o) { return o.anisotropy; }, 1},
        {"video.antialiasing_mode", "fxaa_hq", [](auto& o) { return o.aa_mode; }, 2},
        {"video.antialiasing_mode", "fxaa", [](auto& o) { return o.aa_mode; }, 1},
        {"video.antialiasing_mode", "FXAA", [](auto& o) { return o.aa_mode; }, 0},
        {"video.dithering", "fine", [](auto& o) { return o.dithering; }, 2},
        {"video.dithering", "off", [](auto& o) { return o.dithering; }, 0},
        {"video.pgxp_seam", "wide", [](auto& o) { return o.pgxp_seam; }, 2},
        {"video.pgxp_seam", "fine", [](auto& o) { return o.pgxp_seam; }, 1},
        {"video.texture_lod", "mipmap", [](auto& o) { return o.texture_lod; }, 1},
        {"video.frame_generation_method", "reprojection", [](auto& o) { return o.frame_gen_method; }, 1},
        {"video.bloom", "0.1", [](auto& o) { return o.bloom; }, 0.1f},
        {"video.bloom", "2.5", [](auto& o) { return o.bloom; }, 0.0},
        {"video.pgxp_tolerance", "-1", [](auto& o) { return o.pgxp_tolerance; }, -1},
        {"video.pgxp_tolerance", "-1", [](auto& o) { return o.pgxp_tolerance_set; }, 1},
        {"video.pgxp_tolerance", "nan", [](auto& o) { return o.pgxp_tolerance_set; }, 0},
        {"video.pgxp_position_fallback", "false", [](auto& o) { return o.pgxp_position_fallback; }, 0},
        {"video.pgxp_position_fallback", "false", [](auto& o) { return o.pgxp_position_fallback_set; }, 1},
        {"video.pgxp_depth_threshold", "12.5", [](auto& o) { return o.pgxp_depth_threshold; }, 12.5},
        {"video.fmv_crop_to_picture", "True", [](auto& o) { return o.fmv_crop_to_picture; }, 1},
        {"video.fmv_crop_to_picture", "false", [](auto& o) { return o.fmv_crop_to_picture; }, 0},
        {"video.match_display_max_lines", "239", [](auto& o) { return o.match_display_max_lines; }, 0},
        {"video.match_display_max_lines", "480", [](auto& o) { return o.match_display_max_lines; }, 480},
        {"video.supersample_disable_at_lines", "2160.0", [](auto& o) { return o.supersample_disable_at_lines; }, 2160},
        {"video.geometry_correction", "true", [](auto& o) { return o.geometry_correction; }, 1},
        {"video.geometry_correction", "true", [](auto& o) { return o.geometry_correction_set; }, 1},
        {"video.perspective_texturing", "false", [](auto& o) { return o.perspective_texturing_set; }, 1},
        {"controller.anti_deadzone", "32767", [](auto& o) { return o.anti_deadzone; }, 32767},
        {"controller.anti_deadzone", "-1", [](auto& o) { return o.anti_deadzone; }, 0},
        {"controller.experimental_jogcon_force_feedback_invert", "true", [](auto& o) { return o.jogcon_ffb_invert; },
         1},
        {"video.post_shader", "shaders/crt.pfx", [](auto& o) { return o.post_shader == "shaders/crt.pfx"; }, 1},
        {"video.post_shader", "a\nb", [](auto& o) { return o.post_shader.empty(); }, 1},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.field(apply(c.id, c.text).options), c.expected) << c.id << " = " << c.text;
    }
}

TEST(ExtraPlayerSettings, SelectShortcutsStayOffWhereTheTitleForbidsThem) {
    HostOptions forbidden;
    forbidden.select_shortcuts = 0;
    // This flag does the blocking: the same text true gives 1 on a default record, where shortcuts
    // are allowed, and must leave 0 here.
    forbidden.select_shortcuts_allowed = 0;
    EXPECT_EQ(apply("controller.select_shortcuts", "true", forbidden).options.select_shortcuts, 0);
    EXPECT_EQ(apply("controller.select_shortcuts", "true").options.select_shortcuts, 1);
    EXPECT_EQ(apply("controller.select_shortcuts", "false").options.select_shortcuts, 0);
}

TEST(ExtraPlayerSettings, KeepIntroAndAudioBufferLandInTheCallersValues) {
    EXPECT_TRUE(apply("runtime.bios_hle_keep_intro", "true").keep_intro);
    EXPECT_EQ(apply("audio.buffer_ms", "250").audio_buffer_ms, 250);
    EXPECT_EQ(apply("audio.buffer_ms", "30.0").audio_buffer_ms, 30);
    // Below the 30 ms floor: the caller's value stays.
    EXPECT_EQ(apply("audio.buffer_ms", "20").audio_buffer_ms, 100);
    // 30.5 clears the floor but is not a whole number, so it is turned down, whereas 30.0 counts
    // as 30.
    EXPECT_EQ(apply("audio.buffer_ms", "30.5").audio_buffer_ms, 100);
}

TEST(ExtraPlayerSettings, TextureWindowBatchingReachesTheRenderer) {
    // The renderer keeps its own switch outside the options record. Starting it at 1 makes the
    // change to 0 visible; from 0 the first check would pass even if the renderer were never told.
    gl_renderer_set_texture_window_batching(1);
    EXPECT_EQ(apply("video.texture_window_batching", "false").options.texture_window_batching, 0);
    EXPECT_EQ(gl_renderer_texture_window_batching(), 0);
    apply("video.texture_window_batching", "yes"); // invalid: the renderer is not told
    EXPECT_EQ(gl_renderer_texture_window_batching(), 0);
    apply("video.texture_window_batching", "true");
    EXPECT_EQ(gl_renderer_texture_window_batching(), 1);
}

TEST(ExtraPlayerSettings, WithoutARecordTheProcessOptionsChange) {
    psx::app::host_options_reset();
    UserSettings s;
    s.extra_settings["video.bloom"] = "0.5";
    bool keep = false;
    int ms = 100;
    // Without the fourth argument the call writes to the process options, so the test resets them
    // before it starts and again at the end to keep a bloom of 0.5 from reaching later tests.
    psx::app::apply_extra_player_settings(s, keep, ms);
    EXPECT_FLOAT_EQ(psx::app::host_options().bloom, 0.5f);
    psx::app::host_options_reset();
}

} // namespace
