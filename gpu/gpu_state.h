// The GPU core's one state record, shared by the modules of command intake, GP1, the
// status registers, GP0 execution, the upload commit and the display state.
#pragma once

#include <cstdint>

namespace psx::gpu {

// The accumulator's states; the values are those the state section stores.
enum Gp0State : uint32_t {
    kIdle = 0,
    kCollecting = 1,
    kUploading = 2,
    kFlatPolyline = 3,
    kShadedPolyline = 4,
};

constexpr int kVramWidth = 1024;
constexpr int kVramHeight = 512;
constexpr uint32_t kNoSource = 0xFFFFFFFFu;
constexpr int kStartListSize = 4;
constexpr uint32_t kCmdBufWords = 16;

struct GpuState {
    // Drawing mode (GPUSTAT bits 0-15).
    uint32_t texpage_x, texpage_y, semi_transparency, texpage_colors;
    uint32_t dither_enabled, draw_to_display, set_mask_bit, check_mask_bit;
    uint32_t interlace_field, reverse_flag, texture_disable;
    // GP1(09h) bit 0: whether E1h bit 11 may disable texturing.
    uint32_t texture_disable_allowed;

    // Display control.
    uint32_t hres2, hres1, vres, video_mode, display_depth, vertical_interlace;
    uint32_t display_disabled, irq1_flag, dma_direction;
    uint32_t display_area_x, display_area_y;
    uint32_t h_display_x1, h_display_x2, v_display_y1, v_display_y2;
    uint32_t power_on_pal;
    uint32_t lcf;

    // Drawing area and offset.
    uint32_t draw_area_left, draw_area_top, draw_area_right, draw_area_bottom;
    int32_t draw_offset_x, draw_offset_y;
    uint32_t texture_window_value;

    // GPUREAD.
    uint32_t gpuread_latch, gpuread_data_last;

    // Command accumulator.
    uint32_t gp0_state;
    uint32_t gp0_cmd_buf[kCmdBufWords];
    uint32_t gp0_words_collected, gp0_words_needed;
    uint32_t gp0_next_source_addr, gp0_cmd_source_addr;
    // Source of the polyline being drawn: its own command word's, which the vertex rule tests
    // (gp0_cmd_source_addr keeps the previous command's).
    uint32_t polyline_source_addr;
    int16_t list_node_rank;
    uint32_t polyline_has_prev;
    uint16_t polyline_color, polyline_prev_c;
    int32_t polyline_prev_x, polyline_prev_y;
    uint32_t polyline_semi_trans;

    // CPU-to-VRAM upload.
    uint16_t vram_write_x, vram_write_y, vram_write_w, vram_write_h, vram_write_col, vram_write_row;
    uint32_t vram_write_remaining;

    // VRAM-to-CPU readback.
    uint16_t vram_read_active, vram_read_x, vram_read_y, vram_read_w, vram_read_h, vram_read_col, vram_read_row;

    // Display start x values of GP1(05), oldest first.
    uint32_t start_list[kStartListSize];
    uint32_t start_list_count;

    // Timed GP0 FIFO (gpu/source/source_timed_fifo.cpp): words wait here until the budget of guest
    // time lets the accumulator take them.
    uint32_t fifo_enabled, fifo_model;
    uint32_t fifo_words[16];
    uint32_t fifo_sources[16];
    int16_t fifo_ranks[16];
    uint32_t fifo_count;
    int32_t fifo_budget; // half-cycles
    uint64_t fifo_last_cycle;
    uint32_t quad_pending;
    int32_t quad_threshold;
    int32_t quad_second_cost;
    uint32_t fifo_reserved_a, fifo_reserved_b; // only carried through the state section

    // GPUSTAT reads since the last VBlank (the status-poll aid).
    uint32_t gpustat_reads;

    // Counters.
    uint64_t gp0_word_count;
    uint32_t opcode_counts[256];
    uint64_t nop_count, fill_count, draw_count, env_count, transfer_count;
};

extern GpuState g_gpu;

// 15-bit colour of a GP0 colour word.
inline uint16_t bgr555(uint32_t w) {
    return static_cast<uint16_t>(((w >> 3) & 0x1F) | ((w >> 6) & 0x3E0) | ((w >> 9) & 0x7C00));
}

// Sign-extension of the low `bits` bits.
inline int32_t sign_extend(uint32_t v, int bits) {
    const uint32_t m = 1u << (bits - 1);
    v &= (1u << bits) - 1;
    return static_cast<int32_t>((v ^ m) - m);
}

// The size rule of VRAM transfers: 0 means the whole width or height.
inline uint16_t transfer_width(uint32_t w) { return static_cast<uint16_t>(((w & 0x3FF) - 1) & 0x3FF) + 1; }
inline uint16_t transfer_height(uint32_t w) { return static_cast<uint16_t>((((w >> 16) & 0x1FF) - 1) & 0x1FF) + 1; }

// Formats a fatal message into the 96-byte buffer the halt takes and stops.
[[noreturn]] void fatal_command(const char* format, uint32_t command, uint32_t word);

// Whether `x` is in the GP1(05) start list.
bool in_start_list(uint32_t x);

} // namespace psx::gpu
