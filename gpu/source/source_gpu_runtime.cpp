/*
 * Runs a GP0/GP1 command model and two copies of the video beam against the guest cycle count, and
 * hands dispatched commands to an installed sink. service_to moves the service raster from
 * deadline to deadline and calls service at each one; service refills the budget for the elapsed
 * cycles, processes queued words and brings the draw raster to the same cycle. GP0 words are
 * processed on the budget as it stands, while GP1 and DMA writes first bring the loop up to now.
 * The state lives in s_model, and a command error ends the process through fail.
 */
#include "gpu/source/source_gpu_runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/gpu_ports.h"
#include "gpu/source/source_command_service.h"
#include "gpu/source/source_cpu_boundary.h"
#include "gpu/source/source_gpu_runtime_internal.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/dispatch/block_gate.h"
#include "machine/dma/dma.h"
#include "machine/seams/devices.h"
#include "machine/dma/dma_source_model.h"
#include "machine/interrupts/interrupt_controller.h"

namespace psx::source_gpu {

Model s_model;

void take_return_copies() {
    s_model.return_service = s_model.service;
    s_model.return_cmd = s_model.cmd;
}

namespace {

constexpr uint64_t kSlice = 128;

// Subtracts in 64 bits and then clamps: -2147483000 minus 1000 gives INT32_MIN instead of
// overflowing. A negative amount raises the budget.
int32_t subtract_saturated(int32_t budget, int32_t amount) {
    const int64_t v = static_cast<int64_t>(budget) - amount;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Without a sink the command costs nothing extra. Callers clear dispatch.kind before they process,
// so a record left from an earlier step is not handed over a second time.
void hand_over(SourceCommandState& c) {
    if (c.dispatch.kind != SOURCE_DISPATCH_NONE && s_model.sink)
        c.budget = subtract_saturated(c.budget, s_model.sink(&c.dispatch));
}

void refresh_field_bit() { s_model.cmd.field_bit = (s_model.draw.display_start_y + s_model.draw.interlace_offset) & 1; }

// Advances the service raster and notes frame wraps and return points.
void advance_service_raster(uint64_t cycles) {
    SourceRaster& r = s_model.service.raster;
    SourceServiceClock& clk = s_model.service.clock;
    while (cycles > 0) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(cycles, 0xFFFFFFFFu));
        const RasterStep before{r.line, r.in_vblank, 0, 0, 0};
        input_route_raster_advance(&r, n);
        const RasterStep step{before.line_before, before.vblank_before, r.line, r.in_vblank, r.lines_per_frame};
        if (wrapped_to_top(step)) clk.new_frame = 1;
        if (clk.new_frame && !clk.return_pending && reached_return_point(step)) {
            clk.return_pending = 1;
            clk.return_cycle = r.cycle;
        }
        cycles -= n;
    }
}

} // namespace

// last_service_cycle is a clock of its own: service_to may run service_cycle past it without a
// command service, and the next call here makes up the difference in one refill.
void service(uint64_t now, int reason) {
    SourceCommandState& c = s_model.cmd;
    if (c.error == SOURCE_ERROR_NONE && now < c.last_service_cycle) c.error = SOURCE_ERROR_TIME_REVERSED;
    if (c.error != SOURCE_ERROR_NONE) fail("unsupported command service");
    c.dispatch.kind = SOURCE_DISPATCH_NONE;
    // A second call at the same cycle skips the refill, so no elapsed time is credited to the
    // budget twice.
    if (now > c.last_service_cycle) {
        c.budget = refill_budget(c.budget, now - c.last_service_cycle);
        c.last_service_cycle = now;
        process(c);
        if (c.error != SOURCE_ERROR_NONE) fail("unsupported command service");
        hand_over(c);
    }
    c.dispatch.kind = SOURCE_DISPATCH_NONE;
    SourceRaster& d = s_model.draw;
    if (now < d.cycle || now - d.cycle > 0xFFFFFFFFu) fail("invalid draw raster time");
    input_route_raster_advance(&d, static_cast<uint32_t>(now - d.cycle));
    refresh_field_bit();
    // Reasons 1 and 4 refill and process but leave the DMA model alone.
    if (reason == 2 || reason == 3) dma_source_gpu_service_at(now);
}

namespace {

int service_to(uint64_t t) {
    SourceServiceClock& clk = s_model.service.clock;
    if (t < clk.service_cycle) return 0;
    uint64_t prev = clk.service_cycle;
    // When both deadlines fall together, as at the first cycle 128, the raster step goes first and
    // does the refill; the slice step then finds no time elapsed and just services DMA.
    for (uint64_t next; (next = std::min(clk.raster_deadline, clk.slice_deadline)) <= t;) {
        advance_service_raster(next - prev);
        clk.service_cycle = next;
        prev = next;
        if (clk.raster_deadline <= next) {
            service(next, 1);
            // Worked out after the raster has moved, so that steps stop at segment edges: with
            // 3212 ticks left the edge is 2027 cycles off and 128 wins, with 200 left and no
            // fraction it is 127 off and the edge wins. The distance is at least 1, so the loop
            // ends.
            clk.raster_deadline =
                clk.service_cycle + std::min<uint64_t>(kSlice, cycles_to_edge(s_model.service.raster));
        }
        if (clk.slice_deadline <= next) {
            service(next, 2);
            clk.slice_deadline = next + kSlice;
        }
    }
    advance_service_raster(t - prev);
    clk.service_cycle = t;
    return 1;
}

[[noreturn]] void reject(uint32_t word, uint32_t error) {
    std::fprintf(stderr, "[source-gpu-service] rejected incoming GP0=%08X error=%u\n", word, error);
    fail("unsupported GP0 word");
}

// 0 and 0xFFFFFFFF are left to the callers, for a pending return and a model that is off. An
// overdue deadline therefore gives 1, and a far one is capped at 0xFFFFFFFE.
uint32_t until(uint64_t deadline) {
    const uint64_t now = psx_cycle_count;
    if (deadline <= now) return 1;
    return static_cast<uint32_t>(std::min<uint64_t>(deadline - now, 0xFFFFFFFEu));
}

void note_first_polygon() {
    const SourceCommandState& c = s_model.cmd;
    std::fprintf(stderr,
                 "[source-gpu-service] first quad at %llu; budget=%d phase=%u queued=%u clip=%d,%d..%d,%d "
                 "offset=%d,%d mode=%02X mask=%u\n",
                 static_cast<unsigned long long>(psx_get_cycle_count()), c.budget, c.phase, c.queued, c.draw_x1,
                 c.draw_y1, c.draw_x2, c.draw_y2, c.offset_x, c.offset_y, c.gp1_display_mode, c.mask_setting);
}

// Both rasters take the same display setting.
template <typename F>
void both_rasters(F&& change) {
    // None of the display fields set this way changes ticks_left, so deadlines already worked out
    // still hold.
    change(s_model.service.raster);
    change(s_model.draw);
}

} // namespace

void fail(const char* reason) {
    std::fprintf(stderr, "[source-gpu-service] %s at %llu\n", reason, static_cast<unsigned long long>(psx_cycle_count));
    std::fflush(stderr);
    std::exit(2);
}

// The wipe also drops the sink, which init would keep, so a test has to install it again.
void reset_for_tests() {
    if (g_psx_cpu_step_boundary_cb == ::cpu_boundary) {
        g_psx_cpu_step_boundary_cb = nullptr;
        psx_block_gate_set(PSX_BLOCK_GATE_STEP_BOUNDARY, 0);
    }
    g_source_gpu_runtime_enabled = 0;
    s_model = Model{};
}

} // namespace psx::source_gpu

using psx::source_gpu::s_model;

extern "C" {

int source_gpu_runtime_active(void) { return static_cast<int>(g_source_gpu_runtime_enabled); }

void source_gpu_runtime_init(void) {
    using namespace psx::source_gpu;
    psx::gpu_fill_machine_seams();
    if (on() || psx_get_cycle_count() != 0 || g_psx_cpu_step_boundary_cb)
        fail("cold initialization/CPU owner required");
    // The sink may be installed before the model starts, so it has to survive the wipe of the
    // record.
    const SourceDispatchSink sink = s_model.sink;
    s_model = Model{};
    s_model.sink = sink;
    s_model.service.raster = initial_raster();
    s_model.draw = initial_raster();
    s_model.service.clock.raster_deadline = kSlice;
    s_model.service.clock.slice_deadline = kSlice;
    s_model.cmd = initial_command_state();
    g_source_gpu_runtime_enabled = 1;
    g_psx_cpu_step_boundary_cb = ::cpu_boundary;
    // Compiled code calls the boundary at its block starts, through its gates.
    psx_block_gate_set(PSX_BLOCK_GATE_STEP_BOUNDARY, 1);
    take_return_copies();
    psx_next_service_cycle = 0;
    g_psx_cycle_fast_limit = 0;
}

// Does not advance time: the word meets the budget left by the last service, plus whatever
// commands have since taken from it.
void source_gpu_runtime_gp0(uint32_t word) {
    using namespace psx::source_gpu;
    if (!on()) return;
    SourceCommandState& c = s_model.cmd;
    if (c.error != SOURCE_ERROR_NONE) reject(word, c.error);
    const uint32_t polygons_before = c.polygons_started;
    c.dispatch.kind = SOURCE_DISPATCH_NONE;
    const uint32_t byte = word >> 24;
    const bool starts = !continues_command(c);
    if (starts && !accepted_command(byte)) {
        c.error = SOURCE_ERROR_UNSUPPORTED;
        reject(word, c.error);
    }
    // An immediate command bypasses the queue when nothing is waiting; otherwise it lines up
    // behind the earlier words, which keeps the order.
    if (starts && c.queued == 0 && immediate_command(byte)) {
        apply_immediate(c, word);
    } else {
        const uint32_t n = c.queued;
        uint32_t room_used = n;
        // Words the head command has consumed still sit in fifo but do not count as used room:
        // with 17 queued and 3 taken, 14 count and the new word fits.
        if (!c.polyline_active && n > 0 && c.budget < 0 && c.phase == SOURCE_PHASE_IDLE) {
            // The busy head command has already taken its header words off the queue.
            const uint32_t taken = head_words_taken(c.fifo[0]);
            room_used = n > taken ? n - taken : 0;
        }
        if (room_used > 15) {
            c.error = SOURCE_ERROR_OVERFLOW;
            reject(word, c.error);
        }
        c.fifo[n] = word;
        c.queued = n + 1;
        process(c);
        if (c.error != SOURCE_ERROR_NONE) reject(word, c.error);
    }
    hand_over(c);
    c.dispatch.kind = SOURCE_DISPATCH_NONE;
    if (polygons_before == 0 && c.polygons_started != 0) note_first_polygon();
}

void source_gpu_runtime_gp1(uint32_t word) {
    using namespace psx::source_gpu;
    if (!on()) return;
    // The time up to the write must run under the old settings, so the loop catches up before any
    // field changes.
    if (!service_to(psx_cycle_count)) fail("reversed device time");
    SourceCommandState& c = s_model.cmd;
    switch ((word >> 24) & 0x3F) {
        case 0x00:
            reset_commands(c);
            c.draw_x1 = c.draw_y1 = c.draw_x2 = c.draw_y2 = 0;
            c.offset_x = c.offset_y = 0;
            c.texpage = c.texwindow = c.mask_setting = 0;
            c.gp1_display_mode = 0;
            c.dma_direction = 0;
            both_rasters([](SourceRaster& r) {
                r.display_mode = 0;
                r.display_y1 = 16;
                r.display_y2 = 256;
                r.display_start_y = 0;
            });
            break;
        case 0x01: reset_commands(c); break;
        case 0x04: c.dma_direction = word & 3; break;
        // Bits 10 to 18 hold the first row: 0x0503C000 gives 240.
        case 0x05: both_rasters([word](SourceRaster& r) { r.display_start_y = (word >> 10) & 0x1FF; }); break;
        case 0x07:
            both_rasters([word](SourceRaster& r) {
                r.display_y1 = word & 0x3FF;
                r.display_y2 = (word >> 10) & 0x3FF;
            });
            break;
        case 0x08:
            c.gp1_display_mode = word & 0xFF;
            if (word & 0x08) fail("unsupported GP1 control"); // PAL: only NTSC timing exists
            both_rasters([word](SourceRaster& r) { r.display_mode = word & 0xF7; });
            break;
        default: break;
    }
    refresh_field_bit();
    psx_next_service_cycle = 0;
    g_psx_cycle_fast_limit = 0;
}

void source_gpu_runtime_dma_write(void) {
    using namespace psx::source_gpu;
    if (!on()) return;
    if (!service_to(psx_cycle_count)) fail("invalid DMA write time");
    // service_to stops commands at the last deadline, which may lie before this cycle, so one more
    // step refills up to now and services DMA.
    service(psx_cycle_count, 3);
}

void source_gpu_runtime_read(void) {
    SourceCommandState& c = s_model.cmd;
    if (!psx::source_gpu::on() || c.phase != SOURCE_PHASE_READBACK || c.transfer_remaining == 0) return;
    if (--c.transfer_remaining == 0) c.phase = SOURCE_PHASE_IDLE;
}

int source_gpu_runtime_ready(void) {
    using namespace psx::source_gpu;
    if (!on()) return -2;
    const SourceCommandState& c = s_model.cmd;
    if (c.phase == SOURCE_PHASE_UPLOAD || c.phase == SOURCE_PHASE_READBACK) return c.queued == 0;
    if (c.polyline_active || c.phase == SOURCE_PHASE_QUAD_SECOND) return 0;
    if (c.queued == 0) return 1;
    // More words are welcome until the queue holds what dma_need gives for its head: if that is 4,
    // then 3 queued words answer 1 and 4 answer 0.
    return c.queued < dma_need(c.fifo[0]);
}

uint32_t source_gpu_runtime_status_bits(void) {
    if (!psx::source_gpu::on()) return 0;
    const SourceCommandState& c = s_model.cmd;
    // Directions 2 and 3 set bit 25; 0 and 1 leave it clear.
    uint32_t bits = ((c.dma_direction >> 1) & 1) << 25;
    if (c.budget >= 0 && c.queued == 0 && c.phase == SOURCE_PHASE_IDLE) bits |= 1u << 26;
    if (c.phase == SOURCE_PHASE_READBACK) bits |= 1u << 27;
    if (source_gpu_runtime_ready() == 1) bits |= 1u << 28;
    return bits;
}

void source_gpu_runtime_advance(void) {
    using namespace psx::source_gpu;
    if (!on()) return;
    if (!service_to(psx_cycle_count)) fail("reversed device time");
}

uint32_t source_gpu_runtime_cycles_to_event(void) {
    using namespace psx::source_gpu;
    if (!on()) return 0xFFFFFFFFu;
    const SourceServiceClock& clk = s_model.service.clock;
    if (clk.return_pending) return 0;
    return until(std::min(clk.raster_deadline, clk.slice_deadline));
}

uint32_t source_gpu_runtime_cycles_to_slice_deadline(void) {
    using namespace psx::source_gpu;
    if (!on()) return 0xFFFFFFFFu;
    const SourceServiceClock& clk = s_model.service.clock;
    if (clk.return_pending) return 0;
    // Unless one of the DMA or i_mask tests below holds, the answer may reach to the segment edge,
    // up to 2027 cycles on rather than 128. service_to later works through the deadlines passed
    // over, in order.
    uint64_t a = clk.service_cycle + cycles_to_edge(s_model.service.raster);
    if (dma_source_transfer_active() || dma_channels_busy_mask() != 0 || dma_cpu_source_halted() || (i_mask & 0x602u))
        a = std::min({a, clk.raster_deadline, clk.slice_deadline});
    return until(a);
}

void source_gpu_runtime_set_dispatch_sink(SourceDispatchSink sink) { s_model.sink = sink; }

void source_gpu_runtime_cpu_boundary(void) {}

int source_gpu_runtime_set_frame_returns(uint32_t count) {
    if (!psx::source_gpu::on()) return 0;
    s_model.service.clock.frame_returns = count;
    psx::source_gpu::take_return_copies();
    return 1;
}

void source_gpu_runtime_rederive_returns(void) { psx::source_gpu::take_return_copies(); }

uint32_t source_gpu_runtime_return_count(void) {
    return psx::source_gpu::on() ? s_model.service.clock.frame_returns : 0;
}

uint32_t source_gpu_runtime_return_pending(void) {
    return psx::source_gpu::on() ? s_model.service.clock.return_pending : 0;
}

void source_gpu_runtime_finish_return(uint64_t cycle) {
    using namespace psx::source_gpu;
    if (!on()) return;
    SourceServiceClock& clk = s_model.service.clock;
    service(cycle, 4);
    clk.raster_deadline = clk.service_cycle + std::min<uint64_t>(kSlice, cycles_to_edge(s_model.service.raster));
    service(cycle, 2);
    clk.new_frame = 0;
    clk.return_pending = 0;
    clk.frame_returns += 1;
}

void source_gpu_runtime_latch_bltz(uint32_t pc, int taken) { s_model.bltz = {1, pc, taken != 0 ? 1u : 0u}; }

int source_gpu_runtime_take_bltz(uint32_t pc, int* taken) {
    psx::source_gpu::BltzLatch& l = s_model.bltz;
    // A latch for another pc is not reported and stays valid; a match is used up, so asking again
    // gives 0 until the next latch.
    if (!l.valid || l.pc != pc) return 0;
    if (taken) *taken = static_cast<int>(l.taken);
    l.valid = 0;
    return 1;
}

void source_gpu_runtime_copy(void* a, void* b) {
    if (a) std::memcpy(a, &s_model.service, sizeof s_model.service);
    if (b) std::memcpy(b, &s_model.cmd, sizeof s_model.cmd);
}

void source_gpu_runtime_copy_return(void* a, void* b) {
    if (a) std::memcpy(a, &s_model.return_service, sizeof s_model.return_service);
    if (b) std::memcpy(b, &s_model.return_cmd, sizeof s_model.return_cmd);
}

uint32_t source_gpu_service_queue_empty(void) { return s_model.cmd.queued == 0; }

int source_gpu_service_to(uint64_t t) {
    if (!psx::source_gpu::on()) return 0;
    return psx::source_gpu::service_to(t);
}

int source_gpu_service_perturb(const char* what) {
    if (!what || !*what || !psx::source_gpu::on()) return 0;
    SourceServiceClock& clk = s_model.service.clock;
    int32_t& budget = s_model.cmd.budget;
    if (std::strcmp(what, "service_cycle") == 0) {
        clk.service_cycle += 1;
    } else if (std::strcmp(what, "service_frame_returns") == 0) {
        clk.frame_returns += 1;
    } else if (std::strcmp(what, "service_budget") == 0) {
        if (budget == INT32_MAX) return 0;
        budget += 1;
    } else if (std::strcmp(what, "service_budget_debt") == 0) {
        // Refuses a step that would overflow: a budget of exactly INT32_MIN + 1000000 still passes
        // and ends at INT32_MIN.
        if (budget < INT32_MIN + 1000000) return 0;
        budget -= 1000000;
    } else {
        return 0;
    }
    return 1;
}

} // extern "C"
