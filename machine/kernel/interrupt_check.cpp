#include "machine/kernel/interrupt_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/clock/guest_clock.h"
#include "machine/clock/lockstep.h"
#include "machine/core/fatal_halt.h"
#include "machine/cpu/dispatch/bios_dispatch.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/cpu/interpreter/load_delay.h"
#include "machine/cpu/r3000_opcodes.h"
#include "machine/dma/dma.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/kernel/idle_skip.h"
#include "machine/kernel/interrupt_check_internal.h"
#include "machine/kernel/kernel_switches.h"
#include "machine/kernel/scheduler.h"
#include "machine/kernel/syscalls.h"
#include "machine/memory/bus.h"
#include "machine/memory/code_address.h"
#include "machine/memory/data_shards.h"
#include "machine/memory/icache.h"
#include "machine/memory/le_bytes.h"
#include "machine/seams/codegen.h"
#include "machine/seams/debug.h"
#include "machine/seams/devices.h"
#include "machine/seams/frontend.h"
#include "machine/seams/mods.h"
#include "machine/seams/netplay.h"
#include "machine/seams/savestate.h"

extern "C" {

jmp_buf exception_jmpbuf;
uint64_t g_exc_setjmp_epoch = 0;
PsxFiber* g_exception_owner_fiber = nullptr;
int32_t g_pending_exception_longjmp = 0;
int32_t g_rfe_escape_pending = 0;
uint32_t g_exc_escape_reason = 0;
uint32_t g_exception_real_epc = 0;
uint64_t g_irq_deliver_count = 0;
uint64_t g_vblank_deliver_count = 0;
uint64_t g_cdrom_deliver_count = 0;
uint64_t g_psx_irq_delivering = 0;
} // extern "C"

namespace psx::irq {
CheckState g_check = {0, 0, 0, 0, 0, 0, 0, false, 0, 0xFFFF};
CheckDiagnostics g_diag = {};
} // namespace psx::irq

namespace {

constexpr uint32_t kSentinel = PSX_EXCEPTION_SENTINEL;
constexpr uint32_t kHeavyPollPeriodMask = 0x3FFF;
constexpr uint64_t kCooldownStillPending = 8192;
constexpr uint64_t kCooldown = 128;
// Title-specific: the word the title's frame loop keeps at this address, and the two
// poll points netplay holds on while only VBlank is pending.
constexpr uint32_t kTitleDiagWord = 0x80079D44;
constexpr uint32_t kNetplayHoldPcA = 0x800768C8;
constexpr uint32_t kNetplayHoldPcB = 0x8006CD54;

psx::GuestExceptionState& s_exc = psx::g_guest_exception;
psx::irq::CheckState& s_chk = psx::irq::g_check;
psx::irq::CheckDiagnostics& s_diag = psx::irq::g_diag;

inline uint32_t sr_of(const CPUState* cpu) { return cpu->cop0[PSX_COP0_SR]; }
inline uint32_t pending_now() { return i_stat & i_mask; }
inline uint32_t sw_now(const CPUState* cpu) { return sr_of(cpu) & cpu->cop0[PSX_COP0_CAUSE] & 0x300u; }
inline uint64_t now_cycle() { return psx_cycle_count_now(); }
inline bool aligned(uint32_t pc) { return (pc & 3) == 0; }
inline bool in_bios(uint32_t pc) { return (pc & 0x1FF80000u) == 0x1FC00000u; }
inline bool below_ram(uint32_t pc) { return (pc & 0x1FFFFFFFu) < g_psx_ram_size; }
inline bool same_pc(uint32_t a, uint32_t b) { return (a & 0x1FFFFFFFu) == (b & 0x1FFFFFFFu); }

uint32_t peek(uint32_t addr) {
    uint32_t v = 0;
    return psx_peek_word(addr, &v) ? v : 0;
}

// The kernel's current TCB: the first word of the process control block at 0x108.
uint32_t current_tcb() {
    uint32_t pcb = peek(0x108);
    return pcb ? peek(pcb & 0x1FFFFFFFu) : 0;
}

uint32_t cpu_read(const CPUState* cpu, uint32_t addr) { return cpu->read_word ? cpu->read_word(addr) : peek(addr); }

void lower_suppress() {
    if (g_ls_suppress_record > 0) --g_ls_suppress_record;
}

void record_check(uint32_t check_pc) {
    psx::irq_latch_record_check(check_pc, now_cycle());
    ++g_ls_suppress_record;
    ++s_diag.total_checks;
}

void heavy_polls(CPUState* cpu, uint32_t pc) {
    psx::savestate_seams.savestate_poll(cpu, pc);
    psx::netplay_seams.poll_snap(cpu, pc);
    psx::savestate_seams.selfcheck_poll(cpu, pc);
    psx::savestate_seams.rewind_poll(cpu, pc);
    psx::post_mortem_seams.debug_server_poll(0);
}

void set_outcome(uint16_t outcome, uint32_t event_arg) {
    if (outcome == s_chk.last_outcome) return;
    s_chk.last_outcome = outcome;
    if (event_arg) psx::machine_debug_seams.event_ring_record(2, event_arg);
}

int env_clear_latch() { return psx::switches::kExcClearResumeLatch.get(); }

int same_thread_mode() {
    const int configured = psx::switches::kSameThreadRestore.get();
    if (configured >= 0) return configured;
    return (psx::netplay_seams.active() || psx::savestate_seams.selfcheck_enabled()) ? 3 : 1;
}

// The delivery test; counts its outcome.
int delivery_needed(CPUState* cpu) {
    if (g_psx_guest_time_frozen) return 0;
    if (s_chk.defer_pending) {
        ++s_diag.need.deferred;
        return 1;
    }
    uint32_t sr = sr_of(cpu);
    uint32_t pending = pending_now();
    uint32_t sw = sw_now(cpu);
    if (!pending && !sw) {
        ++s_diag.need.none_pending;
        return 0;
    }
    // Software interrupts need only IEc; the controller's line needs IM2 as well.
    bool hw = pending && (sr & 0x401u) == 0x401u;
    bool soft = sw && (sr & 1u);
    if (!hw && !soft) {
        ++s_diag.need.sr_masked;
        return 0;
    }
    if (s_chk.cooldown && now_cycle() < s_chk.cooldown) {
        ++s_diag.need.cooldown;
        return 0;
    }
    if (s_exc.in_exception && (s_exc.nest_depth > 1 || g_rfe_escape_pending || g_exc_escape_reason)) {
        ++s_diag.need.nested;
        return 0;
    }
    ++s_diag.need.yes;
    return 1;
}

[[noreturn]] void escape_to_scheduler(uint32_t target) {
    g_sched_escape.code = PSX_ESCAPE_THREAD_SWITCH;
    g_sched_escape.target_tcb = target;
    g_sched_escape.resume_pc = 0;
    longjmp(g_scheduler_jmpbuf, 1);
}

// A switch a handler made, carried out now that the check runs outside the handler.
// Returns only when the switch is not (or not yet) carried out.
void run_deferred_switch(CPUState* cpu) {
    uint32_t source = s_chk.defer_source, target = s_chk.defer_target;
    if (!source || !target || source != psx_sched_current_tcb(cpu)) {
        s_chk.defer_pending = s_chk.defer_source = s_chk.defer_target = 0;
        psx::machine_debug_seams.debug_server_log_thread_event(33, cpu, source, target, psx_last_irq_check_pc());
        return;
    }
    uint32_t pc = psx_last_irq_check_pc();
    if (g_cosim_dirty_pump_site != 0 || !pc || !aligned(pc) || !psx_is_dispatchable(pc)) return;
    if (psx::machine_codegen_seams.overlay_loader_shadow_native_thread_switch_bail()) return;
    s_chk.defer_pending = s_chk.defer_source = s_chk.defer_target = 0;
    psx_sched_save_context(cpu, source, pc);
    psx_sched_set_current_tcb(cpu, target);
    psx::machine_debug_seams.debug_server_log_thread_event(32, cpu, source, target, pc);
    g_dirty_interp_active = 0;
    psx::irq_latch_set_compiled_resume_pc(0);
    lower_suppress();
    escape_to_scheduler(target);
}

// One delivery: what its steps hand on to each other.
struct Delivery {
    CPUState* cpu;
    uint32_t check_pc;
    uint32_t pending;        // I_STAT & I_MASK when the check decided to deliver
    IrqContextRecord* rec;   // this delivery's diagnostic record
    bool saved_in_exception; // a handler was already running (nested delivery)
    uint32_t istat_at_entry;
    uint32_t epc;
    uint32_t regs[32]; // the registers the handler interrupted
    uint32_t hi, lo;
    uint64_t entry_cycle;
    uint32_t sr_at_entry;   // SR before the KU/IE push
    uint32_t v_tcb;         // the current thread when the handler was entered
    uint32_t saved_safe_pc; // the dispatcher's resume latch before the handler
};

// How the handler ended, decided after it returned.
struct Verdict {
    uint32_t reason;    // the escape reason the handler left
    bool rfe_or_switch; // it ended with RFE or a system-call thread switch
    int mode;           // the same-thread rule in force
    uint32_t s_tcb;     // the current thread after the handler
    bool same_thread;   // the interrupted code resumes where it was
    bool rfe_switch;    // the handler returned into another point of the same thread
    bool restored;      // the interrupted registers are put back
};

// Target instruction: in source-GPU mode no interrupt is taken in front of COP2, and the
// interrupted instruction is fetched and charged first. Returns false when the delivery
// cannot be taken there; `ce` gets the coprocessor bits of Cause in source mode.
bool take_interrupted_instruction(const Delivery& d, uint32_t* ce) {
    CPUState* cpu = d.cpu;
    uint32_t target = s_chk.ds_pc ? s_chk.ds_pc : d.check_pc;
    if (!target && psx_scheduler_top_level_resume_active()) target = cpu->pc;
    if (target && !psx_irq_opcode_eligible(target)) return false;
    *ce = 0;
    if (target && aligned(target) && psx::source_gpu_runtime_on() &&
        (in_bios(target) || (target & 0x1FFFFFFCu) < g_psx_ram_size)) {
        if (!s_chk.ds_pc) {
            uint32_t word = 0;
            if (psx_peek_word(target, &word)) *ce = (word << 2) & 0x30000000u;
        }
        ++g_psx_irq_delivering;
        dirty_ram_checkpoint_enter(target, s_chk.ds_pc != 0, s_chk.ds_pc ? s_chk.ds_target : 0,
                                   s_chk.ds_pc ? ((s_chk.ds_bits >> 30) & 1) : 0);
        psx_icache_fetch(cpu, target);
        dirty_ram_checkpoint_leave();
        --g_psx_irq_delivering;
        // The interrupted instruction's own cycle.
        psx_advance_cycles(1);
        psx_cyc_batch_flush();
    }
    return true;
}

// Entry bookkeeping: counters, the diagnostic record, and the handler state entered.
void enter_exception(Delivery& d) {
    set_outcome(PSX_IRQ_OUTCOME_DELIVERED, 0);
    psx::machine_debug_seams.event_ring_record_aux(1, 0, d.check_pc);
    ++g_irq_deliver_count;
    if (d.pending & 1u) ++g_vblank_deliver_count;
    if (d.pending & 4u) ++g_cdrom_deliver_count;
    d.rec = psx::irq::open_record(d.cpu, d.pending, cpu_read(d.cpu, kTitleDiagWord));
    d.entry_cycle = d.rec->entry_cycle;
    ls_note_exception_entry();
    d.saved_in_exception = s_exc.in_exception;
    s_exc.in_exception = true;
    psx_devices_note_change(); // the drive holds an interrupt back while a handler runs
    ++s_exc.nest_depth;
    ++s_diag.exceptions_entered;
    d.istat_at_entry = i_stat;
}

// Cause: ExcCode 0, IP bits kept, the branch-delay frame when taken in a delay slot.
// SR: the KU/IE stack pushed.
void set_cause_and_status(const Delivery& d, uint32_t ce) {
    CPUState* cpu = d.cpu;
    uint32_t& cause = cpu->cop0[PSX_COP0_CAUSE];
    cause &= 0xFF00u;
    if (s_chk.ds_pc) {
        cause |= s_chk.ds_bits;
        cpu->cop0[PSX_COP0_BRANCH_TARGET] = s_chk.ds_target;
        s_chk.ds_pc = 0;
    } else if (psx::source_gpu_runtime_on()) {
        cause |= ce;
    }
    psx_irq_refresh_cause_ip2();
    uint32_t& sr = cpu->cop0[PSX_COP0_SR];
    sr = (sr & ~0x3Fu) | ((sr << 2) & 0x3Cu);
    g_rfe_escape_pending = 0;
}

// EPC: an unresumable PC gets the sentinel so the handler's return is recognised.
void set_epc(Delivery& d) {
    CPUState* cpu = d.cpu;
    uint32_t candidate = d.check_pc;
    if (!d.check_pc && psx_scheduler_top_level_resume_active()) {
        uint32_t pc = cpu->pc;
        candidate = (pc && aligned(pc) && (in_bios(pc) || below_ram(pc))) ? pc : 0;
    }
    bool usable = candidate && aligned(candidate) &&
                  ((in_bios(candidate) && psx_is_dispatchable(candidate)) || below_ram(candidate));
    if (usable) {
        d.epc = candidate;
        g_exc_escape_reason = PSX_EXC_ESCAPE_RESUMABLE;
    } else {
        psx_host_write_word(kSentinel, 0);
        d.epc = kSentinel;
        g_exc_escape_reason = PSX_EXC_ESCAPE_SENTINEL;
    }
    cpu->cop0[PSX_COP0_EPC] = d.epc;
    g_exception_real_epc = d.epc;
    d.rec->resume_pc = candidate;
    d.rec->epc = d.epc;
    d.rec->r29_entry = cpu->gpr[29];
    d.rec->pump_site = g_cosim_dirty_pump_site;
}

// The registers the handler interrupted; a load still in its delay slot lands first.
void save_interrupted_registers(Delivery& d) {
    CPUState* cpu = d.cpu;
    psx::load_delay::commit(cpu);
    memcpy(d.regs, cpu->gpr, sizeof d.regs);
    d.hi = cpu->hi;
    d.lo = cpu->lo;
    d.sr_at_entry = d.rec->sr;
    d.v_tcb = current_tcb();
}

// Handler: the kernel's lui/addiu stub at 0x80000080, or the ROM vector under BEV.
uint32_t handler_address(const Delivery& d) {
    CPUState* cpu = d.cpu;
    if (cpu->cop0[PSX_COP0_SR] & (1u << 22)) return 0xBFC00180u;
    uint32_t w1 = cpu_read(cpu, 0x80000080u);
    uint32_t w2 = cpu_read(cpu, 0x80000084u);
    const uint32_t handler = (w1 << 16) + (uint32_t)(int32_t)(int16_t)(w2 & 0xFFFFu);
    uint32_t rt = (w2 >> 16) & 31;
    if (rt) cpu->gpr[rt] = handler;
    return handler;
}

// Runs the handler under the escape point; value 2 re-dispatches at the CPU PC.
void run_handler(CPUState* cpu, uint32_t handler, IrqContextRecord* rec, const PsxModEntryContext* modctx,
                 int32_t host_depth) {
    volatile int redispatch = 0;
    const uint32_t modes_at_entry = psx_interp_modes_saved();
    for (;;) {
        int v = setjmp(exception_jmpbuf);
        if (v == 0) {
            psx_dispatch(cpu, redispatch ? cpu->pc : handler);
            return;
        }
        psx_interp_modes_restore(modes_at_entry);
        psx::machine_mods_seams.mod_runtime_function_entry_context_restore(modctx);
        psx_snapshot_host_call_restore(host_depth);
        if (v == 2) {
            ++rec->redispatches;
            g_psx_dispatch_depth = 0;
            g_interp_call_nesting = 0;
            psx::machine_debug_seams.debug_server_log_restore_event(3, cpu->pc, 2);
            redispatch = 1;
            continue;
        }
        if (v == 1) {
            g_psx_dispatch_depth = 0;
            g_interp_call_nesting = 0;
            psx::machine_debug_seams.debug_server_log_restore_event(4, cpu->pc, 1);
        }
        return;
    }
}

// Runs the handler with its own escape point and execution state, and puts the
// interrupted code's back afterwards.
void run_handler_under_escape_point(Delivery& d, uint32_t handler) {
    PsxFiber* saved_owner = g_exception_owner_fiber;
    int32_t saved_pending_longjmp = g_pending_exception_longjmp;
    g_exception_owner_fiber = psx_fiber_current();
    g_pending_exception_longjmp = 0;
    if (g_psx_call_bail) g_psx_call_bail = 0; // a bail left over from before cannot belong to the handler
    int32_t saved_interp = g_dirty_interp_active;
    g_dirty_interp_active = 0;
    const int latch_setting = env_clear_latch();
    d.saved_safe_pc = g_dirty_safe_resume_pc;
    if (latch_setting) g_dirty_safe_resume_pc = 0;
    int32_t saved_phase = g_exec_phase;
    g_exec_phase = 3;
    int32_t saved_depth = g_psx_dispatch_depth, saved_nesting = g_interp_call_nesting;
    g_psx_dispatch_depth = 0;
    g_interp_call_nesting = 0;
    jmp_buf saved_jmpbuf;
    memcpy(&saved_jmpbuf, &exception_jmpbuf, sizeof(jmp_buf));
    PsxModEntryContext modctx;
    psx::machine_mods_seams.mod_runtime_function_entry_context_save(&modctx);
    int32_t host_depth = psx_snapshot_host_call_depth();
    ++g_exc_setjmp_epoch;
    run_handler(d.cpu, handler, d.rec, &modctx, host_depth);

    g_exception_owner_fiber = saved_owner;
    g_pending_exception_longjmp = saved_pending_longjmp;
    g_dirty_interp_active = saved_interp;
    memcpy(&exception_jmpbuf, &saved_jmpbuf, sizeof(jmp_buf));
    if (latch_setting) g_dirty_safe_resume_pc = d.saved_safe_pc;
    g_exec_phase = saved_phase;
    g_psx_dispatch_depth = saved_depth;
    g_interp_call_nesting = saved_nesting;
    // A nested delivery inside the handler wrote its own EPC here; the verdict below is ours.
    g_exception_real_epc = d.epc;
}

// Whether the interrupted code resumes where it was, and whether the handler returned
// into another point of the same thread.
Verdict restore_verdict(const Delivery& d) {
    CPUState* cpu = d.cpu;
    Verdict v{};
    v.reason = g_exc_escape_reason;
    v.rfe_or_switch = v.reason == PSX_EXC_ESCAPE_RFE || v.reason == PSX_EXC_ESCAPE_SYSCALL_SWITCH;
    v.mode = same_thread_mode();
    v.s_tcb = current_tcb();
    const uint32_t v_tcb = d.v_tcb, s_tcb = v.s_tcb;
    bool a = false;
    switch (v.mode) {
        case 1:
            a = v.reason != PSX_EXC_ESCAPE_SENTINEL && g_exception_real_epc && same_pc(cpu->pc, g_exception_real_epc);
            break;
        case 2:
            a = v.reason != PSX_EXC_ESCAPE_SENTINEL && g_exception_real_epc && same_pc(cpu->pc, g_exception_real_epc) &&
                v_tcb == s_tcb && v_tcb;
            break;
        case 3: a = v.rfe_or_switch && v_tcb && v_tcb == s_tcb; break;
        default: a = false;
    }
    if (v_tcb == s_tcb && g_exception_real_epc == kSentinel && v_tcb && v.rfe_or_switch) {
        if (psx_scheduler_top_level_resume_active()) {
            uint32_t resume = psx_compiled_irq_resume_pc();
            if (!resume) resume = psx_last_irq_check_pc();
            if (resume) cpu->pc = resume;
        } else {
            cpu->pc = 0;
        }
        a = true;
    }
    bool t = false;
    if (!d.saved_in_exception && d.saved_safe_pc == 0 && v.rfe_or_switch && d.epc != kSentinel && v_tcb &&
        v_tcb == s_tcb && cpu->pc && !same_pc(cpu->pc, d.epc) && psx_scheduler_can_resume_at(cpu->pc)) {
        uint32_t saved_pc = 0;
        if (psx_peek_word((s_tcb & 0x1FFFFFFFu) + 136, &saved_pc) && saved_pc == cpu->pc &&
            !rfe_steps_over_gte_command(cpu->pc, d.epc)) {
            t = true;
            a = false;
        }
    }
    v.same_thread = a;
    v.rfe_switch = t;
    v.restored = v.reason == PSX_EXC_ESCAPE_SENTINEL || a;
    return v;
}

// The interrupted registers back (the PC and SR are the handler's business).
void restore_interrupted_registers(const Delivery& d, const Verdict& v) {
    CPUState* cpu = d.cpu;
    bool exact_return = v.mode == 1 && v.reason == PSX_EXC_ESCAPE_RFE && v.same_thread && !d.saved_in_exception &&
                        d.v_tcb && d.v_tcb == v.s_tcb && d.epc && d.epc != kSentinel && same_pc(cpu->pc, d.epc) &&
                        same_pc(d.epc, g_exception_real_epc);
    // k0/k1 are the kernel's scratch registers; the raster comparison profile
    // would keep them, and it is not part of this build.
    for (int r = 0; r < 32; ++r) {
        if (r == 26 && exact_return) continue;
        cpu->gpr[r] = d.regs[r];
    }
    cpu->hi = d.hi;
    cpu->lo = d.lo;
}

// Leaves the handler state; the next delivery waits longer when the handler left its
// line pending. Returns whether ChangeThread ran inside the handler.
bool leave_exception(const Delivery& d) {
    const bool changethread_noted = s_chk.changethread_noted;
    s_chk.changethread_noted = false;
    g_rfe_escape_pending = 0;
    g_exc_escape_reason = 0;
    uint32_t& sr = d.cpu->cop0[PSX_COP0_SR];
    if (!(sr & 1u)) sr = (sr & ~0x3Fu) | ((sr >> 2) & 0x0Fu);
    s_exc.in_exception = d.saved_in_exception;
    psx_devices_note_change();
    if (s_exc.nest_depth > 0) --s_exc.nest_depth;

    uint64_t now = now_cycle();
    if (d.pending && i_stat == d.istat_at_entry)
        s_chk.cooldown = now + kCooldownStillPending;
    else if ((d.pending | (d.istat_at_entry & ~i_stat)) & (1u << PSX_IRQ_SIO))
        s_chk.cooldown = 0;
    else
        s_chk.cooldown = now + kCooldown;

    lower_suppress();
    return changethread_noted;
}

// A thread the handler switched to runs now: resumed at once after an RFE into another
// point of the same thread, deferred to the next check while native code is nested, or
// entered through the scheduler.
void follow_thread_switch(const Delivery& d, const Verdict& v, bool changethread_noted) {
    CPUState* cpu = d.cpu;
    if (v.rfe_switch) {
        if (psx::machine_codegen_seams.overlay_loader_shadow_native_thread_switch_bail()) return;
        psx_cyc_batch_flush();
        psx::irq_latch_set_compiled_resume_pc(0);
        g_dirty_interp_active = 0;
        psx_scheduler_rfe_resume(cpu, cpu->pc, d.epc);
    }

    const uint32_t v_tcb = d.v_tcb, s_tcb = v.s_tcb;
    if (d.saved_in_exception || !psx_hle_scheduler_enabled() || !v_tcb || !s_tcb || v_tcb == s_tcb) return;
    if (peek(s_tcb & 0x1FFFFFFFu) != PSX_TCB_IN_USE && !changethread_noted) return;
    if (psx::machine_codegen_seams.overlay_loader_shadow_native_thread_switch_bail()) return;
    uint32_t real = g_exception_real_epc;
    if (defer_switch_enabled() && !changethread_noted && (real & 0x1FFF0000u) &&
        (g_psx_dispatch_depth || g_call_unit_depth) && real && real != kSentinel && aligned(real) &&
        psx_is_dispatchable(real)) {
        memcpy(cpu->gpr, d.regs, sizeof d.regs);
        cpu->hi = d.hi;
        cpu->lo = d.lo;
        cpu->cop0[PSX_COP0_SR] = d.sr_at_entry;
        cpu->pc = real;
        psx_sched_set_current_tcb(cpu, v_tcb);
        s_chk.defer_pending = 1;
        s_chk.defer_target = s_tcb;
        s_chk.defer_source = v_tcb;
        psx::irq_latch_set_compiled_resume_pc(0);
        psx::machine_debug_seams.debug_server_log_thread_event(31, cpu, v_tcb, s_tcb, cpu->pc);
        return;
    }
    psx::machine_debug_seams.debug_server_log_thread_event(30, cpu, v_tcb, s_tcb, cpu->pc);
    psx::irq_latch_set_compiled_resume_pc(0);
    g_dirty_interp_active = 0;
    escape_to_scheduler(s_tcb);
}

// The resume PC a check reports: the dispatcher's while it interprets, else the latch
// compiled code armed.
uint32_t check_pc() { return g_dirty_safe_resume_pc ? g_dirty_safe_resume_pc : psx_compiled_irq_resume_pc(); }

// What every way out of the check does: a present armed by netplay runs unless a switch
// waits, and the lockstep suppression comes down unless a delivery lowered it.
struct CheckExit {
    bool present = false;
    bool lowered = false;
    void leave() const {
        if (!s_chk.defer_pending && present) psx::machine_gpu_seams.gpu_vblank_flush_present();
        if (!lowered) lower_suppress();
    }
};

// Netplay flushes the present first and holds two poll points while only VBlank is
// pending. True when the check stops there.
bool netplay_holds(CPUState* cpu, bool* present) {
    if (check_pc()) psx::irq_latch_set_last_check_pc(check_pc());
    if (!s_exc.in_exception && !s_chk.defer_pending) {
        psx::machine_gpu_seams.gpu_vblank_flush_present();
        *present = delivery_needed(cpu) != 0;
    }
    uint32_t last = psx_last_irq_check_pc();
    return !s_exc.in_exception && (last == kNetplayHoldPcA || last == kNetplayHoldPcB) && pending_now() == 1u;
}

// Fast maintenance of a check with nothing to deliver: the host polls every so often.
void fast_maintenance(CPUState* cpu) {
    ++s_diag.fast_maintenance;
    if ((s_diag.fast_maintenance & kHeavyPollPeriodMask) == 0 || g_psx_savestate_pending)
        heavy_polls(cpu, psx_compiled_irq_resume_pc());
}

enum class Route {
    Done,     // nothing more to do in this check
    Maintain, // nothing to deliver: fast maintenance, then done
    Pending,  // an interrupt is pending outside a handler
    Service,  // inside a handler, or a software interrupt or deferred switch waits
};

Route choose_route(CPUState* cpu) {
    ++s_diag.path.calls;
    if (!s_exc.in_exception && !s_chk.defer_pending && pending_now() && (sr_of(cpu) & 0x401u) != 0x401u) {
        ++s_diag.path.masked;
        return Route::Maintain;
    }
    if (g_idle_skip_enabled < 0) psx_idle_skip_is_enabled();
    if (s_exc.in_exception) return (sr_of(cpu) & 1u) ? Route::Service : Route::Done;
    if (!pending_now() && !sw_now(cpu) && !s_chk.defer_pending) {
        if (g_idle_skip_enabled >= 1) {
            psx::irq_latch_record_check(check_pc(), now_cycle());
            psx_idle_note_check(cpu, check_pc());
        }
        if (pending_now()) return s_chk.defer_pending ? Route::Service : Route::Pending;
        ++s_diag.path.idle;
        return Route::Maintain;
    }
    if (pending_now() && !s_chk.defer_pending) return Route::Pending;
    return Route::Service;
}

void note_pending_check(CPUState* cpu) {
    uint32_t pc = check_pc();
    record_check(pc);
    if ((s_diag.total_checks & kHeavyPollPeriodMask) == 0 || g_psx_savestate_pending) heavy_polls(cpu, pc);
}

// The full check: scheduled events, the host polls, a deferred thread switch.
void service_check(CPUState* cpu) {
    record_check(check_pc());
    if ((s_diag.total_checks & kHeavyPollPeriodMask) == 0) psx::post_mortem_seams.debug_server_poll(0);
    interrupts_service_scheduled_events();
    uint32_t last = psx_last_irq_check_pc();
    if (!pending_now()) psx_idle_note_check(cpu, last);
    if (!s_exc.in_exception) {
        psx::savestate_seams.savestate_poll(cpu, last);
        psx::netplay_seams.poll_snap(cpu, last);
        psx::savestate_seams.selfcheck_poll(cpu, last);
        psx::savestate_seams.rewind_poll(cpu, last);
        if (s_chk.defer_pending && !s_exc.in_exception && psx_hle_scheduler_enabled()) run_deferred_switch(cpu);
        if (!s_exc.in_exception) psx::frame_clock_count_check();
    }
    if (i_stat != s_chk.last_istat_seen) {
        s_chk.last_istat_seen = i_stat;
        psx::machine_debug_seams.event_ring_record(4, 0);
    }
}

// The gates in front of a delivery; each refusal is recorded as the check's outcome.
bool delivery_allowed(CPUState* cpu) {
    const uint32_t pending = pending_now();
    const uint32_t sw = sw_now(cpu);
    if (!pending && !sw) {
        set_outcome(PSX_IRQ_OUTCOME_NONE, 0);
        return false;
    }
    const uint32_t sr = sr_of(cpu);
    if (s_exc.in_exception) {
        uint64_t* gate = nullptr;
        if (s_exc.nest_depth > 1)
            gate = &g_nestgate_depth;
        else if (g_rfe_escape_pending)
            gate = &g_nestgate_rfepend;
        else if (g_exc_escape_reason)
            gate = &g_nestgate_escreason;
        else if (!(sr & 1u))
            gate = &g_nestgate_iec;
        if (gate) {
            ++*gate;
            ++s_diag.nested_refusals;
            set_outcome(PSX_IRQ_OUTCOME_NESTED, 1);
            return false;
        }
    }
    if (s_chk.cooldown) {
        if (now_cycle() < s_chk.cooldown) {
            set_outcome(PSX_IRQ_OUTCOME_COOLDOWN, 2);
            return false;
        }
        s_chk.cooldown = 0;
    }
    if (!(sr & 1u)) {
        set_outcome(PSX_IRQ_OUTCOME_IEC_CLEAR, 3);
        return false;
    }
    if (!(pending && (sr & 0x400u)) && !sw) {
        set_outcome(PSX_IRQ_OUTCOME_NO_SOURCE, 4);
        return false;
    }
    return true;
}

// A pending, enabled interrupt becomes a guest exception: the handler runs to its
// return, then the interrupted code resumes or another thread takes over.
void deliver(CPUState* cpu, uint32_t check_pc) {
    Delivery d{};
    d.cpu = cpu;
    d.check_pc = check_pc;
    d.pending = pending_now();
    uint32_t ce = 0;
    if (!take_interrupted_instruction(d, &ce)) return;
    enter_exception(d);
    set_cause_and_status(d, ce);
    set_epc(d);
    save_interrupted_registers(d);
    run_handler_under_escape_point(d, handler_address(d));
    const Verdict v = restore_verdict(d);
    psx::irq::close_record(d.rec, cpu, d.regs, d.entry_cycle, v.reason, v.same_thread, v.restored, d.pending);
    if (v.restored) restore_interrupted_registers(d, v);
    const bool changethread_noted = leave_exception(d);
    follow_thread_switch(d, v, changethread_noted);
}

[[noreturn]] void exception_escape(int value, uint32_t kind, uint32_t mode) {
    psx::machine_debug_seams.debug_server_log_restore_event(kind, 0, mode);
    psx::machine_codegen_seams.overlay_loader_shadow_escape_fixup(g_exc_setjmp_epoch);
    PsxFiber* owner = g_exception_owner_fiber;
    if (owner && psx_fiber_current() != owner) {
        // The owner fiber performs the jump when it resumes.
        g_pending_exception_longjmp = value;
        psx_fiber_switch(owner);
    }
    longjmp(exception_jmpbuf, value);
}

} // namespace

extern "C" {

void psx_check_interrupts(CPUState* cpu) {
    if (g_psx_guest_time_frozen) return;
    psx_cyc_batch_flush();

    CheckExit exit;
    if (psx::netplay_seams.active() && netplay_holds(cpu, &exit.present)) return exit.leave();
    if (!s_exc.in_exception && g_psx_savestate_pending) psx::savestate_seams.savestate_poll(cpu, check_pc());

    switch (choose_route(cpu)) {
        case Route::Done: return exit.leave();
        case Route::Maintain: fast_maintenance(cpu); return exit.leave();
        case Route::Pending: note_pending_check(cpu); break;
        case Route::Service: service_check(cpu); break;
    }

    ++s_diag.path.delivery_part;
    if (!delivery_allowed(cpu)) return exit.leave();
    // From here the delivery itself lowers the lockstep suppression.
    exit.lowered = true;
    uint64_t delivered_before = g_irq_deliver_count;
    deliver(cpu, check_pc());
    if (g_irq_deliver_count == delivered_before) exit.lowered = false;
    exit.leave();
}

void psx_check_interrupts_at(CPUState* cpu, uint32_t pc) {
    uint32_t previous = psx_compiled_irq_resume_pc();
    psx::irq_latch_set_compiled_resume_pc(pc);
    psx_check_interrupts(cpu);
    psx::irq_latch_set_compiled_resume_pc(previous);
}

void psx_check_interrupts_dispatch_entry(CPUState* cpu, uint32_t pc) {
    if (psx_interrupts_checked_at_current_cycle(pc)) return;
    psx_check_interrupts_at(cpu, pc);
}

int psx_check_interrupts_delay_slot(CPUState* cpu, uint32_t slot_pc, uint32_t branch_target, int taken,
                                    uint32_t slot_insn) {
    uint32_t opcode = slot_insn >> 26;
    if (opcode == psx::r3000::kCop2 && psx::source_gpu_runtime_on()) return 0;
    const uint32_t saved_safe_pc = g_dirty_safe_resume_pc;
    const uint64_t delivered_before = g_irq_deliver_count;
    s_chk.ds_pc = slot_pc;
    s_chk.ds_target = branch_target;
    s_chk.ds_bits = 0x80000000u | (taken ? 0x40000000u : 0u) | ((opcode & 3u) << 28);
    const uint32_t branch_pc = slot_pc - 4;
    g_dirty_safe_resume_pc = branch_pc;
    cpu->pc = branch_pc;
    psx::machine_debug_seams.psx_publish_note(3, branch_pc, slot_pc);
    psx_check_interrupts_at(cpu, branch_pc);
    g_dirty_safe_resume_pc = saved_safe_pc;
    // The whole context goes: a refused check must not leave a stale frame for the next one.
    s_chk.ds_pc = s_chk.ds_target = s_chk.ds_bits = 0;
    bool delivered = g_irq_deliver_count != delivered_before;
    if (delivered && cpu->pc == 0) cpu->pc = branch_pc;
    return delivered ? 1 : 0;
}

int psx_interrupt_delivery_needed(CPUState* cpu) { return delivery_needed(cpu); }

int psx_irq_opcode_eligible(uint32_t pc) {
    if (!psx::source_gpu_runtime_on()) return 1;
    uint32_t word = 0;
    if (!pc || !aligned(pc) || !psx_peek_word(pc, &word)) return 1;
    return (word >> 26) == psx::r3000::kCop2 ? 0 : 1;
}

int rfe_steps_over_gte_command(uint32_t exit_pc, uint32_t epc) {
    if (!same_pc(exit_pc, epc + 4)) return 0;
    uint32_t word = 0;
    if (!psx_peek_word(epc, &word)) return 0;
    // COP2 with bit 25 set: a GTE command.
    return (word >> 26) == psx::r3000::kCop2 && (word & (1u << 25)) ? 1 : 0;
}

int defer_switch_enabled(void) { return psx::switches::kDeferSwitch.get() ? 1 : 0; }

void psx_exception_longjmp(void) {
    // Outside a handler the escape point belongs to a finished delivery: jumping there
    // would resume a dead stack frame.
    if (!s_exc.in_exception) trap_crash("fatal: exception escape with no interrupt handler running");
    exception_escape(1, 2, 1);
}

void psx_restore_state_escape(void) {
    if (!s_exc.in_exception) return;
    exception_escape(2, 1, 2);
}

void psx_rfe_mark_escape(void) {
    g_rfe_escape_pending = 1;
    if (s_exc.in_exception && g_exc_escape_reason != PSX_EXC_ESCAPE_SENTINEL) g_exc_escape_reason = PSX_EXC_ESCAPE_RFE;
}

void psx_rfe_escape_check(CPUState* cpu) {
    if (!g_rfe_escape_pending) return;
    if (s_exc.in_exception) {
        if (cpu->pc != kSentinel && psx_fiber_current() == g_exception_owner_fiber) {
            g_rfe_escape_pending = 0;
            if (g_exc_escape_reason == PSX_EXC_ESCAPE_SENTINEL) g_exc_escape_reason = PSX_EXC_ESCAPE_RFE;
            psx::machine_codegen_seams.overlay_loader_shadow_escape_fixup(g_exc_setjmp_epoch);
            longjmp(exception_jmpbuf, 1);
        }
        return;
    }
    g_rfe_escape_pending = 0;
    if (!(g_psx_dispatch_depth > 1 || g_call_unit_depth)) return;
    uint32_t pc = cpu->pc;
    if (!psx_scheduler_can_resume_at(pc)) return;
    uint32_t tcb = current_tcb();
    if (!tcb || peek((tcb & 0x1FFFFFFFu) + 136) != pc) return;
    if (psx::machine_codegen_seams.overlay_loader_shadow_native_thread_switch_bail()) return;
    psx_cyc_batch_flush();
    psx::irq_latch_set_compiled_resume_pc(0);
    g_dirty_interp_active = 0;
    psx_scheduler_rfe_resume(cpu, pc, 0);
}

void interrupts_init(void) {
    interrupts_frame_clock_init();
    s_exc.in_exception = false;
    psx_devices_note_change();
    s_exc.nest_depth = 0;
    s_chk.changethread_noted = false;
    g_psx_dispatch_depth = 0;
    s_diag.total_checks = 0;
    interrupts_note_vblank_edge();
    s_diag.exceptions_entered = 0;
    s_diag.nested_refusals = 0;
    s_diag.need = {};
    s_diag.path = {};
    s_chk.cooldown = 0;
    s_chk.last_outcome = 0xFFFF;
    s_chk.last_istat_seen = 0;
    i_stat = 0;
    i_mask = 0;
    psx_irq_refresh_cause_ip2();
    interrupts_sio_seq_resync();
    s_chk.defer_pending = s_chk.defer_target = s_chk.defer_source = 0;
    s_chk.ds_pc = s_chk.ds_target = s_chk.ds_bits = 0;
    psx_irq_clear_resume_latches();
    g_pending_exception_longjmp = 0;
    g_rfe_escape_pending = 0;
    g_exc_escape_reason = 0;
    g_exception_real_epc = 0;
    s_diag.fast_maintenance = 0;
    g_dirty_safe_resume_pc = 0;
    g_cosim_dirty_pump_site = 0;
}

void interrupts_resync_after_restore(void) {
    s_chk.cooldown = 0;
    s_exc.in_exception = false;
    psx_devices_note_change();
    s_exc.nest_depth = 0;
    s_chk.changethread_noted = false;
    interrupts_sio_seq_resync();
    s_chk.defer_pending = s_chk.defer_target = s_chk.defer_source = 0;
    g_pending_exception_longjmp = 0;
    g_rfe_escape_pending = 0;
    g_exc_escape_reason = 0;
    g_exception_real_epc = 0;
    psx_irq_clear_resume_latches();
    s_diag.fast_maintenance = 0;
    s_diag.total_checks = 0;
    g_dirty_safe_resume_pc = 0;
    g_cosim_dirty_pump_site = 0;
    g_ls_suppress_record = 0;
    psx::machine_gpu_seams.gpu_vblank_clear_deferred_present();
}

void interrupts_timing_state_get(PsxIrqTimingState* out) {
    if (!out) return;
    out->cooldown_deadline = s_chk.cooldown;
    out->slot_pc = s_chk.ds_pc;
    out->slot_branch_target = s_chk.ds_target;
    out->slot_cause_bits = s_chk.ds_bits;
    out->defer_source_tcb = s_chk.defer_source;
    out->defer_target_tcb = s_chk.defer_target;
    out->defer_pending = s_chk.defer_pending;
}

void interrupts_timing_state_set(const PsxIrqTimingState* in) {
    if (!in) return;
    s_chk.cooldown = in->cooldown_deadline;
    s_chk.ds_pc = in->slot_pc;
    s_chk.ds_target = in->slot_branch_target;
    s_chk.ds_bits = in->slot_cause_bits;
    s_chk.defer_source = in->defer_source_tcb;
    s_chk.defer_target = in->defer_target_tcb;
    s_chk.defer_pending = in->defer_pending ? 1 : 0;
}

void psx_note_changethread_in_handler_switch(void) { s_chk.changethread_noted = true; }
uint64_t psx_exception_setjmp_epoch(void) { return g_exc_setjmp_epoch; }
int psx_defer_switch_pending(void) { return s_chk.defer_pending ? 1 : 0; }
int interrupts_source_irq_slot_live(void) { return (s_chk.ds_pc || s_chk.ds_target || s_chk.ds_bits) ? 1 : 0; }
int psx_interrupt_cooldown_active(void) { return s_chk.cooldown && now_cycle() < s_chk.cooldown; }
int interrupts_timing_perturb(const char* name) {
    if (!name || strcmp(name, "irq_cooldown") != 0) return 0;
    s_chk.cooldown = now_cycle() + 1000000;
    return 1;
}

} // extern "C"

extern "C" {

size_t interrupts_timing_wire_bytes(void) { return PSX_TIMING_WIRE_BYTES; }

void interrupts_timing_wire_write(uint8_t* buf) {
    if (!buf) return;
    psx::frame_clock_timing_write(buf);
    PsxIrqTimingState irq;
    interrupts_timing_state_get(&irq);
    psx::le::put64(buf + 32, irq.cooldown_deadline);
    psx::le::put32(buf + 40, irq.slot_pc);
    psx::le::put32(buf + 44, irq.slot_branch_target);
    psx::le::put32(buf + 48, irq.slot_cause_bits);
    psx::le::put32(buf + 52, irq.defer_source_tcb);
    psx::le::put32(buf + 56, irq.defer_target_tcb);
    psx::le::put32(buf + 60, irq.defer_pending ? 1u : 0u);
}

int interrupts_timing_wire_validate(const uint8_t* buf, size_t size) {
    if (!buf || size != PSX_TIMING_WIRE_BYTES) return 0;
    const uint32_t slot_pc = psx::le::get32(buf + 40);
    const uint32_t slot_target = psx::le::get32(buf + 44);
    const uint32_t slot_bits = psx::le::get32(buf + 48);
    // The slot is set by a check at a branch (BD always, BT when taken, CE the coprocessor).
    constexpr uint32_t kSlotCauseMask = 0xF0000000u;
    // A delivery clears the slot's PC and leaves the other two until the check returns, and
    // only a non-zero PC makes them count; each word that is set must still make sense.
    const auto code_or_zero = [](uint32_t pc) { return pc == 0 || psx_code_address_ok(pc); };
    const bool bits_ok = slot_bits == 0 || ((slot_bits & 0x80000000u) && !(slot_bits & ~kSlotCauseMask));
    if (!code_or_zero(slot_pc) || !code_or_zero(slot_target) || !bits_ok) return 0;
    if (slot_pc != 0 && (slot_target == 0 || slot_bits == 0)) return 0;
    const auto tcb_ok = [](uint32_t tcb) {
        return tcb == 0 || (psx_code_address_ok(tcb) && (tcb & 0x1FFFFFFFu) < g_psx_ram_size);
    };
    if (!tcb_ok(psx::le::get32(buf + 52)) || !tcb_ok(psx::le::get32(buf + 56))) return 0;
    return psx::le::get32(buf + 60) <= 1 ? 1 : 0;
}

int interrupts_timing_wire_read(const uint8_t* buf, size_t size) {
    if (!interrupts_timing_wire_validate(buf, size)) return 0;
    psx::frame_clock_timing_read(buf);
    PsxIrqTimingState irq;
    irq.cooldown_deadline = psx::le::get64(buf + 32);
    irq.slot_pc = psx::le::get32(buf + 40);
    irq.slot_branch_target = psx::le::get32(buf + 44);
    irq.slot_cause_bits = psx::le::get32(buf + 48);
    irq.defer_source_tcb = psx::le::get32(buf + 52);
    irq.defer_target_tcb = psx::le::get32(buf + 56);
    irq.defer_pending = psx::le::get32(buf + 60) ? 1u : 0u;
    interrupts_timing_state_set(&irq);
    return 1;
}

} // extern "C"

namespace {
// A data-shard replay takes pending interrupts as if at the replayed function's return.
[[maybe_unused]] const bool s_replay_poll_attached =
    (psx::data_shards_attach_replay_poll(psx_check_interrupts_at), true);
} // namespace
