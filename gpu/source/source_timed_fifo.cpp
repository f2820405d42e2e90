/*
 * Holds GP0 words in a 16-entry queue and releases them at the pace of guest time. A push or a
 * service call first credits the cycles since the last visit in catch_up, then gpu_queue_consume
 * pops words while the budget is not negative and no VRAM readback is running. consume_one runs
 * each word and charges for what it completed, so one large command may drive the budget far below
 * zero and hold back the words behind it. All of this state lives in g_gpu.
 */
#include "gpu/source/source_timed_fifo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "gpu/source/source_command_costs.h"
#include "gpu/source/source_gpu_runtime.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/fatal_halt.h"
#include "machine/cpu/dispatch/dispatch_state.h"

using psx::gpu::g_gpu;
using psx::gpu::GpuState;

namespace psx::gpu {
namespace {

constexpr uint32_t kFifoSize = 16;
constexpr int32_t kBudgetCap = 256;
constexpr uint32_t kModelActiveFlag = 0x20;

int32_t vx(uint32_t w) { return sign_extend(w, 11); }
int32_t vy(uint32_t w) { return sign_extend(w >> 16, 11); }
uint32_t size_w(uint32_t w) { return w & 0x3FF; }
uint32_t size_h(uint32_t w) { return (w >> 16) & 0x1FF; }

bool readback_active() { return g_gpu.vram_read_active != 0; }

// Interlaced 480-line output while drawing to the displayed field skips every other line.
bool line_skipping() { return !g_gpu.draw_to_display && g_gpu.vres == 1 && g_gpu.vertical_interlace == 1; }

// Counts the rows from first to last, both included, that are drawn. With line skipping, rows 10
// to 14 and interlace_field 0 leave only the odd rows 11 and 13, so the answer is 2 instead of 5.
int32_t rows_between(int32_t first, int32_t last) {
    if (last < first) return 0;
    if (!line_skipping()) return last - first + 1;
    int32_t n = 0;
    for (int32_t y = first; y <= last; ++y) n += static_cast<uint32_t>(y & 1) != g_gpu.interlace_field;
    return n;
}

int32_t line_cost(int32_t dx, int32_t dy, int32_t base) {
    dx = std::abs(dx);
    dy = std::abs(dy);
    // The longer axis sets the price: dx 10, dy -4 and base 18 cost 2 * 10 + 18 = 38. A span over
    // 1023 across or 511 down costs the base alone.
    return dx <= 1023 && dy <= 511 ? 2 * std::max(dx, dy) + base : base;
}

int32_t polygon_half(uint32_t half) {
    const GpuState& g = g_gpu;
    SourceCommandState st{};
    st.draw_x1 = static_cast<int32_t>(g.draw_area_left);
    st.draw_y1 = static_cast<int32_t>(g.draw_area_top);
    st.draw_x2 = static_cast<int32_t>(g.draw_area_right);
    st.draw_y2 = static_cast<int32_t>(g.draw_area_bottom);
    st.offset_x = g.draw_offset_x;
    st.offset_y = g.draw_offset_y;
    st.mask_setting = g.set_mask_bit | (g.check_mask_bit << 1);
    if (line_skipping()) {
        st.gp1_display_mode = 0x24;
        st.field_bit = g.interlace_field;
    }
    return source_gpu::polygon_cost(g.gp0_cmd_buf, st, half);
}

int32_t rectangle_cost(const uint32_t* w) {
    const GpuState& g = g_gpu;
    int32_t width = 0, height = 0;
    switch ((w[0] >> 27) & 3) {
        case 0: {
            const uint32_t s = w[((w[0] >> 26) & 1) ? 3 : 2];
            width = static_cast<int32_t>(size_w(s));
            height = static_cast<int32_t>(size_h(s));
            break;
        }
        case 1: width = height = 1; break;
        case 2: width = height = 8; break;
        default: width = height = 16; break;
    }
    const int32_t x = vx(w[1]) + g.draw_offset_x, y = vy(w[1]) + g.draw_offset_y;
    const int32_t left = std::max(x, static_cast<int32_t>(g.draw_area_left));
    const int32_t right = std::min(static_cast<int32_t>(g.draw_area_right), x + width - 1);
    const int32_t top = std::max(y, static_cast<int32_t>(g.draw_area_top));
    const int32_t bottom = std::min(static_cast<int32_t>(g.draw_area_bottom), y + height - 1);
    // Nothing is left after clipping, as also happens for a zero width or height, yet the fixed 18
    // units are still charged.
    if (right < left || bottom < top) return 18;
    int32_t per_row = right - left + 1;
    // Mask checking or bit 25 adds one unit for each even-aligned pixel pair the row touches.
    // Columns 3 to 10 give 8 + (5 - 1 + 1) = 13, and eight such rows without line skipping cost 13
    // * 8 + 18 = 122.
    if (g.check_mask_bit || ((w[0] >> 25) & 1)) per_row += (right >> 1) - (left >> 1) + 1;
    return per_row * rows_between(top, bottom) + 18;
}

// Budget units of the command just completed in the command buffer.
int32_t command_cost(int32_t* second) {
    const uint32_t* w = g_gpu.gp0_cmd_buf;
    const uint32_t c = w[0] >> 24;
    *second = 0;
    if (c >= 0x20 && c <= 0x3F) {
        const int32_t t1 = polygon_half(0);
        // Bit 27 marks a quad. Its two halves are charged together, and the second is also
        // reported on its own so that consume_one can work out when the first is paid off.
        if (!((w[0] >> 27) & 1)) return std::max(t1, 0);
        const int32_t t2 = polygon_half(1);
        *second = std::max(t2, 0);
        return std::max(t1 + t2, 0);
    }
    if (c >= 0x80 && c <= 0x9F) {
        const uint32_t s = w[3];
        // A size field of 0 means the full 1024 or 512, which subtracting one, masking and adding
        // one yields. A 16 by 16 copy costs 2 * 256 + 2 = 514.
        return static_cast<int32_t>(2 * (((size_w(s) - 1) & 0x3FF) + 1) * (((size_h(s) - 1) & 0x1FF) + 1) + 2);
    }
    if (c == 0x02) {
        const int32_t width = static_cast<int32_t>(size_w(w[2])), height = static_cast<int32_t>(size_h(w[2]));
        const int32_t y = static_cast<int32_t>((w[1] >> 16) & 0x1FF);
        // A fill 32 wide and 10 rows high costs 10 * (4 + 9) + 48 = 178 when no lines are skipped:
        // (32 + 15) >> 3 is 5, and 0xFE drops its low bit.
        return rows_between(y, y + height - 1) * ((((width + 15) >> 3) & 0xFE) + 9) + 48;
    }
    if (c >= 0x40 && c <= 0x5F) {
        const uint32_t end = w[((w[0] >> 28) & 1) ? 3 : 2];
        return line_cost(vx(end) - vx(w[1]), vy(end) - vy(w[1]), 18);
    }
    if (c >= 0x60 && c <= 0x7F) return rectangle_cost(w);
    if (c == 0x00 || c == 0xE3 || c == 0xE4 || c == 0xE5) return 0;
    return 2;
}

void catch_up() {
    GpuState& g = g_gpu;
    const uint64_t now = psx_get_cycle_count();
    if (now < g.fifo_last_cycle) psx_fatal_halt("GPU queue clock moved backwards");
    // Elapsed cycles are limited before doubling so the sum cannot overflow. The result saturates
    // at 256: a budget of 250 after 10 cycles would be 270 and becomes 256.
    const int64_t grown = static_cast<int64_t>(g.fifo_budget) +
                          2 * static_cast<int64_t>(std::min<uint64_t>(now - g.fifo_last_cycle, 1ull << 40));
    if (grown <= kBudgetCap)
        g.fifo_budget = static_cast<int32_t>(grown);
    else if (g.fifo_budget <= kBudgetCap)
        g.fifo_budget = kBudgetCap;
    g.fifo_last_cycle = now;
}

struct Gp0Phase {
    int32_t saved = g_exec_phase;
    Gp0Phase() { g_exec_phase = 4; }
    ~Gp0Phase() { g_exec_phase = saved; }
};

// Needs a non-empty queue, since fifo_count - 1 would wrap at zero. The word is removed before it
// runs, and the freed last slot is zeroed.
void consume_one() {
    GpuState& g = g_gpu;
    const uint32_t word = g.fifo_words[0], source = g.fifo_sources[0];
    const int16_t rank = g.fifo_ranks[0];
    const uint32_t n = g.fifo_count - 1;
    std::memmove(g.fifo_words, g.fifo_words + 1, n * sizeof g.fifo_words[0]);
    std::memmove(g.fifo_sources, g.fifo_sources + 1, n * sizeof g.fifo_sources[0]);
    std::memmove(g.fifo_ranks, g.fifo_ranks + 1, n * sizeof g.fifo_ranks[0]);
    g.fifo_words[n] = g.fifo_sources[n] = 0;
    g.fifo_ranks[n] = 0;
    g.fifo_count = n;

    // The word must run with the source address and rank it had when pushed, not those of whoever
    // triggers the consume. The caller's values are put back at the end.
    const uint32_t caller_source = g.gp0_next_source_addr;
    const int16_t caller_rank = g.list_node_rank;
    g.gp0_next_source_addr = source;
    g.list_node_rank = rank;

    const uint32_t prev_state = g.gp0_state, prev_step = g.polyline_has_prev;
    const int32_t prev_x = g.polyline_prev_x, prev_y = g.polyline_prev_y;
    {
        Gp0Phase phase;
        gpu_write_gp0_body(word);
    }

    int32_t cost = 0;
    bool pacing_changes = true;
    // Upload data words are free. A polyline word is charged only when it finishes a segment,
    // measured from the old previous vertex to the new one. Neither kind touches the quad pacing.
    if (prev_state == kUploading || prev_state == kFlatPolyline || prev_state == kShadedPolyline) {
        pacing_changes = false;
        const bool segment = (prev_state == kFlatPolyline && prev_step > 0 && g.gp0_state == kFlatPolyline) ||
                             (prev_state == kShadedPolyline && prev_step == 2);
        if (segment) cost = line_cost(g.polyline_prev_x - prev_x, g.polyline_prev_y - prev_y, 16);
    } else if (g.gp0_state == kIdle || g.gp0_state == kUploading) {
        // A command is priced only once the state is back to idle or has moved on to upload data;
        // a parameter word before that costs nothing.
        cost = command_cost(&g.quad_second_cost);
    }
    const int32_t before = g.fifo_budget;
    g.fifo_budget = static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(before) - cost, INT32_MIN));
    if (pacing_changes) {
        const int32_t second = g.quad_second_cost;
        // With budget 100 and halves of 300 and 200, the budget falls to -400 and the threshold is
        // 100 - 200 = -100, reached once the first half's 300 units are earned back. A word that
        // costs nothing clears the flag.
        g.quad_pending = second != 0 && second < cost;
        if (g.quad_pending) g.quad_threshold = before - second;
    }

    g.gp0_next_source_addr = caller_source;
    g.list_node_rank = caller_rank;
}

} // namespace

bool timed_fifo_in_use() { return g_gpu.fifo_enabled && !source_gpu_runtime_active(); }

void timed_fifo_clear() {
    GpuState& g = g_gpu;
    g.quad_pending = 0;
    g.quad_threshold = 0;
    g.quad_second_cost = 0;
    std::memset(g.fifo_words, 0, sizeof g.fifo_words);
    std::memset(g.fifo_sources, 0, sizeof g.fifo_sources);
    std::memset(g.fifo_ranks, 0, sizeof g.fifo_ranks);
    g.fifo_count = 0;
    g.fifo_budget = 0;
    g.fifo_last_cycle = 0;
    // Without this the next catch_up would credit every cycle since zero and could fill the budget
    // at once.
    if (!source_gpu_runtime_active()) g.fifo_last_cycle = psx_get_cycle_count();
}

void timed_fifo_push(uint32_t word) {
    GpuState& g = g_gpu;
    catch_up();
    // Consuming first makes room for the new word, and consuming again after the append lets it
    // run at once if the budget allows. A queue still full at this point is fatal.
    gpu_queue_consume();
    if (g.fifo_count >= kFifoSize) psx_fatal_halt("source GPU FIFO overflow");
    g.fifo_words[g.fifo_count] = word;
    g.fifo_sources[g.fifo_count] = g.gp0_next_source_addr;
    g.fifo_ranks[g.fifo_count] = g.list_node_rank;
    g.fifo_count += 1;
    gpu_queue_consume();
    psx_next_service_cycle = 0;
}

uint32_t timed_fifo_status(uint32_t status) {
    const GpuState& g = g_gpu;
    const bool idle = g.gp0_state == kIdle;
    // Bit 28 ignores the budget, while bit 26 also needs it to be non-negative and does not accept
    // an upload in progress.
    const bool ready_block = g.fifo_count == 0 && (idle || g.gp0_state == kUploading);
    uint32_t bits = 0;
    if (g.fifo_count == 0 && g.fifo_budget >= 0 && idle) bits |= 1u << 26;
    if (ready_block) bits |= 1u << 28;
    if (g.vram_read_active) bits |= 1u << 27;
    switch (g.dma_direction) {
        case 1: bits |= (g.fifo_count < kFifoSize ? 1u : 0u) << 25; break;
        case 2: bits |= (ready_block ? 1u : 0u) << 25; break;
        case 3: bits |= (g.vram_read_active ? 1u : 0u) << 25; break;
        default: break;
    }
    return (status & ~0x1E000000u) | bits;
}

int timed_fifo_walk_ready() {
    GpuState& g = g_gpu;
    if (g.fifo_enabled) {
        catch_up();
        gpu_queue_consume();
    }
    if (g.fifo_count > 0 || (g.gp0_state != kIdle && g.gp0_state != kUploading)) return 0;
    if (!g.quad_pending) return 1;
    // A negative budget alone does not hold back the walk; a quad whose first half is unpaid does.
    // Once the threshold is reached the flag is cleared, so later calls do not wait for the same
    // quad again.
    if (g.fifo_budget < g.quad_threshold) return 0;
    g.quad_pending = 0;
    return 1;
}

int timed_fifo_block_write(PstWriter* w) {
    const GpuState& g = g_gpu;
    const uint32_t model = g.fifo_model + (source_gpu_runtime_active() ? kModelActiveFlag : 0);
    // The field order must match timed_fifo_block_read: 8 header bytes, 3 * 64 for the arrays and
    // 36 for the rest make the 236 of GPU_FIFO_BLOCK_BYTES.
    if (!pst_w_u32(w, GPU_FIFO_BLOCK_MAGIC) || !pst_w_u32(w, model)) return 0;
    for (uint32_t v : g.fifo_words)
        if (!pst_w_u32(w, v)) return 0;
    for (uint32_t v : g.fifo_sources)
        if (!pst_w_u32(w, v)) return 0;
    for (int16_t v : g.fifo_ranks)
        if (!pst_w_u32(w, static_cast<uint16_t>(v))) return 0;
    return pst_w_u32(w, g.fifo_count) && pst_w_i32(w, g.fifo_budget) && pst_w_u64(w, g.fifo_last_cycle) &&
           pst_w_u32(w, g.quad_pending) && pst_w_i32(w, g.quad_threshold) && pst_w_i32(w, g.quad_second_cost) &&
           pst_w_u32(w, g.fifo_reserved_a) && pst_w_u32(w, g.fifo_reserved_b);
}

int timed_fifo_block_read(const uint8_t* data, int apply) {
    if (!data) return 0;
    // data must hold the full 236 bytes. Everything is parsed into locals and checked before g_gpu
    // changes, so a refused block leaves the live queue as it was.
    PstReader r{data, data + GPU_FIFO_BLOCK_BYTES};
    uint32_t magic = 0, model = 0, words[16], sources[16], ranks[16], count = 0, pending = 0, res_a = 0, res_b = 0;
    int32_t budget = 0, threshold = 0, second = 0;
    uint64_t last = 0;
    bool ok = pst_r_u32(&r, &magic) && pst_r_u32(&r, &model);
    for (uint32_t& v : words) ok = ok && pst_r_u32(&r, &v);
    for (uint32_t& v : sources) ok = ok && pst_r_u32(&r, &v);
    for (uint32_t& v : ranks) ok = ok && pst_r_u32(&r, &v);
    ok = ok && pst_r_u32(&r, &count) && pst_r_i32(&r, &budget) && pst_r_u64(&r, &last) && pst_r_u32(&r, &pending) &&
         pst_r_i32(&r, &threshold) && pst_r_i32(&r, &second) && pst_r_u32(&r, &res_a) && pst_r_u32(&r, &res_b);
    if (!ok || magic != GPU_FIFO_BLOCK_MAGIC) return 0;
    const GpuState& g = g_gpu;
    if (model != g.fifo_model + (source_gpu_runtime_active() ? kModelActiveFlag : 0)) return 0;
    // Ranks are written as unsigned 16-bit values, so -1 arrives as 0xFFFF and turns back into -1
    // on load; a larger value cannot have come from the writer.
    for (uint32_t v : ranks)
        if (v >= 0x10000) return 0;
    if (count > kFifoSize || budget > kBudgetCap || pending >= 2 || second < 0 || res_a > 2 || res_b >= 2) return 0;
    if (!apply) return 1;
    GpuState& live = g_gpu;
    std::memcpy(live.fifo_words, words, sizeof words);
    std::memcpy(live.fifo_sources, sources, sizeof sources);
    for (uint32_t i = 0; i < kFifoSize; ++i) live.fifo_ranks[i] = static_cast<int16_t>(ranks[i]);
    live.fifo_count = count;
    live.fifo_budget = budget;
    live.fifo_last_cycle = last;
    live.quad_pending = pending;
    live.quad_threshold = threshold;
    live.quad_second_cost = second;
    live.fifo_reserved_a = res_a;
    live.fifo_reserved_b = res_b;
    return 1;
}

void timed_fifo_select_for_tests(uint32_t model) {
    g_gpu.fifo_enabled = model != 0;
    g_gpu.fifo_model = model;
    g_gpu.fifo_reserved_a = g_gpu.fifo_reserved_b = 0;
    timed_fifo_clear();
}

} // namespace psx::gpu

extern "C" {

void gpu_queue_consume(void) {
    GpuState& g = g_gpu;
    while (g.fifo_count > 0 && g.fifo_budget >= 0 && !psx::gpu::readback_active()) psx::gpu::consume_one();
}

void gpu_queue_service(void) {
    if (!psx::gpu::timed_fifo_in_use()) return;
    psx::gpu::catch_up();
    gpu_queue_consume();
}

uint32_t gpu_queue_cycles_to_event(void) {
    const GpuState& g = g_gpu;
    if (!psx::gpu::timed_fifo_in_use()) return 0xFFFFFFFFu;
    // A negative budget needs its debt halved and rounded up: -401 gives 402 >> 1 = 201 cycles.
    // Words waiting on a budget that is already non-negative ask for service in one cycle, and a
    // readback suspends both.
    if ((g.fifo_budget < 0 || g.fifo_count > 0) && !psx::gpu::readback_active())
        return g.fifo_budget < 0 ? static_cast<uint32_t>((1 - static_cast<int64_t>(g.fifo_budget)) >> 1) : 1u;
    return 0xFFFFFFFFu;
}

int gpu_queue_has_space(void) { return g_gpu.fifo_count < psx::gpu::kFifoSize; }

int gpu_dma_source_ll_ready(void) {
    const int model = source_gpu_runtime_ready();
    if (model != -2) return model;
    const GpuState& g = g_gpu;
    if (g.fifo_reserved_b || g.vram_read_active) return -1;
    if (g.gp0_state == psx::gpu::kIdle) return 1;
    if (g.gp0_state == psx::gpu::kFlatPolyline && g.polyline_has_prev > 1) return 0;
    return -1;
}

} // extern "C"
