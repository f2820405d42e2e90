// The on-screen display over the game picture: one host message at a time, the status line
// (the frame-rate readout), two diagnostic lines, the volume bar and the recording mark.
// Each layer is an ARGB image any presentation path can upload; the software path draws
// them here. Emulator thread only.
#pragma once

#include <stdint.h>

#include <string>

#include "machine/exported.h"
#include "render_gl/seams/host_frontend.h"

namespace psx::platform {
struct Renderer;
}

PSX_BEGIN_DECLS

// Shows the text (cut to 255 bytes) for `ms` milliseconds (2000 when 0 or less), replacing
// the current message. Null or empty texts are ignored.
PSX_EXPORT void host_osd_push(const char* text, int ms);
// A non-empty text turns the status line on with it; null or empty turns it off. 1 while on.
PSX_EXPORT int host_osd_set_status(const char* text);
// Two lines of at most 37 characters (null as empty) below the message; both empty hides
// them. 0 when they were already shown as given, else non-zero.
PSX_EXPORT int host_osd_set_diagnostics(const char* line1, const char* line2);
// Shows the volume bar at `value` (held within 0..100) for `ms` (2000 when 0 or less).
PSX_EXPORT void host_osd_show_volume(int value, int ms);
PSX_EXPORT void host_osd_set_rec(int on);
// Whether the host must present even without a new guest frame: something is shown, or a
// layer just went away and one more present has to clear it.
PSX_EXPORT int host_osd_needs_present(void);
// After a present that drew the display; answers `x`.
PSX_EXPORT int host_osd_present_done(int x);
// The layers' images (row stride = width). 0 with null, 0, 0 when the layer is not shown;
// each output pointer may be null.
PSX_EXPORT int host_osd_image(const uint32_t** pixels, int* width, int* height);
PSX_EXPORT int host_osd_volume_image(const uint32_t** pixels, int* width, int* height);
PSX_EXPORT int host_osd_rec_image(const uint32_t** pixels, int* width, int* height);

PSX_END_DECLS

// Draws every host overlay with the 2D renderer: text, volume bar, recording mark, then the
// rewind view and the menu panel. Answers what drawing the menu panel answered (0 without a
// panel); a null renderer draws nothing.
extern "C" PSX_EXPORT int host_osd_draw_sdl(psx::platform::Renderer* renderer);

namespace psx::frontend {

// The software present path's name for host_osd_draw_sdl.
inline int host_osd_draw(platform::Renderer* renderer) { return host_osd_draw_sdl(renderer); }

// The overlays other parts of the host own. Each may be null: that overlay is not there.
// Rewind's strip is there from the start.
struct OsdOverlaySources {
    int (*rewind_needs_present)() = nullptr;
    int (*rewind_image)(const uint32_t** pixels, int* width, int* height) = nullptr;
    float (*rewind_slide)() = nullptr; // 0 hidden .. 1 fully in
    int (*menu_needs_present)() = nullptr;
    int (*menu_image)(const uint32_t** pixels, int* width, int* height) = nullptr;
};
OsdOverlaySources& osd_overlay_sources();

// The message being shown (empty when none) and how long it was pushed for.
std::string host_osd_last_text();
uint32_t host_osd_last_duration_ms();
std::string host_osd_status();

// Tests: a clock in milliseconds in place of the platform's (null: the platform's), and
// everything back to process start (the layer textures are released).
void host_osd_set_clock(uint64_t (*now_ms)());
void host_osd_reset();

} // namespace psx::frontend
