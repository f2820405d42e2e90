/*
 * Remembers where and when interrupts were last checked, judges whether a snapshot may be taken at
 * a PC, and finds the distance to the next enabled interrupt. The latches are split between
 * exported globals and the private s_latch, so arming and clearing have to update both. The
 * host-call depth kept here vetoes snapshots while it is nonzero.
 */
#include "machine/kernel/interrupt_latches.h"

#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_traps.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/dma/dma.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/interrupts/root_counters.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/seams/devices.h"
#include "machine/seams/mods.h"

namespace {
// All ones rather than 0, since 0 can be a real cycle count.
constexpr uint64_t kNoCheckCycle = ~0ull;
// The resume-PC latches and the host-call depth.
struct LatchState {
    uint32_t compiled_resume_pc = 0;
    int32_t host_call_depth = 0;
};
LatchState s_latch;
} // namespace

namespace psx {
void irq_latch_set_compiled_resume_pc(uint32_t pc) { s_latch.compiled_resume_pc = pc; }
void irq_latch_set_last_check_pc(uint32_t pc) { g_psx_irq_last_check_pc = pc; }
// Stores PC and cycle together so that the pair describes one check; the two setters above change
// a PC alone and do not validate it.
void irq_latch_record_check(uint32_t pc, uint64_t cycle) {
    g_psx_irq_last_check_pc = pc;
    g_psx_irq_last_check_cycle = cycle;
}
} // namespace psx

extern "C" {

uint32_t g_psx_irq_last_check_pc = 0;
uint64_t g_psx_irq_last_check_cycle = kNoCheckCycle;

void psx_irq_arm_compiled_resume_pc(uint32_t pc) {
    // Instructions are word-aligned, so a PC such as 0x80010002 is ignored and the earlier latches
    // stay. The check cycle is left alone too: arming does not count as a check.
    if (!pc || (pc & 3)) return;
    g_psx_irq_last_check_pc = pc;
    s_latch.compiled_resume_pc = pc;
}

void psx_irq_clear_resume_latches(void) {
    g_psx_irq_last_check_pc = 0;
    s_latch.compiled_resume_pc = 0;
    g_psx_irq_last_check_cycle = kNoCheckCycle;
}

uint32_t psx_compiled_irq_resume_pc(void) { return s_latch.compiled_resume_pc; }
uint32_t psx_last_irq_check_pc(void) { return g_psx_irq_last_check_pc; }
uint64_t psx_last_irq_check_cycle(void) { return g_psx_irq_last_check_cycle; }

int psx_interrupts_checked_at_current_cycle(uint32_t pc) { return psx_interrupts_checked_here_now(pc); }

int psx_irq_resume_context_snapshot_safe_at(uint32_t pc) {
    if (s_latch.host_call_depth != 0 || psx::machine_mods_seams.psx_mod_function_entry_active()) return 0;
    uint32_t site = g_cosim_dirty_pump_site;
    // With no pump site active, the answer is yes for any pc, even 0; the conditions below apply
    // only inside a pump site.
    if (site == 0) return 1;
    // Nesting the interpreter opened for its own calls is no nesting a resume would lose.
    const int32_t nested = g_psx_dispatch_depth - g_interp_call_nesting;
    // One open dispatch level is accepted. Depth 3 with 2 levels from the interpreter leaves 1 and
    // passes; depth 3 with 1 leaves 2 and is refused.
    if (psx_get_in_exception() || g_call_unit_depth || nested > 1) return 0;
    if (!pc || (pc & 3)) return 0;
    // The mask drops the segment bits, so 0x80010000 and 0xA0010000 count as the same address.
    // Sites above 6 fall through to the refusal.
    if (g_dirty_safe_resume_pc && (g_dirty_safe_resume_pc & 0x1FFFFFFFu) == (pc & 0x1FFFFFFFu) && site <= 6)
        return site != 5; // site 5 publishes before the interpreted state is settled
    return 0;
}

int psx_irq_resume_context_snapshot_safe(void) {
    return psx_irq_resume_context_snapshot_safe_at(g_dirty_safe_resume_pc);
}

uint32_t psx_irq_resume_context_snapshot_pc(void) { return g_dirty_safe_resume_pc; }
uint32_t psx_irq_resume_context_snapshot_site(void) { return g_cosim_dirty_pump_site; }

void psx_snapshot_host_call_begin(void) { ++s_latch.host_call_depth; }
void psx_snapshot_host_call_end(void) {
    // Stopping at zero matters because a negative depth would also count as nonzero and block
    // snapshots.
    if (s_latch.host_call_depth > 0) --s_latch.host_call_depth;
}
void psx_snapshot_host_call_reset(void) { s_latch.host_call_depth = 0; }
void psx_snapshot_host_call_restore(int32_t depth) { s_latch.host_call_depth = depth; }
int32_t psx_snapshot_host_call_depth(void) { return s_latch.host_call_depth; }

// Takes the minimum over all sources. VBlank in 9000 cycles and a timer in 1200, with nothing
// sooner, gives 1200. VBlank is asked only when its mask bit is set; the others receive the mask
// and apply it themselves.
uint32_t cycles_to_next_event(void) {
    uint32_t mask = i_mask;
    uint32_t d = 0xFFFFFFFFu;
    // The frame clock knows the next edge under every field and raster profile.
    if (mask & 1u) d = interrupts_cycles_to_vblank();
    uint32_t t = timers_cycles_to_irq(mask);
    if (t < d) d = t;
    t = psx::machine_devices_seams.cdrom_cycles_to_irq(mask);
    if (t < d) d = t;
    t = dma_cycles_to_irq(mask);
    if (t < d) d = t;
    t = psx::machine_devices_seams.sio_cycles_to_irq(mask);
    if (t < d) d = t;
    return d;
}

} // extern "C"
