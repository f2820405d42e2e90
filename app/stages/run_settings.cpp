/*
 * Keeps the one settings record of the coming run and turns it into the two records the session
 * reads. Values start from the title through run_settings_from_title, and other stages may then
 * overwrite them through run_settings(). configured_session_video combines the record with the
 * host options and the title, and publish_session_values hands the result to the host frame. The
 * hotkey and speed helpers bring configured values into the accepted ranges. Publishing is a
 * single pass of assignments, so a setting changed afterwards needs another call to reach the
 * session values.
 */
#include "app/stages/run_settings.h"

#include <cmath>

#include "app/settings/host_options.h"
#include "app/stages/startup_flags.h"
#include "startup/session_values.h"

namespace psx::app {

namespace {
RunSettings s_run;
}

std::atomic<bool> g_smooth_60fps{false};

RunSettings& run_settings() { return s_run; }
// The 60-frames flag lives outside the record because other threads read it, so assigning a fresh
// record does not clear it and it needs its own line.
void run_settings_reset() {
    s_run = RunSettings{};
    g_smooth_60fps = false;
}

// The action must be one of the four HotkeyPad values. The toggle has no default and leaves first,
// which also keeps index 3 away from the three-entry chord table. A title's direct shortcut wins
// over the chords and is coded as 1000 plus one button bit: button 8 gives 1000 + 256 = 1256.
int32_t default_hotkey_pad(int action, const GameTitleState& title) {
    if (action == kFastForwardTogglePad) return 0;
    if (title.direct_shortcut_action == action && title.direct_shortcut_button >= 0)
        return (int32_t)(1000u + (1u << title.direct_shortcut_button));
    if (!title.gamepad_chords) return 0;
    // The entries follow HotkeyPad order and use the same coding with two bits set, for example
    // 1272 = 1000 + 256 + 16.
    static const int32_t kChords[3] = {1272, 2040, 1528};
    return kChords[action];
}

int32_t valid_hotkey_pad(int32_t code, int action, const GameTitleState& title) {
    // Zero is kept as a valid choice and does not fall back to the default. Exactly 1000 would
    // carry no button bit, so it is replaced like 27, 99 or a negative code.
    if (code == 0 || (code >= 1 && code <= 26) || (code >= 100 && code <= 111) || code > 1000) return code;
    return default_hotkey_pad(action, title);
}

double rounded_fast_forward_speed(double speed) {
    // This test has to come first, because NaN fails both comparisons below and would pass through
    // the clamp.
    if (!std::isfinite(speed)) return 4.0;
    if (speed < 1.0) speed = 1.0;
    if (speed > 5.0) speed = 5.0;
    // Adding a half before floor rounds to the nearest tenth: 2.36 becomes 23.6, then 24.1, then
    // 24, and returns 2.4.
    return std::floor(speed * 10.0 + 0.5) / 10.0;
}

// Fields not assigned here, such as the fast-forward speed and the player name, keep what the
// record already holds.
void run_settings_from_title(RunSettings& s, const GameTitleState& title) {
    const auto& rc = title.runtime;
    s.renderer = -1;
    s.fullscreen = 0;
    s.window_width = title.window_width;
    s.aspect_w = rc.aspect_ratio_w;
    s.aspect_h = rc.aspect_ratio_h;
    s.auto_skip_fmv = rc.auto_skip_fmv;
    s.fast_boot = rc.fast_boot;
    s.bios_hle = rc.bios_hle;
    s.keep_intro = rc.bios_hle_keep_intro;
    for (int a = 0; a < 4; ++a) s.pads[a] = default_hotkey_pad(a, title);
    s.jogcon_force_feedback = title.jogcon_force_feedback;
    s.multitap = rc.multitap;
    s.multitap_analog = rc.multitap_analog;
    s.low_latency_input = rc.low_latency_input;
    s.render_thread = rc.render_thread;
    s.present_thread = rc.present_thread;
    s.frame_generation = rc.frame_generation;
    s.vsync = rc.vsync;
    s.frame_interpolation = rc.frame_interpolation;
    s.frame_interpolation_fps = rc.frame_interpolation_fps;
}

psx::startup::SessionVideo configured_session_video(const RunSettings& s, const GameTitleState& title) {
    const VAVAdadizV4::HostOptions& o = host_options();
    psx::startup::SessionVideo v;
    v.supersample_milli = (uint32_t)o.supersample_milli;
    v.aa_mode = o.aa_mode;
    // A title can ask for 1 or -1 here, never 0.
    v.dynres = title.dynamic_resolution ? 1 : -1;
    v.texture_filter = (int32_t)title.runtime.texture_filtering;
    v.pgxp_depth = o.pgxp_depth_buffer != 0;
    v.pgxp_color = o.pgxp_color_correction != 0;
    v.pgxp_seam = o.pgxp_seam;
    v.fmv_chroma = o.fmv_chroma_smoothing != 0;
    v.fmv_crop = o.fmv_crop_to_picture != 0;
    v.texture_lod = o.texture_lod;
    v.anisotropy = o.anisotropy;
    v.accurate_blending = o.accurate_blending != 0;
    v.dithering = o.dithering;
    v.pgxp_depth_threshold = o.pgxp_depth_threshold;
    v.render_thread = s.render_thread;
    v.present_thread = s.present_thread;
    v.frame_gen = s.frame_generation;
    v.frame_gen_method = o.frame_gen_method;
    v.scanlines = title.runtime.scanlines;
    v.scanline_strength = title.runtime.scanline_strength;
    return v;
}

void publish_session_values(const RunSettings& s, const psx::startup::SessionVideo& video) {
    psx::startup::SessionValues& v = psx::startup::session_values();
    // The thread and frame-generation values come from the video record, not from s, so changes
    // made to that record after configuration are the ones published.
    v.render_thread_requested = video.render_thread;
    v.render_thread_frames = video.render_thread_frames;
    v.present_thread_requested = video.present_thread;
    v.present_thread_slots = video.present_thread_slots;
    v.frame_gen_requested = video.frame_gen;
    v.frame_gen_method = video.frame_gen_method;
    v.vsync_mode = s.vsync;
    v.fast_forward_speed = s.fast_forward_speed;
    v.fast_forward_toggle = s.fast_forward_toggle;
    // The player's gamepad hotkeys, already validated against the title's defaults.
    v.rewind_code = s.pads[kRewindPad];
    v.savestate_menu_code = s.pads[kSaveStateMenuPad];
    v.fast_forward_code = s.pads[kFastForwardPad];
    v.fast_forward_toggle_code = s.pads[kFastForwardTogglePad];
    v.mouse_sensitivity = host_options().mouse_sensitivity;
    v.mouse_capture = host_options().mouse_capture;
    v.jogcon_ffb_invert = host_options().jogcon_ffb_invert;
    v.replay_file = g_replay_file;
    v.replay_verdict_file = g_replay_verdict_file;
    v.replay_fast = g_replay_fast != 0;
    v.record_from_boot = s.record_from_boot;
    v.headless = g_headless != 0; // the host frame then neither drains events nor presents
}

} // namespace psx::app
