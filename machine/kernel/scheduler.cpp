/*
 * Schedules the guest's BIOS threads by moving register contexts between CPUState and the TCBs in
 * guest RAM. psx_scheduler_run holds the setjmp point and loops: it restores the current TCB or
 * takes a given resume PC, dispatches guest code and handles what comes back. Code deeper in the
 * stack records a request in g_sched_escape and longjmps to that loop, which is possible only
 * while g_sched_loop_active is set. psx_sched_change_thread chooses between three ways to switch:
 * inside an exception handler, by escape, or with one host fiber per thread.
 */
#include "machine/kernel/scheduler.h"

#include <cstdlib>
#include <cstring>

#include "machine/clock/guest_clock.h"
#include "machine/core/fatal_halt.h"
#include "machine/cpu/dispatch/bios_dispatch.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/kernel_switches.h"
#include "machine/kernel/syscalls.h"
#include "machine/memory/bus.h"
#include "machine/memory/data_shards.h"
#include "machine/memory/le_bytes.h"
#include "machine/seams/codegen.h"
#include "machine/seams/debug.h"
#include "machine/seams/frontend.h"
#include "machine/seams/mods.h"
#include "machine/seams/netplay.h"
#include "machine/seams/savestate.h"

extern "C" {
PsxSchedEscape g_sched_escape;
jmp_buf g_scheduler_jmpbuf;
uint32_t g_pc0_reason = 0;
uint8_t g_sched_loop_active = 0;
uint32_t g_sched_switch_from_tcb = 0;
PsxSchedEscapeEntry g_sched_escape_ring[256];
uint64_t g_sched_escape_seq = 0;
PsxThreadCtxEntry g_thread_ctx_ring[256];
uint64_t g_thread_ctx_ring_seq = 0;
PsxFiber* g_sched_main_fiber = nullptr;
}

namespace {

// Guest addresses of kernel words: 0x108 points to the PCB, whose first word is the current TCB;
// 0x110 and 0x114 hold the TCB table's base and its size in bytes.
constexpr uint32_t kWordPcb = 0x108;
constexpr uint32_t kWordTcbBase = 0x110;
constexpr uint32_t kWordTcbSize = 0x114;

// The run loop's resume state, the host threads and the in-handler ChangeThread record.
struct SchedulerState {
    uint8_t top_level_resume = 0;
    // One-shot flag: set by psx_scheduler_resume_at and consumed by the run loop just before it
    // dispatches the resumed PC.
    uint8_t resume_entry_check = 0;
    uint8_t return_to_lobby = 0;
    int hle_default = 1;
    // Stays -1 until psx_hle_scheduler_enabled is first asked, and is fixed from then on.
    int hle_resolved = -1;
    PsxHostThread host_threads[PSX_HOST_THREAD_CAPACITY] = {};
    PsxChangeThreadInHandlerStats in_handler = {};
};
SchedulerState s_sched;

// Thread events reported to the debug server's thread hook.
enum ThreadEvent : uint32_t {
    kEvSave = 1,
    kEvRestore = 2,
    kEvChangeThread = 3,
    kEvFiberStep = 4,
};

uint32_t frame32() { return (uint32_t)s_frame_count; }

// Saturates instead of wrapping. The in-handler record takes its first-switch details while the
// count is 0, so a wrapped counter would overwrite them.
void bump(uint32_t& counter) {
    if (counter != 0xFFFFFFFFu) ++counter;
}

// The unsigned difference also rejects addresses below the base. With base 0x1000, 0x0FFC gives
// 0xFFFFFFFC, far beyond the table size; inside the table only multiples of PSX_TCB_SIZE pass.
bool tcb_valid_in(uint32_t tcb, uint32_t base, uint32_t size) {
    return base != 0 && size != 0 && (uint32_t)(tcb - base) < size && (tcb - base) % PSX_TCB_SIZE == 0;
}

void escape_ring_add(uint32_t kind, uint32_t current, uint32_t second, uint32_t resume, const CPUState* ctx) {
    // The sequence number keeps counting while its low eight bits pick the slot, so entry 256
    // overwrites entry 0 and seq tells old entries from new ones.
    PsxSchedEscapeEntry& e = g_sched_escape_ring[g_sched_escape_seq & 255];
    e.seq = (uint32_t)g_sched_escape_seq;
    e.frame = frame32();
    e.kind = kind;
    e.current_tcb = current;
    e.second_tcb = second;
    e.resume_pc = resume;
    e.cpu_pc = ctx ? ctx->pc : 0;
    e.ra = ctx ? ctx->gpr[31] : 0;
    e.sp = ctx ? ctx->gpr[29] : 0;
    ++g_sched_escape_seq;
}

void thread_ctx_ring_add(uint8_t op, uint32_t tcb, uint32_t resume, const CPUState* ctx) {
    PsxThreadCtxEntry& e = g_thread_ctx_ring[g_thread_ctx_ring_seq & 255];
    e.seq = (uint32_t)g_thread_ctx_ring_seq;
    e.frame = frame32();
    e.op = op;
    e.tcb = tcb;
    e.resume_pc = resume;
    e.sp = ctx->gpr[29];
    e.ra = ctx->gpr[31];
    e.sr = ctx->cop0[PSX_COP0_SR];
    e.epc = ctx->cop0[PSX_COP0_EPC];
    ++g_thread_ctx_ring_seq;
}

// The jump buffer is usable only while psx_scheduler_run is still on the stack, hence the check.
// The longjmp runs no destructors, so callers must not hold C++ objects that need them.
[[noreturn]] void escape(uint32_t code, uint32_t target, uint32_t resume) {
    if (!g_sched_loop_active) psx_crash_fatalf("scheduler: escape %u outside the run loop", code);
    g_sched_escape = {code, target, resume};
    longjmp(g_scheduler_jmpbuf, 1);
}

// TCB layout used here and in the save: registers from +8, resume PC at +136, HI at +140, LO at
// +144, SR at +148, Cause at +152. Register 26 is skipped because it receives the resume PC.
uint32_t restore_context(CPUState* ctx, uint32_t tcb, const char* site) {
    for (int r = 1; r < 32; ++r) {
        if (r == 26) continue;
        ctx->gpr[r] = ctx->read_word(tcb + 8 + 4 * r);
    }
    ctx->hi = ctx->read_word(tcb + 140);
    ctx->lo = ctx->read_word(tcb + 144);
    uint32_t sr = ctx->read_word(tcb + 148);
    // Pops the mode stack that the save pushed. A live SR of 0x401 is saved as 0x404 and comes
    // back as 0x401. The oldest pair, bits 4 and 5, does not survive the round trip.
    ctx->cop0[PSX_COP0_SR] = (sr & ~0x3Fu) | ((sr >> 2) & 0x0Fu);
    ctx->cop0[PSX_COP0_CAUSE] = ctx->read_word(tcb + 152);
    // The saved Cause shows the interrupt line as it was at save time, so that bit is brought up
    // to date after the load.
    psx_irq_refresh_cause_ip2();
    uint32_t resume = ctx->read_word(tcb + 136);
    if (resume == PSX_EXCEPTION_SENTINEL)
        psx_crash_fatalf("fatal: exception sentinel 0x%08X persisted in TCB 0x%08X resume PC (%s)", resume, tcb, site);
    ctx->gpr[26] = resume;
    ctx->gpr[0] = 0;
    thread_ctx_ring_add(1, tcb, resume, ctx);
    psx::machine_debug_seams.debug_server_log_thread_event(kEvRestore, ctx, tcb, resume, 0);
    return resume;
}

// Works without a CPUState and returns 0 if any step of the lookup fails, which suits its use in a
// trace entry.
uint32_t peek_current_tcb() {
    uint32_t pcb = 0, tcb = 0;
    if (!psx_peek_word(kWordPcb, &pcb) || pcb == 0) return 0;
    if (!psx_peek_word(pcb, &tcb)) return 0;
    return tcb;
}

uint32_t parity_read(void* context, uint32_t addr) { return static_cast<CPUState*>(context)->read_word(addr); }

// A longjmp skips the code that would have unwound these depths, nesting counts and mode flags, so
// they are put back to their idle values here before the loop dispatches again.
void reset_after_escape() {
    psx_snapshot_host_call_reset();
    PsxModEntryContext zero{};
    psx::machine_mods_seams.mod_runtime_function_entry_context_restore(&zero);
    psx::machine_codegen_seams.overlay_loader_shadow_scheduler_escape_fixup();
    g_psx_dispatch_depth = 0;
    g_interp_call_nesting = 0;
    g_psx_call_bail = 0;
    g_precise_mode = 0;
    psx_in_device_service = 0;
    g_call_unit_depth = 0;
    g_idle_note_pass_next = 0;
    psx_cycle_batch_discard();
}

// Inside a handler nothing escapes: the current thread is saved, the PCB is pointed at the target
// and the fallback finishes the call. This needs two valid TCBs, the HLE scheduler and exactly one
// exception level; otherwise the call counts as a refusal and goes straight to the fallback.
int change_thread_in_handler(CPUState* ctx, uint32_t target, uint32_t sr_at_entry) {
    uint32_t current = psx_sched_current_tcb(ctx);
    if (target == current) {
        bump(s_sched.in_handler.same_thread);
        return psx_changethread_fallback(ctx, sr_at_entry);
    }
    if (psx_sched_tcb_valid(ctx, current) && psx_sched_tcb_valid(ctx, target) && psx_hle_scheduler_enabled() &&
        psx_exception_nest_depth() == 1) {
        // The bail comes before the counters and the first guest write, so returning here leaves
        // both threads as they were.
        if (psx::machine_codegen_seams.overlay_loader_shadow_native_thread_switch_bail()) return 1;
        if (s_sched.in_handler.switches == 0) {
            s_sched.in_handler.first_epc = ctx->cop0[PSX_COP0_EPC];
            s_sched.in_handler.first_target = target;
            s_sched.in_handler.first_frame = frame32();
        }
        bump(s_sched.in_handler.switches);
        // Resumes behind the instruction at ctx->pc, so the thread does not repeat the call when
        // it is switched back in.
        psx_save_context_to_tcb(ctx, current, ctx->pc + 4);
        // Both writes must follow the save, which fills the same words. The exception code field
        // is replaced by 8, syscall (0x20 >> 2), and the saved v0 becomes 1, the call's result
        // once the thread resumes.
        ctx->write_word(current + 152, (ctx->cop0[PSX_COP0_CAUSE] & 0xFFFFFF83u) | 0x20u);
        ctx->write_word(current + 8 + 4 * 2, 1);
        psx_sched_set_current_tcb(ctx, target);
        psx_note_changethread_in_handler_switch();
        psx::machine_debug_seams.debug_server_log_thread_event(kEvChangeThread, ctx, current, target, 2);
        return psx_changethread_fallback(ctx, sr_at_entry);
    }
    bump(s_sched.in_handler.refusals);
    return psx_changethread_fallback(ctx, sr_at_entry);
}

// Saves the current thread, makes the target current and escapes, so a successful switch does not
// return to the caller. The run loop then loads the target from its TCB.
int change_thread_scheduler(CPUState* ctx, uint32_t target, uint32_t sr_at_entry) {
    uint32_t current = psx_sched_current_tcb(ctx);
    if (!psx_sched_tcb_valid(ctx, current) || !psx_sched_tcb_valid(ctx, target))
        return psx_changethread_fallback(ctx, sr_at_entry);
    if (target == current) {
        ctx->pc = 0;
        return 0;
    }
    // Checked before the save, so an unusable target leaves the current TCB unwritten.
    if (ctx->read_word(target) != PSX_TCB_IN_USE) return psx_changethread_fallback(ctx, sr_at_entry);
    if (psx::machine_codegen_seams.overlay_loader_shadow_native_thread_switch_bail()) return 1;
    uint32_t status = ctx->read_word(current);
    // Resuming at register 31 makes the switch look like an ordinary return to the thread's
    // caller.
    if (status == PSX_TCB_IN_USE || status == PSX_TCB_FREE) psx_save_context_to_tcb(ctx, current, ctx->gpr[31]);
    psx_sched_set_current_tcb(ctx, target);
    // Remembered so that the run loop can come back to this thread if the target's code returns
    // instead of switching.
    g_sched_switch_from_tcb = current;
    psx::machine_debug_seams.debug_server_log_thread_event(kEvChangeThread, ctx, current, target, 1);
    escape_ring_add(1, current, target, 0, ctx);
    if (psx::machine_debug_seams.parity_trace_is_armed())
        psx::machine_debug_seams.parity_trace_record(3, ctx->pc, ctx->gpr[31], ctx->gpr[29], target, parity_read, ctx);
    escape(PSX_ESCAPE_THREAD_SWITCH, target, 0);
}

// Gives each guest thread its own host stack. The call blocks in psx_fiber_switch and carries on
// below it when some other thread switches back to this fiber.
int change_thread_fiber(CPUState* ctx, uint32_t target, uint32_t sr_at_entry) {
    uint32_t current = psx_sched_current_tcb(ctx);
    ds_note_thread_switch();
    if (!psx_sched_tcb_valid(ctx, current) || !psx_sched_tcb_valid(ctx, target))
        return psx_changethread_fallback(ctx, sr_at_entry);
    if (target == current) {
        g_pc0_reason = 1;
        ctx->pc = 0;
        return 0;
    }
    if (psx::machine_codegen_seams.overlay_loader_shadow_native_thread_switch_bail()) return 1;
    if (!g_sched_main_fiber) {
        g_sched_main_fiber = psx_fiber_convert_thread();
        if (!g_sched_main_fiber) trap_crash("psx_fiber_convert_thread failed");
    }
    PsxFiber* running = psx_fiber_current();
    PsxHostThread* h = psx_find_host_thread(current);
    if (!h) h = psx_alloc_host_thread();
    h->tcb = current;
    h->fiber = running;
    h->cpu = ctx;
    h->used = 1;
    // The converted main fiber is not owned, which keeps the cleanup further down from destroying
    // it.
    h->owned = running != g_sched_main_fiber;
    h->finished = 0;

    uint32_t status = ctx->read_word(current);
    bool restore_later = false;
    if (status == PSX_TCB_IN_USE || status == PSX_TCB_FREE) {
        psx_save_context_to_tcb(ctx, current, ctx->gpr[31]);
        restore_later = status == PSX_TCB_IN_USE;
    }
    // A thread whose TCB is already free will not be continued, so a later switch to the same TCB
    // builds a new fiber.
    if (status == PSX_TCB_FREE) h->finished = 1;

    // By now the current thread is registered and its context may be saved; the fallback starts
    // from that state.
    if (ctx->read_word(target) != PSX_TCB_IN_USE) return psx_changethread_fallback(ctx, sr_at_entry);

    PsxHostThread* t = psx_find_host_thread(target);
    if (!(t && t->fiber && !t->finished)) {
        if (!t) t = psx_alloc_host_thread();
        // The running fiber is spared, because destroying it would free the stack this code is
        // executing on.
        if (t->fiber && t->owned && t->fiber != running) psx_fiber_destroy(t->fiber);
        t->tcb = target;
        t->cpu = ctx;
        t->return_fiber = nullptr;
        t->return_tcb = 0;
        t->owned = 1;
        t->finished = 0;
        t->used = 1;
        // The size is computed in 64 bits, so a large kilobyte setting does not overflow.
        t->fiber = psx_fiber_create((uint64_t)psx_fiber_stack_kb() * 1024u, psx_thread_fiber_entry, t);
        if (!t->fiber) trap_crash("psx_fiber_create failed for BIOS thread");
    }
    // Where psx_thread_fiber_entry goes when the target's code runs out. It is renewed at each
    // switch, so the thread returns to whoever switched to it last.
    t->return_fiber = h->fiber;
    t->return_tcb = current;
    psx_sched_set_current_tcb(ctx, target);
    psx_restore_context_from_tcb(ctx, target);
    psx::machine_debug_seams.debug_server_log_thread_event(kEvFiberStep, ctx, current, target, 0);
    psx_fiber_switch(t->fiber);

    // Back on this thread's fiber.
    if (restore_later && psx_sched_tcb_valid(ctx, current)) {
        // The registers now hold another thread's values, so this thread's are loaded again. A
        // thread that was free at the switch is not reloaded.
        psx_sched_set_current_tcb(ctx, current);
        psx_restore_context_from_tcb(ctx, current);
    }
    // The longjmp has to run on the fiber whose stack holds the matching setjmp frame, so a
    // pending one waits until its owner is running again. The request is cleared first, or it
    // would fire a second time.
    if (g_pending_exception_longjmp && psx_fiber_current() == g_exception_owner_fiber) {
        int value = g_pending_exception_longjmp;
        g_pending_exception_longjmp = 0;
        psx::machine_codegen_seams.overlay_loader_shadow_escape_fixup(g_exc_setjmp_epoch);
        longjmp(exception_jmpbuf, value);
    }
    g_pc0_reason = 2;
    ctx->pc = 0;
    return 0;
}

} // namespace

namespace psx {
// Restarts the trace rings by their sequence numbers only; old entries stay in the arrays until
// they are overwritten.
void scheduler_reset_for_tests() {
    g_sched_escape = {};
    g_pc0_reason = 0;
    g_sched_loop_active = 0;
    g_sched_switch_from_tcb = 0;
    g_sched_escape_seq = 0;
    g_thread_ctx_ring_seq = 0;
    s_sched.top_level_resume = 0;
    s_sched.resume_entry_check = 0;
    s_sched.return_to_lobby = 0;
    s_sched.hle_default = 1;
    s_sched.hle_resolved = -1;
    switches::kHleScheduler.reset();
    switches::kFiberStackKb.reset();
    std::memset(s_sched.host_threads, 0, sizeof s_sched.host_threads);
    s_sched.in_handler = {};
}
} // namespace psx

extern "C" {

// The escape code selects the next step: leave, crash, resume at a given PC, or load the current
// TCB. The last also covers the first pass and a resume request with PC 0. If no valid TCB exists,
// ctx->pc is dispatched as it stands.
void psx_scheduler_run(CPUState* ctx) {
    g_sched_loop_active = 1;
    g_sched_escape.code = PSX_ESCAPE_NONE;
    const uint32_t modes_at_entry = psx_interp_modes_saved();
    for (;;) {
        // Armed again on each pass. An escape arrives here with its request already in
        // g_sched_escape, so the cleanup runs before the code is examined.
        if (setjmp(g_scheduler_jmpbuf) != 0) {
            reset_after_escape();
            psx_interp_modes_restore(modes_at_entry);
        }

        uint32_t code = g_sched_escape.code;
        if (code == PSX_ESCAPE_LEAVE || code == PSX_ESCAPE_LOBBY) {
            g_sched_loop_active = 0;
            return;
        }
        if (code == PSX_ESCAPE_FATAL) {
            g_sched_loop_active = 0;
            trap_crash("scheduler: structured FATAL escape");
        }
        if (code == PSX_ESCAPE_RESUME_AT && g_sched_escape.resume_pc != 0) {
            ctx->pc = g_sched_escape.resume_pc;
            g_sched_escape.code = PSX_ESCAPE_NONE;
            psx_irq_arm_compiled_resume_pc(ctx->pc);
            if (s_sched.resume_entry_check) {
                // Cleared before the check, because the check may itself escape and would
                // otherwise run again on the next pass.
                s_sched.resume_entry_check = 0;
                psx_check_interrupts_dispatch_entry(ctx, ctx->pc);
            }
        } else {
            // The thread comes from the PCB, not from the target in the escape record; the
            // switching code has already made the target current.
            uint32_t tcb = psx_sched_current_tcb(ctx);
            if (psx_sched_tcb_valid(ctx, tcb)) {
                uint32_t pc = psx_restore_context_from_tcb(ctx, tcb);
                if (!psx_is_dispatchable(pc))
                    psx_crash_fatalf("scheduler: TCB 0x%08X has non-dispatchable resume PC 0x%08X", tcb, pc);
                ctx->pc = pc;
            }
            g_sched_escape.code = PSX_ESCAPE_NONE;
        }

        psx_dispatch(ctx, ctx->pc);

        // Reached when guest code returned normally. If thread A switched to B and B's code ran
        // out, A is made current and resumes from its TCB. The marker is cleared so that this
        // happens once per switch.
        uint32_t back = g_sched_switch_from_tcb;
        if (psx_sched_tcb_valid(ctx, back) && back != psx_sched_current_tcb(ctx)) {
            g_sched_switch_from_tcb = 0;
            psx_sched_set_current_tcb(ctx, back);
            g_sched_escape.code = PSX_ESCAPE_THREAD_SWITCH;
            escape_ring_add(1, back, back, 0, ctx);
            continue;
        }
        uint32_t recovered = 0;
        // With no thread to go back to, rollback gets the first chance to supply a PC, then the
        // savestate guard. If neither does, the session ends with LEAVE.
        if (psx::netplay_seams.rb_recover_null_pc(ctx, &recovered) && recovered != 0) {
            g_sched_escape = {PSX_ESCAPE_RESUME_AT, 0, recovered};
            continue;
        }
        // A state loaded moments ago whose code ran out is taken back, not the session.
        if (psx::savestate_seams.resume_guard_recover(ctx, &recovered) && recovered != 0) {
            g_sched_escape = {PSX_ESCAPE_RESUME_AT, 0, recovered};
            continue;
        }
        g_sched_escape.code = PSX_ESCAPE_LEAVE;
        g_sched_loop_active = 0;
        return;
    }
}

// Does not return. PC 0 has to be refused here, since the run loop would take it as a request to
// load the current TCB.
void psx_scheduler_resume_at(uint32_t pc) {
    if (pc == 0 || pc == PSX_EXCEPTION_SENTINEL)
        psx_crash_fatalf("savestate restore: non-dispatchable resume PC 0x%08X", pc);
    s_sched.top_level_resume = 1;
    s_sched.resume_entry_check = 1;
    psx_irq_arm_compiled_resume_pc(pc);
    escape(PSX_ESCAPE_RESUME_AT, 0, pc);
}

// The enabled query settles the scheduler choice if nothing has done so yet, so a later change of
// the default is ignored.
int psx_scheduler_can_resume_at(uint32_t pc) {
    return g_sched_loop_active && psx_hle_scheduler_enabled() && psx_is_dispatchable(pc);
}

void psx_scheduler_rfe_resume(CPUState* ctx, uint32_t pc, uint32_t site) {
    psx::machine_debug_seams.psx_publish_note(7, pc, site);
    escape_ring_add(2, peek_current_tcb(), 0, pc, ctx);
    escape(PSX_ESCAPE_RESUME_AT, 0, pc);
}

int psx_scheduler_top_level_resume_active(void) { return s_sched.top_level_resume; }
void psx_scheduler_top_level_resume_clear(void) { s_sched.top_level_resume = 0; }

void psx_request_return_to_lobby(void) {
    // Set before the escape, which does not return. Outside the run loop the flag is all that
    // happens, and the caller gets control back.
    s_sched.return_to_lobby = 1;
    if (g_sched_loop_active) escape(PSX_ESCAPE_LOBBY, 0, 0);
}
int psx_return_to_lobby_requested(void) { return s_sched.return_to_lobby; }
void psx_clear_return_to_lobby(void) { s_sched.return_to_lobby = 0; }

// Has an effect only before the first psx_hle_scheduler_enabled call, and even then a configured
// switch of 0 or more wins over it.
void psx_hle_scheduler_set_default(int on) {
    if (s_sched.hle_resolved < 0) s_sched.hle_default = on ? 1 : 0;
}

int psx_hle_scheduler_enabled(void) {
    if (s_sched.hle_resolved < 0) {
        const int configured = psx::switches::kHleScheduler.get();
        s_sched.hle_resolved = configured >= 0 ? configured : s_sched.hle_default;
    }
    return s_sched.hle_resolved;
}

// The sentinel test precedes the first write, so a bad resume PC halts with the TCB still intact.
// The slot of register 26 is left unwritten, matching the restore.
void psx_save_context_to_tcb(CPUState* ctx, uint32_t tcb, uint32_t resume_pc) {
    if (resume_pc == PSX_EXCEPTION_SENTINEL)
        psx_crash_fatalf("fatal: exception sentinel 0x%08X persisted in TCB 0x%08X resume PC (%s)", resume_pc, tcb,
                         "save_context_to_tcb");
    for (int r = 1; r < 32; ++r) {
        if (r == 26) continue;
        ctx->write_word(tcb + 8 + 4 * r, ctx->gpr[r]);
    }
    ctx->write_word(tcb + 136, resume_pc);
    ctx->write_word(tcb + 140, ctx->hi);
    ctx->write_word(tcb + 144, ctx->lo);
    uint32_t sr = ctx->cop0[PSX_COP0_SR];
    // Pushes the mode stack by one level, as an exception entry would, so that the restore can pop
    // it.
    ctx->write_word(tcb + 148, (sr & ~0x3Fu) | ((sr << 2) & 0x3Cu));
    ctx->write_word(tcb + 152, ctx->cop0[PSX_COP0_CAUSE]);
    thread_ctx_ring_add(0, tcb, resume_pc, ctx);
    psx::machine_debug_seams.debug_server_log_thread_event(kEvSave, ctx, tcb, resume_pc, 0);
}

void psx_sched_save_context(CPUState* ctx, uint32_t tcb, uint32_t resume_pc) {
    psx_save_context_to_tcb(ctx, tcb, resume_pc);
}

uint32_t psx_restore_context_from_tcb(CPUState* ctx, uint32_t tcb) {
    return restore_context(ctx, tcb, "restore_context_from_tcb");
}

uint32_t psx_sched_current_tcb(CPUState* ctx) {
    uint32_t pcb = ctx->read_word(kWordPcb);
    return pcb ? ctx->read_word(pcb) : 0;
}

// Does nothing when no PCB is set up yet; the matching read returns 0 then.
void psx_sched_set_current_tcb(CPUState* ctx, uint32_t tcb) {
    uint32_t pcb = ctx->read_word(kWordPcb);
    if (pcb) ctx->write_word(pcb, tcb);
}

int psx_sched_tcb_valid(CPUState* ctx, uint32_t tcb) {
    return tcb_valid_in(tcb, ctx->read_word(kWordTcbBase), ctx->read_word(kWordTcbSize));
}

uint32_t psx_tcb_state(CPUState* ctx, uint32_t tcb) { return psx_sched_tcb_valid(ctx, tcb) ? ctx->read_word(tcb) : 0; }

// The exception test must come first: within a handler neither an escape nor a fiber switch may
// abandon the handler's host frames.
int psx_sched_change_thread(CPUState* ctx, uint32_t target, uint32_t sr_at_entry) {
    if (psx_get_in_exception()) return change_thread_in_handler(ctx, target, sr_at_entry);
    if (psx_hle_scheduler_enabled()) return change_thread_scheduler(ctx, target, sr_at_entry);
    return change_thread_fiber(ctx, target, sr_at_entry);
}

PsxHostThread* psx_find_host_thread(uint32_t tcb) {
    for (auto& t : s_sched.host_threads)
        if (t.used && t.tcb == tcb) return &t;
    return nullptr;
}

// Returns a cleared slot marked as used, with its TCB left for the caller to fill in. A full table
// crashes, so callers need no null check. Finished threads keep their slot, which the same TCB
// reuses.
PsxHostThread* psx_alloc_host_thread(void) {
    for (auto& t : s_sched.host_threads)
        if (!t.used) {
            t = PsxHostThread{};
            t.used = 1;
            return &t;
        }
    trap_crash("BIOS thread fiber table full");
}

// Body of a thread's fiber: it loads the context, runs the guest code until it returns, then marks
// the thread finished and hands over to the recorded return fiber. It must not fall off its end,
// so a missing return fiber crashes.
void psx_thread_fiber_entry(void* arg) {
    auto* t = static_cast<PsxHostThread*>(arg);
    CPUState* ctx = t->cpu;
    psx_sched_set_current_tcb(ctx, t->tcb);
    uint32_t pc = restore_context(ctx, t->tcb, "thread_fiber_entry dispatch");
    g_pc0_reason = 0;
    if (pc) {
        ctx->pc = pc;
        psx_dispatch(ctx, pc);
    }
    t->finished = 1;
    if (t->return_fiber) {
        // The return thread's registers are loaded before the switch, because a return thread that
        // was free does not reload them itself.
        if (psx_sched_tcb_valid(ctx, t->return_tcb)) {
            psx_sched_set_current_tcb(ctx, t->return_tcb);
            psx_restore_context_from_tcb(ctx, t->return_tcb);
        }
        psx::machine_debug_seams.debug_server_log_thread_event(kEvFiberStep, ctx, t->tcb, t->return_tcb, 1);
        psx_fiber_switch(t->return_fiber);
    }
    trap_crash("BIOS thread fiber returned with no scheduler target");
}

// Missing or empty text gives 1024. Anything up to 256 is raised to 256, including text without a
// number, which reads as 0: "100" gives 256 and "512" gives 512.
uint32_t psx_fiber_stack_kb_from_text(const char* text) {
    long kb = (text && *text) ? std::atol(text) : 1024;
    return kb <= 256 ? 256u : (uint32_t)kb;
}

uint32_t psx_fiber_stack_kb(void) { return psx::switches::kFiberStackKb.get(); }

// Only the first word, the switch-from TCB in little-endian order, carries data. The rest is
// zeroed because the readers reject a section with other bytes set.
int psx_scheduler_snapshot_write(uint8_t* buf, size_t size) {
    if (!buf || size != PSX_SCHED_SECTION_SIZE) return 0;
    std::memset(buf, 0, size);
    psx::le::put32(buf, g_sched_switch_from_tcb);
    return 1;
}

namespace {
bool section_shape_ok(const uint8_t* buf, size_t size) {
    if (!buf || size != PSX_SCHED_SECTION_SIZE) return false;
    for (size_t i = 4; i < size; ++i)
        if (buf[i]) return false;
    return true;
}
} // namespace

// Checks the section against a RAM image instead of live memory, so it changes nothing. TCB 0
// means no pending switch and needs no RAM; otherwise the image must reach past the word at 0x114,
// that is 0x118 bytes.
int psx_scheduler_snapshot_validate(const uint8_t* buf, size_t size, const uint8_t* ram, size_t ram_size) {
    if (!section_shape_ok(buf, size)) return 0;
    uint32_t tcb = psx::le::get32(buf);
    if (tcb == 0) return 1;
    if (!ram || ram_size < kWordTcbSize + 4) return 0;
    return tcb_valid_in(tcb, psx::le::get32(ram + kWordTcbBase), psx::le::get32(ram + kWordTcbSize)) ? 1 : 0;
}

// The TCB is checked through live guest memory, so RAM must be restored before this call. State
// changes only after both checks pass, and any recorded escape is dropped along with the top-level
// resume mark.
int psx_scheduler_snapshot_read(const uint8_t* buf, size_t size, CPUState* ctx) {
    if (!section_shape_ok(buf, size)) return 0;
    uint32_t tcb = psx::le::get32(buf);
    if (tcb != 0 && !psx_sched_tcb_valid(ctx, tcb)) return 0;
    g_sched_switch_from_tcb = tcb;
    g_sched_escape = {PSX_ESCAPE_NONE, 0, 0};
    s_sched.top_level_resume = 0;
    return 1;
}

void psx_changethread_in_handler_stats(PsxChangeThreadInHandlerStats* out) {
    if (out) *out = s_sched.in_handler;
}

} // extern "C"
