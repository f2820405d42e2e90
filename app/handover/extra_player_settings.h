// The player's extra settings from settings.toml, applied over what game.toml and the
// environment chose. The seven settings with their own UserSettings fields are start-up's
// to apply; these are the ones kept as text.
#pragma once

#include "config/host_options.h"
#include "config/user_settings.h"

namespace psx::app {

// Applies every extra setting the record holds and player_setting_valid accepts, in
// table order; absent or invalid ones leave their option as it was. Two settings land in
// the caller's own values: the keep-BIOS-intro switch and the audio buffer length.
void apply_extra_player_settings(const VAVAdadizV4::UserSettings& settings, bool& keep_intro, int& audio_buffer_ms,
                                 VAVAdadizV4::HostOptions& options);
// The same on the process's host options.
void apply_extra_player_settings(const VAVAdadizV4::UserSettings& settings, bool& keep_intro, int& audio_buffer_ms);

} // namespace psx::app
