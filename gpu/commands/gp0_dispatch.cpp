// GP0 dispatch: the drawing environment, fills, VRAM copies, the start of uploads and
// readbacks with their history records, and the vertex-word rule.
#include <algorithm>
#include <iterator>

#include "gpu/display_state.h"
#include "gpu/commands/gp0_execute.h"
#include "gpu/gpu_state.h"
#include "gpu/commands/primitive_assembly.h"
#include "gpu/renderer.h"
#include "gpu/commands/triangle_preparation.h"
#include "gpu/seams/enhance.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "machine/seams/debug.h"
#include "machine/seams/frontend.h"

using namespace psx::gpu;

namespace {

constexpr uint32_t kHostRecordTags[] = {0x58364247u, 0x58364248u};

// Uploads keep the first kUploadRecords transfers and then stop recording, while readbacks
// overwrite the oldest in a ring. A current index of -1 means that no record is open and incoming
// words are not noted.
struct TransferHistory {
    UploadRecord uploads[kUploadRecords] = {};
    uint32_t upload_count = 0;
    int32_t upload_current = -1;
    ReadbackRecord readbacks[kReadbackRecords] = {};
    uint64_t readback_total = 0;
    int32_t readback_current = -1;
};
TransferHistory s_hist;

uint16_t colour15(uint32_t w) { return bgr555(w); }

// The 32-byte record of the background arena that starts 4 bytes before the packet.
bool is_host_record(uint32_t packet_addr, const psx::ws::Bg2dArena& arena) {
    // Segment bits are dropped before the comparison with the arena's base. With a base of 0x1000,
    // the packet at 0x1004 belongs to the record at offset 0 and the next valid packet is at
    // 0x1024.
    const uint32_t a = packet_addr & 0x1FFFFFFFu;
    if (arena.size < 32 || a < arena.base + 4) return false;
    const uint32_t offset = a - arena.base - 4;
    // The size check above keeps arena.size - 32 from wrapping. Since a is at least base + 4, a ==
    // 4 can only be the first record of an arena based at address 0, which is refused.
    if (offset > arena.size - 32 || offset % 32 != 0 || a == 4) return false;
    // The packet starts 4 bytes into the record, so a + 24 is the record's last word. Its top bit
    // is ignored in the match.
    const uint32_t tag = psx_read_word(a + 24) & 0x7FFFFFFFu;
    return std::find(std::begin(kHostRecordTags), std::end(kHostRecordTags), tag) != std::end(kHostRecordTags);
}

// Debug context of a transfer record: registers of the CPU context the debugger publishes.
void fill_context(uint32_t* func, uint32_t* sp, uint32_t* s1) {
    *func = g_debug_current_func_addr;
    const CPUState* cpu = debug_cpu_ptr;
    *sp = cpu ? cpu->gpr[29] : 0;
    *s1 = cpu ? cpu->gpr[17] : 0;
}

void start_upload_record(uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
    // Closing the previous record first matters when the list is full: the words of this
    // unrecorded upload would otherwise be added to the last record.
    s_hist.upload_current = -1;
    if (s_hist.upload_count >= kUploadRecords) return;
    UploadRecord& r = s_hist.uploads[s_hist.upload_count];
    r = UploadRecord{};
    r.x = x;
    r.y = y;
    r.w = w;
    r.h = h;
    fill_context(&r.func, &r.sp, &r.s1);
    if (const CPUState* cpu = debug_cpu_ptr) {
        r.ra = cpu->gpr[31];
        r.s2 = cpu->gpr[18];
        r.a0 = cpu->gpr[4];
        r.a1 = cpu->gpr[5];
    }
    r.frame = static_cast<uint32_t>(s_frame_count);
    // The 64-bit base keeps the bounds check below from wrapping. With 2 MB of RAM and sp at
    // 0x801FFFF8, two stack words are read and the other eight are stored as 0. Without a CPU
    // context sp is 0, so the words come from the start of RAM.
    const uint64_t base = r.sp & g_psx_ram_mask & 0x7FFFFFu;
    for (uint32_t k = 0; k < 10; ++k)
        r.stack[k] = base + 4 * (k + 1) <= g_psx_ram_size ? psx_read_word(r.sp + 4 * k) : 0;
    s_hist.upload_current = static_cast<int32_t>(s_hist.upload_count++);
}

void start_readback_record(uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
    // The mask works as a modulo only while kReadbackRecords is a power of two.
    const uint32_t index = static_cast<uint32_t>(s_hist.readback_total & (kReadbackRecords - 1));
    ReadbackRecord& r = s_hist.readbacks[index];
    r = ReadbackRecord{};
    r.x = x;
    r.y = y;
    r.w = w;
    r.h = h;
    fill_context(&r.func, &r.sp, &r.s1);
    r.frame = static_cast<uint32_t>(s_frame_count);
    ++s_hist.readback_total;
    s_hist.readback_current = static_cast<int32_t>(index);
}

void exec_environment_e2() {
    // Keeps the low 20 bits, which hold the window's four 5-bit fields, and hands them to the
    // renderer still packed.
    g_gpu.texture_window_value = g_gpu.gp0_cmd_buf[0] & 0xFFFFF;
    gr_set_texture_window(g_gpu.texture_window_value);
}

void exec_mask_bits() {
    const uint32_t w = g_gpu.gp0_cmd_buf[0];
    g_gpu.set_mask_bit = w & 1;
    g_gpu.check_mask_bit = (w >> 1) & 1;
    gr_set_mask_bits(static_cast<int>(w & 1), static_cast<int>((w >> 1) & 1));
}

void exec_copy() {
    const auto& b = g_gpu.gp0_cmd_buf;
    // Word 1 is the source, word 2 the destination and word 3 the size. The masks keep both start
    // corners inside the 1024 x 512 VRAM.
    gr_copy_rect(static_cast<int>(b[1] & 0x3FF), static_cast<int>((b[1] >> 16) & 0x1FF), static_cast<int>(b[2] & 0x3FF),
                 static_cast<int>((b[2] >> 16) & 0x1FF), transfer_width(b[3]), transfer_height(b[3]));
}

void exec_upload_start() {
    auto& g = g_gpu;
    const uint32_t pos = g.gp0_cmd_buf[1], size = g.gp0_cmd_buf[2];
    g.vram_write_x = static_cast<uint16_t>(pos & 0x3FF);
    g.vram_write_y = static_cast<uint16_t>((pos >> 16) & 0x1FF);
    g.vram_write_w = transfer_width(size);
    g.vram_write_h = transfer_height(size);
    gr_vram_upload_begin(g.vram_write_x, g.vram_write_y, g.vram_write_w, g.vram_write_h);
    // The record must be open before the first data word arrives, because upload_history_add_word
    // adds to whichever record is current.
    start_upload_record(g.vram_write_x, g.vram_write_y, g.vram_write_w, g.vram_write_h);
    g.vram_write_col = g.vram_write_row = 0;
    // Each word carries two pixels and an odd total is rounded up: 3 x 3 is 9 pixels, so 5 words.
    g.vram_write_remaining = (uint32_t{g.vram_write_w} * g.vram_write_h + 1) / 2;
    g.gp0_state = kUploading;
}

void exec_readback_start() {
    auto& g = g_gpu;
    const uint32_t pos = g.gp0_cmd_buf[1], size = g.gp0_cmd_buf[2];
    g.vram_read_x = static_cast<uint16_t>(pos & 0x3FF);
    g.vram_read_y = static_cast<uint16_t>((pos >> 16) & 0x1FF);
    g.vram_read_w = transfer_width(size);
    g.vram_read_h = transfer_height(size);
    start_readback_record(g.vram_read_x, g.vram_read_y, g.vram_read_w, g.vram_read_h);
    g.vram_read_col = g.vram_read_row = 0;
    // A readback is marked by its own flag; unlike an upload, it leaves gp0_state as it was.
    g.vram_read_active = 1;
}

// Notes a drawing area that covers the left or right half of a vertical split screen.
void split_trace_note_draw_area() {
    const auto& g = g_gpu;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    const uint32_t x = info.vram_x, y = info.vram_y, w = info.width, h = info.height;
    if (info.disabled || info.depth24 || w < 256 || (w & 1) || h < 128 || x + w > 1024 || y + h > 512) return;
    // The two corners arrive in separate commands, so after the first one the area can mix a new
    // corner with an old one. Empty or inverted areas are dropped here.
    if (g.draw_area_left >= g.draw_area_right || g.draw_area_top >= g.draw_area_bottom) return;
    // The tolerance for each edge is 1/32 of the width. For a 320-pixel display at x = 0 it is 10:
    // a left half starts at 10 or less and ends at 149 to 169, and a right half starts at 150 to
    // 170 and ends at 309 or more. The right edge is inclusive, hence the - 1 terms.
    const int32_t m = w < 288 ? 8 : static_cast<int32_t>(w / 32);
    const int32_t centre = static_cast<int32_t>(x + w / 2);
    const int32_t left = static_cast<int32_t>(g.draw_area_left), right = static_cast<int32_t>(g.draw_area_right);
    const bool left_half = left <= static_cast<int32_t>(x) + m && centre - 1 - m <= right && right <= centre - 1 + m;
    const bool right_half = centre - m <= left && left <= centre + m && right >= static_cast<int32_t>(x + w) - 1 - m;
    // Areas that match neither half are reported too, with both flags false.
    split_note(w, h, left_half, right_half);
}

void set_draw_area() {
    const auto& g = g_gpu;
    gr_set_draw_area(static_cast<int>(g.draw_area_left), static_cast<int>(g.draw_area_top),
                     static_cast<int>(g.draw_area_right), static_cast<int>(g.draw_area_bottom));
}

} // namespace

namespace psx::gpu {

bool is_host_packet(uint32_t packet_addr) {
    const auto arena = psx::gpu_enhance_seams.bg2d_arena();
    return arena.size && is_host_record(packet_addr, arena);
}

bool vertex_x_is_16bit(uint32_t packet_addr) {
    const auto arena = psx::gpu_enhance_seams.bg2d_arena();
    // Without an arena x stays 11 bits wide, even while native wide drawing is active.
    if (!arena.size) return false;
    if (is_host_record(packet_addr, arena)) return true;
    return psx::gpu::native_wide_active() && psx::gpu_enhance_seams.ws_tagged_world_primitive();
}

void upload_history_add_word(uint32_t word) {
    // An upload record stays current until the next upload starts; there is no closing step as
    // there is for readbacks.
    if (s_hist.upload_current < 0) return;
    UploadRecord& r = s_hist.uploads[s_hist.upload_current];
    // The first four words are stored, while the count goes on for the whole transfer.
    if (r.words < 4) r.first_words[r.words] = word;
    ++r.words;
}

void readback_history_add_word(uint32_t word, bool ended) {
    if (s_hist.readback_current < 0) return;
    ReadbackRecord& r = s_hist.readbacks[s_hist.readback_current];
    if (r.words < 4) r.first_words[r.words] = word;
    ++r.words;
    // Closing the record keeps words read after the end of the transfer out of it.
    if (ended) s_hist.readback_current = -1;
}

// Returns the live array, not a copy; the first *count entries are filled, in the order the
// uploads started.
const UploadRecord* upload_history(uint32_t* count) {
    if (count) *count = s_hist.upload_count;
    return s_hist.uploads;
}

// The total counts every readback, including overwritten ones. When it is above 0, the newest
// record is at (total - 1) & (kReadbackRecords - 1).
const ReadbackRecord* readback_history(uint64_t* total) {
    if (total) *total = s_hist.readback_total;
    return s_hist.readbacks;
}

} // namespace psx::gpu

extern "C" {

void parse_vertex(uint32_t word, int32_t* x, int32_t* y) {
    // The width depends on the packet being executed, so gp0_cmd_source_addr must already hold its
    // address. A low half of 0x0400 is -1024 with 11 bits but 1024 with 16; y uses 11 bits in both
    // cases.
    const int xbits = vertex_x_is_16bit(g_gpu.gp0_cmd_source_addr) ? 16 : 11;
    if (x) *x = sign_extend(word, xbits);
    if (y) *y = sign_extend(word >> 16, 11);
}

void gp0_exec_draw_mode(void) {
    auto& g = g_gpu;
    const uint32_t w = g.gp0_cmd_buf[0];
    g.texpage_x = w & 0xF;
    g.texpage_y = (w >> 4) & 1;
    g.semi_transparency = (w >> 5) & 3;
    g.texpage_colors = (w >> 7) & 3;
    g.dither_enabled = (w >> 9) & 1;
    // Dithering is the one setting passed to the renderer here; the others are just stored in
    // g_gpu.
    gr_set_dither(static_cast<int>(g.dither_enabled));
    g.draw_to_display = (w >> 10) & 1;
    // Bit 11 counts only while texture_disable_allowed is set; otherwise the flag is cleared.
    g.texture_disable = g.texture_disable_allowed ? (w >> 11) & 1 : 0;
}

void gp0_exec_draw_area_tl(void) {
    auto& g = g_gpu;
    const uint32_t w = g.gp0_cmd_buf[0];
    g.draw_area_left = w & 0x3FF;
    g.draw_area_top = (w >> 10) & 0x3FF;
    // The new corner must be stored before these calls, since both read the whole area from g_gpu.
    // The renderer gets all four edges even though one corner changed.
    split_trace_note_draw_area();
    set_draw_area();
    psx::gpu_enhance_seams.ws_nw_sync_target(0);
    psx::machine_debug_seams.gpu_timeline_note(3, g.draw_area_left, g.draw_area_top);
}

void gp0_exec_draw_area_br(void) {
    auto& g = g_gpu;
    const uint32_t w = g.gp0_cmd_buf[0];
    g.draw_area_right = w & 0x3FF;
    g.draw_area_bottom = (w >> 10) & 0x3FF;
    split_trace_note_draw_area();
    set_draw_area();
    psx::gpu_enhance_seams.ws_nw_sync_target(0);
}

void gp0_exec_draw_offset(void) {
    auto& g = g_gpu;
    const uint32_t w = g.gp0_cmd_buf[0];
    g.draw_offset_x = sign_extend(w, 11);
    // Both offsets are signed 11-bit fields, y starting at bit 11: 0xE5078000 gives x = 0 and y =
    // 240.
    g.draw_offset_y = sign_extend(w >> 11, 11);
    // Tracks the range and number of vertical offsets set; x is not tracked.
    g_doff_min_this = std::min(g_doff_min_this, g.draw_offset_y);
    g_doff_max_this = std::max(g_doff_max_this, g.draw_offset_y);
    ++g_doff_cnt_this;
    gr_set_draw_offset(g.draw_offset_x, g.draw_offset_y);
}

void gp0_exec_fill_rect(void) {
    const auto& g = g_gpu;
    const uint32_t w0 = g.gp0_cmd_buf[0], w1 = g.gp0_cmd_buf[1], w2 = g.gp0_cmd_buf[2];
    const int x = static_cast<int>(w1 & 0x3F0);
    const int y = static_cast<int>((w1 >> 16) & 0x1FF);
    // Fills work in 16-pixel steps: x is rounded down and the width up, so a width of 17 becomes
    // 32 and 0x3FF becomes 1024.
    const int width = static_cast<int>(((w2 & 0x3FF) + 15) & 0x7F0);
    const int height = static_cast<int>((w2 >> 16) & 0x1FF);
    const uint16_t colour = colour15(w0);
    gr_fill_rect(x, y, width, height, colour);
    psx::machine_debug_seams.gpu_timeline_note(9, w1 & 0x01FF03F0u, (w2 & 0x01FF0000u) | static_cast<uint32_t>(width));
    // The normal fill has been done by now; the rest concerns the wide target, whose clear takes a
    // position and a height but no width.
    if (!psx::gpu::native_wide_active()) return;
    if (in_start_list(static_cast<uint32_t>(x))) {
        gr_wide_clear(x, y, height, colour);
        return;
    }
    // A fill outside the start list may still clear the wide target, provided there is a local
    // viewport of positive width.
    int32_t bx = 0, bw = 0, full = 0, margin = 0;
    if (!psx::gpu_enhance_seams.ws_local_viewport_layout(&bx, &bw, &full, &margin) || bw <= 0) return;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    const int32_t left = static_cast<int32_t>(g.draw_area_left), right = static_cast<int32_t>(g.draw_area_right);
    // The fill must start exactly at the viewport's left edge and the drawing area must overlap
    // the viewport. The area's right edge is inclusive, but bx + bw is one past the end, hence >=
    // on one side and < on the other.
    if (info.height > 0 && right >= bx && left < bx + bw && g.draw_area_bottom >= g.draw_area_top && x == bx)
        gr_wide_clear(x, y, height, colour);
}

// Returns 0 for commands completed here; polygons, lines and rectangles return the result of their
// own draw function.
int gp0_dispatch_command(uint8_t c) {
    const uint32_t w0 = g_gpu.gp0_cmd_buf[0];
    switch (c) {
        case 0x02: gp0_exec_fill_rect(); return 0;
        case 0xE1: gp0_exec_draw_mode(); return 0;
        case 0xE2: exec_environment_e2(); return 0;
        case 0xE3: gp0_exec_draw_area_tl(); return 0;
        case 0xE4: gp0_exec_draw_area_br(); return 0;
        case 0xE5: gp0_exec_draw_offset(); return 0;
        case 0xE6: exec_mask_bits(); return 0;
        default: break;
    }
    if (c == 0x1F || (c >= 0x48 && c <= 0x4F) || (c >= 0x58 && c <= 0x5F) || (c >= 0xF0 && c <= 0xFE))
        fatal_command("GPU GP0 unimplemented command 0x%02X (word 0x%08X)", c, w0);
    if (c >= 0x20 && c <= 0x3F) return gp0_draw_polygon(c);
    if ((c >= 0x40 && c <= 0x47) || (c >= 0x50 && c <= 0x57)) return gp0_draw_line(c);
    if (c >= 0x60 && c <= 0x7F) return gp0_draw_rect(c);
    // In the three transfer blocks the low five bits of the command are ignored, so 0xA0 and 0xBF
    // both start an upload.
    if (c >= 0x80 && c <= 0x9F) {
        exec_copy();
    } else if (c >= 0xA0 && c <= 0xBF) {
        exec_upload_start();
    } else if (c >= 0xC0 && c <= 0xDF) {
        exec_readback_start();
    }
    // 00h, 01h, 03h-1Eh, E0h, E7h-EFh and FFh do nothing.
    return 0;
}

} // extern "C"
