// Software renderer state: binding, setters and getters, scale and the high-resolution copy.
#include <cmath>
#include <cstdlib>

#include "gpu/display_state.h"
#include "gpu/sw/sw_internal.h"
#include "gpu/sw/sw_renderer.h"

namespace psx::sw {

// The one state shared by the setters here and the rasterisers. A non-null hires always goes with
// the scale and dimensions it was allocated for.
SwRendererState g_sw;

// Returns null when the allocation fails. The buffers are released with std::free, so a
// replacement allocator must hand out memory that std::free accepts.
uint16_t* alloc_pixels(size_t count) {
    void* (*alloc)(size_t, size_t) = g_sw.zeroed_alloc ? g_sw.zeroed_alloc : std::calloc;
    return static_cast<uint16_t*>(alloc(count, sizeof(uint16_t)));
}

SwRasterTarget native_target() {
    return SwRasterTarget{g_sw.vram,    kVramWidth,   kVramHeight,  1,           gpu_raster_skipped_row(),
                          g_sw.area_x1, g_sw.area_y1, g_sw.area_x2, g_sw.area_y2};
}

// Leaves *out untouched when it returns false. The area is inclusive, so its far edges extend to
// the last pixel of their block: 319 at scale 2 becomes 639.
bool hires_target(SwRasterTarget* out) {
    if (!g_sw.hires) return false;
    const int s = g_sw.scale;
    *out = SwRasterTarget{g_sw.hires,
                          g_sw.hires_width,
                          g_sw.hires_height,
                          s,
                          gpu_raster_skipped_row(),
                          g_sw.area_x1 * s,
                          g_sw.area_y1 * s,
                          g_sw.area_x2 * s + s - 1,
                          g_sw.area_y2 * s + s - 1};
    return true;
}

void set_uv_limits(int64_t u_lo, int64_t u_hi, int64_t v_lo, int64_t v_hi) {
    // The XOR is below 256 only when both ends lie in the same block of 256 texels. 266-297 is
    // stored as 10-41, but 250-260 straddles a boundary and would wrap to a minimum above its
    // maximum, so that axis is opened to 0-255.
    const bool u_ok = (static_cast<uint64_t>(u_lo) ^ static_cast<uint64_t>(u_hi)) < 256;
    const bool v_ok = (static_cast<uint64_t>(v_lo) ^ static_cast<uint64_t>(v_hi)) < 256;
    g_sw.uv_min_u = u_ok ? static_cast<int32_t>(u_lo & 0xFF) : 0;
    g_sw.uv_max_u = u_ok ? static_cast<int32_t>(u_hi & 0xFF) : 255;
    g_sw.uv_min_v = v_ok ? static_cast<int32_t>(v_lo & 0xFF) : 0;
    g_sw.uv_max_v = v_ok ? static_cast<int32_t>(v_hi & 0xFF) : 255;
}

namespace {

// Pointers are cleared after the free, so a second call does nothing harmful, and wide_current
// cannot keep pointing at a released buffer.
void free_scaled_buffers() {
    std::free(g_sw.hires);
    g_sw.hires = nullptr;
    for (int i = 0; i < 4; ++i) {
        std::free(g_sw.wide_bufs[i]);
        g_sw.wide_bufs[i] = nullptr;
        g_sw.wide_keys[i] = -1;
    }
    g_sw.wide_current = nullptr;
}

} // namespace
} // namespace psx::sw

using psx::sw::g_sw;

void psx::sw_set_buffer_allocator(void* (*zeroed_alloc)(size_t, size_t)) { g_sw.zeroed_alloc = zeroed_alloc; }

// The pointer is valid only until the next sw_renderer_set_scale, which frees the buffer.
const uint16_t* psx::sw_hires_pixels(void) { return g_sw.hires; }

extern "C" {

// Leaves the scale, the scaled buffers and the faithful setting as they are.
uint16_t* sw_renderer_init(uint16_t* vram) {
    g_sw.vram = vram;
    g_sw.tw_mask_x = g_sw.tw_mask_y = g_sw.tw_offset_x = g_sw.tw_offset_y = 0;
    // 16 is neutral: modulation multiplies by it and shifts right by 4.
    g_sw.mod_r = g_sw.mod_g = g_sw.mod_b = 16;
    g_sw.raw_texture = 0;
    g_sw.area_x1 = 0;
    g_sw.area_y1 = 0;
    g_sw.area_x2 = psx::sw::kVramWidth - 1;
    g_sw.area_y2 = psx::sw::kVramHeight - 1;
    g_sw.check_mask = g_sw.set_mask = 0;
    g_sw.semi_on = g_sw.semi_mode = 0;
    g_sw.filter_requested = g_sw.filter_on = 0;
    return vram;
}

void sw_renderer_rebind_vram(uint16_t* vram) { g_sw.vram = vram; }

// Always discards the old copy, even for an unchanged scale. The new one is not filled from VRAM.
void sw_renderer_set_scale(int scale) {
    psx::sw::free_scaled_buffers();
    const int s = scale < 1 ? 1 : (scale > psx::sw::kMaxScale ? psx::sw::kMaxScale : scale);
    // Native values are stored before the allocation, so a failure leaves a consistent state.
    g_sw.scale = 1;
    g_sw.hires_width = psx::sw::kVramWidth;
    g_sw.hires_height = psx::sw::kVramHeight;
    if (s == 1) return;
    uint16_t* copy = psx::sw::alloc_pixels(static_cast<size_t>(psx::sw::kVramWidth * s) * psx::sw::kVramHeight * s);
    if (!copy) return; // stays at native resolution
    g_sw.hires = copy;
    g_sw.scale = s;
    g_sw.hires_width = psx::sw::kVramWidth * s;
    g_sw.hires_height = psx::sw::kVramHeight * s;
}

int sw_renderer_scale(void) { return g_sw.scale; }

void sw_set_texture_filter(int on) {
    // The request is kept apart from the effective flag, so it can be restored when faithful mode
    // ends.
    g_sw.filter_requested = on != 0;
    g_sw.filter_on = on != 0 && !g_sw.faithful;
}

int sw_texture_filter(void) { return g_sw.filter_on; }

void sw_set_semi_transparency(int enabled, int mode) {
    g_sw.semi_on = enabled;
    g_sw.semi_mode = mode & 3;
}

void sw_set_mask_bits(int set_mask, int check_mask) {
    g_sw.set_mask = set_mask;
    g_sw.check_mask = check_mask;
}

// Four 5-bit fields, in units of 8 texels; texture_source does the multiplication.
void sw_set_texture_window(uint32_t e2_value) {
    g_sw.tw_mask_x = static_cast<uint8_t>(e2_value & 0x1F);
    g_sw.tw_mask_y = static_cast<uint8_t>((e2_value >> 5) & 0x1F);
    g_sw.tw_offset_x = static_cast<uint8_t>((e2_value >> 10) & 0x1F);
    g_sw.tw_offset_y = static_cast<uint8_t>((e2_value >> 15) & 0x1F);
}

// Reduces 8-bit factors to 5 bits: 128 becomes the neutral 16 and 255 becomes 31.
void sw_set_color_modulation(int r, int g, int b, int raw) {
    g_sw.mod_r = static_cast<uint8_t>((r & 0xFF) >> 3);
    g_sw.mod_g = static_cast<uint8_t>((g & 0xFF) >> 3);
    g_sw.mod_b = static_cast<uint8_t>((b & 0xFF) >> 3);
    g_sw.raw_texture = raw;
}

void sw_set_precise_triangle(int on, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    g_sw.precise_on = on != 0 && !g_sw.faithful;
    g_sw.precise_x0 = x0;
    g_sw.precise_y0 = y0;
    g_sw.precise_x1 = x1;
    g_sw.precise_y1 = y1;
    g_sw.precise_x2 = x2;
    g_sw.precise_y2 = y2;
}

void sw_set_perspective_triangle(int on, float q0, float q1, float q2) {
    g_sw.persp_q0 = q0;
    g_sw.persp_q1 = q1;
    g_sw.persp_q2 = q2;
    // The spans divide by the interpolated q, so all three must be positive; a NaN fails these
    // comparisons too.
    const bool valid = on != 0 && q0 > 0.0f && q1 > 0.0f && q2 > 0.0f;
    g_sw.perspective_on = valid && !g_sw.faithful;
    // Counts valid requests even while faithful mode keeps perspective off.
    if (valid) ++g_sw.persp_count;
}

uint32_t sw_perspective_triangle_count(void) { return g_sw.persp_count; }

void sw_set_faithful_authority(int on) {
    g_sw.faithful = on != 0;
    // Only the filter comes back when the mode is switched off. Precise and perspective drawing
    // stay off until their setters are called again.
    g_sw.filter_on = on ? 0 : g_sw.filter_requested;
    if (on) {
        g_sw.precise_on = 0;
        g_sw.perspective_on = 0;
    }
}

int sw_faithful_authority(void) { return g_sw.faithful; }

// Each edge is clamped on its own and the order is not enforced, so x1 may end up above x2.
void sw_set_draw_area(int x1, int y1, int x2, int y2) {
    auto clamp = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    g_sw.area_x1 = clamp(x1, psx::sw::kVramWidth - 1);
    g_sw.area_y1 = clamp(y1, psx::sw::kVramHeight - 1);
    g_sw.area_x2 = clamp(x2, psx::sw::kVramWidth - 1);
    g_sw.area_y2 = clamp(y2, psx::sw::kVramHeight - 1);
}

void sw_get_draw_area(int* x1, int* y1, int* x2, int* y2) {
    if (x1) *x1 = g_sw.area_x1;
    if (y1) *y1 = g_sw.area_y1;
    if (x2) *x2 = g_sw.area_x2;
    if (y2) *y2 = g_sw.area_y2;
}

// The command layer adds the drawing offset before it calls a drawing operation.
void sw_set_draw_offset(int, int) {}

} // extern "C"
