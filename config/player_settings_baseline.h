#pragma once
// What the launcher shows for each player setting: the values in effect for
// the coming launch, overridden by what settings.toml holds; and the way the
// launcher's writes to settings.toml get back into start-up's record.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "config/host_options.h"
#include "config/user_settings.h"

namespace VAVAdadizV4 {

// One entry per player setting, id -> text, from the values in effect: the
// host options and the caller's start-up choices.
std::map<std::string, std::string> player_settings_baseline(const HostOptions& options, bool fast_boot, bool bios_hle,
                                                            bool bios_hle_keep_intro, int audio_buffer_ms,
                                                            const std::filesystem::path& memcard_dir);

// What the launcher's settings pages work on while it runs.
struct PlayerSettingsProviderState {
    std::filesystem::path settings_path;
    std::map<std::string, std::string> values; // id -> the current value shown
    std::string error_text;
};

// Used by one thread at a time: start-up, then the launcher it runs.
PlayerSettingsProviderState& player_settings_provider_state();

// Seeds the provider from the baseline, with every value settings.toml holds
// taking its place, and clears the provider's error.
void player_settings_configure(const std::filesystem::path& settings_path, std::map<std::string, std::string> baseline);

// Copies into `settings` what the launcher may have written to settings.toml:
// the view and timing fields always (absent ones clear), the player settings
// only where the file holds them.
void player_settings_merge(UserSettings& settings);

} // namespace VAVAdadizV4
