// The session's video and presentation values as configuration and the session's
// environment switches leave them, kept until the renderer that consumes them starts.
#pragma once

#include <cstdint>
#include <optional>

namespace psx::startup {

struct SessionVideo {
    std::optional<int32_t> internal_resolution; // a resolution code; none: the configuration's
    uint32_t supersample_milli = 1000;
    int32_t aa_mode = 0; // 0 off, 1 FXAA, 2 high-quality FXAA
    int32_t dynres = -1; // -1 follow the configuration, 0 off, 1 on
    std::optional<int32_t> dynres_min;
    int32_t texture_filter = 0; // 0 nearest, other bilinear
    bool pgxp_depth = false;
    bool pgxp_color = false;
    int32_t pgxp_seam = 0;
    bool fmv_chroma = false;
    bool fmv_crop = true;
    int32_t texture_lod = 0;
    int32_t anisotropy = 1;
    bool accurate_blending = true;
    int32_t dithering = 1;
    double pgxp_depth_threshold = 4096.0;
    std::optional<bool> texture_window_batching; // only when the switch is present
    bool render_thread = false;
    bool present_thread = false;
    int32_t present_thread_slots = 3;
    bool frame_gen = false;
    int32_t frame_gen_method = 0; // 0 redraw, 1 reprojection
    int32_t render_thread_frames = 2;
    bool scanlines = false;
    double scanline_strength = 0.5;

    bool operator==(const SessionVideo&) const = default;
};

// The one record of the running process.
SessionVideo& session_video();
void session_video_reset(); // tests

} // namespace psx::startup
