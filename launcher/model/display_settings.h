// The display, audio and enhancement settings the screens change: toggles, cycles through
// fixed value lists, clamping setters and the label beside each control. Every function
// does nothing when the title does not offer its option, so the allowed values live here
// alone. Labels point into static text or a per-thread buffer that the next call of the
// same label function reuses.
#pragma once

#include <cstddef>
#include <cstdint>

struct LauncherModel;

// Window, filters and small switches.
void launcher_model_cycle_scale(LauncherModel* m);
void launcher_model_set_scale(LauncherModel* m, int s);
const char* launcher_model_scale_label(const LauncherModel* m);
void launcher_model_toggle_filter(LauncherModel* m);
void launcher_model_cycle_scaling_filter(LauncherModel* m);
const char* launcher_model_scaling_filter_label(const LauncherModel* m);
void launcher_model_toggle_affine_filter(LauncherModel* m);
void launcher_model_toggle_frame_blend(LauncherModel* m);
void launcher_model_toggle_record_replay(LauncherModel* m);
void launcher_model_set_run_ahead(LauncherModel* m, int n);
void launcher_model_toggle_widescreen(LauncherModel* m);
void launcher_model_toggle_adaptive_view(LauncherModel* m);

// View mode and aspect: the title's aspect list, else its aspect mask, else the widescreen flag.
void launcher_model_cycle_view_mode(LauncherModel* m);
const char* launcher_model_view_mode_label(const LauncherModel* m);
const char* launcher_model_aspect_label(const LauncherModel* m);
bool launcher_model_aspect_offered(const LauncherModel* m, int kind);
void launcher_model_cycle_aspect(LauncherModel* m);
void launcher_model_cycle_display_layout(LauncherModel* m);
const char* launcher_model_display_layout_label(const LauncherModel* m);
void launcher_model_ws_cells_delta(LauncherModel* m, int d);
const char* launcher_model_ws_cells_label(const LauncherModel* m);

// Sound and window size.
void launcher_model_cycle_freq(LauncherModel* m);
const char* launcher_model_freq_label(const LauncherModel* m);
void launcher_model_volume_delta(LauncherModel* m, int d);
void launcher_model_cycle_window_size(LauncherModel* m);
const char* launcher_model_window_size_label(const LauncherModel* m);

// VSync. The forced-off note names the first enabled mod feature that switches VSync
// off, its id when it has no name; null when none does.
void launcher_model_set_vsync(LauncherModel* m, int v);
void launcher_model_cycle_vsync(LauncherModel* m);
void launcher_model_toggle_vsync(LauncherModel* m);
const char* launcher_model_vsync_label(const LauncherModel* m);
const char* launcher_model_vsync_forced_off_by(const LauncherModel* m);

// Picture.
void launcher_model_cycle_supersampling(LauncherModel* m);
const char* launcher_model_supersampling_label(const LauncherModel* m);
void launcher_model_cycle_aa(LauncherModel* m);
const char* launcher_model_aa_label(const LauncherModel* m);
void launcher_model_toggle_texture_filter(LauncherModel* m);
const char* launcher_model_texture_filter_label(const LauncherModel* m);
int launcher_model_normalize_texture_filter(const LauncherModel* m, int v);
void launcher_model_cycle_fmv_filter(LauncherModel* m);
const char* launcher_model_fmv_filter_label(const LauncherModel* m);
void launcher_model_cycle_screen_kind(LauncherModel* m);
int launcher_model_screen_kind_count(const LauncherModel* m);
const char* launcher_model_screen_kind_name(const LauncherModel* m, int i);
void launcher_model_set_screen_kind(LauncherModel* m, int i);
const char* launcher_model_screen_kind_label(const LauncherModel* m);
void launcher_model_toggle_scanlines(LauncherModel* m);
void launcher_model_set_scanline_strength_pct(LauncherModel* m, int p);
int launcher_model_scanline_strength_pct(const LauncherModel* m);
void launcher_model_toggle_frame_interp(LauncherModel* m);
void launcher_model_cycle_interp_fps(LauncherModel* m);
const char* launcher_model_interp_fps_label(const LauncherModel* m);

// Sound, loading and rewind switches.
void launcher_model_toggle_spu_hq(LauncherModel* m);
void launcher_model_toggle_skip_fmv(LauncherModel* m);
void launcher_model_toggle_turbo_loads(LauncherModel* m);
void launcher_model_toggle_rewind_enabled(LauncherModel* m);
void launcher_model_cycle_rewind_depth(LauncherModel* m);
const char* launcher_model_rewind_depth_label(const LauncherModel* m);
void launcher_model_cycle_rewind_interval(LauncherModel* m);
const char* launcher_model_rewind_interval_label(const LauncherModel* m);

// Window mode and language.
void launcher_model_cycle_fullscreen(LauncherModel* m);
const char* launcher_model_fullscreen_label(const LauncherModel* m);
void launcher_model_set_fullscreen(LauncherModel* m, int mode);
void launcher_model_toggle_fullscreen(LauncherModel* m);
void launcher_model_cycle_language(LauncherModel* m);
const char* launcher_model_language_label(const LauncherModel* m);

// For the screens' drop-downs: every label a cycle goes through, from the current value
// on, probed on a scratch copy so the model is not changed; at most 64, stopping at the
// first label seen before (first 63 characters compared). Returns the count emitted.
using LauncherCycleFn = void (*)(LauncherModel*);
using LauncherLabelFn = const char* (*)(const LauncherModel*);
using LauncherEmitFn = void (*)(const char* label, void* user);
int launcher_model_each_cycle_label(const LauncherModel* m, LauncherCycleFn cycle, LauncherLabelFn label,
                                    LauncherEmitFn emit, void* user);

// The scroll change that brings the row [top, bottom] into the view with margin to spare;
// a row taller than the view is aligned at its top.
float launcher_model_scroll_into_view(float top, float bottom, float view_top, float view_bottom, float margin);
