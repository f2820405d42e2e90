/*
 * Turns VRAM into display colours, pixel by pixel or as whole 24-bit rows and frames. The 15-bit
 * path uses a cached colour table, rebuilt at the first pixel read after the screen kind changes,
 * or plain 5-bit expansion when there is no table. The 24-bit path reads three bytes a pixel out
 * of the 16-bit VRAM words, while g_d24 tells which rows stay black during a movie and where the
 * picture ends on the right.
 */
#include "gpu/display_pixels.h"

#include <algorithm>
#include <optional>
#include <string>

#include "gpu/color_lut.h"
#include "gpu/depth24.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_switches.h"
#include "gpu/renderer.h"
#include "gpu/seams/devices.h"

using namespace psx::gpu;

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kRowBytes = 2048;
// MDEC activity within this many VBlanks counts as a movie playing.
constexpr uint32_t kMovieFrames = 10;

struct PixelState {
    int kind = 0;
    ColorLut* table = nullptr;
    bool stale = true;
};
PixelState s_pixels;

// An even b is the low half of its word, an odd b the high half, so b = 3 gives the high byte of
// word 1. The row wraps at 512 but b does not, so callers keep it below 2048.
uint8_t row_byte(const uint16_t* image, uint32_t row, uint32_t b) {
    return static_cast<uint8_t>(image[(row & 0x1FFu) * kVramWidth + b / 2] >> ((b & 1u) * 8u));
}

void rebuild_table() {
    color_lut_destroy(s_pixels.table);
    s_pixels.table = nullptr;
    // Cleared before the table exists, so a failed creation is not repeated for each pixel; plain
    // expansion serves until the kind changes.
    s_pixels.stale = false;
    int kind = s_pixels.kind;
    // The named switch can replace the stored kind for this table only. It is read just here, so a
    // later change of it shows at the next rebuild.
    if (const std::optional<std::string> name = psx::switches::kScreen.get())
        screen_kind_from_name(name->c_str(), &kind);
    if (kind == SCREEN_KIND_RAW) return;
    const ColorLutRequest request{kind, -1.0, 0};
    s_pixels.table = color_lut_create(&request);
    // A table that changes nothing is dropped, which lets gpu_display_pixel_argb take its short
    // path.
    if (s_pixels.table && color_lut_is_passthrough(s_pixels.table)) {
        color_lut_destroy(s_pixels.table);
        s_pixels.table = nullptr;
    }
}

// Repeats the top bits at the bottom, so 31 becomes 255 instead of 248 and 0 stays 0.
uint8_t expand5(uint32_t c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); }

} // namespace

extern "C" {

// Counts the whole pixels from VRAM column x to the end of the uploaded picture. A span of 320
// words with x = 0 leaves 640 bytes, hence 213 pixels, or width if that is smaller. On the 24-bit
// display, 0 can also mean that the span is unknown.
int gpu_depth24_rgb_limit(int x, int width) {
    if (width == 0 || !g_gpu.display_depth) return width;
    const uint32_t span = g_d24.upload_span, col = static_cast<uint32_t>(x) & 0x3FFu;
    if (span == 0 || col >= span) return 0;
    const uint32_t bytes = 2 * (span - col);
    if (bytes < 4) return 0;
    return static_cast<int>(std::min<int64_t>(bytes / 3, width));
}

void gpu_depth24_present_row(const GpuDisplayInfo* info, int row, uint32_t* out, int count) {
    if (!info || !out || count <= 0) return;
    const uint32_t p = (info->vram_y + static_cast<uint32_t>(row)) & 0x1FFu;
    const int movie = psx::gpu_devices_seams.mdec_recently_active(kMovieFrames);
    depth24_note_movie(movie);
    // During a movie, a row that no upload has marked may hold other data, so it is shown black.
    if (movie && !g_d24.rows[p]) {
        std::fill(out, out + count, kOpaqueBlack);
        return;
    }
    const uint32_t b0 = 2 * (info->vram_x & 0x3FFu);
    // Pixels whose three bytes all lie in this VRAM row: b0 = 0 gives 2045 / 3 + 1 = 682. Reads do
    // not wrap to the row's start; the rest of the line is filled with black.
    const int fit = b0 >= 2046 ? 0 : static_cast<int>((2045 - b0) / 3 + 1);
    const int n = std::min(count, fit);
    for (int i = 0; i < n; ++i) {
        const uint32_t b = b0 + 3u * static_cast<uint32_t>(i);
        out[i] = kOpaqueBlack | uint32_t{row_byte(vram, p, b)} << 16 | uint32_t{row_byte(vram, p, b + 1)} << 8 |
                 row_byte(vram, p, b + 2);
    }
    std::fill(out + n, out + count, kOpaqueBlack);
}

int gpu_depth24_stage_scanout(const GpuDisplayInfo* info, uint32_t* frame, int row_pixels, int right_margin) {
    if (!info || !frame || row_pixels <= 0 || info->screen_height == 0) return 0;
    const uint32_t length = static_cast<uint32_t>(row_pixels);
    std::fill(frame, frame + static_cast<size_t>(length) * info->screen_height, kOpaqueBlack);
    // This return also keeps the unsigned subtraction below from wrapping.
    if (info->screen_top >= info->screen_height) return 0;
    const uint32_t rows = std::min(info->height, info->screen_height - info->screen_top);
    for (uint32_t i = 0; i < rows; ++i)
        gpu_depth24_present_row(info, static_cast<int>(info->vram_skip + i),
                                frame + static_cast<size_t>(info->screen_top + i) * length, row_pixels);
    if (right_margin < row_pixels && row_pixels > 7 && (right_margin > 0 || g_d24.crop)) {
        int limit =
            g_gpu.display_depth ? gpu_depth24_rgb_limit(static_cast<int>(info->vram_x), row_pixels) : row_pixels;
        if (g_gpu.display_depth && g_d24.upload_span == 0) limit = 0;
        const int edge = row_pixels - std::max(right_margin, 0);
        // The cut is the nearer of picture end and margin: 320 pixels with a margin of 8 give edge
        // 312, and a limit of 213 moves the start to 213. A limit of 0 leaves only the margin.
        const int start = (limit > 0 && limit < edge) ? limit : edge;
        for (uint32_t i = 0; i < rows; ++i) {
            uint32_t* line = frame + static_cast<size_t>(info->screen_top + i) * length;
            std::fill(line + start, line + row_pixels, kOpaqueBlack);
        }
    }
    return static_cast<int>(rows);
}

void gpu_set_screen_kind(int kind) {
    const int k = (kind >= 0 && kind <= 3) ? kind : 0;
    // Setting the same kind again keeps the table; kinds outside 0 to 3 count as 0.
    if (k != s_pixels.kind) s_pixels.stale = true;
    s_pixels.kind = k;
}

void gpu_display_pixel_rgb_in(const uint16_t* vram_image, const GpuDisplayInfo* info, int column, int row, uint8_t* r,
                              uint8_t* g, uint8_t* b) {
    uint8_t rgb[3] = {0, 0, 0};
    if (vram_image && info) {
        const uint32_t vrow = (info->vram_y + static_cast<uint32_t>(row)) & 0x1FFu;
        if (info->depth24) {
            const uint32_t at = 2 * (info->vram_x & 0x3FFu) + 3u * static_cast<uint32_t>(column);
            // The last pixel that fits starts at byte 2045 and ends at 2047; later ones would
            // cross the row end and stay black.
            if (at < 2046)
                for (int i = 0; i < 3; ++i) rgb[i] = row_byte(vram_image, vrow, at + static_cast<uint32_t>(i));
        } else {
            const uint16_t p =
                vram_image[vrow * kVramWidth + ((info->vram_x + static_cast<uint32_t>(column)) & 0x3FFu)];
            if (s_pixels.stale) rebuild_table();
            if (s_pixels.table)
                color_lut_map555(s_pixels.table, p, &rgb[0], &rgb[1], &rgb[2]);
            else
                for (int i = 0; i < 3; ++i) rgb[i] = expand5((p >> (5 * i)) & 31u);
        }
    }
    if (r) *r = rgb[0];
    if (g) *g = rgb[1];
    if (b) *b = rgb[2];
}

void gpu_display_pixel_rgb(const GpuDisplayInfo* info, int column, int row, uint8_t* r, uint8_t* g, uint8_t* b) {
    gpu_display_pixel_rgb_in(vram, info, column, row, r, g, b);
}

uint32_t gpu_display_pixel_argb(const GpuDisplayInfo* info, int column, int row) {
    // The 15-bit display without a colour table is the CPU picture's common case: one
    // lookup and three expansions, without the byte-wise path.
    if (info && !info->depth24) {
        if (s_pixels.stale) rebuild_table();
        if (!s_pixels.table) {
            const uint32_t vrow = (info->vram_y + static_cast<uint32_t>(row)) & 0x1FFu;
            const uint32_t p = vram[vrow * kVramWidth + ((info->vram_x + static_cast<uint32_t>(column)) & 0x3FFu)];
            return kOpaqueBlack | uint32_t{expand5(p & 31u)} << 16 | uint32_t{expand5((p >> 5) & 31u)} << 8 |
                   expand5((p >> 10) & 31u);
        }
    }
    // A null info also arrives here and gives opaque black.
    uint8_t r = 0, g = 0, b = 0;
    gpu_display_pixel_rgb(info, column, row, &r, &g, &b);
    return 0xFF000000u | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}

uint16_t* gpu_get_vram(void) { return vram; }
void* gpu_get_vram_ptr(void) { return vram; }
int gpu_get_vram_bytes(void) { return kVramWidth * kVramHeight * 2; }

// Reads through the renderer instead of the vram array, and coordinates outside VRAM give 0
// instead of wrapping.
uint16_t gpu_vram_peek(int x, int y) {
    if (x < 0 || y < 0 || x >= kVramWidth || y >= kVramHeight) return 0;
    return gr_vram_read(x, y);
}

} // extern "C"
