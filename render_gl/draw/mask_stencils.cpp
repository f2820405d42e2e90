// Binding the main surface, making surfaces, high-resolution lines, the scratch textures'
// growth and the mask-bit stencils (stencil bit 0 = bit 15) of every drawing surface.
#include "render_gl/draw/mask_stencils.h"

#include <algorithm>
#include <cstdio>

#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/draw/gl_draw_state.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_programs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/scale/gl_surfaces.h"
#include "render_gl/draw/hires_windows.h"
#include "render_gl/wide/wide_surfaces.h"

namespace psx::gl {

// Keeps stencil bit 0 of the drawing surfaces in step with the mask bit held in their colour
// alpha, by copying colour into a scratch texture and redrawing the stencil from it. Doubtful
// areas gather in one bounding box through main_stencil_stale_add, and rebuild_mask_stencils
// consumes that box, but only once s_stencil_valid has been cleared. Both rebuild functions size
// the scratch with stage_tex_grow before stencil_tiles uses it. Surface allocation, the scissor
// for high-resolution drawing and the ordered mixing of lines with triangles sit beside this and
// share the same scale and counters.
bool s_stencil_valid = true;
MainStencilStale s_main_stencil_stale;
bool s_scratch_refused = false;
bool s_hr_copy_scratch_refused = false;

namespace {
// Longest side of a stencil tile. A 4096 x 2048 region is walked as two tiles, so the tiled path
// never asks for a scratch as large as the surface.
constexpr int kStencilScratchMax = 2048;
MaskStencilStats s_stats;
} // namespace

MaskStencilStats& mask_stencil_stats() { return s_stats; }

// Zeroes the counters too. No GL object is touched, so scratch textures and their recorded sizes
// survive.
void mask_stencils_reset() {
    s_stencil_valid = true;
    s_main_stencil_stale = MainStencilStale{};
    s_scratch_refused = false;
    s_hr_copy_scratch_refused = false;
    s_stats = MaskStencilStats{};
}

void hr_begin(bool draw_area) {
    const int v = s_vram_scale;
    gl.BindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    gl.Viewport(0, 0, 1024 * v, 512 * v);
    gl.Enable(GL_SCISSOR_TEST);
    if (!draw_area) {
        gl.Scissor(0, 0, 1024 * v, 512 * v);
        return;
    }
    // The draw area is inclusive and may reach outside VRAM, so it is clamped first and one is
    // added to each extent. An area of 0 to 319 at scale 4 gives a scissor 1280 wide.
    const int x0 = std::max(s_draw.area_x0, 0), y0 = std::max(s_draw.area_y0, 0);
    const int x1 = std::min(s_draw.area_x1, 1023), y1 = std::min(s_draw.area_y1, 511);
    // An empty area draws nothing: a zero-sized scissor, not a missing one.
    gl.Scissor(x0 * v, y0 * v, x1 >= x0 ? (x1 - x0 + 1) * v : 0, y1 >= y0 ? (y1 - y0 + 1) * v : 0);
}

int hr_alloc_surface(int scale, GLuint* texture, GLuint* renderbuffer, GLuint* framebuffer) {
    *texture = *renderbuffer = *framebuffer = 0;
    if (scale < 1) return 0;
    // Errors left by earlier calls are drained first, otherwise the checks below would blame this
    // allocation for them.
    drain_gl_errors();
    const int w = 1024 * scale, h = 512 * scale;
    *texture = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    gl.GenRenderbuffers(1, renderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, *renderbuffer);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    // A name can exist although its storage was refused, so the GL error counts as well as the
    // names.
    const bool made = gl.GetError() == GL_NO_ERROR && *texture && *renderbuffer;
    if (made && make_fbo(framebuffer, *texture, *renderbuffer) && gl.GetError() == GL_NO_ERROR) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, *framebuffer);
        // A clear obeys the scissor and the write masks, so they are opened first; otherwise parts
        // of the new stencil and depth would stay undefined. Colour is not cleared here.
        gl.Disable(GL_SCISSOR_TEST);
        gl.StencilMask(0xFF);
        gl.DepthMask(GL_TRUE);
        gl.ClearStencil(0);
        gl.ClearDepth(1.0);
        gl.Clear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        return 1;
    }
    delete_fbo(*framebuffer);
    delete_tex(*texture);
    if (*renderbuffer) gl.DeleteRenderbuffers(1, renderbuffer);
    *renderbuffer = 0;
    return 0;
}

// Keeps submission order while replacing some quads by GL lines. With 30 vertices and lines for
// the quads at 12 and 18, it draws triangle vertices 0 to 11, then four line vertices starting at
// 30, then triangle vertices 24 to 29. The six vertices of a replaced quad are skipped.
void flat_batch_draw_hr_lines(int vertex_count, const float* lines, int line_count) {
    // Each line record: two flat vertices and the first vertex of its quad. The caller has
    // put the line vertices, two per record, right after the batch's own vertices.
    constexpr int kRecord = 13;
    auto quad_at = [&](int i) { return static_cast<int>(lines[i * kRecord + 12]); };
    int next = 0; // first triangle vertex not yet drawn
    for (int i = 0; i < line_count;) {
        // Lines whose quads follow each other directly, six vertices apart, have no triangles
        // between them and can share one draw call.
        int j = i;
        while (j + 1 < line_count && quad_at(j + 1) - quad_at(j) == 6) ++j;
        if (quad_at(i) > next) {
            gl.DrawArrays(GL_TRIANGLES, next, quad_at(i) - next);
            ++s_stats.line_pass_triangle_draws;
        }
        // One native pixel is s_vram_scale surface pixels wide. The width goes back to 1 at once
        // because it is global GL state.
        gl.LineWidth(static_cast<float>(s_vram_scale));
        gl.DrawArrays(GL_LINES, vertex_count + 2 * i, 2 * (j - i + 1));
        gl.LineWidth(1.0f);
        ++s_stats.line_pass_line_draws;
        next = std::max(next, quad_at(j) + 6);
        i = j + 1;
    }
    if (vertex_count > next) {
        gl.DrawArrays(GL_TRIANGLES, next, vertex_count - next);
        ++s_stats.line_pass_triangle_draws;
    }
}

// Keeps a single box that only grows until a rebuild resets it. Adding 0 to 9 and then 100 to 109
// marks 0 to 109; the excess costs time but not accuracy, since the stencil is recomputed from
// colour.
void main_stencil_stale_add(int x0, int y0, int x1, int y1) {
    if (x0 > x1 || y0 > y1) return;
    MainStencilStale& s = s_main_stencil_stale;
    if (!s.set) {
        s = {true, x0, y0, x1, y1};
        return;
    }
    s.x0 = std::min(s.x0, x0);
    s.y0 = std::min(s.y0, y0);
    s.x1 = std::max(s.x1, x1);
    s.y1 = std::max(s.y1, y1);
}

// Grows each axis separately and never shrinks: a 1024 x 256 texture asked for 512 x 512 becomes
// 1024 x 512. Growth discards the old contents, so callers must fill the texture afterwards.
bool stage_tex_grow(GLuint* tex, GLuint* fbo, int* tex_w, int* tex_h, int w, int h, const char* what, bool* latch) {
    if (*tex && *tex_w >= w && *tex_h >= h) return true;
    const int nw = std::max(w, *tex_w), nh = std::max(h, *tex_h);
    bool ok = false;
    // A limit of zero or less means no limit is applied here, and the GL error alone decides.
    if (nw > 0 && nh > 0 && (s_gpu_max_dim <= 0 || (nw <= s_gpu_max_dim && nh <= s_gpu_max_dim))) {
        drain_gl_errors();
        if (!*tex) *tex = make_tex(GL_RGBA8, nw, nh, GL_RGBA, GL_UNSIGNED_BYTE);
        if (*tex) {
            gl.BindTexture(GL_TEXTURE_2D, *tex);
            // Storage is replaced under the same texture name, so a framebuffer already attached
            // to it keeps its attachment.
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            ok = gl.GetError() == GL_NO_ERROR;
            // After a refusal the old size is allocated again, so the recorded width and height
            // still describe the texture.
            if (!ok && *tex_w > 0 && *tex_h > 0)
                gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, *tex_w, *tex_h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            gl.BindTexture(GL_TEXTURE_2D, 0);
        }
        if (ok && fbo && !*fbo) ok = make_fbo(fbo, *tex, 0) != 0;
    }
    if (ok) {
        *tex_w = nw;
        *tex_h = nh;
        return true;
    }
    // Every refusal is counted, while the latch holds the message to the first.
    ++s_stats.scratch_refusals;
    if (latch && !*latch) {
        *latch = true;
        std::printf("vavadadiz: GL %s %dx%d refused (GPU limit %d); kept at %dx%d\n", what, w, h, s_gpu_max_dim,
                    *tex_w, *tex_h);
    }
    return false;
}

namespace {

// Stencil bit 0 over [x0, x1) x [y0, y1) of a surface, in tiles of at most step_w x step_h
// staged through the scratch: pixels whose alpha is below one half keep 0.
void stencil_tiles(GLuint fbo, int width, int height, int x0, int y0, int x1, int y1, int step_w, int step_h) {
    gl.Disable(GL_BLEND);
    gl.UseProgram(s_prog_stencil);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.Uniform1i(g_stencil_uniforms.src, 0);
    gl.BindVertexArray(s_vao_empty);
    for (int ty = y0; ty < y1; ty += step_h) {
        for (int tx = x0; tx < x1; tx += step_w) {
            // The last tile of a row or column is cut to what remains: 5000 pixels in steps of
            // 2048 give 2048, 2048 and 904.
            const int cw = std::min(step_w, x1 - tx), ch = std::min(step_h, y1 - ty);
            // A blit is clipped by the scissor, and the one set for the previous tile would cut
            // this copy.
            gl.Disable(GL_SCISSOR_TEST);
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s_scratch_fbo);
            // The colour goes through the scratch because sampling a texture while drawing to a
            // framebuffer that holds it is undefined.
            gl.BlitFramebuffer(tx, ty, tx + cw, ty + ch, 0, 0, cw, ch, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
            gl.Viewport(0, 0, width, height);
            gl.Enable(GL_SCISSOR_TEST);
            gl.Scissor(tx, ty, cw, ch);
            gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            // Only bit 0 may change, in the clear as well as in the draw; the other stencil bits
            // are kept.
            gl.StencilMask(1);
            gl.ClearStencil(0);
            gl.Clear(GL_STENCIL_BUFFER_BIT);
            gl.Enable(GL_STENCIL_TEST);
            // Each fragment that reaches the stencil stage writes 1, so the zeros from the clear
            // remain only where the shader drops the fragment.
            gl.StencilFunc(GL_ALWAYS, 1, 1);
            gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
            gl.BindTexture(GL_TEXTURE_2D, s_scratch_tex);
            // Tells the shader where the tile starts, because the copy sits at the scratch's
            // origin and not at tx, ty.
            gl.Uniform2i(g_stencil_uniforms.off, tx, ty);
            gl.DrawArrays(GL_TRIANGLES, 0, 3);
            ++s_stats.stencil_tiles;
        }
    }
    gl.Uniform2i(g_stencil_uniforms.off, 0, 0);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.BindVertexArray(0);
    gl.UseProgram(0);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.Disable(GL_STENCIL_TEST);
    gl.Disable(GL_SCISSOR_TEST);
    gl.StencilMask(0xFF);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace

bool rebuild_target_stencil_tiled(GLuint fbo, int width, int height, int x, int y, int w, int h) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, width), y1 = std::min(y + h, height);
    // Nothing left after clipping counts as success, since no stencil needs changing.
    if (x0 >= x1 || y0 >= y1) return true;
    const int tw = std::min(x1 - x0, kStencilScratchMax), th = std::min(y1 - y0, kStencilScratchMax);
    if (!stage_tex_grow(&s_scratch_tex, &s_scratch_fbo, &s_scratch_w, &s_scratch_h, tw, th, "copy/stencil scratch",
                        &s_scratch_refused))
        return false;
    // A scratch grown larger elsewhere still walks in tiles of at most the cap.
    stencil_tiles(fbo, width, height, x0, y0, x1, y1, std::min(s_scratch_w, kStencilScratchMax),
                  std::min(s_scratch_h, kStencilScratchMax));
    return true;
}

// One tile covers everything, so here the scratch must be at least as large as the surface,
// without the tile cap.
bool rebuild_target_stencil(GLuint fbo, int width, int height) {
    if (width <= 0 || height <= 0) return true;
    if (!stage_tex_grow(&s_scratch_tex, &s_scratch_fbo, &s_scratch_w, &s_scratch_h, width, height,
                        "copy/stencil scratch", &s_scratch_refused))
        return false;
    stencil_tiles(fbo, width, height, 0, 0, width, height, width, height);
    return true;
}

void rebuild_mask_stencils() {
    if (s_stencil_valid || !s_gl_ready) return;
    hiw_flush_queue();
    ++s_stats.rebuilds;
    if (s_scale > 1) {
        const MainStencilStale st = s_main_stencil_stale;
        if (st.set) {
            const int v = s_vram_scale;
            // The box is inclusive, hence the + 1 before scaling. Columns 10 to 19 at scale 4
            // become x 40, width 40.
            rebuild_target_stencil_tiled(s_hr_fbo, 1024 * v, 512 * v, st.x0 * v, st.y0 * v, (st.x1 - st.x0 + 1) * v,
                                         (st.y1 - st.y0 + 1) * v);
            if (s_hiw_mode) {
                HiwWindowView views[kHiwMaxWindows];
                const int n = hiw_windows(views, kHiwMaxWindows);
                const int s = s_scale;
                for (int i = 0; i < n; ++i) {
                    // Intersects the box with the window's columns, half-open. Stale columns 300
                    // to 339 against a window at 320 of width 320 give 320 to 340, rebuilt from
                    // the window's own column 0 for 20 * s pixels.
                    const int a = std::max(st.x0, views[i].x0), b = std::min(st.x1 + 1, views[i].x0 + views[i].width);
                    if (a >= b) continue;
                    rebuild_target_stencil_tiled(views[i].fbo, views[i].width * s, 512 * s, (a - views[i].x0) * s,
                                                 st.y0 * s, (b - a) * s, (st.y1 - st.y0 + 1) * s);
                }
            }
        }
        const bool full = wide_stencil_full();
        for (int slot = 0; slot < kWideSlots; ++slot) {
            WideSlot& w = s_wide[slot];
            if (!w.fbo) continue;
            // A full rebuild is expressed by marking the whole slot, so wst_rebuild needs no
            // separate path.
            if (full) wst_add(slot, 0, 0, s_wide_cfg.width, 512);
            const bool margins_only = wide_fast_applies() && !full && !s_wide_cfg.view_on;
            wst_rebuild(slot, margins_only);
        }
    } else {
        // At scale 1 the stale box is not consulted: every surface is rebuilt whole, and the
        // slots' own boxes are emptied with it.
        const int v = s_vram_scale;
        rebuild_target_stencil(s_hr_fbo, 1024 * v, 512 * v);
        for (int slot = 0; slot < kWideSlots; ++slot) {
            WideSlot& w = s_wide[slot];
            if (!w.fbo) continue;
            rebuild_target_stencil(w.fbo, s_wide_cfg.width * w.scale, 512 * w.scale);
            w.x0 = w.y0 = w.x1 = w.y1 = 0;
        }
    }
    s_main_stencil_stale = MainStencilStale{};
    s_stencil_valid = true;
}

} // namespace psx::gl
