#pragma once
// The run's video, geometry, movie and controller options. game.toml and the
// environment set them first, the player's settings.toml overrides them, the
// session set-up hands them on and the host frame reads some while the game
// runs. Start-up owns the one live record (app/settings/host_options.h); the type is
// here so that the settings code below start-up can read it.
#include <cstdint>
#include <string>

namespace VAVAdadizV4 {

// The defaults are the values before anything has set them. A `_set` flag
// records that a value was given, so the PGXP set-up can tell a chosen value
// from its own default.
struct HostOptions {
    std::int32_t aa_mode = 0; // 0 off, 1 FXAA, 2 high-quality FXAA
    float bloom = 0.0f;
    std::string post_shader; // path of a post-effect chain
    std::int32_t supersample_milli = 1000;
    // The internal-resolution step reads its own copy of the multiplier.
    std::int32_t supersample_request_milli = 1000;
    float pgxp_tolerance = 0.5f;
    std::int32_t pgxp_tolerance_set = 0;
    std::int32_t pgxp_position_fallback = 1;
    std::int32_t pgxp_position_fallback_set = 0;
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
    std::int32_t frame_gen_method = 0;             // 0 redraw, 1 reprojection
    std::int32_t dynres_min = 720;                 // a preset code or a line count
    std::int32_t match_display_max_lines = 0;      // 0 none
    std::int32_t supersample_disable_at_lines = 0; // 0 never
    std::int32_t geometry_correction = 0;
    bool geometry_correction_set = false;
    std::int32_t perspective_texturing = 0;
    bool perspective_texturing_set = false;
    std::int32_t anti_deadzone = 0;
    bool jogcon_ffb_invert = false;
    std::int32_t select_shortcuts = 1;
    // The title's own choice: a title without the shortcuts keeps them off
    // whatever settings.toml says.
    std::int32_t select_shortcuts_allowed = 1;
    // Set by start-up from the player's dedicated settings fields.
    double fov_scale = 1.0;
    std::int32_t low_latency_input = 1;
    double mouse_sensitivity = 1.0;
    bool mouse_capture = true;

    bool operator==(const HostOptions&) const = default;
};

} // namespace VAVAdadizV4
