/*
 * Keeps the CPU's VRAM array, the scaled surface that drawing goes to and the 16-bit image that
 * textured draws sample in step with each other. CPU writes queue as rectangles, which
 * flush_cpu_upload converts and copies into the surface and the windows. Changed areas then wait
 * until a pack brings their words into the 16-bit image, and ensure_cpu reads that image back into
 * the array. Uploads, packs and readback therefore have to run in this order. While the display is
 * 24-bit, writes that look like movie frames stay on the CPU side.
 */
#include "render_gl/vram/vram_coherence.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gpu/depth24.h"
#include "gpu/display_state.h"
#include "machine/core/host_time.h"
#include "machine/seams/netplay.h"
#include "render_gl/vram/coherence_neighbours.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_programs.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/vram/present_dirty_tiles.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/thread/render_thread.h"

namespace psx::gl {

// One bounding box for everything drawn since the last pack; uploaded areas have their own list,
// s_upload_packs.
VramRect s_pack_rect;
bool s_cpu_stale = false;
// The area where the GPU has newer words than the CPU array, meaningful while s_cpu_stale is set.
VramRect s_cpu_stale_rect;
VramRect s_scanout_band;

namespace {

constexpr int kVramW = 1024, kVramH = 512;
// Texture unit the copy and pack programs read from; the draw programs keep units 0..2.
constexpr int kCopyUnit = 3;

// CPU writes that have not reached the GPU yet, with inclusive corners.
UploadRect s_uploads[kUploadListSize];
int s_upload_count = 0;
// Areas already uploaded to the surface whose words the 16-bit image still lacks.
UploadRect s_upload_packs[kUploadPackListSize];
int s_upload_pack_count = 0;
uint64_t s_upload_packs_done = 0;
UploadStats s_stats;

bool on_running_render_thread() { return rt_running() && rt_is_render_thread(); }

// A pack is due while anything is united into the pending rectangle.
bool pack_due() { return s_pack_rect.valid; }

bool inside(const UploadRect& a, int x0, int y0, int x1, int y1) {
    return x0 >= a.x0 && x1 <= a.x1 && y0 >= a.y0 && y1 <= a.y1;
}

// Joins r to a rectangle of the list that holds it, lies inside it or continues it along a
// whole edge; false when none does.
bool rect_list_join(UploadRect* list, int count, const UploadRect& r) {
    // Joins only where the union covers no extra word, since uploading a word nobody queued could
    // put old CPU data over drawn pixels. (0,0)-(63,255) and (64,0)-(127,255) share a whole edge,
    // as 63 + 1 >= 64, and become (0,0)-(127,255).
    for (int i = 0; i < count; ++i) {
        UploadRect& e = list[i];
        if (inside(e, r.x0, r.y0, r.x1, r.y1)) return true;
        if (inside(r, e.x0, e.y0, e.x1, e.y1)) {
            e = r;
            return true;
        }
        if (e.y0 == r.y0 && e.y1 == r.y1 && e.x1 + 1 >= r.x0 && r.x1 + 1 >= e.x0) {
            e.x0 = std::min(e.x0, r.x0);
            e.x1 = std::max(e.x1, r.x1);
            return true;
        }
        if (e.x0 == r.x0 && e.x1 == r.x1 && e.y1 + 1 >= r.y0 && r.y1 + 1 >= e.y0) {
            e.y0 = std::min(e.y0, r.y0);
            e.y1 = std::max(e.y1, r.y1);
            return true;
        }
    }
    return false;
}

// A full list that cannot be worked off yet: one rectangle covering it and r.
void rect_list_cover(UploadRect* list, int& count, const UploadRect& r) {
    // Leaves exactly one entry, which keeps the caller within the fixed array at the price of
    // covering words in between.
    UploadRect all = r;
    for (int i = 0; i < count; ++i) {
        all = UploadRect{std::min(all.x0, list[i].x0), std::min(all.y0, list[i].y0), std::max(all.x1, list[i].x1),
                         std::max(all.y1, list[i].y1), true};
        list[i] = UploadRect{};
    }
    list[0] = all;
    count = 1;
}

// Columns lo..hi (hi may pass 1023: the sampler wraps) against x0..x1.
bool span_hits(int lo, int hi, int x0, int x1, int size) {
    // A span past the edge is tested as two pieces: 960 to 1215 in a width of 1024 meets x1 >= 960
    // or x0 <= 191.
    if (hi < size) return lo <= x1 && hi >= x0;
    return (lo <= x1 && size - 1 >= x0) || (0 <= x1 && hi - size >= x0);
}

// Whether a textured draw of that page and CLUT (depth 0 4-bit, 1 8-bit, 2 15-bit) reads a
// word of x0..x1, y0..y1.
bool sampling_meets(int page_x, int page_y, int depth, int clut_x, int clut_y, int x0, int y0, int x1, int y1) {
    // A negative page_x leaves out the page test, so only the CLUT counts. Widths are in VRAM
    // words: 256 texels take 64 words at 4 bits, 128 at 8 bits and 256 at 15 bits.
    if (page_x >= 0) {
        const int w = depth == 0 ? 64 : depth == 1 ? 128 : 256;
        if (span_hits(page_x, page_x + w - 1, x0, x1, kVramW) && span_hits(page_y, page_y + 255, y0, y1, kVramH))
            return true;
    }
    if (depth == 0 || depth == 1) {
        // A CLUT is a single row of 16 or 256 words.
        const int n = depth == 0 ? 16 : 256;
        if (clut_y >= y0 && clut_y <= y1 && span_hits(clut_x, clut_x + n - 1, x0, x1, kVramW)) return true;
    }
    return false;
}

void flush_draw_batches() {
    flush_flat_batch_impl();
    flush_tex_batch_impl();
}

// Exact copies: whatever drawing left behind must not mask, test or blend them.
void begin_exact_pass() {
    // The stencil test is left to the caller, because the upload copies write stencil while the
    // pack turns it off.
    gl.Disable(GL_BLEND);
    gl.Disable(GL_DEPTH_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void restore_default_state() {
    cleanup_after_draw();
    // The copies and the pack leave unit 3 active, whereas other code here binds on unit 0.
    gl.ActiveTexture(GL_TEXTURE0);
}

// RGBA8 of the console's 15-bit colour, alpha from the mask bit.
uint32_t convert_word(uint16_t v) {
    // Each 5-bit channel moves up by three bits, so 31 becomes 248 and not 255. The word 0x801F
    // gives red 248 and alpha 255, that is 0xFF0000F8.
    const uint32_t r = (v & 31u) << 3, g = ((v >> 5) & 31u) << 3, b = ((v >> 10) & 31u) << 3;
    const uint32_t a = (v & 0x8000u) ? 0xFF000000u : 0u;
    return r | (g << 8) | (b << 16) | a;
}

// Eight words a step: a whole-VRAM upload converts half a million of them.
void convert_row(const uint16_t* src, uint32_t* dst, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i five = _mm_set1_epi16(31), low_byte = _mm_set1_epi16(0xFF);
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i r = _mm_slli_epi16(_mm_and_si128(v, five), 3);
        const __m128i g = _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(v, 5), five), 3);
        const __m128i b = _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(v, 10), five), 3);
        // The arithmetic shift spreads bit 15 over the whole lane, and the mask keeps 255 or 0 of
        // it.
        const __m128i a = _mm_and_si128(_mm_srai_epi16(v, 15), low_byte);
        const __m128i rg = _mm_or_si128(r, _mm_slli_epi16(g, 8));
        const __m128i ba = _mm_or_si128(b, _mm_slli_epi16(a, 8));
        // Interleaving the red-green lanes with the blue-alpha lanes gives the same byte order as
        // convert_word.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi16(rg, ba));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), _mm_unpackhi_epi16(rg, ba));
    }
#endif
    // Converts the up to seven words left over, or the whole row without SSE2.
    for (; i < n; ++i) dst[i] = convert_word(src[i]);
}

// Six corners of the rectangle (x0, y0)-(x1 + 1, y1 + 1).
void quad(float* v, const UploadRect& r) {
    // Rectangles are inclusive, so the far edges move out by one to cover the last column and row.
    const float a = static_cast<float>(r.x0), b = static_cast<float>(r.y0);
    const float c = static_cast<float>(r.x1 + 1), d = static_cast<float>(r.y1 + 1);
    const float q[12] = {a, b, c, b, a, d, c, b, c, d, a, d};
    std::memcpy(v, q, sizeof q);
}

// Draws each rectangle twice with stencil bit 0 written: 0 where bit 15 is clear, 1 where set.
void copy_with_mask_stencil(const UploadRect* rects, int n, const CopyUniforms& loc, int scale, int x_origin) {
    // The array is on the stack and sized for a full upload list, so n must not exceed
    // kUploadListSize.
    float verts[kUploadListSize * 12];
    for (int i = 0; i < n; ++i) quad(verts + i * 12, rects[i]);
    gl.BindVertexArray(s_vao_quad);
    gl.BindBuffer(GL_ARRAY_BUFFER, s_vbo_quad);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * 12 * sizeof(float)), verts, GL_STREAM_DRAW);
    gl.Enable(GL_STENCIL_TEST);
    // Only bit 0 can be written; the other stencil bits keep their values.
    gl.StencilMask(1);
    gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    // The stencil reference is fixed for a draw call, so one draw could not store both values. The
    // program gets the pass number to tell the two kinds of pixel apart.
    for (int pass = 1; pass <= 2; ++pass) {
        gl.Uniform1i(loc.stp_pass, pass);
        gl.StencilFunc(GL_ALWAYS, pass == 1 ? 0 : 1, 1);
        for (int i = 0; i < n; ++i) {
            const UploadRect& r = rects[i];
            // The scissor is in pixels of the target. At scale 4 in a window starting at column
            // 320, columns 336 to 351 become x = 64 with width 64.
            gl.Scissor((r.x0 - x_origin) * scale, r.y0 * scale, (r.x1 - r.x0 + 1) * scale, (r.y1 - r.y0 + 1) * scale);
            gl.DrawArrays(GL_TRIANGLES, i * 6, 6);
        }
    }
}

// The staging image of one flush: the bounding box of its rectangles, made for that flush.
struct Staging {
    GLuint tex = 0;
    int x0 = 0, y0 = 0; // its origin in VRAM
};

void copy_up_into_surface(const UploadRect* rects, int n, const Staging& st) {
    const int v = s_vram_scale;
    gl.BindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    gl.Viewport(0, 0, kVramW * v, kVramH * v);
    begin_exact_pass();
    gl.Enable(GL_SCISSOR_TEST);
    gl.UseProgram(s_prog_copy);
    const CopyUniforms& loc = g_copy_uniforms;
    gl.ActiveTexture(GL_TEXTURE0 + kCopyUnit);
    gl.BindTexture(GL_TEXTURE_2D, st.tex);
    gl.Uniform1f(loc.shift, s_shift_vram);
    gl.Uniform1i(loc.src, kCopyUnit);
    gl.Uniform1i(loc.src_div, v);
    // Maps VRAM positions into the staging image, whose texel (0, 0) lies at the corner of the
    // bounding box.
    gl.Uniform2i(loc.src_off, -st.x0, -st.y0);
    gl.Uniform1i(loc.maskset, 0);
    copy_with_mask_stencil(rects, n, loc, v, 0);
}

void copy_up_into_windows(const UploadRect* rects, int n, const Staging& st) {
    // Draws queued before the CPU write must land first, or they would later cover the copied
    // pixels.
    hiw_flush_queue();
    HiwWindowView windows[8];
    const int count = hiw_windows(windows, 8);
    const int s = s_scale;
    for (int w = 0; w < count; ++w) {
        const HiwWindowView& win = windows[w];
        UploadRect parts[kUploadListSize];
        int m = 0;
        for (int i = 0; i < n; ++i) {
            UploadRect p = rects[i];
            // Cuts the rectangle to the window's columns: 600 to 700 in a window of columns 320 to
            // 639 leaves 600 to 639. Rows need no cut, as a window has all 512.
            p.x0 = std::max(p.x0, win.x0);
            p.x1 = std::min(p.x1, win.x0 + win.width - 1);
            if (p.x1 >= p.x0) parts[m++] = p;
        }
        if (!m) continue;
        gl.BindFramebuffer(GL_FRAMEBUFFER, win.fbo);
        gl.Viewport(0, 0, s * win.width, s * kVramH);
        begin_exact_pass();
        gl.Enable(GL_SCISSOR_TEST);
        gl.UseProgram(s_prog_copy_wide);
        const CopyUniforms& loc = g_copy_wide_uniforms;
        gl.ActiveTexture(GL_TEXTURE0 + kCopyUnit);
        gl.BindTexture(GL_TEXTURE_2D, st.tex);
        gl.Uniform1f(loc.shift, s_shift_display);
        gl.Uniform1f(loc.xoff, static_cast<float>(-win.x0));
        gl.Uniform1f(loc.xhalf, static_cast<float>(win.width) * 0.5f);
        gl.Uniform1i(loc.src, kCopyUnit);
        gl.Uniform1i(loc.src_div, s);
        // Pixel 0 of the window is column win.x0, so the window's origin is added before the
        // staging origin is taken off.
        gl.Uniform2i(loc.src_off, win.x0 - st.x0, -st.y0);
        gl.Uniform1i(loc.maskset, 0);
        copy_with_mask_stencil(parts, m, loc, s, win.x0);
    }
}

uint64_t ticks() { return psx_host_perf_counter(); }

// The 16-bit image over r from the CPU copy (HD texture mode, where the CPU copy rules).
void upload_words(const VramRect& r) {
    const int w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
    const uint16_t* first = s_vram_bound + r.y0 * kVramW + r.x0;
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, s_vram_tex);
    // Source rows are a whole VRAM row apart, although only w words of each are wanted.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, kVramW);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
    bool through_buffer = switches::kPboUpload.get();
    if (through_buffer && !s_upload_pbo) gl.GenBuffers(1, &s_upload_pbo);
    // If no buffer could be made, the upload goes straight from the array.
    through_buffer = through_buffer && s_upload_pbo;
    if (through_buffer) {
        // The last row counts only w words, so a rectangle at the bottom does not read past the
        // array. Three rows of 16 words need 2 * 2048 + 32 = 4,128 bytes.
        const GLsizeiptr bytes = static_cast<GLsizeiptr>(r.y1 - r.y0) * kVramW * 2 + static_cast<GLsizeiptr>(w) * 2;
        gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, s_upload_pbo);
        gl.BufferData(GL_PIXEL_UNPACK_BUFFER, bytes, first, GL_STREAM_DRAW);
        // With an unpack buffer bound, the null pointer means offset 0 in it.
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, nullptr);
        gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    } else {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, first);
    }
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void pack_from_surface(const VramRect& r) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, s_vram_fbo);
    gl.Viewport(0, 0, kVramW, kVramH);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1);
    begin_exact_pass();
    gl.Disable(GL_STENCIL_TEST);
    gl.UseProgram(s_prog_pack);
    const PackUniforms& loc = g_pack_uniforms;
    gl.ActiveTexture(GL_TEXTURE0 + kCopyUnit);
    gl.BindTexture(GL_TEXTURE_2D, s_hr_tex);
    gl.Uniform1i(loc.hr, kCopyUnit);
    gl.Uniform1i(loc.scale, s_vram_scale);
    gl.BindVertexArray(s_vao_empty);
    // Three vertices without any vertex data; the scissor limits the result to r.
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    // The surface becomes a render target again later and must not stay bound as a texture.
    gl.BindTexture(GL_TEXTURE_2D, 0);
    restore_default_state();
}

// The words of r into the 16-bit image, from wherever a pack takes them now.
void pack_rect_now(const VramRect& r) {
    // In HD mode the CPU array has the valid words, so they are uploaded instead of being derived
    // from the surface.
    if (s_hd_mode) {
        if (s_vram_bound) upload_words(r);
    } else {
        pack_from_surface(r);
    }
}

// Joined as queued uploads are; a full list is packed first.
void upload_pack_add(const UploadRect& r) {
    if (rect_list_join(s_upload_packs, s_upload_pack_count, r)) return;
    if (s_upload_pack_count == kUploadPackListSize) upload_packs_flush();
    // The same test again, because the flush does nothing while GL is not ready or a replay runs.
    if (s_upload_pack_count == kUploadPackListSize) {
        rect_list_cover(s_upload_packs, s_upload_pack_count, r); // nothing can be packed now
        return;
    }
    s_upload_packs[s_upload_pack_count++] = UploadRect{r.x0, r.y0, r.x1, r.y1, true};
}

bool upload_pack_needed_for_sampling(int page_x, int page_y, int depth, int clut_x, int clut_y) {
    for (int i = 0; i < s_upload_pack_count; ++i) {
        const UploadRect& e = s_upload_packs[i];
        if (sampling_meets(page_x, page_y, depth, clut_x, clut_y, e.x0, e.y0, e.x1, e.y1)) return true;
    }
    return false;
}

VramRect whole_vram() { return VramRect{0, 0, kVramW - 1, kVramH - 1, true}; }

void forget_band() { s_scanout_band = VramRect{}; }

void forget_stale() {
    s_cpu_stale = false;
    s_cpu_stale_rect = VramRect{};
}

// Leaving a 24-bit display: the band the movie owned goes back to the GPU as cleared pixels.
void release_scanout_band() {
    const VramRect band = s_scanout_band;
    // Draws still queued would otherwise land on top of the cleared band.
    flush_draw_batches();
    hiw_flush_queue();
    const int v = s_vram_scale;
    gl.BindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(band.x0 * v, band.y0 * v, (band.x1 - band.x0 + 1) * v, (band.y1 - band.y0 + 1) * v);
    // Clears obey the write masks and the scissor, so whatever drawing left in them is replaced
    // first.
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.StencilMask(0xFF);
    gl.ClearColor(0, 0, 0, 0);
    gl.ClearStencil(0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (s_hiw_mode) hiw_clear_rect(band.x0, band.y0, band.x1 - band.x0 + 1, band.y1 - band.y0 + 1, 0, 0, 0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, s_vram_fbo);
    gl.Scissor(band.x0, band.y0, band.x1 - band.x0 + 1, band.y1 - band.y0 + 1);
    // This image holds integers, for which a plain glClear is undefined.
    const GLuint zero[4] = {0, 0, 0, 0};
    if (gl.ClearBufferuiv) gl.ClearBufferuiv(GL_COLOR, 0, zero);
    restore_default_state();
    pack_add(band.x0, band.y0, band.x1, band.y1);
    // The CPU array still has the movie's words there, so it is marked stale, except in the modes
    // where the CPU copy rules.
    if (!s_cpu_auth_dual && !s_hd_mode) cpu_stale_add(band.x0, band.y0, band.x1, band.y1);
    present_mark_tiles(band.x0, band.y0, band.x1, band.y1);
    forget_band();
}

} // namespace

void rect_add(VramRect* r, int x0, int y0, int x1, int y1) {
    // Unites by bounding box: (0,0)-(15,15) with (100,100)-(115,115) gives (0,0)-(115,115),
    // including words neither one named. A rectangle outside VRAM changes nothing.
    if (!r) return;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, kVramW - 1);
    y1 = std::min(y1, kVramH - 1);
    if (x1 < x0 || y1 < y0) return;
    if (!r->valid) {
        *r = VramRect{x0, y0, x1, y1, true};
        return;
    }
    r->x0 = std::min(r->x0, x0);
    r->y0 = std::min(r->y0, y0);
    r->x1 = std::max(r->x1, x1);
    r->y1 = std::max(r->y1, y1);
}

void pack_add(int x0, int y0, int x1, int y1) {
    rect_add(&s_pack_rect, x0, y0, x1, y1);
}

void cpu_stale_add(int x0, int y0, int x1, int y1) {
    rect_add(&s_cpu_stale_rect, x0, y0, x1, y1);
    // Input that clamps to nothing must not raise the flag by itself.
    if (s_cpu_stale_rect.valid) s_cpu_stale = true;
}

void up_add(int x0, int y0, int x1, int y1) {
    // Clamps and does not wrap; transfers that run past an edge go through up_add_transfer.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, kVramW - 1);
    y1 = std::min(y1, kVramH - 1);
    if (x1 < x0 || y1 < y0) return;
    const UploadRect r{x0, y0, x1, y1, true};
    if (rect_list_join(s_uploads, s_upload_count, r)) return;
    if (s_upload_count == kUploadListSize) {
        if (s_gl_ready && s_vram_bound) {
            flush_cpu_upload();
        } else {
            rect_list_cover(s_uploads, s_upload_count, r); // nothing can be sent yet
            return;
        }
    }
    s_uploads[s_upload_count++] = UploadRect{x0, y0, x1, y1, true};
}

void up_add_transfer(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return;
    // The second modulo handles negative positions: -16 becomes 1008.
    x = ((x % kVramW) + kVramW) % kVramW;
    y = ((y % kVramH) + kVramH) % kVramH;
    width = std::min(width, kVramW);
    height = std::min(height, kVramH);
    // Splits a wrapping transfer into up to four pieces. With x = 1000 and width 64, w0 is 24 and
    // wrap_w 40, so columns 1000 to 1023 and 0 to 39 are queued.
    const int w0 = std::min(width, kVramW - x), h0 = std::min(height, kVramH - y);
    const int wrap_w = width - w0, wrap_h = height - h0;
    up_add(x, y, x + w0 - 1, y + h0 - 1);
    if (wrap_w > 0) up_add(0, y, wrap_w - 1, y + h0 - 1);
    if (wrap_h > 0) up_add(x, 0, x + w0 - 1, wrap_h - 1);
    if (wrap_w > 0 && wrap_h > 0) up_add(0, 0, wrap_w - 1, wrap_h - 1);
}

int upload_list(UploadRect* out) {
    // A null out only asks for the count; otherwise out needs room for the whole list.
    if (out)
        for (int i = 0; i < s_upload_count; ++i) out[i] = s_uploads[i];
    return s_upload_count;
}

void upload_list_forget() {
    for (UploadRect& e : s_uploads) e = UploadRect{};
    s_upload_count = 0;
}

void upload_list_restore(const UploadRect* list, int count) {
    upload_list_forget();
    // Takes at most kUploadListSize entries, and a negative count leaves the list empty.
    for (int i = 0; i < count && i < kUploadListSize; ++i) s_uploads[i] = list[i];
    s_upload_count = count < 0 ? 0 : count > kUploadListSize ? kUploadListSize : count;
}

void flush_cpu_upload() {
    // When something it needs is missing, the queue stays as it is for a later flush.
    if (!s_gl_ready || !s_upload_count || !s_vram_bound || !s_stage_buf) return;
    // Earlier draws must reach their target before newer CPU words replace those pixels.
    flush_draw_batches();
    hiw_flush_queue();

    UploadRect rects[kUploadListSize];
    const int n = s_upload_count;
    // Works from a local copy with the shared list already emptied, so anything queued meanwhile
    // starts a new list.
    std::copy(s_uploads, s_uploads + n, rects);
    upload_list_forget();

    const bool diag = switches::kPerfDiag.get();
    uint64_t convert = 0, upload = 0;
    uint64_t pixels = 0;
    // With a buffer bound here, the staging pointer below would be taken as an offset.
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // A staging image of its own for each flush, just over its rectangles: writing one that
    // queued copies may still read would make the driver finish all drawing first. The driver
    // frees it once they ran. Without it, the shared full-size image and a direct word upload.
    Staging st;
    int bx1 = 0, by1 = 0;
    st.x0 = kVramW;
    st.y0 = kVramH;
    for (int i = 0; i < n; ++i) {
        st.x0 = std::min(st.x0, rects[i].x0);
        st.y0 = std::min(st.y0, rects[i].y0);
        bx1 = std::max(bx1, rects[i].x1);
        by1 = std::max(by1, rects[i].y1);
    }
    st.tex = make_tex(GL_RGBA8, bx1 - st.x0 + 1, by1 - st.y0 + 1, GL_RGBA, GL_UNSIGNED_BYTE);
    const bool fresh = st.tex != 0;
    // The shared image covers all of VRAM, so origin (0, 0) keeps the offset arithmetic below
    // valid for both cases.
    if (!fresh) st = Staging{s_native_tex, 0, 0};
    for (int i = 0; i < n; ++i) {
        const UploadRect& r = rects[i];
        const int w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
        coh_log(kCohUpload, r.x0, r.y0, r.x1, r.y1);
        present_mark_tiles(r.x0, r.y0, r.x1, r.y1);
        const uint64_t t0 = diag ? ticks() : 0;
        auto* stage = reinterpret_cast<uint32_t*>(s_stage_buf);
        // Rows are packed w pixels apart, hence the row length of 0 below. The buffer can be
        // reused for the next rectangle because glTexSubImage2D has read client memory by the time
        // it returns.
        for (int row = 0; row < h; ++row) convert_row(s_vram_bound + (r.y0 + row) * kVramW + r.x0, stage + row * w, w);
        const uint64_t t1 = diag ? ticks() : 0;
        gl.ActiveTexture(GL_TEXTURE0);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.BindTexture(GL_TEXTURE_2D, st.tex);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, r.x0 - st.x0, r.y0 - st.y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, stage);
        // On the shared image the words go into the 16-bit image right away, so these rectangles
        // are not added to the pack list.
        if (!fresh) {
            gl.PixelStorei(GL_UNPACK_ROW_LENGTH, kVramW);
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
            gl.BindTexture(GL_TEXTURE_2D, s_vram_tex);
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                             s_vram_bound + r.y0 * kVramW + r.x0);
            gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        }
        if (diag) {
            convert += t1 - t0;
            upload += ticks() - t1;
        }
        pixels += static_cast<uint64_t>(w) * h;
    }
    gl.BindTexture(GL_TEXTURE_2D, 0);

    const uint64_t t2 = diag ? ticks() : 0;
    copy_up_into_surface(rects, n, st);
    if (s_hiw_mode) copy_up_into_windows(rects, n, st);
    restore_default_state();
    if (fresh) {
        delete_tex(st.tex);
        // The surface has the new pixels now, but the 16-bit image gets its words only when a pack
        // runs.
        for (int i = 0; i < n; ++i) upload_pack_add(rects[i]);
    }
    if (diag) {
        ++s_stats.flushes;
        s_stats.rects += n;
        s_stats.pixels += pixels;
        s_stats.convert_ticks += convert;
        s_stats.upload_ticks += upload;
        s_stats.copy_ticks += ticks() - t2;
    }
}

void pack_flush() {
    upload_packs_flush();
    // During a replay the pending rectangle is kept for a later call.
    if (!s_gl_ready || !pack_due() || fg_replay_running()) return;
    hiw_flush_queue();
    const VramRect r = s_pack_rect;
    // Emptied before packing, so that an area added from here on is not lost.
    s_pack_rect = VramRect{};
    coh_log(kCohPack, r.x0, r.y0, r.x1, r.y1);
    pack_rect_now(r);
}

bool pack_needed_for_sampling(int page_x, int page_y, int depth, int clut_x, int clut_y) {
    if (!pack_due()) return false;
    // The test uses the bounding box, so it may answer true for words nobody drew; that costs an
    // early pack but misses nothing.
    const VramRect& r = s_pack_rect;
    return sampling_meets(page_x, page_y, depth, clut_x, clut_y, r.x0, r.y0, r.x1, r.y1);
}

void flush_pack_if_sampling(int page_x, int page_y, int depth, int clut_x, int clut_y) {
    const bool uploads = upload_pack_needed_for_sampling(page_x, page_y, depth, clut_x, clut_y);
    const bool drawn = pack_needed_for_sampling(page_x, page_y, depth, clut_x, clut_y);
    if (!uploads && !drawn) return;
    // Queued batches go first: they may sample the words as they stand, or draw into the very area
    // about to be packed.
    flush_draw_batches();
    if (uploads) upload_packs_flush();
    if (drawn) pack_flush();
}

int upload_pack_list(UploadRect* out) {
    if (out)
        for (int i = 0; i < s_upload_pack_count; ++i) out[i] = s_upload_packs[i];
    return s_upload_pack_count;
}

void upload_packs_flush() {
    if (!s_gl_ready || !s_upload_pack_count || fg_replay_running()) return;
    hiw_flush_queue();
    const int n = s_upload_pack_count;
    UploadRect list[kUploadPackListSize];
    std::copy(s_upload_packs, s_upload_packs + n, list);
    // The list is cleared before the work, which runs on the local copy.
    upload_packs_forget();
    for (int i = 0; i < n; ++i) {
        const UploadRect& e = list[i];
        ++s_upload_packs_done;
        pack_rect_now(VramRect{e.x0, e.y0, e.x1, e.y1, true});
    }
}

uint64_t upload_packs_done() { return s_upload_packs_done; }

void upload_packs_forget() {
    for (UploadRect& e : s_upload_packs) e = UploadRect{};
    s_upload_pack_count = 0;
}

void ensure_cpu() {
    // A running render thread does not read back here, so the stale mark stays.
    if (!s_gl_ready || !s_cpu_stale || on_running_render_thread()) return;
    // In these modes the CPU array must not be overwritten with the GPU's words, so the mark is
    // dropped without a read.
    if (s_cpu_auth_dual || s_hd_mode || s_depth24_active || psx_netplay_active()) {
        forget_stale();
        return;
    }
    if (!s_vram_bound) return;
    // Each step feeds the next: draws and uploads reach the surface, and the pack carries them
    // into the image read below. An upload left pending would have its CPU words overwritten by
    // older ones.
    flush_draw_batches();
    flush_cpu_upload();
    pack_flush();
    // A mark without a rectangle means that all of VRAM is read.
    const VramRect r = s_cpu_stale_rect.valid ? s_cpu_stale_rect : whole_vram();
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s_vram_fbo);
    // The row length puts each row in its own place in the full-width array.
    gl.PixelStorei(GL_PACK_ROW_LENGTH, kVramW);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 2);
    gl.ReadPixels(r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                  s_vram_bound + r.y0 * kVramW + r.x0);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    forget_stale();
    coh_log(kCohReadback, r.x0, r.y0, r.x1, r.y1);
}

void depth24_mark_scanout_band() {
    if (on_running_render_thread() || !gpu_display_is_depth24()) return;
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    const int x0 = static_cast<int>(d.vram_x % kVramW), y0 = static_cast<int>(d.vram_y % kVramH);
    // A 24-bit pixel takes one and a half words, so a width of 320 covers (960 + 1) / 2 = 480
    // words.
    const int w = std::max(static_cast<int>(d.width * 3 + 1) / 2, 8);
    const int h = std::max(static_cast<int>(d.height), 1);
    // Unites with earlier bands, so a display that switches between two buffers has both covered.
    // The band stops at the edge of VRAM and does not wrap.
    rect_add(&s_scanout_band, x0, y0, std::min(x0 + w - 1, kVramW - 1), std::min(y0 + h - 1, kVramH - 1));
}

void depth24_upload_policy() {
    if (!s_gl_ready) return;
    const bool now = on_running_render_thread() ? false : gpu_display_is_depth24() != 0;
    if (now && !s_depth24_active) {
        // Must run while s_depth24_active is still false; once it is set, ensure_cpu drops the
        // stale mark without reading.
        ensure_cpu();
        // Pending writes still go to the GPU: dropping them would leave its copy without
        // pixels that only the CPU copy has (textures loaded just before the movie).
        flush_cpu_upload();
        forget_band();
    } else if (!now && s_depth24_active) {
        s_depth24_active = false;
        // The band is cleared before the pending uploads run, so that CPU words queued for it
        // survive.
        if (s_scanout_band.valid) release_scanout_band();
        flush_cpu_upload();
        gpu_depth24_upload_span_reset();
        // The picture comes from another source now, so no tile counts as already shown.
        present_dirty_mark_all();
        present_state_invalidate();
    }
    s_depth24_active = now;
}

bool cpu_transfer_queue(int x, int y, int width, int height) {
    // The answer tells whether the write was queued for the GPU; empty transfers and held-back
    // movie frames give false.
    if (width <= 0 || height <= 0) return false;
    if (s_depth24_active && !on_running_render_thread() && gpu_display_is_depth24()) {
        GpuDisplayInfo d{};
        gpu_get_display_info(&d);
        const int dx = static_cast<int>(d.vram_x), dy = static_cast<int>(d.vram_y);
        const int dh = static_cast<int>(d.height);
        const int shown_w = (3 * static_cast<int>(d.width) + 1) / 2; // the picture's width in VRAM words
        const int band_w = std::max(8, shown_w), band_h = std::max(1, dh);
        const bool small_tile = width <= 256 && height <= 256;
        const bool apart = x + width <= dx || x >= dx + band_w || y + height <= dy || y >= dy + band_h;
        const bool not_frame_shaped = height < dh - 8 || height > dh + 16 || width * 4 < shown_w * 3;
        const bool small_area = static_cast<int64_t>(width) * height * 2 < static_cast<int64_t>(shown_w) * dh;
        // On a display of 320 x 240, where shown_w is 480, a transfer of 480 x 240 over the
        // picture passes none of the exceptions and is held back as a movie frame. A 64 x 64
        // texture counts as a small tile and is queued.
        if (!small_tile && !apart && !(not_frame_shaped && small_area)) {
            const bool everything = width >= kVramW && height >= kVramH;
            // A transfer of all VRAM carries more than the picture, so it is queued, and the band
            // starts again from what is displayed now.
            if (everything) {
                up_add_transfer(x, y, width, height);
                forget_band();
            }
            depth24_mark_scanout_band();
            return everything;
        }
    }
    up_add_transfer(x, y, width, height);
    return true;
}

void cpu_auth_dual_set(bool on) {
    s_cpu_auth_dual = on;
    // With the CPU copy in charge, nothing in it can be stale.
    if (on) forget_stale();
}

void coherence_start() {
    upload_list_forget();
    upload_packs_forget();
    s_pack_rect = VramRect{};
    forget_stale();
    forget_band();
    s_depth24_active = false;
    // The GPU images start without the CPU's contents, so the whole of VRAM is queued for the
    // first flush.
    up_add(0, 0, kVramW - 1, kVramH - 1);
}

// These counters move only while the kPerfDiag switch is on.
UploadStats upload_stats() { return s_stats; }
void upload_stats_reset() { s_stats = UploadStats{}; }

} // namespace psx::gl
