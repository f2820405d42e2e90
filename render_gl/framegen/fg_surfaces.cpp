/*
 * Keeps two render targets for generated frames and rebuilds one only when fg_surfaces_ensure
 * finds that its stored scale or width differs from the current setting. A rebuild frees the old
 * GL objects, makes new ones, notes what they were made for and clears them once. The accessors
 * return references to the same two file-level objects, so GL names copied from them go stale
 * after a rebuild or after fg_surfaces_free.
 */
#include "render_gl/framegen/fg_surfaces.h"

#include "render_gl/framegen/fg_planning.h"
#include "render_gl/framegen/frame_generation.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/wide/wide_surfaces.h"

namespace psx::gl {

namespace {

FgSurface s_vram, s_wide_gen;

void release(FgSurface& s) {
    delete_fbo(s.fbo);
    delete_tex(s.tex);
    if (s.rb) gl.DeleteRenderbuffers(1, &s.rb);
    // Zeroing the scale and width as well as the names makes the next ensure build the surface
    // again.
    s = FgSurface{};
}

// Errors left by earlier calls are drained first, so the check below speaks only for these
// allocations. On false, objects already made stay in s_vram and the caller must release them.
// Scale 2 gives 2048x1024.
bool make_vram_surface(int v) {
    drain_gl_errors();
    s_vram.tex = make_tex(GL_RGBA8, 1024 * v, 512 * v, GL_RGBA, GL_UNSIGNED_BYTE);
    gl.GenRenderbuffers(1, &s_vram.rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, s_vram.rb);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 1024 * v, 512 * v);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    if (gl.GetError() != GL_NO_ERROR || !s_vram.tex || !s_vram.rb) return false;
    return make_fbo(&s_vram.fbo, s_vram.tex, s_vram.rb) != 0;
}

} // namespace

FgSurface& fg_gen_vram() { return s_vram; }
FgSurface& fg_gen_wide() { return s_wide_gen; }

int fg_surfaces_ensure(int wide) {
    const int v = s_vram_scale;
    if (s_vram.scale != v || !s_vram.fbo) {
        release(s_vram);
        if (!make_vram_surface(v)) {
            release(s_vram);
            return 0;
        }
        // Stored only after success, so a failed build is tried again on the next call.
        s_vram.scale = v;
        fg_surface_warm(s_vram.fbo);
    }
    if (!wide) return 1;
    if (s_wide_gen.fbo && s_wide_gen.scale == v && s_wide_gen.wide_width == s_wide_cfg.width) return 1;
    release(s_wide_gen);
    if (s_wide_cfg.width < 1 || !wide_alloc_surface(v, &s_wide_gen.tex, &s_wide_gen.rb, &s_wide_gen.fbo)) {
        release(s_wide_gen);
        return 0;
    }
    s_wide_gen.scale = v;
    s_wide_gen.wide_width = s_wide_cfg.width;
    fg_surface_warm(s_wide_gen.fbo);
    return 1;
}

void fg_surface_warm(GLuint fbo) {
    // Scissor and write masks also limit clears, so they are opened first to reach the whole
    // surface.
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.DepthMask(GL_TRUE);
    gl.StencilMask(0xFF);
    gl.ClearColor(0, 0, 0, 0);
    gl.ClearDepth(1);
    gl.ClearStencil(0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Flush();
    // Clearing a fresh surface costs more than a frame does: keep it out of the cost model.
    fg_cost_cold_samples(2);
}

void fg_blit2(GLuint src, GLuint dst, int sx, int sy, int dx, int dy, int width, int height) {
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, src);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, dst);
    gl.BlitFramebuffer(sx, sy, sx + width, sy + height, dx, dy, dx + width, dy + height, GL_COLOR_BUFFER_BIT,
                       GL_NEAREST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

void fg_surfaces_free() {
    release(s_vram);
    release(s_wide_gen);
}

} // namespace psx::gl
