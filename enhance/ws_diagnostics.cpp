/*
 * Gathers what the widescreen layer decided into a state record and two JSON fragments, and lets a
 * debug setting choose which packets count as backdrop matches. The setting is one static record:
 * the C setter replaces it whole, and the classifier tests it against the packet in the GP0
 * command buffer, so it must be asked while that packet is still there. The record and the
 * fragments are read from the other widescreen modules' accessors and globals at the moment of the
 * call. The fragments are bare members without outer braces, which the caller has to add.
 */
#include "enhance/ws_diagnostics.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "enhance/backdrop.h"
#include "enhance/bg2d_stream.h"
#include "enhance/native_hold.h"
#include "enhance/ui_prepass.h"
#include "enhance/view_cone.h"
#include "enhance/view_window.h"
#include "enhance/widescreen.h"
#include "gpu/commands/gp0_execute.h"
#include "gpu/gpu_state.h"
#include "gpu/seams/enhance.h"
#include "gpu/widescreen/widescreen_backdrop_grid.h"
#include "machine/seams/frontend.h"

namespace {

// lo and hi are a half-open range already cut to 29 bits; clut is kept uncut, because modes 2 and
// 3 compare different widths of it.
struct Classify {
    int mode = 0;
    uint32_t lo = 0, hi = 0, clut = 0;
};
Classify s_dbg;

// Local to this file and printed as "join_gap"; changing it alters the report, not how items are
// grouped.
constexpr int32_t kJoinGap = 24;

// Bounded formatted text: what fits is written and stays terminated; the result adds up
// the lengths each piece reports, as snprintf does for one.
class Fragment {
  public:
    // A null buffer is treated as size 0, so every add then measures its text and writes nothing.
    Fragment(char* buffer, size_t size) : buf_(buffer), size_(buffer ? size : 0) {
        if (size_) buf_[0] = '\0';
    }
    // Once the buffer is full, pos_ rests on the terminator and later pieces add to the total
    // alone. With size 8, a piece of 10 writes 7 characters and leaves pos_ 7, total 10; a further
    // piece of 3 gets one byte of room, rewrites the terminator and makes the total 13. The
    // attribute's indices are 2 and 3 because the implicit this is argument 1.
    [[gnu::format(printf, 2, 3)]] void add(const char* fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        char* at = pos_ < size_ ? buf_ + pos_ : nullptr;
        const int n = std::vsnprintf(at, at ? size_ - pos_ : 0, fmt, ap);
        va_end(ap);
        if (n < 0) return;
        total_ += n;
        pos_ = size_ ? std::min(pos_ + static_cast<size_t>(n), size_ - 1) : 0;
    }
    // The text written so far is shorter than size - reserve.
    bool room(size_t reserve) const { return size_ > reserve && pos_ < size_ - reserve; }
    int total() const { return static_cast<int>(total_); }

  private:
    char* buf_;
    size_t size_;
    size_t pos_ = 0;
    long long total_ = 0;
};

bool squash_configured() {
    int32_t n = 1, d = 1;
    psx::ws::squash_ratio(&n, &d);
    return n != d;
}

// The first mask keeps the top three bits and bit 26, so it accepts polygon commands with the
// texture bit: 0x2C & 0xE4 is 0x24. The second test accepts commands 0x64 to 0x67.
bool textured(uint32_t first) { return (first & 0xE4000000u) == 0x24000000u || (first >> 26) == 25; }

} // namespace

namespace psx::ws {

int debug_classify_mode() { return s_dbg.mode; }

// Mode 0 and unknown modes match nothing and return before the gate counters, so those count
// matches of an active classification.
int debug_classify_current_packet() {
    const auto& g = psx::gpu::g_gpu;
    const uint32_t first = g.gp0_cmd_buf[0];
    const bool tex = textured(first);
    bool match = false;
    switch (s_dbg.mode) {
        case 1: {
            // Masked like the bounds, so the mirrors of one RAM address compare equal; the
            // no-source marker is compared with the unmasked address. With lo equal to hi nothing
            // matches.
            const uint32_t a = g.gp0_cmd_source_addr & 0x1FFFFFFFu;
            match = s_dbg.lo < s_dbg.hi && g.gp0_cmd_source_addr != psx::gpu::kNoSource && s_dbg.lo <= a && a < s_dbg.hi;
            break;
        }
        // Word 2 of a textured primitive carries the first texture coordinate in its low half and
        // the CLUT in its high half.
        case 2: match = tex && (g.gp0_cmd_buf[2] >> 16) == (s_dbg.clut & 0xFFFFu); break;
        // The clut setting is reused here, cut to nine bits: 0x7A1F is compared as 0x01F.
        case 3: match = tex && ((g.gp0_cmd_buf[4] >> 16) & 0x1FFu) == (s_dbg.clut & 0x1FFu); break;
        case 4: match = psx_ws_prim_is_tagged() != 0; break;
        case 5: match = tex && !psx_ws_prim_is_tagged(); break;
        case 6: match = tex; break;
        case 7: match = true; break;
        case 8: match = !tex; break;
        default: break;
    }
    if (!match) return 0;
    note_gate_match();
    if (psx_ws_prim_is_tagged()) note_gate_match_tagged();
    return 1;
}

void diagnostics_reset() { s_dbg = Classify{}; }

} // namespace psx::ws

extern "C" {

// Bounds may be given as KSEG addresses: 0x80100000 is stored as 0x00100000.
void gpu_ws_set_debug_classify(int mode, uint32_t lo, uint32_t hi, uint32_t clut) {
    s_dbg = Classify{mode, lo & 0x1FFFFFFFu, hi & 0x1FFFFFFFu, clut};
}

void gpu_ws_get_debug_classify(int* mode, uint32_t* lo, uint32_t* hi, uint32_t* clut) {
    if (mode) *mode = s_dbg.mode;
    if (lo) *lo = s_dbg.lo;
    if (hi) *hi = s_dbg.hi;
    if (clut) *clut = s_dbg.clut;
}

// The record is cleared first, so the view fields read 0 outside native-wide mode.
void gpu_ws_get_debug(WsDebugInfo* out) {
    if (!out) return;
    *out = WsDebugInfo{};
    int32_t n = 1, d = 1;
    psx::ws::squash_ratio(&n, &d);
    // While the picture is held at 4:3, "configured" can stay true with "active" false.
    const bool held = gpu_ws_present_native_43() != 0;
    const int mode = psx::ws::mode();
    out->configured = n != d;
    out->active = n != d && !held;
    out->game_mode = ws_game_mode();
    out->present_native_43 = held;
    out->x_margin = psx_ws_x_margin();
    out->activation_margin = psx_ws_activation_margin();
    out->ratio_d = d;
    out->ratio_n = n;
    out->mode = mode;
    out->nw_extra = ws_nw_extra();
    out->view_anchor = ws_view_enabled();
    const uint32_t now = static_cast<uint32_t>(s_frame_count);
    if (mode == GPU_WS_MODE_NATIVE_WIDE) {
        const int32_t e = ws_nw_configured_offset();
        // A view sample counts if taken in this frame or the one before: at frame 100, 99 is used
        // and 98 is not. A negative frame means no sample. Otherwise both sides report the
        // configured offset, with no shift or padding.
        const bool recent = ws_view_enabled() && ws_view_sample.frame >= 0 &&
                            now - static_cast<uint32_t>(ws_view_sample.frame) <= 1;
        const int32_t* v = ws_view_sample.values;
        out->view_left = recent ? v[0] : e;
        out->view_right = recent ? v[1] : e;
        out->view_shift = recent ? v[2] : 0;
        out->view_padding[0] = recent ? v[3] : 0;
        out->view_padding[1] = recent ? v[4] : 0;
    }
    out->cur_frame = s_frame_count;
    out->bg2d_generations = psx::ws::bg2d_view_samples();
    out->last_tag_frame = psx::ws::sprite_tag_frame();
    out->last_3d_frame = psx::ws::phase3_frame();
    const auto stamps = psx::ws::projection_stamps();
    out->gte_verts = stamps.previous_count;
    out->last_world3d_frame = stamps.run48;
    const auto& det = psx::gpu::exec_detectors();
    out->ovh_prims = det.offscreen_prev_count;
    out->last_ovh_frame = det.offscreen_frame;
    const auto ui = psx::ws::ui_prepass_view();
    out->auto_ui_configured = psx::ws::switches().auto_ui_squash;
    out->auto_ui_in_place = psx::ws::auto_ui_in_place();
    out->auto_ui_dense = ui.dense;
    out->auto_ui_ot_rank = ui.top_rank == psx::ws::kNoRank ? -1 : ui.top_rank;
    const auto& tc = psx::ws::tag_counters();
    out->auto_ui_candidates = tc.auto_ui_hits;
    out->auto_ui_transforms = tc.auto_ui_transforms;
    WsAngleStats angle{};
    gpu_ws_get_angle_stats(&angle);
    out->angle_calls = angle.calls;
    out->angle_calls_inactive = angle.identity_43;
    out->angle_max_input = angle.max_vanilla;
    out->angle_max_widened = angle.max_widened;
    const WsBackdropExtent& b = ws_bdx;
    // The veto lasts seven frames from the pair: pair_frame 100 gives true for frames 100 to 106.
    // A pair_frame of 0 means no pair was seen.
    out->bd_veto = b.pair_frame != 0 && now - b.pair_frame < 7;
    out->bd_eval_frame = b.eval_frame;
    out->bd_rects = b.eval_rects;
    out->bd_full = b.full;
    out->bd_short = b.gap;
    out->bd_min_x = b.eval_min_x;
    out->bd_max_x = b.eval_max_x;
    out->bd_reveal = b.eval_offset;
    out->bd_coverage = b.coverage;
    out->bd_left_coverage = b.left_coverage;
    out->bd_right_coverage = b.right_coverage;
    out->bd_last_short_frame = b.gap_frame;
    out->bd_evaluations = b.evaluations;
    out->bd_short_frames = b.gaps;
}

int psx_ws_backdrop_ring_json(char* buffer, size_t size) {
    Fragment f(buffer, size);
    const uint32_t seq = g_ws_backdrop_ring_seq;
    const uint32_t n = std::min<uint32_t>(seq, WS_BACKDROP_RING_ENTRIES);
    f.add("\"seq\":%u,\"n\":%d,\"ents\":[", seq, static_cast<int>(n));
    for (uint32_t i = 0; i < n && f.room(200); ++i) {
        // Oldest entry first. The mask works as a modulo because the ring size is a power of two;
        // with 64 entries and seq 70, reading starts at slot 6 and ends at slot 5.
        const WsBackdropRingEntry& e = g_ws_backdrop_ring[(seq - n + i) & (WS_BACKDROP_RING_ENTRIES - 1)];
        f.add("%s{\"f\":%u,\"pc\":\"%08x\",\"k\":%d,\"wc\":%d,\"o\":%d,\"fin\":%d,\"ext\":%d,\"cam\":%d,\"cnt\":%d,"
              "\"base\":\"%08x\",\"dl\":\"%08x\"}",
              i ? "," : "", e.frame, e.pc, static_cast<int>(e.kind), e.extent, static_cast<int16_t>(e.value_in),
              static_cast<int16_t>(e.value_out), e.ext, e.cam, e.cnt, e.base_address, e.display_list);
    }
    f.add("]");
    return f.total();
}

int psx_ws_ui_groups_json(char* buffer, size_t size) {
    Fragment f(buffer, size);
    const auto v = psx::ws::ui_prepass_view();
    const auto& r = v.rejected;
    const int32_t w = ws_disp_w();
    f.add("\"active\":%d,\"squash\":%d,\"dense\":%d,\"rank\":%d,\"disp_x\":%d,\"disp_w\":%d,\"join_gap\":%d,"
          "\"rejected\":{\"opcode\":%u,\"not_axis\":%u,\"degenerate\":%u,\"too_big\":%u,\"cap\":%u,\"rank\":%u,"
          "\"stale\":%u},\"stale_why\":[%u,%u,%u,%u,%u],\"stale_addr\":\"0x%08X\",\"backing_panels\":%u,"
          "\"enclosed_parts\":%u,\"n\":%u,",
          squash_configured() && !gpu_ws_present_native_43() ? 1 : 0, psx::ws::switches().auto_ui_squash ? 1 : 0,
          v.dense ? 1 : 0, v.top_rank == psx::ws::kNoRank ? -1 : static_cast<int>(v.top_rank), ws_disp_x(),
          w ? w : 320, kJoinGap, r.opcode, r.not_axis, r.degenerate, r.too_big, r.capacity, r.rank, r.stale,
          v.stale_why[0], v.stale_why[1], v.stale_why[2], v.stale_why[3], v.stale_why[4], v.stale_address,
          v.backing_panels, v.enclosed_parts, static_cast<unsigned>(v.count));
    f.add("\"rank_dropped\":[");
    for (int i = 0; i < v.dropped_count && f.room(120); ++i) {
        const auto& e = v.dropped[i];
        f.add("%s{\"op\":\"%02x\",\"rank\":%u,\"x\":%d,\"w\":%d,\"y\":%d,\"h\":%d}", i ? "," : "", e.command,
              static_cast<unsigned>(e.rank), e.x, e.w, e.y, e.h);
    }
    f.add("],\"items\":[");
    // The reserve ends the list before a nearly full buffer could cut an item in half, so "n" can
    // exceed the number of items listed.
    for (int i = 0; i < v.count && f.room(220); ++i) {
        const auto& it = v.items[i];
        const int32_t mid = it.y + it.h / 2;
        const unsigned band = mid < 0 ? 0u : static_cast<unsigned>(mid / 24) & 31u;
        // The JSON names differ from the fields: "key" prints family, "root" prints group and
        // "src" prints key, while "family" is 1 for commands below 0x60 and 2 for the rest.
        f.add("%s{\"i\":%u,\"op\":\"%02x\",\"key\":\"%08x\",\"root\":%u,\"x\":%d,\"w\":%d,\"y\":%d,\"h\":%d,"
              "\"band\":%u,\"family\":%u,\"anchor\":%d,\"src\":\"%08x\"}",
              i ? "," : "", static_cast<unsigned>(i), it.command, it.family, static_cast<unsigned>(it.group), it.x,
              it.w, it.y, it.h, band, it.command < 0x60 ? 1u : 2u, it.anchor_x, it.key);
    }
    f.add("]");
    return f.total();
}

} // extern "C"
