// The displayed area read back at the internal scale, for screenshots and the debug server.
#include <cstdint>

#include "gpu/sw/sw_renderer.h"
#include "render_gl/vram/coherence_neighbours.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/vram/vram_coherence.h"
#include "render_gl/vram/vram_coherence_api.h"

using namespace psx::gl;

extern "C" {

int gl_read_display_argb(int x, int y, int width, int height, uint32_t* out, int stride_bytes, int capacity,
                         int* out_width, int* out_height) {
    // Bad input is refused with 0, not clamped; success returns the number of pixels read.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || !out || !s_gl_ready || !gl.ReadPixels) return 0;
    if (x + width > 1024 || y + height > 512) return 0;
    const int s = s_scale;
    const int64_t w = static_cast<int64_t>(width) * s, h = static_cast<int64_t>(height) * s;
    if (stride_bytes % 4 != 0 || stride_bytes < w * 4) return 0;
    // Rows are stride apart: the last one ends (h - 1) rows past the first, not at w * h.
    const int64_t row = stride_bytes / 4;
    // Capacity is in pixels. For 640 x 480 with a stride of 1024 pixels it must be at least 479 *
    // 1024 + 640 = 491,136, since the last row needs no padding.
    if (capacity < 0 || (h - 1) * row + w > capacity) return 0;

    // Pending draws and uploads land first, or the read would miss them.
    flush_flat_batch_impl();
    flush_tex_batch_impl();
    flush_cpu_upload();
    GLuint fbo = s_hr_fbo;
    int read_x = x;
    if (s_hiw_mode) {
        hiw_flush_queue();
        HiwWindowView windows[8];
        const int n = hiw_windows(windows, 8);
        fbo = 0;
        // One window must hold the whole column range. A range across two windows finds none and
        // the call returns 0.
        for (int i = 0; i < n && !fbo; ++i)
            if (windows[i].x0 <= x && x + width <= windows[i].x0 + windows[i].width) {
                fbo = windows[i].fbo;
                read_x = x - windows[i].x0;
            }
        if (!fbo) return 0;
    }

    // The caller's read state is saved here and put back after the read.
    GLint read_fb = 0, pack_buffer = 0, row_length = 0, alignment = 4;
    gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb);
    gl.GetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
    gl.GetIntegerv(GL_PACK_ROW_LENGTH, &row_length);
    gl.GetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // With a pack buffer bound, GL would take out as an offset into it instead of an address.
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(row));
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(read_x * s, y * s, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA, GL_UNSIGNED_BYTE, out);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_fb));
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack_buffer));
    gl.PixelStorei(GL_PACK_ROW_LENGTH, row_length);
    gl.PixelStorei(GL_PACK_ALIGNMENT, alignment);

    // The surface's alpha is the mask bit, not coverage.
    for (int64_t r = 0; r < h; ++r) {
        uint32_t* p = out + r * row;
        // Without this, pixels whose mask bit is clear would come out transparent.
        for (int64_t i = 0; i < w; ++i) p[i] |= 0xFF000000u;
    }
    if (out_width) *out_width = static_cast<int>(w);
    if (out_height) *out_height = static_cast<int>(h);
    return static_cast<int>(w * h);
}

int gl_renderer_capture_display_hires(uint32_t* out, int stride_bytes, int x, int y, int width, int height) {
    gl_entry("capture_display_hires");
    const int s = s_scale;
    if (!out || width <= 0 || height <= 0 || static_cast<int64_t>(stride_bytes) < static_cast<int64_t>(width) * s * 4)
        return 0;
    // Runs before the test below because it can change s_depth24_active.
    depth24_upload_policy();
    if (stride_bytes % 4 == 0 && s_gl_ready && !s_depth24_active) {
        const int64_t capacity = static_cast<int64_t>(stride_bytes / 4) * height * s;
        // The capacity is computed in 64 bits and capped, as the parameter is an int.
        const int n =
            gl_read_display_argb(x, y, width, height, out, stride_bytes,
                                 capacity > INT32_MAX ? INT32_MAX : static_cast<int>(capacity), nullptr, nullptr);
        if (n > 0) return n;
    }
    // The software path serves 24-bit display, strides that are no multiple of 4 and failed GL
    // reads. It reads the CPU copy, so pixels that only the GPU has must come back first.
    ensure_cpu();
    return sw_render_display_hires(out, stride_bytes, x, y, width, height);
}

} // extern "C"
