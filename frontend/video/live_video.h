// Live video settings and the game window: the current settings record, the live apply of
// a requested one (window mode, internal resolution, frame generation) with the restart
// bits and the save into settings.toml, the window's fullscreen modes, the host look that
// host-enhancement requests set, the OpenGL attributes and the first window size.
#pragma once

#include <filesystem>

#include "platform/platform.h"
#include "frontend/video/host_video_settings.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS
/* Fills the record; null does nothing. */
PSX_EXPORT void psx_video_current(PsxHostVideoSettings* out);
/* The restart bits of the request (0 for null): 1 renderer, 2 scale, resolution or
 * supersample, 4 render or present thread, 8 netplay kept a live change from happening. */
PSX_EXPORT int psx_video_apply_live(const PsxHostVideoSettings* request);
PSX_END_DECLS

namespace psx::frontend {

enum WindowMode : int { kWindowed = 0, kDesktopFullscreen = 1, kExclusiveFullscreen = 2 };

// 0 on success or when already in that mode; -1 for a null window, a mode outside 0..2 or
// a refusal of the window system (the mode stays).
extern "C" PSX_EXPORT int psx_window_fullscreen_set(platform::Window* window, int mode);
int window_mode();
// A new game window starts windowed: the remembered mode and windowed geometry go.
void window_mode_forget();

// The look as start-up settles it from game.toml [video] and [audio].
struct HostLookConfig {
    int screen_model = 0;
    bool scanlines = false;
    int scanline_strength_pct = 0;
    bool antialiasing = true;
    int texture_filter = 0;
    int fmv_filter = 0;
    bool spu_hq = false;
};

// The look in effect.
struct HostLook {
    int screen_model = 0;
    bool scanlines = false;
    float scanline_strength = 0; // 0..1
    bool antialiasing = true;
    int texture_filter = 0;
    int fmv_filter = 0;
    bool spu_float_shadow = false;
    bool rewind = false;
    int rewind_depth = 50;
    int rewind_interval = 15;
};

struct LiveVideoConfig {
    bool frame_generation = false;
    bool render_thread = false;
    bool present_thread = false;
    std::filesystem::path settings_path; // the player's settings.toml; empty for none
    HostLookConfig look;
    int window_mode = kWindowed; // the mode the window was created in
};

void live_video_configure(const LiveVideoConfig& config);

void session_host_look();
int host_look_apply_live();
const HostLook& host_look();
// The scanline switch, and the strength when it is within 0..1; returns the strength kept.
float host_look_set_scanlines(bool on, float strength);

void configure_core_gl_context_attributes();
// A window size for the display aspect that fits the primary display's usable area.
void clamp_window_aspect(int* width, int* height, int aspect_w, int aspect_h);

void live_video_reset(); // tests

} // namespace psx::frontend
