/*
 * Turns the GPU's display registers into output geometry and runs the per-VBlank work that ends
 * with the host frame. Drawing code reports split-screen halves through split_note;
 * gpu_vblank_tick folds those sightings into ages, and split_decision judges the ages on demand.
 * The tick calls the host callback directly, except under netplay, where it marks a present as
 * pending and gpu_vblank_flush_present delivers it once the guest is at an acceptable point. Split
 * and present state live in two file-level structs with no locking here.
 */
#include "gpu/display_state.h"

#include <algorithm>
#include <iterator>

#include "gpu/depth24.h"
#include "gpu/gpu_state.h"
#include "gpu/seams/devices.h"
#include "gpu/seams/mods.h"
#include "gpu/seams/netplay.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/kernel/interrupt_latches.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/seams/debug.h"
#include "machine/seams/netplay.h"

namespace {

using psx::gpu::g_gpu;

// Nominal widths and dot-clock dividers by GP1(08) bits 0-1.
struct HDisplayWidth {
    uint16_t hres_lut[4];
    uint8_t cyc_lut[4];
};
constexpr HDisplayWidth gpu_h_display_width{{256, 320, 512, 640}, {10, 8, 5, 4}};

struct PresentState {
    uint8_t pending = 0;
    uint8_t guard = 0;
    GpuVblankCallback callback = nullptr;
};
PresentState s_present;

constexpr int kGateValues = 16;
// Ages count VBlanks since each half was last drawn, saturating at 255, which also stands for "not
// seen". The seen fields collect the current frame and are cleared by each tick; last_w and last_h
// hold the size the ages belong to.
struct SplitState {
    uint8_t left_age = 255, right_age = 255;
    uint8_t left_seen = 0, right_seen = 0;
    uint16_t seen_w = 0, seen_h = 0;
    uint16_t last_w = 0, last_h = 0;
    uint32_t gate_address = 0;
    uint32_t gate_values[kGateValues] = {};
    int gate_count = 0;
};
SplitState s_split;

int (*s_skipped_row_hook)(void) = nullptr;

// Guest positions at which a netplay present waits.
constexpr uint32_t kHeldPositions[] = {0x8006CD54u, 0x800768C8u};
bool held_position(uint32_t pc) {
    return std::find(std::begin(kHeldPositions), std::end(kHeldPositions), pc) != std::end(kHeldPositions);
}

// Takes the first nonzero of three guest positions. A nonzero position missing from kHeldPositions
// does not fall through to the next source, so it holds nothing.
bool present_held() {
    if (!psx::netplay_seams.active()) return false;
    if (psx::gpu_devices_seams.sio_hold_present_for_card()) return true;
    uint32_t pc = psx_compiled_irq_resume_pc();
    if (!pc) pc = psx_last_irq_check_pc();
    if (!pc) pc = psx::gpu_netplay_seams.psx_netplay_rb_sticky_bb_pc();
    return held_position(pc);
}

bool split_decision() {
    // A half may go missing for up to eight ticks and still count, so a game that skips drawing
    // one half for a few frames does not flicker out of split mode. Without a gate the ages alone
    // decide; with one, the guest word must also match a listed value at the moment of the call.
    if (s_split.left_age >= 9 || s_split.right_age >= 9) return false;
    if (!s_split.gate_address || !s_split.gate_count) return true;
    const uint32_t word = psx_read_word(s_split.gate_address);
    return std::find(s_split.gate_values, s_split.gate_values + s_split.gate_count, word) !=
           s_split.gate_values + s_split.gate_count;
}

uint8_t age_step(uint8_t age, uint8_t seen) { return seen ? 0 : (age < 255 ? age + 1 : 255); }

} // namespace

void psx::gpu_set_raster_skipped_row_hook(int (*hook)(void)) { s_skipped_row_hook = hook; }

namespace psx::gpu {

void split_note(uint32_t width, uint32_t height, bool left, bool right) {
    if ((s_split.seen_w || s_split.seen_h) && (s_split.seen_w != width || s_split.seen_h != height))
        s_split.left_seen = s_split.right_seen = 0;
    s_split.seen_w = static_cast<uint16_t>(width);
    s_split.seen_h = static_cast<uint16_t>(height);
    if (left) s_split.left_seen = 1;
    if (right) s_split.right_seen = 1;
}

void split_reset() {
    // The gate is configured separately by gpu_ws_set_local_viewport_state_gate, so it has to
    // outlive a GPU reset.
    const SplitState kept = s_split;
    s_split = SplitState{};
    s_split.gate_address = kept.gate_address;
    std::copy(std::begin(kept.gate_values), std::end(kept.gate_values), s_split.gate_values);
    s_split.gate_count = kept.gate_count;
}

SplitSeen split_seen() { return {s_split.left_seen, s_split.right_seen, s_split.seen_w, s_split.seen_h}; }

void split_seen_restore(const SplitSeen& seen) {
    s_split.left_seen = seen.left_seen;
    s_split.right_seen = seen.right_seen;
    s_split.seen_w = seen.seen_w;
    s_split.seen_h = seen.seen_h;
}

void display_reset_present_for_tests() { s_present = PresentState{}; }

} // namespace psx::gpu

extern "C" {

int32_t g_doff_min_this = 2147483647, g_doff_max_this = -2147483647, g_doff_cnt_this = 0;
int32_t g_doff_min_last = 0, g_doff_max_last = 0, g_doff_cnt_last = 0;

GpuDisplayInfo* gpu_get_display_info(GpuDisplayInfo* out) {
    if (!out) return out;
    const auto& g = g_gpu;
    *out = GpuDisplayInfo{};
    out->vram_x = g.display_area_x;
    out->vram_y = g.display_area_y;

    uint32_t width, divider;
    if (g.hres2) {
        width = 368;
        divider = 7;
    } else {
        width = gpu_h_display_width.hres_lut[g.hres1 & 3];
        divider = gpu_h_display_width.cyc_lut[g.hres1 & 3];
    }
    if (g.h_display_x2 > g.h_display_x1) {
        // Converts dot clocks to pixels, rounded to the nearest multiple of 4: 0x200 to 0xC00 is
        // 2560 clocks, which at divider 8 gives 320 + 2, masked to 320. A one-pixel range gives 3,
        // masked to 0, hence the minimum of 4 below.
        width = ((g.h_display_x2 - g.h_display_x1) / divider + 2) & ~3u;
        if (!width) width = 4;
    }
    out->width = std::min(width, 640u);

    const bool pal = g.video_mode != 0;
    const uint32_t first = pal ? 20 : 16, last = pal ? 308 : 256;
    uint32_t screen = pal ? 288 : 240;
    uint32_t visible = 0, top = 0, skip = 0;
    int32_t centre = 0;
    // An empty or reversed vertical range falls back to 240 lines, whereas a valid range wholly
    // outside first..last leaves visible at 0.
    if (g.v_display_y2 <= g.v_display_y1) {
        visible = 240;
    } else {
        const uint32_t r = std::max(first, g.v_display_y1);
        // Clips the range to the standard's visible lines. With PAL off, 10..250 becomes 16..250:
        // visible 234, top 0 and skip 6 for the lines cut off above.
        const uint32_t t = std::min(std::max(first, g.v_display_y2), last);
        if (t > r) {
            visible = t - r;
            top = r - first;
            skip = first > g.v_display_y1 ? first - g.v_display_y1 : 0;
            // The subtraction is unsigned and may wrap; the 16-bit cast restores the sign. With
            // PAL off, 16..240 gives 256 - 272 = -16, so the centre is 8 lines above the standard
            // one.
            const int16_t sum = static_cast<int16_t>(r + t - (pal ? 326 : 272));
            centre = sum / 2;
        }
    }
    if (g.vres) {
        visible *= 2;
        screen *= 2;
        top *= 2;
        skip *= 2;
        out->center_offset = centre * 2;
    } else {
        out->center_offset = centre;
    }

    if (!g.display_depth) {
        out->height = out->screen_height = std::min(visible, 512u);
    } else {
        // The picture may not run past the bottom of the output frame, so its height is limited to
        // the lines left below top.
        out->height = top < screen ? std::min(screen - std::min(top, screen), visible) : 0;
        if (psx::gpu::g_d24.crop && out->height) {
            out->screen_height = out->height;
            out->screen_top = 0;
        } else {
            out->screen_height = screen;
            out->screen_top = std::min(top, screen);
        }
        out->vram_skip = skip;
    }
    out->depth24 = g.display_depth;
    out->disabled = g.display_disabled;
    return out;
}

void gpu_vblank_tick(void) {
    auto& g = g_gpu;
    g.lcf ^= 1;
    psx::machine_debug_seams.gpu_timeline_note(1, g.lcf, 0);
    if (g.vertical_interlace) g.interlace_field = g.lcf ^ 1;

    psx::gpu::depth24_vblank();

    // A frame that set no drawing offset keeps the previous statistics. The extreme start values
    // below make the first offset of a frame replace both bounds.
    if (g_doff_cnt_this) {
        g_doff_min_last = g_doff_min_this;
        g_doff_max_last = g_doff_max_this;
        g_doff_cnt_last = g_doff_cnt_this;
    }
    g_doff_min_this = 2147483647;
    g_doff_max_this = -2147483647;
    g_doff_cnt_this = 0;

    // Ages gathered at another display size say nothing about this one, so they expire before the
    // step below; a half seen this frame then returns to 0. Frames without any sighting skip this
    // and simply age.
    if ((s_split.seen_w || s_split.seen_h) && (s_split.seen_w != s_split.last_w || s_split.seen_h != s_split.last_h)) {
        s_split.left_age = s_split.right_age = 255;
        s_split.last_w = s_split.seen_w;
        s_split.last_h = s_split.seen_h;
    }
    s_split.left_age = age_step(s_split.left_age, s_split.left_seen);
    s_split.right_age = age_step(s_split.right_age, s_split.right_seen);
    s_split.left_seen = s_split.right_seen = 0;
    s_split.seen_w = s_split.seen_h = 0;

    g.gpustat_reads = 0;
    psx::gpu_mods_seams.mod_runtime_on_vblank();
    psx_irq_raise(0, 0);

    // The interrupt is raised before the host frame runs. With no callback registered nothing
    // becomes pending either.
    if (!s_present.callback) return;
    if (psx::netplay_seams.active())
        s_present.pending = 1;
    else
        s_present.callback(0);
}

void gpu_set_vblank_callback(GpuVblankCallback callback) { s_present.callback = callback; }
void gpu_vblank_arm_deferred_present(void) { s_present.pending = 1; }

void gpu_vblank_clear_deferred_present(void) {
    s_present.pending = 0;
    s_present.guard = 0;
}

int gpu_vblank_present_pending(void) { return s_present.pending; }
// While the guard is set, gpu_vblank_flush_present returns at once. This lifts it when the
// callback has not returned to the flush, and unlike gpu_vblank_clear_deferred_present it keeps
// the pending present.
void gpu_vblank_release_present_flush_guard(void) { s_present.guard = 0; }

void gpu_vblank_flush_present(void) {
    // Returning here leaves the present pending for a later call. The guard stops a callback that
    // flushes again from nesting.
    if (s_present.guard || !s_present.pending || psx_get_in_exception()) return;
    if (present_held()) return;
    s_present.guard = 1;
    // The frame may arm another present while it runs.
    while (s_present.pending) {
        // Cleared before the call, so that a present armed by the callback survives and gets
        // another round of the loop.
        s_present.pending = 0;
        if (!s_present.callback) break;
        s_present.callback(0);
    }
    s_present.guard = 0;
}

void gpu_ws_set_local_viewport_state_gate(uint32_t address, const uint32_t* values, int count) {
    // A null list or a count of zero or less removes the gate; more than 16 values are cut to the
    // first 16.
    const int n = values ? std::clamp(count, 0, kGateValues) : 0;
    s_split.gate_address = n > 0 ? address : 0;
    s_split.gate_count = n;
    std::fill(std::begin(s_split.gate_values), std::end(s_split.gate_values), 0u);
    if (n > 0) std::copy(values, values + n, s_split.gate_values);
}

int gpu_last_frame_vertical_split_screen(void) { return split_decision() ? 1 : 0; }

void gpu_vertical_split_debug(int* split, int* left_age, int* right_age) {
    if (split) *split = split_decision() ? 1 : 0;
    if (left_age) *left_age = s_split.left_age;
    if (right_age) *right_age = s_split.right_age;
}

int gpu_video_standard_is_pal(void) { return static_cast<int>(g_gpu.video_mode); }
int gpu_display_is_interlaced(void) { return static_cast<int>(g_gpu.vertical_interlace); }

int gpu_raster_skipped_row(void) {
    if (s_skipped_row_hook) return s_skipped_row_hook();
    const auto& g = g_gpu;
    // The parity follows the absolute VRAM row: with display_area_y 0 and lcf 1, odd rows are
    // skipped.
    if (g.draw_to_display || !g.vres || !g.vertical_interlace) return -1;
    return static_cast<int>((g.display_area_y + g.lcf) & 1);
}

void gpu_observer_video_state(uint32_t out[5]) {
    if (!out) return;
    const auto& g = g_gpu;
    // Packs the fields into bits 0 to 6: hres1 1 with vres and vertical_interlace set gives 1 + 4
    // + 32 = 0x25.
    out[0] =
        g.hres1 | g.vres << 2 | g.video_mode << 3 | g.display_depth << 4 | g.vertical_interlace << 5 | g.hres2 << 6;
    out[1] = g.v_display_y1;
    out[2] = g.v_display_y2;
    out[3] = g.interlace_field;
    out[4] = g.lcf;
}

void gpu_get_crtc_debug(uint32_t* h_x1, uint32_t* h_x2, uint32_t* v_y1, uint32_t* v_y2, uint32_t* hres1,
                        uint32_t* hres2) {
    const auto& g = g_gpu;
    if (h_x1) *h_x1 = g.h_display_x1;
    if (h_x2) *h_x2 = g.h_display_x2;
    if (v_y1) *v_y1 = g.v_display_y1;
    if (v_y2) *v_y2 = g.v_display_y2;
    if (hres1) *hres1 = g.hres1;
    if (hres2) *hres2 = g.hres2;
}

} // extern "C"
