// The launcher's view of the player settings: the baseline from the values in
// effect, settings.toml over it, and the merge back into start-up's record.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "config/player_settings.h"
#include "config/player_settings_baseline.h"
#include "config_test_util.h"

namespace {

using namespace VAVAdadizV4;
using config_test::TempDir;
using config_test::write_file;

// Fixes the arguments that are not part of HostOptions, so that a test varies only the options.
// The fixed values come back as texts in the map: 100 under audio.buffer_ms and /cards under
// memcard.dir.
std::map<std::string, std::string> baseline_of(const HostOptions& o) {
    return player_settings_baseline(o, /*fast_boot=*/true, /*bios_hle=*/false, /*bios_hle_keep_intro=*/true,
                                    /*audio_buffer_ms=*/100, "/cards");
}

TEST(PlayerSettingsBaseline, HasEveryPlayerSettingAndTheInitialTexts) {
    const auto m = baseline_of(HostOptions{});
    // The count alone would miss one id swapped for another, so both tables are walked as well.
    EXPECT_EQ(m.size(), 36u);
    for (const PlayerSettingSpec& row : kExistingPlayerSettings) EXPECT_TRUE(m.count(player_setting_id(row)));
    for (const PlayerSettingSpec& row : kExtraPlayerSettings) EXPECT_TRUE(m.count(player_setting_id(row)));

    const std::map<std::string, std::string> expected = {
        {"video.antialiasing_mode", "off"},
        {"video.dynamic_resolution_min", "720p"},
        {"video.pgxp_tolerance", "0.5"},
        {"video.pgxp_depth_threshold", "4096"},
        {"video.dithering", "on"},
        {"video.fmv_crop_to_picture", "true"},
        {"video.supersample", "1"},
        {"video.fast_boot", "true"},
        {"video.bios_hle", "false"},
        {"runtime.bios_hle_keep_intro", "true"},
        {"audio.buffer_ms", "100"},
        {"memcard.dir", "/cards"},
        {"controller.select_shortcuts", "true"},
        {"controller.mouse_capture", "true"},
        {"video.fov_scale", "1"},
    };
    for (const auto& [id, text] : expected) EXPECT_EQ(m.at(id), text) << id;
}

TEST(PlayerSettingsBaseline, ResolutionFloorShowsPresetWordsWhereOneMatches) {
    // Negative codes and 1 stand for words, not for line counts: -1 is display and -104 is 4x. A
    // line count with a preset shows its word, 2160 as 4k, and one without, such as 900, shows the
    // plain number. The baseline can thus show "auto" for this row, although player_setting_valid
    // refuses that text as a stored value.
    const struct {
        std::int32_t code;
        const char* text;
    } cases[] = {{2160, "4k"}, {900, "900"}, {-1, "display"}, {1, "native"}, {-104, "4x"}, {-2, "auto"}, {4320, "8k"}};
    for (const auto& c : cases) {
        HostOptions o;
        o.dynres_min = c.code;
        EXPECT_EQ(baseline_of(o).at("video.dynamic_resolution_min"), c.text) << c.code;
    }
}

TEST(PlayerSettingsBaseline, ChoicesAndThousandths) {
    HostOptions o;
    // Held in thousandths, so 1500 is shown as 1.5.
    o.supersample_milli = 1500;
    o.aa_mode = 7;
    o.pgxp_seam = 2;
    o.frame_gen_method = 1;
    o.texture_lod = 1;
    // A float field, so the text shows the value after widening to double and not a plain 0.1.
    o.bloom = 0.1f;
    const auto m = baseline_of(o);
    EXPECT_EQ(m.at("video.supersample"), "1.5");
    EXPECT_EQ(m.at("video.antialiasing_mode"), "fxaa_hq");
    EXPECT_EQ(m.at("video.pgxp_seam"), "wide");
    EXPECT_EQ(m.at("video.frame_generation_method"), "reprojection");
    EXPECT_EQ(m.at("video.texture_lod"), "mipmap");
    EXPECT_EQ(m.at("video.bloom"), "0.10000000149011612");
}

TEST(PlayerSettingsProvider, ConfigureShowsTheFileOverTheBaseline) {
    TempDir dir;
    write_file(dir / "settings.toml", "settings_format = 2\n[video]\nbloom = 0.5\nfast_boot = false\n");
    // This is a reference to state that outlives the single test, so each provider test calls
    // configure before it looks at results. The old error is planted to show that configure clears
    // it.
    auto& state = player_settings_provider_state();
    state.error_text = "old";
    const auto baseline = baseline_of(HostOptions{});
    player_settings_configure(dir / "settings.toml", baseline);
    EXPECT_EQ(state.settings_path, dir / "settings.toml");
    EXPECT_TRUE(state.error_text.empty());
    EXPECT_EQ(state.values.at("video.bloom"), "0.5");
    EXPECT_EQ(state.values.at("video.fast_boot"), "false");
    // The file wins key by key: the rows it does not name keep their baseline text.
    for (const auto& [id, text] : baseline)
        if (id != "video.bloom" && id != "video.fast_boot") EXPECT_EQ(state.values.at(id), text) << id;
}

// A missing file gives the baseline unchanged, not an empty map.
TEST(PlayerSettingsProvider, ConfigureWithoutAFileShowsTheBaseline) {
    TempDir dir;
    const auto baseline = baseline_of(HostOptions{});
    player_settings_configure(dir / "missing.toml", baseline);
    EXPECT_EQ(player_settings_provider_state().values, baseline);
}

TEST(PlayerSettingsProvider, MergeTakesWhatTheFileHoldsAndClearsAbsentTiming) {
    TempDir dir;
    write_file(dir / "settings.toml",
               "settings_format = 2\n[video]\nbloom = 1.25\nfov_scale = 2.0\n"
               "[controller]\nselect_shortcuts = false\n");
    // The empty baseline leaves the file as the only source, so a value seen after the merge
    // cannot come from a default.
    player_settings_configure(dir / "settings.toml", {});

    // The record is filled beforehand because the merge treats absent keys in two ways. The timing
    // flags and has_adaptive_view are cleared when the file lacks them, while audio.buffer_ms and
    // the memory card folder keep what the record held.
    UserSettings s;
    s.has_tamboro_mode = true;
    s.tamboro_mode = "easy";
    s.has_tamboro_extra_early = true;
    s.tamboro_extra_early = 5;
    s.has_tamboro_extra_late = true;
    s.has_adaptive_view = true;
    s.extra_settings["audio.buffer_ms"] = "250";
    s.has_memcard_dir = true;
    s.memcard_dir = "/mine";
    player_settings_merge(s);

    EXPECT_FALSE(s.has_tamboro_mode);
    EXPECT_FALSE(s.has_tamboro_extra_early);
    EXPECT_FALSE(s.has_tamboro_extra_late);
    EXPECT_FALSE(s.has_adaptive_view);
    EXPECT_EQ(s.extra_settings.at("video.bloom"), "1.25");
    EXPECT_EQ(s.extra_settings.at("controller.select_shortcuts"), "false");
    // fov_scale has a typed field, so its text is parsed and its flag raised, whereas bloom has
    // none and stays text in extra_settings.
    EXPECT_TRUE(s.has_fov_scale);
    EXPECT_DOUBLE_EQ(s.fov_scale, 2.0);
    // What the file does not hold stays as it was.
    EXPECT_EQ(s.extra_settings.at("audio.buffer_ms"), "250");
    EXPECT_EQ(s.memcard_dir, std::filesystem::path("/mine"));
    // The merge raises no flag for a setting that neither the file nor the record held.
    EXPECT_FALSE(s.has_fast_boot);
}

TEST(PlayerSettingsProvider, MergeCopiesTimingAndFolderWhenTheFileHasThem) {
    TempDir dir;
    write_file(dir / "settings.toml",
               "settings_format = 2\n[memcard]\ndir = \"/cards/p1\"\n"
               "[tamboro_timing]\nmode = \"medium\"\nextra_early = 3\n");
    player_settings_configure(dir / "settings.toml", {});
    UserSettings s;
    player_settings_merge(s);
    EXPECT_TRUE(s.has_tamboro_mode);
    EXPECT_EQ(s.tamboro_mode, "medium");
    EXPECT_TRUE(s.has_tamboro_extra_early);
    EXPECT_EQ(s.tamboro_extra_early, 3);
    // Each timing key counts by itself: having mode and extra_early in the file does not bring
    // extra_late along.
    EXPECT_FALSE(s.has_tamboro_extra_late);
    EXPECT_TRUE(s.has_memcard_dir);
    EXPECT_EQ(s.memcard_dir, std::filesystem::path("/cards/p1"));
}

} // namespace
