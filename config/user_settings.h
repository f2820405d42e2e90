#pragma once
// The player's settings.toml: what the player chose in the launcher or wrote
// by hand. It sits over game.toml and under the command line and environment.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace VAVAdadizV4 {

inline constexpr int kSettingsPlayers = 5;
inline constexpr int kSettingsFormat = 2;

// Each setting is a has_ flag and a value; a clear flag leaves the setting to
// game.toml. The reader marks only values that passed its checks and the
// writer writes only marked values.
struct UserSettings {
    // Extra player settings by "<section>.<key>", as text.
    std::map<std::string, std::string> extra_settings;
    std::int32_t settings_format = 0;
    // "fast_boot"/"bios_hle" in a file older than format 2 were dropped.
    bool legacy_boot_keys_ignored = false;
    // The file exists but could not be read as TOML; everything else is default.
    bool parse_failed = false;
    // Of those, one whose bytes could not be read at all (a folder, no permission):
    // it is not a broken file, and read_error says what it is.
    bool read_failed = false;
    std::string read_error;
    // Of those (parse_failed), one refused unread for its size (set aside like a broken file); read_error
    // says how large it is.
    bool too_large = false;

    bool has_renderer = false;
    std::int32_t renderer = 1; // 0 software, 1 OpenGL, 2 Vulkan
    bool has_window_width = false;
    std::int32_t window_width = 1280;
    bool has_fov_scale = false;
    double fov_scale = 1.0;
    bool has_auto_skip_fmv = false;
    bool auto_skip_fmv = false;
    bool has_turbo_loads = false; // retired; read only to warn about it
    bool turbo_loads = false;
    bool has_fast_boot = false;
    bool fast_boot = false;
    bool has_bios_hle = false;
    bool bios_hle = false;
    bool has_fullscreen = false;
    std::int32_t fullscreen = 0; // 0 windowed, 1 desktop, 2 exclusive
    bool has_low_latency_input = false;
    bool low_latency_input = true;
    bool has_render_thread = false;
    bool render_thread = false;
    bool has_present_thread = false;
    bool present_thread = false;
    bool has_frame_generation = false;
    bool frame_generation = false;
    bool has_vsync = false;
    std::int32_t vsync = 1; // -1 adaptive, 0 immediate, 1 on, 2 variable refresh
    bool has_frame_interpolation = false;
    bool frame_interpolation = false;
    bool has_frame_interpolation_fps = false;
    std::int32_t frame_interpolation_fps = 0; // 0 follows the display
    bool has_skip_launcher = false;
    bool skip_launcher = false;
    bool has_player_name = false;
    std::string player_name;
    bool has_lobby_url = false;
    std::string lobby_url;
    bool has_aspect_ratio = false;
    std::int32_t aspect_ratio_w = 4;
    std::int32_t aspect_ratio_h = 3;
    bool has_adaptive_view = false;
    bool adaptive_view = false;

    // Pad-button combination codes; the front end decodes them.
    bool has_rewind_pad = false;
    std::int32_t rewind_pad = 1272;
    bool has_save_state_menu_pad = false;
    std::int32_t save_state_menu_pad = 2040;
    bool has_fast_forward_pad = false;
    std::int32_t fast_forward_pad = 1528;
    bool has_fast_forward_speed = false;
    double fast_forward_speed = 4.0;
    bool has_fast_forward_mode = false;
    bool fast_forward_toggle = false; // false: hold, true: each press toggles
    bool has_fast_forward_toggle_pad = false;
    std::int32_t fast_forward_toggle_pad = 0;

    bool has_bios_path = false;
    std::filesystem::path bios_path;
    bool has_disc_path = false;
    std::filesystem::path disc_path;
    bool has_disc_selected = false;
    std::int32_t disc_selected = 1; // 1-based
    bool has_memcard_dir = false;
    std::filesystem::path memcard_dir;
    bool has_memcard_card1 = false;
    std::filesystem::path memcard_card1;
    bool has_memcard_card2 = false;
    std::filesystem::path memcard_card2;
    bool has_memcard_enable1 = false;
    bool memcard_enable1 = true;
    bool has_memcard_enable2 = false;
    bool memcard_enable2 = true;

    // Players 1 to 5 at index 0 to 4.
    std::array<bool, kSettingsPlayers> has_pad_device{};
    std::array<std::string, kSettingsPlayers> pad_device{"keyboard", "none", "none", "none", "none"};
    std::array<bool, kSettingsPlayers> has_pad_mode{};
    std::array<std::int32_t, kSettingsPlayers> pad_mode{1, 1, 1, 1, 1};
    std::array<bool, kSettingsPlayers> has_pad_deadzone{};
    std::array<std::int32_t, kSettingsPlayers> pad_deadzone{3277, 3277, 3277, 3277, 3277};
    bool has_deadzone = false;
    std::int32_t deadzone = 3277;
    bool has_multitap = false;
    bool multitap = true;
    bool has_multitap_analog = false;
    bool multitap_analog = true;
    bool has_jogcon_force_feedback = false;
    bool jogcon_force_feedback = false;
    bool has_mouse_sensitivity = false;
    double mouse_sensitivity = 1.0;
    bool has_mouse_capture = false;
    bool mouse_capture = true;

    bool has_language = false;
    std::string language = "en";
    bool has_tamboro_mode = false;
    std::string tamboro_mode = "stock";
    bool has_tamboro_extra_early = false;
    std::int32_t tamboro_extra_early = 0;
    bool has_tamboro_extra_late = false;
    std::int32_t tamboro_extra_late = 0;

    bool operator==(const UserSettings&) const = default;
};

// Never throws: a missing file gives the defaults, one that does not parse
// gives the defaults with parse_failed, and a bad value is left absent. Numbers
// outside their key's range go to ignored_values (when given), one text each
// ("window_width = 99999 is outside 640..7680"), for start-up to say once.
UserSettings load_user_settings(const std::filesystem::path& path,
                                std::vector<std::string>* ignored_values = nullptr);

// Rewrites the whole file from the record through a temporary file and a
// rename, so the old file stays whole until the new one is complete. False
// when the file could not be replaced, or when a value could not be written
// and was left out.
bool save_user_settings(const std::filesystem::path& path, const UserSettings& settings);

// The installation folder that holds the settings folder; lets memory-card
// paths elsewhere in the installation be stored relative.
void set_user_settings_install_root(const std::filesystem::path& root);

// The text to store for `p`: relative to `folder` when inside it, "../..."
// when it lies elsewhere under `install_root` (the folder's parent), else
// unchanged.
std::string relative_to_folder(const std::filesystem::path& p, const std::filesystem::path& folder,
                               const std::filesystem::path& install_root);

} // namespace VAVAdadizV4
