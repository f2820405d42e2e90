// Native-wide surfaces: one wider surface per display buffer, holding the picture beyond the
// 4:3 area, the placement of batches in it, its stencil tracking and the centre blit.
#pragma once

#include <cstdint>

#include <GL/glcorearb.h>

#include "render_gl/draw/gl_draw_hooks.h"

namespace psx::gl {

inline constexpr int kWideSlots = 4;

// One display buffer's wide surface; target_x -1 when free. The stale rectangle
// [x0, x1) x [y0, y1) is in the surface's native pixels and empty when x0 >= x1 or y0 >= y1.
struct WideSlot {
    int target_x = -1;
    GLuint fbo = 0, tex = 0, rb = 0;
    int scale = 1;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool stale() const { return x0 < x1 && y0 < y1; }
};

struct WideConfig {
    int width = 0;  // W, native pixels; 0: native-wide off
    int margin = 0; // M
    int view_on = 0, anchor = 0, inset_left = 0, inset_right = 0;
    GLuint target_fbo = 0;
    int target_x = 0;
    bool fast = true;
};

struct WideStats {
    uint64_t configures = 0, target_changes = 0, clears = 0, margin_clears = 0, allocated = 0;
    uint64_t stencil_rebuilds = 0, stencil_pixels = 0, margin_passes = 0, centre_left_stale = 0;
    uint64_t direct_mirrors = 0, queue_offers = 0, centre_skips = 0;
    int stretched_this_frame = 0;
    double ms = 0;
};

extern WideConfig s_wide_cfg;
extern WideSlot s_wide[kWideSlots];
WideStats& wide_stats();

// The slot of a target x or of a framebuffer; -1 when none.
int wide_slot_of_x(int target_x);
int wide_slot_of_fbo(GLuint fbo);
// The slot's framebuffer for a display buffer at target x, made on first use; 0 when
// native-wide is off, the surface would exceed the GPU limit or all four slots are taken.
GLuint wide_fbo_for(int target_x);
// Texture S*W x S*512 with a depth-stencil renderbuffer and framebuffer; 1 when complete.
int wide_alloc_surface(int scale, GLuint* tex, GLuint* rb, GLuint* fbo);
void wide_free_all();
// The context is going away: frees the surfaces and forgets the configuration.
void wide_release_objects();

// Whether the centre of a wide surface comes from the VRAM picture: wide fast on, no local
// split-screen viewport, no full background composite, no view, and a centre to take.
bool wide_fast_applies();
// Binds the wide target for a batch drawn at once: viewport, scissor, u_xoff and u_xhalf on
// the program whose locations are given (and u_shift for S in window mode).
void wide_target_begin(float x_offset, GLint loc_xoff, GLint loc_xhalf);
// Placement of a deferred entry for the current target, with the stretch kind (0 none,
// 1 backdrop, 2 texture edge).
void hiw_wide_set(WidePlacement* entry, int stretch_kind);
// A deferred mirror as the queue replays it: where, which program, and its draw (texture
// units, upload, depth mode and passes).
struct WideReplayItem {
    WidePlacement placement;
    bool textured = false;
    int depth = 0;
    int count = 0; // vertices, for the exact-depth pass
    void (*draw)(const void* ctx) = nullptr;
    const void* ctx = nullptr;
};
// Replays the queue's wide entries in order after the window replay.
void hiw_flush_tail(const WideReplayItem* items, int count);

// Stencil tracking.
void wst_note_draw(GLuint fbo, const float* vertices, int count, int stride, float x_offset, bool check_mask,
                   float xscale, float xcenter);
void wst_add(int slot, int x0, int y0, int x1, int y1);
void wst_rebuild(int slot, bool margins_only);
// Whether PSX_GL_WIDE_STENCIL_FULL is 1 (read once).
bool wide_stencil_full();

// The feedback program, built on first use (0 before); released with the surfaces.
GLuint wide_feedback_program();
void wide_feedback_release();

// Where a vertex's x lands after the draw programs' stretch.
float wide_stretch_x(float x, float xscale, float xcenter, float xhalf);

// The stretch of a batch of gate class cls: false when none applies.
bool wide_stretch_for(int cls, float* xscale, float* xcenter);

} // namespace psx::gl
