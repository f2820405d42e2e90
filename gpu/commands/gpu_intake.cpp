// The GP0 accumulator: collects words into commands, draws polylines vertex by vertex and
// stores the pixels of CPU-to-VRAM uploads.
#include <cstdlib>

#include "gpu/commands/gp0_execute.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer.h"
#include "gpu/vram_dirty.h"

using namespace psx::gpu;

namespace {

// Word counts by command byte: 0 for no such command, -1 for a polyline.
constexpr auto kWordCounts = [] {
    struct Table {
        int8_t n[256];
    } t{};
    auto set = [&](int first, int last, int n) {
        for (int c = first; c <= last; ++c) t.n[c] = static_cast<int8_t>(n);
    };
    set(0x00, 0x1F, 1);
    set(0x02, 0x02, 3);
    set(0x20, 0x23, 4);
    set(0x24, 0x27, 7);
    set(0x28, 0x2B, 5);
    set(0x2C, 0x2F, 9);
    set(0x30, 0x33, 6);
    set(0x34, 0x37, 9);
    set(0x38, 0x3B, 8);
    set(0x3C, 0x3F, 12);
    set(0x40, 0x47, 3);
    set(0x48, 0x4F, -1);
    set(0x50, 0x57, 4);
    set(0x58, 0x5F, -1);
    set(0x60, 0x63, 3);
    set(0x64, 0x67, 4);
    set(0x68, 0x6B, 2);
    set(0x6C, 0x6F, 3);
    set(0x70, 0x73, 2);
    set(0x74, 0x77, 3);
    set(0x78, 0x7B, 2);
    set(0x7C, 0x7F, 3);
    set(0x80, 0x9F, 4);
    set(0xA0, 0xDF, 3);
    set(0xE0, 0xEF, 1);
    set(0xFF, 0xFF, 1);
    return t;
}();

// From the second vertex on, a vertex word of a flat polyline that matches this pattern
// ends it, as on the console.
bool is_terminator(uint32_t w) { return (w & 0xF000F000u) == 0x50005000u; }

// A polyline vertex, after the drawing offset.
void polyline_vertex(uint32_t w, int32_t* x, int32_t* y) {
    const int xbits = vertex_x_is_16bit(g_gpu.polyline_source_addr) ? 16 : 11;
    *x = sign_extend(w, xbits) + g_gpu.draw_offset_x;
    *y = sign_extend(w >> 16, 11) + g_gpu.draw_offset_y;
}

// Segments longer than the GPU can draw are dropped; the line goes on from their end.
bool drawable(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return std::abs(x1 - x0) <= 1023 && std::abs(y1 - y0) <= 511;
}

void flat_polyline_word(uint32_t w) {
    auto& g = g_gpu;
    if (is_terminator(w) && g.polyline_has_prev > 0) {
        g.gp0_state = kIdle;
        return;
    }
    int32_t x, y;
    polyline_vertex(w, &x, &y);
    if (g.polyline_has_prev > 0 && drawable(g.polyline_prev_x, g.polyline_prev_y, x, y))
        gr_draw_line(g.polyline_prev_x, g.polyline_prev_y, x, y, g.polyline_color);
    g.polyline_prev_x = x;
    g.polyline_prev_y = y;
    g.polyline_has_prev = g.polyline_has_prev < 2 ? g.polyline_has_prev + 1 : 2;
}

void shaded_polyline_word(uint32_t w) {
    auto& g = g_gpu;
    switch (g.polyline_has_prev) {
        case 0:
            polyline_vertex(w, &g.polyline_prev_x, &g.polyline_prev_y);
            g.polyline_prev_c = g.polyline_color;
            g.polyline_has_prev = 1;
            return;
        case 1:
            g.polyline_color = bgr555(w);
            g.polyline_has_prev = 2;
            return;
        case 2: {
            int32_t x, y;
            polyline_vertex(w, &x, &y);
            if (drawable(g.polyline_prev_x, g.polyline_prev_y, x, y))
                gr_draw_shaded_line(g.polyline_prev_x, g.polyline_prev_y, g.polyline_prev_c, x, y, g.polyline_color);
            g.polyline_prev_x = x;
            g.polyline_prev_y = y;
            g.polyline_prev_c = g.polyline_color;
            g.polyline_has_prev = 3;
            return;
        }
        default:
            if (is_terminator(w)) {
                g.gp0_state = kIdle;
                return;
            }
            g.polyline_color = bgr555(w);
            g.polyline_has_prev = 2;
            return;
    }
}

// Stores one pixel of the upload; true when it was the last one.
bool upload_pixel(uint16_t pixel) {
    auto& g = g_gpu;
    const int x = (g.vram_write_x + g.vram_write_col) & 0x3FF;
    const int y = (g.vram_write_y + g.vram_write_row) & 0x1FF;
    if (!(g.check_mask_bit && (gr_vram_read(x, y) & 0x8000))) {
        vram[y * kVramWidth + x] = g.set_mask_bit ? static_cast<uint16_t>(pixel | 0x8000) : pixel;
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(y);
    }
    if (++g.vram_write_col == g.vram_write_w) {
        g.vram_write_col = 0;
        if (++g.vram_write_row == g.vram_write_h) return true;
    }
    return false;
}

void upload_word(uint32_t w) {
    auto& g = g_gpu;
    upload_history_add_word(w);
    // An odd pixel count ends on the low half; the high half is padding.
    if (upload_pixel(static_cast<uint16_t>(w)) || upload_pixel(static_cast<uint16_t>(w >> 16))) {
        gp0_commit_cpu_to_vram();
        return;
    }
    if (g.vram_write_remaining > 0 && --g.vram_write_remaining == 0) gp0_commit_cpu_to_vram();
}

void start_command(uint32_t w) {
    auto& g = g_gpu;
    const uint8_t c = static_cast<uint8_t>(w >> 24);
    const int n = kWordCounts.n[c];
    if (n == 0) fatal_command("GPU GP0 unknown command 0x%02X (word 0x%08X)", c, w);
    if (n < 0) {
        g.polyline_semi_trans = (w >> 25) & 1;
        g.polyline_color = g.polyline_prev_c = bgr555(w);
        g.polyline_has_prev = 0;
        g.polyline_source_addr = g.gp0_next_source_addr;
        gr_set_semi_transparency(static_cast<int>(g.polyline_semi_trans), static_cast<int>(g.semi_transparency));
        g.gp0_state = (w & 0x10000000u) ? kShadedPolyline : kFlatPolyline;
        ++g.draw_count;
        ++g.opcode_counts[c];
        return;
    }
    g.gp0_cmd_buf[0] = w;
    g.gp0_cmd_source_addr = g.gp0_next_source_addr;
    g.gp0_words_collected = 1;
    g.gp0_words_needed = static_cast<uint32_t>(n);
    if (n == 1) {
        gp0_execute_command();
    } else {
        g.gp0_state = kCollecting;
    }
}

} // namespace

int psx::gp0_command_word_count(uint8_t command) { return kWordCounts.n[command]; }

extern "C" {

int gpu_gp0_command_word_count(uint8_t command) { return kWordCounts.n[command]; }

void gpu_write_gp0_body(uint32_t w) {
    auto& g = g_gpu;
    ++g.gp0_word_count;
    switch (g.gp0_state) {
        case kIdle: start_command(w); return;
        case kCollecting:
            // A restored state may claim more words than the buffer holds; the extra ones are dropped.
            if (g.gp0_words_collected < kCmdBufWords) g.gp0_cmd_buf[g.gp0_words_collected] = w;
            ++g.gp0_words_collected;
            if (g.gp0_words_collected >= g.gp0_words_needed || g.gp0_words_collected >= kCmdBufWords) {
                g.gp0_state = kIdle;
                gp0_execute_command();
            }
            return;
        case kUploading: upload_word(w); return;
        case kFlatPolyline: flat_polyline_word(w); return;
        case kShadedPolyline: shaded_polyline_word(w); return;
        default:
            // Only a damaged state load gets here; start over with this word.
            g.gp0_state = kIdle;
            start_command(w);
            return;
    }
}

} // extern "C"
