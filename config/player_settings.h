#pragma once
// The player settings that the launcher pages edit and settings.toml stores,
// one descriptor row each. Everything that handles a player setting walks
// these rows, so adding a setting is adding a row.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace VAVAdadizV4 {

enum class PlayerSettingKind : std::int32_t {
    Bool = 0,
    Int = 1,
    Number = 2,
    Text = 3, // a path or other free text
    Choice = 4,
    Resolution = 5, // an internal-resolution preset word or a line count
};

struct PlayerSettingSpec {
    const char* section; // settings.toml table
    const char* key;
    const char* label;
    const char* group; // launcher page: "Display" or "General"
    PlayerSettingKind kind;
    double min;
    double max;
    const char* choices; // comma-separated; empty unless Choice
};

inline constexpr std::size_t kExistingPlayerSettingCount = 7;
inline constexpr std::size_t kExtraPlayerSettingCount = 29;

// Settings that have their own fields in UserSettings.
extern const std::array<PlayerSettingSpec, kExistingPlayerSettingCount> kExistingPlayerSettings;
// Settings that UserSettings keeps as text under their id.
extern const std::array<PlayerSettingSpec, kExtraPlayerSettingCount> kExtraPlayerSettings;

// "<section>.<key>", e.g. "video.bloom".
std::string player_setting_id(const PlayerSettingSpec& row);

// The row of either table with this id (existing rows first), or null.
const PlayerSettingSpec* player_setting_named(std::string_view id);

// Whether `value` may be stored for the row. Nothing downstream checks again.
bool player_setting_valid(const PlayerSettingSpec& row, const std::string& value);

} // namespace VAVAdadizV4
