// The execution prologue of GP0 commands: counters, the widescreen view of the packet and
// its margin clears, the census and the detectors the widescreen presentation reads, and
// the duplicated dispatch of shared UI elements in a vertical split.
#include "gpu/commands/gp0_execute.h"

#include <memory>
#include <new>

#include "gpu/display_state.h"
#include "gpu/gpu_state.h"
#include "gpu/commands/primitive_assembly.h"
#include "gpu/renderer.h"
#include "gpu/commands/triangle_preparation.h"
#include "gpu/seams/enhance.h"
#include "gpu/widescreen/widescreen_backdrop_grid.h"
#include "gpu/widescreen/widescreen_packets.h"
#include "machine/memory/bus.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/frontend.h"

using namespace psx::gpu;

namespace {

// Takes each command the intake has collected and dispatches it after the bookkeeping that has to
// come first. gp0_execute_command counts the opcode, rolls the gouraud detector to the current
// frame and sets the renderer's wide view for the packet; drawing commands then also pass the
// census, the off-screen detector and the backdrop grid before they reach gp0_dispatch_command.
// The detectors, margin stamps, census ring and split pass share s_exec, and frame stamps decide
// what still counts as recent. Polylines bypass this path, since the intake draws and counts them
// itself.
constexpr int kRows = 512;
// Puts a stamp too far behind to equal this frame or the one before. The subtraction wraps in
// unsigned arithmetic: at frame 5 the stamp becomes 4294966301, which still matches neither.
constexpr uint32_t kFramesBack = 1000;

struct ExecState {
    ExecDetectors det{};
    // Indexed by the top row of the drawing area. It stores the frame plus one, so a zero entry
    // means never cleared, even at frame 0.
    uint32_t clear_frame[kRows] = {};
    uint32_t clear_generation[kRows] = {};
    std::unique_ptr<CensusRecord[]> census;
    bool census_on = false;
    uint64_t census_count = 0;
    int ui_pass = -1;
};
ExecState s_exec;

uint32_t frame_now() { return static_cast<uint32_t>(s_frame_count); }

bool is_drawing(uint8_t c) { return c >= 0x20 && c <= 0x7F; }

// The width the picture is laid out in: the local viewport of a split, else the display.
int32_t layout_width(int32_t fallback) {
    int32_t bx = 0, bw = 0, full = 0, margin = 0;
    if (psx::gpu_enhance_seams.ws_local_viewport_layout(&bx, &bw, &full, &margin) && bw > 0) return bw;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return info.width ? static_cast<int32_t>(info.width) : fallback;
}

void note_gouraud(uint32_t w0, uint32_t f) {
    auto& d = s_exec.det;
    // Whatever command comes first in a new frame drops the flag, so gouraud_seen speaks of
    // gouraud_frame alone.
    if (f != d.gouraud_frame) {
        d.gouraud_frame = f;
        d.gouraud_seen = false;
    }
    if ((w0 >> 28) == 3) {
        d.gouraud_seen = true;
        d.gouraud_frame = f;
    }
}

// Clears both margins at most once for a given top row: once per layer generation while the
// background arena has a size, otherwise once per frame.
void clear_stale_margins(uint32_t f, int32_t clear_a, int32_t clear_b) {
    const auto& g = g_gpu;
    const auto arena = psx::gpu_enhance_seams.bg2d_arena();
    if (!clear_a && !clear_b && !arena.size) return;
    const uint32_t r = g.draw_area_top;
    if (r >= kRows) return;
    const uint32_t generation = psx::gpu_enhance_seams.bg2d_layer_generation();
    const bool stale = arena.size ? s_exec.clear_generation[r] != generation : s_exec.clear_frame[r] != f + 1;
    // A left edge outside the start list returns before the stamps are written, so a later command
    // with the same top row can still clear.
    if (!stale || !in_start_list(g.draw_area_left)) return;
    s_exec.clear_frame[r] = f + 1;
    s_exec.clear_generation[r] = generation;
    // draw_area_bottom is inclusive, hence the + 1: rows 0 to 239 make 240.
    gr_wide_clear_margins(static_cast<int>(g.draw_area_left), static_cast<int>(r),
                          static_cast<int>(g.draw_area_bottom) - static_cast<int>(r) + 1, 0, 3);
}

void apply_packet_view(uint8_t c, uint32_t f) {
    const auto& g = g_gpu;
    const auto arena = psx::gpu_enhance_seams.bg2d_arena();
    if (!psx::gpu_enhance_seams.view_anchor_configured() && !arena.size) return;
    const int view_on = psx::gpu_enhance_seams.ws_view_enabled();
    // Accepts a sample of this frame or the previous one. A stamp ahead of f wraps to a huge
    // difference and counts as old.
    const bool recent = view_on && f - static_cast<uint32_t>(psx::gpu_enhance_seams.view_sample->frame) <= 1;
    const int32_t clear_a = recent ? psx::gpu_enhance_seams.view_sample->values[3] : 0;
    const int32_t clear_b = recent ? psx::gpu_enhance_seams.view_sample->values[4] : 0;
    // An unknown display width gives 0 here and therefore passes the 384 limit.
    if (is_drawing(c) && (view_on || (arena.size && psx::gpu::native_wide_active() && layout_width(0) <= 384)))
        clear_stale_margins(f, clear_a, clear_b);

    int32_t view[5];
    ws_view_packet(view);
    int32_t shift = view[2], a = view[3], b = view[4];
    const bool known = g.gp0_cmd_source_addr != kNoSource;
    // Packets in the left HUD range, and explicitly anchored ones below, drop the shift, a and b
    // that ws_view_packet returned.
    if (psx::gpu::native_wide_active() && known &&
        psx::gpu_enhance_seams.in_left_hud_packet_range(g.gp0_cmd_source_addr & 0x1FFFFFFFu)) {
        shift = a = b = 0;
    } else if ((!arena.size || !psx::gpu_enhance_seams.ws_tagged_world_primitive()) && psx::gpu::native_wide_active() &&
               ws_explicit_hud_anchor_ex(nullptr, nullptr)) {
        shift = a = b = 0;
    }
    gr_wide_set_view(view_on, shift, a, b);
}

void count_non_drawing(uint8_t c) {
    auto& g = g_gpu;
    if (c <= 0x01)
        ++g.nop_count;
    else if (c == 0x02)
        ++g.fill_count;
    else if (c >= 0x80 && c <= 0xDF)
        ++g.transfer_count;
    else if (c >= 0xE1 && c <= 0xE6)
        ++g.env_count;
}

void record_census(uint8_t c, uint32_t f) {
    if (!s_exec.census_on) return;
    if (!s_exec.census) {
        s_exec.census.reset(new (std::nothrow) CensusRecord[kCensusRecords]());
        // A failed allocation switches recording off, so the large buffer is not requested again
        // for each drawing command.
        if (!s_exec.census) {
            s_exec.census_on = false;
            return;
        }
    }
    const auto& g = g_gpu;
    CensusRecord r{};
    r.frame = f;
    r.packet = g.gp0_cmd_source_addr;
    r.cam_x = static_cast<int16_t>(psx_read_half(0x1F800176u));
    r.cam_y = static_cast<int16_t>(psx_read_half(0x1F800186u));
    int32_t x, y, lo, hi;
    parse_vertex(g.gp0_cmd_buf[1], &x, &y);
    prim_sx_extent(c, &lo, &hi);
    r.x = static_cast<int16_t>(x);
    r.y = static_cast<int16_t>(y);
    r.x_min = static_cast<int16_t>(lo);
    r.x_max = static_cast<int16_t>(hi);
    r.base_x = static_cast<int16_t>(g.draw_area_left);
    r.opcode = c;
    r.tagged = psx::gpu_enhance_seams.psx_ws_prim_is_tagged() ? 1 : 0;
    // kCensusRecords is a power of two, so the mask makes a ring: record 2097152 lands in slot 0
    // again, while census_count keeps the running total.
    s_exec.census[s_exec.census_count & (kCensusRecords - 1)] = r;
    ++s_exec.census_count;
}

// Counts polygons drawn well outside the picture; a frame with four or more is flagged, and
// two flagged frames in a row make a pair.
void detect_offscreen(uint8_t c, uint32_t f) {
    if (c > 0x3F || psx::gpu_enhance_seams.psx_ws_prim_is_tagged()) return;
    int32_t lo, hi;
    prim_sx_extent(c, &lo, &hi);
    const int32_t w = layout_width(320);
    // With a 320-pixel layout, extents from -24 to 344 are accepted.
    if (lo >= -24 && hi <= w + 24) return;
    auto& d = s_exec.det;
    if (f == d.offscreen_frame) {
        ++d.offscreen_count;
        // Flags a frame once, at its fourth such polygon. Four each in frames 10 and 11 set
        // offscreen_pair_frame to 11.
        if (d.offscreen_count > 3 && f != d.offscreen_flagged_frame) {
            if (f == d.offscreen_flagged_frame + 1) d.offscreen_pair_frame = f;
            d.offscreen_flagged_frame = f;
        }
        return;
    }
    // Reads the old count before it restarts at 1, and keeps it only if it belongs to the directly
    // preceding frame.
    d.offscreen_prev_count = f == d.offscreen_frame + 1 ? d.offscreen_count : 0;
    d.offscreen_frame = f;
    d.offscreen_count = 1;
}

void note_backdrop_grid(uint8_t c, uint32_t f) {
    if (psx::gpu_enhance_seams.mode() == GPU_WS_MODE_NATIVE_WIDE &&
        psx::gpu_enhance_seams.ws_nw_configured_offset() > 0)
        ws_backdrop_grid_note(c, f);
}

// A shared UI element of a vertical split is drawn once for each viewport.
bool duplicated_for_split(uint8_t c) {
    const bool rect = c >= 0x60 && c <= 0x7F;
    const bool quad = (c >= 0x28 && c <= 0x2F) || (c >= 0x38 && c <= 0x3F);
    if (!rect && !quad) return false;
    if (!psx::gpu_enhance_seams.netplay_local_viewport() || psx::gpu_enhance_seams.mode() == GPU_WS_MODE_NATIVE_WIDE)
        return false;
    if (!psx::gpu_enhance_seams.ws_vertical_split_active() || psx::gpu_enhance_seams.psx_ws_prim_is_tagged())
        return false;
    if (!ws_auto_ui_item()) return false;
    const WsUiPrepassItem* item = psx::gpu_enhance_seams.ui_prepass_find(psx_gpu_packet_key(g_gpu.gp0_cmd_source_addr));
    return item && item->shared;
}

} // namespace

namespace psx::gpu {

void exec_reset() {
    const uint32_t past = frame_now() - kFramesBack;
    auto& d = s_exec.det;
    d.gouraud_frame = past;
    d.gouraud_seen = false;
    d.offscreen_frame = d.offscreen_flagged_frame = d.offscreen_pair_frame = past;
    d.offscreen_count = d.offscreen_prev_count = 0;
    s_exec.ui_pass = -1;
    ws_tags_reset();
    psx::gpu_enhance_seams.gpu_ws_reset_scene_stamps();
    psx::gpu_enhance_seams.gpu_ws_forget_background_tags();
}

void exec_forget_edge_polygons() {
    auto& d = s_exec.det;
    // offscreen_frame stays, so polygons later in the same frame count up from 0 and need four
    // more to flag it.
    d.offscreen_flagged_frame = d.offscreen_pair_frame = frame_now() - kFramesBack;
    d.offscreen_count = 0;
}

const ExecDetectors& exec_detectors() { return s_exec.det; }
ExecMarkers exec_markers() { return {s_exec.det, s_exec.ui_pass}; }
void exec_markers_restore(const ExecMarkers& m) {
    s_exec.det = m.det;
    s_exec.ui_pass = m.ui_pass;
}

void census_set_recording(bool on) { s_exec.census_on = on; }
uint64_t census_count() { return s_exec.census_count; }
const CensusRecord* census_records() { return s_exec.census.get(); }

int ui_pass() { return s_exec.ui_pass; }

} // namespace psx::gpu

extern "C" void gp0_execute_command(void) {
    auto& g = g_gpu;
    const uint32_t w0 = g.gp0_cmd_buf[0];
    const uint8_t c = static_cast<uint8_t>(w0 >> 24);
    const uint32_t f = frame_now();

    ++g.opcode_counts[c];
    note_gouraud(w0, f);
    apply_packet_view(c, f);
    if (!is_drawing(c)) {
        count_non_drawing(c);
        gp0_dispatch_command(c);
        return;
    }
    record_census(c, f);
    detect_offscreen(c, f);
    note_backdrop_grid(c, f);
    // Counts one draw even when the element is dispatched twice below.
    ++g.draw_count;
    if (duplicated_for_split(c)) {
        // ui_pass() lets code under the dispatch tell the two passes apart, so it must be back at
        // -1 before the next command.
        s_exec.ui_pass = 0;
        gp0_dispatch_command(c);
        s_exec.ui_pass = 1;
        gp0_dispatch_command(c);
        s_exec.ui_pass = -1;
        return;
    }
    gp0_dispatch_command(c);
}
