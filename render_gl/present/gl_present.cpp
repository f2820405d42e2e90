// The five presents: VRAM display area, native-wide surface, CPU frame, black and the held
// image; the picture rectangle and the one quad they all draw.
#include "render_gl/present/gl_present.h"

#include <algorithm>
#include <cstring>

#include "debug/rings/backdrop_stats.h"
#include "debug/timing/frame_timing.h"
#include "gpu/display_state.h"
#include "hdassets/fmv_hd.h"
#include "machine/seams/debug.h"
#include "render_gl/vram/coherence_neighbours.h"
#include "render_gl/scale/dynres.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/present/gl_picture_settings.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_programs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/present/gl_swap.h"
#include "render_gl/context/gl_window.h"
#include "render_gl/vram/present_dirty_tiles.h"
#include "render_gl/present/present_neighbours.h"
#include "render_gl/thread/render_thread.h"
#include "render_gl/present/gl_swap_parts.h"
#include "render_gl/seams/host_frontend.h"
#include "render_gl/vram/vram_coherence.h"

namespace psx::gl {

// State the presents share. The last kind and rectangle let the VRAM and wide presents recognise a
// repeated picture, and a positive countdown forbids skipping until that many presents have drawn.
PresentState s_pres;

namespace {

constexpr int kOpPresentVram = 31, kOpPresentWide = 32;

// The picture gl_renderer_present_hold_last repeats. For kind 1 the texture holds the window's
// pixels; for kind 2 the image, its size, fit and filter come from interp_hold_source, and the
// texture here is not read.
struct HoldImage {
    int kind = 0; // 0 none, 1 copy of the window, 2 blending's source image
    GLuint tex = 0, fbo = 0;
    int w = 0, h = 0;
    bool fit43 = false, linear = false;
};
HoldImage s_hold;

// What has been uploaded so far, so that storage is reallocated only when a size changes. The cpu
// size describes s_present_tex, which is owned elsewhere; the HD serial tells which movie frame
// the HD texture holds.
struct FrameTextures {
    int cpu_w = 0, cpu_h = 0;
    GLuint hd = 0;
    int hd_w = 0, hd_h = 0;
    uint64_t hd_serial = 0;
    bool hd_loaded = false;
    GLuint pair = 0;
    int pair_w = 0, pair_h = 0;
};
FrameTextures s_frames;

// A loaded entry point shows that GL functions can be called, and the present program is needed by
// the pictures. The exported presents return early without both.
bool have_context() { return gl.DrawArrays != nullptr && s_prog_present != 0; }

void set_filter(GLenum filter) {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

void clamp_to_edge() {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Framebuffer 0, scissor off, the whole window, opaque black.
void clear_window(int win_w, int win_h) {
    // Scissor and colour mask both limit a clear, so they are opened first. The viewport does not
    // limit it, but callers find it set to the whole window afterwards.
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.Viewport(0, 0, win_w, win_h);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
}

bool fills(const PictureRect& r, int win_w, int win_h) { return r.x == 0 && r.y == 0 && r.w == win_w && r.h == win_h; }

// Scanlines apply to pictures of console lines only.
void set_scanlines(const PresentUniforms& u, bool on, float lines, float scale) {
    // When scanlines are off the other uniforms keep their old values. The scale is window pixels
    // per source line: 240 lines shown over 960 pixels give 4.
    gl.Uniform1i(u.scanline, on ? 1 : 0);
    if (!on) return;
    gl.Uniform1f(u.scanline_strength, s_picture.scanline_strength);
    gl.Uniform1f(u.scanline_lines, lines);
    gl.Uniform1f(u.scanline_scale, scale);
}

void draw_full_viewport() {
    // Leaves no program bound, so a caller that wants to change a uniform afterwards must bind the
    // program again.
    gl.BindVertexArray(s_vao_empty ? s_vao_empty : s_present_vao);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    gl.BindVertexArray(0);
    gl.UseProgram(0);
}

// The end every drawing present shares: latency marks round the swap, one present counted.
void swap_and_count() {
    latency_ring_mark(LATENCY_MARK_BEFORE_PRESENT);
    gl_swap_with_osd();
    latency_ring_mark(LATENCY_MARK_AFTER_PRESENT);
    ++s_pres.drawn;
}

void count_down() {
    // Runs once for each new picture that is drawn. Skipped presents and repeats of the held image
    // do not use up a forced redraw.
    if (s_pres.countdown > 0) --s_pres.countdown;
}

// What the next present's unchanged test compares against.
void remember_last(int kind, int x, int y, int width, int height) {
    s_pres.last_kind = kind;
    s_pres.last_x = x;
    s_pres.last_y = y;
    s_pres.last_w = width;
    s_pres.last_h = height;
}

// Per-frame statistics: the frame's backdrop counters for the debug server.
void gl_perf_present_enter() {
    // Runs once for a VRAM or wide present, also when the present is then skipped, so the frame's
    // statistics are taken either way.
    int width = 0, margin = 0, base = 0;
    const bool wide = wide_target_active(&width, &margin, &base);
    g_bdg_applied = backdrop_stretched_take();
    g_bdg_prims = static_cast<int32_t>(batch_take_frame_prims());
    g_bdg_cur = wide ? 1 : 0;
    g_bdg_base = base;
    g_bdg_w = width;
    g_bdg_off = margin;
    g_bdg_clearx = -999999;
    if (pgxp_depth_used()) depth_invalidate(4);
    if (!rt_is_render_thread()) ws_gate_frame_snapshot();
}

bool caller_owns_context() { return !rt_running() || rt_is_render_thread() || rt_held_by_caller(); }

void apply_pending_scale_change() {
    // Called when a present has finished with the surface textures, since a scale change may
    // replace them. If the caller does not own the context, nothing happens here and the next
    // present asks again.
    if (dyn_apply_pending() && caller_owns_context()) dyn_apply();
}

// Whether nothing forces this present to draw: the OSD, vsync and blending leave the
// cadence to the game, no native surface is wanted and no countdown runs.
bool may_skip() {
    return !xr_native_surface_requested() && s_pres.countdown <= 0 &&
           !(rt_is_render_thread() ? rt_present_needs_osd() : psx::gl_host_seams.host_osd_needs_present() != 0) &&
           !psx::gl_host_seams.psx_present_vsync_owns_cadence() && !interp_owns_cadence();
}

bool rect_dirty(int x, int y, int w, int h) {
    // Tiles are 16 x 16 and the last column and row are inclusive. A 320 x 240 picture at the
    // origin tests columns 0 to 19 and bands 0 to 14; the limits keep the test inside 1024 x 512.
    const int x1 = std::min(x + w - 1, 1023), y1 = std::min(y + h - 1, 511);
    for (int band = std::max(y, 0) >> 4; band <= (y1 >> 4) && band < kPresentTileRows; ++band)
        for (int col = std::max(x, 0) >> 4; col <= (x1 >> 4); ++col)
            if (present_dirty_tile(col, band)) return true;
    return false;
}

// Whole rows max(y, 0)/16 .. (min(y + h, 512) - 1)/16.
bool rows_dirty(int y, int h) {
    // A band counts as dirty whichever of its columns changed. With y 8 and height 240 the last
    // row is 247, so bands 0 to 15 are tested.
    const int last = std::min(y + h, 512) - 1;
    for (int band = std::max(y, 0) >> 4; band <= (last >> 4) && band < kPresentTileRows; ++band)
        if (s_present_dirty[band]) return true;
    return false;
}

void clear_rows(int y, int h) {
    // Takes the same bands as rows_dirty, so a wide present clears exactly what its own test looks
    // at.
    const int last = std::min(y + h, 512) - 1;
    for (int band = std::max(y, 0) >> 4; band <= (last >> 4) && band < kPresentTileRows; ++band)
        s_present_dirty[band] = 0;
}

bool ensure_hold_tex(int w, int h) {
    // A size of 0 is raised to 1 so the texture always has storage.
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (!s_hold.tex) {
        s_hold.tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
        if (!s_hold.tex) return false;
        if (!make_fbo(&s_hold.fbo, s_hold.tex, 0)) {
            // Without a framebuffer the texture is of no use to a capture; dropping it makes the
            // next call try both again.
            delete_tex(s_hold.tex);
            return false;
        }
    } else if (s_hold.w != w || s_hold.h != h) {
        gl.BindTexture(GL_TEXTURE_2D, s_hold.tex);
        // New storage under the same texture name keeps the framebuffer attachment, so s_hold.fbo
        // needs no rebuilding after a window resize.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.BindTexture(GL_TEXTURE_2D, 0);
    }
    s_hold.w = w;
    s_hold.h = h;
    return true;
}

// The HD movie frame drawn by its own aspect into a cleared window.
void draw_hd_frame(const GpuFmvHdFrame& hd, int win_w, int win_h) {
    // The movie's own pixel size gives the aspect here, not the display aspect setting.
    const PictureRect r = picture_rect(win_w, win_h, hd.width, hd.height, false);
    if (!s_frames.hd) {
        s_frames.hd = make_tex(GL_RGBA8, hd.width, hd.height, GL_RGBA, GL_UNSIGNED_BYTE);
        s_frames.hd_w = hd.width;
        s_frames.hd_h = hd.height;
        // Marks the new storage as empty, so the upload below runs even if the serial happens to
        // match.
        s_frames.hd_loaded = false;
    }
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, s_frames.hd);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (s_frames.hd_w != hd.width || s_frames.hd_h != hd.height) {
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, hd.width, hd.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, hd.rgba);
        s_frames.hd_w = hd.width;
        s_frames.hd_h = hd.height;
        s_frames.hd_serial = hd.serial;
        s_frames.hd_loaded = true;
    } else if (!s_frames.hd_loaded || s_frames.hd_serial != hd.serial) {
        // The size is unchanged, so only the pixels are replaced, and only for a new serial;
        // repeating the same movie frame costs no upload.
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, hd.width, hd.height, GL_RGBA, GL_UNSIGNED_BYTE, hd.rgba);
        s_frames.hd_serial = hd.serial;
        s_frames.hd_loaded = true;
    }
    set_filter(GL_LINEAR);
    clamp_to_edge();
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.Viewport(r.x, r.y, r.w, r.h);
    gl.UseProgram(s_prog_present);
    const PresentUniforms& u = g_present_uniforms;
    gl.Uniform1i(u.tex, 0);
    gl.Uniform1f(u.gamma, s_picture.post_gamma);
    gl.Uniform1i(u.sharp, 0);
    gl.Uniform1i(u.chroma, 0);
    set_scanlines(u, s_picture.scanlines && r.h > 0, static_cast<float>(hd.height),
                  static_cast<float>(r.h) / static_cast<float>(hd.height));
    const float w = static_cast<float>(hd.width), h = static_cast<float>(hd.height);
    // Runs from the centre of the first texel to the centre of the last, so linear filtering does
    // not reach past the picture's edge.
    gl.Uniform4f(u.uv_rect, 0.5f / w, 0.5f / h, 1.0f - 0.5f / w, 1.0f - 0.5f / h);
    draw_full_viewport();
    pres_record(kPresentCpu, 0, 0, hd.width, hd.height, r.x, r.y, r.w, r.h);
}

// The software or movie picture through the CPU-frame texture.
void draw_cpu_frame(const uint32_t* pixels, int width, int height, bool is24, bool fit43, int active_width, int win_w,
                    int win_h) {
    PictureRect r = picture_rect(win_w, win_h, s_picture.aspect_num, s_picture.aspect_den, fit43);
    if (height >= 1 && height <= 191) {
        // A short picture keeps its line height instead of being stretched to the full box: 120
        // lines in a box 960 high take 480 pixels, centred in the window.
        r.h = std::max(1, r.h * height / 240);
        r.y = (win_h - r.h) / 2;
    }
    const bool cropped = active_width > 0 && active_width < width;
    // The width shrinks with the columns shown, so pixels keep their shape: 320 active columns of
    // 368 turn 1280 pixels into 1113.
    if (cropped) r.w = std::max(1, r.w * active_width / width);
    // Only 24-bit pictures are filtered. Setting 0 becomes -1 and samples nearest, 1 becomes 0 and
    // uses the texture's linear filter alone, and 2 and 3 become the shader filters 1 and 2.
    const int f = is24 ? s_picture.fmv_filter - 1 : -1;
    // Without a usable source nothing is uploaded, and the texture is drawn whole with what it
    // already holds.
    const bool has_source = width >= 1 && height >= 1 && pixels;

    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, s_present_tex);
    if (has_source) {
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Rows are read tightly packed, so a row length left by another upload must not apply.
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (width == s_frames.cpu_w && height == s_frames.cpu_h) {
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        } else {
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
            s_frames.cpu_w = width;
            s_frames.cpu_h = height;
        }
    }
    set_filter(f >= 0 ? GL_LINEAR : GL_NEAREST);
    clamp_to_edge();

    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.Viewport(r.x, r.y, r.w, r.h);
    gl.UseProgram(s_prog_present);
    const PresentUniforms& u = g_present_uniforms;
    gl.Uniform1i(u.tex, 0);
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);
    if (f > 0 && has_source) {
        gl.Uniform1i(u.sharp, f);
        gl.Uniform2f(u.tex_size, fw, fh);
        gl.Uniform2f(u.sharp_scale, static_cast<float>(r.w) / fw, static_cast<float>(r.h) / fh);
    } else {
        gl.Uniform1i(u.sharp, 0);
    }
    gl.Uniform1f(u.gamma, s_picture.post_gamma);
    set_scanlines(u, s_picture.scanlines && height > 0 && r.h > 0, fh, height > 0 ? static_cast<float>(r.h) / fh : 0.0f);
    if (has_source) {
        // Stops at the centre of the last active column, so the unused columns to its right cannot
        // bleed in: 320 of 368 gives 319.5 / 368, about 0.868. The divisions stay inside this
        // branch because only a source guarantees a non-zero size.
        const float u1 = cropped ? static_cast<float>(active_width) / fw - 0.5f / fw : 1.0f - 0.5f / fw;
        gl.Uniform4f(u.uv_rect, 0.5f / fw, 0.5f / fh, u1, 1.0f - 0.5f / fh);
    } else {
        gl.Uniform4f(u.uv_rect, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    const bool chroma = s_picture.chroma_smoothing && s_picture.depth24;
    if (chroma) {
        gl.Uniform1i(u.chroma, 1);
        gl.Uniform2f(u.tex_size, fw, fh);
        ++s_picture.chroma_frames;
        draw_full_viewport();
        // The draw has unbound the program, so it is bound again to switch chroma off; otherwise
        // the value would stay in the program for its next user.
        gl.UseProgram(s_prog_present);
        gl.Uniform1i(u.chroma, 0);
        gl.UseProgram(0);
    } else {
        gl.Uniform1i(u.chroma, 0);
        draw_full_viewport();
    }
    pres_record(kPresentCpu, 0, 0, width, height, r.x, r.y, r.w, r.h);
}

// A fresh stereo or local pair for this rectangle, drawn side by side (or one eye mirrored).
bool present_stereo_pair(int width, int height) {
    StereoPair pair;
    const int mode = stereo_presentation_mode();
    // False means nothing was drawn or changed on the window, and the caller goes on with the
    // ordinary VRAM present. True means the pair has been drawn, swapped and counted.
    if (!mode || pass_open() || !stereo_pair_for_present(width, height, &pair)) return false;
    // A pair rendered at a different scale from the current one is not used.
    if (pair.eye_w != width * s_vram_scale) return false;
    gl_perf_present_enter();
    int win_w = 0, win_h = 0;
    present_window_size(&win_w, &win_h);
    clear_window(win_w, win_h);
    PictureRect box;
    // Mode 2 shows both eyes whatever the mirror setting. In other modes 1 mirrors the left eye, 3
    // the right, and other values show both.
    const int eye = mode != 2 ? xr_mirror_eye() : 0;
    const float ew = static_cast<float>(pair.eye_w), eh = static_cast<float>(pair.eye_h);
    if (eye == 1 || eye == 3) {
        box = picture_rect(win_w, win_h, pair.eye_w, pair.eye_h, false);
        present_target_quad(eye == 1 ? pair.left : pair.right, 0, 0, ew, eh, false, box.x, box.y, ew, eh, box.w, box.h,
                            true, true, 1);
    } else {
        // Two 4:3 pictures side by side make 8:3; in the other modes the pair is twice as wide as
        // the display aspect.
        box = mode == 2 ? picture_rect(win_w, win_h, 8, 3, false)
                        : picture_rect(win_w, win_h, 2 * s_picture.aspect_num, s_picture.aspect_den, false);
        const int half = box.w / 2;
        present_target_quad(pair.left, 0, 0, ew, eh, false, box.x, box.y, ew, eh, half, box.h, true, true, 1);
        // The right half takes the remainder, so an odd box width leaves no gap: 1001 splits into
        // 500 and 501.
        present_target_quad(pair.right, 0, 0, ew, eh, false, box.x + half, box.y, ew, eh, box.w - half, box.h, true,
                            true, 1);
    }
    pres_record(kPresentPair, pair.x, pair.y, width, height, box.x, box.y, box.w, box.h);
    hold_capture_drawable();
    swap_and_count();
    ++s_pres.stereo;
    present_dirty_rect(pair.x, pair.y, pair.x + width - 1, pair.y + height - 1, false);
    count_down();
    // The kind alone is enough: the VRAM skip test requires its own kind, so it fails after a pair
    // and the next single picture is drawn.
    s_pres.last_kind = kPresentPair;
    return true;
}

} // namespace

PictureRect picture_rect(int win_w, int win_h, int an, int ad, bool fit43) {
    PictureRect r;
    if (fit43) {
        an = 4;
        ad = 3;
    }
    if (an <= 0 || ad <= 0) {
        an = 4;
        ad = 3;
    }
    // Tries the full window width first and falls back to the full height if the picture would be
    // too tall. At 4:3 in 1920 x 1080 the height would be 1440, so the picture becomes 1440 x 1080
    // with 240 pixels on each side. The 64-bit products avoid overflow.
    const int64_t h = fit43 ? (3 * int64_t{win_w}) / 4 : int64_t{win_w} * ad / an;
    if (h <= win_h) {
        r.w = win_w;
        r.h = static_cast<int>(h);
    } else {
        r.w = static_cast<int>(fit43 ? (4 * int64_t{win_h}) / 3 : int64_t{win_h} * an / ad);
        r.h = win_h;
    }
    r.x = (win_w - r.w) / 2;
    r.y = (win_h - r.h) / 2;
    return r;
}

void present_target_quad(GLuint texture, float sx, float sy, float sw, float sh, bool linear, int dx, int dy,
                         float tex_w, float tex_h, int dw, int dh, bool vram_source, bool apply_gamma, int scale) {
    const float s = static_cast<float>(scale);
    // The source rectangle is in 1x units, so the scale turns it into texels. More than 1.25
    // texels per window pixel in either direction needs a shrinking filter: 320 columns at scale 8
    // over 1440 pixels are 1.78, while scale 4 gives 0.89 and does not.
    const bool minify = scale >= 2 && sw >= 1 && sh >= 1 && dw >= 1 && dh >= 1 && tex_w >= 1 && tex_h >= 1 &&
                        std::max(s * sw / dw, s * sh / dh) > 1.25f;
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Game drawing shares this context, so tests, blending and masks it may have left on are
    // switched off before the picture is drawn.
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_STENCIL_TEST);
    gl.Disable(GL_DEPTH_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.Viewport(dx, dy, dw, dh);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    set_filter(linear || minify ? GL_LINEAR : GL_NEAREST);

    const bool plain = !minify && s_prog_present_plain;
    // Uniform locations belong to one program, so the table must be chosen together with the
    // program bound below.
    const PresentUniforms& u = plain ? g_present_plain_uniforms : g_present_uniforms;
    gl.UseProgram(plain ? s_prog_present_plain : s_prog_present);
    gl.Uniform1i(u.tex, 0);
    gl.Uniform1f(u.gamma, apply_gamma ? s_picture.post_gamma : 1.0f);
    gl.Uniform1i(u.chroma, 0);
    if (minify) {
        gl.Uniform1i(u.sharp, 3);
        // The filter works in real texels, so the 1x sizes are multiplied by the scale. In the
        // scale 8 example the horizontal ratio is 1440 / 2560, or 0.5625 window pixels per texel.
        gl.Uniform2f(u.tex_size, s * tex_w, s * tex_h);
        gl.Uniform2f(u.sharp_scale, dw / (s * sw), dh / (s * sh));
    } else {
        gl.Uniform1i(u.sharp, 0);
    }
    // Lines are counted over the whole texture height, to go with coordinates that are fractions
    // of it. Copies of the window are left out because they already contain their scanlines.
    set_scanlines(u, vram_source && s_picture.scanlines && tex_h > 0 && sh > 0 && dh > 0, tex_h, sh > 0 ? dh / sh : 0.0f);
    // The inset keeps a filter from reaching texels outside the source; at one texel a pixel
    // it would only stretch the picture by sw / (sw - 1) and blur every edge, and pixel
    // centres already fall on texel centres.
    const bool one_to_one = s * sw == static_cast<float>(dw) && s * sh == static_cast<float>(dh);
    // Half a texel expressed in 1x units: 0.5 at scale 1 and 0.125 at scale 4.
    const float inset = one_to_one ? 0.0f : scale < 2 ? 0.5f : 0.5f / s;
    const float a = (sy + inset) / tex_h, b = (sy + sh - inset) / tex_h;
    // Copies of the window have their first row at the bottom, unlike VRAM surfaces, so their
    // vertical range is passed in reverse.
    gl.Uniform4f(u.uv_rect, (sx + inset) / tex_w, vram_source ? a : b, (sx + sw - inset) / tex_w, vram_source ? b : a);
    draw_full_viewport();
}

void present_dirty_rect(int x0, int y0, int x1, int y1, bool set) {
    if (set)
        present_mark_tiles(x0, y0, x1, y1);
    else
        present_clear_tiles(x0, y0, x1, y1);
}

bool present_window_size(int* w, int* h) {
    int ww = 0, hh = 0;
    gl_window_pixels(&ww, &hh);
    if (w) *w = ww;
    if (h) *h = hh;
    // The sizes are written even when this is false, so callers that ignore the result still get
    // numbers, possibly 0.
    return ww > 0 && hh > 0;
}

void hold_capture_drawable() {
    int w = 0, h = 0;
    // Without a window size or a texture the previously held image stays as it was.
    if (!present_window_size(&w, &h) || !ensure_hold_tex(w, h)) return;
    // Must run before the swap, because the back buffer's contents are undefined after it. The
    // scissor is switched off below since it would cut the blit as well.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s_hold.fbo);
    gl.Disable(GL_SCISSOR_TEST);
    gl.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    s_hold.kind = 1;
    s_hold.fit43 = false;
    s_hold.linear = false;
}

void hold_clear() {
    // The texture stays for the next capture; only the image is forgotten.
    s_hold.kind = 0;
}

void present_state_gamma_changed() {
    // Gamma is applied while drawing, so an unchanged VRAM rectangle still needs a new picture.
    // The countdown keeps the next two presents from being skipped, and the held window copy is
    // dropped because the old gamma is already in its pixels.
    present_dirty_mark_all();
    s_pres.last_kind = kPresentNone;
    s_pres.countdown = 2;
    hold_clear();
}

void present_state_invalidate() {
    stereo_presentation_off();
    stereo_drop_pair_stamps();
    s_pres.last_kind = kPresentNone;
    // The next eight presents must draw, even if their rectangles are unchanged.
    s_pres.countdown = 8;
    hold_clear();
    interp_reset_state();
}

void present_release_objects() {
    // If the GL functions were never loaded there is nothing to delete, and only the bookkeeping
    // is reset. The resets also forget sizes and serials, so nothing in a new context passes for
    // already uploaded.
    if (gl.DeleteTextures) {
        delete_fbo(s_hold.fbo);
        delete_tex(s_hold.tex);
        delete_tex(s_frames.hd);
        delete_tex(s_frames.pair);
    }
    s_hold = HoldImage{};
    s_frames = FrameTextures{};
    s_pres = PresentState{};
}

// Only the local-pair mode duplicates a present: the window rectangle twice in an 8:3 box.
void local_pair_present_shared(int* x, int* y, int* w, int* h) {
    int win_w = 0, win_h = 0;
    // Every early return leaves the caller's rectangle as it was; only a completed pair replaces
    // it with the box.
    if (stereo_presentation_mode() != 2 || pass_open() || !present_window_size(&win_w, &win_h)) return;
    // Pixels read from outside the window are undefined, so the rectangle must lie wholly inside
    // it.
    if (*x < 0 || *y < 0 || *w < 1 || *h < 1 || *x + *w > win_w || *y + *h > win_h) return;
    gl.ActiveTexture(GL_TEXTURE0);
    if (!s_frames.pair) s_frames.pair = make_tex(GL_RGBA8, *w, *h, GL_RGBA, GL_UNSIGNED_BYTE);
    if (!s_frames.pair) return;
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.BindTexture(GL_TEXTURE_2D, s_frames.pair);
    if (s_frames.pair_w != *w || s_frames.pair_h != *h) {
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, *w, *h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        s_frames.pair_w = *w;
        s_frames.pair_h = *h;
    }
    // A blit into a scratch framebuffer over the pair texture stands for a copy-tex-image.
    GLuint fbo = 0;
    if (!make_fbo(&fbo, s_frames.pair, 0)) return;
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    // The picture has to be copied out before clear_window wipes it; the pair is then drawn from
    // the copy.
    gl.BlitFramebuffer(*x, *y, *x + *w, *y + *h, 0, 0, *w, *h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    delete_fbo(fbo);
    clear_window(win_w, win_h);
    PictureRect box;
    // Fits the width first: 1920 x 1080 gives a box of 1920 x 720 with two 960 x 720 halves, each
    // 4:3.
    box.h = (3 * win_w) / 8;
    box.w = win_w;
    if (box.h > win_h) {
        box.w = (8 * win_h) / 3;
        box.h = win_h;
    }
    box.x = (win_w - box.w) / 2;
    box.y = (win_h - box.h) / 2;
    const float pw = static_cast<float>(*w), ph = static_cast<float>(*h);
    const int half = box.w / 2;
    // Gamma and scanlines are off because the copied pixels already have both.
    present_target_quad(s_frames.pair, 0, 0, pw, ph, false, box.x, box.y, pw, ph, half, box.h, false, false, 1);
    present_target_quad(s_frames.pair, 0, 0, pw, ph, false, box.x + half, box.y, pw, ph, box.w - half, box.h, false,
                        false, 1);
    *x = box.x;
    *y = box.y;
    *w = box.w;
    *h = box.h;
}

} // namespace psx::gl

using namespace psx::gl;

extern "C" {

void gl_renderer_present(const uint32_t* pixels, int width, int height, int is24, int fit43, int active_width,
                         const GpuFmvMovieContext* movie) {
    gl_entry("present");
    if (!have_context()) return;
    GpuFmvHdFrame hd{};
    bool have_hd = false;
    // HD replacements are looked up only for 24-bit pictures; other frames reset the tracking, so
    // a later movie does not continue from a stale position.
    if (s_picture.depth24) {
        const GpuFmvMovieContext none{};
        have_hd = gpu_fmv_hd_lookup(pixels, width, height, active_width, movie ? movie : &none, &hd) == 1 && hd.rgba &&
                  hd.width >= 1 && hd.height >= 1;
    } else {
        gpu_fmv_hd_reset_tracking();
    }
    // A CPU frame does not belong to the sequence being blended, so blending starts over
    // afterwards.
    interp_reset_state();
    int win_w = 0, win_h = 0;
    present_window_size(&win_w, &win_h);
    clear_window(win_w, win_h);
    if (have_hd)
        draw_hd_frame(hd, win_w, win_h);
    else
        draw_cpu_frame(pixels, width, height, is24 != 0, fit43 != 0, active_width, win_w, win_h);
    hold_capture_drawable();
    swap_and_count();
    count_down();
    // Makes the next VRAM or wide present fail its repeat test, because the window no longer shows
    // its picture.
    s_pres.last_kind = kPresentCpu;
}

void gl_renderer_present_vram(int x, int y, int width, int height, int linear, int fit43) {
    gpu_fmv_hd_reset_tracking();
    if (!rt_is_render_thread()) {
        GpuDisplayInfo info{};
        gpu_get_display_info(&info);
        transaction_note_present(width, height, x - static_cast<int>(info.vram_x), y - static_cast<int>(info.vram_y));
    }
    if (rt_record_mode()) {
        const int args[6] = {x, y, width, height, linear, fit43};
        // Once recorded, the present is finished for this caller. If recording is refused, the
        // code goes on and presents directly.
        if (rth_record_present(kOpPresentVram, args, 6)) return;
        gl_entry("present_oversize");
    } else {
        gl_entry("present");
    }
    if (!have_context() || !s_gl_ready) return;
    // Queued draws and uploads have to land before the dirty test and the picture read the
    // surface, or both would see an older state.
    flush_batches(kSitePresent);
    flush_cpu_upload();

    if (!present_stereo_pair(width, height)) {
        const bool same = s_pres.last_kind == kPresentVram && s_pres.last_x == x && s_pres.last_y == y &&
                          s_pres.last_w == width && s_pres.last_h == height;
        // A skip needs the same rectangle, nothing that forces a draw and no dirty tile.
        // Statistics and a pending scale change are still handled, but the window is neither drawn
        // nor swapped.
        if (same && may_skip() && !rect_dirty(x, y, width, height)) {
            ++s_pres.skipped;
            gpu_timeline_note(7, 2, static_cast<uint32_t>(x | (y << 16)));
            gl_perf_present_enter();
            apply_pending_scale_change();
            return;
        }
        gl_perf_present_enter();

        int win_w = 0, win_h = 0;
        present_window_size(&win_w, &win_h);
        const PictureRect r = picture_rect(win_w, win_h, s_picture.aspect_num, s_picture.aspect_den, fit43 != 0);
        GLuint texture = s_hr_tex, fbo = s_hr_fbo;
        int sx = x, scale = s_scale;
        float tex_w = 1024, tex_h = 512;
        if (s_hiw_mode) {
            HiwView window;
            if (hiw_ensure(x, x + width, &window)) {
                texture = window.tex;
                fbo = window.fbo;
                // The window's texture starts at its own first column, so the source moves with
                // it: x 320 in a window starting at 256 reads from column 64.
                sx = x - window.x0;
                tex_w = static_cast<float>(window.width);
            } else {
                scale = s_vram_scale;
                // With no window available the base surface is shown at its own scale, and a zero
                // framebuffer keeps blending from capturing it.
                fbo = 0;
            }
        } else if (s_vram_scale >= 1 && s_surface_scale_allocated > s_vram_scale) {
            // The surface may be allocated larger than the scale in use, with the picture only in
            // its first part. Allocated at 8 and used at 4, the width counts as 2048, so column
            // 320 maps to texel 1280 of 8192.
            const float grow = static_cast<float>(s_surface_scale_allocated) / s_vram_scale;
            tex_w *= grow;
            tex_h *= grow;
        }

        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.Disable(GL_SCISSOR_TEST);
        gl.Viewport(0, 0, win_w, win_h);
        // A picture that fills the window overwrites every pixel, so clearing is needed only when
        // bars remain.
        if (!fills(r, win_w, win_h)) clear_window(win_w, win_h);
        // Read before the tiles are cleared below, so blending learns whether this picture is new.
        const bool dirty = rect_dirty(x, y, width, height);

        const int captured =
            fbo ? interp_capture(fbo, sx, y, width, height, linear != 0, fit43 != 0, false, x, y, dirty) : 0;
        if (captured) {
            hold_publish_interpolated(captured, fbo, sx, y, width, height, fit43 != 0, linear != 0);
            // The held picture now belongs to blending, so a later hold asks interp_hold_source
            // instead of using a window copy.
            s_hold.kind = 2;
            interp_present_source_interval();
        } else {
            present_bezel(win_w, win_h, r.x, r.y, r.w, r.h);
            present_target_quad(texture, static_cast<float>(sx), static_cast<float>(y), static_cast<float>(width),
                                static_cast<float>(height), linear != 0, r.x, r.y, tex_w, tex_h, r.w, r.h, true, true,
                                scale);
            // Noted before the swap so that the post effects can read the source at its own
            // resolution.
            postfx_note_source(fbo, texture, sx, y, width, height, tex_w, tex_h);
            pres_record(kPresentVram, x, y, width, height, r.x, r.y, r.w, r.h);
            gpu_timeline_note(6, 2, static_cast<uint32_t>(x | (y << 16)));
            hold_capture_drawable();
            swap_and_count();
            coh_log(kCohPresent, x, y, x + width - 1, y + height - 1);
        }
        // Both paths have shown this rectangle, so its tiles are clean until something draws there
        // again.
        present_dirty_rect(x, y, x + width - 1, y + height - 1, false);
        count_down();
        remember_last(kPresentVram, x, y, width, height);
    }
    apply_pending_scale_change();
}

int gl_renderer_present_wide_fbo(int x, int y, int height, int linear) {
    if (rt_record_mode()) {
        // The caller needs its answer now, before a recorded present runs, so an unknown origin is
        // refused first. Returning 0 means nothing was presented.
        if (!rth_wide_origin_known(x)) return 0;
        const int args[4] = {x, y, height, linear};
        if (rth_record_present(kOpPresentWide, args, 4)) return 1;
        gl_entry("present_oversize");
    } else {
        gl_entry("present");
    }
    if (!have_context() || !s_gl_ready) return 0;
    const int wide_w = wide_width();
    WideSlotView slot;
    if (wide_w < 1 || !wide_slot_at(x, &slot) || !slot.fbo) return 0;
    gpu_fmv_hd_reset_tracking();
    // With dynamic resolution in use, the rows about to be shown are prepared first, limited to
    // the 512 lines of VRAM.
    if (gl_renderer_dynamic_resolution_ceiling() > 0)
        wide_slot_widen_rows(x, std::max(y, 0), std::min(y + height, 512));
    flush_batches(kSitePresentWide);
    flush_cpu_upload();
    hiw_flush_queue();

    // The surface width is part of the comparison, so a change of widescreen width forces a draw
    // even when the origin stays the same.
    const bool same = s_pres.last_kind == kPresentWide && s_pres.last_x == x && s_pres.last_y == y &&
                      s_pres.last_w == wide_w && s_pres.last_h == height;
    if (same && may_skip() && !rows_dirty(y, height)) {
        ++s_pres.skipped;
        gpu_timeline_note(7, 1, static_cast<uint32_t>(x | (y << 16)));
        gl_perf_present_enter();
        apply_pending_scale_change();
        return 1;
    }
    gl_perf_present_enter();
    // Comes after the skip test, so an unchanged picture does not pay for the blit, and before the
    // surface is captured or drawn.
    wide_blit_center(slot.fbo, x);

    int win_w = 0, win_h = 0;
    present_window_size(&win_w, &win_h);
    const PictureRect r = picture_rect(win_w, win_h, s_picture.aspect_num, s_picture.aspect_den, false);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Viewport(0, 0, win_w, win_h);
    if (!fills(r, win_w, win_h)) clear_window(win_w, win_h);
    const bool dirty = rows_dirty(y, height);
    // As in the VRAM present, a slot allocated above the current scale counts as proportionally
    // larger: 8 against 4 gives 2, so 426 columns become a width of 852.
    const float u = slot.scale > s_scale && s_scale >= 1 ? static_cast<float>(slot.scale) / s_scale : 1.0f;
    const float tex_w = u * wide_w, tex_h = u * 512;

    if (const int captured = interp_capture(slot.fbo, 0, y, wide_w, height, linear != 0, false, true, x, y, dirty)) {
        hold_publish_interpolated(captured, slot.fbo, 0, y, wide_w, height, false, linear != 0);
        s_hold.kind = 2;
        interp_present_source_interval();
    } else {
        present_bezel(win_w, win_h, r.x, r.y, r.w, r.h);
        present_target_quad(slot.tex, 0, static_cast<float>(y), static_cast<float>(wide_w), static_cast<float>(height),
                            linear != 0, r.x, r.y, tex_w, tex_h, r.w, r.h, true, true, s_scale);
        postfx_note_source(slot.fbo, slot.tex, 0, y, wide_w, height, tex_w, tex_h);
        const int margin = wide_margin();
        // The centre is the surface without its two margins: 426 columns with margins of 53 leave
        // 320, placed from column 53 of the output. It is offered only when the base surface holds
        // all columns, not separate windows.
        if (!s_hiw_mode && wide_center_to_postfx() && wide_w - 2 * margin > 0) {
            float cw = 1024, ch = 512;
            if (s_vram_scale >= 1 && s_surface_scale_allocated > s_vram_scale) {
                const float grow = static_cast<float>(s_surface_scale_allocated) / s_vram_scale;
                cw *= grow;
                ch *= grow;
            }
            postfx_note_center(s_hr_fbo, s_hr_tex, x, y, wide_w - 2 * margin, height, margin, wide_w, cw, ch);
        }
        pres_record(kPresentWide, x, y, wide_w, height, r.x, r.y, r.w, r.h);
        gpu_timeline_note(6, 1, static_cast<uint32_t>(x | (y << 16)));
        hold_capture_drawable();
        swap_and_count();
        coh_log(kCohPresent, 0, y, wide_w - 1, y + height - 1);
    }
    clear_rows(y, height);
    count_down();
    remember_last(kPresentWide, x, y, wide_w, height);
    apply_pending_scale_change();
    return 1;
}

void gl_renderer_present_blank(void) {
    gl_entry("present_blank");
    if (!have_context()) return;
    interp_reset_state();
    int win_w = 0, win_h = 0;
    present_window_size(&win_w, &win_h);
    clear_window(win_w, win_h);
    pres_record(kPresentBlank, 0, 0, 0, 0, 0, 0, win_w, win_h);
    // The black window is captured too, so a following hold repeats black and not the picture
    // before it.
    hold_capture_drawable();
    swap_and_count();
    count_down();
    s_pres.last_kind = kPresentBlank;
}

int gl_renderer_present_hold_last(void) {
    gl_entry("present_hold_last");
    int win_w = 0, win_h = 0;
    if (!have_context() || !present_window_size(&win_w, &win_h)) return 0;
    GLuint blended = 0;
    int bw = 0, bh = 0;
    bool b_fit43 = false, b_linear = false;
    // Blending may have dropped its image since the last present; then there is nothing left to
    // hold, and 0 tells the caller so before the window is cleared.
    if (s_hold.kind == 2 && !interp_hold_source(&blended, &bw, &bh, &b_fit43, &b_linear)) s_hold.kind = 0;
    if (s_hold.kind == 0) return 0;
    clear_window(win_w, win_h);
    if (s_hold.kind == 1) {
        const int64_t w = s_hold.w, h = s_hold.h;
        PictureRect r{0, 0, win_w, win_h};
        // Fits the copy by its own shape if the window was resized since the capture: 1280 x 960
        // shown in 1920 x 1080 becomes 1440 x 1080 with 240 pixels on each side.
        if (w * win_h < h * win_w) {
            r.w = static_cast<int>(std::max<int64_t>(1, w * win_h / h));
            r.x = (win_w - r.w) / 2;
        } else if (w * win_h > h * win_w) {
            r.h = static_cast<int>(std::max<int64_t>(1, h * win_w / w));
            r.y = (win_h - r.h) / 2;
        }
        const float fw = static_cast<float>(w), fh = static_cast<float>(h);
        // Drawn as it is, because the copy already contains gamma, scanlines and bars.
        present_target_quad(s_hold.tex, 0, 0, fw, fh, false, r.x, r.y, fw, fh, r.w, r.h, false, false, 1);
    } else {
        PictureRect r = picture_rect(win_w, win_h, s_picture.aspect_num, s_picture.aspect_den, b_fit43);
        const float fw = static_cast<float>(bw), fh = static_cast<float>(bh);
        // Unlike a window copy, this is the raw source image, so gamma and scanlines are applied
        // now.
        present_target_quad(blended, 0, 0, fw, fh, b_linear, r.x, r.y, fw, fh, r.w, r.h, true, true, 1);
        local_pair_present_shared(&r.x, &r.y, &r.w, &r.h);
        // Turns the blended source into a window copy, so later holds take the first branch. It
        // follows the pair step so that the copy contains both halves and is not doubled again.
        hold_capture_drawable();
    }
    gpu_timeline_note(6, 4, 0);
    // The last rectangle, the countdown and the dirty tiles stay untouched, so the next real
    // present decides as if this repeat had not happened.
    swap_and_count();
    return 1;
}

} // extern "C"
