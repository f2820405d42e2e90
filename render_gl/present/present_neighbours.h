// What the present path asks of the renderer parts around it: the render thread's recording,
// temporal blending, stereo and local pairs, post effects, high-resolution windows, native-wide
// slots, OpenXR, live scale changes and the per-frame backdrop counters. Each is called as if
// complete; the files that own them fill these in.
#pragma once

#include <cstdint>

#include <GL/glcorearb.h>

#include "render_gl/postfx/postfx.h"

namespace psx::gl {

// Records a present op (31 VRAM, 32 wide) with its argument words for the render thread;
// false when the record does not fit the ring.
bool rth_record_present(int op, const int* args, int count);
// Whether the producer knows a wide surface at VRAM origin x (recording mode).
bool rth_wide_origin_known(int x);

// Temporal blending.
void interp_reset_state();
// 0 when blending is not involved (present normally); 1 when the guest did not flip, 2
// when a new frame was captured: either way the source interval presents it.
int interp_capture(GLuint fbo, int sx, int sy, int w, int h, bool linear, bool fit43, bool wide, int x, int y,
                   bool dirty);
// Keeps the held image current for a capture result.
void hold_publish_interpolated(int result, GLuint fbo, int sx, int sy, int w, int h, bool fit43, bool linear);
void interp_present_source_interval();
bool interp_owns_cadence();
// Whether temporal frame blending is on (the render thread cannot run then).
bool interp_blending_on();
// The image blending published for the hold: texture, size, fit43, linear; false when none.
bool interp_hold_source(GLuint* texture, int* w, int* h, bool* fit43, bool* linear);

// Stereo and local pairs.
// 2 local pair, other non-zero values stereo presentation, 0 off.
int stereo_presentation_mode();
void stereo_presentation_off();
void stereo_drop_pair_stamps();
// A fresh published pair for this rectangle: both eyes' textures, their size, the pair's
// VRAM origin. False when there is none or it is unavailable.
struct StereoPair {
    GLuint left = 0, right = 0;
    int eye_w = 0, eye_h = 0;
    int x = 0, y = 0;
};
bool stereo_pair_for_present(int width, int height, StereoPair* out);
// OpenXR desktop mirror: 1 left eye, 3 right eye, 0 none.
int xr_mirror_eye();
bool xr_native_surface_requested();
// Render transactions note what the emulator thread presented.
void transaction_note_present(int width, int height, int dx, int dy);


// High-resolution windows: the window over columns x0 .. x1 (made or grown as needed).
struct HiwView {
    GLuint fbo = 0, tex = 0;
    int x0 = 0, width = 0;
};
bool hiw_ensure(int x0, int x1, HiwView* out);
// The columns of the last hiw_ensure and how often a window grew.
void hiw_last_span(int* start, int* end);
int hiw_window_grows();

// Native-wide surfaces.
struct WideSlotView {
    GLuint fbo = 0, tex = 0;
    int scale = 1;
};
// The slot whose VRAM origin is x; false when none.
bool wide_slot_at(int x, WideSlotView* out);
int wide_width();
int wide_margin();
void wide_blit_center(GLuint fbo, int x);
// Widens the presented row range of the slot at x to include rows y0 .. y1 - 1.
void wide_slot_widen_rows(int x, int y0, int y1);
// Wide-fast with no local viewport, no full composite and no wide view: the centre goes to
// post effects on its own.
bool wide_center_to_postfx();

// Live scale change.
bool dyn_apply_pending();
void dyn_apply();

// Per-frame backdrop counters: stretched draws this frame (taken and zeroed), the backdrop
// gate's frame snapshot, and the depth buffer's frame reset.
int backdrop_stretched_take();
void ws_gate_frame_snapshot();

} // namespace psx::gl
