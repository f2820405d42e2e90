// The software widescreen images: configuration, selection by display-buffer key, clears,
// read-back, and the two drawing operations that exist only for them.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gpu/display_state.h"
#include "gpu/seams/enhance.h"
#include "gpu/sw/sw_internal.h"
#include "gpu/sw/sw_wide.h"
#include "gpu/sw/sw_wide_pass.h"

namespace psx::sw {
namespace {

constexpr int kSlots = 4;

int64_t image_width() { return int64_t{g_sw.wide_width} * g_sw.scale; }
int64_t image_height() { return int64_t{kVramHeight} * g_sw.scale; }

// Frees the slots together and clears the current image with them, because that pointer refers to
// one of the slots and would dangle. The key of -1 is only a filler: searches test the buffer
// pointer first.
void drop_images() {
    for (int i = 0; i < kSlots; ++i) {
        std::free(g_sw.wide_bufs[i]);
        g_sw.wide_bufs[i] = nullptr;
        g_sw.wide_keys[i] = -1;
    }
    g_sw.wide_current = nullptr;
}

// The image of `key`, searching only.
uint16_t* find_image(int key) {
    if (g_sw.wide_width < 1) return nullptr;
    for (int i = 0; i < kSlots; ++i)
        if (g_sw.wide_bufs[i] && g_sw.wide_keys[i] == key) return g_sw.wide_bufs[i];
    return nullptr;
}

// The image of `key`, allocated zero-filled into the first free slot when there is none.
uint16_t* image_for(int key) {
    if (g_sw.wide_width < 1) return nullptr;
    if (uint16_t* found = find_image(key)) return found;
    // Nothing is evicted here: once the four slots are taken, a further key gets null, and passes
    // aimed at it draw nothing until the images are dropped.
    for (int i = 0; i < kSlots; ++i) {
        if (g_sw.wide_bufs[i]) continue;
        // The size follows from the width and scale of this moment and is not kept with the image,
        // so images have to be dropped before either value changes; later row offsets would not
        // match the allocation.
        uint16_t* img = alloc_pixels(static_cast<size_t>(image_width() * image_height()));
        if (!img) return nullptr;
        g_sw.wide_bufs[i] = img;
        g_sw.wide_keys[i] = key;
        return img;
    }
    return nullptr;
}

// Rows [s y, s (y + h)) of an image, limited to the image.
struct RowRange {
    int64_t first, end;
};
RowRange scaled_rows(int y, int h) {
    const int64_t s = g_sw.scale;
    // At scale 2, y = -3 and h = 10 give rows 0 up to but not including 14. A range wholly outside
    // the image ends up with end <= first, so loops over it do not run.
    return RowRange{std::max<int64_t>(s * y, 0), std::min<int64_t>(s * (int64_t{y} + h), image_height())};
}

inline uint32_t display_argb(uint16_t p) {
    const uint32_t r = p & 31, g = (p >> 5) & 31, b = (p >> 10) & 31;
    // Each 5-bit channel repeats its top three bits below itself, so 31 becomes 255 and 16 becomes
    // 132. Bit 15 is dropped and alpha is always full.
    return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
}

// One textured pixel of a pass after the position tests of the pixel pipeline.
void put_pass_texel(const SwRasterTarget& t, const ClipBox& c, const PixelModes& m, int64_t x, int64_t y,
                    uint16_t texel, int mr, int mg, int mb, bool raw) {
    // The inclusive clip test has to come first: it bounds the buffer index below and keeps y
    // within range of the cast to int.
    if (x < c.x1 || x > c.x2 || y < c.y1 || y > c.y2) return;
    if (row_skipped(t, static_cast<int>(y))) return;
    put_textured(t.buf + y * t.width + x, texel, mr, mg, mb, raw, m);
}

} // namespace

// Vertically the pass keeps the drawing area, but horizontally only the view's clips apply, so
// drawing can reach the margins. The bounds are inclusive: at scale 2 an area ending at row 239
// ends at pass row 479, and width 400 with a right clip of 8 ends at column 783.
bool wide_target(SwRasterTarget* out) {
    if (!g_sw.wide_current) return false;
    const int s = g_sw.scale;
    *out = SwRasterTarget{g_sw.wide_current,        g_sw.wide_width * s,
                          kVramHeight * s,          s,
                          gpu_raster_skipped_row(), s * g_sw.wide_clip_left,
                          s * g_sw.area_y1,         s * (g_sw.wide_width - g_sw.wide_clip_right) - 1,
                          s * g_sw.area_y2 + s - 1};
    return true;
}

int64_t BackdropStretch::map(int64_t x) const {
    if (!on) return x;
    return static_cast<int64_t>(std::round(centre + factor * (static_cast<float>(x) - centre)));
}

BackdropStretch backdrop_stretch() {
    BackdropStretch b;
    if (!*psx::gpu_enhance_seams.bd_stretch_on || g_sw.wide_width <= 0 || !g_sw.wide_current ||
        !psx::gpu_enhance_seams.psx_ws_prim_in_backdrop(0))
        return b;
    const int inner = g_sw.wide_width - 2 * g_sw.wide_margin;
    // Margins that use up the width leave no picture to stretch, and inner is the divisor below.
    if (inner <= 0) return b;
    b.on = true;
    b.centre = static_cast<float>(inner) * 0.5f + static_cast<float>(g_sw.wide_target_key);
    // A percentage of 1 or more is used as given, 125 meaning 1.25; otherwise the picture is
    // stretched to the full image. With width 400, margin 40 and key 0, the centre is 160 and the
    // factor 1.25, so x = 0 maps to -40 and x = 320 to 360, the two image edges once the margin is
    // added.
    b.factor = *psx::gpu_enhance_seams.bd_stretch_pct >= 1
                   ? static_cast<float>(*psx::gpu_enhance_seams.bd_stretch_pct) / 100.0f
                   : static_cast<float>(g_sw.wide_width) / static_cast<float>(inner);
    return b;
}

} // namespace psx::sw

using psx::sw::g_sw;

extern "C" {

void sw_wide_configure(int width, int margin) {
    if (width <= 0) {
        psx::sw::drop_images();
        g_sw.wide_width = g_sw.wide_margin = 0;
        return;
    }
    if (width == g_sw.wide_width) {
        // The margin only enters when coordinates are mapped, so the allocations stay valid;
        // pixels already drawn stay where the old margin put them.
        g_sw.wide_margin = margin;
        return;
    }
    // This also leaves no current image, so the wide passes stay off until sw_wide_set_target is
    // called again.
    psx::sw::drop_images();
    g_sw.wide_width = width;
    g_sw.wide_margin = margin;
}

void sw_wide_set_view(int on, int shift, int clip_left, int clip_right) {
    g_sw.wide_view_on = on;
    g_sw.wide_view_shift = on ? shift : 0;
    g_sw.wide_clip_left = on ? clip_left : 0;
    g_sw.wide_clip_right = on ? clip_right : 0;
}

void sw_wide_set_target(int key) {
    g_sw.wide_current = psx::sw::image_for(key);
    g_sw.wide_target_key = key;
}

void sw_wide_disable_target(void) { g_sw.wide_current = nullptr; }

void sw_wide_clear(int key, int y, int h, uint16_t value) {
    // Clearing a key without an image creates one and takes up a slot.
    uint16_t* img = psx::sw::image_for(key);
    if (!img) return;
    const psx::sw::RowRange rows = psx::sw::scaled_rows(y, h);
    const int64_t w = psx::sw::image_width();
    for (int64_t r = rows.first; r < rows.end; ++r) std::fill_n(img + r * w, w, value);
}

void sw_wide_clear_margins(int key, int y, int h, uint16_t value, int sides) {
    const int64_t m = int64_t{g_sw.scale} * g_sw.wide_margin, w = psx::sw::image_width();
    // Tested before image_for so that a call with no margins, or with margins that meet, does not
    // allocate an image.
    if (m <= 0 || 2 * m >= w) return;
    uint16_t* img = psx::sw::image_for(key);
    if (!img) return;
    const psx::sw::RowRange rows = psx::sw::scaled_rows(y, h);
    for (int64_t r = rows.first; r < rows.end; ++r) {
        uint16_t* row = img + r * w;
        if (sides & 1) std::fill_n(row, m, value);
        if (sides & 2) std::fill_n(row + w - m, m, value);
    }
}

void sw_wide_feedback_rect(int src_key, int src_x, int src_y, int dst_x, int dst_y, int w, int h, int r, int g, int b,
                           int raw, int semi_mode) {
    if (g_sw.wide_width <= 0 || !g_sw.wide_current || w < 1 || h < 1) return;
    const uint16_t* src = psx::sw::find_image(src_key);
    // Reading from the image being drawn would pick up pixels this same call has just written.
    if (!src || src == g_sw.wide_current) return;
    psx::sw::SwRasterTarget t;
    psx::sw::wide_target(&t);
    const psx::sw::ClipBox clip = psx::sw::effective_clip(t);
    const int saved_on = g_sw.semi_on, saved_mode = g_sw.semi_mode;
    // pixel_modes() takes no arguments, so the override has to be in g_sw before it is called.
    // Both values are put back at the end for the drawing that follows.
    g_sw.semi_on = semi_mode >= 0 ? 1 : 0;
    if (semi_mode >= 0) g_sw.semi_mode = semi_mode & 3;
    const psx::sw::PixelModes modes = psx::sw::pixel_modes();
    const int64_t s = g_sw.scale, width = psx::sw::image_width(), height = psx::sw::image_height();
    // The same mapping as wide_x, but relative to the source's own key: at scale 1 with margin 40
    // and no shift, src_x = src_key reads column 40.
    const int64_t src_col = s * (int64_t{src_x} + g_sw.wide_margin + g_sw.wide_view_shift - src_key);
    const int64_t dst_col = s * (int64_t{dst_x} + g_sw.wide_margin + g_sw.wide_view_shift - g_sw.wide_target_key);
    for (int64_t i = 0; i < int64_t{h} * s; ++i) {
        const int64_t sr = s * src_y + i;
        if (sr < 0 || sr >= height) continue;
        for (int64_t j = 0; j < int64_t{w} * s; ++j) {
            const int64_t sc = src_col + j;
            if (sc < 0 || sc >= width) continue;
            const uint16_t p = src[sr * width + sc];
            // Zero is the transparent texel. Other pixels get bit 15 set, which marks them for
            // blending, and the 8-bit colour is cut to 5 bits, 128 becoming 16.
            if (p == 0) continue;
            psx::sw::put_pass_texel(t, clip, modes, dst_col + j, s * dst_y + i, static_cast<uint16_t>(p | 0x8000),
                                    r >> 3, g >> 3, b >> 3, raw != 0);
        }
    }
    g_sw.semi_on = saved_on;
    g_sw.semi_mode = saved_mode;
}

int sw_render_wide_display(uint32_t* out, int stride_bytes, int key, int y, int h) {
    const int64_t s = g_sw.scale, rows = s * h;
    const uint16_t* img = psx::sw::find_image(key);
    if (!img || g_sw.wide_width <= 0 || rows <= 0) return 0;
    const int64_t w = psx::sw::image_width(), last = psx::sw::image_height() - 1;
    for (int64_t i = 0; i < rows; ++i) {
        // Rows beyond the image repeat its edge row, so the output size stays fixed: at scale 1, y
        // = 500 and h = 20 read row 511 for the last eight rows as well.
        const uint16_t* src = img + std::clamp<int64_t>(s * y + i, 0, last) * w;
        auto* dst = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + i * stride_bytes);
        for (int64_t k = 0; k < w; ++k) dst[k] = psx::sw::display_argb(src[k]);
    }
    return static_cast<int>(w * rows);
}

int sw_wide_dump_full(uint32_t* out, size_t capacity, int* width, int* height, int key) {
    const uint16_t* img = psx::sw::find_image(key);
    if (!img || g_sw.wide_width <= 0) return 0;
    const int64_t n = psx::sw::image_width() * psx::sw::image_height();
    // The capacity counts pixels, not bytes. On failure neither the output nor the two sizes are
    // written.
    if (capacity < static_cast<size_t>(n)) return 0;
    for (int64_t i = 0; i < n; ++i) out[i] = psx::sw::display_argb(img[i]);
    if (width) *width = static_cast<int>(psx::sw::image_width());
    if (height) *height = static_cast<int>(psx::sw::image_height());
    return static_cast<int>(n);
}

int sw_wide_width(void) { return g_sw.wide_width; }

void sw_wide_emit_tile(int band_top, int x, int y, int u, int v, int clut_x, int clut_y, uint32_t page, uint32_t colour,
                       int semi_on, int semi_mode, int raw) {
    if (!g_sw.wide_current) return;
    // Red is in the low byte; the top five bits of each byte are kept, so 0x808080 gives 16 for
    // each channel.
    g_sw.mod_r = static_cast<uint8_t>((colour >> 3) & 31);
    g_sw.mod_g = static_cast<uint8_t>((colour >> 11) & 31);
    g_sw.mod_b = static_cast<uint8_t>((colour >> 19) & 31);
    g_sw.raw_texture = raw != 0;
    g_sw.semi_on = semi_on != 0;
    g_sw.semi_mode = semi_mode & 3;
    const int s = g_sw.scale;
    // This target ignores the drawing area and the view's clips: a tile may cover the whole image
    // width. At scale 2 a band_top of 240 limits it to rows 480 to 959.
    const psx::sw::SwRasterTarget t{
        g_sw.wide_current, g_sw.wide_width * s,     psx::sw::kVramHeight * s, s, gpu_raster_skipped_row(), 0,
        s * band_top,      s * g_sw.wide_width - 1, s * (band_top + 240) - 1};
    psx::sw::raster_textured_rect_pass(t, psx::sw::wide_x(x, s), int64_t{s} * y, 16 * s, 16 * s, u, v,
                                       static_cast<uint16_t>(clut_x), static_cast<uint16_t>(clut_y),
                                       static_cast<uint16_t>(page));
}

} // extern "C"
