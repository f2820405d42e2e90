// GP1 commands and the GPUSTAT and GPUREAD registers.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "gpu/depth24.h"
#include "gpu/commands/gp0_execute.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_switches.h"
#include "gpu/renderer.h"
#include "gpu/seams/enhance.h"
#include "gpu/source/source_gpu_runtime.h"
#include "gpu/source/source_timed_fifo.h"
#include "gpu/video_timing.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/seams/debug.h"

using namespace psx::gpu;

namespace {

// Turns GP1 writes into changes of the shared g_gpu state and builds the GPUSTAT and GPUREAD words
// from that state. gpu_write_gp1 shows each word to the source runtime and the raster model first,
// then dispatches on the command bits. Info commands park their answer in a latch, which
// gpu_read_gpuread returns while no VRAM readback runs; during a readback it streams two pixels
// per word instead. GPUSTAT is assembled from g_gpu, then parts of it are overridden by the timed
// models that are running.
constexpr uint32_t kPollReadsPerVblank = 1000;

// A start already listed keeps its place, so the list holds distinct values in the order they
// first appeared, and a full list drops its oldest entry.
void note_display_start(uint32_t x) {
    auto& g = g_gpu;
    if (in_start_list(x)) return;
    if (g.start_list_count < kStartListSize) {
        g.start_list[g.start_list_count++] = x;
        return;
    }
    // The copy moves entries towards the front, so the overlapping ranges are handled correctly by
    // a forward std::copy.
    std::copy(g.start_list + 1, g.start_list + kStartListSize, g.start_list);
    g.start_list[kStartListSize - 1] = x;
}

void gp1_display_enable(uint32_t word) {
    auto& g = g_gpu;
    const uint32_t off = word & 1;
    // Turning the display off in native wide clears the margins it will reveal again.
    if (off && !g.display_disabled && psx::gpu_enhance_seams.clear_reveal() &&
        psx::gpu_enhance_seams.mode() == GPU_WS_MODE_NATIVE_WIDE)
        for (uint32_t i = 0; i < g.start_list_count; ++i)
            gr_wide_clear_margins(static_cast<int>(g.start_list[i]), 0, 512, 0, 3);
    // Stored after the margin test, which needs the old value to recognise the change from on to
    // off.
    g.display_disabled = off;
}

// Both limits are 10 bits wide: word 0x3C010 gives y1 = 16 and y2 = 240, a span of 224. An empty
// or inverted range counts as span 0.
void gp1_vertical_range(uint32_t word) {
    auto& g = g_gpu;
    const uint32_t y1 = word & 0x3FF, y2 = (word >> 10) & 0x3FF;
    const uint32_t span = y2 > y1 ? y2 - y1 : 0;
    // Only a change from a known span restarts the 24-bit upload tracking; the first range ever
    // set has nothing to differ from.
    if (g.display_depth && g_d24.vspan && g_d24.vspan != span) {
        g_d24.upload_span = 0;
        g_d24.hold = 3;
    }
    g.v_display_y1 = y1;
    g.v_display_y2 = y2;
    // An empty range leaves the last real span in place for the next comparison.
    if (y1 < y2) g_d24.vspan = span;
}

void gp1_display_mode(uint32_t word) {
    auto& g = g_gpu;
    g.hres1 = word & 3;
    g.vres = (word >> 2) & 1;
    g.video_mode = (word >> 3) & 1;
    psx_video_timing_set_pal(static_cast<int>(g.video_mode));
    const uint32_t depth = (word >> 4) & 1;
    // Games may rewrite the same mode repeatedly, so the 24-bit tracking is dropped only when the
    // depth bit really changes.
    if (depth != g.display_depth) {
        g_d24.upload_span = 0;
        std::fill(std::begin(g_d24.rows), std::end(g_d24.rows), uint8_t{0});
        g_d24.movie = 0;
    }
    g.display_depth = depth;
    g.vertical_interlace = (word >> 5) & 1;
    // Without interlace there is no second field, so the field bit that GPUSTAT reports returns to
    // 0.
    if (!g.vertical_interlace) g.interlace_field = 0;
    g.hres2 = (word >> 6) & 1;
    g.reverse_flag = (word >> 7) & 1;
    gr_display_mode_changed();
}

// Answers replace the low 20 bits (22 for the draw offset) and keep the upper bits of the last
// GPUREAD word. With 0xABC00000 last, left 16 and top 8 give 0xABC02010.
void gp1_info(uint32_t word) {
    auto& g = g_gpu;
    const uint32_t hi = g.gpuread_data_last;
    uint32_t value;
    switch (word & 0xF) {
        case 2: value = (hi & 0xFFF00000u) | g.texture_window_value; break;
        case 3: value = (hi & 0xFFF00000u) | g.draw_area_left | (g.draw_area_top << 10); break;
        case 4: value = (hi & 0xFFF00000u) | g.draw_area_right | (g.draw_area_bottom << 10); break;
        case 5:
            // Offsets are signed, so each is cut to 11 bits: x = -1, y = 2 gives 0x17FF in the low
            // part.
            value = (hi & 0xFFC00000u) | (static_cast<uint32_t>(g.draw_offset_x) & 0x7FF) |
                    ((static_cast<uint32_t>(g.draw_offset_y) << 11) & 0x3FFFFF);
            break;
        case 7:
            value = 2; // GPU version
            break;
        case 8: value = 0; break;
        // Other indexes leave both the latch and the last word untouched.
        default: return;
    }
    g.gpuread_latch = g.gpuread_data_last = value;
}

// The status-poll VBlank aid: a guest spinning on GPUSTAT without ever seeing a VBlank gets
// one every 1000 reads when the switch is on.
void count_status_poll() {
    auto& g = g_gpu;
    if (++g.gpustat_reads < kPollReadsPerVblank) return;
    g.gpustat_reads = 0;
    if (!psx::switches::kPollhackVblank.get()) return;
    ++g_pollhack_vblank_count;
    // The field bit flips as at a real VBlank, so a guest waiting for GPUSTAT bit 31 to change can
    // also move on.
    g.lcf ^= 1;
    psx_irq_raise(0, 0);
    psx::machine_debug_seams.event_ring_record_aux(10, 16, 0xFFFFFFFFu);
}

// Bit 31 stays 0 while the beam is above the visible part of a 480-line interlaced frame.
bool above_visible_lines() {
    const auto& g = g_gpu;
    // With 263 lines and a range of 16 to 256, 240 lines are visible, so the result is true for
    // the first 23/263 of the frame. Clamping both limits keeps `lines - visible` from going below
    // zero.
    const uint32_t lines = g.video_mode ? 314 : 263;
    const uint32_t y2 = std::min(g.v_display_y2, lines), y1 = std::min(g.v_display_y1, lines);
    const uint32_t visible = g.v_display_y1 < y2 ? y2 - y1 : 0;
    const uint64_t cycles = interrupts_get_cycles_since_vblank();
    // Cross-multiplied in 64 bits, which avoids both a division and its rounding.
    return cycles * lines < uint64_t{g_psx_vblank_cycles} * (lines - visible);
}

// The console ignores GP1 commands it does not know; each is reported once per run.
void note_unknown_gp1(uint32_t cmd, uint32_t word) {
    static uint64_t reported = 0;
    // The caller masks the command to 6 bits, so the shift stays below 64.
    const uint64_t bit = uint64_t{1} << cmd;
    if (reported & bit) return;
    reported |= bit;
    std::fprintf(stderr, "vavadadiz: GPU GP1 unknown command 0x%02X (word 0x%08X) ignored\n", cmd, word);
}

} // namespace

extern "C" {

uint64_t g_pollhack_vblank_count = 0;

void gpu_write_gp1(uint32_t word) {
    auto& g = g_gpu;
    source_gpu_runtime_gp1(word);
    interrupts_raster_gp1(word);
    // Bits 25 to 29 are all zero only for commands 0 and 1, the reset and the command-buffer
    // clear.
    if ((word & 0x3E000000u) == 0 && g.fifo_enabled) psx::gpu::timed_fifo_clear();
    // The top two bits are ignored, so 0x45 acts as 0x05.
    const uint32_t cmd = (word >> 24) & 0x3F;
    switch (cmd) {
        case 0x00:
            gpu_reset_state(0);
            if (source_gpu_runtime_active()) gr_source_texture_control(4, 0);
            return;
        case 0x01:
            // The renderer's open upload is closed while gp0_state still says one is running; the
            // next line erases that fact.
            if (g.gp0_state == kUploading) gr_vram_upload_set_open(0);
            g.gp0_state = kIdle;
            g.gp0_words_collected = g.gp0_words_needed = 0;
            g.vram_write_remaining = 0;
            if (g.fifo_enabled) psx::gpu::timed_fifo_clear();
            return;
        case 0x02: g.irq1_flag = 0; return;
        case 0x03: gp1_display_enable(word); return;
        case 0x04: g.dma_direction = word & 3; return;
        case 0x05:
            g.display_area_x = word & 0x3FF;
            g.display_area_y = (word >> 10) & 0x1FF;
            note_display_start(g.display_area_x);
            psx::machine_debug_seams.gpu_timeline_note(2, g.display_area_x, g.display_area_y);
            return;
        case 0x06:
            g.h_display_x1 = word & 0xFFF;
            g.h_display_x2 = (word >> 12) & 0xFFF;
            return;
        case 0x07: gp1_vertical_range(word); return;
        case 0x08: gp1_display_mode(word); return;
        case 0x09: g.texture_disable_allowed = word & 1; return;
        default:
            if (cmd >= 0x10 && cmd <= 0x1F) {
                gp1_info(word);
                return;
            }
            note_unknown_gp1(cmd, word);
    }
}

uint32_t gpu_read_gpustat(void) {
    const auto& g = g_gpu;
    // Counted first, so a VBlank raised by this read already shows in the word it returns.
    count_status_poll();
    // Fields are shifted in without masks, so each must stay within its width; a texpage_x of 16
    // would spill into the texpage_y bit.
    uint32_t s = g.texpage_x | g.texpage_y << 4 | g.semi_transparency << 5 | g.texpage_colors << 7 |
                 g.dither_enabled << 9 | g.draw_to_display << 10 | g.set_mask_bit << 11 | g.check_mask_bit << 12 |
                 g.interlace_field << 13 | g.reverse_flag << 14 | g.texture_disable << 15 | g.hres2 << 16 |
                 g.hres1 << 17 | g.vres << 19 | g.video_mode << 20 | g.display_depth << 21 |
                 g.vertical_interlace << 22 | g.display_disabled << 23 | g.irq1_flag << 24;
    if (g.dma_direction != 0) s |= 1u << 25;
    s |= 1u << 26;
    if (g.vram_read_active) s |= 1u << 27;
    s |= 1u << 28;
    s |= g.dma_direction << 29;
    s |= g.lcf << 31;
    if (g.vertical_interlace && g.vres && above_visible_lines()) s &= ~0x80000000u;
    uint32_t raster = 0;
    // The raster model, when it answers, owns bits 13 and 31.
    if (interrupts_raster_gpu_status(&raster)) s = (s & ~0x80002000u) | (raster & 0x80002000u);
    if (psx::gpu::timed_fifo_in_use()) s = psx::gpu::timed_fifo_status(s);
    // Applied last, so the source runtime's bits 25 to 28 win over those set above and by the
    // timed FIFO.
    if (source_gpu_runtime_active()) s = (s & ~0x1E000000u) | (source_gpu_runtime_status_bits() & 0x1E000000u);
    return s;
}

uint32_t gpu_read_gpuread(void) {
    auto& g = g_gpu;
    if (!g.vram_read_active) return g.gpuread_latch;
    uint32_t word = 0;
    for (int half = 0; half < 2; ++half) {
        // Coordinates wrap at the VRAM edges: a read starting at x = 1023 continues at x = 0.
        const int x = (g.vram_read_x + g.vram_read_col) & 0x3FF;
        const int y = (g.vram_read_y + g.vram_read_row) & 0x1FF;
        word |= static_cast<uint32_t>(gr_vram_read(x, y)) << (16 * half);
        // For a 3 x 1 readback, the second word carries pixel 2 in its low half and the pixel just
        // right of the rectangle in its high half.
        if (!g.vram_read_active) continue; // the pad half of the final word
        if (++g.vram_read_col == g.vram_read_w) {
            if (g.vram_read_row + 1 >= g.vram_read_h)
                g.vram_read_active = 0; // the position stays on the last row, just right of it
            else {
                g.vram_read_col = 0;
                ++g.vram_read_row;
            }
        }
    }
    readback_history_add_word(word, g.vram_read_active == 0);
    // Only the last word is updated, not the latch: once the readback ends, reads return the latch
    // again, while the next info command takes its upper bits from here.
    g.gpuread_data_last = word;
    if (source_gpu_runtime_active()) source_gpu_runtime_read();
    return word;
}

} // extern "C"
