// Reading a wide surface back: the display rows for the caller's picture, and the whole
// surface for dumps.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "render_gl/draw/gl_backend.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/present/present_neighbours.h"
#include "render_gl/vram/vram_coherence.h"
#include "render_gl/wide/wide_surfaces.h"

namespace psx::gl {

namespace {

// The slot of a target x with the surface brought up to date (centre blit included), or -1.
int prepared_slot(int target_x, bool flush_flat) {
    if (!s_gl_ready || !gl.ReadPixels || s_wide_cfg.width <= 0) return -1;
    const int slot = wide_slot_of_x(target_x);
    if (slot < 0) return -1;
    // The display path also needs pending flat batches and CPU uploads in the picture; the dump
    // path leaves both pending.
    if (flush_flat) {
        flush_flat_batch_impl();
        flush_tex_batch_impl();
        flush_cpu_upload();
    } else {
        flush_tex_batch_impl();
    }
    hiw_flush_queue();
    // Must follow the flushes: the centre is copied from the VRAM surfaces, and draws still
    // waiting would be absent from it.
    wide_blit_center(s_wide[slot].fbo, target_x);
    gl.Finish();
    return slot;
}

} // namespace

int glb_render_wide_display(uint32_t* out, int stride_bytes, int target_x, int y, int height) {
    if (!out) return 0;
    const int slot = prepared_slot(target_x, true);
    if (slot < 0) return 0;
    const int s = s_wide[slot].scale, w = s_wide_cfg.width * s;
    // Rows are scaled, then clamped: y 240 and height 240 at scale 2 read rows 480 to 960. A range
    // partly outside the surface gives fewer rows, and one wholly outside returns 0.
    const int y0 = std::clamp(y * s, 0, 512 * s), y1 = std::clamp((y + height) * s, 0, 512 * s);
    if (y0 >= y1) return 0;
    const int rows = y1 - y0;
    // ReadPixels delivers rows packed at w * 4 bytes, while the caller's stride may be larger, so
    // the rows go through a buffer and are copied one by one.
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[static_cast<size_t>(w) * rows * 4]);
    if (!buf) return 0;
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s_wide[slot].fbo);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, y0, w, rows, GL_BGRA, GL_UNSIGNED_BYTE, buf.get());
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    for (int r = 0; r < rows; ++r) {
        auto* dst = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + static_cast<size_t>(r) * stride_bytes);
        std::memcpy(dst, buf.get() + static_cast<size_t>(r) * w * 4, static_cast<size_t>(w) * 4);
        // Alpha in the surface holds the mask bit, not opacity, so it is overwritten here.
        for (int x = 0; x < w; ++x) dst[x] |= 0xFF000000u;
    }
    return w * rows;
}

int glb_wide_dump_full(uint32_t* out, size_t capacity, int* out_w, int* out_h, int target_x) {
    if (!out) return 0;
    const int slot = prepared_slot(target_x, false);
    if (slot < 0) return 0;
    const int s = s_wide[slot].scale, w = s_wide_cfg.width * s;
    int h = 512 * s;
    // Capacity counts pixels and 0 means no limit. With w 852 and a capacity of 85,200 the dump
    // shrinks to 100 whole rows; less than one row returns 0.
    if (capacity > 0 && capacity < static_cast<size_t>(w) * h) h = static_cast<int>(capacity / static_cast<size_t>(w));
    if (h <= 0) return 0;
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s_wide[slot].fbo);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, out);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (out_w) *out_w = w;
    if (out_h) *out_h = h;
    return w * h;
}

} // namespace psx::gl
