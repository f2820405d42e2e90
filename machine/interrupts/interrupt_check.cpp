/*
 * Holds the interrupt status and mask words, derives the Cause pending bit from them, and leaves a
 * running exception handler by longjmp. The state is plain globals without locking.
 * exception_jmpbuf must have been filled by a setjmp whose frame is still live before
 * psx_exception_longjmp runs.
 */
#include "machine/interrupts/interrupt_check.h"

#include "codegen/loader/shadow_diff.h"
#include "debug/debug_hooks.h"

namespace {
uint32_t* s_cause = nullptr;
bool s_in_exception = false;
int32_t s_nest_depth = 0;
bool s_changethread_noted = false;
uint32_t s_compiled_resume_pc = 0;
int32_t s_host_call_depth = 0;
}  // namespace

namespace psx {
void interrupts_set_exception_state(bool in_exception, int32_t nest_depth) {
    s_in_exception = in_exception;
    s_nest_depth = nest_depth;
}
}  // namespace psx

extern "C" {

uint32_t i_stat = 0;
uint32_t i_mask = 0;
jmp_buf exception_jmpbuf;
uint64_t g_exc_setjmp_epoch = 0;
PsxFiber* g_exception_owner_fiber = nullptr;
int32_t g_pending_exception_longjmp = 0;
int32_t g_rfe_escape_pending = 0;
uint32_t g_exc_escape_reason = 0;

void psx_irq_set_cause_ptr(uint32_t* cause) { s_cause = cause; }

// Recomputes the bit from current levels, so it must run again after i_stat or i_mask changes.
// With i_stat 0x5, mask 0x4 sets 0x400 and mask 0x2 clears it; other Cause bits stay untouched.
void psx_irq_refresh_cause_ip2(void) {
    if (!s_cause) return;
    if (i_stat & i_mask & 0x7FFu)
        *s_cause |= 0x400u;
    else
        *s_cause &= ~0x400u;
}

void psx_irq_arm_compiled_resume_pc(uint32_t pc) { s_compiled_resume_pc = pc; }
uint32_t psx_compiled_irq_resume_pc(void) { return s_compiled_resume_pc; }

void psx_check_interrupts_dispatch_entry(CPUState*, uint32_t) {}

void psx_note_changethread_in_handler_switch(void) { s_changethread_noted = true; }
int psx_get_in_exception(void) { return s_in_exception; }
int32_t psx_exception_nest_depth(void) { return s_nest_depth; }
uint64_t psx_exception_setjmp_epoch(void) { return g_exc_setjmp_epoch; }

void psx_exception_longjmp(void) {
    debug_server_log_restore_event(2, 0, 1);
    overlay_loader_shadow_escape_fixup(g_exc_setjmp_epoch);
    PsxFiber* owner = g_exception_owner_fiber;
    // A longjmp is valid only on the stack that called setjmp, so another fiber hands over to the
    // owner; with no owner recorded, the jump happens right here.
    if (owner && psx_fiber_current() != owner) {
        // The owner fiber performs the jump when it resumes.
        g_pending_exception_longjmp = 1;
        psx_fiber_switch(owner);
    }
    longjmp(exception_jmpbuf, 1);
}

void psx_snapshot_host_call_begin(void) { ++s_host_call_depth; }
void psx_snapshot_host_call_end(void) {
    // Stops at zero, so an end arriving after a reset cannot drive the depth negative.
    if (s_host_call_depth > 0) --s_host_call_depth;
}
void psx_snapshot_host_call_reset(void) { s_host_call_depth = 0; }
void psx_snapshot_host_call_restore(int32_t depth) { s_host_call_depth = depth; }
int32_t psx_snapshot_host_call_depth(void) { return s_host_call_depth; }

}  // extern "C"
