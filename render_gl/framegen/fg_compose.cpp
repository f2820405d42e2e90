/*
 * Draws a generated frame's display area into the window's default framebuffer. The picture
 * rectangle is worked out first; the source is then either the wide surface or the shared
 * high-resolution texture, and the bezel is drawn only for the latter. Both paths register their
 * source with the post effects before those run over the same rectangle.
 */
#include "render_gl/framegen/fg_compose.h"

#include "render_gl/present/gl_picture_settings.h"
#include "render_gl/present/gl_present.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/present/gl_swap.h"
#include "render_gl/postfx/postfx.h"
#include "render_gl/present/present_neighbours.h"
#include "render_gl/wide/wide_surfaces.h"

namespace psx::gl {

void fg_compose(const FgFrameRecord& rec, GLuint wide_fbo, GLuint wide_tex, bool linear, bool fit43, bool reprojected) {
    int win_w = 0, win_h = 0;
    present_window_size(&win_w, &win_h);
    if (win_w < 1 || win_h < 1) return;
    const bool wide = rec.wide && wide_tex;
    const PictureRect r = picture_rect(win_w, win_h, s_picture.aspect_num, s_picture.aspect_den, !wide && fit43);
    // Done before framebuffer 0 is bound, so the window is the draw target for everything that
    // follows.
    if (wide && !reprojected) wide_blit_center(wide_fbo, rec.display[0]);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The scissor test would also restrict the clear below.
    gl.Disable(GL_SCISSOR_TEST);
    gl.Viewport(0, 0, win_w, win_h);
    // Clears only when the picture leaves part of the window uncovered.
    if (r.x != 0 || r.y != 0 || r.w != win_w || r.h != win_h) {
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    const float y = static_cast<float>(rec.display[1]), h = static_cast<float>(rec.display[3]);
    if (!wide) {
        present_bezel(win_w, win_h, r.x, r.y, r.w, r.h);
        present_target_quad(s_hr_tex, static_cast<float>(rec.display[0]), y, static_cast<float>(rec.display[2]), h,
                            linear, r.x, r.y, 1024, 512, r.w, r.h, true, true, s_scale);
        postfx_note_source(s_hr_fbo, s_hr_tex, rec.display[0], rec.display[1], rec.display[2], rec.display[3], 1024,
                           512);
    } else {
        const float ww = static_cast<float>(s_wide_cfg.width);
        present_target_quad(wide_tex, 0, y, ww, h, linear, r.x, r.y, ww, 512, r.w, r.h, true, true, s_scale);
        postfx_note_source(wide_fbo, wide_tex, 0, rec.display[1], s_wide_cfg.width, rec.display[3], ww, 512);
    }
    if (postfx_wanted()) postfx_present(false, false, r.x, r.y, r.w, r.h);
}

} // namespace psx::gl
