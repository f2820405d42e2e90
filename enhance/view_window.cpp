/*
 * Works out how the extra native-wide columns are shared between the left and right of the
 * picture, and holds the backdrop and edge switches. ws_view_sample_take reads the guest's camera
 * and level bounds, or the override's, and publishes the split with its frame number in
 * ws_view_sample. ws_bg_phase_note stamps draw phases with the frame they occur in, and
 * phase3_noted_this_frame compares that stamp with the current frame. The state lives in s_vw
 * until view_window_reset.
 */
#include "enhance/view_window.h"

#include <algorithm>

#include "enhance/role_tags.h"
#include "enhance/widescreen.h"
#include "machine/memory/bus.h"
#include "machine/seams/frontend.h"

namespace {

struct ViewWindow {
    bool override_on = false;
    int32_t override_min = 0, override_max = 0;
    bool flat_backdrop = false, phase_backdrop = false;
    bool textured_edges = false;
    bool in_place = false;
    // Wraps to 1000 frames before frame 0, so at start-up an unsigned age comes out as 1000 and
    // not as current.
    uint32_t phase_frame = 0u - 1000u;
    bool phase3_seen = false;
    uint32_t phase3_frame = 0u - 1000u;
};
ViewWindow s_vw;

uint32_t frame_now() { return static_cast<uint32_t>(s_frame_count); }
bool wider_than_4_3() { return int64_t{psx::ws::aspect_w()} * 3 > int64_t{psx::ws::aspect_h()} * 4; }
int16_t guest_half(uint32_t address) { return static_cast<int16_t>(psx_read_half_raw(address)); }

} // namespace

namespace psx::ws {
bool nw_flat_backdrop() { return s_vw.flat_backdrop; }
bool nw_phase_backdrop() { return s_vw.phase_backdrop; }
bool nw_textured_edges() { return s_vw.textured_edges; }
bool auto_ui_in_place() { return s_vw.in_place; }
// phase3_seen is cleared only by the first note of a later frame, so the frame stamp has to match
// too.
bool phase3_noted_this_frame() { return s_vw.phase3_seen && s_vw.phase_frame == frame_now(); }
uint32_t phase3_frame() { return s_vw.phase3_frame; }
void view_window_reset() { s_vw = ViewWindow{}; }
void view_bounds_override_clear() { s_vw.override_on = false; }
} // namespace psx::ws

extern "C" {

int32_t ws_nw_present_width(void) {
    int32_t present = 0;
    if (ws_local_viewport_layout(nullptr, nullptr, &present, nullptr)) return present;
    const int32_t w = psx::ws::layout_width();
    if (psx::ws::mode() == GPU_WS_MODE_NATIVE_WIDE && !gpu_ws_present_native_43())
        return w + 2 * ws_nw_configured_offset();
    return w;
}

void gpu_ws_set_view_bounds_override(int on, int32_t minimum, int32_t maximum) {
    // An inverted pair changes nothing, not even the on switch.
    if (minimum > maximum) return;
    s_vw.override_on = on != 0;
    s_vw.override_min = minimum;
    s_vw.override_max = maximum;
}

void ws_view_sample_take(void) {
    if (psx::ws::manual_view_anchor() || !ws_view_enabled()) return;
    const uint32_t* addrs = psx::ws::view_anchor_addresses();
    // 64-bit: an override's bounds may lie anywhere in 32 bits.
    const int64_t e = ws_nw_configured_offset();
    const int64_t c = guest_half(addrs[0]);
    const int64_t lo = s_vw.override_on ? s_vw.override_min : guest_half(addrs[1]);
    const int64_t hi = s_vw.override_on ? s_vw.override_max : guest_half(addrs[2]);
    // The even split stands when the camera lies outside its bounds or the enable byte is zero.
    int64_t left = e, right = e, shift = 0, pad_left = 0, pad_right = 0;
    if (lo <= c && c <= hi && e > 0 && (psx_read_byte_raw(addrs[3]) & 0xFFu) != 0) {
        const int64_t room = c - lo;
        // The nearer edge limits its side and the other side takes the rest: with e = 53, 20
        // columns of room on the left and plenty on the right, left is 20, right 86 and shift -33.
        // If the right has only 30, 56 columns remain and are padded 28 a side.
        right = std::min(hi - c, 2 * e - std::min(room, e));
        left = std::min(room, 2 * e - right);
        const int64_t spare = 2 * e - right - left;
        pad_left = spare / 2;
        pad_right = spare - pad_left;
        shift = left - e + pad_left;
    }
    // Each value lies within 0..2E (the shift within -E..E).
    ws_view_sample = WsViewSample{{static_cast<int32_t>(left), static_cast<int32_t>(right), static_cast<int32_t>(shift),
                                   static_cast<int32_t>(pad_left), static_cast<int32_t>(pad_right)},
                                  static_cast<int32_t>(frame_now())};
}

void gpu_ws_set_nw_flat_backdrop(int on) { s_vw.flat_backdrop = on != 0; }
void gpu_ws_set_nw_phase_backdrop(int on) { s_vw.phase_backdrop = on != 0; }
void gpu_ws_set_auto_ui_in_place(int on) { s_vw.in_place = on != 0; }

void gpu_ws_set_nw_textured_edges(int on, int scale_percent) {
    s_vw.textured_edges = on != 0;
    g_ws_tex_edge_pct = scale_percent;
}

int gpu_ws_nw_flat_backdrop_enabled(void) {
    return psx::ws::mode() == GPU_WS_MODE_NATIVE_WIDE && s_vw.flat_backdrop ? 1 : 0;
}

int gpu_ws_background_stretch_active(void) { return psx::ws::background_stretch_live() ? 1 : 0; }

int gpu_ws_background_requires_full_composite(void) {
    if (psx::ws::mode() != GPU_WS_MODE_NATIVE_WIDE || !wider_than_4_3()) return 0;
    return psx::ws::background_tagged() || s_vw.phase_backdrop || s_vw.flat_backdrop ? 1 : 0;
}

void ws_bg_phase_note(int32_t phase) {
    const uint32_t now = frame_now();
    // The first note of a frame drops the previous frame's flag, while phase3_frame keeps the last
    // frame that had one. Phases 0x30 to 0x3F count.
    if (s_vw.phase_frame != now) {
        s_vw.phase_frame = now;
        s_vw.phase3_seen = false;
    }
    if ((phase >> 4) == 3) {
        s_vw.phase3_seen = true;
        s_vw.phase3_frame = now;
    }
}

} // extern "C"
