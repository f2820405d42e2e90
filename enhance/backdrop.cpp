/*
 * Shifts 2D backdrop positions and extents outwards while native wide mode is on and the 4:3 hold
 * is off. A stored x is scaled about the layout centre, whereas an origin or size moves by an
 * amount that s_bd.margin_mode selects. Value changes not flagged as the interpreter's are logged
 * directly, other entries come through psx_ws_backdrop_ring_note, and both take slots from one
 * sequence counter. Sprite tagging shares only the state struct: it files an anchor x under a
 * packet key and remembers the frame of the latest tag.
 */
#include "enhance/backdrop.h"

#include "codegen/seams/enhance.h"

#include <algorithm>
#include <iterator>
#include <cstdlib>

#include "enhance/interpreter_hooks.h"
#include "enhance/widescreen.h"
#include "gpu/widescreen/widescreen_packets.h"
#include "machine/cpu/sites/widescreen_sites.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/frontend.h"

extern "C" {
WsBackdropRingEntry g_ws_backdrop_ring[WS_BACKDROP_RING_ENTRIES];
uint32_t g_ws_backdrop_ring_seq = 0;
}

namespace {

constexpr int32_t kAdaptive = -2;

struct Backdrop {
    int32_t margin_mode = 0;
    uint32_t last_sprite_tag_frame = 0u - 1000u;
};
Backdrop s_bd;

uint32_t frame_now() { return static_cast<uint32_t>(s_frame_count); }
int32_t s16(int32_t v) { return static_cast<int16_t>(v & 0xFFFF); }

// p / q rounded half away from zero, q > 0.
int64_t round_div(int64_t p, int64_t q) { return p >= 0 ? (2 * p + q) / (2 * q) : -((-2 * p + q) / (2 * q)); }

bool held() { return gpu_ws_present_native_43() != 0; }

int32_t layout_base_x() {
    int32_t base = 0;
    return ws_local_viewport_layout(&base, nullptr, nullptr, nullptr) ? base : 0;
}

WsBackdropRingEntry& next_entry() {
    // The sequence counts on past 512 and only the masked index wraps, so the entry count must
    // stay a power of two.
    return g_ws_backdrop_ring[g_ws_backdrop_ring_seq++ & (WS_BACKDROP_RING_ENTRIES - 1)];
}

} // namespace

namespace psx::ws {
void backdrop_reset() {
    s_bd = Backdrop{};
    // Set again from the current frame, because the field's default means 1000 frames back only
    // when the counter is at 0.
    s_bd.last_sprite_tag_frame = frame_now() - 1000u;
    std::fill(std::begin(g_ws_backdrop_ring), std::end(g_ws_backdrop_ring), WsBackdropRingEntry{});
    g_ws_backdrop_ring_seq = 0;
}
uint32_t sprite_tag_frame() { return s_bd.last_sprite_tag_frame; }
} // namespace psx::ws

extern "C" {

int psx_ws_backdrop_preload(void) {
    return psx::ws::auto_backdrop() && psx::ws::mode() == GPU_WS_MODE_NATIVE_WIDE && !held();
}

// With a 320 wide layout based at 0 and an offset of 53, x = 0 becomes 160 - 160 * 426 / 320 =
// -53, while the centre, 160, stays put.
int32_t psx_ws_backdrop_x(int32_t v) {
    const int64_t f = psx::ws::layout_width();
    const int64_t c = layout_base_x() + f / 2;
    if (psx::ws::mode() == GPU_WS_MODE_NATIVE_WIDE && !held())
        return static_cast<int32_t>(c + round_div((v - c) * (f + 2 * int64_t{ws_nw_configured_offset()}), f));
    int32_t n = 1, d = 1;
    psx::ws::squash_ratio(&n, &d);
    if (n == d || held()) return v;
    // Outside native wide the distance from the centre shrinks by d / n: with n = 4 and d = 3, x =
    // 0 becomes 40 for a centre of 160.
    return static_cast<int32_t>(c + round_div((v - c) * d, n));
}

int32_t psx_ws_backdrop_value(int32_t v, int32_t kind2, int32_t extent) {
    const bool from_interpreter = g_ws_bd_from_interp != 0;
    // Cleared before the early return, so the flag covers this call alone and cannot suppress a
    // later call's ring entry.
    g_ws_bd_from_interp = 0;
    if (!psx::ws::auto_backdrop() || psx::ws::mode() != GPU_WS_MODE_NATIVE_WIDE || held()) return v;
    const int32_t sign = kind2 ? 1 : -1;
    int32_t out;
    if (s_bd.margin_mode == kAdaptive) {
        const int64_t m = std::max(psx_ws_x_margin(), 0), f = psx::ws::layout_width();
        const int64_t e = std::llabs(extent);
        // The extent's share of the margin, rounded up: extent 256, margin 53 and width 320 give
        // 43. The cap here and the clamp below keep the result within 0 to 32767.
        const int64_t amount = std::min<int64_t>((e * m + f - 1) / f, 16383);
        out = static_cast<int32_t>(std::clamp<int64_t>(v + sign * amount, 0, 32767));
    } else if (s_bd.margin_mode < 0) {
        out = kind2 ? 32767 : 0;
    } else {
        // Unlike the adaptive case this is not clamped, so the result can go below 0.
        out = v + sign * s_bd.margin_mode;
    }
    if (!from_interpreter) {
        WsBackdropRingEntry& e = next_entry();
        // Slots are reused, so clearing first keeps an older entry's pc, addresses and camera
        // fields from showing through.
        e = WsBackdropRingEntry{};
        e.frame = frame_now();
        e.kind = kind2 ? 2u : 1u;
        e.extent = static_cast<int32_t>(std::llabs(extent));
        e.value_in = v;
        e.value_out = out;
    }
    return out;
}

void gpu_ws_set_adaptive_backdrop_preload(int on) { s_bd.margin_mode = on ? kAdaptive : 0; }
void gpu_ws_set_backdrop_margin_mode(int mode) { s_bd.margin_mode = mode; }
int gpu_ws_backdrop_margin_mode(void) { return s_bd.margin_mode; }
void gpu_ws_backdrop_ranges(uint32_t* bd_lo, uint32_t* bd_hi, uint32_t* src_lo, uint32_t* src_hi) {
    for (uint32_t* p : {bd_lo, bd_hi, src_lo, src_hi})
        if (p) *p = 0;
}

void psx_ws_backdrop_ring_note(uint32_t pc, uint32_t kind, int32_t extent, int32_t value_in, int32_t value_out,
                               int32_t ext, int32_t cam, int32_t cnt, uint64_t pair) {
    WsBackdropRingEntry& e = next_entry();
    // Filled by position: the order must match the fields of WsBackdropRingEntry.
    e = {frame_now(), pc,  value_in, value_out, static_cast<uint32_t>(pair >> 32), static_cast<uint32_t>(pair), kind,
         extent,      ext, cam,      cnt};
}

void psx_ws_sprite_tag(CPUState* ctx) {
    const uint32_t anchor = gpu_ws_sprite_anchor_address();
    if (psx::ws::mode() == GPU_WS_MODE_OFF || anchor == 0 || !ctx->read_word) return;
    const uint32_t key = psx_gpu_packet_key(ctx->gpr[4]);
    if (key == 0) return;
    const uint32_t now = frame_now();
    // The first probe with this key or empty; else the last one at least 3 frames old, else the home slot.
    constexpr int kProbes = 8;
    // The home slot comes from the key's bits 2 to 13, and probing wraps at the table's 4096
    // entries.
    auto slot = [&](int i) -> WsTag& { return ws_tags[(((key >> 2) & 0xFFFu) + static_cast<uint32_t>(i)) & 0xFFFu]; };
    WsTag* pick = nullptr;
    for (int i = 0; i < kProbes && !pick; ++i)
        if (slot(i).key == key || slot(i).key == 0) pick = &slot(i);
    // Runs from the farthest probe back; a slot tagged in frame 10 can be taken over from frame
    // 13.
    for (int i = kProbes - 1; i >= 0 && !pick; --i)
        if (now - slot(i).frame >= 3) pick = &slot(i);
    if (!pick) pick = &slot(0);
    *pick = WsTag{};
    pick->key = key;
    pick->frame = now;
    // Only the low half word counts, sign extended: 0xFFF0 reads as -16.
    pick->anchor_x = s16(static_cast<int32_t>(ctx->read_word(anchor)));
    s_bd.last_sprite_tag_frame = now;
}

} // extern "C"
