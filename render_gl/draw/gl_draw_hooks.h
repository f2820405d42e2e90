// What drawing asks of the renderer's neighbours around it: high-resolution windows and
// mask stencils, wide surfaces and mirroring, PGXP depth, bloom, frame generation, render
// passes, HD replacements and the present tile map. Each is called as if complete; the
// files that own them fill these in.
#pragma once

#include <cstdint>

#include <GL/glcorearb.h>

#include "render_gl/vram/coherence_neighbours.h"
#include "render_gl/vram/present_dirty_tiles.h"

namespace psx::gl {

// High-resolution windows, the deferred queue and mask stencils.
// Binds the main high-resolution surface with its whole viewport; with draw_area set, the
// scissor is the draw area at s_vram_scale (what clips primitives to it).
void hr_begin(bool draw_area);
// Whether the high-resolution windows hold tiles.
bool hiw_has_tiles();
// Draws a flat batch that carries a line list (window mode): the lines' quads are skipped and
// the lines drawn as GL lines, whose vertices the caller put right after the batch's own.
void flat_batch_draw_hr_lines(int vertex_count, const float* lines, int line_count);
// Unites a rectangle into the main surface's stencil-stale rectangle.
void main_stencil_stale_add(int x0, int y0, int x1, int y1);
// Stencil bit 0 rebuilt from bit 15 of the surface.
void rebuild_mask_stencils();
// Grows a staging texture (its framebuffer made when missing) to at least w x h, never
// shrinking; false when the GPU limit or GL refuses, printed once per latch.
bool stage_tex_grow(GLuint* tex, GLuint* fbo, int* tex_w, int* tex_h, int w, int h, const char* what, bool* latch);

// Wide surfaces and the backdrop gate.
void wide_stencil_ready();
// Whether a native-wide target is active; with out-pointers, its width, margin and the VRAM
// column where the 4:3 picture starts.
bool wide_target_active(int* width = nullptr, int* margin = nullptr, int* target_x = nullptr);
// The active wide view's anchor in native pixels; 0 without a view.
int wide_view_anchor();
// Backdrop gate class (0..2) of a primitive.
int bd_prim_gate(const float* x, const float* y, int count, bool textured);
// A batch just drawn on the main surface, as mirroring needs it: its vertices (x and y lead
// each stride floats), its keys, and a redraw of the same draw calls with the program,
// vertex array and buffer still bound (blend, stencil and bloom passes included).
struct WideMirrorBatch {
    const float* vertices = nullptr;
    int count = 0;
    int stride = 0;
    int gate = 0;
    int depth = 0;
    bool check_mask = false;
    bool gl_lines = false; // a GL-line batch: never deferred
    bool set_mask = false;
    // Texel source, palette and HD texture of a textured batch (0: VRAM, VRAM, none).
    GLuint textures[3] = {0, 0, 0};
    void (*redraw)(const void* ctx) = nullptr;
    const void* ctx = nullptr;
    int ctx_size = 0; // bytes of *ctx, which a deferred draw copies
};
// Where a deferred mirror is drawn on replay: the wide framebuffer, its x offset, the
// scissor in native pixels and the horizontal stretch.
struct WidePlacement {
    GLuint fbo = 0;
    float xoff = 0, xhalf = 512;
    int sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
    float xscale = 1, xcenter = 0;
};
// Offers a mirrored batch to the deferred draw queue; false when the queue refuses it.
bool hiw_enqueue_mirror(const WideMirrorBatch& batch, bool textured, const WidePlacement& placement);
// Mirrors a drawn batch into the wide target or the windows' queue (immediate untextured
// draws count as flat).
void wide_mirror_flat(const WideMirrorBatch& batch);
void wide_mirror_tex(const WideMirrorBatch& batch);
// While set, the batches' own mirroring into the wide target is suppressed.
void wide_mirror_suppress(bool on);
int widescreen_ablation_mode();
// Unites rows into the wide target slot's stencil-stale rectangle.
void wide_stencil_stale_rows(int y0, int y1);
// Draws the wide extension of a full-width flat rectangle (six vertices at s_scale).
void wide_fill_extension(int y, int h, const float* colour4, int semi_mode, bool set_mask, bool check_mask);

// PGXP depth.
bool pgxp_depth_on();
float pgxp_near_limit();
bool pgxp_depth_used();
// Invalidates the depth buffer: reason 1 draw area, 2 fill.
void depth_invalidate(int reason);
void depth_before_tri();
// GL depth state around drawing a batch of this depth mode (0 none, 1 depth-tested, 2 the
// clear quad); restoring a depth-tested batch draws its vertices again for the exact depth.
void depth_apply_ex(int mode, bool textured);
void depth_restore_ex(int mode, bool textured, int vertex_count);
// Writes a precise triangle's depth code into its three vertices (stride in floats), after
// widening a depth-tested one over its seams.
void depth_encode_tri(float* vertices, int stride, bool textured, bool depth_tested);
// The triangle log, when it is open.
void tri_log(char kind, bool depth_tested, int semi, const float* vertices, int stride);

// Bloom sources and generated drawing.
bool bloom_mask_wanted();
bool fg_generating();

// Render passes.
bool pass_open();
// Non-zero refuses a VRAM write inside an open render pass.
int pass_refuse_write(const char* what, int x, int y, int w, int h);

// HD replacement of a textured draw: the GL texture (0 for none), its mode and source
// rectangle. release_hd_image drops what the lookup held.
struct HdDraw {
    GLuint texture = 0;
    int mode = 0;
    int src_x = 0, src_y = 0;
    unsigned src_w = 0, src_h = 0;
};
bool hd_lookup_draw(uint16_t page, int clut_x, int clut_y, const int bounds[4], uint32_t window, bool semi,
                    HdDraw* out);
void release_hd_image();

} // namespace psx::gl
