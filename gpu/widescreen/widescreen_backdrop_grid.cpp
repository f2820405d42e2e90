// The backdrop-extent grid: 32-bit row masks per 8-pixel column, coverage counted with
// population counts.
#include "gpu/widescreen/widescreen_backdrop_grid.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstring>

#include "gpu/display_state.h"
#include "gpu/commands/gp0_execute.h"
#include "gpu/gpu_state.h"
#include "gpu/seams/enhance.h"
#include "gpu/commands/triangle_preparation.h"

using psx::gpu::g_gpu;

static_assert(sizeof(WsBackdropExtent) == 4224);
static_assert(offsetof(WsBackdropExtent, column_masks) == 52 && offsetof(WsBackdropExtent, eval_frame) == 4148 &&
              offsetof(WsBackdropExtent, full) == 4168 && offsetof(WsBackdropExtent, flagged) == 4188 &&
              offsetof(WsBackdropExtent, gap_frame) == 4196 && offsetof(WsBackdropExtent, evaluations) == 4208 &&
              offsetof(WsBackdropExtent, gaps) == 4216);

extern "C" {
WsBackdropExtent ws_bdx;
}

namespace {

// At 8 pixels a column this is 1024 columns, which the 4096 bytes of masks between offsets 52 and
// 4148 hold exactly.
constexpr int64_t kMaxSpan = 8192;

// Rounds down for negative a too, where plain division rounds towards zero: -5 over 8 gives -1,
// and ceil_div gives 0. The divisor has to be positive.
int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// Clears from eval_frame to the end of the struct, so it depends on the member order asserted
// above; the grid itself lies before that and is left alone.
void zero_results() {
    auto* p = reinterpret_cast<unsigned char*>(&ws_bdx);
    std::memset(p + offsetof(WsBackdropExtent, eval_frame), 0, sizeof ws_bdx - offsetof(WsBackdropExtent, eval_frame));
}

void set_up(uint32_t frame) {
    auto& g = ws_bdx;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    const int64_t w = psx::gpu::layout_width();
    const int64_t visible = static_cast<int32_t>(info.height);
    const int64_t h = visible ? visible : 240;
    const int64_t m = psx::gpu_enhance_seams.ws_nw_configured_offset();
    g.frame = frame;
    g.active = 1;
    g.dirty = 1;
    g.width = static_cast<int32_t>(w);
    g.height = static_cast<int32_t>(h);
    g.offset = static_cast<int32_t>(m);
    // A 320-pixel picture with an offset of 40 gets origin -40 and 50 columns. A span over the
    // limit is centred on the picture instead, and the grid stops short of the outer edges.
    if (w + 2 * m <= kMaxSpan) {
        g.origin_x = static_cast<int32_t>(-m);
        g.columns = static_cast<int32_t>(std::max<int64_t>(0, ceil_div(w + 2 * m, 8)));
    } else {
        g.origin_x = static_cast<int32_t>((w - kMaxSpan) / 2);
        g.columns = WS_BDX_COLUMNS;
    }
    if (h < 0) {
        g.band_height = 1;
        g.rows = 0;
    } else {
        // Bands are made just high enough for the rows to fit a 32-bit mask: height 240 gives 30
        // bands of 8, height 480 gives 32 bands of 15.
        g.band_height = static_cast<int32_t>(std::max<int64_t>(1, ceil_div(h, 32)));
        g.rows = static_cast<int32_t>(ceil_div(h, g.band_height));
    }
    g.min_x = INT32_MAX;
    g.max_x = INT32_MIN;
    g.rect_count = 0;
    std::memset(g.column_masks, 0, sizeof g.column_masks);
}

// Shifting a 32-bit value by 32 is undefined, so a full mask is a separate case.
uint32_t rows_mask(int rows) { return rows > 31 ? 0xFFFFFFFFu : ((1u << rows) - 1u); }

// The textured rectangle of the current command, in its own vertex coordinates.
void add_command_rect(uint8_t c) {
    const auto& g = g_gpu;
    int32_t x, y;
    parse_vertex(g.gp0_cmd_buf[1], &x, &y);
    int32_t w, h;
    if (c >= 0x78) {
        w = h = 16;
    } else if (c >= 0x70) {
        w = h = 8;
    } else if (c >= 0x68) {
        w = h = 1;
    } else {
        // Only commands below 0x68 carry a size word. A zero width or height gives an empty
        // rectangle, which ws_bdx_rect drops.
        w = static_cast<int32_t>(g.gp0_cmd_buf[3] & 0x3FF);
        h = static_cast<int32_t>((g.gp0_cmd_buf[3] >> 16) & 0x1FF);
    }
    ws_bdx_rect(x, y, x + w, y + h);
}

} // namespace

namespace psx::gpu {

void ws_backdrop_grid_reset() { std::memset(&ws_bdx, 0, sizeof ws_bdx); }

void ws_backdrop_grid_note(uint8_t c, uint32_t frame) {
    auto& g = ws_bdx;
    if (!g.active || frame != g.frame) {
        if (g.active) {
            // A frame number that went backwards makes the old results meaningless. Otherwise a
            // grid still dirty was never evaluated, because only rectangles came in, and this has
            // to happen before set_up wipes the masks.
            if (frame < g.frame)
                zero_results();
            else if (g.dirty)
                ws_bdx_evaluate();
        }
        set_up(frame);
    }
    const bool rect = c >= 0x60 && c <= 0x7F;
    if (rect) {
        const bool textured = (g_gpu.gp0_cmd_buf[0] >> 26) & 1;
        if (textured && !psx::gpu_enhance_seams.psx_ws_prim_is_tagged() &&
            !psx::gpu_enhance_seams.psx_ws_prim_in_backdrop(0) && !is_host_packet(g_gpu.gp0_cmd_source_addr))
            add_command_rect(c);
        return;
    }
    // The first command that is not a rectangle closes the grid for this frame: ws_bdx_rect
    // ignores later rectangles, and the next frame change does not evaluate again.
    if (g.dirty) {
        g.dirty = 0;
        ws_bdx_evaluate();
    }
}

} // namespace psx::gpu

extern "C" {

void ws_bdx_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    auto& g = ws_bdx;
    if (y0 >= y1 || x0 >= x1 || !g.active || !g.dirty) return;
    ++g.rect_count;
    g.min_x = std::min(g.min_x, x0);
    g.max_x = std::max(g.max_x, x1);
    const int64_t origin = g.origin_x, band = g.band_height, half = band / 2;
    // A column counts when its centre, 4 pixels in, lies in [x0, x1): a rectangle from 4 to 12
    // past the origin covers column 0 alone. Rows are tested by their band centres in the same
    // way.
    const int64_t c0 = std::clamp<int64_t>(floor_div(int64_t{x0} - origin + 3, 8), 0, g.columns);
    const int64_t c1 = std::clamp<int64_t>(floor_div(int64_t{x1} - origin + 3, 8), 0, g.columns);
    const int64_t r0 = std::clamp<int64_t>(ceil_div(int64_t{y0} - half, band), 0, g.rows);
    const int64_t r1 = std::clamp<int64_t>(ceil_div(int64_t{y1} - half, band), 0, g.rows);
    if (r0 >= r1) return;
    uint32_t bits = 0;
    for (int64_t r = r0; r < r1 && r < 32; ++r) bits |= 1u << r;
    for (int64_t k = c0; k < c1; ++k) g.column_masks[k] |= bits;
}

void ws_bdx_evaluate(void) {
    auto& g = ws_bdx;
    const int64_t m = g.offset, w = g.width, origin = g.origin_x;
    if (!g.active || g.rect_count < 1 || m <= 0 || w <= 0 || g.height <= 0) return;
    // Picks the columns whose centres lie inside the picture: with origin -40 and width 320 these
    // are 5 to 44, leaving five on each side for the margins.
    const int64_t first = std::max<int64_t>(0, ceil_div(-origin - 4, 8));
    const int64_t end = std::min<int64_t>(g.columns, ceil_div(w - origin - 4, 8));
    const int64_t visible = std::max<int64_t>(0, end - first);
    const int rows = std::min(g.rows, 32);
    const uint32_t all_rows = rows_mask(g.rows);
    int64_t covered = 0;
    int64_t per_row[32] = {};
    for (int64_t k = first; k < end; ++k) {
        const uint32_t bits = g.column_masks[k] & all_rows;
        covered += std::popcount(bits);
        for (int r = 0; r < rows; ++r) per_row[r] += (bits >> r) & 1;
    }
    const int64_t total = int64_t{g.rows} * visible;
    ++g.evaluations;
    g.eval_frame = g.frame;
    g.eval_rects = g.rect_count;
    g.eval_min_x = g.min_x;
    g.eval_max_x = g.max_x;
    g.eval_offset = g.offset;
    // Reset before the early returns, so an evaluation that stops there does not keep an older
    // frame's gap.
    g.full = g.gap = g.coverage = g.left_coverage = g.right_coverage = 0;
    if (total == 0) return;
    g.coverage = static_cast<int32_t>(100 * covered / total);
    // Multiplying out avoids rounding: 30 rows by 40 columns are 1200 cells, and 1080 covered are
    // enough.
    g.full = 100 * covered >= 90 * total;
    if (!g.full) return;
    uint32_t full_rows = 0;
    // The margins are judged only on rows the backdrop nearly fills inside the picture; a row left
    // open there says nothing about a gap beside it.
    for (int r = 0; r < rows; ++r)
        if (100 * per_row[r] >= 90 * visible) full_rows |= 1u << r;
    const int64_t n_full = std::popcount(full_rows);
    int64_t expected[2] = {}, got[2] = {};
    for (int64_t k = 0; k < g.columns; ++k) {
        if (k >= first && k < end) continue;
        const int side = k < first ? 0 : 1;
        expected[side] += n_full;
        got[side] += std::popcount(g.column_masks[k] & full_rows);
    }
    g.left_coverage = static_cast<int32_t>(expected[0] ? got[0] * 100 / expected[0] : 100);
    g.right_coverage = static_cast<int32_t>(expected[1] ? got[1] * 100 / expected[1] : 100);
    // Matters only when the grid was cut to the span limit: the masks cannot see the outer edges,
    // so the extreme x values of the rectangles decide.
    const bool short_edge =
        (origin > -m && g.min_x > -m) || (origin + 8 * int64_t{g.columns} < w + m && g.max_x < w + m);
    const bool gap = got[0] < expected[0] || got[1] < expected[1] || short_edge;
    if (!gap) return;
    g.gap = 1;
    ++g.gaps;
    // Compared before gap_frame is overwritten: gaps at frames 100 and 106 form a pair, 100 and
    // 107 do not. The flagged test keeps a zeroed gap_frame from counting as an earlier gap.
    if (g.flagged && g.frame - g.gap_frame <= 6) {
        g.pair_frame = g.frame;
        g.pair = 1;
    }
    g.gap_frame = g.frame;
    g.flagged = 1;
}

} // extern "C"
