/*
 * Holds the widescreen configuration and turns the aspect, mode and display width into margins,
 * layout widths and the wide render target. The setters write s_ws, and the margin and width
 * getters derive their values from it and the current display on demand. gpu_ws_configure and the
 * netplay setter pass their changes to hold_configure and then to ws_nw_sync_target, which sizes
 * the target and attaches it to the drawn area. An active split_layout takes precedence over the
 * full display when a width or offset is derived.
 */
#include "enhance/widescreen.h"

#include "enhance/backdrop.h"
#include "enhance/bg2d_stream.h"
#include "enhance/cull_evaluations.h"
#include "enhance/cull_sites.h"
#include "enhance/native_hold.h"
#include "enhance/role_tags.h"
#include "enhance/ui_prepass.h"
#include "enhance/view_window.h"
#include "enhance/view_cone.h"
#include "enhance/ws_diagnostics.h"

#include <algorithm>
#include <iterator>
#include <numeric>

#include "gpu/correction_switches.h"
#include "gpu/display_state.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer.h"
#include "gpu/widescreen/widescreen_packets.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/frontend.h"

using psx::gpu::g_gpu;

namespace {

struct WidescreenConfig {
    int mode = GPU_WS_MODE_OFF;
    int32_t aspect_w = 4, aspect_h = 3;
    // Horizontal scale against 4:3 as a reduced fraction; 1/1 outside projection mode.
    int32_t ratio_n = 1, ratio_d = 1;
    psx::ws::Switches switches{};
    bool manual_anchor = false;
    // In order: camera x, lower bound, upper bound, enable byte. Automatic anchoring needs all
    // four to be nonzero.
    uint32_t view_addrs[4] = {};
    bool clear_reveal = false;
    bool netplay_local_viewport = false;
    bool second_viewport = false;
    bool local_viewport_native_wide = false;
    uint32_t gate_match_n = 0, gate_match_tagged = 0;
    // Half-open range of physical addresses; equal ends match nothing.
    uint32_t left_hud_lo = 0, left_hud_hi = 0;
    bool precise_nclip = false;
    uint32_t sprite_anchor_addr = 0;
    // Negative means no override; 0 is a real override that forces a margin of 0.
    int32_t margin_override = -1;
    int32_t cull_guard_pixels = 0;
    int32_t activation_guard_pixels = 0;
    bool local_view_only = false, local_view_scope = false;
    psx::ws::TagCounters counters{};
};
WidescreenConfig s_ws;

uint32_t frame_now() { return static_cast<uint32_t>(s_frame_count); }

bool automatic_anchor_configured() {
    return std::all_of(std::begin(s_ws.view_addrs), std::end(s_ws.view_addrs), [](uint32_t a) { return a != 0; });
}

int32_t display_width() {
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    // A display width of 0 falls back to 320, so the width computations have a nonzero base.
    return info.width ? static_cast<int32_t>(info.width) : 320;
}

void hold_configure() {
    psx::ws::hold_configure(s_ws.mode, s_ws.netplay_local_viewport && s_ws.local_viewport_native_wide);
}

// Compared by cross-multiplication in 64 bits, so no fraction is rounded: 16:9 gives 48 > 36.
bool wider_than_4_3() { return int64_t{s_ws.aspect_w} * 3 > int64_t{s_ws.aspect_h} * 4; }

// The netplay split screen: the local player's half of the display, widened on its own to
// the aspect, while the GPU sees both halves drawn (and the title's viewport state word
// agrees).
bool split_layout(int32_t* base_x, int32_t* viewport_w, int32_t* full_w, int32_t* margin) {
    // The outputs may be null and are written only on success, so callers can preset their
    // fallback values. This configuration and the GPU's split detection must both agree before the
    // display is divided.
    if (!s_ws.netplay_local_viewport || s_ws.mode != GPU_WS_MODE_NATIVE_WIDE || !wider_than_4_3()) return false;
    int split = 0;
    gpu_vertical_split_debug(&split, nullptr, nullptr);
    if (!split) return false;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    const psx::ws::SplitLayout l = psx::ws::split_layout_of(info, s_ws.aspect_w, s_ws.aspect_h, s_ws.second_viewport);
    if (!l.active) return false;
    if (base_x) *base_x = l.base_x;
    if (viewport_w) *viewport_w = l.local_w;
    if (full_w) *full_w = l.present_w;
    if (margin) *margin = l.padding;
    return true;
}

} // namespace

namespace psx::ws {
SplitLayout split_layout_of(const GpuDisplayInfo& display, int32_t aspect_w, int32_t aspect_h, bool right_half) {
    // Only a plain 15-bit picture of even width splits into two equal halves.
    if (display.disabled || display.depth24 || display.width < 2 || (display.width & 1) || !display.height)
        return {};
    const int64_t f = display.width, half = f / 2, aw = aspect_w, ah = aspect_h;
    // Rounds the full display's wide width to the nearest column and never goes below half. A
    // 320-column display at 16:9 gives 427; less the half of 160, 267 are extra, so the padding is
    // 133 a side and the present width 426.
    const int64_t wide = std::max((f * aw * 3 + ah * 2) / (ah * 4), half);
    const int64_t extra = wide - half;
    if (extra <= 1) return {};
    return {true, static_cast<int32_t>(display.vram_x + (right_half ? half : 0)), static_cast<int32_t>(half),
            static_cast<int32_t>(half + extra / 2 * 2), static_cast<int32_t>(extra / 2)};
}

int mode() { return s_ws.mode; }
bool view_anchor_configured() { return s_ws.manual_anchor || automatic_anchor_configured(); }
bool clear_reveal() { return s_ws.clear_reveal; }
bool netplay_local_viewport() { return s_ws.netplay_local_viewport; }
bool local_viewport_native_wide() { return s_ws.local_viewport_native_wide; }
bool precise_nclip() { return s_ws.precise_nclip; }
void squash_ratio(int32_t* n, int32_t* d) {
    *n = s_ws.ratio_n;
    *d = s_ws.ratio_d;
}
bool in_left_hud_packet_range(uint32_t addr29) { return s_ws.left_hud_lo <= addr29 && addr29 < s_ws.left_hud_hi; }
const Switches& switches() { return s_ws.switches; }
bool manual_view_anchor() { return s_ws.manual_anchor; }
const uint32_t* view_anchor_addresses() { return s_ws.view_addrs; }
void note_gate_match() { ++s_ws.gate_match_n; }
void note_gate_match_tagged() { ++s_ws.gate_match_tagged; }
TagCounters& tag_counters() { return s_ws.counters; }
int32_t aspect_w() { return s_ws.aspect_w; }
int32_t aspect_h() { return s_ws.aspect_h; }
int32_t cull_guard_pixels() { return s_ws.cull_guard_pixels; }
int32_t layout_width() {
    int32_t w = 0;
    if (split_layout(nullptr, &w, nullptr, nullptr)) return w;
    return display_width();
}

// The values given to the exported globals repeat their initialisers below, and the two have to be
// kept the same.
void reset_for_tests() {
    s_ws = WidescreenConfig{};
    ui_prepass_reset();
    bg2d_reset();
    diagnostics_reset();
    cull_sites_reset();
    cull_evaluations_reset();
    view_cone_reset();
    backdrop_reset();
    role_tags_reset();
    view_window_reset();
    ws_view_sample = WsViewSample{{0, 0, 0, 0, 0}, -1};
    g_ws_bd_stretch_on = 1;
    g_ws_bd_stretch_pct = 0;
    g_ws_bd_phase_mode = 1;
    g_ws_bd_phase_thresh = 24;
    g_ws_tex_edge_pct = 0;
    g_dbg_match_n = g_dbg_match_tagged = 0;
    hold_reset();
}
} // namespace psx::ws

extern "C" {

WsViewSample ws_view_sample = {{0, 0, 0, 0, 0}, -1};
int g_ws_bd_stretch_on = 1;
int g_ws_bd_stretch_pct = 0;
int g_ws_bd_phase_mode = 1;
int g_ws_bd_phase_thresh = 24;
int g_ws_tex_edge_pct = 0;
uint32_t g_dbg_match_n = 0;
uint32_t g_dbg_match_tagged = 0;

void gpu_ws_configure(int aspect_w, int aspect_h, uint32_t sprite_anchor_addr, int hud_sprite_squash, int mode) {
    // Each side falls back on its own, which keeps both at 1 or more and the later divisors above
    // zero.
    s_ws.aspect_w = aspect_w < 1 ? 4 : aspect_w;
    s_ws.aspect_h = aspect_h < 1 ? 3 : aspect_h;
    s_ws.mode = mode;
    s_ws.switches.tagged_sprite_layout = sprite_anchor_addr != 0;
    s_ws.sprite_anchor_addr = sprite_anchor_addr;
    s_ws.switches.hud_sprite_squash = hud_sprite_squash != 0;
    if (mode == GPU_WS_MODE_PROJECTION) {
        // At 16:9 this is 48 / 36, reduced by 12 to 4 / 3.
        const int32_t n = s_ws.aspect_w * 3, d = s_ws.aspect_h * 4;
        const int32_t g = std::gcd(n, d);
        s_ws.ratio_n = n / g;
        s_ws.ratio_d = d / g;
    } else {
        s_ws.ratio_n = s_ws.ratio_d = 1;
    }
    // These work from the mode and aspect stored above, so they come last.
    hold_configure();
    ws_nw_sync_target(0);
}

void gpu_ws_set_auto_ui_proportional(int on) { s_ws.switches.auto_ui_proportional = on != 0; }

void gpu_ws_set_auto_ui_squash(int on) {
    s_ws.switches.auto_ui_squash = on != 0;
    psx::ws::ui_prepass_reset();
    s_ws.counters.auto_ui_hits = 0;
    s_ws.counters.auto_ui_transforms = 0;
}

void gpu_ws_set_clear_reveal(int flag) { s_ws.clear_reveal = flag != 0; }

void gpu_ws_set_manual_view_anchor(int on, int anchor) {
    if (on) {
        const int32_t offset = ws_nw_configured_offset();
        // The anchor cannot move past the extra columns. With an offset of 53, an anchor of 20
        // gives 73 on the left and 33 on the right. The offset used is the one at the time of this
        // call.
        const int32_t a = std::clamp<int32_t>(anchor, -offset, offset);
        s_ws.manual_anchor = true;
        ws_view_sample = WsViewSample{{offset + a, offset - a, a, 0, 0}, static_cast<int32_t>(frame_now())};
        gr_wide_set_view(ws_view_enabled(), a, 0, 0);
        return;
    }
    const bool was_on = s_ws.manual_anchor;
    s_ws.manual_anchor = false;
    // With automatic anchoring configured, a later sample can replace the manual one; otherwise
    // the manual one would linger, so it is marked unset here.
    if (was_on && !automatic_anchor_configured()) {
        ws_view_sample.frame = -1;
        gr_wide_set_view(0, 0, 0, 0);
    }
}

void gpu_ws_set_view_anchor(uint32_t camera_x_addr, uint32_t min_addr, uint32_t max_addr, uint32_t enable_addr) {
    s_ws.view_addrs[0] = camera_x_addr;
    s_ws.view_addrs[1] = min_addr;
    s_ws.view_addrs[2] = max_addr;
    s_ws.view_addrs[3] = enable_addr;
    // New addresses end both the manual anchor and the bounds override, and the old sample is
    // discarded because it was not taken from them.
    s_ws.manual_anchor = false;
    psx::ws::view_bounds_override_clear();
    ws_view_sample = WsViewSample{{0, 0, 0, 0, 0}, -1};
    gr_wide_set_view(0, 0, 0, 0);
}

void gpu_ws_set_netplay_local_viewport(int on, int local_viewport) {
    s_ws.netplay_local_viewport = on != 0;
    // 1 selects the right half; other values select the left.
    s_ws.second_viewport = local_viewport == 1;
    hold_configure();
    ws_nw_sync_target(0);
}

void gpu_ws_set_nw_backdrop(int on) { s_ws.switches.nw_backdrop = on != 0; }
void gpu_ws_set_nw_hud_corners(int on) { s_ws.switches.nw_hud_corners = on != 0; }
void gpu_ws_set_nw_hud_tag_rects(int on) { s_ws.switches.nw_hud_tag_rects = on != 0; }

void gpu_ws_set_nw_left_hud_packet_range(uint32_t lo, uint32_t hi) {
    s_ws.left_hud_lo = lo & 0x1FFFFFFFu;
    s_ws.left_hud_hi = hi & 0x1FFFFFFFu;
}

void gpu_ws_set_precise_nclip(int on) {
    s_ws.precise_nclip = on != 0;
    gpu_pgxp_rederive_enable();
}

int gpu_ws_precise_nclip_enabled(void) { return s_ws.precise_nclip && psx_ws_x_margin() > 0 ? 1 : 0; }

int gpu_ws_netplay_local_viewport_width(void) {
    int32_t w = 0;
    return split_layout(nullptr, nullptr, &w, nullptr) ? w : 0;
}

int gpu_ws_netplay_local_viewport_base_x(void) {
    int32_t x = 0;
    return split_layout(&x, nullptr, nullptr, nullptr) ? x : 0;
}

void gpu_ws_set_local_viewport_native_wide(int on) {
    s_ws.local_viewport_native_wide = on != 0;
    hold_configure();
}

void psx_ws_dbg_gate_frame_snapshot(void) {
    // Publishes the counts gathered since the last snapshot and starts new ones, so the globals do
    // not show a partial count.
    g_dbg_match_n = s_ws.gate_match_n;
    g_dbg_match_tagged = s_ws.gate_match_tagged;
    s_ws.gate_match_n = s_ws.gate_match_tagged = 0;
}

int32_t ws_nw_configured_offset(void) {
    const int64_t aw = s_ws.aspect_w, ah = s_ws.aspect_h;
    if (s_ws.mode != GPU_WS_MODE_NATIVE_WIDE || !wider_than_4_3()) return 0;
    int32_t margin = 0;
    if (split_layout(nullptr, nullptr, nullptr, &margin)) return margin;
    // Extra columns on one side, rounded to nearest: 320 columns at 16:9 give (12 * 320 + 36) / 72
    // = 53.
    return static_cast<int32_t>(((aw * 3 - ah * 4) * display_width() + ah * 4) / (ah * 8));
}

int32_t gpu_ws_configured_x_reveal(void) { return ws_nw_configured_offset(); }

int32_t ws_nw_extra(void) {
    // Zero while the picture is presented in native 4:3, whereas the configured offset does not
    // look at that.
    if (s_ws.mode != GPU_WS_MODE_NATIVE_WIDE || gpu_ws_present_native_43()) return 0;
    return 2 * ws_nw_configured_offset();
}

int ws_local_viewport_layout(int32_t* base_x, int32_t* viewport_w, int32_t* full_w, int32_t* margin) {
    return split_layout(base_x, viewport_w, full_w, margin) ? 1 : 0;
}

int32_t ws_disp_w(void) {
    int32_t w = 0;
    if (split_layout(nullptr, &w, nullptr, nullptr)) return w;
    return display_width();
}

int32_t gpu_ws_display_width(void) { return ws_disp_w(); }

int32_t ws_disp_x(void) {
    int32_t x = 0;
    if (split_layout(&x, nullptr, nullptr, nullptr)) return x;
    return 0;
}

int ws_view_enabled(void) {
    return psx::ws::view_anchor_configured() && s_ws.mode == GPU_WS_MODE_NATIVE_WIDE && !gpu_ws_present_native_43() &&
           ws_disp_w() <= 384;
}

int ws_vertical_split_active(void) { return gpu_last_frame_vertical_split_screen(); }

int32_t psx_ws_x_margin(void) {
    // Checked before the override, so outside the local scope even a forced margin reads 0.
    if (s_ws.local_view_only && !s_ws.local_view_scope) return 0;
    if (s_ws.margin_override >= 0) return s_ws.margin_override;
    if (s_ws.mode == GPU_WS_MODE_NATIVE_WIDE && wider_than_4_3()) {
        const int32_t m = ws_nw_configured_offset();
        // An anchored view can put all extra columns on one side, so the margin covers both sides'
        // worth: 106 at 320 columns and 16:9, plus the guard.
        return (psx::ws::view_anchor_configured() ? 2 * m : m) + s_ws.cull_guard_pixels;
    }
    if (s_ws.ratio_n == s_ws.ratio_d || gpu_ws_present_native_43()) return 0;
    const int32_t w = psx::ws::layout_width();
    const int32_t half = w < 64 ? 160 : w / 2;
    // A ratio of 4 / 3 and a half-width of 160 give (160 + 1) / 3 = 53, before the guard is added.
    return ((s_ws.ratio_n - s_ws.ratio_d) * half + s_ws.ratio_d / 2) / s_ws.ratio_d + s_ws.cull_guard_pixels;
}

int32_t psx_ws_x_margin_320(void) {
    const int32_t m = psx_ws_x_margin();
    const int32_t w = psx::ws::layout_width();
    if (w < 64 || w == 320 || w == 321) return m;
    // Margin 107 at width 640 becomes (17120 + 160) / 320 = 54.
    const int64_t half = w / 2;
    return static_cast<int32_t>((int64_t{m} * 160 + w / 4) / half);
}

int32_t psx_ws_activation_margin(void) {
    const int32_t m = psx_ws_x_margin();
    // The activation guard is added only to a positive margin, so an unwidened view gets no extra
    // activation distance.
    return m <= 0 ? 0 : m + s_ws.activation_guard_pixels;
}

uint32_t gpu_ws_sprite_anchor_address(void) { return s_ws.sprite_anchor_addr; }

void gpu_ws_set_margin_override(int value) { s_ws.margin_override = value < 0 ? -1 : value; }
void gpu_ws_set_cull_guard_pixels(int pixels) { s_ws.cull_guard_pixels = std::clamp(pixels, 0, 256); }
void gpu_ws_set_activation_guard_pixels(int pixels) { s_ws.activation_guard_pixels = std::clamp(pixels, 0, 256); }
void gpu_ws_set_local_view_only(int on) { s_ws.local_view_only = on != 0; }
void gpu_ws_set_local_view_scope(int on) { s_ws.local_view_scope = on != 0; }
int gpu_ws_local_view_only(void) { return s_ws.local_view_only ? 1 : 0; }

// The target is chosen from the draw area and display of the moment, so a change in either takes
// effect at the next call. The parameter is ignored.
void ws_nw_sync_target(int) {
    if (s_ws.mode != GPU_WS_MODE_NATIVE_WIDE || gpu_ws_present_native_43()) {
        gr_wide_set_view(0, 0, 0, 0);
        gr_wide_disable_target();
        return;
    }
    const auto& g = g_gpu;
    const int32_t m = ws_nw_configured_offset();
    gr_wide_configure(ws_disp_w() + 2 * m, m);
    const int64_t left = g.draw_area_left, right = g.draw_area_right, top = g.draw_area_top,
                  bottom = g.draw_area_bottom;
    int32_t bx = 0, bw = 0;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    const bool area_rows = bottom >= top;
    if (split_layout(&bx, &bw, nullptr, nullptr)) {
        // The draw area's right edge is inclusive, the end of the half is not. Apart from the
        // check that the area is not upside down, only columns are compared here.
        if (area_rows && right >= bx && left < int64_t{bx} + bw) {
            gr_wide_set_target(bx);
            return;
        }
    } else if (!s_ws.netplay_local_viewport) {
        const int64_t dx = info.vram_x, dy = info.vram_y;
        // The draw area has to overlap the displayed picture in both directions; the target is
        // then set by the picture's left edge, not the draw area's.
        if (!info.disabled && info.width > 0 && info.height > 0 && right >= dx && left < dx + info.width &&
            bottom >= dy && top < dy + info.height) {
            gr_wide_set_target(static_cast<int>(dx));
            return;
        }
    }
    // A draw area away from the displayed picture still gets a target when in_start_list accepts
    // its left edge, as can happen when one buffer is drawn while another is shown. The netplay
    // viewport has no such fallback.
    if (!s_ws.netplay_local_viewport && psx::gpu::in_start_list(g.draw_area_left)) {
        gr_wide_set_target(static_cast<int>(g.draw_area_left));
        return;
    }
    gr_wide_disable_target();
}

} // extern "C"
