// The direct OpenGL backend: every slot keeps the CPU copy in step through the software
// rasteriser when the mode asks for it, then draws on the high-resolution surface.
#include "render_gl/draw/gl_backend.h"

#include <algorithm>

#include "gpu/depth24.h"
#include "gpu/display_state.h"
#include "gpu/seams/hdassets.h"
#include "gpu/seams/render_gl.h"
#include "gpu/sw/sw_renderer.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/draw/gl_draw_state.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_programs.h"
#include "render_gl/scale/gl_scale.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/draw/hires_windows.h"
#include "render_gl/draw/mask_stencils.h"
#include "render_gl/thread/render_thread.h"
#include "render_gl/thread/rt_executor.h"
#include "render_gl/vram/vram_coherence.h"

namespace psx::gl {

// Drawing state shared by the whole backend. The setters below store into it, mostly passing the
// same values to the software renderer, and the draw calls read it when they submit geometry. Work
// already batched was queued under the old values, which is why some setters flush before they
// store.
DrawState s_draw;

namespace {

// Both are powers of two, so "& (size - 1)" wraps a coordinate, negative ones included: -16 & 1023
// is 1008.
constexpr int kVramW = 1024, kVramH = 512;

// Runs the software renderer's form of an operation, with faithful authority in HD mode
// so the CPU copy holds the console's exact result.
template <class F>
void sw_call(F&& f) {
    // Outside HD mode the operation runs with whatever authority is already set.
    if (!s_hd_mode) {
        f();
        return;
    }
    // The earlier setting is put back afterwards, so the change lasts for this one operation only.
    const int previous = sw_faithful_authority();
    sw_set_faithful_authority(1);
    f();
    sw_set_faithful_authority(previous);
}

// For operations where the software half can simply run first. Textured draws don't use it,
// because in HD mode their software half has to run after the GL half.
template <class F>
void sw_mirror(F&& f) {
    if (glb_mirrors_to_cpu()) sw_call(f);
}

// Precise positions, perspective, depth and projected texture coordinates apply to one triangle
// only. Each triangle call ends with this, even when GL isn't ready, so that values set for one
// triangle can't reach the next.
void clear_next_triangle() {
    s_draw.precise = false;
    s_draw.perspective = false;
    s_draw.depth = false;
    s_draw.projected_uv = false;
}

// The records every write to the surface keeps: the pending pack, the stale CPU
// rectangle and, with tiles, the present tile map.
void write_bookkeeping(int x0, int y0, int x1, int y1, bool tiles) {
    // Corners are inclusive, hence the limits of 1023 and 511. A rectangle wholly outside VRAM
    // ends up with its corners crossed and is dropped.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, kVramW - 1);
    y1 = std::min(y1, kVramH - 1);
    if (x0 > x1 || y0 > y1) return;
    rect_add(&s_pack_rect, x0, y0, x1, y1);
    // In HD mode, dual authority or 24-bit display the CPU copy is kept by the software renderer,
    // so it isn't marked stale. Otherwise the surface is now ahead of it, and readers go through
    // ensure_cpu first.
    if (!s_hd_mode && !s_cpu_auth_dual && !s_depth24_active) {
        rect_add(&s_cpu_stale_rect, x0, y0, x1, y1);
        s_cpu_stale = true;
    }
    if (tiles) present_mark_tiles(x0, y0, x1, y1);
}

// Turns a 5-bit channel into a float. Accurate blending keeps the value as eight times the channel
// over 255, so 31 becomes 248/255, about 0.973; the other form stretches 31 to exactly 1.0.
float fill_channel(int k) {
    return batch_accurate_blending() ? static_cast<float>(k * 8) / 255.0f : static_cast<float>(k) / 31.0f;
}

// Fills by clearing instead of drawing, so neither blending nor the stencil test plays a part. The
// rectangle must already be cut to lie inside VRAM.
void fill_segment(int x, int y, int w, int h, const float* rgb) {
    const int v = s_vram_scale;
    hr_begin(false);
    gl.Enable(GL_SCISSOR_TEST);
    // glClear ignores the viewport and is limited by the scissor alone; without it the whole
    // surface would be wiped.
    gl.Scissor(x * v, y * v, w * v, h * v);
    // A clear obeys the colour and stencil write masks, so both are opened in case an earlier draw
    // narrowed them.
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.StencilMask(0xFF);
    // Alpha and stencil both go to zero: filled pixels carry no mask bit, whatever the set-mask
    // state, and the two records of that bit agree.
    gl.ClearColor(rgb[0], rgb[1], rgb[2], 0.0f);
    gl.ClearStencil(0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // Tiles are left out here because glb_fill_rect marks them itself once all parts are done.
    write_bookkeeping(x, y, x + w - 1, y + h - 1, false);
}

// A rectangle that starts inside VRAM (x < 1024, y < 512) and is at most 1024 x 512, cut
// where it crosses the right or bottom edge into parts that wrap to column and row 0.
struct Part {
    // Position and size in VRAM pixels, not scaled to the surface.
    int x, y, w, h;
};
// Returns 1, 2 or 4 parts. For x 1000, y 500, size 100 x 50, the first part is 24 x 12 at (1000,
// 500), then 76 x 12 at (0, 500), 24 x 38 at (1000, 0) and 76 x 38 at (0, 0).
int split_wrapped(int x, int y, int w, int h, Part out[4]) {
    const int w0 = std::min(w, kVramW - x), h0 = std::min(h, kVramH - y);
    int n = 0;
    out[n++] = {x, y, w0, h0};
    if (w > w0) out[n++] = {0, y, w - w0, h0};
    if (h > h0) {
        out[n++] = {x, 0, w0, h - h0};
        if (w > w0) out[n++] = {0, 0, w - w0, h - h0};
    }
    return n;
}

void window_copy_band(int sx, int sy, int dx, int dy, int w, int h);

// The copy program over a staged scratch, as the main surface and the windows both draw it.
void begin_copy_program(GLuint program, const CopyUniforms& loc, GLuint scratch, float shift) {
    // Blending is off so that source pixels arrive unmixed. The bindings made here stay in force
    // for copy_quad and draw_copy_passes; the caller still has to set src_off for each part before
    // drawing.
    gl.Disable(GL_BLEND);
    gl.UseProgram(program);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, scratch);
    gl.Uniform1i(loc.src, 0);
    gl.Uniform1i(loc.src_div, 1);
    gl.Uniform1i(loc.maskset, s_draw.set_mask ? 1 : 0);
    gl.Uniform1f(loc.shift, shift);
    gl.BindVertexArray(s_vao_quad);
    gl.BindBuffer(GL_ARRAY_BUFFER, s_vbo_quad);
}

// Writes into whatever buffer is bound to GL_ARRAY_BUFFER, so begin_copy_program must have run.
// The six corners form two triangles in VRAM coordinates, matching the count of 6 in the draw
// calls.
void copy_quad(float x0, float y0, float x1, float y1) {
    const float quad[12] = {x0, y0, x1, y0, x0, y1, x1, y0, x0, y1, x1, y1};
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
}

// Two passes split by bit 15: clear source pixels under the mask rule, set ones mark the
// stencil (or, with check-mask on, leave it as the pixels they spare).
void draw_copy_passes(const CopyUniforms& loc) {
    // The base rule has to be set again for each part, since the second pass below changes the
    // stencil function, operation and write mask.
    mask_stencil_base(s_draw.set_mask, s_draw.check_mask);
    gl.Uniform1i(loc.stp_pass, 1);
    gl.DrawArrays(GL_TRIANGLES, 0, 6);
    // Only stencil bit 0 records the mask, so the other bits are shielded from this pass.
    gl.StencilMask(1);
    if (s_draw.check_mask) {
        // Only pixels whose bit is 0 pass, and inverting turns it into 1. GL_REPLACE wouldn't do
        // here: it writes the reference value, which is 0 for this test. The two triangles don't
        // overlap, so no pixel is flipped back.
        gl.StencilFunc(GL_EQUAL, 0, 1);
        gl.StencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    } else {
        // With no check to make, each pixel drawn in this pass gets the reference value 1.
        gl.StencilFunc(GL_ALWAYS, 1, 1);
        gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    }
    gl.Uniform1i(loc.stp_pass, 2);
    gl.DrawArrays(GL_TRIANGLES, 0, 6);
}


// One band of a copy: the whole source band is staged before any of it is written, so a
// band behaves as the console's row-by-row copy as long as it doesn't overlap itself.
void copy_band(int sx, int sy, int dx, int dy, int w, int h) {
    const int v = s_vram_scale;
    // If the scratch can't be had at this size, the band is skipped and the surface keeps its old
    // pixels there.
    if (!stage_tex_grow(&s_scratch_tex, &s_scratch_fbo, &s_scratch_w, &s_scratch_h, w * v, h * v,
                        "copy/stencil scratch", &s_scratch_refused))
        return;
    // Blits are cut by the scissor too, so a rectangle left over from earlier drawing would lose
    // part of the staged source.
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s_scratch_fbo);
    Part src[4];
    const int ns = split_wrapped(sx, sy, w, h, src);
    for (int i = 0; i < ns; ++i) {
        const Part& p = src[i];
        // Where this part belongs in the scratch, which holds the band unwrapped. For sx 1000 and
        // w 100 the part at column 0 gives (0 - 1000) & 1023 = 24, right behind the 24 columns
        // before the edge.
        const int rx = (p.x - sx) & (kVramW - 1), ry = (p.y - sy) & (kVramH - 1);
        gl.BlitFramebuffer(p.x * v, p.y * v, (p.x + p.w) * v, (p.y + p.h) * v, rx * v, ry * v, (rx + p.w) * v,
                           (ry + p.h) * v, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }

    // The blits left the scratch as draw target; the main surface has to be current again before
    // the copy is drawn.
    hr_begin(false);
    begin_copy_program(s_prog_copy, g_copy_uniforms, s_scratch_tex, s_shift_vram);
    gl.Enable(GL_SCISSOR_TEST);
    Part dst[4];
    const int nd = split_wrapped(dx, dy, w, h, dst);
    for (int i = 0; i < nd; ++i) {
        const Part& p = dst[i];
        const int rx = (p.x - dx) & (kVramW - 1), ry = (p.y - dy) & (kVramH - 1);
        copy_quad(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.x + p.w),
                  static_cast<float>(p.y + p.h));
        gl.Scissor(p.x * v, p.y * v, p.w * v, p.h * v);
        // Added to a surface pixel, this gives the scratch pixel to read. At scale 2 with dx 1000,
        // the part before the edge has offset -2000, and the wrapped part at column 0 has rx 24
        // and offset +48.
        gl.Uniform2i(g_copy_uniforms.src_off, (rx - p.x) * v, (ry - p.y) * v);
        draw_copy_passes(g_copy_uniforms);
    }
    cleanup_after_draw();
    if (hiw_has_tiles()) window_copy_band(sx, sy, dx, dy, w, h);
}

// The same band in the high-resolution windows at S: the source staged from the main surface
// (nearest, for columns no window holds) and then from the windows that hold it, drawn into
// every window the destination meets with the main copy's mask rules.
void window_copy_band(int sx, int sy, int dx, int dy, int w, int h) {
    const int s = s_scale;
    // Draws still queued for the windows must land first, as the windows are about to be read as a
    // source.
    hiw_flush_queue();
    if (!stage_tex_grow(&s_hr_copy_scratch, &s_hr_copy_scratch_fbo, &s_hr_copy_scratch_w, &s_hr_copy_scratch_h,
                        w * s, h * s, "high-resolution copy scratch", &s_hr_copy_scratch_refused))
        return;
    HiwWindowView windows[kHiwMaxWindows];
    const int count = hiw_windows(windows, kHiwMaxWindows);
    const int v = s_vram_scale;
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s_hr_copy_scratch_fbo);
    Part src[4];
    const int ns = split_wrapped(sx, sy, w, h, src);
    for (int i = 0; i < ns; ++i) {
        const Part& p = src[i];
        const int rx = (p.x - sx) & (kVramW - 1), ry = (p.y - sy) & (kVramH - 1);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
        // Goes from scale v to scale s, so it only repeats or drops pixels. It has to come before
        // the window blits, which then cover it with detail wherever a window holds the columns.
        gl.BlitFramebuffer(p.x * v, p.y * v, (p.x + p.w) * v, (p.y + p.h) * v, rx * s, ry * s, (rx + p.w) * s,
                           (ry + p.h) * s, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        for (int k = 0; k < count; ++k) {
            // Windows span the full VRAM height, so only columns need intersecting. A part at 300,
            // 100 wide, against a window at 320, 320 wide, gives columns 320 to 400 and ox = rx +
            // 20.
            const int a = std::max(p.x, windows[k].x0), b = std::min(p.x + p.w, windows[k].x0 + windows[k].width);
            if (a >= b) continue;
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, windows[k].fbo);
            const int ox = rx + (a - p.x);
            gl.BlitFramebuffer((a - windows[k].x0) * s, p.y * s, (b - windows[k].x0) * s, (p.y + p.h) * s, ox * s,
                               ry * s, (ox + b - a) * s, (ry + p.h) * s, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
    }

    const CopyUniforms& loc = g_copy_wide_uniforms;
    begin_copy_program(s_prog_copy_wide, loc, s_hr_copy_scratch, s_shift_display);
    Part dst[4];
    const int nd = split_wrapped(dx, dy, w, h, dst);
    for (int k = 0; k < count; ++k) {
        const HiwWindowView& win = windows[k];
        bool bound = false;
        for (int i = 0; i < nd; ++i) {
            const Part& p = dst[i];
            const int a = std::max(p.x, win.x0), b = std::min(p.x + p.w, win.x0 + win.width);
            if (a >= b) continue;
            // The window is bound on the first part that meets it, so windows the destination
            // misses cost no state changes.
            if (!bound) {
                gl.BindFramebuffer(GL_FRAMEBUFFER, win.fbo);
                gl.Viewport(0, 0, win.width * s, kVramH * s);
                gl.Enable(GL_SCISSOR_TEST);
                // Shifts VRAM columns so the window's left edge becomes 0, and gives half its
                // width. A window at 320 that is 320 wide gets -320 and 160, where the full VRAM
                // width has 0 and 512.
                gl.Uniform1f(loc.xoff, static_cast<float>(-win.x0));
                gl.Uniform1f(loc.xhalf, static_cast<float>(win.width) * 0.5f);
                bound = true;
            }
            const int rx = (p.x - dx) & (kVramW - 1), ry = (p.y - dy) & (kVramH - 1);
            // The quad is cut to the shared columns, but src_off below is still worked out from
            // p.x: it is a difference between two pixel grids and doesn't depend on where the quad
            // begins.
            copy_quad(static_cast<float>(a), static_cast<float>(p.y), static_cast<float>(b),
                      static_cast<float>(p.y + p.h));
            gl.Scissor((a - win.x0) * s, p.y * s, (b - a) * s, p.h * s);
            // Window pixel (p.x - x0) * S + j reads scratch pixel rx * S + j.
            gl.Uniform2i(loc.src_off, (rx - (p.x - win.x0)) * s, (ry - p.y) * s);
            draw_copy_passes(loc);
        }
    }
    // Uniform values stay with the program, so the full-width ones are put back while it is still
    // in use.
    gl.Uniform1f(loc.xoff, 0.0f);
    gl.Uniform1f(loc.xhalf, 512.0f);
    cleanup_after_draw();
}

// Whether the columns of a copy's source and destination meet (wrapping at 1024).
bool columns_meet(int sx, int dx, int w) { return ((dx - sx) & (kVramW - 1)) < w || ((sx - dx) & (kVramW - 1)) < w; }

// Takes the palette position before the page, while gpu_textured_triangle wants the page first.
// colour is three RGB triples in 0 to 1, one for each vertex.
void textured_triangle(const int* x, const int* y, const int* u, const int* v, const float* colour, uint16_t clut_x,
                       uint16_t clut_y, uint16_t page, bool raw) {
    gpu_textured_triangle(x, y, u, v, colour, page, clut_x, clut_y, raw, s_draw.semi(), nullptr);
}

void untextured_triangle(const int* x, const int* y, const uint16_t* c) {
    gpu_geometry(GL_TRIANGLES, x, y, c, 3, s_draw.semi());
}

} // namespace

// Whether drawing must also run in software. That is so without GL, where it is the sole renderer,
// and during 24-bit display. In HD mode or dual authority it holds too, except while a pass is
// open or frames are being generated. The answer depends on live state, so it is asked again for
// each operation.
bool glb_mirrors_to_cpu() {
    return !s_gl_ready || s_depth24_active || ((s_hd_mode || s_cpu_auth_dual) && !pass_open() && !fg_generating());
}

// The bound pointer is set here only when there is no render thread mode; s_vram_main gets the
// array in both cases.
uint16_t* glb_init(uint16_t* vram) {
    s_vram_main = vram;
    if (!s_rt_mode) s_vram_bound = vram;
    return sw_renderer_init(vram);
}

// Only the GL surface is scaled. The software renderer stays at 1 so that the CPU copy keeps one
// entry per VRAM pixel.
void glb_set_scale(int scale) {
    request_internal_scale(scale);
    sw_renderer_set_scale(1);
}
int glb_scale() { return s_scale; }

// Modes run from 0 to 3 and any other number means 0. The software renderer only learns on or off:
// mode 2 turns its filter on, mode 5 turns it off.
void glb_set_texture_filter(int mode) {
    s_draw.texture_filter = (mode >= 0 && mode <= 3) ? mode : 0;
    sw_set_texture_filter(s_draw.texture_filter != 0);
}
int glb_texture_filter() { return s_draw.texture_filter; }

// Nothing is flushed here, because each draw call passes s_draw.semi() along with its geometry.
void glb_set_semi_transparency(int enabled, int mode) {
    s_draw.semi_enabled = enabled != 0;
    s_draw.semi_mode = mode & 3;
    sw_set_semi_transparency(enabled, mode);
}

void glb_set_mask_bits(int set_mask, int check_mask) {
    const bool check = check_mask != 0;
    if (check != s_draw.check_mask) {
        // Primitives already batched belong to the old check-mask rule, so they are drawn before
        // the state changes.
        if (s_gl_ready) flush_batches(kSiteMaskBits);
        // Needed only when the check is turned on. Pending uploads go first, since the stencil is
        // rebuilt from pixels on the surface and would miss the mask bits of data still waiting.
        if (check && s_gl_ready) {
            // CPU uploads don't keep the stencil; rebuild it from bit 15.
            flush_cpu_upload();
            rebuild_mask_stencils();
        }
    }
    s_draw.set_mask = set_mask != 0;
    s_draw.check_mask = check;
    sw_set_mask_bits(set_mask, check_mask);
}

// Only the low 20 bits are kept for GL; the software renderer gets the whole word.
void glb_set_texture_window(uint32_t word) {
    s_draw.texture_window = word & 0xFFFFF;
    sw_set_texture_window(word);
}

// Channels are 0 to 255 and are divided by 255 at draw time. Shaded textured triangles use neither
// these nor this raw flag, as they bring their own.
void glb_set_color_modulation(int r, int g, int b, int raw) {
    s_draw.mod_r = r;
    s_draw.mod_g = g;
    s_draw.mod_b = b;
    s_draw.raw = raw != 0;
    sw_set_color_modulation(r, g, b, raw);
}

// Coordinates are 16.16 fixed point: 98304 becomes 1.5. They hold for the next triangle only, and
// with "on" zero the old positions stay in place unused.
void glb_set_precise_triangle(int on, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    s_draw.precise = on != 0;
    if (on) {
        const int32_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
        for (int i = 0; i < 3; ++i) {
            s_draw.px[i] = static_cast<float>(xs[i]) / 65536.0f;
            s_draw.py[i] = static_cast<float>(ys[i]) / 65536.0f;
        }
    }
    sw_set_precise_triangle(on, x0, y0, x1, y1, x2, y2);
}

void glb_set_perspective_triangle(int on, float q0, float q1, float q2) {
    // One weight that is zero or negative turns perspective off for the whole triangle on the GL
    // side.
    s_draw.perspective = on != 0 && q0 > 0 && q1 > 0 && q2 > 0;
    s_draw.q[0] = q0;
    s_draw.q[1] = q1;
    s_draw.q[2] = q2;
    sw_set_perspective_triangle(on, q0, q1, q2);
}

// Works like the perspective setter, all three depths having to be positive, but the software
// renderer isn't told.
void glb_set_depth_triangle(int on, float z0, float z1, float z2) {
    s_draw.depth = on != 0 && z0 > 0 && z1 > 0 && z2 > 0;
    s_draw.z[0] = z0;
    s_draw.z[1] = z1;
    s_draw.z[2] = z2;
}

void glb_set_dither(int on) { s_draw.dither = on != 0; }

void glb_fill_rect(int x, int y, int w, int h, uint16_t colour) {
    // A refused write leaves before either copy of VRAM is touched, so the two can't drift apart.
    if (pass_refuse_write("fill", x, y, w, h)) return;
    if (pgxp_depth_used()) depth_invalidate(2);
    depth24_upload_policy();
    sw_mirror([&] { sw_fill_rect(x, y, w, h, colour); });
    if (!s_gl_ready || w <= 0 || h <= 0) return;
    // Earlier draws and uploads have to reach the surface before the fill, or they would land on
    // top of it later.
    flush_batches(kSiteFill);
    flush_cpu_upload();
    x &= kVramW - 1;
    y &= kVramH - 1;
    w = std::min(w, kVramW);
    h = std::min(h, kVramH);
    // Red is in bits 0 to 4, green in 5 to 9 and blue in 10 to 14: 0x7C1F is full red and blue
    // with no green. Bit 15 is ignored, as a fill always clears it.
    const float rgb[3] = {fill_channel(colour & 31), fill_channel((colour >> 5) & 31),
                          fill_channel((colour >> 10) & 31)};
    Part parts[4];
    const int n = split_wrapped(x, y, w, h, parts);
    const bool window_tiles = s_hiw_mode && hiw_has_tiles();
    for (int i = 0; i < n; ++i) fill_segment(parts[i].x, parts[i].y, parts[i].w, parts[i].h, rgb);
    if (window_tiles)
        for (int i = 0; i < n; ++i)
            hiw_clear_rect(parts[i].x, parts[i].y, parts[i].w, parts[i].h, rgb[0], rgb[1], rgb[2]);
    if (!s_hd_mode && !s_cpu_auth_dual && !s_depth24_active) s_cpu_stale = true;
    coh_log(kCohFill, x, y, x + w - 1, y + h - 1);
    present_mark_tiles(x, y, std::min(x + w - 1, kVramW - 1), std::min(y + h - 1, kVramH - 1));
}

void glb_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h) {
    if (pass_refuse_write("copy", dst_x, dst_y, w, h)) return;
    depth24_upload_policy();
    sw_mirror([&] { sw_copy_rect(src_x, src_y, dst_x, dst_y, w, h); });
    if (!s_gl_ready || w <= 0 || h <= 0) return;
    flush_batches(kSiteCopy);
    flush_cpu_upload();
    // The console wraps both rectangles at the VRAM edges and copies row by row, so a copy
    // overlapping downwards repeats the rows it has already written: copy in bands no taller
    // than the distance between the rows.
    const int sx = src_x & (kVramW - 1), sy = src_y & (kVramH - 1);
    const int dx = dst_x & (kVramW - 1), dy = dst_y & (kVramH - 1);
    w = std::min(w, kVramW);
    h = std::min(h, kVramH);
    // Distance from source rows down to destination rows, modulo 512. Rows 0 to 31 copied to row 8
    // give 8, so four bands of 8 are made and the second reads what the first wrote. Copying from
    // row 8 up to row 0 gives 504, which is not below 32, so one band does.
    const int down = (dy - sy) & (kVramH - 1);
    // A distance of 0 must not become the band height, because the loop below would then never
    // advance.
    const int band = (down > 0 && down < h && columns_meet(sx, dx, w)) ? down : h;
    for (int row = 0; row < h; row += band)
        copy_band(sx, (sy + row) & (kVramH - 1), dx, (dy + row) & (kVramH - 1), w, std::min(band, h - row));
    Part parts[4];
    const int n = split_wrapped(dx, dy, w, h, parts);
    // Records are clamped at the VRAM edges and not wrapped, so the wrapped parts are recorded one
    // by one.
    for (int i = 0; i < n; ++i)
        write_bookkeeping(parts[i].x, parts[i].y, parts[i].x + parts[i].w - 1, parts[i].y + parts[i].h - 1, true);
    coh_log(kCohCopySource, sx, sy, sx + w - 1, sy + h - 1);
    coh_log(kCohCopyDest, dx, dy, dx + w - 1, dy + h - 1);
}

void glb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
    depth24_upload_policy();
    sw_mirror([&] { sw_draw_flat_triangle(x0, y0, x1, y1, x2, y2, colour); });
    if (s_gl_ready) {
        const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
        const uint16_t c[3] = {colour, colour, colour};
        untextured_triangle(x, y, c);
    }
    // Runs after both renderers have drawn, since both were given the values for this triangle.
    clear_next_triangle();
}

void glb_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2, uint16_t c2) {
    depth24_upload_policy();
    sw_mirror([&] { sw_draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2); });
    if (s_gl_ready) {
        const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
        const uint16_t c[3] = {c0, c1, c2};
        // Set just around the submission, so the flat primitives that follow aren't taken for
        // shaded ones.
        s_draw.shaded = true;
        untextured_triangle(x, y, c);
        s_draw.shaded = false;
    }
    clear_next_triangle();
}

void glb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2,
                                int v2, uint64_t clut_page) {
    depth24_upload_policy();
    const auto sw = [&] { sw_draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_page); };
    // Asked once and kept, so that exactly one of the two software calls runs when mirroring is
    // on: before the GL draw normally, after it in HD mode.
    const bool mirror = glb_mirrors_to_cpu();
    if (mirror && !s_hd_mode) sw_call(sw);
    if (s_gl_ready) {
        const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2}, u[3] = {u0, u1, u2}, v[3] = {v0, v1, v2};
        const float r = s_draw.mod_r / 255.0f, g = s_draw.mod_g / 255.0f, b = s_draw.mod_b / 255.0f;
        const float colour[9] = {r, g, b, r, g, b, r, g, b};
        // The packed word holds the palette's x in bits 0 to 15, its y in 16 to 31 and the texture
        // page in 32 to 47.
        textured_triangle(x, y, u, v, colour, static_cast<uint16_t>(clut_page & 0xFFFF),
                          static_cast<uint16_t>((clut_page >> 16) & 0xFFFF),
                          static_cast<uint16_t>((clut_page >> 32) & 0xFFFF), s_draw.raw);
    }
    if (mirror && s_hd_mode) sw_call(sw);
    clear_next_triangle();
}

void glb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                       uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t clut_x,
                                       uint16_t clut_y, uint16_t page, int raw) {
    depth24_upload_policy();
    const auto sw = [&] {
        sw_draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, clut_x, clut_y,
                                         page, raw);
    };
    const bool mirror = glb_mirrors_to_cpu();
    if (mirror && !s_hd_mode) sw_call(sw);
    if (s_gl_ready) {
        const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2}, u[3] = {u0, u1, u2}, v[3] = {v0, v1, v2};
        float colour[9];
        const uint32_t cs[3] = {c0, c1, c2};
        // Red is the low byte of each colour: 0x0080FF becomes 1.0, 0.502 and 0.
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) colour[i * 3 + k] = static_cast<float>((cs[i] >> (8 * k)) & 0xFF) / 255.0f;
        textured_triangle(x, y, u, v, colour, clut_x, clut_y, page, raw != 0);
    }
    if (mirror && s_hd_mode) sw_call(sw);
    clear_next_triangle();
}

void glb_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) {
    depth24_upload_policy();
    sw_mirror([&] { sw_draw_flat_rect(x, y, w, h, colour); });
    if (!s_gl_ready || w < 1 || h < 1) return;
    int wide_w = 0, wide_margin = 0, target_x = 0;
    const bool wide = wide_target_active(&wide_w, &wide_margin, &target_x);
    const int centre = wide_w - 2 * wide_margin;
    // True when the rectangle covers the centre part of the wide target from edge to edge. With a
    // width of 426 and margins of 53 the centre is 320: from target_x 0, x -8 with w 328
    // qualifies, x 10 with w 310 doesn't.
    const bool full_width = wide && centre >= 1 && x <= target_x && x + w - target_x >= centre;
    if (full_width) {
        // Earlier primitives still need their wide mirror, so they are drawn before it is
        // suppressed.
        flush_line_batch();
        flush_batches(kSiteWideRect);
        wide_mirror_suppress(true);
    }
    const int x1[3] = {x, x + w, x}, y1[3] = {y, y, y + h};
    const int x2[3] = {x + w, x, x + w}, y2[3] = {y, y + h, y + h};
    const uint16_t c[3] = {colour, colour, colour};
    gpu_geometry(GL_TRIANGLES, x1, y1, c, 3, s_draw.semi());
    gpu_geometry(GL_TRIANGLES, x2, y2, c, 3, s_draw.semi());
    if (!full_width) return;
    batch_site_note(1, kSiteWideRect);
    // The two triangles must be drawn while mirroring is still suppressed; flushed any later, they
    // would be mirrored as well as extended.
    flush_flat_batch_impl();
    wide_mirror_suppress(false);
    if (widescreen_ablation_mode() == 1) return;
    wide_stencil_ready();
    hiw_flush_queue();
    // Rows are clamped to VRAM, so y -4 with h 20 marks rows 0 to 16.
    if (!s_draw.check_mask) wide_stencil_stale_rows(std::clamp(y, 0, kVramH), std::clamp(y + h, 0, kVramH));
    const float rgba[4] = {fill_channel(colour & 31), fill_channel((colour >> 5) & 31),
                           fill_channel((colour >> 10) & 31), s_draw.set_mask ? 1.0f : 0.0f};
    // Draws the wide part of the rectangle under the same blend and mask rules. The alpha in rgba
    // carries the mask bit being set.
    wide_fill_extension(y, h, rgba, s_draw.semi(), s_draw.set_mask, s_draw.check_mask);
}

void glb_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y, uint16_t page) {
    // The end coordinates are the start plus the size, which makes one texel per pixel.
    glb_draw_textured_rect_scaled(x, y, w, h, u, v, u + w, v + h, gpu_pack_clut_page(clut_x, clut_y, page));
}

void glb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint64_t clut_page) {
    depth24_upload_policy();
    const auto sw = [&] { sw_draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, clut_page); };
    const bool mirror = glb_mirrors_to_cpu();
    if (mirror && !s_hd_mode) sw_call(sw);
    if (s_gl_ready) {
        // Marks the geometry as a sprite for this one submission, and is cleared straight after so
        // that triangles don't inherit it.
        s_draw.sprite = true;
        gpu_textured_rect(x, y, w, h, u0, v0, u1, v1, clut_page, s_draw.semi());
        s_draw.sprite = false;
    }
    if (mirror && s_hd_mode) sw_call(sw);
}

void glb_draw_line(int x0, int y0, int x1, int y1, uint16_t colour) {
    depth24_upload_policy();
    sw_mirror([&] { sw_draw_line(x0, y0, x1, y1, colour); });
    if (!s_gl_ready) return;
    const int x[2] = {x0, x1}, y[2] = {y0, y1};
    const uint16_t c[2] = {colour, colour};
    gpu_geometry(GL_LINES, x, y, c, 2, s_draw.semi());
}

void glb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    depth24_upload_policy();
    sw_mirror([&] { sw_draw_shaded_line(x0, y0, c0, x1, y1, c1); });
    if (!s_gl_ready) return;
    const int x[2] = {x0, x1}, y[2] = {y0, y1};
    const uint16_t c[2] = {c0, c1};
    s_draw.shaded = true;
    gpu_geometry(GL_LINES, x, y, c, 2, s_draw.semi());
    s_draw.shaded = false;
}

int glb_render_display(uint32_t* out, int stride_bytes, int x, int y, int w, int h) {
    depth24_upload_policy();
    // The picture is read from the CPU copy, which may be behind the surface, so it is brought up
    // to date first. The other readers below follow the same order.
    ensure_cpu();
    return sw_render_display(out, stride_bytes, x, y, w, h);
}

int glb_render_display_hires(uint32_t* out, int stride_bytes, int x, int y, int w, int h) {
    depth24_upload_policy();
    ensure_cpu();
    return sw_render_display_hires(out, stride_bytes, x, y, w, h);
}

void glb_vram_write(int x, int y, uint16_t pixel) {
    const int px = x & (kVramW - 1), py = y & (kVramH - 1);
    if (pass_refuse_write("poke", px, py, 1, 1)) return;
    depth24_upload_policy();
    sw_vram_write(x, y, pixel);
    // The CPU copy is written whatever the mode, and the pixel is then noted for upload. Both
    // corners are the same because they are inclusive.
    up_add(px, py, px, py);
}

uint16_t glb_vram_read(int x, int y) {
    depth24_upload_policy();
    ensure_cpu();
    return sw_vram_read(x, y);
}

void glb_vram_transfer_in(int x, int y, int w, int h, const uint16_t* pixels) {
    if (pass_refuse_write("upload", x, y, w, h)) return;
    depth24_upload_policy();
    sw_vram_transfer_in(x, y, w, h, pixels);
    // Only the rectangle is queued, not the pixels, so the CPU copy must already hold the new data
    // at this point.
    cpu_transfer_queue(x, y, w, h);
    coh_log(kCohTransfer, x, y, x + w - 1, y + h - 1);
}

void glb_vram_transfer_out(int x, int y, int w, int h, uint16_t* pixels) {
    depth24_upload_policy();
    ensure_cpu();
    sw_vram_transfer_out(x, y, w, h, pixels);
}

void glb_set_draw_area(int x0, int y0, int x1, int y1) {
    const bool changed = x0 != s_draw.area_x0 || y0 != s_draw.area_y0 || x1 != s_draw.area_x1 || y1 != s_draw.area_y1;
    // Depth is dropped only when the area really differs; setting the same one again keeps it.
    if (pgxp_depth_used() && changed) depth_invalidate(1);
    // Runs before the new area is stored, so that batched primitives are still clipped to the area
    // they were issued under.
    if (s_gl_ready) flush_batches(kSiteDrawArea);
    s_draw.area_x0 = x0;
    s_draw.area_y0 = y0;
    s_draw.area_x1 = x1;
    s_draw.area_y1 = y1;
    sw_set_draw_area(x0, y0, x1, y1);
}

// Answers from the software renderer, which glb_set_draw_area always updates along with s_draw.
void glb_get_draw_area(int* x0, int* y0, int* x1, int* y1) { sw_get_draw_area(x0, y0, x1, y1); }

void glb_set_draw_offset(int x, int y) {
    // As with the draw area, batched work is drawn before the offset changes.
    if (s_gl_ready) flush_batches(kSiteDrawOffset);
    s_draw.offset_x = x;
    s_draw.offset_y = y;
    sw_set_draw_offset(x, y);
}

// Passes one VRAM event on to the HD texture tracking. x and y are the destination; the source is
// used by kind 3 alone, and begin_copy takes it first. An unlisted kind invalidates the rectangle.
void hd_note_exec(int kind, int x, int y, int w, int h, int src_x, int src_y) {
    switch (kind) {
        case 1: gpu_hd_textures_track_upload(x, y, w, h, nullptr); break;
        case 2: gpu_hd_textures_begin_upload(x, y, w, h); break;
        case 3: gpu_hd_textures_begin_copy(src_x, src_y, x, y, w, h); break;
        case 4: gpu_hd_textures_end_copy(0); break;
        default: gpu_hd_textures_invalidate(x, y, w, h); break;
    }
}

// Filled by position, so the order must follow the fields of GpuRendererBackend; many entries
// share a signature, and swapping two of those would still compile. The extern is needed because a
// const at namespace scope is otherwise private to its source file.
extern const GpuRendererBackend GL_BACKEND = {
    "opengl",
    glb_init,
    glb_set_scale,
    glb_scale,
    glb_set_texture_filter,
    glb_texture_filter,
    glb_set_semi_transparency,
    glb_set_mask_bits,
    glb_set_texture_window,
    glb_set_color_modulation,
    glb_set_precise_triangle,
    glb_set_perspective_triangle,
    glb_set_dither,
    glb_fill_rect,
    glb_copy_rect,
    glb_draw_flat_triangle,
    glb_draw_gouraud_triangle,
    glb_draw_textured_triangle,
    glb_draw_shaded_textured_triangle,
    glb_draw_flat_rect,
    glb_draw_textured_rect,
    glb_draw_textured_rect_scaled,
    glb_draw_line,
    glb_draw_shaded_line,
    glb_render_display,
    glb_render_display_hires,
    glb_vram_write,
    glb_vram_read,
    glb_vram_transfer_in,
    glb_vram_transfer_out,
    glb_set_draw_area,
    glb_get_draw_area,
    glb_set_draw_offset,
    glb_wide_configure,
    glb_wide_set_view,
    glb_wide_set_target,
    glb_wide_disable_target,
    glb_wide_clear,
    glb_wide_clear_margins,
    glb_render_wide_display,
    glb_wide_dump_full,
    glb_set_depth_triangle,
    nullptr, // hd_texture_note: the GPU core calls the HD-texture services itself
    nullptr, // vram_upload_open
    glb_wide_feedback_rect,
    depth24_upload_policy,
};

} // namespace psx::gl
