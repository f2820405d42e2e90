// The OpenGL renderer's session settings, kept here for the renderer to read.
#include <atomic>

#include "render_gl/draw/gl_batch_settings.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/present/gl_picture_settings.h"
#include "render_gl/context/gl_renderer_settings.h"
#include "render_gl/draw/pgxp_depth.h"
#include "render_gl/postfx/postfx.h"
#include "render_gl/vram/vram_coherence.h"

namespace {
// Positional initialisers in the field order of GlSessionSettings: 4096 is pgxp_depth_threshold,
// and the three ones are anisotropy, accurate_blending and dithering. Inserting or reordering a
// field there silently shifts these values.
GlSessionSettings s_settings{0, 0, 0, 4096.0f, 0, 1, 1, 1, 0, 0, 0};
std::atomic<int> s_cpu_auth_dual{0};
} // namespace

extern "C" {

void gl_renderer_set_cpu_auth_dual(int on) {
    psx::gl::gl_entry("set_cpu_auth_dual");
    // Any non-zero value is stored as 1, so the getter and the settings snapshot report exactly 0
    // or 1.
    s_cpu_auth_dual.store(on != 0);
    psx::gl::cpu_auth_dual_set(on != 0);
}
int gl_renderer_cpu_auth_dual(void) { return s_cpu_auth_dual.load(); }
void gl_session_settings(GlSessionSettings* out) {
    // A null destination is ignored; otherwise the caller's struct is overwritten whole, whatever
    // it held.
    if (!out) return;
    *out = s_settings;
    // Read from the atomic at the time of the call, so the snapshot does not follow a later
    // change.
    out->cpu_auth_dual = s_cpu_auth_dual.load();
    out->post_aa = gl_renderer_post_aa();
    // Drawing's own settings live with the batching layer and PGXP depth.
    out->pgxp_depth = gl_renderer_get_pgxp_depth();
    out->pgxp_color_perspective = gl_renderer_get_pgxp_color_perspective();
    out->pgxp_seam = gl_renderer_get_pgxp_seam();
    out->pgxp_depth_threshold = gl_renderer_get_pgxp_depth_threshold();
    out->texture_lod = gl_renderer_texture_lod();
    out->anisotropy = gl_renderer_anisotropy();
    out->accurate_blending = gl_renderer_accurate_blending();
    out->dithering = gl_renderer_dithering();
    out->fmv_chroma_smoothing = gl_renderer_fmv_chroma_smoothing();
}
}
