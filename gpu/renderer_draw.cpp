// The renderer wrappers that keep the HD-texture tracking in step with every VRAM change:
// fills, copies, draws, pixel writes and uploads.
#include <algorithm>
#include <cstdint>

#include "gpu/display_state.h"
#include "gpu/renderer_internal.h"
#include "gpu/seams/hdassets.h"

using psx::gr::call;
using psx::gr::g_render;
using psx::gr::ops;

namespace {

// The first argument of the backend's hd_texture_note slot. The rectangle follows as x, y, w, h; a
// beginning copy gives its destination first and then the source x and y, and an ended copy
// carries nothing more.
enum NoteKind {
    kNoteWritten = 0,
    kNoteUploadCommitted = 1,
    kNoteUploadBegins = 2,
    kNoteCopyBegins = 3,
    kNoteCopyEnded = 4
};

bool hd_active() { return psx::gpu_hdassets_seams.gpu_hd_textures_active() != 0; }
bool has_notes() { return ops().hd_texture_note != nullptr; }
// Calls the optional slot without a test, so callers check has_notes() first.
void note(int kind, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0, int f = 0) {
    ops().hd_texture_note(kind, a, b, c, d, e, f);
}

// A rectangle of VRAM was written.
void written(int x, int y, int w, int h) {
    // A backend with the note slot is told itself; for the others the HD-texture module is called
    // directly. Callers test hd_active() beforehand.
    if (has_notes())
        note(kNoteWritten, x, y, w, h);
    else
        psx::gpu_hdassets_seams.gpu_hd_textures_invalidate(x, y, w, h);
}

// Drawn coordinates already hold the drawing offset, so the box is taken as it is and
// clipped to the drawing area.
void invalidate_box(int left, int top, int right, int bottom) {
    if (!hd_active()) return;
    int al = 0, at = 0, ar = 0, ab = 0;
    call(ops().get_draw_area, &al, &at, &ar, &ab);
    left = std::max(left, al);
    top = std::max(top, at);
    right = std::min(right, ar);
    bottom = std::min(bottom, ab);
    // Edges are inclusive on both sides, hence the + 1 below: a box of 310..330 in an area ending
    // at 319 becomes 310..319, 10 pixels wide. A box wholly outside the area reports nothing.
    if (left > right || top > bottom) return;
    written(left, top, right - left + 1, bottom - top + 1);
}

void invalidate_triangle(int x0, int y0, int x1, int y1, int x2, int y2) {
    invalidate_box(std::min({x0, x1, x2}), std::min({y0, y1, y2}), std::max({x0, x1, x2}), std::max({y0, y1, y2}));
}

void invalidate_rect(int x, int y, int w, int h) {
    if (w < 1 || h < 1) return;
    // Turns a size into an inclusive last pixel: x 10 with w 4 covers 10..13.
    invalidate_box(x, y, x + w - 1, y + h - 1);
}

bool observing() {
    // Draws are observed only while dumping is enabled, and not with the OpenGL backend.
    return g_render.number != GR_BACKEND_OPENGL && psx::gpu_hdassets_seams.gpu_hd_textures_dump_enabled() != 0;
}

// Keeps the CPU copy of a Vulkan VRAM current before it is looked at.
void sync_vulkan_vram() {
    if (g_render.number == GR_BACKEND_VULKAN) call<uint16_t>(ops().vram_read, 0, 0);
}

struct Range {
    int lo, hi;
};

// A range that stays within one 256-texel period keeps its low bits; a longer one covers it all.
Range wrap_to_page(int lo, int hi) {
    // The XOR is below 256 when both ends share all bits above the low eight. 260..270 becomes
    // 4..14, but 250..260 crosses a boundary and yields 0..255, though it spans only 11 texels.
    if ((lo ^ hi) < 256) return {lo & 0xFF, hi & 0xFF};
    return {0, 255};
}

// Texel range of one axis of a triangle, without the edge the rasteriser never samples.
Range triangle_axis(int t0, int t1, int t2, int x0, int y0, int x1, int y1, int x2, int y2) {
    int lo = std::min({t0, t1, t2}), hi = std::max({t0, t1, t2});
    // With perspective armed, texels don't advance evenly across the screen, so neither end is
    // trimmed.
    if (!g_render.perspective_armed) {
        const int64_t g_term = int64_t(y2 - y0) * (x1 - x0);
        const int64_t h_term = int64_t(x2 - x0) * (y1 - y0);
        int64_t g = 0;
        // The difference of the two terms is twice the signed area; a triangle without area keeps
        // its full range.
        if (g_term != h_term) {
            const int64_t dx = int64_t(t0) * (y1 - y2) + int64_t(t1) * (y2 - y0) + int64_t(t2) * (y0 - y1);
            const int64_t dy = int64_t(t0) * (x2 - x1) + int64_t(t1) * (x0 - x2) + int64_t(t2) * (x1 - x0);
            // dx and dy are the texel gradients along screen x and y, scaled by that area. Only a
            // gradient along a single axis is used; a slanted one leaves g at 0 and the range
            // whole.
            if (dx == 0)
                g = dy;
            else if (dy == 0)
                g = dx;
            // Opposite winding makes the area negative and flips the gradient's sign, which is
            // undone here. Texels 0, 16, 0 at (0,0), (16,0), (0,16) give g = 256, so the range
            // 0..16 shrinks to 0..15.
            if (g_term < h_term) g = -g;
        }
        if (lo < hi && g > 0) --hi;
        if (lo < hi && g < 0) ++lo;
    }
    return wrap_to_page(lo, hi);
}

Range rect_axis(int start, int end) {
    int lo = std::min(start, end), hi = std::max(start, end);
    // The end coordinate is exclusive in either direction: 0 to 16 samples 0..15, and the mirrored
    // 16 to 0 samples 1..16. Equal ends keep their one texel.
    if (lo < hi && end > start) --hi;
    if (lo < hi && end < start) ++lo;
    return wrap_to_page(lo, hi);
}

void observe(Range u, Range v, uint16_t page, uint16_t clut_x, uint16_t clut_y) {
    // Inclusive corners, low ones first. Texture window and semi-transparency come from the
    // remembered renderer state, so they must already be set for this draw.
    const GpuHdTexelBox box{u.lo, v.lo, u.hi, v.hi};
    psx::gpu_hdassets_seams.gpu_hd_textures_observe_draw(page, clut_x, clut_y, &box, g_render.texture_window,
                                                         g_render.semi_enabled);
}

void observe_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2, int v2,
                      uint16_t clut_x, uint16_t clut_y, uint16_t page) {
    if (!observing()) return;
    sync_vulkan_vram();
    observe(triangle_axis(u0, u1, u2, x0, y0, x1, y1, x2, y2), triangle_axis(v0, v1, v2, x0, y0, x1, y1, x2, y2), page,
            clut_x, clut_y);
}

void observe_rect(int u0, int v0, int u1, int v1, uint16_t clut_x, uint16_t clut_y, uint16_t page) {
    if (!observing()) return;
    sync_vulkan_vram();
    observe(rect_axis(u0, u1), rect_axis(v0, v1), page, clut_x, clut_y);
}

} // namespace

extern "C" {

void gr_fill_rect(int x, int y, int w, int h, uint16_t colour) {
    // Negative means no row is skipped; otherwise it is the parity, 0 or 1, of the rows to leave
    // alone.
    const int r = gpu_raster_skipped_row();
    if (r < 0) {
        call(ops().fill_rect, x, y, w, h, colour);
    } else {
        // Only the rows of the field being drawn.
        for (int i = (y & 1) == r ? 1 : 0; i < h; i += 2) call(ops().fill_rect, x, (y + i) & 0x1FF, w, 1, colour);
    }
    // Reports the whole rectangle even when alternate rows were skipped, and without clipping, as
    // fills ignore the drawing area.
    if (hd_active()) written(x, y, w, h);
}

void gr_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h) {
    if (!hd_active()) {
        call(ops().copy_rect, src_x, src_y, dst_x, dst_y, w, h);
        return;
    }
    if (has_notes()) {
        // The beginning is announced before any pixel moves, because the copy may overwrite what
        // was tracked at the destination.
        note(kNoteCopyBegins, dst_x, dst_y, w, h, src_x, src_y);
        call(ops().copy_rect, src_x, src_y, dst_x, dst_y, w, h);
        note(kNoteCopyEnded);
        return;
    }
    sync_vulkan_vram();
    psx::gpu_hdassets_seams.gpu_hd_textures_begin_copy(src_x, src_y, dst_x, dst_y, w, h);
    call(ops().copy_rect, src_x, src_y, dst_x, dst_y, w, h);
    // The first sync shows the VRAM before the copy, this one the copied result.
    sync_vulkan_vram();
    psx::gpu_hdassets_seams.gpu_hd_textures_end_copy(0);
}

void gr_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
    call(ops().draw_flat_triangle, x0, y0, x1, y1, x2, y2, colour);
    invalidate_triangle(x0, y0, x1, y1, x2, y2);
    // Perspective holds for one triangle. Untextured triangles clear it too, or it would leak into
    // the next textured one and change its texel range.
    g_render.perspective_armed = false;
}

void gr_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2, uint16_t c2) {
    call(ops().draw_gouraud_triangle, x0, y0, c0, x1, y1, c1, x2, y2, c2);
    invalidate_triangle(x0, y0, x1, y1, x2, y2);
    g_render.perspective_armed = false;
}

void gr_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2,
                               int v2, uint16_t clut_x, uint16_t clut_y, uint16_t page) {
    // Observed before drawing, since the triangle may overwrite its own texture or CLUT in VRAM.
    observe_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, page);
    call(ops().draw_textured_triangle, x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2,
         gpu_pack_clut_page(clut_x, clut_y, page));
    invalidate_triangle(x0, y0, x1, y1, x2, y2);
    g_render.perspective_armed = false;
}

void gr_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                      uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t clut_x,
                                      uint16_t clut_y, uint16_t page, int raw) {
    observe_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, page);
    call(ops().draw_shaded_textured_triangle, x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, clut_x,
         clut_y, page, raw);
    invalidate_triangle(x0, y0, x1, y1, x2, y2);
    g_render.perspective_armed = false;
}

void gr_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) {
    call(ops().draw_flat_rect, x, y, w, h, colour);
    invalidate_rect(x, y, w, h);
}

void gr_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y, uint16_t page) {
    // Passes exclusive ends: u 240 with w 32 runs to 272, covers 240..271, and so crosses a page
    // boundary and is observed as 0..255.
    observe_rect(u, v, u + w, v + h, clut_x, clut_y, page);
    call(ops().draw_textured_rect, x, y, w, h, u, v, clut_x, clut_y, page);
    invalidate_rect(x, y, w, h);
}

void gr_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint16_t clut_x,
                                  uint16_t clut_y, uint16_t page) {
    // The texel span is independent of w and h here, and u1 below u0 means a mirrored axis.
    observe_rect(u0, v0, u1, v1, clut_x, clut_y, page);
    call(ops().draw_textured_rect_scaled, x, y, w, h, u0, v0, u1, v1, gpu_pack_clut_page(clut_x, clut_y, page));
    invalidate_rect(x, y, w, h);
}

void gr_draw_line(int x0, int y0, int x1, int y1, uint16_t colour) {
    call(ops().draw_line, x0, y0, x1, y1, colour);
    // Both end points are drawn, so unlike a rectangle no pixel is taken off.
    invalidate_box(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

void gr_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    call(ops().draw_shaded_line, x0, y0, c0, x1, y1, c1);
    invalidate_box(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

void gr_vram_write(int x, int y, uint16_t pixel) {
    call(ops().vram_write, x, y, pixel);
    // Goes past the box clipping: the drawing area limits draws, not direct VRAM writes.
    if (hd_active()) written(x, y, 1, 1);
}

void gr_vram_upload_begin(int x, int y, int w, int h) {
    // Opened even with HD textures inactive; gr_vram_upload_commit closes it with 0.
    call(ops().vram_upload_open, 1);
    if (!hd_active()) return;
    if (has_notes())
        note(kNoteUploadBegins, x, y, w, h);
    else
        psx::gpu_hdassets_seams.gpu_hd_textures_begin_upload(x, y, w, h);
}

// Runs after the transfer. The note carries only the rectangle, while the module also gets the
// pixels.
static void track_upload(int x, int y, int w, int h, const uint16_t* pixels) {
    if (!hd_active()) return;
    if (has_notes())
        note(kNoteUploadCommitted, x, y, w, h);
    else
        psx::gpu_hdassets_seams.gpu_hd_textures_track_upload(x, y, w, h, pixels);
}

void gr_vram_upload_commit(int x, int y, int w, int h, const uint16_t* pixels) {
    call(ops().vram_transfer_in, x, y, w, h, pixels);
    track_upload(x, y, w, h, pixels);
    // Closed last, so that transfer and tracking both happen while the upload is still open.
    call(ops().vram_upload_open, 0);
}

void gr_vram_transfer_in(int x, int y, int w, int h, const uint16_t* pixels) {
    // The same transfer and tracking without the open and close calls, for writes that had no
    // gr_vram_upload_begin.
    call(ops().vram_transfer_in, x, y, w, h, pixels);
    track_upload(x, y, w, h, pixels);
}

} // extern "C"
