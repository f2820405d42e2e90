// The end of every present: overlay images, the HUD and overlay callbacks, present shots,
// then the window swap (or the hand-over to the present thread). Also the bezel drawn round
// the picture and the swap timing.
#pragma once

#include <cstdint>

namespace psx::gl {

// Overlays, shots and the swap; called by every present once the picture is in the back
// buffer.
void gl_swap_with_osd();
// The swap proper: the present thread's hand-over when it runs, else the window swap.
void gl_swap_now();
// The window swap with telemetry and the blocked-swap fallback.
void gl_window_swap();
// One BGRA image (top row first) into the window rectangle x, y, dst_w, dst_h measured from
// the top-left corner; opaque.
void gl_draw_osd_image(const uint32_t* pixels, int width, int height, int dst_w, int dst_h, int x, int y, int win_w,
                       int win_h);
// The bezel over the whole window when the picture rectangle x, y, w, h leaves borders.
void present_bezel(int win_w, int win_h, int x, int y, int w, int h);
uint64_t host_now_ns_rthf();

// The swap clock: performance counter and its frequency (the platform's by default; tests
// inject their own). Null puts the platform's back.
using SwapClockFn = uint64_t (*)();
void gl_swap_set_clock(SwapClockFn counter, SwapClockFn frequency);

} // namespace psx::gl
