// The GPU's state section. One field list drives the writer, the reader and validation:
// validation parses into a copy of the state and checks the copy, so a refused section
// changes nothing and a loaded one is exactly what was checked.
#include "gpu/gpu_snapshot.h"

#include <cstddef>
#include <cstring>

#include "gpu/depth24.h"
#include "gpu/display_state.h"
#include "gpu/commands/gp0_execute.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer.h"
#include "gpu/source/source_gpu_runtime.h"
#include "gpu/source/source_timed_fifo.h"
#include "gpu/source/source_wire.h"
#include "gpu/sw/source_draw.h"
#include "gpu/seams/enhance.h"
#include "gpu/video_timing.h"
#include "gpu/widescreen/widescreen_backdrop_grid.h"
#include "gpu/widescreen/widescreen_packets.h"
#include "machine/interrupts/frame_clock.h"

using namespace psx::gpu;

namespace {

// Saves and restores the GPU as a fixed register block followed by an optional tail for the timed
// FIFO, its model and the interrupt side. Loading validates the whole section, applies the block,
// then the tail, and finally brings the video timing and the renderer back in line with g_gpu.
// Tail sizes come from the live configuration, so a section fits only a GPU set up like the one
// that wrote it. The render-pass checkpoint reuses the register block in memory and adds frame
// statistics and widescreen tables, but not the tail.
constexpr uint32_t kBlock = GPU_SNAPSHOT_REGISTER_BYTES;
constexpr uint32_t kMagicAt = 288;
// The upload span, hold word and vertical span sit side by side just before the magic: 276 + 12 =
// 288. Reordering fields in visit would move them.
constexpr uint32_t kPresentHelpersAt = 276;
constexpr uint32_t kPresentHelpersBytes = 12;
constexpr uint32_t kHoldAlways = 0x200;
constexpr uint32_t kHoldFlag = 0x100;
// Compared with the full snapshot size, tail included, although only the register block is written
// into the buffer.
constexpr uint32_t kPassBufferBytes = 512;

// The register block as a list of fields; `V` appends or reads each in order.
struct Block {
    // References let one field list read live values when saving and fill parsed ones when
    // loading.
    GpuState& g;
    uint32_t& upload_span;
    // Depth24State's hold count and flag packed into one word; see hold_word_of.
    uint32_t& hold_word;
    uint32_t& vspan;
    uint32_t& magic;
};

// The order of this chain is the stored layout, so inserting, moving or resizing a field changes
// the format. The chain stops at the first field that fails, and fields before it have already
// been handled.
template <typename V>
bool visit(V& v, Block b) {
    GpuState& g = b.g;
    return v.u32(g.texpage_x) && v.u32(g.texpage_y) && v.u32(g.semi_transparency) && v.u32(g.texpage_colors) &&
           v.u32(g.dither_enabled) && v.u32(g.draw_to_display) && v.u32(g.texture_disable) &&
           v.u32(g.texture_window_value) && v.u32(g.set_mask_bit) && v.u32(g.check_mask_bit) &&
           v.u32(g.interlace_field) && v.u32(g.reverse_flag) && v.u32(g.draw_area_left) && v.u32(g.draw_area_top) &&
           v.u32(g.draw_area_right) && v.u32(g.draw_area_bottom) && v.i32(g.draw_offset_x) && v.i32(g.draw_offset_y) &&
           v.u32(g.hres1) && v.u32(g.hres2) && v.u32(g.vres) && v.u32(g.video_mode) && v.u32(g.display_depth) &&
           v.u32(g.vertical_interlace) && v.u32(g.display_disabled) && v.u32(g.irq1_flag) && v.u32(g.dma_direction) &&
           v.u32(g.lcf) && v.u32(g.display_area_x) && v.u32(g.display_area_y) && v.u32(g.h_display_x1) &&
           v.u32(g.h_display_x2) && v.u32(g.v_display_y1) && v.u32(g.v_display_y2) && v.u32(g.gpuread_latch) &&
           v.u32(g.gp0_state) && v.words(g.gp0_cmd_buf) && v.u32(g.gp0_words_collected) && v.u32(g.gp0_words_needed) &&
           v.u32(g.gp0_next_source_addr) && v.u32(g.gp0_cmd_source_addr) && v.u16(g.polyline_color) &&
           v.i32(g.polyline_prev_x) && v.i32(g.polyline_prev_y) && v.u16(g.polyline_prev_c) &&
           v.u32(g.polyline_semi_trans) && v.u32(g.polyline_has_prev) && v.u16(g.vram_write_x) &&
           v.u16(g.vram_write_y) && v.u16(g.vram_write_w) && v.u16(g.vram_write_h) && v.u16(g.vram_write_col) &&
           v.u16(g.vram_write_row) && v.u32(g.vram_write_remaining) && v.wide16(g.vram_read_active) &&
           v.u16(g.vram_read_x) && v.u16(g.vram_read_y) && v.u16(g.vram_read_w) && v.u16(g.vram_read_h) &&
           v.u16(g.vram_read_col) && v.u16(g.vram_read_row) && v.u32(b.upload_span) && v.u32(b.hold_word) &&
           v.u32(b.vspan) && v.u32(b.magic) && v.u32(g.gpuread_data_last);
}

struct Emitter {
    PstWriter* w;
    bool u32(uint32_t x) { return pst_w_u32(w, x); }
    bool i32(int32_t x) { return pst_w_i32(w, x); }
    bool u16(uint16_t x) { return pst_w_u16(w, x); }
    // A 16-bit field stored in 32 bits; Parser::wide16 must consume the same four bytes or every
    // later field shifts.
    bool wide16(uint16_t x) { return pst_w_u32(w, x); }
    bool words(const uint32_t (&a)[kCmdBufWords]) {
        for (uint32_t x : a)
            if (!pst_w_u32(w, x)) return false;
        return true;
    }
};

// Writes straight into the referenced fields, so a section that ends early leaves those before the
// break already changed. Callers that need all or nothing parse into a Parsed copy.
struct Parser {
    PstReader* r;
    bool u32(uint32_t& x) { return pst_r_u32(r, &x); }
    bool i32(int32_t& x) { return pst_r_i32(r, &x); }
    bool u16(uint16_t& x) { return pst_r_u16(r, &x); }
    bool wide16(uint16_t& x) {
        uint32_t v = 0;
        if (!pst_r_u32(r, &v)) return false;
        x = static_cast<uint16_t>(v);
        return true;
    }
    bool words(uint32_t (&a)[kCmdBufWords]) {
        for (uint32_t& x : a)
            if (!pst_r_u32(r, &x)) return false;
        return true;
    }
};

// The count sits in the low byte, the flag in bit 8, and bit 9 is always set to tell this form
// from the older one. A count of 3 with the flag raised gives 0x303.
uint32_t hold_word_of(const Depth24State& d) {
    return kHoldAlways | (d.hold_flag ? kHoldFlag : 0u) | (static_cast<uint32_t>(d.hold) & 0xFF);
}

// The register block parsed apart from the live state.
struct Parsed {
    GpuState g;
    uint32_t upload_span = 0, hold_word = 0, vspan = 0, magic = 0;
};

bool parse_block(const uint8_t* data, uint32_t size, Parsed& p) {
    // Starts from the live state because the block does not cover every field: fifo_enabled,
    // gpustat_reads and the display start list, for example, keep their current values when the
    // copy is applied.
    p.g = g_gpu;
    PstReader r{data, data + size};
    Parser v{&r};
    // The magic is compared only after every field has been read, so a short block fails before
    // the comparison.
    return visit(v, Block{p.g, p.upload_span, p.hold_word, p.vspan, p.magic}) && p.magic == GPU_SNAPSHOT_MAGIC;
}

bool signed_within(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// Every value restoring uses as an index, count, table position or VRAM coordinate, and
// the accumulator, upload and readback states that must agree with them: a section that
// breaks one of these would have the GPU read or write outside its buffers, so it is refused
// whatever else the section holds.
bool block_addresses_in_range(const Parsed& p) {
    const GpuState& g = p.g;
    // The vertical span is a difference of two 10-bit limits, hence at most 1023.
    if (p.upload_span > 1024 || p.vspan > 1023) return false;
    if (g.texpage_x > 15) return false;
    // Single-bit fields. GPUSTAT shifts several of these into place without masking, so a larger
    // value would disturb neighbouring bits.
    for (uint32_t v : {g.texpage_y, g.hres2, g.vres, g.display_depth, static_cast<uint32_t>(g.vram_read_active)})
        if (v > 1) return false;
    for (uint32_t v : {g.semi_transparency, g.texpage_colors, g.hres1, g.dma_direction, g.polyline_has_prev})
        if (v > 3) return false;
    for (uint32_t v : {g.draw_area_left, g.draw_area_top, g.draw_area_right, g.draw_area_bottom, g.display_area_x})
        if (v > 1023) return false;
    if (g.display_area_y > 511) return false;
    // kShadedPolyline is the highest state accepted.
    if (g.gp0_state > kShadedPolyline) return false;
    if (g.gp0_words_collected > kCmdBufWords || g.gp0_words_needed > kCmdBufWords) return false;
    // 262144 words is the whole of VRAM: 1024 x 512 pixels at two per word.
    if (g.vram_write_remaining > 262144) return false;
    if (g.vram_write_x > 1023 || g.vram_read_x > 1023 || g.vram_write_y > 511 || g.vram_read_y > 511) return false;
    if (g.vram_write_w > 1024 || g.vram_read_w > 1024 || g.vram_write_h > 512 || g.vram_read_h > 512) return false;

    // A command in collection has at least one word and still lacks at least one: 3 of 4 passes, 4
    // of 4 is refused.
    if (g.gp0_state == kCollecting &&
        !(g.gp0_words_collected > 0 && g.gp0_words_collected < g.gp0_words_needed && g.gp0_words_needed >= 2))
        return false;
    // An upload in progress needs a non-empty rectangle, a cursor inside it and words still to
    // come.
    if (g.gp0_state == kUploading && !(g.vram_write_w && g.vram_write_h && g.vram_write_col < g.vram_write_w &&
                                       g.vram_write_row < g.vram_write_h && g.vram_write_remaining))
        return false;
    // gpu_read_gpuread ends a row only when the column equals the width, so a column already at or
    // past it would miss that test. A finished readback legitimately rests at that column, which
    // is why the check applies only to an active one.
    if (g.vram_read_active &&
        !(g.vram_read_w && g.vram_read_h && g.vram_read_col < g.vram_read_w && g.vram_read_row < g.vram_read_h))
        return false;
    return true;
}

// The fields that only carry a value (flags, timing ranges, offsets, the hold word): a
// section without a tail may hold them as older writers left them (a hold word without its
// always-set bit), so these apply only when a tail follows the register block.
bool block_values_in_range(const Parsed& p) {
    const GpuState& g = p.g;
    // Only bits 0, 1 and 8 may vary and bit 9 must be set, so the count is 0 to 3: 0x303 passes,
    // 0x304 does not.
    if ((p.hold_word & ~0x103u) != kHoldAlways) return false;
    for (uint32_t v : {g.dither_enabled, g.draw_to_display, g.texture_disable, g.set_mask_bit, g.check_mask_bit,
                       g.interlace_field, g.reverse_flag, g.video_mode, g.vertical_interlace, g.display_disabled,
                       g.irq1_flag, g.lcf, g.polyline_semi_trans})
        if (v > 1) return false;
    // Twenty bits, the width gp1_info merges into its answer.
    if (g.texture_window_value > 0xFFFFF) return false;
    if (g.v_display_y1 > 1023 || g.v_display_y2 > 1023) return false;
    if (g.h_display_x1 > 4095 || g.h_display_x2 > 4095) return false;
    // The range of a signed 11-bit offset; the polyline vertices below have 12 bits.
    if (!signed_within(g.draw_offset_x, -1024, 1023) || !signed_within(g.draw_offset_y, -1024, 1023)) return false;
    if (!signed_within(g.polyline_prev_x, -2048, 2047) || !signed_within(g.polyline_prev_y, -2048, 2047)) return false;
    return true;
}

void apply_block(const Parsed& p) {
    // Replaces the whole structure, so p.g must have been seeded from g_gpu or the fields outside
    // the block would be lost.
    g_gpu = p.g;
    g_d24.upload_span = p.upload_span;
    g_d24.vspan = p.vspan;
    g_d24.hold = static_cast<int32_t>(p.hold_word & 0xFF);
    // In the older form any non-zero bit among the low nine raises the flag: 0x003 gives count 3
    // with the flag set, while 0x203 gives count 3 with it clear.
    if (p.hold_word & kHoldAlways)
        g_d24.hold_flag = (p.hold_word >> 8) & 1;
    else
        g_d24.hold_flag = (p.hold_word & 0x1FF) ? 1 : 0;
}

// The timed FIFO's part of the tail: its block, the model's snapshot and, while the model
// runs, the reference rasteriser's caches.
uint32_t model_bytes() { return source_gpu_runtime_snapshot_bytes(); }
uint32_t texture_bytes() { return source_gpu_runtime_active() ? sw_source_texture_snapshot_bytes() : 0u; }
// Writer and reader both derive the layout from this sum, so fifo_enabled and the runtime's active
// state must not change between sizing a section and using it.
uint32_t fifo_tail_bytes() { return g_gpu.fifo_enabled ? GPU_FIFO_BLOCK_BYTES + model_bytes() + texture_bytes() : 0u; }
uint32_t irq_tail_bytes() { return static_cast<uint32_t>(interrupts_source_snapshot_bytes()); }
uint32_t tail_bytes() { return fifo_tail_bytes() + irq_tail_bytes(); }

// Lays out the FIFO block, then the model, then the texture caches; fifo_tail_read finds each part
// by the same offsets.
bool fifo_tail_write(uint8_t* at) {
    PstWriter w{at, at + GPU_FIFO_BLOCK_BYTES, 0};
    if (!timed_fifo_block_write(&w)) return false;
    source_gpu_runtime_snapshot_write(at + GPU_FIFO_BLOCK_BYTES);
    if (texture_bytes()) sw_source_texture_snapshot_write(at + GPU_FIFO_BLOCK_BYTES + model_bytes());
    return true;
}

// Checks all parts before applying the first, so a bad texture part cannot leave a new FIFO beside
// an old model. With `apply` at 0 it only checks.
bool fifo_tail_read(const uint8_t* at, int apply) {
    const uint8_t* model = at + GPU_FIFO_BLOCK_BYTES;
    const uint8_t* texture = model + model_bytes();
    if (!timed_fifo_block_read(at, 0) || !source_gpu_runtime_snapshot_read(model, model_bytes(), 0)) return false;
    if (texture_bytes() && !sw_source_texture_snapshot_read(texture, texture_bytes(), 0)) return false;
    if (!apply) return true;
    timed_fifo_block_read(at, 1);
    source_gpu_runtime_snapshot_read(model, model_bytes(), 1);
    if (texture_bytes()) sw_source_texture_snapshot_read(texture, texture_bytes(), 1);
    return true;
}

// Drawing state the backend keeps of its own, set again from the GPU's.
void backend_in_line() {
    const GpuState& g = g_gpu;
    gr_set_draw_area(static_cast<int>(g.draw_area_left), static_cast<int>(g.draw_area_top),
                     static_cast<int>(g.draw_area_right), static_cast<int>(g.draw_area_bottom));
    gr_set_dither(static_cast<int>(g.dither_enabled));
    gr_set_mask_bits(static_cast<int>(g.set_mask_bit), static_cast<int>(g.check_mask_bit));
    gr_set_texture_window(g.texture_window_value);
    gr_set_draw_offset(g.draw_offset_x, g.draw_offset_y);
    gr_set_semi_transparency(0, static_cast<int>(g.semi_transparency));
}

// ---- render-pass checkpoint ----

// A render pass draws the frame again from the state its first pass began with: the
// register block, the frame's statistics and every widescreen table a draw reads or writes.
struct PassPresentation {
    uint32_t size = 0; // 0: no checkpoint held
    uint8_t block[kPassBufferBytes] = {};
    // Not part of the register block, so it is kept separately.
    uint32_t gpustat_reads = 0;
    // Minimum, maximum and count, in that order, for this frame and the last.
    int32_t doff_this[3] = {}, doff_last[3] = {};
    SplitSeen split{};
    WsTag tags[WS_TAG_ENTRIES];
    WsAnchorTag hud_anchors[WS_TAG_ENTRIES];
    WsAnchorTag backgrounds[WS_TAG_ENTRIES];
    WsAnchorTag reveal_clears[WS_TAG_ENTRIES];
    WsAnchorTag screen_masks[WS_TAG_ENTRIES];
    WsRadialTag radial_screen_masks[WS_TAG_ENTRIES];
    WsRepeatTag repeat_rects[WS_RECT_TAG_ENTRIES];
    WsRepeatTag feedback_rects[WS_RECT_TAG_ENTRIES];
    WsPrimitiveRole roles[WS_TAG_ENTRIES];
    psx::ws::UiPrepassState ui_prepass{};
    WsUiPrepassNode ui_prepass_nodes[WS_UI_PREPASS_NODES];
    WsBackdropExtent backdrop{};
    ExecMarkers markers{};
};
// There is one slot, so a new save replaces the checkpoint before it.
PassPresentation s_pass_presentation;

// Visits every table of the checkpoint with its live counterpart, so saving and restoring
// cannot drift apart.
template <typename Kept, typename Pair>
void each_table(Kept& c, Pair visit) {
    // A new table needs a field in PassPresentation and a line here; both directions then pick it
    // up. The two sides must match in size, since they are copied as raw bytes.
    visit(c.tags, ws_tags);
    visit(c.hud_anchors, ws_hud_anchor_tags);
    visit(c.backgrounds, ws_background_tags);
    visit(c.reveal_clears, ws_reveal_clear_tags);
    visit(c.screen_masks, ws_screen_mask_tags);
    visit(c.radial_screen_masks, ws_radial_screen_mask_tags);
    visit(c.repeat_rects, ws_repeat_rect_tags);
    visit(c.feedback_rects, ws_feedback_rect_tags);
    visit(c.roles, ws_primitive_roles);
    visit(c.ui_prepass_nodes, ws_ui_prepass_nodes);
    visit(c.backdrop, ws_bdx);
}

void save_tables(PassPresentation& c) {
    // Arrays bind by reference here, so sizeof covers the whole table rather than a pointer.
    each_table(c, [](auto& kept, const auto& live) { std::memcpy(&kept, &live, sizeof kept); });
    // The UI prepass state and the execution markers go through their own calls, so they are
    // handled beside each_table, and restore_tables must mirror them.
    psx::gpu_enhance_seams.ui_prepass_save(&c.ui_prepass);
    c.markers = exec_markers();
}

void restore_tables(const PassPresentation& c) {
    each_table(c, [](const auto& kept, auto& live) { std::memcpy(&live, &kept, sizeof live); });
    psx::gpu_enhance_seams.ui_prepass_restore(c.ui_prepass);
    exec_markers_restore(c.markers);
}

} // namespace

extern "C" {

// Writes the register block alone. The Depth24 values pass through locals because the hold word is
// computed and visit needs something to refer to.
int gpu_snap_emit(PstWriter* w) {
    GpuState& g = g_gpu;
    uint32_t span = g_d24.upload_span, hold = hold_word_of(g_d24), vspan = g_d24.vspan, magic = GPU_SNAPSHOT_MAGIC;
    Emitter e{w};
    return visit(e, Block{g, span, hold, vspan, magic});
}

// Unlike gpu_snapshot_read, this parses directly into g_gpu and applies the result even when it
// returns 0, without range checks or a renderer update. The pass checkpoint uses it on a block
// written by this process.
int gpu_snap_parse(PstReader* r) {
    // Seeded with the live values so that a short read keeps them, while the magic starts at 0 so
    // that it cannot pass by default.
    uint32_t span = g_d24.upload_span, hold = hold_word_of(g_d24), vspan = g_d24.vspan, magic = 0;
    Parser p{r};
    const bool whole = visit(p, Block{g_gpu, span, hold, vspan, magic});
    Parsed applied;
    applied.g = g_gpu;
    applied.upload_span = span;
    applied.hold_word = hold;
    applied.vspan = vspan;
    apply_block(applied);
    return whole && magic == GPU_SNAPSHOT_MAGIC;
}

uint32_t gpu_snapshot_bytes(void) {
    // A writer without a buffer serves only to count; the result of the emit is ignored and the
    // total is read.
    PstWriter w{nullptr, nullptr, 0};
    gpu_snap_emit(&w);
    return static_cast<uint32_t>(w.total) + tail_bytes();
}

// The buffer must have room for gpu_snapshot_bytes(). A null buffer is ignored, and a failed block
// or FIFO tail ends the write early.
void gpu_snapshot_write(uint8_t* buffer) {
    if (!buffer) return;
    const uint32_t total = gpu_snapshot_bytes();
    PstWriter w{buffer, buffer + total, 0};
    if (!gpu_snap_emit(&w)) return;
    if (g_gpu.fifo_enabled && !fifo_tail_write(buffer + kBlock)) return;
    // The interrupt tail comes after the FIFO tail, or directly after the block when the FIFO is
    // off and its size is 0.
    interrupts_source_snapshot_write(buffer + kBlock + fifo_tail_bytes());
}

// The size must match the live configuration exactly. An empty tail succeeds even with null data.
int gpu_source_tail_read(const uint8_t* data, uint32_t size, int apply) {
    if (size != tail_bytes()) return 0;
    if (size == 0) return 1;
    if (!data) return 0;
    const uint32_t fifo = fifo_tail_bytes(), irq = irq_tail_bytes();
    // Both tails are checked before either is applied, so a refusal changes nothing.
    if (irq && !interrupts_source_snapshot_read(data + fifo, irq, 0)) return 0;
    if (fifo && !fifo_tail_read(data, 0)) return 0;
    if (!apply) return 1;
    if (irq) interrupts_source_snapshot_read(data + fifo, irq, 1);
    if (fifo) fifo_tail_read(data, 1);
    return 1;
}

int gpu_snapshot_validate(const uint8_t* data, uint32_t size) {
    // Comparing with the live size refuses a section saved with the timed FIFO on when it is now
    // off, and the reverse.
    if (!data || size != gpu_snapshot_bytes() || size < kBlock) return 0;
    if (!gpu_source_tail_read(data + kBlock, size - kBlock, 0)) return 0;
    Parsed p;
    if (!parse_block(data, kBlock, p)) return 0;
    if (!block_addresses_in_range(p)) return 0;
    // Without the timed FIFO and an interrupt tail the section is taken as it stands.
    if (size == kBlock) return 1;
    return block_values_in_range(p) ? 1 : 0;
}

// Returns 0 with the live state untouched if any check fails. The block is parsed a second time
// because validation keeps its copy to itself.
int gpu_snapshot_read(const uint8_t* data, uint32_t size) {
    if (!gpu_snapshot_validate(data, size)) return 0;
    Parsed p;
    if (!parse_block(data, kBlock, p)) return 0;
    apply_block(p);
    // The block does not carry fifo_enabled, so applying it leaves the tail size as validated, and
    // the result needs no second look.
    gpu_source_tail_read(data + kBlock, size - kBlock, 1);
    // The timing module learns the video standard through this call, as it does in
    // gp1_display_mode.
    psx_video_timing_set_pal(static_cast<int>(g_gpu.video_mode));
    exec_reset();
    backend_in_line();
    // Whether the renderer has an upload open is not stored; it follows from the restored GP0
    // state.
    gr_vram_upload_set_open(g_gpu.gp0_state == kUploading);
    psx::gpu_enhance_seams.ws_nw_sync_target(0);
    return 1;
}

// Clears the upload span, hold word and vertical span so that comparing two masked buffers ignores
// them. A masked hold word lacks its always-set bit, so with a tail such a buffer no longer
// validates. Buffers shorter than the block are left alone.
void gpu_snapshot_mask_present_helpers(uint8_t* buffer, uint32_t size) {
    if (buffer && size >= kBlock) std::memset(buffer + kPresentHelpersAt, 0, kPresentHelpersBytes);
}

uint32_t gpu_cosim_snapshot_bytes(void) { return gpu_snapshot_bytes(); }
void gpu_cosim_snapshot_write(uint8_t* buffer) { gpu_snapshot_write(buffer); }

// Returns 0 when the full snapshot exceeds 512 bytes, in which case an earlier checkpoint stays as
// it was.
int gpu_pass_checkpoint_save(void) {
    PassPresentation& c = s_pass_presentation;
    const uint32_t size = gpu_snapshot_bytes();
    if (size > kPassBufferBytes) return 0;
    std::memset(c.block, 0, sizeof c.block);
    PstWriter w{c.block, c.block + sizeof c.block, 0};
    if (!gpu_snap_emit(&w)) return 0;
    // Set only after the block was written, since a non-zero size is what marks the checkpoint as
    // held.
    c.size = size;
    c.gpustat_reads = g_gpu.gpustat_reads;
    c.doff_this[0] = g_doff_min_this;
    c.doff_this[1] = g_doff_max_this;
    c.doff_this[2] = g_doff_cnt_this;
    c.doff_last[0] = g_doff_min_last;
    c.doff_last[1] = g_doff_max_last;
    c.doff_last[2] = g_doff_cnt_last;
    c.split = split_seen();
    save_tables(c);
    return 1;
}

// Does nothing without a held checkpoint, and uses one up: a second call needs a new save.
void gpu_pass_checkpoint_restore(void) {
    PassPresentation& c = s_pass_presentation;
    if (!c.size) return;
    // The reader ends at the register block; the FIFO and interrupt tails are neither kept nor
    // rewound here.
    PstReader r{c.block, c.block + kBlock};
    gpu_snap_parse(&r);
    // gpu_snap_parse leaves the counter at its live value, so it is put back by hand.
    g_gpu.gpustat_reads = c.gpustat_reads;
    g_doff_min_this = c.doff_this[0];
    g_doff_max_this = c.doff_this[1];
    g_doff_cnt_this = c.doff_this[2];
    g_doff_min_last = c.doff_last[0];
    g_doff_max_last = c.doff_last[1];
    g_doff_cnt_last = c.doff_last[2];
    split_seen_restore(c.split);
    restore_tables(c);
    const GpuState& g = g_gpu;
    // The renderer holds its own copy of these settings, so they are sent again after g_gpu
    // changes.
    gr_set_texture_window(g.texture_window_value);
    gr_set_draw_area(static_cast<int>(g.draw_area_left), static_cast<int>(g.draw_area_top),
                     static_cast<int>(g.draw_area_right), static_cast<int>(g.draw_area_bottom));
    gr_set_draw_offset(g.draw_offset_x, g.draw_offset_y);
    gr_set_mask_bits(static_cast<int>(g.set_mask_bit), static_cast<int>(g.check_mask_bit));
    gr_set_dither(static_cast<int>(g.dither_enabled));
    psx::gpu_enhance_seams.ws_nw_sync_target(0);
    c.size = 0;
}

// Folds in one byte at a time by XOR and multiply, so the position of a byte matters as well as
// its value. A snapshot over 512 bytes gives 0.
uint64_t gpu_pass_state_hash(void) {
    const uint32_t size = gpu_snapshot_bytes();
    if (size > kPassBufferBytes) return 0;
    // Zero-filled because the loop runs over the full size while only the block is written: tail
    // positions hash as zeros, so a tail adds its length but not its contents.
    uint8_t buf[kPassBufferBytes] = {};
    PstWriter w{buf, buf + sizeof buf, 0};
    gpu_snap_emit(&w);
    constexpr uint64_t kPrime = 0x100000001B3ull;
    uint64_t h = 0x14650FB0739D0383ull;
    for (uint32_t i = 0; i < size; ++i) {
        h ^= buf[i];
        h *= kPrime;
    }
    // The poll counter lies outside the block and is mixed in last, so states that differ only in
    // GPUSTAT reads get different hashes.
    return (h ^ g_gpu.gpustat_reads) * kPrime;
}

} // extern "C"
