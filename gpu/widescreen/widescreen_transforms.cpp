// Per-draw widescreen transforms. They read the enhancement's configuration and tables
// afresh for every primitive and keep no state of their own.
#include "gpu/widescreen/widescreen_transforms.h"

#include <algorithm>
#include <cmath>

#include "gpu/display_state.h"
#include "gpu/commands/gp0_execute.h"
#include "gpu/gpu_state.h"
#include "gpu/seams/enhance.h"
#include "gpu/commands/triangle_preparation.h"
#include "gpu/widescreen/widescreen_packets.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/enhance.h"
#include "machine/seams/frontend.h"

using namespace psx::gpu;

namespace {

struct Viewport {
    int32_t vx; // split layout base x, 0 without a split
    int32_t w;  // layout width
    int32_t h;  // visible height, 240 when the display reports 0
};

Viewport viewport() {
    Viewport v{0, layout_width(), 240};
    int32_t bx = 0, bw = 0, full = 0, margin = 0;
    if (psx::gpu_enhance_seams.ws_local_viewport_layout(&bx, &bw, &full, &margin)) v.vx = bx;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    if (info.height) v.h = static_cast<int32_t>(info.height);
    return v;
}

int32_t nearest(double v) { return static_cast<int32_t>(std::round(v)); }

bool packet_known() { return g_gpu.gp0_cmd_source_addr != kNoSource; }

// An explicit anchor in native wide keeps the element where the anchor puts it.
bool native_wide_anchored() { return native_wide_active() && ws_explicit_hud_anchor_ex(nullptr, nullptr); }

// Step 1 of the auto-UI transforms: an explicit anchor in projection mode.
bool projection_anchor(int32_t* xs, int n) {
    int32_t a = 0;
    int projected = 0;
    if (!ws_projection_hud_anchor_ex(&a, &projected)) return false;
    int32_t num, den;
    psx::gpu_enhance_seams.squash_ratio(&num, &den);
    // A projected element is moved whole, one shift for every vertex, so its width is kept;
    // otherwise each vertex is squashed toward the anchor. True tells the caller the primitive is
    // settled.
    const int32_t shift = projected ? ws_projected_hud_shift(a) : 0;
    for (int i = 0; i < n; ++i) xs[i] = projected ? xs[i] + shift : squash_x(xs[i], a, num, den);
    return true;
}

// The auto-UI placement of n vertices about the item's anchor.
void place_about_item(const WsUiPrepassItem& item, int32_t* xs, int32_t* ys, int n) {
    int32_t num, den;
    psx::gpu_enhance_seams.squash_ratio(&num, &den);
    // At size 1 or above only x is scaled, by the integer squash. Below 1 both axes shrink about
    // the item's anchor: x by f * den / num, y by f alone.
    const double f = ws_auto_ui_size();
    const int32_t delta = ws_shared_ui_delta();
    const int32_t ax = item.anchor_x, ay = item.anchor_y;
    for (int i = 0; i < n; ++i) {
        if (f >= 1) {
            xs[i] = squash_x(xs[i], ax, num, den);
        } else {
            const double d = static_cast<double>(xs[i]) - ax;
            xs[i] = ax + nearest(f * d * den / num);
        }
        if (ui_pass() != -1) xs[i] += delta;
        if (f < 1) ys[i] = ay + nearest(f * (static_cast<double>(ys[i]) - ay));
    }
    ++psx::gpu_enhance_seams.tag_counters().auto_ui_transforms;
}

// The anchor of a sprite by the third of the viewport its centre lies in.
int32_t third_anchor(int32_t x, int32_t w, const Viewport& v) {
    // This is 6 times the centre's distance from the viewport's left, so thirds are compared
    // without fractions. For width 320 and w 32, x 90 gives 636, under 640, and anchors left; x 91
    // gives 642 and anchors at the centre.
    const int64_t o = 3 * (int64_t{w} + 2 * (int64_t{x} - v.vx));
    if (o < 2 * int64_t{v.w}) return v.vx;
    if (o > 4 * int64_t{v.w}) return v.vx + v.w;
    return v.vx + v.w / 2;
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

} // namespace

namespace psx::gpu {

bool squash_active(int32_t* n, int32_t* d) {
    psx::gpu_enhance_seams.squash_ratio(n, d);
    return *n != *d && !psx::enhance_seams.gpu_ws_present_native_43();
}

int32_t squash_x(int32_t x, int32_t a, int32_t n, int32_t d) {
    if (n == 0) return a;
    const int64_t dist = int64_t{x} - a;
    const int64_t s = dist < 0 ? -1 : 1;
    // Half of n, signed like the distance, rounds to nearest. With anchor 320, n 4 and d 3, x 310
    // gives (-30 - 2) / 4 = -8, so 312.
    return static_cast<int32_t>(a + (dist * d + s * (n / 2)) / n);
}

int32_t squash_size(int32_t w, int32_t n, int32_t d) {
    if (n == 0) return 1;
    // The floor of 1 keeps a narrow element from vanishing: w 1 with n 4 and d 1 gives 3 / 4 = 0,
    // raised to 1.
    return static_cast<int32_t>(std::max<int64_t>(1, (int64_t{w} * d + n / 2) / n));
}

int32_t sprite_third_anchor(int32_t x, int32_t width) { return third_anchor(x, width, viewport()); }

} // namespace psx::gpu

extern "C" {

double ws_auto_ui_size(void) {
    int32_t n, d;
    psx::gpu_enhance_seams.squash_ratio(&n, &d);
    if (!psx::gpu_enhance_seams.switches().auto_ui_proportional ||
        psx::gpu_enhance_seams.mode() == GPU_WS_MODE_NATIVE_WIDE || n <= 0)
        return 1.0;
    // n 4 and d 3 give exactly 1, full size; a stronger squash such as n 2 and d 1 gives the root
    // of 2/3, about 0.816. The cap keeps a weaker squash from enlarging elements.
    return std::min(1.0, std::sqrt(static_cast<double>(d) * 4.0 / 3.0 / n));
}

int32_t ws_ui_x(int32_t x, int32_t anchor, double f) {
    int32_t n, d;
    psx::gpu_enhance_seams.squash_ratio(&n, &d);
    if (f >= 1) return squash_x(x, anchor, n, d);
    const double dist = static_cast<double>(x) - anchor;
    return anchor + nearest(dist * d / n * f);
}

int32_t ws_shared_ui_delta(void) {
    const int pass = ui_pass();
    if (pass == -1) return 0;
    const int32_t w = viewport().w;
    // Moves an element from the middle of the layout to the middle of a half: with width 320, pass
    // 1 gives 240 - 160 = 80 and a pass other than 1 or -1 gives 80 - 160 = -80.
    return (pass == 1 ? 3 * w : w) / 4 - w / 2;
}

// Explicit projection anchors come first, then native-wide anchors and tagged primitives are
// refused, and only then is the pre-pass item looked up. A return of 0 leaves the vertices
// untouched.
int ws_auto_ui_transform_part(int32_t* xs, int32_t* ys, int n) {
    if (projection_anchor(xs, n)) return 1;
    if (native_wide_anchored() || psx::gpu_enhance_seams.psx_ws_prim_is_tagged()) return 0;
    const WsUiPrepassItem* item = ws_auto_ui_item();
    if (!item) return 0;
    place_about_item(*item, xs, ys, n);
    return 1;
}

void ws_auto_ui_transform_quad(int32_t xs[4], int32_t ys[4]) {
    if (projection_anchor(xs, 4)) return;
    if (native_wide_anchored() || psx::gpu_enhance_seams.psx_ws_prim_is_tagged()) return;
    if (!ws_axis_aligned_quad(xs, ys)) {
        ws_auto_ui_transform_part(xs, ys, 4);
        return;
    }
    const int32_t x_lo = *std::min_element(xs, xs + 4), x_hi = *std::max_element(xs, xs + 4);
    const int32_t y_lo = *std::min_element(ys, ys + 4), y_hi = *std::max_element(ys, ys + 4);
    const Viewport v = viewport();
    if (x_lo <= v.vx && x_hi >= v.vx + v.w && y_lo <= 0 && y_hi >= v.h) return;
    // Large panels stay as they are: in a 320 by 240 viewport, those both wider than 160 and
    // taller than 60. A wide but low bar is still placed.
    if (x_hi - x_lo > v.w / 2 && y_hi - y_lo > v.h / 4) return;
    if (const WsUiPrepassItem* item = ws_auto_ui_item()) place_about_item(*item, xs, ys, 4);
}

int ws_auto_ui_transform_rect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    if (!x || !y || !w || !h || *w <= 0) return 0;
    int32_t a = 0;
    int projected = 0;
    int32_t n, d;
    psx::gpu_enhance_seams.squash_ratio(&n, &d);
    if (ws_projection_hud_anchor_ex(&a, &projected)) {
        if (projected) {
            *x += ws_projected_hud_shift(a);
        } else {
            *x = squash_x(*x, a, n, d);
            *w = squash_size(*w, n, d);
        }
        return 1;
    }
    if (native_wide_anchored() || psx::gpu_enhance_seams.psx_ws_prim_is_tagged()) return 0;
    const Viewport v = viewport();
    const int32_t dx = psx::gpu_enhance_seams.ws_disp_x(), dw = psx::gpu_enhance_seams.ws_disp_w();
    if (dx >= *x && *x + *w >= dx + dw && *y <= 0 && *y + *h >= v.h) return 0;
    if (*w > dw / 2 && *h > v.h / 4) return 0;
    const WsUiPrepassItem* item = ws_auto_ui_item();
    if (!item) return 0;
    const double f = ws_auto_ui_size();
    const int32_t delta = ws_shared_ui_delta();
    if (f >= 1) {
        *x = squash_x(*x, item->anchor_x, n, d) + delta;
        *w = squash_size(*w, n, d);
    } else {
        // Both edges are mapped and the width is their difference, so two rectangles sharing an
        // edge and an anchor still meet after rounding, unless the minimum width of 1 applies.
        const int32_t left = ws_ui_x(*x, item->anchor_x, f), right = ws_ui_x(*x + *w, item->anchor_x, f);
        const int32_t ay = item->anchor_y;
        *x = left + delta;
        *w = std::max(1, right - left);
        const int32_t top = ay + nearest(f * (static_cast<double>(*y) - ay));
        *h = std::max(1, ay + nearest(f * (static_cast<double>(*y) + *h - ay)) - top);
        *y = top;
    }
    ++psx::gpu_enhance_seams.tag_counters().auto_ui_transforms;
    return 1;
}

// Tried in order: the sprite tag, the explicit anchor or pre-pass item, then the anchor by thirds
// if the switch allows it. Returns the width to draw, at least 1, or 0 when nothing applied. y and
// h change only through the auto-UI step.
int32_t ws_sprt_fixed_transform(int32_t* x, int32_t* y, int32_t nominal, int32_t* h) {
    int32_t n, d;
    if (!squash_active(&n, &d)) return 0;
    int32_t a = 0;
    if (ws_tagged_anchor(&a)) {
        *x = squash_x(*x, a, n, d);
        return squash_size(nominal, n, d);
    }
    int32_t w = nominal;
    if (ws_auto_ui_transform_rect(x, y, &w, h)) return w;
    if (!psx::gpu_enhance_seams.switches().hud_sprite_squash) return 0;
    *x = squash_x(*x, psx::gpu::sprite_third_anchor(*x, nominal), n, d);
    return squash_size(nominal, n, d);
}

int32_t ws_nw_hud_shift(int32_t x, int32_t width) {
    if (!native_wide_active()) return 0;
    if (psx::gpu_enhance_seams.bg2d_arena().size && psx::gpu_enhance_seams.ws_tagged_world_primitive()) return 0;
    const int32_t m = psx::gpu_enhance_seams.ws_nw_configured_offset();
    if (m <= 0) return 0;
    if (const int r = psx::gpu::ws_primitive_role_side()) {
        int32_t shift = m * r;
        const uint32_t now = static_cast<uint32_t>(s_frame_count);
        // A role-based shift is corrected by the x shift of the latest view sample, if that is
        // from this frame or the one before.
        if (psx::gpu_enhance_seams.ws_view_enabled() && psx::gpu_enhance_seams.view_sample->frame >= 0 &&
            now - static_cast<uint32_t>(psx::gpu_enhance_seams.view_sample->frame) <= 1)
            shift -= psx::gpu_enhance_seams.view_sample->values[2];
        return shift;
    }
    int s = 0;
    if (ws_explicit_hud_anchor_ex(&s, nullptr)) return m * sign(s);
    const auto& sw = psx::gpu_enhance_seams.switches();
    const bool left_range =
        packet_known() && psx::gpu_enhance_seams.in_left_hud_packet_range(g_gpu.gp0_cmd_source_addr & 0x1FFFFFFFu);
    if (!left_range && !sw.nw_hud_corners) return 0;
    if (sw.tagged_sprite_layout && !sw.nw_hud_tag_rects && psx::gpu_enhance_seams.psx_ws_prim_is_tagged()) return 0;
    // Six times the centre's distance from the display's left: with a display 320 wide, a centre
    // under about 106.7 moves left by m, one over about 213.3 moves right, and between them
    // nothing moves.
    const int64_t g = 6 * (int64_t{x} - psx::gpu_enhance_seams.ws_disp_x()) + 3 * int64_t{width};
    const int64_t dw = psx::gpu_enhance_seams.ws_disp_w();
    if (g < 2 * dw) return -m;
    if (g > 4 * dw) return m;
    return 0;
}

void ws_nw_hud_shift_vertices(int32_t* xs, int n) {
    int s = 0;
    if (native_wide_active() && ws_explicit_hud_anchor_ex(&s, nullptr)) {
        const int32_t m = psx::gpu_enhance_seams.ws_nw_configured_offset();
        if (s != 0 && n > 0 && m > 0)
            for (int i = 0; i < n; ++i) xs[i] += m * sign(s);
        return;
    }
    if (psx::gpu_enhance_seams.switches().tagged_sprite_layout || n <= 0) return;
    const int32_t lo = *std::min_element(xs, xs + n), hi = *std::max_element(xs, xs + n);
    // The shift is chosen once from the bounding range and added to every vertex, so the primitive
    // keeps its shape even when it crosses a third.
    const int32_t shift = ws_nw_hud_shift(lo, hi - lo);
    for (int i = 0; i < n; ++i) xs[i] += shift;
}

int ws_nw_radial_mask_transform(int32_t xs[4], int32_t ys[4]) {
    if (!native_wide_active() || psx::gpu_enhance_seams.psx_ws_x_margin() <= 0 || !packet_known()) return 0;
    const uint32_t key = psx_gpu_packet_key(g_gpu.gp0_cmd_source_addr);
    const WsRadialTag* entry = nullptr;
    for (int i = 0; i < 8 && !entry; ++i) {
        // The same home slot and eight-slot wrap as the anchor tables. The first valid entry with
        // the key is used; if it proves stale or changed, no later slot is tried.
        const WsRadialTag& e = ws_radial_screen_mask_tags[(((key >> 2) & 0xFFFu) + i) & 0xFFFu];
        if (e.valid && e.key == key) entry = &e;
    }
    if (!entry) return 0;
    const uint32_t now = static_cast<uint32_t>(s_frame_count);
    const uint32_t words = g_gpu.gp0_words_collected;
    if (entry->frame > now || now - entry->frame > 2 || entry->word_count != words ||
        entry->fingerprint != ws_packet_fingerprint(words))
        return 0;
    const double k = entry->scale;
    const Viewport v = viewport();
    // Returns 1 with the vertices unchanged: the quad still counts as a radial mask when its scale
    // is not finite or lies outside 1 to 64.
    if (v.w <= 0 || v.h < 0 || !std::isfinite(k) || k > 64 || k < 1) return 1;
    const double cx = v.w * 0.5, cy = v.h * 0.5;
    for (int i = 0; i < 4; ++i) {
        xs[i] = nearest(cx + (xs[i] - cx) * k);
        ys[i] = nearest(cy + (ys[i] - cy) * k);
    }
    return 1;
}

void ws_nw_backdrop_stretch_quad(int32_t xs[4], int32_t ys[4]) {
    if (!psx::gpu_enhance_seams.switches().nw_backdrop || !native_wide_active()) return;
    if (ws_explicit_hud_anchor_ex(nullptr, nullptr)) return;
    const int64_t m = psx::gpu_enhance_seams.ws_nw_configured_offset();
    if (m < 1) return;
    const Viewport v = viewport();
    const int32_t x_lo = *std::min_element(xs, xs + 4), x_hi = *std::max_element(xs, xs + 4);
    const int32_t y_lo = *std::min_element(ys, ys + 4), y_hi = *std::max_element(ys, ys + 4);
    if (x_lo > v.vx + 24 || x_hi < v.vx + v.w - 24 || int64_t{y_hi} - y_lo <= 63) return;
    for (int i = 0; i < 4; ++i) {
        // Each vertex must lie within 24 pixels of a side and of a top or bottom edge of the quad
        // itself, so a slightly skewed rectangle passes and a diamond does not.
        const bool near_side = xs[i] - x_lo < 25 || x_hi - xs[i] < 25;
        const bool near_edge = ys[i] - y_lo < 25 || y_hi - ys[i] < 25;
        if (!near_side || !near_edge) return;
    }
    const int64_t w = v.w;
    if (w <= 0) return;
    const int64_t c = v.vx + w / 2;
    for (int i = 0; i < 4; ++i) {
        const int64_t s = xs[i] < c ? -1 : 1;
        // Widens by m on each side about the centre: with w 320, m 53 and vx 0, x 0 gives 160 +
        // (-68160 - 160) / 320 = -53, and x 320 gives 373.
        xs[i] = static_cast<int32_t>(c + ((xs[i] - c) * (w + 2 * m) + s * (w / 2)) / w);
    }
}

void ws_screen_transform_quad(int32_t xs[4]) {
    const WsTag* tag = ws_screen_tag();
    if (!tag) return;
    int32_t n, d;
    psx::gpu_enhance_seams.squash_ratio(&n, &d);
    const int64_t a = tag->span_start, b = tag->span_end;
    if (a < b) {
        // Each end of the span is squashed about its own target and the vertices are mapped
        // linearly between the results. A span of 0 to 320 with targets 0 and 320 stays in place,
        // while both targets at 160 with n 4 and d 3 give 40 to 280.
        const int64_t c2 = squash_x(tag->span_start, tag->target_start, n, d);
        const int64_t d2 = squash_x(tag->span_end, tag->target_end, n, d);
        const int64_t len = d2 - c2;
        for (int i = 0; i < 4; ++i) {
            const int64_t p = (xs[i] - a) * len;
            const int64_t s = p < 0 ? -1 : 1;
            xs[i] = static_cast<int32_t>(c2 + (p + s * ((b - a) / 2)) / (b - a));
        }
        return;
    }
    for (int i = 0; i < 4; ++i) xs[i] = squash_x(xs[i], tag->anchor_x, n, d);
}

void ws_expand_fullscreen_rect(int32_t* x, int32_t y, int32_t* w, int32_t h) {
    if (!native_wide_active()) return;
    const Viewport v = viewport();
    // Only a rectangle covering the whole viewport grows: 0 to 320 with m 53 becomes x -53, width
    // 426.
    if (v.vx >= *x && y <= 0 && int64_t{*x} + *w >= v.vx + v.w && int64_t{y} + h >= v.h) {
        const int32_t m = psx::gpu_enhance_seams.ws_nw_configured_offset();
        *x -= m;
        *w += 2 * m;
    }
}

// All four corners of the bounding box must be hit, in any vertex order. A quad of zero width or
// height fails, because the earlier tests then match both ends and some corner bits stay clear.
int ws_axis_aligned_quad(const int32_t xs[4], const int32_t ys[4]) {
    const int32_t x_lo = *std::min_element(xs, xs + 4), x_hi = *std::max_element(xs, xs + 4);
    const int32_t y_lo = *std::min_element(ys, ys + 4), y_hi = *std::max_element(ys, ys + 4);
    unsigned corners = 0;
    for (int i = 0; i < 4; ++i) {
        if (xs[i] == x_lo && ys[i] == y_lo)
            corners |= 1;
        else if (xs[i] == x_hi && ys[i] == y_lo)
            corners |= 2;
        else if (xs[i] == x_lo && ys[i] == y_hi)
            corners |= 4;
        else if (xs[i] == x_hi && ys[i] == y_hi)
            corners |= 8;
        else
            return 0;
    }
    return corners == 15 ? 1 : 0;
}

} // extern "C"
