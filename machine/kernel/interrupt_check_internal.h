// State shared by the interrupt check's own files (not exported).
#pragma once

#include <cstdint>

#include "machine/kernel/interrupt_check.h"

namespace psx::irq {

// The check's working state.
struct CheckState {
    // The branch-delay frame of a check taken in a delay slot.
    uint32_t ds_pc, ds_target, ds_bits;
    // No delivery before this cycle (0: none).
    uint64_t cooldown;
    // A thread switch a handler made, carried out at the next check outside it.
    uint32_t defer_pending, defer_target, defer_source;
    // ChangeThread ran inside the running handler.
    bool changethread_noted;
    uint32_t last_istat_seen;
    uint16_t last_outcome;
};

// What the check counts for the debug server.
struct CheckDiagnostics {
    uint64_t total_checks;
    uint32_t fast_maintenance;
    uint64_t exceptions_entered;
    uint64_t nested_refusals;
    struct {
        uint64_t deferred, yes, none_pending, sr_masked, cooldown, nested;
    } need;
    struct {
        uint64_t calls, masked, idle, delivery_part;
    } path;
};

extern CheckState g_check;
extern CheckDiagnostics g_diag;

// The delivery record of the IRQ context ring: opened at entry, closed at exit with the
// handler's outcome and the per-source totals.
IrqContextRecord* open_record(const CPUState* cpu, uint32_t pending, uint32_t title_word);
void close_record(IrqContextRecord* rec, const CPUState* cpu, const uint32_t regs[32], uint64_t entry_cycle,
                  uint32_t reason, bool same_thread, bool restored, uint32_t pending);

} // namespace psx::irq
