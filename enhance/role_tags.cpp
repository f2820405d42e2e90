/*
 * Stores marks that callers put on GPU packets, then answers, for the packet being drawn, whether
 * it counts as backdrop or as world. A tag call reads the command behind the node, tests its
 * shape, and stores key, frame, word count and content hash; the two role calls store no content.
 * Queries take the current packet from g_gpu's command source address. Anchor and rectangle tables
 * are keyed by the command address a + 4, screen tags and roles by the node address a, so lookups
 * must use the same base. Counters and flags sit in s_rt, cleared with the tables by
 * role_tags_reset.
 */
#include "enhance/role_tags.h"
#include "enhance/ws_diagnostics.h"

#include <cmath>
#include <cstring>

#include "enhance/view_window.h"
#include "enhance/widescreen.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "gpu/widescreen/widescreen_packets.h"
#include "machine/gte/gte.h"
#include "machine/memory/bus.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/frontend.h"

using psx::gpu::g_gpu;

namespace {

constexpr uint32_t kMaxCommandWords = 12;
constexpr int kScreenProbes = 8;
constexpr int kRoleProbes = 4;
constexpr int kSxyRows = 512, kSxyColumns = 1024;

// calls counts the rejected ones too, while tag_frame moves on accepted tags alone.
struct Stats {
    uint64_t calls = 0, rejected = 0, hit = 0, stale = 0, mismatch = 0;
    uint32_t tag_frame = 0, hit_frame = 0;
};

struct RoleTags {
    Stats hud, background;
    // Once set, this stays set however old the tag gets; age is judged from background_frame.
    bool background_tagged = false;
    uint32_t background_frame = 0;
    bool sxy_tracking = false;
    psx::ws::PacketSpan span{};
    bool span_seen = false;
};
RoleTags s_rt;
// Kept apart from the small state: 1 MB, zero-filled once.
uint16_t s_sxy[kSxyRows * kSxyColumns];

uint32_t frame_now() { return static_cast<uint32_t>(s_frame_count); }
// Unsigned subtraction keeps this right when the frame counter wraps: written 0xFFFFFFFF and now 1
// give an age of 2, still live. A tag of frame 10 is live in 10, 11 and 12 and dead in 13.
bool live(uint32_t written, uint32_t now) { return now - written < 3; }

// Cross-multiplied to stay in integers: 16:9 gives 48 > 36 and passes, 4:3 gives 12 > 12 and does
// not.
bool native_wide_wider() {
    return psx::ws::mode() == GPU_WS_MODE_NATIVE_WIDE &&
           int64_t{psx::ws::aspect_w()} * 3 > int64_t{psx::ws::aspect_h()} * 4;
}
// HUD tags are also wanted when the picture is squashed, so any ratio other than 1:1 counts
// besides native wide.
bool widening_in_effect() {
    int32_t n = 1, d = 1;
    psx::ws::squash_ratio(&n, &d);
    return native_wide_wider() || n != d;
}
bool held() { return gpu_ws_present_native_43() != 0; }

// A word of RAM or of the GPU-DMA arena, read without the bus's side effects.
uint32_t word_at(uint32_t address) {
    // The arena begins 8 MB into the 24-bit DMA address space, so 0x80800010 reads arena offset
    // 0x10. Nothing is range-checked here; ws_hud_command_words does that before it calls.
    uint32_t w = 0;
    if (psx_mod_gpu_dma_memory_contains(address, 4))
        std::memcpy(&w, psx::mod_gpu_dma_memory + ((address & 0xFFFFFFu) - 0x800000u), 4);
    else
        std::memcpy(&w, g_psx_ram + (address & 0x1FFFFFFCu), 4);
    return w;
}

bool in_ram(uint32_t address, uint32_t bytes) {
    // The sum is taken in 64 bits so that an address near the top cannot wrap round and pass.
    return g_psx_ram && uint64_t{address & 0x1FFFFFFCu} + bytes <= g_psx_ram_size;
}

// The command of a tagged node: aligned, in range, readable.
struct Command {
    uint32_t words[kMaxCommandWords];
    uint32_t count;
    uint64_t hash;
};
bool node_command(uint32_t a, Command* c) {
    // The upper bound keeps a + 4 from wrapping to address 0, which 0xFFFFFFFC would do.
    if ((a & 3) != 0 || a > 0xFFFFFFFBu) return false;
    if (!ws_hud_command_words(a + 4, c->words, &c->count)) return false;
    c->hash = ws_prepass_packet_guard(c->words, c->count);
    return true;
}

uint32_t opcode(const Command& c) { return c.words[0] >> 24; }
// The opaque variable-size textured rectangles; their semi-transparent forms 0x66 and 0x67 are
// left out.
bool variable_textured_rect(const Command& c) { return opcode(c) == 0x64 || opcode(c) == 0x65; }

WsTagContent content_of(const Command& c) {
    WsTagContent b{};
    b.word_count = c.count;
    b.fingerprint = c.hash;
    return b;
}

// Open addressing over `probes` slots from the key's home: the slot holding the key or an
// empty one; else the highest-index slot at least 3 frames old; else the home slot.
template <typename Entry>
Entry& insertion_slot(Entry* table, uint32_t mask, int probes, uint32_t key, uint32_t now) {
    // mask is the table size less one, so the size has to be a power of two. Packet addresses are
    // word-aligned, so their two low bits are dropped, and the probe wraps from the last slot to
    // the first.
    auto slot = [&](int i) -> Entry& { return table[(((key >> 2) & mask) + static_cast<uint32_t>(i)) & mask]; };
    for (int i = 0; i < probes; ++i)
        if (slot(i).key == key || slot(i).key == 0) return slot(i);
    // With no match and no empty slot, a tag that can no longer be live is given up before a live
    // one is overwritten.
    for (int i = probes - 1; i >= 0; --i)
        if (now - slot(i).frame >= 3) return slot(i);
    return slot(0);
}

void anchor_tag(WsAnchorTag* table, uint32_t a, int side, int flag, const Command& c) {
    const WsTagContent block = content_of(c);
    ws_hud_anchor_insert_stored(table, psx_gpu_packet_key(a + 4), side, flag, &block, frame_now());
}

void rect_tag(WsRepeatTag* table, uint32_t a, uint32_t value, const Command& c) {
    const uint32_t key = psx_gpu_packet_key(a + 4), now = frame_now();
    WsRepeatTag& e = insertion_slot(table, WS_RECT_TAG_ENTRIES - 1, kScreenProbes, key, now);
    e = WsRepeatTag{};
    e.key = key;
    e.frame = now;
    e.value = value;
    e.valid = 1;
    e.word_count = c.count;
    e.fingerprint = c.hash;
}

void hud_tag(uint32_t a, int anchor, int projected) {
    ++s_rt.hud.calls;
    Command c;
    if (!widening_in_effect() || !node_command(a, &c)) {
        ++s_rt.hud.rejected;
        return;
    }
    anchor_tag(ws_hud_anchor_tags, a, anchor, projected, c);
    s_rt.hud.tag_frame = frame_now();
}

// A screen-tag entry for the node at a, keyed by a itself.
WsTag* screen_entry(uint32_t a, int role, const Command& c) {
    const uint32_t key = psx_gpu_packet_key(a), now = frame_now();
    // Key 0 marks an empty slot, so it cannot be stored.
    if (key == 0) return nullptr;
    WsTag& e = insertion_slot(ws_tags, WS_TAG_ENTRIES - 1, kScreenProbes, key, now);
    e = WsTag{};
    e.key = key;
    e.frame = now;
    e.anchor_x = role;
    e.fingerprint_present = 1;
    e.word_count = c.count;
    e.fingerprint = c.hash;
    return &e;
}

// Finds or makes the role entry of a node. The HUD and world calls may both mark one packet in the
// same frame, so an entry already made this frame keeps its other field.
WsPrimitiveRole* role_entry(uint32_t a) {
    const uint32_t key = psx_gpu_packet_key(a), now = frame_now();
    if (key == 0) return nullptr;
    WsPrimitiveRole& e = insertion_slot(ws_primitive_roles, WS_TAG_ENTRIES - 1, kRoleProbes, key, now);
    // A role made in another frame (or another packet's slot) starts afresh.
    if (e.key != key || e.frame != now) {
        e = WsPrimitiveRole{};
        e.key = key;
    }
    e.frame = now;
    return &e;
}

uint32_t sxy_cell(int x, int y) {
    // Coordinates wrap into the map, so x = -1 uses column 1023. The XOR flips the top bit of row
    // and column: (0, 0) lands at row 256, column 512, and distinct cells stay distinct.
    return ((static_cast<uint32_t>(y & (kSxyRows - 1)) << 10) | static_cast<uint32_t>(x & (kSxyColumns - 1))) ^
           0x40200u;
}

void note_span(uint32_t packet) {
    const uint32_t now = frame_now();
    // The first packet of a new frame restarts the span; later ones widen it.
    if (!s_rt.span_seen || s_rt.span.frame != now) {
        s_rt.span = {now, packet, packet};
        s_rt.span_seen = true;
        return;
    }
    if (packet < s_rt.span.lowest) s_rt.span.lowest = packet;
    if (packet > s_rt.span.highest) s_rt.span.highest = packet;
}

// Step 1 of the backdrop test: the background tag table.
bool background_tag_hit() {
    // The source address is that of the command itself, which matches the a + 4 the tag was keyed
    // with. It must lie in the first 2 MB, and the cheap tests run before the stretch state is
    // asked for.
    const uint32_t a = g_gpu.gp0_cmd_source_addr, words = g_gpu.gp0_words_collected;
    if ((a & 3) != 0 || (a & 0x1FFFFFFFu) >= 0x200000u || words < 1 || words > kMaxCommandWords ||
        !psx::ws::background_stretch_live())
        return false;
    const uint32_t now = frame_now();
    switch (ws_hud_anchor_lookup_result_ex(ws_background_tags, psx_gpu_packet_key(a), words, now, nullptr, nullptr)) {
        case 1:
            ++s_rt.background.hit;
            s_rt.background.hit_frame = now;
            return true;
        case -1: ++s_rt.background.stale; return false;
        case -2: ++s_rt.background.mismatch; return false;
        default: return false;
    }
}

void note_sxy(int16_t x, int16_t y) { gpu_ws_note_gte_sxy(x, y); }

void copy_stats(const Stats& s, uint64_t out[6]) {
    out[0] = s.calls;
    out[1] = s.rejected;
    out[2] = s.hit;
    out[3] = s.stale;
    out[4] = s.mismatch;
    // A tag in frame 0x10 and a hit in frame 0x12 pack as 0x0000001200000010.
    out[5] = uint64_t{s.tag_frame} | (uint64_t{s.hit_frame} << 32);
}

} // namespace

namespace psx::ws {
bool background_tagged() { return s_rt.background_tagged; }
bool background_stretch_live() {
    // The hold decision is the dearest part: asked last.
    return s_rt.background_tagged && live(s_rt.background_frame, frame_now()) && mode() == GPU_WS_MODE_NATIVE_WIDE &&
           !held();
}
PacketSpan backdrop_packet_span() { return s_rt.span; }
void role_tags_reset() {
    s_rt = RoleTags{};
    // Clearing s_rt turned tracking off, so the GTE hook has to go as well. Zeroed tables are
    // empty tables, since key 0 means a free slot.
    psx::g_gte_hooks.ws_note_sxy = nullptr;
    std::memset(s_sxy, 0, sizeof s_sxy);
    std::memset(ws_tags, 0, sizeof ws_tags);
    std::memset(ws_primitive_roles, 0, sizeof ws_primitive_roles);
    std::memset(ws_hud_anchor_tags, 0, sizeof ws_hud_anchor_tags);
    std::memset(ws_background_tags, 0, sizeof ws_background_tags);
    std::memset(ws_reveal_clear_tags, 0, sizeof ws_reveal_clear_tags);
    std::memset(ws_screen_mask_tags, 0, sizeof ws_screen_mask_tags);
    std::memset(ws_radial_screen_mask_tags, 0, sizeof ws_radial_screen_mask_tags);
    std::memset(ws_repeat_rect_tags, 0, sizeof ws_repeat_rect_tags);
    std::memset(ws_feedback_rect_tags, 0, sizeof ws_feedback_rect_tags);
}
} // namespace psx::ws

extern "C" {

int ws_hud_command_words(uint32_t address, uint32_t* out, uint32_t* out_count) {
    if ((address & 3) != 0 || !out || !out_count) return 0;
    const bool arena = psx_mod_gpu_dma_memory_contains(address, 4) != 0;
    if (!arena && !in_ram(address, 4)) return 0;
    const uint32_t first = word_at(address);
    // Opcodes below 0x20 do not draw, so they are refused before a length is looked up.
    if (first < 0x20000000u) return 0;
    const int count = psx::gp0_command_word_count(static_cast<uint8_t>(first >> 24));
    if (count <= 0 || static_cast<uint32_t>(count) > kMaxCommandWords) return 0;
    const uint32_t bytes = 4u * static_cast<uint32_t>(count);
    // The first check covered one word; now that the length is known, the whole command must fit
    // in the same memory.
    if (arena ? !psx_mod_gpu_dma_memory_contains(address, bytes) : !in_ram(address, bytes)) return 0;
    for (int i = 0; i < count; ++i) out[i] = word_at(address + 4u * static_cast<uint32_t>(i));
    *out_count = static_cast<uint32_t>(count);
    return 1;
}

uint64_t ws_prepass_packet_guard(const uint32_t* words, uint32_t count) { return ws_words_fingerprint(words, count); }

void gpu_ws_tag_hud_prim(uint32_t a, int anchor) { hud_tag(a, anchor, 0); }
void gpu_ws_tag_hud_prim_projected(uint32_t a, int anchor) { hud_tag(a, anchor, 1); }

void gpu_ws_tag_background_prim(uint32_t a, int role) {
    ++s_rt.background.calls;
    Command c;
    // Accepts opaque polygons, which are opcodes 0x20 to 0x3F with the semi-transparency bit
    // clear, and opaque variable-size textured rectangles. So 0x2C passes and 0x2E does not.
    const bool accepted = native_wide_wider() && node_command(a, &c) &&
                          ((opcode(c) >= 0x20 && opcode(c) <= 0x3F && !(c.words[0] & 0x02000000u)) ||
                           variable_textured_rect(c));
    if (!accepted) {
        ++s_rt.background.rejected;
        return;
    }
    anchor_tag(ws_background_tags, a, role, 0, c);
    s_rt.background_tagged = true;
    s_rt.background_frame = s_rt.background.tag_frame = frame_now();
}

void gpu_ws_tag_black_reveal_rect(uint32_t a, int role) {
    Command c;
    if (native_wide_wider() && node_command(a, &c) && variable_textured_rect(c))
        anchor_tag(ws_reveal_clear_tags, a, role, 0, c);
}

void gpu_ws_tag_repeat_rect(uint32_t a, int count) {
    Command c;
    if (count < 1 || count > 4096 || !native_wide_wider() || !node_command(a, &c) || !variable_textured_rect(c))
        return;
    // Word 2 holds the texture position with u in its low byte, word 3 the size with width in the
    // low half and height in the high half.
    const uint32_t u = c.words[2] & 0xFFu, size = c.words[3];
    const uint32_t w = size & 0x3FFu, h = (size >> 16) & 0x1FFu;
    // The texels must stay within the 256 columns of a texture page: u = 128 with w = 128 passes,
    // w = 129 does not.
    if (w < 1 || w > 256 || h < 1 || h > 511 || w + u > 256) return;
    rect_tag(ws_repeat_rect_tags, a, static_cast<uint32_t>(count), c);
}

void gpu_ws_tag_feedback_rect(uint32_t a, int) {
    Command c;
    // Unlike the repeat tag, this takes the semi-transparent rectangles too.
    if (native_wide_wider() && node_command(a, &c) && opcode(c) >= 0x64 && opcode(c) <= 0x67)
        rect_tag(ws_feedback_rect_tags, a, 1, c);
}

void gpu_ws_tag_screen_mask_quad(uint32_t a, int role) {
    Command c;
    // The mask ignores the semi-transparency bit, so 0x28 and 0x2A both match: a flat quad of one
    // colour word and four vertices.
    if (native_wide_wider() && node_command(a, &c) && c.count == 5 && (c.words[0] & 0xFD000000u) == 0x28000000u)
        anchor_tag(ws_screen_mask_tags, a, role, 0, c);
}

void gpu_ws_tag_radial_screen_mask_quad(uint32_t a, int, float radius) {
    // NaN fails no range comparison, so finiteness is tested first.
    if (!std::isfinite(radius) || radius < 1.0f || radius > 64.0f) return;
    Command c;
    if (!native_wide_wider() || !node_command(a, &c)) return;
    const uint32_t kind = c.words[0] & 0xFD000000u;
    // Either the flat quad of 5 words or the shaded one of 8, which has a colour for each of its
    // four vertices.
    if (!((c.count == 5 && kind == 0x28000000u) || (c.count == 8 && kind == 0x38000000u))) return;
    const uint32_t key = psx_gpu_packet_key(a + 4), now = frame_now();
    WsRadialTag& e = insertion_slot(ws_radial_screen_mask_tags, WS_TAG_ENTRIES - 1, kScreenProbes, key, now);
    e = WsRadialTag{};
    e.key = key;
    e.frame = now;
    e.valid = 1;
    e.word_count = c.count;
    e.fingerprint = c.hash;
    e.scale = radius;
}

void gpu_ws_tag_screen_prim(uint32_t a, int role) {
    Command c;
    if (psx::ws::mode() != GPU_WS_MODE_OFF && node_command(a, &c)) screen_entry(a, role, c);
}

void gpu_ws_tag_tiled_strip(uint32_t a, int role, int length, int tile) {
    Command c;
    if (tile < 1 || tile > 256 || length > 4096 || length < tile || !node_command(a, &c)) return;
    if (WsTag* e = screen_entry(a, role, c)) {
        e->repeat_period = length;
        e->tile_width = tile;
    }
}

void gpu_ws_tag_stretched_prim(uint32_t a, int from, int to, int role, int value) {
    Command c;
    if (from >= to || !node_command(a, &c)) return;
    // screen_entry clears the slot, so the span is filled in afterwards. role serves both as the
    // anchor and as the start of the target range.
    if (WsTag* e = screen_entry(a, role, c)) {
        e->span_start = from;
        e->span_end = to;
        e->target_start = role;
        e->target_end = value;
    }
}

void gpu_ws_tag_hud_primitive(uint32_t a, int hud) {
    if (WsPrimitiveRole* e = role_entry(a)) e->hud_side = static_cast<int8_t>(hud < 0 ? -1 : (hud != 0 ? 1 : 0));
}

void gpu_ws_tag_world_primitive(uint32_t a, int world) {
    if (WsPrimitiveRole* e = role_entry(a)) e->world = world != 0 ? 1 : 0;
}

int ws_tagged_world_primitive(void) {
    const uint32_t a = g_gpu.gp0_cmd_source_addr;
    if (a == psx::gpu::kNoSource) return 0;
    // Roles are keyed by the node, one word before the command being drawn.
    const uint32_t key = psx_gpu_packet_key(a - 4), now = frame_now();
    if (key == 0) return 0;
    for (int i = 0; i < kRoleProbes; ++i) {
        // The walk has to mirror insertion_slot's for this table: the same shift, mask and number
        // of probes.
        const WsPrimitiveRole& r = ws_primitive_roles[(((key >> 2) & 0xFFFu) + static_cast<uint32_t>(i)) & 0xFFFu];
        if (r.key == key && live(r.frame, now)) return r.world ? 1 : 0;
    }
    return 0;
}

int psx_ws_prim_is_tagged(void) {
    if (psx::ws::mode() == GPU_WS_MODE_OFF || g_gpu.gp0_cmd_source_addr == psx::gpu::kNoSource) return 0;
    if (!psx::gpu::ws_sprite_tag_accepts()) return 0;
    psx::ws::note_gate_match_tagged();
    return 1;
}

int psx_ws_prim_in_backdrop(int) {
    // The debug classifier replaces the whole decision, and neither the span nor the match counter
    // is touched.
    if (psx::ws::debug_classify_mode()) return psx::ws::debug_classify_current_packet();
    const uint32_t a = g_gpu.gp0_cmd_source_addr;
    int cls = 0;
    if (background_tag_hit()) {
        cls = 1;
    } else {
        if (a != psx::gpu::kNoSource) note_span(a);
        const uint32_t first = g_gpu.gp0_cmd_buf[0];
        // The order decides: an explicit background tag wins over a world role, and a world role
        // wins over the guesses below. The bit test picks textured polygons: 0x2C masks to 0x24
        // and matches, 0x28 masks to 0x20 and does not.
        if (ws_tagged_world_primitive())
            cls = 0;
        else if (psx::ws::nw_textured_edges() && (first & 0xE4000000u) == 0x24000000u)
            cls = 2;
        else if (psx::ws::nw_phase_backdrop() && !psx::ws::phase3_noted_this_frame())
            cls = 1;
        else if (!psx::ws::phase3_noted_this_frame())
            cls = psx_ws_prim_is_tagged();
    }
    if (cls) psx::ws::note_gate_match();
    return cls;
}

void gpu_ws_note_gte_sxy(int x, int y) {
    int32_t n = 1, d = 1;
    psx::ws::squash_ratio(&n, &d);
    if (!s_rt.sxy_tracking || n == d || held()) return;
    // Bit 15 is set so that a note made in frame 0 still differs from an empty cell.
    s_sxy[sxy_cell(x, y)] = static_cast<uint16_t>((frame_now() & 0xFFFFu) | 0x8000u);
}

void gpu_ws_set_gte_sxy_tracking(int on) {
    s_rt.sxy_tracking = on != 0;
    psx::g_gte_hooks.ws_note_sxy = s_rt.sxy_tracking ? note_sxy : nullptr;
}

int gpu_ws_gte_sxy_recent(int x, int y) {
    if (!s_rt.sxy_tracking) return 0;
    const uint16_t cell = s_sxy[sxy_cell(x, y)];
    // The age is taken over 15 bits, which drops the mark bit. A note of frame 5 is stored as
    // 0x8005; frame 13 gives age 8 and counts, frame 14 gives 9 and does not.
    return cell != 0 && ((frame_now() - cell) & 0x7FFFu) < 9 ? 1 : 0;
}

void gpu_ws_get_tag_stats(uint64_t hud[6], uint64_t background[6]) {
    if (hud) {
        // HUD hits are counted on the GPU side, so they are merged into a copy and the stored
        // counters stay as they are.
        Stats s = s_rt.hud;
        const auto& gpu = psx::ws::tag_counters();
        s.hit = gpu.hud_anchor_hits;
        s.stale = gpu.hud_anchor_stale;
        s.mismatch = gpu.hud_anchor_changed;
        s.hit_frame = gpu.hud_anchor_hit_frame;
        copy_stats(s, hud);
    }
    if (background) copy_stats(s_rt.background, background);
}

void gpu_ws_get_role_stats(uint64_t a[6], uint64_t b[6]) {
    if (a) std::memset(a, 0, 6 * sizeof(uint64_t));
    if (b) std::memset(b, 0, 6 * sizeof(uint64_t));
}

// The table keeps its entries; with the flag down, background_stretch_live is false and the
// backdrop test passes them by until another tag is accepted.
void gpu_ws_forget_background_tags(void) { s_rt.background_tagged = false; }

} // extern "C"
