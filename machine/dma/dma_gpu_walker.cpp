/*
 * Walks a GPU linked list in guest cycles, reading each node from memory and passing its words to
 * the GPU port. The walker functions touch only their struct and a callback table, and gpu_ll_ops
 * ties them to the bus, the port and channel 2. ll_start arms g_dma.walker; ll_hold_cpu then moves
 * guest time forward until the walk stops, while ll_run_to_end drives it with the clock standing
 * still. A walk finishes through ll_end and gpu_ll_complete, or is dropped by ll_record_cancel.
 * Statistics gather in s_walk beside it.
 */
#include "machine/dma/dma_gpu_walker.h"

#include <chrono>
#include <cstring>

#include "machine/clock/guest_clock.h"
#include "machine/clock/lockstep.h"
#include "machine/clock/store_gate.h"
#include "machine/dma/dma.h"
#include "machine/dma/dma_internal.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/debug.h"
#include "machine/seams/devices.h"
#include "machine/seams/frontend.h"

namespace psx::dma {
namespace {

// What the linked-list walks and CPU holds add up to.
struct WalkerStats {
    DmaGpuOtStats ot = {};
    DmaGpuHoldTotals hold = {};
    DmaGpuHoldRecord hold_ring[DMA_GPU_HOLD_RING_SIZE] = {};
    uint64_t walk_start_cycle = 0;
    uint64_t chcr2_reads_since_start = 0;
};
WalkerStats s_walk;

// A list this long is taken as runaway: the hold gives up and lets time walk it.
constexpr uint32_t kHoldHeaderLimit = 0x80000u;

uint64_t wall_us() {
    using namespace std::chrono;
    return (uint64_t)duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Saturates, so a 64-bit duration of 0x100000001 is stored as 0xFFFFFFFF and not as 1.
uint32_t cap32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)v; }

// Reads the walker's counters, so it has to run before the walker is cleared or restarted.
void note_last_and_max() {
    const uint64_t cycles = psx_get_cycle_count() - s_walk.walk_start_cycle;
    s_walk.ot.last_nodes = g_dma.walker.headers;
    s_walk.ot.last_steps = g_dma.walker.steps;
    s_walk.ot.last_cycles = cycles;
    if (g_dma.walker.headers > s_walk.ot.max_nodes) s_walk.ot.max_nodes = g_dma.walker.headers;
    if (g_dma.walker.steps > s_walk.ot.max_steps) s_walk.ot.max_steps = g_dma.walker.steps;
    if (cycles > s_walk.ot.max_cycles) s_walk.ot.max_cycles = cycles;
}

// True while time passing can move the walk on. In phase 3 a full GPU queue counts as blocked,
// since that phase sends words.
bool ll_can_run() {
    return g_dma.walker.active && (g_dma.ch[kGpu].chcr & kChcrStart) && dpcr_enabled(kGpu) &&
           g_dma.walker.headers < kHoldHeaderLimit && !(g_dma.walker.phase == 3 && !g_ports.gpu.queue_has_space());
}

} // namespace

// Only the state of the current walk is cleared; the accumulated totals and the hold ring survive.
void ll_reset() {
    std::memset(&g_dma.walker, 0, sizeof g_dma.walker);
    s_walk.walk_start_cycle = 0;
    s_walk.chcr2_reads_since_start = 0;
}

void ll_start() {
    // A start request during a walk is only counted; the list under way continues undisturbed.
    if (g_dma.walker.active) {
        ++s_walk.ot.start_requests_while_running;
        return;
    }
    // Resolved once up front so that the prepass and the walker begin at the same address.
    const uint32_t address = psx_mod_gpu_dma_resolve_address(g_dma.ch[kGpu].madr);
    g_ports.gpu.ws_begin_linked_list();
    g_ports.gpu.ws_prepass_linked_list(address);
    dma_gpu_ll_start(&g_dma.walker, address, 0x40000u);
    psx::machine_debug_seams.gpu_timeline_note(4, address, 0);
    psx::machine_debug_seams.event_ring_record_aux(8, kGpu, g_dma.ch[kGpu].chcr);
    ++s_walk.ot.lists_started;
    s_walk.ot.last_start_pc = g_dma.start_pc[kGpu];
    s_walk.walk_start_cycle = psx_get_cycle_count();
    s_walk.chcr2_reads_since_start = 0;
}

// Guest time is frozen for the render transaction, so the walk cannot wait for it.
void ll_run_to_end() {
    g_dma_exec_depth++;
    // The gate follows the depth, so when executions nest, the inner exit leaves it set for the
    // outer one.
    psx_store_gate_set(PSX_STORE_GATE_DMA, g_dma_exec_depth != 0);
    // The header limit ends a list that loops back on itself. Each pass spends 0x10000 cycles on
    // the walker's countdown alone; a loop of empty nodes costs one cycle per header, so it is
    // given up after eight passes.
    while (g_dma.walker.active && g_dma.walker.headers < kHoldHeaderLimit)
        dma_gpu_ll_advance(&g_dma.walker, 0x10000u, &gpu_ll_ops, nullptr);
    g_dma_exec_depth--;
    psx_store_gate_set(PSX_STORE_GATE_DMA, g_dma_exec_depth != 0);
}

void ll_hold_cpu() {
    // The loop below advances the clock and services devices itself, so it must not start inside
    // device service, during a lockstep replay or while guest time is frozen.
    if (psx_in_device_service || psx_lockstep_replay_active() || g_psx_guest_time_frozen) return;
    const uint64_t t0 = wall_us();
    const uint64_t c0 = psx_get_cycle_count();
    const uint32_t steps0 = g_dma.walker.steps;
    uint32_t passes = 0;
    while (ll_can_run()) {
        const uint32_t before = g_dma.walker.steps;
        // Advancing exactly to the walker's next event lets each service pass take the step that
        // is due.
        const uint32_t step = dma_gpu_ll_cycles_to_event(&g_dma.walker);
        psx_advance_cycles(step);
        psx_devices_service_to_now();
        ++passes;
        // If servicing took no step, repeating would advance time without end, so the hold gives
        // up.
        if (g_dma.walker.active && g_dma.walker.steps == before) break;
    }
    const uint64_t us = wall_us() - t0;
    const uint64_t cycles = psx_get_cycle_count() - c0;
    // The step counter restarts at 0 if the walker was cleared or started anew during the hold.
    // Going from 900 to 940 gives 40 steps, and going from 900 to 25 gives 25.
    const uint32_t steps = g_dma.walker.steps >= steps0 ? g_dma.walker.steps - steps0 : g_dma.walker.steps;
    const bool in_exc = psx_get_in_exception() != 0;
    DmaGpuHoldRecord& r = s_walk.hold_ring[s_walk.hold.holds & (DMA_GPU_HOLD_RING_SIZE - 1)];
    r = {};
    r.seq = s_walk.hold.holds;
    r.start_cycle = c0;
    r.cycles = cap32(cycles);
    r.steps = steps;
    r.passes = passes;
    r.wall_us = cap32(us);
    r.frame = (uint32_t)s_frame_count;
    r.last_store_pc = g_debug_last_store_pc;
    r.madr2_after = g_dma.ch[kGpu].madr;
    r.in_exception = in_exc ? 1 : 0;
    r.walker_active = g_dma.walker.active;
    ++s_walk.hold.holds;
    s_walk.hold.cycles += cycles;
    s_walk.hold.wall_us += us;
    s_walk.hold.steps += steps;
    s_walk.hold.passes += passes;
    if (in_exc) {
        ++s_walk.hold.exception_holds;
        s_walk.hold.exception_cycles += cycles;
        s_walk.hold.exception_us += us;
    }
}

// Everything is recorded before dma_gpu_ll_cancel zeroes the walker; moving that call up would log
// zeros.
void ll_record_cancel() {
    note_last_and_max();
    DmaGpuCancelRecord& c = s_walk.ot.cancels[s_walk.ot.cancel_count & 7];
    c.last_store_pc = g_debug_last_store_pc;
    c.chcr2 = g_dma.ch[kGpu].chcr;
    c.headers = g_dma.walker.headers;
    c.steps = g_dma.walker.steps;
    c.cycles = cap32(psx_get_cycle_count() - s_walk.walk_start_cycle);
    c.chcr2_reads = cap32(s_walk.chcr2_reads_since_start);
    ++s_walk.ot.cancel_count;
    ++s_walk.ot.lists_cancelled;
    g_ports.gpu.ws_end_linked_list();
    dma_gpu_ll_cancel(&g_dma.walker);
}

void ll_note_chcr2_read() {
    ++s_walk.ot.chcr2_reads;
    if (g_dma.walker.active) ++s_walk.ot.chcr2_reads_while_running;
    ++s_walk.chcr2_reads_since_start;
}

} // namespace psx::dma

using namespace psx::dma;

extern "C" {

// The countdown of 1 puts the first header read one cycle after the start, not inside the starting
// call.
void dma_gpu_ll_start(DmaGpuLlWalker* w, uint32_t address, uint32_t budget) {
    std::memset(w, 0, sizeof *w);
    w->active = 1;
    w->phase = 1;
    w->start = w->current = address;
    w->countdown = 1;
    w->budget = budget;
    w->rank = -1;
}

void dma_gpu_ll_cancel(DmaGpuLlWalker* w) { std::memset(w, 0, sizeof *w); }

// Returns at least 1 for an active walker, so a caller that advances by the result always makes
// progress.
uint32_t dma_gpu_ll_cycles_to_event(const DmaGpuLlWalker* w) {
    if (!w->active) return 0xFFFFFFFFu;
    return w->countdown > 1 ? w->countdown : 1;
}

namespace {

// The walker is marked idle before the callback runs, while current, headers and steps are kept
// because gpu_ll_complete reads them.
void ll_end(DmaGpuLlWalker* w, const GpuLlOps* ops, void* ctx) {
    const int error = w->error;
    w->active = 0;
    w->phase = 0;
    w->countdown = 0;
    if (ops->complete) ops->complete(ctx, error);
}

uint32_t resolve(const GpuLlOps* ops, void* ctx, uint32_t a) {
    return ops->resolve_address ? ops->resolve_address(ctx, a) : a;
}

// One step; returns its cost in cycles (0: the next step follows in the same cycle).
uint32_t ll_step(DmaGpuLlWalker* w, const GpuLlOps* ops, void* ctx) {
    switch (w->phase) {
        case 1: {
            w->current = resolve(ops, ctx, w->current);
            const uint32_t header = ops->read_word(ctx, w->current);
            if (ops->observe_header) ops->observe_header(ctx, w->current, header);
            // The top 8 bits give the word count and the low 24 the next node: 0x04001000 means
            // four words, then the node at 0x001000.
            w->count = header >> 24;
            w->index = 0;
            w->next = header & 0xFFFFFFu;
            w->headers++;
            w->steps++;
            // A node with words goes on to phase 2 in the same cycle. An empty one is finished
            // here at a cost of one cycle.
            if (w->count) {
                w->phase = 2;
                return 0;
            }
            w->rank++;
            w->emit = ops->begin_node ? (ops->begin_node(ctx, w->current, 0) != 0) : 1;
            // Tested before the link is resolved, so the end marker is never followed as an
            // address.
            if (w->next == DMA_GPU_LL_END) {
                ll_end(w, ops, ctx);
                return 0;
            }
            w->current = resolve(ops, ctx, w->next);
            return 1;
        }
        case 2:
            w->emit = ops->begin_node ? (ops->begin_node(ctx, w->current, w->count) != 0) : 1;
            w->phase = 3;
            return 1;
        case 3: {
            // The data follows the header word: index 0 is at current + 4 and index 2 at current +
            // 12.
            const uint32_t a = resolve(ops, ctx, w->current + 4u * w->index + 4u);
            // A node refused by begin_node has its words neither read nor sent, yet they take the
            // same time and steps.
            if (w->emit) {
                const uint32_t word = ops->read_word(ctx, a);
                if (ops->emit_word) ops->emit_word(ctx, a, word);
            }
            w->index++;
            w->steps++;
            // A node of four words thus lasts five cycles from its header to the next: one for
            // header and begin together, then one per word.
            if (w->index >= w->count) {
                if (w->next == DMA_GPU_LL_END) {
                    ll_end(w, ops, ctx);
                    return 0;
                }
                w->phase = 1;
                w->current = resolve(ops, ctx, w->next);
            }
            return 1;
        }
        default:
            // A phase outside 1 to 3 ends the walk and reports an error to the callback.
            w->error = 1;
            ll_end(w, ops, ctx);
            return 0;
    }
}

} // namespace

// Spends the given cycles on as many steps as they cover. With a countdown of 3, an advance of 2
// only lowers it to 1, while an advance of 10 runs the due step and carries 7 cycles on to the
// following ones.
void dma_gpu_ll_advance(DmaGpuLlWalker* w, uint32_t cycles, const GpuLlOps* ops, void* ctx) {
    if (!ops || !cycles || !w->active || !ops->read_word) return;
    while (w->active) {
        if (w->countdown > cycles) {
            w->countdown -= cycles;
            return;
        }
        cycles -= w->countdown;
        w->countdown = 0;
        // Zero-cost steps (header into begin) chain inside the same cycle.
        uint32_t cost;
        do {
            cost = ll_step(w, ops, ctx);
        } while (w->active && cost == 0);
        if (!w->active) return;
        // Cost is nonzero whenever the walker is still active here, so each turn of the outer loop
        // uses up time.
        w->countdown = cost;
        if (!cycles) return;
    }
}

uint32_t gpu_ll_resolve_address(void*, uint32_t addr) { return psx_mod_gpu_dma_resolve_address(addr); }
uint32_t gpu_ll_read_word(void*, uint32_t addr) { return psx_read_word(addr); }
void gpu_ll_observe_header(void*, uint32_t addr, uint32_t header) {
    g_ports.gpu.ws_validate_linked_list_header(addr, header);
}
int gpu_ll_begin_node(void*, uint32_t addr, uint32_t words) {
    g_ports.gpu.ws_validate_linked_list_node(addr, words);
    g_ports.gpu.set_gp0_linked_list_node(addr, words);
    // Accepts each node, so this controller's walks always send the words.
    return 1;
}
void gpu_ll_emit_word(void*, uint32_t addr, uint32_t word) {
    // The port is told the word's address before it receives the word itself.
    g_ports.gpu.set_gp0_source(addr);
    g_ports.gpu.write_gp0(word);
}
void gpu_ll_complete(void*, int error) {
    ++s_walk.ot.lists_completed;
    note_last_and_max();
    psx::machine_debug_seams.gpu_timeline_note(5, g_dma.walker.headers, g_dma.walker.steps);
    // A normal end leaves the end marker in MADR; an error leaves the node address where the walk
    // stopped. This is set before complete_transfer, which therefore runs with the final value.
    g_dma.ch[kGpu].madr = error ? g_dma.walker.current : DMA_GPU_LL_END;
    g_ports.gpu.ws_end_linked_list();
    complete_transfer(kGpu);
}

// Entries are positional and must keep the member order of GpuLlOps.
const GpuLlOps gpu_ll_ops = {gpu_ll_resolve_address, gpu_ll_read_word, gpu_ll_observe_header,
                             gpu_ll_begin_node,      gpu_ll_emit_word, gpu_ll_complete};

const DmaGpuHoldRecord* dma_debug_get_gpu_hold(DmaGpuHoldTotals* out) {
    if (out) *out = s_walk.hold;
    return s_walk.hold_ring;
}

void dma_debug_get_gpu_ot_stats(DmaGpuOtStats* out) {
    if (!out) return;
    *out = s_walk.ot;
    // Filled from the live walker, since the stored statistics never update this field.
    out->walker_active = g_dma.walker.active;
}

} // extern "C"
