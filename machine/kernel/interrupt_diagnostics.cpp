/*
 * Keeps the per-delivery interrupt records and running totals, and hands them to debugging and
 * comparison code. open_record claims the next ring slot and snapshots the interrupt state;
 * close_record must later get that same pointer, fills in the exit side and charges the elapsed
 * cycles to the sources. The remaining functions leave these counters and records unchanged: they
 * copy them out, fold timing state into a hash, or search the ring backwards for the latest VBlank
 * delivery. There is no locking here around the shared globals.
 */
#include "machine/kernel/interrupt_check_internal.h"

#include <cstdio>
#include <cstring>

#include "machine/clock/guest_clock.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/memory/bus_context.h"
#include "machine/seams/frontend.h"

extern "C" {
uint64_t g_nestgate_depth = 0;
uint64_t g_nestgate_rfepend = 0;
uint64_t g_nestgate_escreason = 0;
uint64_t g_nestgate_iec = 0;
uint64_t g_exc_cycles_total = 0;
uint64_t g_exc_exits_total = 0;
uint64_t g_exc_src_deliveries[12];
uint64_t g_exc_src_cycles[12];
IrqContextRecord g_irqctx_ring[PSX_IRQCTX_RING_SIZE];
uint64_t g_irqctx_seq = 0;
}

using psx::irq::g_check;
using psx::irq::g_diag;

namespace psx::irq {

// The sequence number doubles as the count of records opened, so slot = seq % 4096 and record 4096
// overwrites record 0. Fields not set here, such as epc, resume_pc and r29_entry, are left zero.
IrqContextRecord* open_record(const CPUState* cpu, uint32_t pending, uint32_t title_word) {
    IrqContextRecord* rec = &g_irqctx_ring[g_irqctx_seq % PSX_IRQCTX_RING_SIZE];
    // A reused slot still holds an older delivery. Without the wipe, a record whose handler has
    // not finished would show that delivery's exit values; with it, they read zero.
    std::memset(rec, 0, sizeof *rec);
    rec->seq = g_irqctx_seq;
    rec->entry_cycle = psx_get_cycle_count();
    rec->frame = (uint32_t)s_frame_count;
    rec->i_stat = i_stat;
    rec->i_mask = i_mask;
    rec->sr = cpu->cop0[PSX_COP0_SR];
    rec->title_word = title_word;
    // The channel number counts only while a DMA is executing, hence the depth test in front of
    // it.
    rec->cdrom_dma_active = (g_dma_exec_depth && g_dma_cur_ch == 3) ? 1 : 0;
    rec->vblank = pending & 1u;
    rec->dma_depth = g_dma_exec_depth;
    ++g_irqctx_seq;
    return rec;
}

// Pairs r2, r3 and r31 as the handler left them with the saved copies in regs, so a reader can see
// which ones changed. The duration comes from the entry_cycle argument, not from rec->entry_cycle.
void close_record(IrqContextRecord* rec, const CPUState* cpu, const uint32_t regs[32], uint64_t entry_cycle,
                  uint32_t reason, bool same_thread, bool restored, uint32_t pending) {
    const uint64_t exit_cycle = psx_get_cycle_count();
    rec->exit_pc = cpu->pc;
    rec->exit_reason = reason;
    rec->same_thread = same_thread;
    rec->restored = restored;
    rec->r2_exit = cpu->gpr[2];
    rec->r2_saved = regs[2];
    rec->r3_exit = cpu->gpr[3];
    rec->r3_saved = regs[3];
    rec->r31_exit = cpu->gpr[31];
    rec->r31_saved = regs[31];
    rec->exit_cycle = exit_cycle;
    const uint64_t cycles = exit_cycle - entry_cycle;
    g_exc_cycles_total += cycles;
    ++g_exc_exits_total;
    bool any_source = false;
    for (int line = 0; line <= 10; ++line) {
        if (pending & (1u << line)) {
            ++g_exc_src_deliveries[line];
            g_exc_src_cycles[line] += cycles;
            any_source = true;
        }
    }
    // Slot 11 is not a line: it collects deliveries with none of bits 0 to 10 set, so each exit
    // lands in at least one slot.
    if (!any_source) {
        ++g_exc_src_deliveries[11];
        g_exc_src_cycles[11] += cycles;
    }
}

} // namespace psx::irq

extern "C" {

uint64_t psx_interrupt_total_checks(void) { return g_diag.total_checks; }
uint32_t psx_interrupt_fast_maintenance(void) { return g_diag.fast_maintenance; }
uint32_t psx_interrupt_last_outcome(void) { return g_check.last_outcome; }

// Each out pointer may be null, and a null one is skipped, so a caller can ask for just the values
// it wants.
void psx_get_freeze_diag(uint64_t* total_checks, uint32_t* checks_since_vblank, int* in_exception,
                         uint64_t* cooldown_left, uint64_t* exceptions_entered, uint64_t* nested_refusals) {
    if (total_checks) *total_checks = g_diag.total_checks;
    if (checks_since_vblank) *checks_since_vblank = psx::frame_clock_checks_since_vblank();
    if (in_exception) *in_exception = psx::g_guest_exception.in_exception;
    if (cooldown_left) {
        // A deadline of 5000 at cycle 4200 gives 800 left. The comparison comes first because an
        // unsigned subtraction past the deadline would wrap to a huge number.
        uint64_t now = psx_get_cycle_count();
        *cooldown_left = g_check.cooldown && now < g_check.cooldown ? g_check.cooldown - now : 0;
    }
    if (exceptions_entered) *exceptions_entered = g_diag.exceptions_entered;
    if (nested_refusals) *nested_refusals = g_diag.nested_refusals;
}

void psx_interrupt_delivery_diag(uint64_t* deferred, uint64_t* yes, uint64_t* none_pending, uint64_t* sr_masked,
                                 uint64_t* cooldown, uint64_t* nested) {
    if (deferred) *deferred = g_diag.need.deferred;
    if (yes) *yes = g_diag.need.yes;
    if (none_pending) *none_pending = g_diag.need.none_pending;
    if (sr_masked) *sr_masked = g_diag.need.sr_masked;
    if (cooldown) *cooldown = g_diag.need.cooldown;
    if (nested) *nested = g_diag.need.nested;
}

void psx_interrupt_check_path_diag(uint64_t* calls, uint64_t* masked, uint64_t* idle, uint64_t* total_checks,
                                   uint64_t* delivery_part, uint64_t* delivered) {
    if (calls) *calls = g_diag.path.calls;
    if (masked) *masked = g_diag.path.masked;
    if (idle) *idle = g_diag.path.idle;
    if (total_checks) *total_checks = g_diag.total_checks;
    if (delivery_part) *delivery_part = g_diag.path.delivery_part;
    if (delivered) *delivered = g_irq_deliver_count;
}

void interrupts_cosim_dump(uint32_t* cycles_since_vblank, int* in_exception) {
    if (cycles_since_vblank) *cycles_since_vblank = interrupts_cycles_since_vblank();
    if (in_exception) *in_exception = psx::g_guest_exception.in_exception;
}

// Continues from the caller's h, so hashes of several components can be chained. The order and
// byte widths of the mix calls are part of the result: two runs compare equal only if both use the
// same ones.
uint64_t interrupts_cosim_hash(uint64_t h) {
    constexpr uint64_t kPrime = 0x100000001B3ull;
    auto mix = [&](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            // Bytes are taken by shifting, lowest first, so the hash does not depend on the host's
            // byte order.
            h ^= (v >> (8 * i)) & 0xFFu;
            h *= kPrime;
        }
    };
    mix(interrupts_cycles_since_vblank(), 4);
    mix(interrupts_sio_change_cycle(), 8);
    mix(psx::g_guest_exception.in_exception ? 1 : 0, 1);
    return h;
}

void interrupts_log_last_vblank_irqctx(const char* label) {
    if (g_irqctx_seq == 0) return;
    // Only slots that hold a record are visited. After 10 records the scan covers 9 down to 0;
    // after 5000 it covers 4999 down to 904, as the older ones have been overwritten.
    uint64_t scan = g_irqctx_seq < PSX_IRQCTX_RING_SIZE ? g_irqctx_seq : PSX_IRQCTX_RING_SIZE;
    for (uint64_t i = 0; i < scan; ++i) {
        const IrqContextRecord& r = g_irqctx_ring[(g_irqctx_seq - 1 - i) % PSX_IRQCTX_RING_SIZE];
        if (!r.vblank) continue;
        // Columns v0 and v1 are registers r2 and r3. If the record found has not been closed yet,
        // its exit columns print as zero.
        std::fprintf(stderr,
                     "vavadadiz: rb irqctx %s vb seq=%llu cyc=%llu restored=%u same_thr=%u reason=%u exit_pc=%08x "
                     "epc=%08x v0_exit=%08x v0_saved=%08x v1_exit=%08x v1_saved=%08x\n",
                     label ? label : "?", (unsigned long long)r.seq, (unsigned long long)r.entry_cycle, r.restored,
                     r.same_thread, r.exit_reason, r.exit_pc, r.epc, r.r2_exit, r.r2_saved, r.r3_exit, r.r3_saved);
        return;
    }
}

} // extern "C"
