// Stand-in for the parts of the OpenGL renderer still to come: no stereo or render passes,
// no OpenXR.
// Those parts replace this file as a whole.
#include <cstring>
#include <initializer_list>

#include "render_gl/gl_context.h"
#include "render_gl/gl_presenter.h"
#include "render_gl/gl_renderer_settings.h"
#include "render_gl/gl_surfaces.h"
#include "render_gl/projected_triangles.h"

// ---- Around presenting: no stereo or local pair, no OpenXR. Presents draw the main surface
// straight to the window.
#include "render_gl/present_neighbours.h"

namespace psx::gl {
int stereo_presentation_mode() { return 0; }
void stereo_presentation_off() {}
void stereo_drop_pair_stamps() {}
bool stereo_pair_for_present(int, int, StereoPair*) { return false; }
int xr_mirror_eye() { return 0; }
bool xr_native_surface_requested() { return false; }
void transaction_note_present(int, int, int, int) {}
} // namespace psx::gl

// ---- Around drawing: render passes are idle.
#include "render_gl/gl_draw_hooks.h"
#include "render_gl/gl_draw_state.h"
#include "render_gl/gl_objects.h"
#include "render_gl/gl_procs.h"
#include "render_gl/gl_programs.h"
#include "render_gl/gl_state.h"

namespace psx::gl {

bool pass_open() { return false; }
int pass_refuse_write(const char*, int, int, int, int) { return 0; }


} // namespace psx::gl

// ---- What the swap asks of parts still to come: no OpenXR surface.
#include "render_gl/gl_swap_parts.h"

namespace psx::gl {
bool xr_native_present_take(int*) { return false; }
bool xr_submit_native_quad(const int*) { return false; }
} // namespace psx::gl

// ---- Render-pass generations: none is ever made, so blending shows its own pair.
#include "render_gl/pass_generations.h"

namespace psx::gl {
void pass_gen_invalidate_all() {}
int pass_gen_select(int, int, bool, int, int) { return -1; }
void pass_gen_promote(int, uint64_t, uint64_t) {}
bool pass_gen_present(uint64_t) { return false; }
} // namespace psx::gl

// ---- The GL side of render passes: no surface to draw a pass into, so every kind answers
// "cannot run now" and nothing is ever begun.
#include "render_gl/render_pass_gl.h"

namespace psx::gl {
namespace {
int rp_status(int) { return PSX_RT_GL_UNAVAILABLE; }
int rp_pass_begin(int, int, int, int, int, int, int) { return 0; }
int rp_local_view_begin(int, int, int, int) { return 0; }
int rp_eye_begin(int, int, int, int, int) { return 0; }
void rp_diagnostics(RenderPassGlDiag* out) {
    *out = RenderPassGlDiag{};
    out->reason = "gl_begin";
}
int rp_pass_end(int32_t, int) { return 0; }
int rp_stereo_end(int, int) { return 0; }
int rp_local_view_end(int) { return 0; }
uint64_t rp_leaks() { return 0; }
int rp_verify_vram() { return 1; }
void rp_scene_counts(uint32_t* prims, uint32_t* tex_prims) { *prims = *tex_prims = 0; }
uint64_t rp_upload_words() { return 0; }
void rp_note_cost(uint64_t) {}
void rp_nothing() {}
void rp_flip_shown(int) {}
int rp_publish(uint64_t, uint64_t, const int32_t (*)[3]) { return 0; }
int rp_readback(int, int, uint8_t*) { return 0; }
int rp_presentation(int) { return 0; }
constexpr RenderPassGlSide kIdleSide = {rp_status,      rp_pass_begin,   rp_local_view_begin, rp_eye_begin,
                                        rp_eye_begin,   rp_diagnostics,  rp_pass_end,         rp_stereo_end,
                                        rp_local_view_end, rp_leaks,     rp_verify_vram,      rp_scene_counts,
                                        rp_upload_words, rp_note_cost,   rp_nothing,          rp_nothing,
                                        rp_flip_shown,  rp_nothing,      rp_publish,          rp_readback,
                                        rp_presentation, rp_presentation};
} // namespace

const RenderPassGlSide& render_pass_gl_default() { return kIdleSide; }
} // namespace psx::gl

// ---- The render passes' GL side: nothing promoted, presented, journaled or held, and no
// stereo pair presented.
#include "render_gl/render_pairs.h"

extern "C" {
void gl_renderer_pass_diag(GlPassDiag* out) {
    if (out) *out = GlPassDiag{};
}
uint64_t gl_renderer_pass_journaled(void) { return 0; }
uint32_t gl_renderer_pass_image_textures(uint64_t* bytes) {
    if (bytes) *bytes = 0;
    return 0;
}
uint64_t gl_renderer_pass_backups_reused(void) { return 0; }
void gl_renderer_stereo_diag(uint64_t out[8]) {
    for (int i = 0; out && i < 8; ++i) out[i] = 0;
}
} // extern "C"
