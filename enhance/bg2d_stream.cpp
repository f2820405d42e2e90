/*
 * Adjusts the column counts, start positions and streaming edges that a tiled 2D game computes, so
 * that its own loops also fetch background columns beside the usual screen. bg2d_site matches a
 * guest address against the configured sites and hands the result to the adjusting functions,
 * which derive their extra columns from layer_view for the layer now open. The first count or
 * start column query of a frame samples the view and may refill the ring from the map. A host
 * arena turns the column changes off, while begin and end calls still record each layer's address
 * range and view.
 */
#include "enhance/bg2d_stream.h"

#include <algorithm>

#include "enhance/interpreter_hooks.h"
#include "enhance/view_window.h"
#include "enhance/widescreen.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer.h"
#include "gpu/seams/enhance.h"
#include "machine/memory/bus.h"
#include "machine/seams/frontend.h"

namespace {

constexpr int kLayers = psx::ws::kViewRanges;
// Both scratchpad words hold pointers that fill_column reads anew for each column; a zero in
// either leaves it nothing to read.
constexpr uint32_t kBlockMapsWord = 0x1F800004u;
constexpr uint32_t kTileDataWord = 0x1F800008u;
constexpr int32_t kKtr6Cap = 1000;

// Configuration and running state together. ring_cols stays a power of two, since the setter
// ignores other values, and a nonzero arena_size doubles as the switch for arena mode.
struct Bg2d {
    uint32_t layer_base = 0, ring_base = 0, map_size_addr = 0, layer_stride_addr = 0;
    uint32_t ring_cols = 64, layer_count = 3, layer_struct_stride = 84, packet_cap = 1000;
    uint32_t arena_base = 0, arena_size = 0;
    // -1 while no layer is open; layer_view then returns the general view without fitting it to a
    // map.
    int current_layer = -1;
    uint32_t layer_mask = 0;
    psx::ws::ViewRange layers[kLayers] = {};
    int32_t game_cols = 21;
    uint32_t refresh_frame = 0u - 1000u;
    bool parent_links = true;
    bool freshfix = false;
    int refilled = 0;
    uint32_t stage_frame = 0u - 1000u;
    uint32_t stage_starts = 0;
    uint32_t samples = 0;
    // game.toml's streaming sites (masked; 0 where none), in kBg2dSite order.
    uint32_t sites[psx::ws::kBg2dSites] = {};
};
Bg2d s_bg;

uint32_t frame_now() { return static_cast<uint32_t>(s_frame_count); }
int16_t half_at(uint32_t a) { return static_cast<int16_t>(psx_read_half_raw(a)); }
uint8_t byte_at(uint32_t a) { return static_cast<uint8_t>(psx_read_byte_raw(a)); }
// Pixels to whole 16-pixel columns, rounded up: 53 gives 4, and zero or less gives 0.
int32_t ceil16(int32_t v) { return v > 0 ? (v + 15) / 16 : 0; }

bool widened() {
    return psx::ws::mode() == GPU_WS_MODE_NATIVE_WIDE && !gpu_ws_present_native_43() &&
           psx::ws::layout_width() <= 384;
}
// The columns move only while the game itself draws the background.
bool streaming_widened() { return widened() && s_bg.arena_size == 0; }

uint32_t layer_record(int layer) { return s_bg.layer_base + static_cast<uint32_t>(layer) * s_bg.layer_struct_stride; }

int32_t layout_w() {
    const int32_t w = psx::ws::layout_width();
    return w ? w : 320;
}

bool sample_recent() {
    // Accepts a sample from this frame or the one before. A negative frame is refused, and the
    // unsigned difference also refuses a frame number ahead of the current one.
    return ws_view_enabled() && ws_view_sample.frame >= 0 && frame_now() - static_cast<uint32_t>(ws_view_sample.frame) <= 1;
}

// Starts from the recent sample, or from an even margin on both sides without one, then fits the
// view to the layer's map if the layer's mask bit is set.
void layer_view(int32_t out[5], int layer) {
    const int32_t e = ws_nw_configured_offset();
    if (sample_recent())
        std::copy(ws_view_sample.values, ws_view_sample.values + 5, out);
    else
        out[0] = out[1] = e, out[2] = out[3] = out[4] = 0;
    if (layer < 0 || layer >= kLayers || !ws_view_enabled() || !((s_bg.layer_mask >> layer) & 1u)) return;
    const uint32_t r = layer_record(layer);
    if (static_cast<int8_t>(byte_at(r + 82)) >= 0) return; // a child follows its parent
    const int64_t x = half_at(r + 10);
    // Bytes 77 and 78 are the first and last 256-pixel block, both included: 0 and 3 span pixels 0
    // to 1024.
    const int64_t span_start = 256 * int64_t{byte_at(r + 77)}, span_end = 256 * int64_t{byte_at(r + 78)} + 256;
    const int64_t d = span_end - span_start, w = layout_w(), b = w + 2 * int64_t{e};
    // Applies when the map is at least as wide as the widened view and the unwidened screen lies
    // inside it.
    if (d >= b && x >= span_start && x + w <= span_end) {
        // Pin the reveal inside the map: never past either end.
        const int64_t u = std::max(x + b - span_end, std::min(int64_t{e} + out[2], x - span_start));
        // With e = 53, w = 320, a map of 0 to 1024, x = 20 and no sampled shift, u is 20: the left
        // shows 20, the right 86 and the shift is -33, still 426 pixels in all.
        out[2] = static_cast<int32_t>(u - e);
        out[0] = static_cast<int32_t>(u);
        out[1] = static_cast<int32_t>(2 * e - u);
    } else if (s_bg.arena_size && d < b) {
        // The map is narrower than the view, so it is centred between padding: 256 pixels in a 426
        // wide view leave 85 on each side, and an odd pixel would go right.
        const int64_t c = (b - d) / 2;
        out[3] = static_cast<int32_t>(c);
        out[4] = static_cast<int32_t>(b - d - c);
        out[2] = static_cast<int32_t>(x - span_start + c - e);
        out[0] = static_cast<int32_t>(std::max<int64_t>(0, x - span_start));
        out[1] = static_cast<int32_t>(std::max<int64_t>(0, span_end - x - w));
    }
}

int32_t left_cols() {
    if (!streaming_widened()) return 0;
    int32_t v[5];
    layer_view(v, s_bg.current_layer);
    // The count depends on the open layer, so the sites should run between its begin and end calls
    // to get that layer's fitted view.
    return ceil16(v[0]);
}

int32_t right_reveal() {
    if (!streaming_widened()) return 0;
    int32_t v[5];
    layer_view(v, s_bg.current_layer);
    return v[1];
}

int32_t right_cols() {
    if (!streaming_widened()) return 0;
    const int32_t r = right_reveal();
    // Divides r + 15 by 16, truncating towards zero. Unlike the left side this can take columns
    // away: 53 gives 4, 0 to -30 give 0 and -40 gives -1.
    return (r < -15 ? r + 30 : r + 15) >> 4;
}

struct FillCount {
    int tiles = 0, mismatches = 0;
};

// Each layer owns 32 rows of ring_cols half words, 4096 bytes for 64 columns. Adding the period
// before the second remainder makes negative positions wrap: -16 lands in column 63.
uint32_t ring_cell(int layer, int32_t column_x, int32_t row) {
    const int64_t period = 16 * int64_t{s_bg.ring_cols};
    const int64_t k = ((column_x % period) + period) % period / 16;
    const uint32_t col = static_cast<uint32_t>(k) & (s_bg.ring_cols - 1);
    const uint32_t r = static_cast<uint32_t>(row) & 31u;
    return s_bg.ring_base + static_cast<uint32_t>(layer) * s_bg.ring_cols * 64u + r * s_bg.ring_cols * 2u + col * 2u;
}

// 0 nothing to read, 2 outside the layer's blocks, 1 filled (or compared).
int fill_column(int layer, int32_t column_x, int32_t y, bool write, FillCount* count) {
    if (column_x < 0) return 0;
    const uint32_t map_w = byte_at(s_bg.map_size_addr);
    const uint32_t block_maps = psx_read_word_raw(kBlockMapsWord), tiles = psx_read_word_raw(kTileDataWord);
    if (!map_w || !block_maps || !tiles) return 0;
    const uint32_t r = layer_record(layer);
    const uint32_t lo = byte_at(r + 77), hi = byte_at(r + 78);
    const uint32_t b = static_cast<uint32_t>(column_x) >> 8;
    // A first block above the last means the range wraps: 14 and 1 accept blocks from 14 up as
    // well as 0 and 1.
    const bool inside = lo <= hi ? (b >= lo && b <= hi) : (b >= lo || b <= hi);
    if (!inside) return 2;
    const uint32_t stride = psx_read_half_raw(s_bg.layer_stride_addr);
    // Block maps hold one byte per block, with rows map_w bytes apart and layers stride bytes
    // apart.
    const uint32_t block_map = block_maps + b + static_cast<uint32_t>(layer) * stride;
    const int32_t y0 = std::max(y, 0);
    uint32_t block_row = static_cast<uint32_t>(y0) >> 8;
    uint32_t block = byte_at(block_map + map_w * block_row);
    const int64_t period = 16 * int64_t{s_bg.ring_cols};
    const uint32_t k = static_cast<uint32_t>(column_x % period / 16);
    uint32_t tile_row = (static_cast<uint32_t>(y0) >> 4) & 15u;
    const int32_t ring_row = (y0 >> 4) & 31;
    const int rows = y < 0 ? 17 : 18;
    for (int i = 0; i < rows; ++i) {
        // A block is 16 by 16 half words, 512 bytes. k is the ring column, so k & 15 is the column
        // within the block only if the ring has 16 columns or more: x = 1300 in a 64-column ring
        // gives k = 17 and column 1.
        const uint32_t tile = psx_read_half_raw(tiles + (k & 15u) * 2u + tile_row * 32u + block * 512u);
        const uint32_t cell = ring_cell(layer, column_x, ring_row + i);
        if (write) {
            psx_write_half(cell, tile);
        } else if (count) {
            ++count->tiles;
            if (psx_read_half_raw(cell) != tile) ++count->mismatches;
        }
        // After a block's sixteenth row the column continues in the block below, one map row
        // further on.
        if (++tile_row == 16) {
            tile_row = 0;
            block = byte_at(block_map + map_w * ++block_row);
        }
    }
    return 1;
}

void layer_origin(int layer, int32_t* x, int32_t* y) {
    const uint32_t r = layer_record(layer);
    *x = half_at(r + 10);
    *y = half_at(r + 14);
    const int parent = static_cast<int8_t>(byte_at(r + 82));
    // A child's position is relative to its parent. One level is followed, so a parent's own
    // parent adds nothing.
    if (s_bg.parent_links && parent >= 0 && static_cast<uint32_t>(parent) < s_bg.layer_count) {
        const uint32_t p = layer_record(parent);
        *x += half_at(p + 10);
        *y += half_at(p + 14);
    }
}

void refill_all() {
    // Zeroed before the early return, so the count reads 0 when the refill does not apply.
    s_bg.refilled = 0;
    if (!s_bg.freshfix || !streaming_widened() || ws_nw_configured_offset() <= 0) return;
    const int layers = static_cast<int>(std::min<uint32_t>(s_bg.layer_count, kLayers));
    for (int layer = 0; layer < layers; ++layer) {
        int32_t x, y;
        layer_origin(layer, &x, &y);
        int32_t v[5];
        layer_view(v, layer);
        // Reveals of 53 on both sides and 21 game columns run from -4 to 24, 29 columns in all.
        const int32_t first = -ceil16(v[0]), last = ceil16(v[1]) + s_bg.game_cols - 1;
        for (int32_t j = first; j <= last; ++j) {
            // The mask rounds down for negative positions too: x = -5 starts at -16.
            const int32_t column_x = (x & ~15) + 16 * j;
            // Left of the map there is no tile to read and fill_column would leave the cells
            // alone, so they are blanked here; otherwise they would keep what the ring last held.
            if (column_x < 0) {
                const int rows = y >= 16 ? 18 : 17;
                const int32_t ring_row = (std::max(y, 0) >> 4) & 31;
                for (int i = 0; i < rows; ++i) psx_write_half(ring_cell(layer, column_x, ring_row + i), 0);
                continue;
            }
            if (fill_column(layer, column_x, y, true, nullptr) == 1) ++s_bg.refilled;
        }
    }
}

void refresh_once_per_frame() {
    const uint32_t now = frame_now();
    if (s_bg.refresh_frame == now) return;
    s_bg.refresh_frame = now;
    // The sample must come before the refill, whose layer_view calls read it.
    ws_view_sample_take();
    refill_all();
}

} // namespace

namespace psx::ws {
Bg2dArena bg2d_arena() { return {s_bg.arena_base, s_bg.arena_size}; }
uint32_t bg2d_layer_generation() { return s_bg.samples; }
// i is not checked and must be below kViewRanges.
const ViewRange& view_range(int i) { return s_bg.layers[i]; }
uint32_t bg2d_view_samples() { return s_bg.samples; }
uint32_t bg2d_stage_starts() { return s_bg.stage_starts; }
// Drops the configured addresses and sites along with the running state, so the setters have to be
// called again afterwards.
void bg2d_reset() { s_bg = Bg2d{}; }

bool bg2d_has_sites() {
    for (const uint32_t a : s_bg.sites)
        if (a) return true;
    return false;
}

uint32_t bg2d_site(uint32_t pc, int compare, int32_t a, int32_t b, uint32_t result) {
    // Masked like the stored sites, so the cached and uncached mirrors of an address match the
    // same site.
    const uint32_t phys = pc & 0x1FFFFFFFu;
    const int32_t v = static_cast<int32_t>(result);
    const uint32_t* at = s_bg.sites;
    if (phys == at[kBg2dCount]) return static_cast<uint32_t>(psx_ws_bg2d_cols(v));
    if (phys == at[kBg2dStartCol]) return static_cast<uint32_t>(psx_ws_bg2d_startcol(v, int32_t(s_bg.ring_cols - 1)));
    if (phys == at[kBg2dStartX]) return static_cast<uint32_t>(psx_ws_bg2d_startx(v));
    if (phys == at[kBg2dStreamLeft]) return static_cast<uint32_t>(psx_ws_bg2d_stream_left(v));
    if (phys == at[kBg2dStreamRight]) return static_cast<uint32_t>(psx_ws_bg2d_stream_right(v));
    if (phys == at[kBg2dBufBase]) return psx_ws_ktr6_bg_bufbase(result);
    // The packet budget: the compare's own operands, packets below the (widened) cap.
    if (phys == at[kBg2dCap] && compare) return static_cast<uint32_t>(psx_ws_bg2d_undercap(a, b));
    return result;
}
} // namespace psx::ws

extern "C" {

void gpu_ws_bg2d_set_sites(const uint32_t* sites, int count) {
    // A null or short list clears the remaining sites instead of keeping their old addresses.
    for (int i = 0; i < psx::ws::kBg2dSites; ++i)
        s_bg.sites[i] = sites && i < count && sites[i] ? sites[i] & 0x1FFFFFFFu : 0u;
    psx::ws::refresh_interpreter_hooks();
}

void gpu_ws_bg2d_configure(uint32_t layer_base, uint32_t ring_base, uint32_t map_size_addr, uint32_t layer_stride_addr,
                           uint32_t ring_cols, uint32_t layer_count, uint32_t layer_struct_stride, uint32_t packet_cap) {
    s_bg.layer_base = layer_base;
    s_bg.ring_base = ring_base;
    s_bg.map_size_addr = map_size_addr;
    s_bg.layer_stride_addr = layer_stride_addr;
    // The ring is indexed by masking and its period divides column positions: a size that
    // is not a power of two (or zero) would index outside it or divide by zero.
    if (ring_cols != 0 && (ring_cols & (ring_cols - 1)) == 0) s_bg.ring_cols = ring_cols;
    s_bg.layer_count = layer_count;
    s_bg.layer_struct_stride = layer_struct_stride;
    s_bg.packet_cap = packet_cap;
}

void gpu_ws_bg2d_set_parent_links(int on) { s_bg.parent_links = on != 0; }

void gpu_ws_bg2d_set_host_arena(uint32_t address, uint32_t size) {
    s_bg.arena_base = address & 0x1FFFFFFFu;
    // A base not aligned to 32 bytes or a size below 32 turns the arena off, which lets the column
    // changes apply again.
    s_bg.arena_size = ((address & 31u) != 0 || size < 32) ? 0 : size;
}

void gpu_ws_bg2d_begin_view_layer(int layer, uint32_t address, uint32_t layer_mask) {
    if (s_bg.arena_size) {
        ws_view_sample_take();
        // Counted at layer 0 only, so it rises once per pass over the layers rather than once per
        // layer.
        if (layer == 0) ++s_bg.samples;
    }
    if (!ws_view_enabled() || layer < 0 || layer >= kLayers) return;
    s_bg.current_layer = layer;
    s_bg.layer_mask = layer_mask;
    psx::ws::ViewRange& r = s_bg.layers[layer];
    // The range stays empty until the matching end call moves its end.
    r.start = r.end = address & 0x1FFFFFFFu;
    r.frame = static_cast<int32_t>(frame_now());
}

void gpu_ws_bg2d_end_view_layer(int layer, uint32_t address) {
    if (!ws_view_enabled() || layer < 0 || layer >= kLayers) return;
    psx::ws::ViewRange& r = s_bg.layers[layer];
    r.end = address & 0x1FFFFFFFu;
    // Uses the layer mask stored by the latest begin call, so begin has to come first.
    layer_view(r.view, layer);
    s_bg.current_layer = -1;
}

int32_t gpu_ws_bg2d_get_view(int layer, int32_t out[5]) {
    if (!out || !widened()) return 0;
    layer_view(out, layer);
    return layout_w();
}

int32_t psx_ws_bg2d_cols(int32_t cols) {
    refresh_once_per_frame();
    // Stored after the refresh, so a refill triggered by this call still works with the previous
    // column count.
    s_bg.game_cols = cols;
    return cols + left_cols() + right_cols();
}

int32_t psx_ws_bg2d_startcol(int32_t col, int32_t mask) {
    refresh_once_per_frame();
    // The mask wraps a start left of column 0 to the ring's far end: column 2 less 4 with mask 63
    // gives 62.
    return (col - left_cols()) & mask;
}

int32_t psx_ws_bg2d_startx(int32_t x) { return x - 16 * left_cols(); }
int32_t psx_ws_bg2d_stream_left(int32_t x) { return x - 16 * left_cols(); }
int32_t psx_ws_bg2d_stream_right(int32_t x) {
    const int32_t r = right_reveal();
    // Moves the edge by whole columns, 64 pixels for a reveal of 53; a negative reveal leaves it
    // alone, though right_cols may then be negative.
    return x + (r > 0 ? (r + 15) / 16 * 16 : 0);
}

int psx_ws_bg2d_undercap(int32_t packets, int32_t game_cap) {
    // The configured cap replaces the game's own only when the extra columns of both sides add up
    // to more than zero.
    const int32_t cap = left_cols() + right_cols() > 0 ? static_cast<int32_t>(s_bg.packet_cap) : game_cap;
    return packets < cap ? 1 : 0;
}

int32_t psx_ws_ktr6_bg_cols(int32_t cols) { return psx_ws_bg2d_cols(cols); }
int32_t psx_ws_ktr6_bg_stream_right(int32_t x) { return psx_ws_bg2d_stream_right(x); }
int32_t psx_ws_ktr6_bg_startcol(int32_t col) {
    refresh_once_per_frame();
    return (col - left_cols()) & 63;
}
int32_t psx_ws_ktr6_bg_startx(int32_t x) { return x - 16 * left_cols(); }
int32_t psx_ws_ktr6_bg_stream_left(int32_t x) { return x - 16 * left_cols(); }
int psx_ws_ktr6_bg_undercap(int32_t packets) { return psx_ws_bg2d_undercap(packets, kKtr6Cap); }
uint32_t psx_ws_ktr6_bg_bufbase(uint32_t value) { return value; }

void psx_ws_ktr6_bg_stage_init(uint32_t) {
    const uint32_t now = frame_now();
    // Repeated calls within one frame count as a single stage start.
    if (!psx::ws::clear_reveal() || psx::ws::mode() != GPU_WS_MODE_NATIVE_WIDE || s_bg.stage_frame == now) return;
    s_bg.stage_frame = now;
    ++s_bg.stage_starts;
    // With an arena the start is still counted, but the margins are not cleared.
    if (s_bg.arena_size) return;
    const auto& g = psx::gpu::g_gpu;
    const uint32_t n = std::min<uint32_t>(g.start_list_count, psx::gpu::kStartListSize);
    for (uint32_t i = 0; i < n; ++i) gr_wide_clear_margins(static_cast<int>(g.start_list[i]), 0, 512, 0, 3);
}

void gpu_ws_ktr6_set_freshfix(int on) { s_bg.freshfix = on != 0; }
int gpu_ws_ktr6_freshfix_get(void) { return s_bg.freshfix ? 1 : 0; }
int gpu_ws_ktr6_refill_cols(void) { return s_bg.refilled; }

// Reads only. It checks ring_cols columns from each layer's aligned left edge; those before the
// map or outside the layer's blocks add nothing, so 64 columns of 18 rows give at most 1152 tiles
// per layer.
int gpu_ws_ktr6_validate(int* mismatches) {
    FillCount count;
    const int layers = static_cast<int>(std::min<uint32_t>(s_bg.layer_count, kLayers));
    for (int layer = 0; layer < layers; ++layer) {
        int32_t x, y;
        layer_origin(layer, &x, &y);
        for (uint32_t j = 0; j < s_bg.ring_cols; ++j)
            fill_column(layer, (x & ~15) + 16 * static_cast<int32_t>(j), y, false, &count);
    }
    if (mismatches) *mismatches = count.mismatches;
    return count.tiles;
}

} // extern "C"
