#pragma once
// What the launcher shows for each player setting: the values in effect for
// the coming launch, overridden by what settings.toml holds; and the way the
// launcher's writes to settings.toml get back into start-up's record.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "config/user_settings.h"

namespace VAVAdadizV4 {

// The host options the baseline reads. Start-up owns the live values and
// copies them in; the defaults are the values before anything set them.
struct PlayerSettingsHostOptions {
    std::int32_t aa_mode = 0; // 0 off, 1 FXAA, 2 high-quality FXAA
    float bloom = 0.0f;
    std::string post_shader;
    std::int32_t supersample_milli = 1000;
    float pgxp_tolerance = 0.5f;
    std::int32_t pgxp_position_fallback = 1;
    std::int32_t pgxp_preserve_projection = 0;
    std::int32_t pgxp_depth_buffer = 0;
    std::int32_t fmv_chroma_smoothing = 0;
    std::int32_t fmv_crop_to_picture = 1;
    std::int32_t texture_lod = 0; // 0 off, 1 mipmap
    std::int32_t anisotropy = 1;
    std::int32_t accurate_blending = 1;
    std::int32_t dithering = 1; // 0 off, 1 on, 2 fine
    std::int32_t pgxp_color_correction = 0;
    std::int32_t pgxp_seam = 0; // 0 off, 1 fine, 2 wide
    float pgxp_depth_threshold = 4096.0f;
    std::int32_t texture_window_batching = 1;
    std::int32_t frame_gen_method = 0; // 0 redraw, 1 reprojection
    std::int32_t dynres_min = 720;     // a preset code or a line count
    std::int32_t match_display_max_lines = 0;
    std::int32_t supersample_disable_at_lines = 0;
    std::int32_t geometry_correction = 0;
    std::int32_t perspective_texturing = 0;
    std::int32_t anti_deadzone = 0;
    bool jogcon_ffb_invert = false;
    std::int32_t select_shortcuts = 1;
    double fov_scale = 1.0;
    std::int32_t low_latency_input = 1;
    double mouse_sensitivity = 1.0;
    bool mouse_capture = true;
};

// One entry per player setting, id -> text, from the values in effect.
std::map<std::string, std::string> player_settings_baseline(const PlayerSettingsHostOptions& options, bool fast_boot,
                                                            bool bios_hle, bool bios_hle_keep_intro,
                                                            int audio_buffer_ms,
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
