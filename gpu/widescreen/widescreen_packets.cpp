// Widescreen marks of GP0 packets: fixed hash tables probed linearly from the key's home
// slot, entries valid for the frame they were written in and the two after it, and only
// for the exact words they were made for.
#include "gpu/widescreen/widescreen_packets.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gpu/commands/gp0_execute.h"
#include "gpu/gpu_state.h"
#include "gpu/commands/triangle_preparation.h"
#include "gpu/widescreen/widescreen_backdrop_grid.h"
#include "machine/memory/bus.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/enhance.h"
#include "machine/seams/frontend.h"

// ws_hud_anchor_insert_stored copies a 16-byte WsTagContent over an entry starting at word_count,
// so these offsets must keep matching the block: count at 16, fingerprint at 24. Moving a field in
// one struct without the other would store a fingerprint the lookups compare wrongly.
static_assert(sizeof(WsAnchorTag) == 32 && offsetof(WsAnchorTag, word_count) == 16 &&
              offsetof(WsAnchorTag, fingerprint) == 24);
static_assert(sizeof(WsRadialTag) == 40 && offsetof(WsRadialTag, valid) == 9 && offsetof(WsRadialTag, scale) == 32);
static_assert(sizeof(WsTag) == 56 && offsetof(WsTag, fingerprint) == 32 && offsetof(WsTag, span_start) == 40);
static_assert(sizeof(WsRepeatTag) == 32 && offsetof(WsRepeatTag, valid) == 12 &&
              offsetof(WsRepeatTag, fingerprint) == 24);
static_assert(sizeof(WsPrimitiveRole) == 12 && sizeof(WsUiPrepassNode) == 24);

extern "C" {
WsAnchorTag ws_hud_anchor_tags[WS_TAG_ENTRIES];
WsAnchorTag ws_screen_mask_tags[WS_TAG_ENTRIES];
WsAnchorTag ws_reveal_clear_tags[WS_TAG_ENTRIES];
WsAnchorTag ws_background_tags[WS_TAG_ENTRIES];
WsRadialTag ws_radial_screen_mask_tags[WS_TAG_ENTRIES];
WsTag ws_tags[WS_TAG_ENTRIES];
WsRepeatTag ws_repeat_rect_tags[WS_RECT_TAG_ENTRIES];
WsRepeatTag ws_feedback_rect_tags[WS_RECT_TAG_ENTRIES];
WsPrimitiveRole ws_primitive_roles[WS_TAG_ENTRIES];
WsUiPrepassNode ws_ui_prepass_nodes[WS_UI_PREPASS_NODES];
}

using namespace psx::gpu;

namespace {

constexpr int kProbes = 8;
constexpr uint32_t kHostTag = 0x58364247u;
constexpr uint32_t kLivePaletteHostTag = 0x58364248u;

uint32_t frame_now() { return static_cast<uint32_t>(s_frame_count); }
uint32_t packet() { return g_gpu.gp0_cmd_source_addr; }
bool packet_known() { return packet() != kNoSource; }

// The key's two low bits are dropped, so keys four bytes apart get neighbouring slots and keys
// 0x4000 apart share one: 0x4 and 0x4004 both land in slot 1.
uint32_t home4096(uint32_t key) { return (key >> 2) & 0xFFFu; }
uint32_t slot4096(uint32_t key, int probe) { return (home4096(key) + static_cast<uint32_t>(probe)) & 0xFFFu; }
uint32_t slot256(uint32_t key, int probe) { return (((key >> 2) & 0xFFu) + static_cast<uint32_t>(probe)) & 0xFFu; }

// Written in frame e and still applying in frame f.
bool fresh(uint32_t e, uint32_t f, uint32_t max_age) { return e <= f && f - e <= max_age; }

bool content_matches(uint32_t stored_words, uint64_t stored_fp, uint32_t words) {
    return stored_words == words && stored_fp == ws_packet_fingerprint(words);
}

bool squash_in_force(int32_t* n, int32_t* d) {
    psx::gpu_enhance_seams.squash_ratio(n, d);
    return *n != *d && !psx::enhance_seams.gpu_ws_present_native_43();
}

// One pass over ws_tags for `key`: the first fresh entry the mode's content rule accepts.
const WsTag* sprite_tag_pass(uint32_t key, bool check_content) {
    if (key == 0) return nullptr; // no key: empty slots hold key 0 too
    const uint32_t f = frame_now();
    const uint32_t words = g_gpu.gp0_words_collected;
    for (int i = 0; i < kProbes; ++i) {
        const WsTag& e = ws_tags[slot4096(key, i)];
        // Insertion takes the first empty probe: no entry of the key lies past one.
        if (e.key == 0) break;
        if (e.key != key || !fresh(e.frame, f, 2)) continue;
        if (e.fingerprint_present == 0) return &e;
        // A fingerprinted entry needs check_content and matching words; otherwise probing goes on,
        // since a later slot may hold the same key with other content.
        if (check_content && content_matches(e.word_count, e.fingerprint, words)) return &e;
    }
    return nullptr;
}

// Tries the key of the address one word below the packet, then the packet's own. The second pass
// never checks content, so it accepts only entries without a fingerprint; outside projection mode
// that holds for the first pass too.
const WsTag* sprite_tag() {
    if (!packet_known()) return nullptr;
    const bool projection = psx::gpu_enhance_seams.mode() == GPU_WS_MODE_PROJECTION;
    if (const WsTag* t = sprite_tag_pass(psx_gpu_packet_key(packet() - 4), projection)) return t;
    return sprite_tag_pass(psx_gpu_packet_key(packet()), false);
}

// The layout the HUD is placed in: the split viewport, else the display.
struct Layout {
    int32_t base_x;
    int32_t width;
};
Layout viewport_layout() {
    int32_t bx = 0, bw = 0, full = 0, margin = 0;
    if (psx::gpu_enhance_seams.ws_local_viewport_layout(&bx, &bw, &full, &margin) && bw > 0) return {bx, bw};
    return {0, layout_width()};
}

// Where squashing by D/N moves v.
int64_t squashed(int64_t v, int64_t n, int64_t d) {
    if (n == 0) return 0;
    const int64_t s = v > 0 ? 1 : -1;
    // Half of n, signed like v, rounds to nearest with halves away from zero: with n 4 and d 3, 10
    // gives 32 / 4 = 8 and -10 gives -32 / 4 = -8. Zero takes the negative sign, yet -2 / 4 still
    // truncates to 0.
    return (v * d + s * (n / 2)) / n;
}

int32_t sign_extend16(uint32_t v) { return static_cast<int16_t>(v & 0xFFFFu); }

// FNV-1a over the words' bytes, least significant first, from the tables' own start value.
constexpr uint64_t kFnvPrime = 0x100000001B3ull;
uint64_t fnv_words(const uint32_t* words, uint32_t count) {
    uint64_t h = 0x14650FB0739D0383ull;
    for (uint32_t i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b) h = (h ^ ((words[i] >> (8 * b)) & 0xFFu)) * kFnvPrime;
    return h;
}

} // namespace

namespace psx::gpu {

// Clearing valid is enough for these tables, since the lookups here test it before using an entry;
// keys and frames stay behind. ws_tags, ws_primitive_roles and ws_ui_prepass_nodes have no such
// flag and are left as they are.
void ws_tags_reset() {
    for (auto& e : ws_hud_anchor_tags) e.valid = 0;
    for (auto& e : ws_background_tags) e.valid = 0;
    for (auto& e : ws_reveal_clear_tags) e.valid = 0;
    for (auto& e : ws_screen_mask_tags) e.valid = 0;
    for (auto& e : ws_radial_screen_mask_tags) e.valid = 0;
    for (auto& e : ws_repeat_rect_tags) e.valid = 0;
    for (auto& e : ws_feedback_rect_tags) e.valid = 0;
    ws_backdrop_grid_reset();
}

bool ws_sprite_tag_accepts() { return sprite_tag() != nullptr; }

int ws_primitive_role_side() {
    if (!packet_known() || psx_gpu_packet_key(packet()) == 0) return 0;
    const uint32_t key = psx_gpu_packet_key(packet() - 4);
    const uint32_t f = frame_now();
    for (int i = 0; i < 4; ++i) {
        const WsPrimitiveRole& r = ws_primitive_roles[slot4096(key, i)];
        if (r.key == key && f - r.frame < 3) return r.hud_side;
    }
    return 0;
}

} // namespace psx::gpu

extern "C" {

uint64_t ws_words_fingerprint(const uint32_t* words, uint32_t count) {
    return (static_cast<uint64_t>(count) ^ fnv_words(words, count)) * kFnvPrime;
}

uint64_t ws_packet_fingerprint(uint32_t words) {
    // Hashing stops at the buffer's end, but the full count is still mixed in, so two longer
    // commands with equal buffered words and different counts get different fingerprints.
    const uint32_t n = words < kCmdBufWords ? words : kCmdBufWords;
    return (static_cast<uint64_t>(words) ^ fnv_words(g_gpu.gp0_cmd_buf, n)) * kFnvPrime;
}

// Takes the first slot of the key's run that is free or already holds the key, so marking a packet
// again refreshes its entry. A null table or block makes the call do nothing.
void ws_hud_anchor_insert_stored(WsAnchorTag* table, uint32_t key, int side, int flag, const WsTagContent* block,
                                 uint32_t frame) {
    if (!table || !block) return;
    const uint32_t h = home4096(key);
    uint32_t target = h;
    bool found = false;
    for (int i = 0; i < kProbes && !found; ++i) {
        const uint32_t s = slot4096(key, i);
        if (!table[s].valid || table[s].key == key) {
            target = s;
            found = true;
        }
    }
    if (!found) {
        // Full around the key: the last stale neighbour goes, else the home slot.
        for (int i = 1; i < kProbes; ++i) {
            const uint32_t s = slot4096(key, i);
            // Entries more than 2 frames old are ones the lookup already refuses, so replacing one
            // loses no usable mark. The home slot needs no test, being the default target.
            if (frame - table[s].frame > 2) target = s;
        }
    }
    WsAnchorTag& e = table[target];
    std::memset(&e, 0, sizeof e);
    e.valid = 1;
    e.key = key;
    e.frame = frame;
    // Reducing side to its sign before the narrowing cast matters: 256 cast directly to int8_t
    // would become 0, a centre mark.
    e.side = static_cast<int8_t>(side < 0 ? -1 : (side > 0 ? 1 : 0));
    e.flag = flag ? 1 : 0;
    // One copy fills word_count, zero2 and fingerprint together; it has to follow the memset,
    // which would wipe them.
    std::memcpy(&e.word_count, block, sizeof *block);
}

// The first valid entry with the key settles the answer, even when it is stale or made for other
// words. Age is tested before content, so an old entry returns -1 without hashing. Invalid slots
// are passed over, and side and flag are written only when 1 is returned.
int ws_hud_anchor_lookup_result_ex(const WsAnchorTag* table, uint32_t key, uint32_t word_count, uint32_t frame,
                                   int* side, int* flag) {
    if (!table) return 0;
    for (int i = 0; i < kProbes; ++i) {
        const WsAnchorTag& e = table[slot4096(key, i)];
        if (!e.valid || e.key != key) continue;
        if (!fresh(e.frame, frame, 2)) return -1;
        if (!content_matches(e.word_count, e.fingerprint, word_count)) return -2;
        if (side) *side = e.side;
        if (flag) *flag = e.flag;
        return 1;
    }
    return 0;
}

int ws_explicit_hud_anchor_ex(int* side, int* flag) {
    if (!packet_known()) return 0;
    const uint32_t a = packet();
    const uint32_t words = g_gpu.gp0_words_collected;
    // The address must be word-aligned and the command 1 to 12 words long; others are turned away
    // before the table is searched or a counter moves.
    if ((a & 3) != 0 || words < 1 || words > 12) return 0;
    if ((a & 0x1FFFFFFFu) >= g_psx_ram_size && !psx_mod_gpu_dma_memory_contains(a, 4)) return 0;
    int s = 0, fl = 0;
    const uint32_t f = frame_now();
    auto& stats = psx::gpu_enhance_seams.tag_counters();
    switch (ws_hud_anchor_lookup_result_ex(ws_hud_anchor_tags, psx_gpu_packet_key(a), words, f, &s, &fl)) {
        case -2: ++stats.hud_anchor_changed; return 0;
        case -1: ++stats.hud_anchor_stale; return 0;
        case 1: break;
        default: return 0;
    }
    ++stats.hud_anchor_hits;
    stats.hud_anchor_hit_frame = f;
    if (side) *side = s;
    if (flag) *flag = fl;
    return 1;
}

int ws_projection_hud_anchor_ex(int32_t* anchor_x, int* projected) {
    int32_t n, d;
    if (!squash_in_force(&n, &d)) return 0;
    int s = 0, fl = 0;
    if (!ws_explicit_hud_anchor_ex(&s, &fl)) return 0;
    const Layout l = viewport_layout();
    int32_t a = s < 0 ? 0 : (s == 0 ? l.width / 2 : l.width);
    int32_t bx = 0, bw = 0, full = 0, margin = 0;
    if (psx::gpu_enhance_seams.ws_local_viewport_layout(&bx, &bw, &full, &margin)) a += bx;
    if (anchor_x) *anchor_x = a;
    if (projected) *projected = fl;
    return 1;
}

int32_t ws_projected_hud_shift(int32_t anchor_x) {
    int32_t n, d;
    psx::gpu_enhance_seams.squash_ratio(&n, &d);
    const Layout l = viewport_layout();
    // The result is the anchor's own squash displacement less that of the layout centre. For width
    // 320, base 0, n 4 and d 3, the centre moves 40, so an anchor at 0 gives -40, one at 160 gives
    // 0 and one at 320 gives 80 - 40 = 40.
    const int64_t e = int64_t{l.base_x} + l.width / 2;
    const int64_t a = anchor_x;
    return static_cast<int32_t>((a - squashed(a, n, d)) - (e - squashed(e, n, d)));
}

// Narrower than sprite_tag: projection mode only, only entries with a fingerprint, and only the
// key of the word below the packet. The pointer leads into ws_tags, so its contents change when
// that slot is rewritten.
const WsTag* ws_screen_tag(void) {
    int32_t n, d;
    if (psx::gpu_enhance_seams.mode() != GPU_WS_MODE_PROJECTION || !squash_in_force(&n, &d) || !packet_known())
        return nullptr;
    const uint32_t key = psx_gpu_packet_key(packet() - 4);
    if (key == 0) return nullptr;
    const uint32_t words = g_gpu.gp0_words_collected;
    const uint32_t f = frame_now();
    for (int i = 0; i < kProbes; ++i) {
        const WsTag& e = ws_tags[slot4096(key, i)];
        if (e.key == 0) break;
        if (e.key == key && e.fingerprint_present != 0 && fresh(e.frame, f, 2) &&
            content_matches(e.word_count, e.fingerprint, words))
            return &e;
    }
    return nullptr;
}

int ws_tagged_anchor(int32_t* anchor_x) {
    int32_t n, d;
    if (!squash_in_force(&n, &d) || !packet_known()) return 0;
    // An explicit anchor wins over a sprite tag; returning 0 lets ws_sprt_fixed_transform go on to
    // the step that applies it.
    if (ws_explicit_hud_anchor_ex(nullptr, nullptr)) return 0;
    const WsTag* t = sprite_tag();
    if (!t) return 0;
    if (anchor_x) *anchor_x = t->anchor_x;
    return 1;
}

// The table must have 256 entries, as slot256 wraps there. The first valid entry with the key
// decides, so a stale or mismatched one returns 0 without trying further slots.
uint32_t ws_repeat_rect_tag_lookup(const WsRepeatTag* table, uint32_t key, uint32_t word_count, uint32_t frame) {
    if (!table) return 0;
    for (int i = 0; i < kProbes; ++i) {
        const WsRepeatTag& e = table[slot256(key, i)];
        if (!e.valid || e.key != key) continue;
        if (!fresh(e.frame, frame, 2) || e.word_count != word_count) return 0;
        return e.fingerprint == ws_packet_fingerprint(word_count) ? e.value : 0;
    }
    return 0;
}

// A span is produced for each screen edge the rectangle covers, and it keeps the rectangle's
// offset from destination to source. With x 0, width 320, source_x 0, left 0, screen_w 320 and
// margin 53, the spans start at -53 and 320, each 53 wide, read from the same x. Spans past the
// returned count stay unwritten.
int ws_feedback_rect_spans(int32_t x, int32_t width, int32_t source_x, int32_t left, int32_t screen_w, int32_t margin,
                           WsFeedbackSpan spans[2]) {
    if (width <= 0 || screen_w <= 0) return 0;
    int n = 0;
    if (x <= left && left < x + width) spans[n++] = {left - margin, source_x + left - x - margin, margin};
    const int32_t e = left + screen_w;
    if (x < e && e <= x + width) spans[n++] = {e, source_x + e - x, margin};
    return n;
}

void ws_view_packet(int32_t view[5]) {
    const int32_t f = native_wide_active() ? psx::gpu_enhance_seams.ws_nw_configured_offset() : 0;
    const uint32_t now = frame_now();
    if (const uint32_t r = ws_bg2d_host_packet()) {
        const uint32_t tag = psx_read_word(r + 28) & 0x7FFFFFFFu;
        const uint32_t shift_word = psx_read_word(r + 16);
        // The live-palette record holds its shift in the low 16 bits of the word, so that half is
        // sign-extended; the other kind uses all 32.
        const int32_t s = tag == kLivePaletteHostTag ? sign_extend16(shift_word) : static_cast<int32_t>(shift_word);
        const int32_t o = static_cast<int32_t>(psx_read_word(r + 20));
        const int32_t p = static_cast<int32_t>(psx_read_word(r + 24));
        const int32_t t = native_wide_active() ? 2 * f : 0;
        // The shift moves room from one side to the other and the sum stays 2f - o - p in native
        // wide: f 53, s 10, o 4 and p 6 give 59 and 37, together 96.
        view[0] = s + f - o;
        view[1] = t - p - (s + f);
        view[2] = s;
        view[3] = o;
        view[4] = p;
        return;
    }
    if (psx::gpu_enhance_seams.ws_view_enabled()) {
        const uint32_t a = packet() & 0x1FFFFFFFu;
        for (int i = 0; i < psx::ws::kViewRanges; ++i) {
            const psx::ws::ViewRange& vr = psx::gpu_enhance_seams.view_range(i);
            if (vr.frame < 0 || now - static_cast<uint32_t>(vr.frame) > 1) continue;
            if (vr.start <= a && a < vr.end) {
                std::memcpy(view, vr.view, sizeof vr.view);
                return;
            }
        }
        if (psx::gpu_enhance_seams.view_sample->frame >= 0 &&
            now - static_cast<uint32_t>(psx::gpu_enhance_seams.view_sample->frame) <= 1) {
            std::memcpy(view, psx::gpu_enhance_seams.view_sample->values,
                        sizeof psx::gpu_enhance_seams.view_sample->values);
            return;
        }
    }
    view[0] = view[1] = f;
    view[2] = view[3] = view[4] = 0;
}

uint32_t ws_bg2d_host_packet(void) {
    if (!packet_known() || !is_host_packet(packet())) return 0;
    const uint32_t tag = psx_read_word((packet() & 0x1FFFFFFFu) + 24) & 0x7FFFFFFFu;
    if (tag != kHostTag && tag != kLivePaletteHostTag) return 0;
    // The record starts one word below the packet, so the tag read here at +24 is the one
    // ws_view_packet reads at +28.
    return (packet() & 0x1FFFFFFFu) - 4;
}

int ws_explicit_cmp_u32(const void* a, const void* b) {
    const uint32_t x = *static_cast<const uint32_t*>(a), y = *static_cast<const uint32_t*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

int ws_ui_prepass_order_cmp(const void* a, const void* b) {
    const uint16_t i = *static_cast<const uint16_t*>(a), j = *static_cast<const uint16_t*>(b);
    // An index past the node table has no node: it sorts after every real one.
    auto value = [](uint16_t k) { return k < WS_UI_PREPASS_NODES ? ws_ui_prepass_nodes[k].sort_value : UINT32_MAX; };
    const uint32_t vi = value(i), vj = value(j);
    if (vi != vj) return vi < vj ? -1 : 1;
    // Equal sort values fall back to the index, giving a definite order even from a sort that is
    // not stable, such as qsort.
    return i < j ? -1 : (i > j ? 1 : 0);
}

const WsUiPrepassItem* ws_auto_ui_item(void) {
    int32_t n, d;
    if (!psx::gpu_enhance_seams.switches().auto_ui_squash || !squash_in_force(&n, &d) || !packet_known())
        return nullptr;
    const uint32_t key = psx_gpu_packet_key(packet());
    const WsUiPrepassItem* item = psx::gpu_enhance_seams.ui_prepass_find(key);
    if (!item) return nullptr;
    const uint32_t words = g_gpu.gp0_words_collected;
    if (content_matches(item->word_count, item->fingerprint, words)) {
        ++psx::gpu_enhance_seams.tag_counters().auto_ui_hits;
        return item;
    }
    ++psx::gpu_enhance_seams.tag_counters().auto_ui_stale;
    psx::gpu_enhance_seams.ui_prepass_discard_stale(key);
    return nullptr;
}

} // extern "C"
