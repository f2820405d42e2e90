/*
 * Holds the tables that describe the player settings and decides which texts are acceptable for
 * them. A caller turns an id into a row with player_setting_named and hands that row to
 * player_setting_valid, which applies two checks common to all kinds and then branches on the
 * row's kind. Numbers are judged by the row's bounds, choices by its word list, and resolutions by
 * the parser from the runtime configuration. The tables are constant and the functions keep no
 * state of their own between calls.
 */
#include "config/player_settings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "config/runtime_config.h"

namespace VAVAdadizV4 {

namespace {

using K = PlayerSettingKind;

constexpr double kNoPracticalLimit = 1e12;

} // namespace

// Row order is the order of the launcher pages and of the settings file.
const std::array<PlayerSettingSpec, kExistingPlayerSettingCount> kExistingPlayerSettings = {{
    {"video", "fov_scale", "Projection scale (0-8)", "Display", K::Number, 0.000001, 8.0, ""},
    {"video", "fast_boot", "Skip BIOS boot animation", "General", K::Bool, 0.0, 1.0, ""},
    {"video", "bios_hle", "Use BIOS kernel HLE", "General", K::Bool, 0.0, 1.0, ""},
    {"video", "low_latency_input", "Resample input before present", "General", K::Bool, 0.0, 1.0, ""},
    {"memcard", "dir", "Default memory-card folder", "General", K::Text, 0.0, 0.0, ""},
    {"controller", "mouse_sensitivity", "PS1 Mouse sensitivity (0.05-10)", "General", K::Number, 0.05, 10.0, ""},
    {"controller", "mouse_capture", "Capture PS1 Mouse pointer", "General", K::Bool, 0.0, 1.0, ""},
}};

// The array size comes from the header and must follow the rows. Too many rows do not compile, but
// too few leave zeroed rows at the end, whose null section would then reach std::string in
// player_setting_id. Validation reads min and max for Int and Number rows only; the 0 and 1 on
// Bool rows are not consulted.
const std::array<PlayerSettingSpec, kExtraPlayerSettingCount> kExtraPlayerSettings = {{
    {"video", "antialiasing_mode", "Post-process antialiasing", "Display", K::Choice, 0.0, 0.0, "off,fxaa,fxaa_hq"},
    {"video", "bloom", "Bloom strength (0-2)", "Display", K::Number, 0.0, 2.0, ""},
    {"video", "post_shader", "Post-effect chain (.pfx)", "Display", K::Text, 0.0, 0.0, ""},
    {"video", "supersample", "Supersample multiplier (1-4)", "Display", K::Number, 1.0, 4.0, ""},
    {"video", "pgxp_tolerance", "PGXP tolerance (-1 disables clamp)", "Display", K::Number, -1.0, kNoPracticalLimit,
     ""},
    {"video", "pgxp_position_fallback", "PGXP position fallback", "Display", K::Bool, 0.0, 1.0, ""},
    {"video", "pgxp_preserve_projection", "Preserve PGXP projection", "Display", K::Bool, 0.0, 1.0, ""},
    {"video", "pgxp_depth_buffer", "PGXP depth buffer", "Display", K::Bool, 0.0, 1.0, ""},
    {"video", "fmv_chroma_smoothing", "FMV chroma smoothing", "Display", K::Bool, 0.0, 1.0, ""},
    {"video", "fmv_crop_to_picture", "Crop movies to the picture", "Display", K::Bool, 0.0, 1.0, ""},
    {"video", "texture_lod", "Texture mipmaps", "Display", K::Choice, 0.0, 0.0, "off,mipmap"},
    {"video", "anisotropic_filtering", "Anisotropic filtering (1-16)", "Display", K::Int, 1.0, 16.0, ""},
    {"video", "accurate_blending", "Accurate blending", "Display", K::Bool, 0.0, 1.0, ""},
    {"video", "dithering", "Dithering", "Display", K::Choice, 0.0, 0.0, "off,on,fine"},
    {"video", "pgxp_color_correction", "PGXP color correction", "Display", K::Bool, 0.0, 1.0, ""},
    {"video", "pgxp_seam", "PGXP seam correction", "Display", K::Choice, 0.0, 0.0, "off,fine,wide"},
    {"video", "pgxp_depth_threshold", "PGXP depth threshold", "Display", K::Number, 0.0, kNoPracticalLimit, ""},
    {"video", "texture_window_batching", "Texture-window batching", "Display", K::Bool, 0.0, 1.0, ""},
    {"video", "frame_generation_method", "Smooth-motion method", "Display", K::Choice, 0.0, 0.0, "redraw,reprojection"},
    {"video", "dynamic_resolution_min", "Automatic-resolution floor", "Display", K::Resolution, 0.0, 0.0, ""},
    {"video", "match_display_max_lines", "Display-match ceiling (0=none)", "Display", K::Int, 0.0, 8640.0, ""},
    {"video", "supersample_disable_at_lines", "Disable supersampling at height (0=never)", "Display", K::Int, 0.0,
     8640.0, ""},
    {"video", "geometry_correction", "PGXP vertex correction", "Display", K::Bool, 0.0, 1.0, ""},
    {"video", "perspective_texturing", "Perspective-correct textures", "Display", K::Bool, 0.0, 1.0, ""},
    {"runtime", "bios_hle_keep_intro", "Keep BIOS intro with kernel HLE", "General", K::Bool, 0.0, 1.0, ""},
    {"audio", "buffer_ms", "Audio buffer (milliseconds)", "General", K::Int, 30.0, 500.0, ""},
    {"controller", "anti_deadzone", "Analog anti-deadzone (0-32767)", "General", K::Int, 0.0, 32767.0, ""},
    {"controller", "experimental_jogcon_force_feedback_invert", "Invert JogCon force feedback", "General", K::Bool, 0.0,
     1.0, ""},
    {"controller", "select_shortcuts", "Enable fallback Select shortcuts", "General", K::Bool, 0.0, 1.0, ""},
}};

std::string player_setting_id(const PlayerSettingSpec& row) { return std::string(row.section) + "." + row.key; }

const PlayerSettingSpec* player_setting_named(std::string_view id) {
    for (const PlayerSettingSpec& row : kExistingPlayerSettings)
        if (player_setting_id(row) == id) return &row;
    for (const PlayerSettingSpec& row : kExtraPlayerSettings)
        if (player_setting_id(row) == id) return &row;
    return nullptr;
}

namespace {

bool in_choice_list(const char* choices, const std::string& value) {
    // Without this test an empty value would search for ",,", which is exactly the list that an
    // empty choices string produces.
    if (value.empty()) return false;
    // Commas on both sides make the search match whole words: "fxaa" is found in
    // ",off,fxaa,fxaa_hq,", but "fx" is not, because ",fx," does not occur there.
    const std::string list = std::string(",") + choices + ",";
    return list.find("," + value + ",") != std::string::npos;
}

// strtod on purpose: "4.0", "1e1" and "0x10" are whole numbers too.
bool number_valid(const PlayerSettingSpec& row, const std::string& value) {
    const char* begin = value.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old value would make a good
    // number look bad.
    errno = 0;
    const double v = std::strtod(begin, &end);
    // Refuses overflow such as "1e999", text with no number in it, and trailing characters as in
    // "4px". Comparing end with the full size also catches a zero byte inside the string, where
    // strtod stops early.
    if (errno != 0 || end == begin || end != begin + value.size()) return false;
    // NaN passes both comparisons because they are false for it, hence the separate finite test.
    // The bounds are inclusive: bloom accepts 0, while fov_scale refuses it because its minimum is
    // 0.000001.
    if (!std::isfinite(v) || v < row.min || v > row.max) return false;
    if (row.kind == K::Int && v != std::floor(v)) return false;
    // For these two rows 0 is the "off" value and stays valid, as do 240 to 8640; 100 is inside
    // the row's range but is refused below.
    const bool line_count = std::strcmp(row.key, "match_display_max_lines") == 0 ||
                            std::strcmp(row.key, "supersample_disable_at_lines") == 0;
    // Below 240 lines the picture would be smaller than the console's own.
    if (line_count && v != 0.0 && v < 240.0) return false;
    return true;
}

} // namespace

bool player_setting_valid(const PlayerSettingSpec& row, const std::string& value) {
    if (value.size() >= 256) return false;
    // This must come before the switch, because Text rows accept whatever gets that far, the empty
    // string included.
    if (value.find_first_of("\r\n") != std::string::npos) return false;
    switch (row.kind) {
        case K::Bool: return value == "true" || value == "false";
        case K::Choice: return in_choice_list(row.choices, value);
        case K::Text: return true;
        case K::Resolution: {
            std::int32_t code = 0;
            // The parser is used for its verdict alone; the code it yields is dropped, since the
            // setting is stored as text.
            return resolution_code_from_text(value, /*allow_auto=*/false, code);
        }
        case K::Int:
        case K::Number:
        default: return number_valid(row, value);
    }
}

} // namespace VAVAdadizV4
