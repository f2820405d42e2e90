/*
 * Builds the table of setting texts that the launcher shows and carries saved values back into a
 * UserSettings record. The baseline is made from the options in effect, and
 * player_settings_configure then lays the saved file over it in the shared provider state. Later
 * player_settings_merge reads the file again, from the path which configure stored, so configure
 * has to run first. Both walk the descriptor rows and use the typed get and set functions to cross
 * between text and fields.
 */
#include "config/player_settings_baseline.h"

#include <utility>

#include "config/player_setting_values.h"
#include "config/player_settings.h"
#include "config/runtime_config.h"

namespace VAVAdadizV4 {

namespace {

std::string flag(std::int64_t v) { return v != 0 ? "true" : "false"; }

// Codes other than 0 and 1, negative ones included, all take the last word, so an unexpected code
// still yields a valid choice.
const char* pick(std::int32_t v, const char* zero, const char* one, const char* other) {
    return v == 0 ? zero : v == 1 ? one : other;
}

// A code that names a preset shows as the preset's word, so 720 reads "720p".
std::string resolution_floor_text(std::int32_t code) {
    for (const PsxIrPreset& preset : k_psx_ir_presets)
        if (preset.code == code) return preset.key;
    // The number passes through the int overload, so a code without a preset, such as 700, reads
    // "700".
    return player_setting_text(static_cast<int>(code));
}

// Covers both tables, so a row added to either one is picked up by configure and merge without a
// change here.
template <typename Visit>
void for_each_player_setting(Visit&& visit) {
    for (const PlayerSettingSpec& row : kExistingPlayerSettings) visit(player_setting_id(row));
    for (const PlayerSettingSpec& row : kExtraPlayerSettings) visit(player_setting_id(row));
}

} // namespace

// The keys are written by hand and must equal the "section.key" ids of the rows, since values are
// looked up by id. A new row therefore needs an entry here as well, or it has no baseline text.
// The words given to pick must likewise match the row's choices.
std::map<std::string, std::string> player_settings_baseline(const HostOptions& o, bool fast_boot, bool bios_hle,
                                                            bool bios_hle_keep_intro, int audio_buffer_ms,
                                                            const std::filesystem::path& memcard_dir) {
    std::map<std::string, std::string> m;
    m["video.antialiasing_mode"] = pick(o.aa_mode, "off", "fxaa", "fxaa_hq");
    m["video.bloom"] = player_setting_text(o.bloom);
    m["video.post_shader"] = o.post_shader;
    // Kept in thousandths in the options but shown as a multiplier: 1500 becomes "1.5". Dividing
    // by 1000.0 rather than 1000 keeps the fraction.
    m["video.supersample"] = player_setting_text(o.supersample_milli / 1000.0);
    m["video.pgxp_tolerance"] = player_setting_text(o.pgxp_tolerance);
    m["video.pgxp_position_fallback"] = flag(o.pgxp_position_fallback);
    m["video.pgxp_preserve_projection"] = flag(o.pgxp_preserve_projection);
    m["video.pgxp_depth_buffer"] = flag(o.pgxp_depth_buffer);
    m["video.fmv_chroma_smoothing"] = flag(o.fmv_chroma_smoothing);
    m["video.fmv_crop_to_picture"] = flag(o.fmv_crop_to_picture);
    m["video.texture_lod"] = o.texture_lod == 0 ? "off" : "mipmap";
    // The cast selects the int overload; an integer type that neither is int nor promotes to it
    // would fit int, float and double equally well and not compile.
    m["video.anisotropic_filtering"] = player_setting_text(static_cast<int>(o.anisotropy));
    m["video.accurate_blending"] = flag(o.accurate_blending);
    m["video.dithering"] = pick(o.dithering, "off", "on", "fine");
    m["video.pgxp_color_correction"] = flag(o.pgxp_color_correction);
    m["video.pgxp_seam"] = pick(o.pgxp_seam, "off", "fine", "wide");
    m["video.pgxp_depth_threshold"] = player_setting_text(o.pgxp_depth_threshold);
    m["video.texture_window_batching"] = flag(o.texture_window_batching);
    m["video.frame_generation_method"] = o.frame_gen_method == 0 ? "redraw" : "reprojection";
    m["video.dynamic_resolution_min"] = resolution_floor_text(o.dynres_min);
    m["video.match_display_max_lines"] = player_setting_text(static_cast<int>(o.match_display_max_lines));
    m["video.supersample_disable_at_lines"] = player_setting_text(static_cast<int>(o.supersample_disable_at_lines));
    m["video.geometry_correction"] = flag(o.geometry_correction);
    m["video.perspective_texturing"] = flag(o.perspective_texturing);
    m["runtime.bios_hle_keep_intro"] = flag(bios_hle_keep_intro);
    m["audio.buffer_ms"] = player_setting_text(audio_buffer_ms);
    m["controller.anti_deadzone"] = player_setting_text(static_cast<int>(o.anti_deadzone));
    m["controller.experimental_jogcon_force_feedback_invert"] = flag(o.jogcon_ffb_invert);
    m["controller.select_shortcuts"] = flag(o.select_shortcuts);
    m["video.fast_boot"] = flag(fast_boot);
    m["video.bios_hle"] = flag(bios_hle);
    m["video.fov_scale"] = player_setting_text(o.fov_scale);
    m["video.low_latency_input"] = flag(o.low_latency_input);
    m["memcard.dir"] = memcard_dir.native();
    m["controller.mouse_sensitivity"] = player_setting_text(o.mouse_sensitivity);
    m["controller.mouse_capture"] = flag(o.mouse_capture);
    return m;
}

PlayerSettingsProviderState& player_settings_provider_state() {
    // Constructed on the first call and shared by all callers, so a reference stays valid while
    // the program runs.
    static PlayerSettingsProviderState state;
    return state;
}

void player_settings_configure(const std::filesystem::path& settings_path,
                               std::map<std::string, std::string> baseline) {
    PlayerSettingsProviderState& state = player_settings_provider_state();
    state.settings_path = settings_path;
    // Replacing the whole map drops entries from an earlier call. The saved values must come after
    // this step, or the baseline would overwrite them.
    state.values = std::move(baseline);
    const UserSettings saved = load_user_settings(settings_path);
    for_each_player_setting([&](const std::string& id) {
        std::string text;
        if (player_setting_typed_get(saved, id, text)) state.values[id] = std::move(text);
    });
    state.error_text.clear();
}

void player_settings_merge(UserSettings& settings) {
    // Reads the file afresh instead of using the provider's values, because those also contain
    // baseline entries that the player never saved.
    const UserSettings saved = load_user_settings(player_settings_provider_state().settings_path);
    // The has flags are copied along with the values, so a field missing from the file also
    // becomes missing in the caller's record.
    settings.has_adaptive_view = saved.has_adaptive_view;
    settings.adaptive_view = saved.adaptive_view;
    settings.has_tamboro_mode = saved.has_tamboro_mode;
    settings.tamboro_mode = saved.tamboro_mode;
    settings.has_tamboro_extra_early = saved.has_tamboro_extra_early;
    settings.tamboro_extra_early = saved.tamboro_extra_early;
    settings.has_tamboro_extra_late = saved.has_tamboro_extra_late;
    settings.tamboro_extra_late = saved.tamboro_extra_late;
    for_each_player_setting([&](const std::string& id) {
        std::string text;
        // A setting that the file lacks keeps what the caller's record already had. Going through
        // text loses nothing for numbers, as they are written with enough digits.
        if (player_setting_typed_get(saved, id, text)) player_setting_typed_set(settings, id, text);
    });
}

} // namespace VAVAdadizV4
