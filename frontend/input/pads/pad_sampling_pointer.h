// The pointer devices on port 1: the PS1 mouse from relative motion (with SDL's relative
// mode kept in line with the capture state) and the GunCon aimed by the pointer over the
// picture.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace psx::frontend {

// Relative mouse mode on exactly while the PS1 mouse is player 1's device, capture is on,
// no menu or overlay holds the input and the window has focus.
void mouse_capture_sync();
// The MouseCapture hotkey: flips the player's capture setting, then syncs.
void mouse_capture_toggle();
void sample_ps1_mouse();
// The largest picture of the display aspect in force centred in the window.
void sample_guncon();

// What the pointer steps read and set outside themselves; each starts as the platform's
// (tests stand in for a pointer the dummy video driver cannot move).
struct PointerNeighbours {
    platform::Window* (*window)();
    bool (*window_size)(int* width, int* height); // window coordinates
    bool (*window_focused)();
    bool (*set_relative)(bool on); // returns whether relative mode is on afterwards
    uint32_t (*relative_motion)(float* dx, float* dy);
    uint32_t (*position)(float* x, float* y);
    void (*set_crosshair)(bool crosshair);
    void (*crtc_ranges)(uint32_t* x1, uint32_t* x2, uint32_t* y1, uint32_t* y2);
    int (*video_is_pal)();
};
PointerNeighbours& pointer_neighbours();

// Remainders, cursor and relative flag cleared, the platform's neighbours (tests).
void pointer_sampling_reset();

} // namespace psx::frontend
