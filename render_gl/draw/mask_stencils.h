// The mask-bit stencils of the drawing surfaces (stencil bit 0 mirrors VRAM bit 15), the
// scratch textures' growth and the allocation of full-VRAM surfaces.
#pragma once

#include <cstdint>

#include <GL/glcorearb.h>

namespace psx::gl {

// The main surface's stencil is known to be exact; draws that write mask bits it does not
// follow clear it, rebuild_mask_stencils sets it.
extern bool s_stencil_valid;
// Where the main surface's stencil may be wrong (inclusive VRAM pixels).
struct MainStencilStale {
    bool set = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
extern MainStencilStale s_main_stencil_stale;
// Refusal latches of the two scratch textures: a refused growth prints once per latch.
extern bool s_scratch_refused;
extern bool s_hr_copy_scratch_refused;

struct MaskStencilStats {
    uint64_t rebuilds = 0;      // rebuild_mask_stencils that did work
    uint64_t stencil_tiles = 0; // tiles drawn by the stencil rebuilds
    uint64_t scratch_refusals = 0;
    uint64_t line_pass_line_draws = 0;     // GL-lines calls of flat_batch_draw_hr_lines
    uint64_t line_pass_triangle_draws = 0; // its triangle calls
};
MaskStencilStats& mask_stencil_stats();
// Back to the start of a session: stencils valid, nothing stale, latches open.
void mask_stencils_reset();

// RGBA8 1024*scale x 512*scale with a DEPTH24_STENCIL8 renderbuffer and a framebuffer,
// stencil 0 and depth 1; 1 when complete, else 0 with all three names zero.
int hr_alloc_surface(int scale, GLuint* texture, GLuint* renderbuffer, GLuint* framebuffer);

// Stencil bit 0 of a width x height surface from its colour alpha, over a rectangle in
// surface pixels, in tiles through a scratch of at most 2048 x 2048; or over the whole
// surface in one piece. False when the scratch could not grow (nothing rebuilt).
bool rebuild_target_stencil_tiled(GLuint fbo, int width, int height, int x, int y, int w, int h);
bool rebuild_target_stencil(GLuint fbo, int width, int height);

} // namespace psx::gl
