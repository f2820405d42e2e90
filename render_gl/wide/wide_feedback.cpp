// The feedback rectangle: part of another display buffer's wide surface drawn into the
// current one, so that the margins take part in effects that reuse the previous frame.
#include <algorithm>

#include "render_gl/draw/gl_backend.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/draw/gl_draw_state.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/context/shader_sources.h"
#include "render_gl/wide/wide_surfaces.h"

namespace psx::gl {

namespace {

// Draws part of one wide surface into the current wide target by sampling the source slot's
// texture through a four-vertex strip. glb_wide_feedback_rect first empties the flat, textured and
// deferred batches, then finds both slots, obtains the program, draws, and puts the bindings and
// blend state back. The program handle and the failure flag are shared with wide_feedback_release,
// which clears both so that the next context may try the build again. The covered area goes to the
// stencil tracking at the end.
GLuint s_prog_feedback = 0;
bool s_feedback_failed = false;

// Built on first use; a failed build switches feedback off for the context's life.
bool feedback_program() {
    if (s_prog_feedback) return true;
    if (s_feedback_failed) return false;
    s_prog_feedback = build_program_ex(shaders::kFeedbackVertex, shaders::kFeedbackFragment, 0);
    s_feedback_failed = s_prog_feedback == 0;
    return !s_feedback_failed;
}

GLint loc(const char* name) { return gl.GetUniformLocation(s_prog_feedback, name); }

} // namespace

void wide_feedback_release() {
    if (s_prog_feedback && gl.DeleteProgram) gl.DeleteProgram(s_prog_feedback);
    s_prog_feedback = 0;
    s_feedback_failed = false;
}

GLuint wide_feedback_program() { return s_prog_feedback; }

void glb_wide_feedback_rect(int src_key, int src_x, int src_y, int dst_x, int dst_y, int w, int h, int r, int g, int b,
                            int raw, int blend_mode) {
    if (w <= 0 || h <= 0 || !s_gl_ready || !s_wide_cfg.target_fbo || s_wide_cfg.width <= 0) return;
    flush_flat_batch_impl();
    flush_tex_batch_impl();
    hiw_flush_queue();
    const int src = wide_slot_of_x(src_key);
    const int dst = wide_slot_of_fbo(s_wide_cfg.target_fbo);
    // Equal slots are refused because sampling a texture while it is attached to the bound
    // framebuffer is undefined in OpenGL.
    if (src < 0 || dst < 0 || src == dst) return;
    if (!feedback_program()) return;
    const int W = s_wide_cfg.width, S = s_wide[dst].scale;
    const int tx = s_wide_cfg.target_x;

    gl.BindFramebuffer(GL_FRAMEBUFFER, s_wide_cfg.target_fbo);
    gl.Viewport(0, 0, W * S, 512 * S);
    // Each upper bound is clamped to its lower one, so oversized insets give an empty scissor
    // instead of a negative size, which OpenGL rejects. area_y1 is inclusive, hence the + 1.
    const int cx0 = std::clamp(s_wide_cfg.inset_left, 0, W), cx1 = std::clamp(W - s_wide_cfg.inset_right, cx0, W);
    const int ry0 = std::clamp(s_draw.area_y0, 0, 512), ry1 = std::clamp(s_draw.area_y1 + 1, ry0, 512);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(cx0 * S, ry0 * S, (cx1 - cx0) * S, (ry1 - ry0) * S);
    gl.Disable(GL_STENCIL_TEST);
    gl.UseProgram(s_prog_feedback);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, s_wide[src].tex);
    // Native column in the wide surface: with margin 53, anchor 0, target_x 320 and dst_x 330, v
    // is 63.
    const int v = s_wide_cfg.margin + wide_view_anchor() + dst_x - tx;
    gl.Uniform1i(loc("u_src"), 0);
    gl.Uniform4f(loc("u_rect"), static_cast<float>(v), static_cast<float>(dst_y), static_cast<float>(v + w),
                 static_cast<float>(dst_y + h));
    gl.Uniform2f(loc("u_size"), static_cast<float>(W), 512.0f);
    gl.Uniform1f(loc("u_dst_scale"), static_cast<float>(S));
    // Added to a destination column this gives margin + anchor + src_x - src_key, the source
    // column within its own surface; dst_x and tx cancel out.
    gl.Uniform2f(loc("u_src_delta"), static_cast<float>(src_x + tx - src_key - dst_x),
                 static_cast<float>(src_y - dst_y));
    gl.Uniform3f(loc("u_mod"), static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
    gl.Uniform1i(loc("u_raw"), raw ? 1 : 0);
    gl.Uniform1i(loc("u_accurate"), batch_accurate_blending() ? 1 : 0);
    if (blend_mode < 0)
        gl.Disable(GL_BLEND);
    else
        apply_psx_blend(blend_mode);
    gl.BindVertexArray(s_vao_empty);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.BindVertexArray(0);
    gl.UseProgram(0);
    gl.Disable(GL_BLEND);
    gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // The quad can change alpha, which carries the mask bit, so stencil bit 0 is out of date over
    // this rectangle.
    wst_add(dst, std::max(v, 0), std::max(dst_y, 0), std::min(W, v + w), std::min(dst_y + h, 512));
}

} // namespace psx::gl
