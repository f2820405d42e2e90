/*
 * Defines the settings record that the TOML reader fills, the numeric codes used for resolutions,
 * and the parsers that produce those codes from text. The initial values in RuntimeConfig are the
 * defaults: the reader overwrites a field only when its key is present. Choices such as renderer
 * or vsync are stored as small integers, whose words are listed in the tables beside the reader.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace VAVAdadizV4 {

// The title's defaults for a run of the game. Settings with a has_ flag only
// apply when the flag is set; otherwise the next layer decides.
struct RuntimeConfig {
    // A label left out of the file is filled with the code, and entries with an empty code are not
    // stored.
    struct LanguageOption {
        std::string code;
        std::string label;
    };
    // The reader stores 1..64 LBAs in file order. The arm LBA together with the first entry of
    // lbas identifies a route, so no two stored routes share both.
    struct WarmCdRoute {
        std::uint32_t arm_lba = 0;
        std::vector<std::uint32_t> lbas;
        std::uint32_t instant_max_per_frame = 32;
    };
    // The size is 1, 2 or 4 and the address is a multiple of it. The address keeps any segment
    // bits it was written with, so 0x80010000 is not reduced to 0x00010000.
    struct GuestCycleScaleGatePred {
        std::uint32_t addr = 0;
        std::uint32_t size = 4;
        std::uint32_t mask = 0xFFFFFFFFu;
        std::uint32_t value = 0;
    };

    bool has_debug_port = false;
    std::uint16_t debug_port = 0;
    std::string language = "en";
    std::vector<LanguageOption> languages;
    bool has_window_title = false;
    std::string window_title;
    bool has_controller = false;
    std::string controller;
    bool has_memcard_dir = false;
    std::string memcard_dir;
    bool has_disc_speed = false;
    std::string disc_speed;
    // The flag matters because the initial 0 lies outside the accepted range of 1..4096 and is not
    // a limit anyone can write.
    bool has_instant_max_per_frame = false;
    std::uint32_t instant_max_per_frame = 0;
    std::vector<WarmCdRoute> warm_cd_routes;
    bool fast_boot = false;
    bool openbios = true;
    bool bios_hle = true;
    bool bios_hle_keep_intro = false;
    bool hide_hidden_mod_features = false;
    bool hle_scheduler = true;
    bool overlay_cache = false;
    bool overlay_capture_history = false;
    std::string overlay_capture_persist_dir;
    bool turbo_loads = false;
    bool has_turbo_loads = false;
    bool offer_turbo_loads = false;
    bool has_offer_turbo_loads = false;
    bool turbo_audio_sink = false;
    bool idle_skip = false;
    bool idle_skip_store_counters = false;
    std::vector<std::uint32_t> idle_skip_store_counter_sites;
    // Derived rather than read: true when the last command read was not empty. The tcc pair below
    // works the same way.
    bool overlay_autocompile_enabled = false;
    std::string overlay_autocompile_cmd;
    bool overlay_autocompile_tcc_enabled = false;
    std::string overlay_autocompile_cmd_tcc;
    std::string overlay_backend;
    bool has_overlay_region_floor = false;
    // Kept as written, including a KSEG0 or KSEG1 prefix; only the range check works on the
    // physical part.
    std::uint32_t overlay_region_floor = 0;
    std::vector<std::uint32_t> overlay_native_block;
    // Set by the presence of the table itself, even when it has no keys.
    bool has_tamboro_timing = false;
    // Stored in lower case without a check against a list of known words.
    std::string tamboro_mode = "stock";
    std::int32_t tamboro_extra_early = 0;
    std::int32_t tamboro_extra_late = 0;
    std::uint32_t supersampling = 1;
    std::uint32_t depth24_trailing_margin = 8;
    bool has_depth24_trailing_margin = false;
    bool fmv_crop_to_picture = true;
    // Holds a resolution code, not always a line count: 2160 is lines, but -103 is a 3x scale.
    std::int32_t internal_resolution = 0;
    bool dynamic_resolution = false;
    // Also a resolution code, except that the reader refuses "auto" here.
    std::int32_t dynamic_resolution_min = 720;
    std::uint32_t resolution_reference_lines = 240;
    // Zero means no cap; other accepted values are 240..8640.
    std::uint32_t match_display_max_lines = 0;
    std::uint32_t supersample_disable_at_lines = 0;
    // Zero can only mean that the key was absent, since written widths must be 640..7680.
    std::uint32_t window_width = 0;
    bool antialiasing = true;
    std::uint32_t antialiasing_mode = 0;
    float bloom = 0.0f;
    std::string post_shader;
    // Thousandths of the written factor, so 1.5 becomes 1500.
    std::uint32_t supersample_permille = 1000;
    std::uint32_t texture_filtering = 0;
    std::int32_t fmv_filter = 0;
    std::uint32_t renderer = 1;
    bool geometry_correction = false;
    bool perspective_texturing = false;
    bool pgxp_cpu_mode = false;
    double pgxp_tolerance = 0.5;
    bool has_pgxp_tolerance = false;
    bool pgxp_position_fallback = true;
    bool has_pgxp_position_fallback = false;
    bool pgxp_preserve_projection = false;
    bool pgxp_depth_buffer = false;
    bool fmv_chroma_smoothing = false;
    std::uint32_t texture_lod = 0;
    std::int32_t anisotropic_filtering = 1;
    bool accurate_blending = true;
    std::uint32_t dithering = 1;
    bool pgxp_color_correction = false;
    std::uint32_t pgxp_seam = 0;
    double pgxp_depth_threshold = 4096.0;
    bool pgxp_mod_only = false;
    bool offer_vulkan = false;
    bool offer_render_pipeline = true;
    bool quick_controls = false;
    bool texture_window_batching = false;
    bool render_thread = false;
    bool frame_generation = false;
    std::uint32_t frame_generation_method = 0;
    std::uint32_t guest_cycle_scale = 1;
    bool guest_cycle_scale_gated = false;
    bool guest_cycle_scale_batch = false;
    std::vector<GuestCycleScaleGatePred> guest_cycle_scale_gate;
    bool present_thread = false;
    bool low_latency_input = true;
    std::int32_t vsync = 1;
    bool frame_interpolation = false;
    // Zero stands for the display's rate; otherwise at least 90.
    std::int32_t frame_interpolation_fps = 0;
    bool offer_frame_interpolation = true;
    std::uint32_t crt_filter = 0;
    bool scanlines = false;
    double scanline_strength = 0.5;
    bool auto_skip_fmv = false;
    bool offer_skip_fmv = true;
    std::uint32_t fmv_skip_total_table = 0;
    std::uint32_t fmv_skip_movie_id = 0;
    std::uint32_t fmv_skip_end_total = 0;
    bool fmv_skip_no_xa = false;
    std::uint32_t fmv_skip_no_xa_hold = 4;
    // Width and height terms are replaced together or not at all, so they always form one ratio.
    std::int32_t aspect_ratio_w = 4;
    std::int32_t aspect_ratio_h = 3;
    std::uint32_t buffer_ms = 180;
    bool spu_hq = false;
    // One flag covers both pads: setting the mode of either one raises it.
    bool has_pad_modes = false;
    std::int32_t p1_mode = 1;
    std::int32_t p2_mode = 1;
    // Raised only by a non-empty device string, so an empty one counts as unset.
    bool has_p1_device = false;
    bool has_p2_device = false;
    std::string p1_device;
    std::string p2_device;
    bool lock_mode = false;
    bool lock_device = false;
    bool has_deadzone = false;
    std::uint32_t deadzone = 0;
    bool has_multitap_port = false;
    std::uint32_t multitap_port = 1;
    // When this is set by the reader, the button below was also present in the file.
    std::string direct_shortcut;
    std::string direct_shortcut_button;
    bool select_shortcuts = true;
    bool experimental_jogcon_force_feedback = false;
    bool experimental_jogcon_force_feedback_invert = false;
    bool has_multitap_analog = false;
    bool multitap_analog = true;
    bool has_multitap = false;
    bool multitap = true;
    bool legacy_pad_config = false;
    bool has_anti_deadzone = false;
    std::uint32_t anti_deadzone = 0;
};

// Resolution codes: 0 unset, 1 native, 2..8640 output lines, -1 match the
// display, -2 automatic, -(100 + N) an integer scale N of 1..32.
inline constexpr std::int32_t kResolutionNative = 1;
inline constexpr std::int32_t kResolutionDisplay = -1;
// The small negative codes stay clear of the scale codes, which run from -101 to -132.
inline constexpr std::int32_t kResolutionAuto = -2;
// Bounds line counts given as text or as integers, and the line caps too.
inline constexpr std::int32_t kResolutionMaxLines = 8640;

// Parses a resolution word ("4k", "3x", "display", "2160", ...), any letter
// case. False for anything else; "auto" only when allow_auto is set.
bool resolution_code_from_text(const std::string& text, bool allow_auto, std::int32_t& code);

// Exact, case-sensitive FMV filter words; false leaves `code` unchanged.
bool video_fmv_filter_parse(const std::string& text, std::int32_t& code);

// "W:H" with both terms 1..99, no narrower than 4:3 and no wider than 32:9.
// False leaves both outputs unchanged.
bool parse_aspect_ratio(const std::string& text, std::int32_t& w, std::int32_t& h);

} // namespace VAVAdadizV4

extern "C" {

struct PsxIrPreset {
    const char* key;   // lower case
    const char* label; // for menus
    std::int32_t code;
};

// Sizes the array in both its declaration and its definition, so adding a preset means raising
// this as well.
inline constexpr int k_psx_ir_preset_count = 41;
// Shared with the player settings and the internal-resolution code, which map
// codes back to keys and labels.
extern const PsxIrPreset k_psx_ir_presets[k_psx_ir_preset_count];
}
