/*
 * Carries the player's extra settings from their stored texts into the host options. The walk
 * follows kExtraPlayerSettings, takes each row's text from the user settings, and calls the
 * function that kAppliers lists under the same id. Most of these write a HostOptions field; the
 * intro and audio-buffer settings write to the caller's variables through Caller, and texture
 * window batching also goes straight to the renderer. A setting that is absent or invalid leaves
 * its target as it was.
 */
#include "app/handover/extra_player_settings.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/settings/host_options.h"
#include "config/player_settings.h"
#include "config/runtime_config.h"
#include "render_gl/context/gl_renderer_settings.h"

namespace psx::app {

namespace {

using VAVAdadizV4::HostOptions;

// Bundles the two targets outside HostOptions so that all appliers share one signature. It holds
// references, so it must not outlive the call that made it.
struct Caller {
    bool& keep_intro;
    int& audio_buffer_ms;
};

// Only the exact text "true" gives 1.
std::int32_t flag(const std::string& t) { return t == "true" ? 1 : 0; }
float narrow_number(const std::string& t) { return static_cast<float>(std::strtod(t.c_str(), nullptr)); }
// Valid Int texts are whole numbers in range, but may be written "1e1" or "30.0".
std::int32_t whole(const std::string& t) { return static_cast<std::int32_t>(std::strtod(t.c_str(), nullptr)); }

// Maps a three-way choice to 0, 1 or 2. For antialiasing, "off" gives 0, "fxaa" gives 1 and any
// other text gives 2, so a fourth choice would be taken for the third unless this changes.
std::int32_t pick(const std::string& t, const char* zero, const char* one) { return t == zero ? 0 : t == one ? 1 : 2; }

using Apply = void (*)(const std::string& text, HostOptions& o, Caller& c);

// The function is a plain pointer, which a lambda converts to only without captures; whatever an
// applier changes must therefore reach it through its parameters.
struct Applier {
    std::string_view id;
    Apply apply;
};

// One entry per extra setting. Values arrive validated, so the last choice of a list
// takes every text the others do not.
constexpr Applier kAppliers[] = {
    {"video.antialiasing_mode",
     [](const std::string& t, HostOptions& o, Caller&) { o.aa_mode = pick(t, "off", "fxaa"); }},
    {"video.bloom", [](const std::string& t, HostOptions& o, Caller&) { o.bloom = narrow_number(t); }},
    {"video.post_shader", [](const std::string& t, HostOptions& o, Caller&) { o.post_shader = t; }},
    {"video.supersample",
     [](const std::string& t, HostOptions& o, Caller&) {
         // Thousandths, rounded by adding a half before the cast cuts the fraction: "1.5" gives
         // 1500, and "1.2999" gives 1300 where plain truncation would give 1299.
         const auto milli = static_cast<std::int32_t>(std::strtod(t.c_str(), nullptr) * 1000.0 + 0.5);
         o.supersample_milli = milli;
         o.supersample_request_milli = milli;
     }},
    {"video.pgxp_tolerance",
     [](const std::string& t, HostOptions& o, Caller&) {
         o.pgxp_tolerance = narrow_number(t);
         o.pgxp_tolerance_set = 1;
     }},
    {"video.pgxp_position_fallback",
     [](const std::string& t, HostOptions& o, Caller&) {
         // The companion field records that a stored setting supplied the value, so a stored
         // "false" can be told from no setting at all.
         o.pgxp_position_fallback = flag(t);
         o.pgxp_position_fallback_set = 1;
     }},
    {"video.pgxp_preserve_projection",
     [](const std::string& t, HostOptions& o, Caller&) { o.pgxp_preserve_projection = flag(t); }},
    {"video.pgxp_depth_buffer", [](const std::string& t, HostOptions& o, Caller&) { o.pgxp_depth_buffer = flag(t); }},
    {"video.fmv_chroma_smoothing",
     [](const std::string& t, HostOptions& o, Caller&) { o.fmv_chroma_smoothing = flag(t); }},
    {"video.fmv_crop_to_picture",
     [](const std::string& t, HostOptions& o, Caller&) { o.fmv_crop_to_picture = flag(t); }},
    {"video.texture_lod", [](const std::string& t, HostOptions& o, Caller&) { o.texture_lod = t == "off" ? 0 : 1; }},
    {"video.anisotropic_filtering", [](const std::string& t, HostOptions& o, Caller&) { o.anisotropy = whole(t); }},
    {"video.accurate_blending", [](const std::string& t, HostOptions& o, Caller&) { o.accurate_blending = flag(t); }},
    {"video.dithering", [](const std::string& t, HostOptions& o, Caller&) { o.dithering = pick(t, "off", "on"); }},
    {"video.pgxp_color_correction",
     [](const std::string& t, HostOptions& o, Caller&) { o.pgxp_color_correction = flag(t); }},
    {"video.pgxp_seam", [](const std::string& t, HostOptions& o, Caller&) { o.pgxp_seam = pick(t, "off", "fine"); }},
    {"video.pgxp_depth_threshold",
     [](const std::string& t, HostOptions& o, Caller&) { o.pgxp_depth_threshold = narrow_number(t); }},
    {"video.texture_window_batching",
     [](const std::string& t, HostOptions& o, Caller&) {
         o.texture_window_batching = flag(t);
         // Passed on at once, so applying this setting has an effect beyond the options object,
         // even when the caller supplied its own.
         gl_renderer_set_texture_window_batching(o.texture_window_batching);
     }},
    {"video.frame_generation_method",
     [](const std::string& t, HostOptions& o, Caller&) { o.frame_gen_method = t == "redraw" ? 0 : 1; }},
    {"video.dynamic_resolution_min",
     [](const std::string& t, HostOptions& o, Caller&) {
         std::int32_t code = 0;
         // A text that does not parse as a resolution, with automatic ruled out, keeps the
         // previous minimum.
         if (VAVAdadizV4::resolution_code_from_text(t, /*allow_auto=*/false, code)) o.dynres_min = code;
     }},
    {"video.match_display_max_lines",
     [](const std::string& t, HostOptions& o, Caller&) { o.match_display_max_lines = whole(t); }},
    {"video.supersample_disable_at_lines",
     [](const std::string& t, HostOptions& o, Caller&) { o.supersample_disable_at_lines = whole(t); }},
    {"video.geometry_correction",
     [](const std::string& t, HostOptions& o, Caller&) {
         o.geometry_correction = flag(t);
         o.geometry_correction_set = true;
     }},
    {"video.perspective_texturing",
     [](const std::string& t, HostOptions& o, Caller&) {
         o.perspective_texturing = flag(t);
         o.perspective_texturing_set = true;
     }},
    {"runtime.bios_hle_keep_intro", [](const std::string& t, HostOptions&, Caller& c) { c.keep_intro = flag(t) != 0; }},
    {"audio.buffer_ms", [](const std::string& t, HostOptions&, Caller& c) { c.audio_buffer_ms = whole(t); }},
    {"controller.anti_deadzone", [](const std::string& t, HostOptions& o, Caller&) { o.anti_deadzone = whole(t); }},
    {"controller.experimental_jogcon_force_feedback_invert",
     [](const std::string& t, HostOptions& o, Caller&) { o.jogcon_ffb_invert = flag(t) != 0; }},
    {"controller.select_shortcuts", [](const std::string& t, HostOptions& o,
                                       Caller&) { o.select_shortcuts = o.select_shortcuts_allowed ? flag(t) : 0; }},
};

// Returns null for an id without an entry. The caller then skips the row silently, so a new extra
// setting has no effect until it is added to kAppliers.
Apply applier_for(std::string_view id) {
    for (const Applier& a : kAppliers)
        if (a.id == id) return a.apply;
    return nullptr;
}

} // namespace

// options is read as well as written: select_shortcuts becomes 0 unless select_shortcuts_allowed
// is already true, so that field must be settled before this call.
void apply_extra_player_settings(const VAVAdadizV4::UserSettings& settings, bool& keep_intro, int& audio_buffer_ms,
                                 HostOptions& options) {
    Caller caller{keep_intro, audio_buffer_ms};
    for (const VAVAdadizV4::PlayerSettingSpec& row : VAVAdadizV4::kExtraPlayerSettings) {
        const std::string id = VAVAdadizV4::player_setting_id(row);
        const auto it = settings.extra_settings.find(id);
        // The appliers do no checking of their own, so this test must come first: strtod would
        // turn stray text into 0, and pick would take it for the last choice.
        if (it == settings.extra_settings.end() || !VAVAdadizV4::player_setting_valid(row, it->second)) continue;
        if (const Apply apply = applier_for(id)) apply(it->second, options, caller);
    }
}

// The same over the program's shared host options; the longer form lets a caller pass its own.
void apply_extra_player_settings(const VAVAdadizV4::UserSettings& settings, bool& keep_intro, int& audio_buffer_ms) {
    apply_extra_player_settings(settings, keep_intro, audio_buffer_ms, host_options());
}

} // namespace psx::app
