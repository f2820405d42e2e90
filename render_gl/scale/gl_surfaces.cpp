/*
 * Allocates and frees the high-resolution surface together with its scratch texture, working on
 * the shared s_hr_ and s_scratch_ variables. One attempt creates all objects at a given scale and
 * may stop half way; the retry loop then frees what was made and tries one scale lower. Callers
 * must therefore read s_vram_scale again after a successful allocation.
 */
#include "render_gl/scale/gl_surfaces.h"

#include <cstdio>

#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/context/gl_programs.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/draw/mask_stencils.h"
#include "render_gl/draw/pgxp_depth.h"

namespace psx::gl {

namespace {

bool try_allocate(int v) {
    // Errors left by earlier calls would otherwise be taken for a failed allocation below.
    drain_gl_errors();
    const int w = 1024 * v, h = 512 * v;
    s_hr_tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    s_scratch_w = scratch_width_for(v);
    s_scratch_h = scratch_height_for(v);
    s_scratch_tex = make_tex(GL_RGBA8, s_scratch_w, s_scratch_h, GL_RGBA, GL_UNSIGNED_BYTE);
    gl.GenRenderbuffers(1, &s_hr_rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, s_hr_rb);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    // A GPU out of memory says so here; the framebuffer check below catches the rest.
    if (gl.GetError() != GL_NO_ERROR || !s_hr_tex || !s_scratch_tex || !s_hr_rb) return false;
    if (!make_fbo(&s_hr_fbo, s_hr_tex, s_hr_rb)) return false;
    return make_fbo(&s_scratch_fbo, s_scratch_tex, 0) != 0;
}

} // namespace

// The width stops at 2048 from scale 2 on, the height from scale 4 on: scale 3 gives 2048x1536.
int scratch_width_for(int v) { return v < 3 ? 1024 * v : 2048; }

int scratch_height_for(int v) { return (v < 3 || 512 * v < 1537) ? 512 * v : 2048; }

bool allocate_hr_surface() {
    for (;;) {
        const int v = s_vram_scale;
        if (try_allocate(v)) {
            s_surface_scale_allocated = v;
            return true;
        }
        // The failed attempt may have left some objects behind, so they go before the next attempt
        // overwrites their names.
        delete_hr_surface();
        if (v < 2) return false;
        std::printf("vavadadiz: GL hr surface %dx%d (%dx) failed to allocate; retrying at %dx\n", 1024 * v, 512 * v,
                    v, v - 1);
        s_vram_scale = v - 1;
        // Lowered by one rather than set to v - 1, in step with s_vram_scale.
        s_scale -= 1;
        ++s_surface_retries;
    }
}

void delete_hr_surface() {
    delete_fbo(s_scratch_fbo);
    delete_fbo(s_hr_fbo);
    delete_fbo(s_hr_copy_scratch_fbo);
    delete_tex(s_scratch_tex);
    delete_tex(s_hr_tex);
    delete_tex(s_hr_copy_scratch);
    // glDeleteRenderbuffers leaves the variable unchanged, hence the reset that follows.
    if (s_hr_rb) gl.DeleteRenderbuffers(1, &s_hr_rb);
    s_hr_rb = 0;
    // A new surface holds no depth: the next depth-tested triangle must clear first.
    pgxp_depth_surface_lost();
    s_scratch_w = s_scratch_h = 0;
    s_hr_copy_scratch_w = s_hr_copy_scratch_h = 0;
}

bool stencil_from_mask_bits(GLuint fbo, int vw, int vh, int px, int py, int pw, int ph) {
    return rebuild_target_stencil_tiled(fbo, vw, vh, px, py, pw, ph);
}

} // namespace psx::gl
