#include "render_vk/vk_backend_slots.h"

#include <algorithm>
#include <cstring>

#include "gpu/depth24.h"
#include "gpu/display_state.h"
#include "gpu/sw/sw_renderer.h"
#include "render_vk/vk_context.h"
#include "render_vk/vk_presenter.h"
#include "render_vk/vk_state.h"
#include "debug/seams/renderers.h"

namespace psx::vk {

namespace {

constexpr int kVramW = 1024, kVramH = 512;

// A change into or out of 24-bit display throws away what was queued under the other mode.
void depth24_rule() {
    State& s = state();
    const int d = gpu_display_is_depth24() ? 1 : 0;
    if (d && !s.depth24_state) s.uploads.clear();
    if (!d && s.depth24_state) {
        s.uploads.clear();
        gpu_depth24_upload_span_reset();
    }
    s.depth24_state = d;
}

// A 24-bit movie frame over the displayed area reaches the screen through the CPU picture,
// so it need not be uploaded.
bool is_depth24_frame(int x, int y, int w, int h) {
    if (!gpu_display_is_depth24() || (w <= 256 && h <= 256)) return false;
    if (w >= kVramW && h >= kVramH) return false;
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    const int x0 = (int)(info.vram_x & 1023), y0 = (int)(info.vram_y & 511);
    const int W = std::max((int)((info.width * 3 + 1) >> 1), 8);
    const int H = std::max((int)info.height, 1);
    const int tx = x & 1023, ty = y & 511;
    const bool overlaps = x0 < tx + w && tx < x0 + W && y0 < ty + h && ty < y0 + H;
    const bool frame_sized =
        (h >= H - 8 && h <= H + 16 && w >= (3 * W) >> 2) || (int64_t)w * h >= ((int64_t)W * H) >> 1;
    return overlaps && frame_sized;
}

} // namespace

uint16_t* vkb_init(uint16_t* vram) {
    state().shadow = vram;
    return sw_renderer_init(vram);
}

void vkb_set_scale(int scale) {
    State& s = state();
    // The scaled images are made once per device; a later change would leave them the
    // wrong size under every operation that reads S.
    if (scale < 1 || scale > 4 || s.vram.image) return;
    s.scale = scale;
}

void vkb_fill_rect(int x, int y, int w, int h, uint16_t value) {
    sw_fill_rect(x, y, w, h, value);
    // The shadow's fill wraps at the edges; the GPU's copy must get the wrapped part too.
    if (state().initialised) queue_transfer(x, y, w, h);
}

void vkb_vram_write(int x, int y, uint16_t value) {
    sw_vram_write(x, y, value);
    if (!state().initialised) return;
    depth24_rule();
    queue_upload(x & 1023, y & 511, x & 1023, y & 511);
}

void vkb_vram_transfer_in(int x, int y, int w, int h, const uint16_t* pixels) {
    sw_vram_transfer_in(x, y, w, h, pixels);
    State& s = state();
    if (!s.initialised) return;
    depth24_rule();
    if (is_depth24_frame(x, y, w, h)) return;
    queue_transfer(x, y, w, h);
}

uint16_t vkb_vram_read(int x, int y) {
    ensure_cpu(x & 1023, y & 511, x & 1023, y & 511);
    const uint16_t* shadow = state().shadow;
    return shadow ? shadow[x + kVramW * y] : 0;
}

void vkb_vram_transfer_out(int x, int y, int w, int h, uint16_t* pixels) {
    if (w <= 0 || h <= 0) return;
    // Only the words asked for need be current; one that wraps takes the whole span.
    const int x0 = x & 1023, y0 = y & 511;
    const bool wraps_x = x0 + w > kVramW, wraps_y = y0 + h > kVramH;
    ensure_cpu(wraps_x ? 0 : x0, wraps_y ? 0 : y0, wraps_x ? kVramW - 1 : x0 + w - 1, wraps_y ? kVramH - 1 : y0 + h - 1);
    const uint16_t* shadow = state().shadow;
    if (!shadow) {
        std::memset(pixels, 0, (size_t)w * h * 2);
        return;
    }
    // Rows wrap at the VRAM's edges rather than running off the buffer.
    for (int r = 0; r < h; ++r) {
        const uint16_t* row = shadow + (size_t)((y + r) & 511) * kVramW;
        uint16_t* out = pixels + (size_t)r * w;
        if (!wraps_x) {
            std::memcpy(out, row + x0, (size_t)w * 2);
            continue;
        }
        for (int c = 0; c < w; ++c) out[c] = row[(x + c) & 1023];
    }
}

int vkb_render_display(uint32_t* out, int stride_bytes, int x, int y, int w, int h) {
    ensure_cpu();
    return sw_render_display(out, stride_bytes, x, y, w, h);
}

int vkb_render_display_hires(uint32_t* out, int stride_bytes, int x, int y, int w, int h) {
    ensure_cpu();
    return sw_render_display_hires(out, stride_bytes, x, y, w, h);
}

} // namespace psx::vk

using namespace psx::vk;

extern "C" {

void vk_renderer_sync_cpu(void) {
    if (state().initialised) ensure_cpu();
}

void vk_renderer_restage_vram_after_savestate(void) {
    State& s = state();
    if (!s.initialised || !s.shadow) return;
    s.uploads.clear();
    s.depth24_state = 0;
    queue_upload(0, 0, kVramW - 1, kVramH - 1);
    flush_cpu_upload();
    if (gpu_display_is_depth24()) s.depth24_state = 1;
}

} // extern "C"
