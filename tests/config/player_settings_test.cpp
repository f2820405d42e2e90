// The player-setting rows and the one rule that decides whether a text may
// be stored for a row.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "config/player_settings.h"

namespace {

using VAVAdadizV4::kExistingPlayerSettings;
using VAVAdadizV4::kExtraPlayerSettings;
using VAVAdadizV4::player_setting_id;
using VAVAdadizV4::player_setting_named;
using VAVAdadizV4::player_setting_valid;
using VAVAdadizV4::PlayerSettingSpec;

TEST(PlayerSettingsTable, IdsAreUniqueAndPagesAreSplitAsTheLauncherShowsThem) {
    std::set<std::string> ids;
    for (const PlayerSettingSpec& row : kExistingPlayerSettings) ids.insert(player_setting_id(row));
    for (const PlayerSettingSpec& row : kExtraPlayerSettings) ids.insert(player_setting_id(row));
    // The set drops duplicates, so equal sizes mean that no id occurs twice, either within one
    // table or across the two.
    EXPECT_EQ(ids.size(), kExistingPlayerSettings.size() + kExtraPlayerSettings.size());

    int display = 0;
    for (const PlayerSettingSpec& row : kExtraPlayerSettings) display += std::string(row.group) == "Display";
    EXPECT_EQ(display, 24);
    // 24 and 5 make 29 rows, so the last index is 28.
    EXPECT_EQ(kExtraPlayerSettings.size() - display, 5u);

    // The walk order is the launcher's page order and the file's key order.
    EXPECT_EQ(player_setting_id(kExtraPlayerSettings.front()), "video.antialiasing_mode");
    // Fixed positions pin the order between the two ends. A row inserted earlier shifts these
    // indexes, and with them the order in which keys are walked.
    EXPECT_EQ(player_setting_id(kExtraPlayerSettings[19]), "video.dynamic_resolution_min");
    EXPECT_EQ(player_setting_id(kExtraPlayerSettings[24]), "runtime.bios_hle_keep_intro");
    EXPECT_EQ(player_setting_id(kExtraPlayerSettings.back()), "controller.select_shortcuts");
}

TEST(PlayerSettingsTable, LookupByIdIsExact) {
    const PlayerSettingSpec* jog = player_setting_named("controller.experimental_jogcon_force_feedback_invert");
    ASSERT_NE(jog, nullptr);
    // 11 characters for "controller." and 41 for the key, so this long id comes back whole.
    EXPECT_EQ(player_setting_id(*jog).size(), 52u);
    // The lookup returns the address of the table's own row. That is why pointers can be compared,
    // and why the caller has nothing to free.
    EXPECT_EQ(jog, &kExtraPlayerSettings[27]);
    EXPECT_EQ(player_setting_named("memcard.dir"), &kExistingPlayerSettings[4]);
    // Near misses: a section with nothing after the dot, a section alone, another case, a trailing
    // blank and an empty text. A match by prefix, with case folded or after trimming would let one
    // of them through.
    for (const char* miss : {"controller.", "video", "Video.bloom", "video.bloom ", ""})
        EXPECT_EQ(player_setting_named(miss), nullptr) << miss;
}

// The text is a std::string because one case holds a NUL byte, which a C string would cut off, and
// others are built by length.
struct ValidCase {
    const char* id;
    std::string text;
    bool valid;
};

// The cases have no names and are only numbered, so this text is what tells a reader which one
// failed.
void PrintTo(const ValidCase& c, std::ostream* os) { *os << c.id << " = '" << c.text << "'"; }

// What is valid depends on the row, and a plain range is not enough for all of them.
// mouse_sensitivity takes 0.05 and refuses 0.049, a simple lower bound, but
// match_display_max_lines takes 0, refuses 1 and 239, and takes 240 again.
class PlayerSettingsValid : public ::testing::TestWithParam<ValidCase> {};

TEST_P(PlayerSettingsValid, Decides) {
    const ValidCase& c = GetParam();
    const PlayerSettingSpec* row = player_setting_named(c.id);
    // A mistyped id in a case stops here instead of being dereferenced as a null pointer.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(player_setting_valid(*row, c.text), c.valid);
}

// Numbers accept what strtod accepts at the front, so a leading blank, 0x10 (16) and 1e1 (10)
// pass, but the whole text has to be used up: "1.5 " fails, and so does "1" plus a NUL byte, where
// parsing stops one byte short of the length. 1e-400 is too small for a double and is refused, not
// taken as 0. The resolution row is stricter: " 720" and "+720" fail there although strtod would
// take them. 99999999999999999999 does not fit in 64 bits and must be refused, not wrapped into
// the range.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerSettingsValid,
    ::testing::Values(
        // booleans: exactly the two words
        ValidCase{"video.fast_boot", "true", true}, ValidCase{"video.fast_boot", "false", true},
        ValidCase{"video.fast_boot", "true ", false}, ValidCase{"video.fast_boot", "True", false},
        ValidCase{"video.fast_boot", "1", false},
        // choices: only a whole list element
        ValidCase{"video.antialiasing_mode", "fxaa", true}, ValidCase{"video.antialiasing_mode", "fxaa_hq", true},
        ValidCase{"video.antialiasing_mode", "fxa", false}, ValidCase{"video.antialiasing_mode", "fxaa,off", false},
        ValidCase{"video.antialiasing_mode", "", false}, ValidCase{"video.antialiasing_mode", ",", false},
        ValidCase{"video.dithering", "FINE", false},
        // numbers: bounds inclusive, finite, nothing after the number
        ValidCase{"video.fov_scale", "8", true}, ValidCase{"video.fov_scale", "0", false},
        ValidCase{"video.fov_scale", "8.0000001", false}, ValidCase{"controller.mouse_sensitivity", "0.05", true},
        ValidCase{"controller.mouse_sensitivity", "0.049", false}, ValidCase{"video.pgxp_tolerance", "-1", true},
        ValidCase{"video.pgxp_tolerance", "nan", false}, ValidCase{"video.pgxp_tolerance", "inf", false},
        ValidCase{"video.bloom", "1.5", true}, ValidCase{"video.bloom", " 1.5", true},
        ValidCase{"video.bloom", "1.5 ", false}, ValidCase{"video.bloom", "1.5x", false},
        ValidCase{"video.bloom", "", false}, ValidCase{"video.bloom", "1e-400", false},
        ValidCase{"video.bloom", std::string("1\0", 2), false},
        // integers: whole values only, strtod forms allowed
        ValidCase{"audio.buffer_ms", "29", false}, ValidCase{"audio.buffer_ms", "501", false},
        ValidCase{"audio.buffer_ms", "30.0", true}, ValidCase{"audio.buffer_ms", "30.5", false},
        ValidCase{"video.anisotropic_filtering", "1e1", true}, ValidCase{"video.anisotropic_filtering", "0x10", true},
        ValidCase{"video.anisotropic_filtering", "4.0", true},
        // the two line-count rows: 0 or a real picture height
        ValidCase{"video.match_display_max_lines", "0", true}, ValidCase{"video.match_display_max_lines", "240", true},
        ValidCase{"video.match_display_max_lines", "239", false},
        ValidCase{"video.match_display_max_lines", "1", false},
        ValidCase{"video.supersample_disable_at_lines", "8640", true},
        ValidCase{"video.supersample_disable_at_lines", "8641", false},
        // resolution: a preset word other than auto, or 2..8640 lines
        ValidCase{"video.dynamic_resolution_min", "Native", true},
        ValidCase{"video.dynamic_resolution_min", "4K", true},
        ValidCase{"video.dynamic_resolution_min", "DISPLAY", true},
        ValidCase{"video.dynamic_resolution_min", "auto", false},
        ValidCase{"video.dynamic_resolution_min", "720", true}, ValidCase{"video.dynamic_resolution_min", "0720", true},
        ValidCase{"video.dynamic_resolution_min", "2", true}, ValidCase{"video.dynamic_resolution_min", "1", false},
        ValidCase{"video.dynamic_resolution_min", "0", false}, ValidCase{"video.dynamic_resolution_min", "8641", false},
        ValidCase{"video.dynamic_resolution_min", "99999999999999999999", false},
        ValidCase{"video.dynamic_resolution_min", "720p0", false},
        ValidCase{"video.dynamic_resolution_min", "+720", false},
        ValidCase{"video.dynamic_resolution_min", " 720", false}, ValidCase{"video.dynamic_resolution_min", "", false},
        // free text: anything short and on one line
        ValidCase{"video.post_shader", "shaders/crt \"x\".pfx", true}, ValidCase{"video.post_shader", "a\tb\x01", true},
        ValidCase{"video.post_shader", "a\nb", false}, ValidCase{"video.post_shader", "a\rb", false},
        ValidCase{"video.post_shader", std::string(255, 'x'), true},
        ValidCase{"video.post_shader", std::string(256, 'x'), false},
        ValidCase{"video.post_shader", std::string(300, 'x'), false}));

} // namespace
