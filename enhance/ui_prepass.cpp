/*
 * Walks a GPU linked list ahead of its DMA, picks out the small pieces of the front layer and
 * gives each an anchor x and a band y. The walk records nodes and items in one static table, s_pp.
 * The items are then filtered by rank, grouped with their neighbours and anchored, and the result
 * is copied to a published list that is looked up by packet key. The validate calls later compare
 * nodes with what the walk read, and the first difference discards the whole result. So the walk
 * has to run before validation, and s_pp describes only the latest list.
 */
#include "enhance/ui_prepass.h"

#include <algorithm>
#include <memory>
#include <new>

#include "enhance/native_hold.h"
#include "enhance/view_window.h"
#include "enhance/widescreen.h"
#include "gpu/commands/gp0_execute.h"
#include "gpu/display_state.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "gpu/seams/enhance.h"
#include "gpu/widescreen/widescreen_packets.h"
#include "gpu/widescreen/widescreen_transforms.h"
#include "machine/memory/bus.h"
#include "machine/memory/mod_arenas.h"

using psx::gpu::g_gpu;
using psx::ws::kNoRank;
using psx::ws::kUiPrepassItems;
using psx::ws::kUiPrepassNodes;
using psx::ws::UiItemRecord;

namespace {

constexpr uint32_t kListEnd = 0xFFFFFFu;
// A second bound on the nodes visited, behind the node table's own: only node headers
// count, so a long list of well-filled nodes is not mistaken for a loop.
constexpr uint32_t kStepLimit = 262145;
constexpr int kDroppedKept = 8;
// Being odd, the multiplier spreads a 16-bit value over the whole word without making two
// different values equal.
constexpr uint32_t kGolden = 0x9E3779B1u;
// The nodes' words as the walk read them, so that validation compares words and hashes
// only a node that differs (or did not fit here).
constexpr uint32_t kWordStore = 65536;
// Offsets into word_store never exceed kWordStore, so this value cannot be mistaken for one.
constexpr uint32_t kNotStored = 0xFFFFFFFFu;

// One list node as the walk saw it. Validation looks it up by key, then compares the header, the
// word count and the payload, using the hash only when the saved words cannot settle it.
struct Node {
    uint32_t key;
    uint32_t header;
    uint64_t count;
    uint64_t hash;
};

// The walk fills nodes and items, finish_list narrows the items, and publish copies them out. The
// published part can be emptied or replaced by itself (ui_prepass_discard_stale,
// ui_prepass_restore) while items and nodes stay as they were.
struct Prepass {
    Node nodes[kUiPrepassNodes];
    uint32_t node_words[kUiPrepassNodes]; // offset in word_store, or kNotStored
    uint32_t word_store[kWordStore];
    // Node indices sorted by key, built on demand by find_node_sorted. They are 16-bit, so
    // kUiPrepassNodes must not exceed 65536.
    uint16_t order[kUiPrepassNodes];
    int node_count = 0;
    // The order is valid only while this and order_count match the current generation and
    // node_count; the start values match neither, which forces the first sort.
    uint32_t order_generation = 0xFFFFFFFFu;
    int order_count = -1;
    int last_found = -1;
    UiItemRecord items[kUiPrepassItems];
    uint8_t keep[kUiPrepassItems];
    // Vertical extent of each group, indexed by the group's number, which is the index of its
    // first item.
    int32_t group_top[kUiPrepassItems], group_bottom[kUiPrepassItems];
    // Fixed, so that grouping cannot fail for want of memory and leave every anchor at 0.
    WsUiGroupItem group_view[kUiPrepassItems];
    int item_count = 0;
    uint32_t generation = 0;
    uint16_t top_rank = kNoRank;
    bool dense = false;
    psx::ws::UiRejections rejected{};
    // Counts by reason, stored at reason - 1: 2 is an unknown node, 3 a changed header, 4 a
    // changed word count, 5 changed words.
    uint32_t stale_why[5] = {};
    uint32_t stale_address = 0;
    uint32_t backing_panels = 0, enclosed_parts = 0;
    psx::ws::UiDroppedItem dropped[kDroppedKept];
    int dropped_count = 0;
    // What the GP0 transforms read, and its keys sorted for lookup.
    WsUiPrepassItem published[kUiPrepassItems];
    int published_count = 0;
    int published_rank = -1;
    uint32_t published_stale = 0;
    uint64_t by_key[kUiPrepassItems]; // key << 32 | index
};
Prepass s_pp;

// Moves bit 10 up to the sign bit and shifts back, so 0x7FF gives -1 and 0x400 gives -1024; higher
// bits of the word are dropped.
int32_t sign11(uint32_t v) { return static_cast<int32_t>(v << 21) >> 21; }
int32_t sign16(uint32_t v) { return static_cast<int16_t>(v & 0xFFFFu); }

// The GPU draws the background arena's own packets with 16-bit x; the pre-pass must see
// them where they are drawn. (World-tagged packets get 16-bit x only in native wide, where
// the picture is not squashed and the pre-pass does not run.)
bool x_is_16bit(uint32_t command_address) { return psx::gpu::is_host_packet(command_address); }

// A half-open rectangle: right() and bottom() are the first positions outside it. Boxes that only
// touch do not overlap, and the gap between them is 0.
struct Box {
    int32_t x, w, y, h;
    int32_t right() const { return x + w; }
    int32_t bottom() const { return y + h; }
};
Box box_of(const UiItemRecord& r) { return {r.x, r.w, r.y, r.h}; }

bool overlap_x(const Box& a, const Box& b) { return a.x < b.right() && b.x < a.right(); }
bool overlap_y(const Box& a, const Box& b) { return a.y < b.bottom() && b.y < a.bottom(); }
int32_t gap_x(const Box& a, const Box& b) { return std::max(0, std::max(a.x, b.x) - std::min(a.right(), b.right())); }
int32_t gap_y(const Box& a, const Box& b) { return std::max(0, std::max(a.y, b.y) - std::min(a.bottom(), b.bottom())); }
bool contains(const Box& outer, const Box& inner) {
    return inner.x >= outer.x && inner.right() <= outer.right() && inner.y >= outer.y && inner.bottom() <= outer.bottom();
}

void publish() {
    s_pp.published_count = s_pp.item_count;
    for (int i = 0; i < s_pp.item_count; ++i) {
        const UiItemRecord& r = s_pp.items[i];
        s_pp.published[i] = {r.key, static_cast<uint32_t>(r.word_count), r.hash, r.anchor_x, r.band_y,
                             static_cast<uint8_t>(r.centred ? 1 : 0)};
    }
    // A rank is published only together with items; -1 tells readers there is no result.
    s_pp.published_rank = s_pp.item_count && s_pp.top_rank != kNoRank ? s_pp.top_rank : -1;
}

void index_published() {
    // With the index in the low half, equal keys sort by index, so a lookup finds the earliest
    // item with that key.
    for (int i = 0; i < s_pp.published_count; ++i)
        s_pp.by_key[i] = uint64_t{s_pp.published[i].key} << 32 | static_cast<uint32_t>(i);
    std::sort(s_pp.by_key, s_pp.by_key + s_pp.published_count);
}

void clear_result() {
    s_pp.item_count = 0;
    s_pp.node_count = 0;
    s_pp.last_found = -1;
    // A new generation makes the sorted node order out of date even if the next walk records the
    // same number of nodes.
    ++s_pp.generation;
    s_pp.published_count = 0;
    s_pp.published_rank = -1;
}

// The walk found more than it can keep, or the list changed under it.
void discard() {
    clear_result();
    s_pp.top_rank = kNoRank;
}

// Emptying the items also makes the validate calls return at once, so one changed list is counted
// once and not again for each later node. The rejection counters survive, as discard leaves them
// alone.
void discard_stale(uint32_t key, int reason) {
    ++s_pp.stale_why[reason - 1];
    s_pp.stale_address = key;
    s_pp.published_stale = key;
    ++s_pp.rejected.stale;
    discard();
}

int32_t display_height() {
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return static_cast<int32_t>(info.height);
}

int32_t full_display_width() {
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return info.width ? static_cast<int32_t>(info.width) : 320;
}

// The area the layout works in: left edge t, width w, height h. The width falls back to 320, but h
// may be 0, so users of h supply their own default, the equivalent of 240 lines.
struct Layout {
    int32_t t, w, h;
};

Layout layout() { return {ws_disp_x(), ws_disp_w() ? ws_disp_w() : 320, display_height()}; }

// not_axis marks a triangle or a quad that is not an upright rectangle; its box is then only a
// bounding box.
struct Candidate {
    Box box;
    bool not_axis;
};

// The bounding box of a drawing command, or false with the rejection counted.
bool candidate_of(const uint32_t* w, int n, bool x16, Candidate* out) {
    auto vx = [x16](uint32_t v) { return x16 ? sign16(v) : sign11(v); };
    const uint32_t first = w[0];
    const uint8_t c = static_cast<uint8_t>(first >> 24);
    // A word past the end of the command reads as 0 instead of running into the next one.
    auto word = [&](int i) { return i < n ? w[i] : 0u; };
    if (c < 0x60) {
        const bool poly4 = (first & 0xE8000000u) == 0x28000000u;
        const bool poly3 = (first & 0xE8000000u) == 0x20000000u;
        if (!poly4 && !poly3) {
            ++s_pp.rejected.opcode;
            return false;
        }
        // Words per vertex: the position, one more if textured (bit 26) and one more if shaded
        // (bit 28). A textured flat quad, 0x2C, has stride 2 and positions in words 1, 3, 5 and 7;
        // a shaded textured one, 0x3C, has stride 3 and uses 1, 4, 7 and 10.
        const int stride = 1 + ((first >> 26) & 1) + ((first >> 28) & 1);
        const int verts = poly4 ? 4 : 3;
        int32_t xs[4], ys[4];
        for (int k = 0; k < verts; ++k) {
            const uint32_t v = word(1 + k * stride);
            xs[k] = vx(v);
            ys[k] = sign11(v >> 16);
        }
        const int32_t x0 = *std::min_element(xs, xs + verts), x1 = *std::max_element(xs, xs + verts);
        const int32_t y0 = *std::min_element(ys, ys + verts), y1 = *std::max_element(ys, ys + verts);
        out->box = {x0, x1 - x0, y0, y1 - y0};
        out->not_axis = poly3 || !ws_axis_aligned_quad(xs, ys);
        if (poly4 && out->not_axis) ++s_pp.rejected.not_axis;
        return true;
    }
    const uint32_t xy = word(1);
    int32_t rw = 0, rh = 0;
    // Bits 27 and 28 select the rectangle's size. Only case 0 carries a size word, which a texture
    // word pushes from index 2 to 3. The masks turn a width of 1024 into 0, which is then rejected
    // as degenerate.
    switch ((first >> 27) & 3) {
        case 0: {
            const uint32_t size = word(((first >> 26) & 1) ? 3 : 2);
            rw = static_cast<int32_t>(size & 0x3FFu);
            rh = static_cast<int32_t>((size >> 16) & 0x1FFu);
            break;
        }
        case 1: rw = rh = 1; break;
        case 2: rw = rh = 8; break;
        default: rw = rh = 16; break;
    }
    if (rw == 0 || rh == 0) {
        ++s_pp.rejected.degenerate;
        return false;
    }
    out->box = {vx(xy), rw, sign11(xy >> 16), rh};
    out->not_axis = false;
    return true;
}

// Pieces drawn alike at about the same height get the same key, which lets ws_ui_group_assign join
// them across wider gaps. The key mixes the height band, the upper half of word 2 (the palette of
// a textured piece), the texture page of a textured polygon, and polygon or rectangle.
uint32_t family_key(const uint32_t* w, int n, const Box& b) {
    const uint8_t c = static_cast<uint8_t>(w[0] >> 24);
    auto word = [&](int i) { return i < n ? w[i] : 0u; };
    const int32_t mid = b.y + b.h / 2;
    // Bands are 24 lines high: a middle at y 100 gives 33, masked to 32, and so does anything from
    // 96 to 119. A middle above the screen counts as band 0.
    uint32_t key = mid < 0 ? 0 : static_cast<uint32_t>(mid / 3) & 0xF8u;
    const uint32_t cls = c < 0x60 ? 1 : 2;
    const bool textured = (w[0] >> 26) & 1;
    if (c >= 0x60 || textured) {
        key ^= (word(2) >> 16) * kGolden;
        if (c < 0x60) {
            const int stride = 1 + 1 + ((w[0] >> 28) & 1);
            // The second vertex's texture word holds the texture page in its upper half; its low
            // nine bits land in bits 11 to 19, clear of the height band.
            key ^= (word(2 + stride) >> 5) & 0xFF800u;
        }
    }
    // The two can only cancel to 0 when they are equal, and 1 is returned then, so a family is
    // never 0.
    return key == cls ? 1 : key ^ cls;
}

// Records one drawing command of rank `rank` found at `address`.
void consider(const uint32_t* w, int n, uint32_t address, uint16_t rank, bool full_width_area, const Layout& lay) {
    if (s_pp.item_count >= kUiPrepassItems) {
        ++s_pp.rejected.capacity;
        return;
    }
    Candidate cand{};
    if (!candidate_of(w, n, x_is_16bit(address), &cand)) return;
    const Box& b = cand.box;
    // Slack for pieces that nearly reach both sides: 5 pixels at a width of 320.
    const int32_t edge = lay.w / 64;
    const bool spans = b.x <= lay.t + edge && b.right() >= lay.t + lay.w - edge;
    // On a 320x240 layout a 200x70 box is too big and a 200x50 one is kept. Such pieces are
    // backgrounds or windows rather than parts to be moved to an anchor.
    const bool panel = b.w > lay.w / 2 && b.h > (lay.h ? lay.h / 4 : 60);
    if (spans || panel) {
        ++s_pp.rejected.too_big;
        return;
    }
    const int i = s_pp.item_count++;
    UiItemRecord& r = s_pp.items[i];
    r = UiItemRecord{};
    r.family = family_key(w, n, b);
    // x is stored relative to the layout's left edge, which assign_groups adds back to the anchor;
    // y stays in screen terms.
    r.x = b.x - lay.t;
    r.w = b.w;
    r.y = b.y;
    r.h = b.h;
    r.group = i;
    // The key belongs to the command word, not to its node, since one node can hold several
    // commands.
    r.key = psx_gpu_packet_key(address);
    r.rank = rank;
    r.band_y = b.y;
    r.command = static_cast<uint8_t>(w[0] >> 24);
    r.full_width_area = full_width_area;
    r.not_axis = cand.not_axis;
    r.word_count = static_cast<uint64_t>(n);
    r.hash = ws_words_fingerprint(w, static_cast<uint32_t>(n));
}

// Untextured variable-size rectangles (0x60 to 0x63) and untextured quads, flat (0x28 to 0x2B) or
// shaded (0x38 to 0x3B).
bool flat_fill(uint8_t c) { return (c & 0xFC) == 0x60 || (c & 0xEC) == 0x28; }

// A panel joins through any one kept item, so each item kept (at first or by joining) is
// tried once against the candidates: the same result as repeating passes until nothing
// changes, in time proportional to items x kept items.
void keep_backing_panels(uint16_t m, const Layout& lay) {
    const int32_t quarter_h = lay.h ? lay.h / 4 : 60;
    // Setting keep at the moment an item is queued means it enters at most once, so the queue
    // cannot outgrow the item table.
    int queue[kUiPrepassItems];
    int head = 0, tail = 0;
    for (int k = 0; k < s_pp.item_count; ++k)
        if (s_pp.keep[k]) queue[tail++] = k;
    while (head < tail) {
        const Box bk = box_of(s_pp.items[queue[head++]]);
        for (int i = 0; i < s_pp.item_count; ++i) {
            const UiItemRecord& r = s_pp.items[i];
            if (s_pp.keep[i] || r.not_axis || r.rank != m) continue;
            const Box bi = box_of(r);
            // A wide or tall one must be a flat fill behind a kept piece; a short one may
            // also sit just above or below one.
            const bool joins = (flat_fill(r.command) && contains(bi, bk)) ||
                               (r.h <= quarter_h && overlap_x(bi, bk) && gap_y(bi, bk) < 5);
            if (!joins) continue;
            s_pp.keep[i] = 1;
            ++s_pp.backing_panels;
            queue[tail++] = i;
        }
    }
}

// Keeps a top-rank triangle or slanted quad when the kept upright pieces it overlaps cover it
// together. An arrow from x 10 to 30 over tiles 0 to 20 and 20 to 40 lies inside neither tile but
// inside their union. It runs after keep_backing_panels so that a panel can be the enclosing
// piece.
void keep_enclosed_parts(uint16_t top) {
    for (int i = 0; i < s_pp.item_count; ++i) {
        const UiItemRecord& r = s_pp.items[i];
        if (s_pp.keep[i] || !r.not_axis || r.rank != top) continue;
        const Box bi = box_of(r);
        bool any = false;
        Box u{};
        for (int k = 0; k < s_pp.item_count; ++k) {
            const UiItemRecord& o = s_pp.items[k];
            // Slanted parts kept earlier in this loop do not count as enclosing, so the result
            // does not depend on item order.
            if (!s_pp.keep[k] || o.not_axis) continue;
            const Box bk = box_of(o);
            if (!overlap_x(bi, bk) || !overlap_y(bi, bk)) continue;
            if (!any) {
                u = bk;
                any = true;
            } else {
                const int32_t x0 = std::min(u.x, bk.x), y0 = std::min(u.y, bk.y);
                u = {x0, std::max(u.right(), bk.right()) - x0, y0, std::max(u.bottom(), bk.bottom()) - y0};
            }
        }
        if (any && contains(u, bi)) {
            s_pp.keep[i] = 1;
            ++s_pp.enclosed_parts;
        }
    }
}

// Moves the kept items down in place, in their old order. The group numbers are out of date
// afterwards until assign_groups sets them again.
void compact_kept() {
    int n = 0;
    for (int i = 0; i < s_pp.item_count; ++i) {
        if (s_pp.keep[i]) {
            if (n != i) s_pp.items[n] = s_pp.items[i];
            ++n;
            continue;
        }
        const UiItemRecord& r = s_pp.items[i];
        if (s_pp.dropped_count < kDroppedKept) s_pp.dropped[s_pp.dropped_count++] = {r.x, r.w, r.y, r.h, r.rank, r.command};
        ++s_pp.rejected.rank;
    }
    s_pp.item_count = n;
}

bool split_evidence() { return ws_vertical_split_active() != 0; }

void assign_groups(const Layout& lay) {
    const int n = s_pp.item_count;
    WsUiGroupItem* view = s_pp.group_view;
    for (int i = 0; i < n; ++i) {
        const UiItemRecord& r = s_pp.items[i];
        view[i] = {r.family, r.x, r.w, r.y, r.h, 0, i};
    }
    // Grouping works on layout-relative x and returns anchors from 0 to the layout width, or a
    // group's own middle when in place.
    ws_ui_group_assign(view, n, lay.w, s_pp.dense, psx::ws::auto_ui_in_place());
    for (int i = 0; i < n; ++i) {
        s_pp.items[i].anchor_x = lay.t + view[i].anchor;
        s_pp.items[i].group = view[i].group;
    }
}

// Gives each item the outer edge of its group: the top if the group's middle is in the upper half,
// otherwise the bottom. With 240 lines, a group from 10 to 30 gets 10 and one from 200 to 224 gets
// 224.
void assign_bands(const Layout& lay) {
    const int n = s_pp.item_count;
    const int32_t half_h = lay.h ? lay.h / 2 : 120;
    std::fill(s_pp.group_top, s_pp.group_top + n, INT32_MAX);
    std::fill(s_pp.group_bottom, s_pp.group_bottom + n, INT32_MIN);
    for (int i = 0; i < n; ++i) {
        const UiItemRecord& r = s_pp.items[i];
        // Keeps the group number usable as an index into the extent arrays.
        const int g = std::clamp(r.group, 0, n - 1);
        s_pp.group_top[g] = std::min(s_pp.group_top[g], r.y);
        s_pp.group_bottom[g] = std::max(s_pp.group_bottom[g], r.y + r.h);
    }
    for (int i = 0; i < n; ++i) {
        const int g = std::clamp(s_pp.items[i].group, 0, n - 1);
        const int32_t y0 = s_pp.group_top[g], y1 = s_pp.group_bottom[g];
        s_pp.items[i].band_y = (y0 + y1) / 2 < half_h ? y0 : y1;
    }
}

// In a shared split screen, a small full-width caption straddling the centre belongs to
// both halves: it stays centred.
void centre_shared_groups(const Layout& lay) {
    // Runs last because it overrides the anchors chosen by assign_groups; the bands are left as
    // they are.
    if (!psx::ws::netplay_local_viewport() || psx::ws::mode() == GPU_WS_MODE_NATIVE_WIDE || !split_evidence()) return;
    const int n = s_pp.item_count;
    const int32_t h_limit = (lay.h ? lay.h : 240) / 4, centre = lay.w / 2;
    for (int g = 0; g < n; ++g) {
        bool any = false, all_full = true;
        int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
        for (int i = 0; i < n; ++i) {
            const UiItemRecord& r = s_pp.items[i];
            if (r.group != g) continue;
            any = true;
            all_full = all_full && r.full_width_area;
            x0 = std::min(x0, r.x);
            x1 = std::max(x1, r.x + r.w);
            y0 = std::min(y0, r.y);
            y1 = std::max(y1, r.y + r.h);
        }
        // The group must lie wholly in full-width drawing areas, touch or cross the centre, and be
        // at most half the layout wide and a quarter high: 160 by 60 on 320x240.
        if (!any || !all_full || !(x0 <= centre && centre <= x1) || x1 - x0 > lay.w / 2 || y1 - y0 > h_limit) continue;
        for (int i = 0; i < n; ++i) {
            UiItemRecord& r = s_pp.items[i];
            if (r.group != g) continue;
            r.anchor_x = lay.t + lay.w / 2;
            r.centred = true;
        }
    }
}

// The order matters: panels and enclosed parts are judged against the kept top-rank pieces,
// grouping needs the compacted list, and bands need the group numbers.
void finish_list(uint16_t top, const Layout& lay) {
    s_pp.top_rank = top;
    const int n = s_pp.item_count;
    std::fill(s_pp.keep, s_pp.keep + n, 0);
    int m = -1;
    for (int i = 0; i < n; ++i) {
        const UiItemRecord& r = s_pp.items[i];
        if (r.not_axis) continue;
        if (r.rank == top)
            s_pp.keep[i] = 1;
        else if (r.rank < top)
            m = std::max<int>(m, r.rank);
    }
    if (m >= 0) keep_backing_panels(static_cast<uint16_t>(m), lay);
    keep_enclosed_parts(top);
    compact_kept();
    // With 32 or more pieces outside this mode, grouping is skipped and each piece is anchored at
    // the centre.
    s_pp.dense = s_pp.item_count >= 32 && !psx::ws::gte_game_mode();
    if (psx::ws::netplay_local_viewport() && psx::ws::local_viewport_native_wide() && split_evidence())
        s_pp.dense = false;
    assign_groups(lay);
    assign_bands(lay);
    centre_shared_groups(lay);
}

bool prepass_applies() {
    // Equal n and d mean the picture is not squeezed, so there is nothing to correct.
    int32_t n = 1, d = 1;
    psx::ws::squash_ratio(&n, &d);
    return psx::ws::switches().auto_ui_squash && n != d && !gpu_ws_present_native_43();
}

// The sort happens at most once per recorded walk, and only when the lookup by neighbour in
// find_node misses. It is stable, so of several nodes with one key the first recorded is found.
[[gnu::noinline]] int find_node_sorted(uint32_t key) {
    if (s_pp.order_generation != s_pp.generation || s_pp.order_count != s_pp.node_count) {
        for (int i = 0; i < s_pp.node_count; ++i) s_pp.order[i] = static_cast<uint16_t>(i);
        std::stable_sort(s_pp.order, s_pp.order + s_pp.node_count,
                         [](uint16_t a, uint16_t b) { return s_pp.nodes[a].key < s_pp.nodes[b].key; });
        s_pp.order_generation = s_pp.generation;
        s_pp.order_count = s_pp.node_count;
    }
    const uint16_t* begin = s_pp.order;
    const uint16_t* end = s_pp.order + s_pp.node_count;
    const uint16_t* it =
        std::lower_bound(begin, end, key, [](uint16_t i, uint32_t k) { return s_pp.nodes[i].key < k; });
    if (it == end || s_pp.nodes[*it].key != key) return -1;
    return s_pp.last_found = *it;
}

inline int find_node(uint32_t key) {
    // The DMA checks nodes in the order the walk recorded them, header then words: the last
    // node found or the one after it is nearly always the one asked for.
    const int last = s_pp.last_found;
    if (last >= 0 && last < s_pp.node_count && s_pp.nodes[last].key == key) return last;
    // Before the first lookup last_found is -1, so this tries node 0, where the list starts.
    if (last + 1 >= 0 && last + 1 < s_pp.node_count && s_pp.nodes[last + 1].key == key)
        return s_pp.last_found = last + 1;
    return find_node_sorted(key);
}

} // namespace

namespace psx::ws {

// The item and dropped pointers lead into s_pp itself, so what they show changes with the next
// walk or reset.
UiPrepassView ui_prepass_view() {
    UiPrepassView v{};
    v.items = s_pp.items;
    v.count = s_pp.item_count;
    v.node_count = s_pp.node_count;
    v.generation = s_pp.generation;
    v.top_rank = s_pp.top_rank;
    v.dense = s_pp.dense;
    v.rejected = s_pp.rejected;
    std::copy(std::begin(s_pp.stale_why), std::end(s_pp.stale_why), v.stale_why);
    v.stale_address = s_pp.stale_address;
    v.backing_panels = s_pp.backing_panels;
    v.enclosed_parts = s_pp.enclosed_parts;
    v.dropped = s_pp.dropped;
    v.dropped_count = s_pp.dropped_count;
    return v;
}

void ui_prepass_reset() {
    discard();
    s_pp.dense = false;
    s_pp.rejected = {};
    std::fill(std::begin(s_pp.stale_why), std::end(s_pp.stale_why), 0u);
    s_pp.stale_address = s_pp.published_stale = 0;
    s_pp.backing_panels = s_pp.enclosed_parts = 0;
    s_pp.dropped_count = 0;
}

const WsUiPrepassItem* ui_prepass_find(uint32_t key) {
    const uint64_t* begin = s_pp.by_key;
    const uint64_t* end = s_pp.by_key + s_pp.published_count;
    // Index 0 in the low half makes this the smallest possible entry for the key. After a discard
    // published_count is 0, so old entries in by_key are never reached.
    const uint64_t* it = std::lower_bound(begin, end, uint64_t{key} << 32);
    if (it == end || (*it >> 32) != key) return nullptr;
    return &s_pp.published[static_cast<uint32_t>(*it)];
}

void ui_prepass_discard_stale(uint32_t key) {
    s_pp.published_stale = key;
    s_pp.published_count = 0;
    s_pp.published_rank = -1;
}

int ui_prepass_count() { return s_pp.published_count; }
int ui_prepass_rank() { return s_pp.published_rank; }
uint32_t ui_prepass_stale_address() { return s_pp.published_stale; }

void ui_prepass_save(UiPrepassState* out) {
    std::copy(s_pp.published, s_pp.published + s_pp.published_count, out->items);
    out->count = s_pp.published_count;
    out->rank = s_pp.published_rank;
    out->stale_address = s_pp.published_stale;
}

// The sorted index is not part of the saved state, so it is rebuilt here; without that, lookups
// would use the keys of the previous list.
void ui_prepass_restore(const UiPrepassState& in) {
    s_pp.published_count = std::clamp(in.count, 0, kUiPrepassMax);
    std::copy(in.items, in.items + s_pp.published_count, s_pp.published);
    s_pp.published_rank = in.rank;
    s_pp.published_stale = in.stale_address;
    index_published();
}

} // namespace psx::ws

extern "C" {

int32_t ws_ui_anchor_for_bounds(int32_t x, int32_t w, int32_t layout_w) {
    // s is six times the middle of the bounds, which compares it with the thirds of the layout
    // without rounding. At width 320, x 10 with w 60 gives 240, below 640, so 0; x 250 gives 1680,
    // above 1280, so 320; x 130 gives 960, so 160.
    const int64_t s = 6 * int64_t{x} + 3 * int64_t{w}, lw = layout_w;
    if (s < 2 * lw) return 0;
    if (s > 4 * lw) return layout_w;
    return layout_w / 2;
}

// Joins neighbouring items into groups with a union-find and gives a group one anchor from its
// full extent, so that a line of text moves as one piece. The group number is the index of its
// first item. If memory runs out, items are anchored by their own bounds.
void ws_ui_group_assign(WsUiGroupItem* items, int count, int32_t layout_w, int dense, int in_place) {
    if (!items || count <= 0 || layout_w <= 0) return;
    if (dense) {
        for (int i = 0; i < count; ++i) {
            items[i].anchor = layout_w / 2;
            items[i].group = i;
        }
        return;
    }
    auto anchor_of = [&](int64_t x0, int64_t x1) -> int32_t {
        if (in_place) return static_cast<int32_t>(x0 + (x1 - x0) / 2);
        return ws_ui_anchor_for_bounds(static_cast<int32_t>(x0), static_cast<int32_t>(x1 - x0), layout_w);
    };
    // Parent index in the low half, the group's extent is worked out after the joins.
    std::unique_ptr<int64_t[]> parent(new (std::nothrow) int64_t[static_cast<size_t>(count)]);
    if (!parent) {
        for (int i = 0; i < count; ++i) {
            items[i].anchor = anchor_of(items[i].x, int64_t{items[i].x} + items[i].w);
            items[i].group = i;
        }
        return;
    }
    for (int i = 0; i < count; ++i) parent[i] = i;
    auto root = [&](int64_t i) {
        while (parent[i] != i) {
            // Shortens the path on the way up, which keeps later searches quick.
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    };
    for (int i = 0; i < count; ++i) {
        const Box a{items[i].x, items[i].w, items[i].y, items[i].h};
        for (int j = i + 1; j < count; ++j) {
            const Box b{items[j].x, items[j].w, items[j].y, items[j].h};
            const int32_t gx = gap_x(a, b), gy = gap_y(a, b);
            // Three ways to join: stacked with a gap of at most 4 lines, the same family less than
            // 25 pixels apart, or consecutive in the list and close both ways. Joins chain:
            // 8-pixel letters of one family at x 10, 30 and 60 form one group from 10 to 68,
            // though the first and last are 42 apart.
            const bool joins = (overlap_x(a, b) && gy <= 4) || (items[i].family == items[j].family && gx < 25) ||
                               (j == i + 1 && gx < 25 && gy < 5);
            if (!joins) continue;
            const int64_t ri = root(i), rj = root(j);
            if (ri == rj) continue;
            // The lower index stays the root: the group is named by its first item.
            if (ri < rj)
                parent[rj] = ri;
            else
                parent[ri] = rj;
        }
    }
    std::unique_ptr<int64_t[]> lo(new (std::nothrow) int64_t[static_cast<size_t>(count)]);
    std::unique_ptr<int64_t[]> hi(new (std::nothrow) int64_t[static_cast<size_t>(count)]);
    for (int i = 0; i < count; ++i) {
        const int64_t r = root(i);
        const int64_t x0 = items[i].x, x1 = int64_t{items[i].x} + items[i].w;
        if (lo && hi) {
            // The root is the lowest index in its group, so it is reached first and sets the
            // extent before the other members widen it.
            if (r == i) {
                lo[r] = x0;
                hi[r] = x1;
            } else {
                lo[r] = std::min(lo[r], x0);
                hi[r] = std::max(hi[r], x1);
            }
        }
        items[i].group = static_cast<int32_t>(r);
    }
    for (int i = 0; i < count; ++i) {
        const int r = items[i].group;
        items[i].anchor = lo && hi ? anchor_of(lo[r], hi[r]) : anchor_of(items[i].x, int64_t{items[i].x} + items[i].w);
    }
}

// Rank counts the empty nodes passed, as ordering table entries are. For empty, sprite, empty,
// empty, text, the sprite has rank 0 and the text rank 2; later ranks are drawn over earlier ones,
// so 2 is the top. Commands before the first empty node have no rank and are not recorded.
void gpu_ws_prepass_linked_list(uint32_t start_addr) {
    s_pp.item_count = 0;
    s_pp.node_count = 0;
    s_pp.last_found = -1;
    s_pp.top_rank = kNoRank;
    s_pp.rejected = {};
    std::fill(std::begin(s_pp.stale_why), std::end(s_pp.stale_why), 0u);
    s_pp.enclosed_parts = 0;
    s_pp.backing_panels = 0;
    s_pp.dropped_count = 0;
    s_pp.dense = false;
    ++s_pp.generation;
    s_pp.published_count = 0;
    s_pp.published_rank = -1;
    // The old result is already cleared here, so switching the pre-pass off leaves no anchors from
    // an earlier list.
    if (!prepass_applies()) return;

    const Layout lay = layout();
    const int32_t display_w = full_display_width();
    int32_t area_left = static_cast<int32_t>(g_gpu.draw_area_left), area_right = static_cast<int32_t>(g_gpu.draw_area_right);
    uint16_t rank = kNoRank, top = kNoRank;
    uint32_t steps = 0;
    // Takes the words of a node that does not fit in the store; the count is 8 bits, so 255 is the
    // most.
    uint32_t spill[256];
    uint32_t stored = 0;
    uint32_t addr = psx_mod_gpu_dma_resolve_address(start_addr);
    for (;;) {
        // A list that loops back on itself never reaches its end mark; it fills the node table and
        // is discarded here.
        if (s_pp.node_count >= kUiPrepassNodes || ++steps >= kStepLimit) {
            ++s_pp.rejected.capacity;
            discard();
            return;
        }
        const uint32_t header = psx_read_word(addr);
        const uint32_t count = header >> 24;
        // A node is stored whole or not at all, so a smaller one later on may still fit.
        const bool keep_words = kWordStore - stored >= count;
        uint32_t* words = keep_words ? s_pp.word_store + stored : spill;
        for (uint32_t i = 0; i < count; ++i) words[i] = psx_read_word(psx_mod_gpu_dma_resolve_address(addr + 4u + 4u * i));
        s_pp.node_words[s_pp.node_count] = keep_words ? stored : kNotStored;
        if (keep_words) stored += count;
        Node& node = s_pp.nodes[s_pp.node_count++];
        node = {psx_gpu_packet_key(addr), header, count, ws_words_fingerprint(words, count)};
        if (count == 0) {
            rank = static_cast<uint16_t>(rank + 1); // 0xFFFF (none) wraps to 0
        } else {
            for (uint32_t i = 0; i < count;) {
                const uint32_t w0 = words[i];
                const uint8_t c = static_cast<uint8_t>(w0 >> 24);
                const int n = psx::gp0_command_word_count(c);
                // Stops at a command of unknown length, at an image upload (0xA0 to 0xBF), whose
                // pixel data would be misread as commands, or at one that runs past the node. The
                // skipped words are still covered by the node's hash.
                if (n <= 0 || (w0 >> 29) == 5 || i + static_cast<uint32_t>(n) > count) break;
                // The drawing area set within the list replaces the one the GPU had at the start,
                // so each command is judged by the area in force when it is drawn.
                if (c == 0xE3) area_left = static_cast<int32_t>(w0 & 0x3FFu);
                if (c == 0xE4) area_right = static_cast<int32_t>(w0 & 0x3FFu);
                if (c >= 0x20 && c <= 0x7F && rank != kNoRank) {
                    // The top rank counts pieces that consider then rejects, so a full-screen
                    // picture in front leaves the layers behind it below the top.
                    top = top == kNoRank ? rank : std::max(top, rank);
                    // Both area edges are inclusive: 0 to 319 is 320 pixels wide.
                    consider(words + i, n, addr + 4u + 4u * i, rank, area_right - area_left + 1 >= display_w, lay);
                }
                i += static_cast<uint32_t>(n);
            }
        }
        const uint32_t next = header & 0xFFFFFFu;
        if (next == kListEnd) break;
        addr = psx_mod_gpu_dma_resolve_address(next);
    }
    if (s_pp.item_count == 0) return;
    finish_list(top, lay);
    publish();
    index_published();
}

// Checks the link and word count, so that a list relinked since the walk does not use anchors
// worked out for the old one.
void gpu_ws_validate_linked_list_header(uint32_t node_addr, uint32_t header) {
    if (s_pp.item_count == 0) return;
    const uint32_t key = psx_gpu_packet_key(node_addr);
    const int i = find_node(key);
    if (i < 0)
        discard_stale(key, 2);
    else if (s_pp.nodes[i].header != header)
        discard_stale(key, 3);
}

void gpu_ws_validate_linked_list_node(uint32_t node_addr, uint32_t words) {
    if (s_pp.item_count == 0) return;
    const uint32_t key = psx_gpu_packet_key(node_addr);
    const int i = find_node(key);
    if (i < 0) {
        discard_stale(key, 2);
        return;
    }
    if (s_pp.nodes[i].count != words) {
        discard_stale(key, 4);
        return;
    }
    uint32_t now[256];
    // Recorded counts are at most 255, and a different count has already been turned away, so this
    // limit only protects the buffer.
    const uint32_t n = std::min<uint32_t>(words, 255);
    auto read = [node_addr](uint32_t k) {
        return psx_read_word(psx_mod_gpu_dma_resolve_address(node_addr + 4u + 4u * k));
    };
    // The same words give the same hash: only a node that changed (or was not kept) is hashed.
    if (const uint32_t at = s_pp.node_words[i]; at != kNotStored) {
        const uint32_t* saved = s_pp.word_store + at;
        uint32_t diff = 0;
        // Reads on after a difference, because the hash below needs the complete node.
        for (uint32_t k = 0; k < n; ++k) {
            now[k] = read(k);
            diff |= now[k] ^ saved[k];
        }
        if (diff == 0) return;
    } else {
        for (uint32_t k = 0; k < n; ++k) now[k] = read(k);
    }
    if (ws_words_fingerprint(now, n) != s_pp.nodes[i].hash) discard_stale(key, 5);
}

} // extern "C"
