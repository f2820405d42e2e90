// Typed access to one player setting of a record, and the text of numbers.
#include <string>

#include <gtest/gtest.h>

#include "config/player_setting_values.h"
#include "config/player_settings.h"
#include "config/user_settings.h"

namespace {

using namespace VAVAdadizV4;

// Absence is kept apart from a value: where nothing was set, the get returns false instead of
// supplying a default text.
TEST(PlayerSettingValues, ADefaultRecordHoldsNoPlayerSetting) {
    const UserSettings fresh;
    std::string text = "untouched";
    for (const PlayerSettingSpec& row : kExistingPlayerSettings)
        EXPECT_FALSE(player_setting_typed_get(fresh, player_setting_id(row), text)) << player_setting_id(row);
    for (const PlayerSettingSpec& row : kExtraPlayerSettings)
        EXPECT_FALSE(player_setting_typed_get(fresh, player_setting_id(row), text)) << player_setting_id(row);
}

TEST(PlayerSettingValues, BoolFieldsStoreTrueOnlyForTheExactWord) {
    UserSettings s;
    // A word that is neither true nor false still counts as a set: the has_ flag goes up and the
    // value becomes false, so a bad text switches the setting off instead of being ignored.
    player_setting_typed_set(s, "video.fast_boot", "yes");
    EXPECT_TRUE(s.has_fast_boot);
    EXPECT_FALSE(s.fast_boot);
    std::string text;
    ASSERT_TRUE(player_setting_typed_get(s, "video.fast_boot", text));
    EXPECT_EQ(text, "false");

    player_setting_typed_set(s, "controller.mouse_capture", "false");
    ASSERT_TRUE(player_setting_typed_get(s, "controller.mouse_capture", text));
    EXPECT_EQ(text, "false");
    player_setting_typed_set(s, "video.low_latency_input", "true");
    EXPECT_TRUE(s.low_latency_input && s.has_low_latency_input);
    // Nothing of the dedicated fields leaks into the extra map.
    EXPECT_TRUE(s.extra_settings.empty());
}

TEST(PlayerSettingValues, NumberFieldsParseTheLeadingNumberAndReadBackInFull) {
    UserSettings s;
    // The trailing word is dropped without an error, so a text that needs strict checking has to
    // pass player_setting_valid first.
    player_setting_typed_set(s, "video.fov_scale", "2.5 wide");
    EXPECT_TRUE(s.has_fov_scale);
    EXPECT_DOUBLE_EQ(s.fov_scale, 2.5);
    player_setting_typed_set(s, "controller.mouse_sensitivity", "0.05");
    std::string text;
    ASSERT_TRUE(player_setting_typed_get(s, "controller.mouse_sensitivity", text));
    // 0.05 has no exact double. Seventeen digits show the nearest one and are enough to parse back
    // to the same value.
    EXPECT_EQ(text, "0.050000000000000003");
}

TEST(PlayerSettingValues, FolderAndExtraSettingsRoundTripAsText) {
    UserSettings s;
    player_setting_typed_set(s, "memcard.dir", "/home/p/cards");
    EXPECT_TRUE(s.has_memcard_dir);
    EXPECT_EQ(s.memcard_dir, std::filesystem::path("/home/p/cards"));
    std::string text;
    ASSERT_TRUE(player_setting_typed_get(s, "memcard.dir", text));
    EXPECT_EQ(text, "/home/p/cards");

    // Not validated here: the caller owns that.
    player_setting_typed_set(s, "video.bloom", "3.5");
    // A second set replaces the first, so the map ends with one entry.
    player_setting_typed_set(s, "video.bloom", "0.5");
    ASSERT_TRUE(player_setting_typed_get(s, "video.bloom", text));
    EXPECT_EQ(text, "0.5");
    EXPECT_EQ(s.extra_settings.size(), 1u);
}

TEST(PlayerSettingValues, NumberTextHasSeventeenSignificantDigits) {
    // Expected texts are what printf("%.17g") gives for the same values.
    EXPECT_EQ(player_setting_text(0.05), "0.050000000000000003");
    // The float is widened to double before it is printed, so its own rounding shows.
    EXPECT_EQ(player_setting_text(0.1f), "0.10000000149011612");
    EXPECT_EQ(player_setting_text(4096.0), "4096");
    EXPECT_EQ(player_setting_text(1.0), "1");
    EXPECT_EQ(player_setting_text(0.5), "0.5");
    EXPECT_EQ(player_setting_text(1.5), "1.5");
    // Exponent form starts once the exponent reaches the precision: 20 is not below 17, whereas
    // 4096 has exponent 3 and stays plain.
    EXPECT_EQ(player_setting_text(1e20), "1e+20");
    EXPECT_EQ(player_setting_text(1000), "1000");
    EXPECT_EQ(player_setting_text(-116), "-116");
}

} // namespace
