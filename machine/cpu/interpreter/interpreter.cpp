/*
 * Executes R3000A instructions one at a time: a word is fetched, the load delay is settled, cycles
 * are charged and the instruction is carried out by its opcode. A handler returns 0 when execution
 * goes on at *next, and 1 when ctx->pc holds the way on or an abort was recorded. Branches and
 * jumps run their delay slot through the same path before they move ctx->pc. Calls may leave for
 * an override, compiled code or the dispatcher and then come back at the link address. The
 * delay-slot marker and the sampled modes are shared state, so nested runs save them and put them
 * back.
 */
#include "machine/cpu/interpreter/interpreter.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "machine/clock/guest_clock.h"
#include "machine/clock/lockstep.h"
#include "machine/cpu/dispatch/bios_dispatch.h"
#include "machine/cpu/cpu_switches.h"
#include "machine/cpu/cpu_traps.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/cpu/trace/fntrace.h"
#include "machine/cpu/sites/game_option_sites.h"
#include "machine/cpu/interpreter/instruction_results.h"
#include "machine/cpu/interpreter/interpreter_diagnostics.h"
#include "machine/cpu/interpreter/interpreter_internal.h"
#include "machine/cpu/interpreter/load_delay.h"
#include "machine/cpu/interpreter/muldiv_stalls.h"
#include "machine/cpu/r3000_opcodes.h"
#include "machine/cpu/sites/site_hooks.h"
#include "machine/cpu/interpreter/timed_loads.h"
#include "machine/cpu/sites/widescreen_sites.h"
#include "machine/dma/dma.h"
#include "machine/gte/gte.h"
#include "machine/gte/gte_precision.h"
#include "machine/gte/gte_stalls.h"
#include "machine/gte/pgxp.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/data_shards.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/icache.h"
#include "machine/memory/le_bytes.h"
#include "machine/seams/codegen.h"
#include "machine/seams/debug.h"
#include "machine/seams/devices.h"
#include "machine/seams/enhance.h"
#include "machine/seams/mods.h"

using namespace psx::r3000;

extern "C" {

uint64_t g_dirty_ram_aborts = 0;
uint64_t g_dirty_ram_insns_run = 0;
uint64_t g_slice_irq_taken = 0;
// Bails that ended at the frame they were heading for; the next counter is of the bails
// psx_call_contract started.
uint64_t g_psx_bail_resolved = 0;
uint64_t g_psx_bail_first = 0;
uint64_t g_async_rfe_fire_count = 0;
uint32_t g_async_rfe_resume_pc = 0;
uint64_t g_async_rfe_set_count = 0;
uint64_t g_sentinel_reach_async = 0;
// The latest word the interpreter did not run, with its pc and the reason; a second abort
// overwrites the first.
PsxInterpAbort g_interp_abort;

// Register roles by opcode: bit 0 rs, bit 1 rt, bit 2 rd, bit 3 writes r31.
const PsxCycDepResMask psx_cyc_dep_res_mask = [] {
    // Entries not set below stay 0 and name no register, among them J, SYSCALL, BREAK, the
    // coprocessor moves, LWC2 and SWC2.
    PsxCycDepResMask m{};
    m.op_roles[kRegimm] = 1; // +8 for the linking forms, added at use
    m.op_roles[kJal] = 8;
    for (uint32_t op : {kBeq, kBne, kAddi, kAddiu, kSlti, kSltiu, kAndi, kOri, kXori, kSb, kSh, kSwl, kSw, kSwr})
        m.op_roles[op] = 3;
    // A load names its base register here and not its target: rt is handed to the load helpers as
    // an argument of its own.
    for (uint32_t op : {kBlez, kBgtz, kLb, kLh, kLwl, kLw, kLbu, kLhu, kLwr}) m.op_roles[op] = 1;
    m.op_roles[kLui] = 2;
    // 6 is rt and rd: the amount of these shifts is in the instruction word, so rs is no operand.
    for (uint32_t f : {kSll, kSrl, kSra}) m.special_roles[f] = 6;
    for (uint32_t f : {kSllv, kSrlv, kSrav, kAdd, kAddu, kSub, kSubu, kAnd, kOr, kXor, kNor, kSlt, kSltu})
        m.special_roles[f] = 7;
    m.special_roles[kJr] = 5;
    m.special_roles[kJalr] = 5;
    m.special_roles[kMfhi] = 4;
    m.special_roles[kMflo] = 4;
    m.special_roles[kMthi] = 1;
    m.special_roles[kMtlo] = 1;
    for (uint32_t f : {kMult, kMultu, kDiv, kDivu}) m.special_roles[f] = 3;
    return m;
}();

} // extern "C"

namespace {

// In step_in_context an MFC0 of one of these registers goes through the load delay; a read of
// another one writes rt at once.
constexpr uint32_t kReadableCop0 = 0xFBE8u; // 3, 5..9, 11..15

using psx::interp::g_modes;
using psx::interp::icache_mode;
using psx::interp::lockstep_mode;
using psx::interp::source_mode;
psx::interp::DelaySlotMarker& s_interp = psx::interp::g_slot;

// The readings stay as they are until the next sample or restore, so a mode switched during a hold
// shows in them after resample().
void sample_modes() {
    g_modes.source_gpu = psx::source_gpu_runtime_on();
    g_modes.lockstep = psx_lockstep_replay_active() != 0;
    g_modes.icache = psx_icache_enabled() != 0;
    g_modes.held = true;
}

inline uint32_t op_of(uint32_t w) { return w >> 26; }
inline uint32_t rs_of(uint32_t w) { return (w >> 21) & 31; }
inline uint32_t rt_of(uint32_t w) { return (w >> 16) & 31; }
inline uint32_t rd_of(uint32_t w) { return (w >> 11) & 31; }
inline uint32_t sa_of(uint32_t w) { return (w >> 6) & 31; }
inline uint32_t fn_of(uint32_t w) { return w & 63; }
inline uint32_t simm(uint32_t w) { return imm_signed(w); }
inline uint32_t uimm(uint32_t w) { return imm_unsigned(w); }

inline void set_reg(CPUState* ctx, uint32_t r, uint32_t v) {
    // Writing first and clearing r0 afterwards keeps r0 at 0 without a branch on the register
    // number.
    ctx->gpr[r] = v;
    ctx->gpr[0] = 0;
}

// Leaves a record and a count and touches no guest state; ending the step is up to the caller's
// return.
void abort_insn(uint32_t pc, uint32_t word, const char* reason) {
    g_interp_abort = {1, pc, word, reason};
    ++g_dirty_ram_aborts;
}

// word is the instruction as fetched, before an immediate patch, while addr has already been
// computed with the patched offset.
uint32_t mod_address(CPUState* ctx, uint32_t pc, uint32_t word, uint32_t addr) {
    return g_psx_mod_instruction_hooks ? psx::machine_mods_seams.psx_mod_memory_address(ctx, pc, word, addr) : addr;
}

// Most runs have no backdrop handling: the hook test keeps the call off the ALU path.
inline bool backdrop_site(CPUState* ctx, uint32_t pc, uint32_t word) {
    // True makes the caller skip its own register write.
    return g_psx_ws_hooks.backdrop_preload && ws_backdrop_value_site(ctx, pc, word);
}

// Ends a branch or jump: the delay slot runs, then control continues at the target.
int finish_transfer(CPUState* ctx, uint32_t pc, uint32_t target, bool taken) {
    // 1 from the slot means that a fault or an interrupt has already settled where control goes,
    // and writing the branch's target to ctx->pc would lose that. Otherwise an untaken branch at
    // 0x80010000 goes on at 0x80010008, past its slot at 0x80010004.
    if (exec_delay_slot(ctx, pc + 4, target, taken)) return 1;
    ctx->pc = taken ? target : pc + 8;
    return 1;
}

// The rest of a call after its delay slot; the outcome says which way it went.
int carry_out_call(CPUState* ctx, uint32_t pc, uint32_t target, bool is_jalr, uint32_t link_reg, uint32_t* next,
                   uint32_t* outcome) {
    const uint32_t ra = pc + 8;
    // Read after the delay slot has run, so a stack adjustment placed in the slot belongs to the
    // caller. With r29 at 0x801FFF00 and an ADDIU of -16 in the slot, the callee has to come back
    // with 0x801FFEF0.
    const uint32_t sp_at_call = ctx->gpr[29];
    const uint32_t caller_phys = pc & 0x1FFFFFFFu;
    uint32_t span_lo = 0, span_hi = 0;
    dirty_ram_span_get(&span_lo, &span_hi);
    // A caller inside the span has its calls interpreted whatever their target is. An upper end of
    // 0 means there is no span, and the upper end itself is outside it.
    const bool in_span = span_hi != 0 && caller_phys >= span_lo && caller_phys < span_hi;
    // A finished call return that did not continue at ra was redirected.
    auto returned = [&](uint32_t base) {
        const int r = dirty_ram_finish_call_return(ctx, ra, next);
        *outcome = base + (r ? PSX_CALL_REDIRECTED : 0);
        return r;
    };
    *outcome = PSX_CALL_INTERPRETED;
    // Text translation sees every call's arguments once: here for the calls the
    // interpreter carries out itself, and the dispatch's record is told it has.
    psx::enhance_seams.text_xlate_on_dispatch(ctx, target);
    // In these cases the callee is interpreted by moving to its first instruction. A JALR that
    // links to another register leaves r31 alone, so a return from it could not meet
    // psx_call_contract, which compares r31 with ra.
    if (g_precise_mode || lockstep_mode() || in_span || (is_jalr && link_reg != 31)) {
        ctx->pc = target;
        return 1;
    }
    if (g_psx_func_override_hook) {
        // Cleared so that a nonzero pc after the hook shows that control was moved, not returned.
        ctx->pc = 0;
        if (g_psx_func_override_hook(ctx, target & 0x1FFFFFFCu)) {
            *outcome = PSX_CALL_OVERRIDE;
            // The contract comes last because testing it can itself start a bail. It is not asked
            // when a bail is already under way or the override chose a pc.
            if (g_psx_call_bail || ctx->pc != 0 || !psx_call_contract(ctx, ra, sp_at_call)) return 1;
            return returned(PSX_CALL_OVERRIDE);
        }
    }
    // Cleared again, since an override that declined the call may have left a value here, and the
    // test after the native call relies on 0.
    ctx->pc = 0;
    if (psx::machine_codegen_seams.overlay_loader_call_native(ctx, target)) {
        *outcome = g_psx_call_bail ? PSX_CALL_NATIVE_BAIL : PSX_CALL_NATIVE_MOVED;
        if (g_psx_call_bail || ctx->pc != 0) return 1;
        *outcome = PSX_CALL_NATIVE_BROKE;
        // The outcome is set before this test because a failed contract leaves at once, with its
        // bail just started.
        if (!psx_call_contract(ctx, ra, sp_at_call)) return 1;
        return returned(PSX_CALL_NATIVE);
    }
    // Targets that are not in modified RAM go to the dispatcher, and so does a JAL or linking
    // branch to a word that does not decode. A JALR is not put to that second test.
    if (!is_local_dirty_target(target) || (!is_jalr && !dirty_ram_word_looks_decodable(fetch_word(target)))) {
        dispatch_nonlocal_call(ctx, target, ra);
        *outcome = g_psx_call_bail ? PSX_CALL_NONLOCAL_BAIL : PSX_CALL_NONLOCAL_MOVED;
        if (g_psx_call_bail || ctx->pc != 0) return 1;
        return returned(PSX_CALL_NONLOCAL);
    }
    // Modified RAM with no compiled code to run: the interpreter goes on inside the callee, and
    // the outcome is still the PSX_CALL_INTERPRETED set at the start.
    ctx->pc = target;
    return 1;
}

// The caller has already written the link register and read the target, so a delay slot that uses
// or changes either register behaves as on the processor. The early return for a slot that took
// control lies before callret_begin, so each record opened here is also closed.
int do_call(CPUState* ctx, uint32_t pc, uint32_t target, bool is_jalr, uint32_t link_reg, uint32_t* next) {
    if (exec_delay_slot(ctx, pc + 4, target, true)) return 1;
    PsxCallRetRecord* record = callret_begin(ctx, pc, target);
    uint32_t outcome = 0;
    const int r = carry_out_call(ctx, pc, target, is_jalr, link_reg, next, &outcome);
    callret_end(record, ctx, outcome);
    return r;
}

} // namespace

namespace psx::interp {
// Says whether a delay slot is running, at which pc, and whether it faulted. exec_delay_slot sets
// it, and interp_exception reads it to report the branch's address.
DelaySlotMarker g_slot;
ModeProbes g_modes;

bool is_control_transfer(uint32_t w) {
    const uint32_t op = w >> 26;
    // Opcodes 1 to 7: REGIMM, J, JAL and the four conditional branches. SYSCALL and BREAK do not
    // count as transfers, so exec_delay_slot accepts them in a slot.
    if (op >= kRegimm && op <= kBgtz) return true;
    return op == kSpecial && ((w & 63) == kJr || (w & 63) == kJalr);
}

// Bit n of the result stands for register n. ADDU r2, r4, r5 has roles 7 and gives bits 2, 4 and
// 5, 0x34; ADDIU r2, r4, 1 has roles 3 and gives 0x14.
uint32_t reg_mask_of(uint32_t word) {
    const uint32_t op = op_of(word);
    uint32_t roles = op == 0 ? psx_cyc_dep_res_mask.special_roles[fn_of(word)] : psx_cyc_dep_res_mask.op_roles[op];
    // Dropping the low bit of rt matches BLTZAL (0x10) and BGEZAL (0x11) in one test; both write
    // r31.
    if (op == kRegimm && (rt_of(word) & 0x1E) == kBltzal) roles |= 8;
    // Branch-free: each role bit selects its register's bit.
    return ((0u - (roles & 1)) & (1u << rs_of(word))) | ((0u - ((roles >> 1) & 1)) & (1u << rt_of(word))) |
           ((0u - ((roles >> 2) & 1)) & (1u << rd_of(word))) | ((0u - ((roles >> 3) & 1)) & 0x80000000u);
}
} // namespace psx::interp

namespace {
using psx::interp::div_signed;
using psx::interp::div_unsigned;
using psx::interp::is_control_transfer;
using psx::interp::mark_executed;
using psx::interp::mult_signed;
using psx::interp::mult_unsigned;
using psx::interp::reg_mask_of;

// After a write to SR or Cause, a software interrupt that became deliverable is taken
// before the next instruction.
int cop0_write_check(CPUState* ctx, uint32_t pc) {
    uint32_t sr = ctx->cop0[PSX_COP0_SR];
    // Bits 8 and 9 of Cause are the software requests, the same bits of SR are their masks, and SR
    // bit 0 is the global enable.
    if (((ctx->cop0[PSX_COP0_CAUSE] & 0x300u) & sr) && (sr & 1u)) {
        // The interrupt is offered at the instruction after the MTC0, so returning from it does
        // not repeat the write.
        uint32_t resume = pc + 4;
        ctx->pc = resume;
        psx_check_interrupts_at(ctx, resume);
        if (ctx->pc != resume) return 1;
        // Nothing was taken. The pc is cleared again and the 0 returned lets execution go on at
        // *next.
        ctx->pc = 0;
    }
    return 0;
}

// Tells PGXP what a SPECIAL instruction did with its operands s (rs) and t (rt).
void pgxp_special(CPUState* ctx, uint32_t w, uint32_t s, uint32_t t) {
    // Called after the instruction, so HI, LO and rd hold the new values while s and t are those
    // read before it. That matters when rd is also a source, as in ADDU r4, r4, r5.
    const uint32_t fn = fn_of(w);
    if (fn >= kMult && fn <= kDivu) {
        psx_pgxp_muldiv(ctx, w, ctx->hi, ctx->lo, s, t);
    } else if (fn == kMthi || fn == kMtlo) {
        // The rd field is no destination in MTHI and MTLO, so the moved value s is passed as the
        // result.
        psx_pgxp_alu(ctx, w, s, s, t);
    } else if (fn <= kSrav && fn != 1 && fn != 5) {
        // Functions 1 and 5 are gaps among the shifts. From SLLV on the amount is the low five
        // bits of rs; below it, the shift field.
        psx_pgxp_alu(ctx, w, ctx->gpr[rd_of(w)], t, fn >= kSllv ? s & 31u : sa_of(w));
    } else if ((fn >= kAdd && fn <= kSltu) || fn == kMfhi || fn == kMflo) {
        psx_pgxp_alu(ctx, w, ctx->gpr[rd_of(w)], s, t);
    }
}

int exec_special(CPUState* ctx, uint32_t pc, uint32_t w, uint32_t* next) {
    // Both operands are read before anything is written, so an instruction whose rd is also rs or
    // rt, a JALR included, works on the old values.
    const uint32_t s = ctx->gpr[rs_of(w)], t = ctx->gpr[rt_of(w)], d = rd_of(w);
    switch (fn_of(w)) {
        case kSll: set_reg(ctx, d, alu_sll(t, sa_of(w))); break;
        case kSrl: set_reg(ctx, d, alu_srl(t, sa_of(w))); break;
        case kSra: set_reg(ctx, d, alu_sra(t, sa_of(w))); break;
        case kSllv: set_reg(ctx, d, alu_sllv(t, s)); break;
        case kSrlv: set_reg(ctx, d, alu_srlv(t, s)); break;
        case kSrav: set_reg(ctx, d, alu_srav(t, s)); break;
        case kJr:
            // A misaligned target faults at the jump itself, before the delay slot runs and, for
            // JALR below, before the link is written.
            if (s & 3) {
                interp_exception(ctx, kExcLoadAddress, s, pc);
                return 1;
            }
            return finish_transfer(ctx, pc, s, true);
        case kJalr: {
            if (s & 3) {
                interp_exception(ctx, kExcLoadAddress, s, pc);
                return 1;
            }
            if (d) set_reg(ctx, d, link_address(pc));
            return do_call(ctx, pc, s, true, d, next);
        }
        case kSyscall: {
            // psx_syscall finds the instruction's address in ctx->pc. If it leaves 0 there,
            // execution goes on at *next; another value is where control goes.
            ctx->pc = pc;
            psx_syscall(ctx, (w >> 6) & 0xFFFFF);
            return ctx->pc != 0 ? 1 : 0;
        }
        case kBreak: {
            uint32_t code = (w >> 6) & 0xFFFFF;
            // The guest's own vector is tried first, except from a delay slot; psx_break takes
            // what it declines.
            if (s_interp.in_delay_slot || !psx_break_enter_guest_vector(ctx, pc)) psx_break(ctx, code, pc);
            return 1;
        }
        case kMfhi:
            // A read of HI or LO waits for a multiply or divide still under way, so the stall is
            // charged before the value is taken.
            psx_muldiv_stall(ctx);
            set_reg(ctx, d, ctx->hi);
            break;
        case kMflo:
            psx_muldiv_stall(ctx);
            set_reg(ctx, d, ctx->lo);
            break;
        case kMthi: ctx->hi = s; break;
        case kMtlo: ctx->lo = s; break;
        case kMult: mult_signed(ctx, s, t); break;
        case kMultu: mult_unsigned(ctx, s, t); break;
        case kDiv: div_signed(ctx, s, t); break;
        case kDivu: div_unsigned(ctx, s, t); break;
        case kAdd: { // on signed overflow, leaving rd unchanged
            const uint32_t r = alu_add(s, t);
            if (add_overflows(s, t)) {
                ctx->pc = pc;
                psx_arith_overflow(ctx);
            }
            set_reg(ctx, d, r);
            break;
        }
        case kAddu:
            if (!backdrop_site(ctx, pc, w)) set_reg(ctx, d, alu_addu(s, t));
            break;
        case kSub: {
            const uint32_t r = alu_sub(s, t);
            if (sub_overflows(s, t)) {
                ctx->pc = pc;
                psx_arith_overflow(ctx);
            }
            // The flag keeps the site lookup off the ordinary path. A site is given the plain
            // result, and what it returns is what rd receives; the other ALU sites follow the same
            // pattern.
            set_reg(ctx, d, g_ws_alu_sites_live ? ws_subu_site(pc, w, t, r) : r);
            break;
        }
        case kSubu: {
            const uint32_t r = alu_subu(s, t);
            set_reg(ctx, d, g_ws_alu_sites_live ? ws_subu_site(pc, w, t, r) : r);
            break;
        }
        case kAnd: {
            const uint32_t r = alu_and(s, t);
            set_reg(ctx, d, g_ws_alu_sites_live ? ws_and_site(pc, w, s, t, r) : r);
            break;
        }
        case kOr:
            if (!backdrop_site(ctx, pc, w)) set_reg(ctx, d, alu_or(s, t));
            break;
        case kXor: set_reg(ctx, d, alu_xor(s, t)); break;
        case kNor: set_reg(ctx, d, alu_nor(s, t)); break;
        case kSlt: {
            const uint32_t r = alu_slt(s, t);
            set_reg(ctx, d, g_ws_alu_sites_live ? ws_slt_site(ctx, pc, w, s, t, r) : r);
            break;
        }
        case kSltu: {
            const uint32_t r = alu_sltu(s, t);
            set_reg(ctx, d, g_ws_alu_sites_live ? ws_sltu_site(pc, w, s, t, r) : r);
            break;
        }
        default: break; // unassigned functions do nothing
    }
    // Reached by the cases that break out of the switch; jumps, SYSCALL and BREAK have returned by
    // now.
    if (g_pgxp_active) pgxp_special(ctx, w, s, t);
    return 0;
}

int exec_regimm(CPUState* ctx, uint32_t pc, uint32_t w, uint32_t* next) {
    const int32_t s = (int32_t)ctx->gpr[rs_of(w)];
    // An offset field of 0xFFFF is -1 word, so the target is pc + 4 - 4, the branch itself.
    const uint32_t target = branch_target(pc, branch_offset(w));
    switch (rt_of(w)) {
        case kBltz: return finish_transfer(ctx, pc, target, dirty_ram_bltz_taken(pc, w, (uint32_t)s));
        case kBgez: return finish_transfer(ctx, pc, target, dirty_ram_bgez_taken(pc, w, (uint32_t)s));
        case kBltzal:
        case kBgezal: {
            // The link is written whether or not the branch is taken. s was read before, so a
            // BGEZAL that tests r31 sees the old value.
            set_reg(ctx, 31, link_address(pc));
            const bool cond = rt_of(w) == kBltzal ? branch_bltz((uint32_t)s) : branch_bgez((uint32_t)s);
            const bool taken = ws_branch_rules(pc, w, (uint32_t)s, cond, kWsAllRules);
            // Taken, it is a call: compiled code it reaches returns to the link, as after a JAL,
            // and the caller goes on there (a branch would leave the dispatch at its return).
            if (taken) return do_call(ctx, pc, target, false, 31, next);
            return finish_transfer(ctx, pc, target, false);
        }
        default: abort_insn(pc, w, "REGIMM rt"); return 1;
    }
}

int exec_cop0(CPUState* ctx, uint32_t pc, uint32_t w) {
    const uint32_t rs = rs_of(w), rt = rt_of(w), rd = rd_of(w);
    if (rs == kMfc || rs == kCfc) {
        set_reg(ctx, rt, ctx->cop0[rd]);
        return 0;
    }
    if (rs == kMtc || rs == kCtc) {
        uint32_t v = ctx->gpr[rt];
        // Software can change just the two request bits of Cause: writing 0xFFFFFFFF over
        // 0x00000400 gives 0x00000700.
        if (rd == PSX_COP0_CAUSE)
            ctx->cop0[rd] = (ctx->cop0[rd] & ~0x300u) | (v & 0x300u);
        else
            ctx->cop0[rd] = v;
        // Either write can make a request deliverable, SR by unmasking it and Cause by raising it.
        if (rd == PSX_COP0_SR || rd == PSX_COP0_CAUSE) return cop0_write_check(ctx, pc);
        return 0;
    }
    if (rs == kCopCommand && fn_of(w) == kRfe) {
        uint32_t sr = ctx->cop0[PSX_COP0_SR];
        // Pops the stack of mode and enable pairs: bits 2 to 5 move down to 0 to 3, while bits 4
        // and 5 keep their value. Low bits of 0x14 become 0x15. interp_exception makes the
        // matching push.
        ctx->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
        psx_rfe_mark_escape();
        return 0;
    }
    abort_insn(pc, w, "COP0 op");
    return 1;
}

int exec_cop2(CPUState* ctx, uint32_t pc, uint32_t w) {
    // Bit 25 marks a GTE command, whose lower 25 bits say what to compute; without it the word is
    // a register move chosen by rs.
    if (w & (1u << 25)) {
        gte_execute(ctx, w & 0x1FFFFFFu);
        return 0;
    }
    const uint32_t rs = rs_of(w), rt = rt_of(w), rd = rd_of(w);
    switch (rs) {
        case kMfc:
        case kCfc: {
            psx_gte_read(ctx, rt);
            const uint32_t v = rs == kMfc ? gte_read_data(ctx, rd) : gte_read_ctrl(ctx, rd);
            set_reg(ctx, rt, v);
            if (g_pgxp_active) psx_pgxp_cop2(ctx, w, v, 0);
            return 0;
        }
        case kMtc:
            // The stall comes before the register write, so the move waits for a GTE command still
            // running. CTC2, LWC2 and SWC2 keep the same order.
            psx_gte_stall(ctx);
            gte_write_data(ctx, rd, ctx->gpr[rt]);
            if (g_pgxp_active) psx_pgxp_cop2(ctx, w, ctx->gpr[rt], 0);
            return 0;
        case kCtc:
            psx_gte_stall(ctx);
            gte_write_ctrl(ctx, rd, ctx->gpr[rt]);
            if (g_pgxp_active) psx_pgxp_cop2(ctx, w, ctx->gpr[rt], 0);
            return 0;
        default: abort_insn(pc, w, "COP2 op"); return 1;
    }
}

int exec_load(CPUState* ctx, uint32_t pc, uint32_t w, uint32_t unpatched) {
    const uint32_t rt = rt_of(w);
    // exec_one_fetched_inner takes no cycle step for these loads; the operand mask goes to the
    // load helper instead, which does the timing.
    const uint32_t mask = reg_mask_of(w);
    const uint32_t addr = mod_address(ctx, pc, unpatched, effective_address(ctx->gpr[rs_of(w)], simm(w)));
    switch (op_of(w)) {
        case kLb: set_reg(ctx, rt, load_lb(psx_cyc_load_byte(ctx, addr, rt, mask))); break;
        case kLbu: set_reg(ctx, rt, psx_cyc_load_byte(ctx, addr, rt, mask) & 0xFFu); break;
        case kLh:
        case kLhu: {
            // The alignment test stands before the access, so a fault leaves memory unread and rt
            // unwritten.
            if (addr & 1) {
                interp_exception(ctx, kExcLoadAddress, addr, pc);
                return 1;
            }
            uint32_t v = psx_cyc_load_half(ctx, addr, rt, mask) & 0xFFFFu;
            v = op_of(w) == kLh ? load_lh(v) : v;
            set_reg(ctx, rt, g_psx_ws_hooks.is_cull_clip_edge_x_load_site ? ws_clip_edge_load(pc, v) : v);
            break;
        }
        case kLw:
            if (addr & 3) {
                interp_exception(ctx, kExcLoadAddress, addr, pc);
                return 1;
            }
            {
                const uint32_t v = psx_cyc_load_word(ctx, addr, rt, mask);
                const bool site = g_ws_alu_sites_live || g_psx_ws_hooks.is_cull_clip_edge_x_load_site;
                set_reg(ctx, rt, site ? ws_lw_site(pc, v) : v);
            }
            break;
        case kLwl:
        case kLwr: {
            // Taken through the load-delay code and not from gpr: with LWL and LWR back to back,
            // the first one's result may still be waiting there.
            const uint32_t old = psx::load_delay::merge_base(ctx, rt);
            uint32_t mem = psx_cyc_load_word(ctx, addr & ~3u, rt, mask);
            uint32_t n = addr & 3;
            // With memory 0x11223344, old register 0xAABBCCDD and n = 1, LWL gives 0x3344CCDD and
            // LWR gives 0xAA112233. The pair has no alignment fault, since the word is read at the
            // aligned address.
            set_reg(ctx, rt, op_of(w) == kLwl ? lwl_merge(mem, old, n) : lwr_merge(mem, old, n));
            break;
        }
    }
    if (g_pgxp_active) psx_pgxp_load(ctx, w, addr, ctx->gpr[rt]);
    return 0;
}

int exec_store(CPUState* ctx, uint32_t pc, uint32_t w, uint32_t unpatched) {
    uint32_t v = ctx->gpr[rt_of(w)];
    const uint32_t addr = mod_address(ctx, pc, unpatched, effective_address(ctx->gpr[rs_of(w)], simm(w)));
    // A game option may replace the value at this site; the size masks and merges below then work
    // on the replacement.
    if (g_psx_game_option_site_count && psx_game_option_store_site(pc))
        v = psx::machine_mods_seams.psx_game_option_store(addr, v);
    // Set before the write, so that whatever the write sets off can tell which instruction stored.
    g_debug_last_store_pc = pc;
    // What memory receives, for the PGXP call at the end: the masked byte or half, or for SWL and
    // SWR the whole merged word.
    uint32_t stored = v;
    switch (op_of(w)) {
        case kSb: ctx->write_byte(addr, stored = v & 0xFFu); break;
        case kSh:
            if (addr & 1) {
                interp_exception(ctx, kExcStoreAddress, addr, pc);
                return 1;
            }
            stored = g_psx_ws_hooks.is_backdrop_site ? ws_backdrop_store_half(pc, v & 0xFFFFu) : v & 0xFFFFu;
            ctx->write_half(addr, stored);
            break;
        case kSw:
            if (addr & 3) {
                interp_exception(ctx, kExcStoreAddress, addr, pc);
                return 1;
            }
            ctx->write_word(addr, v);
            break;
        case kSwl:
        case kSwr: {
            uint32_t aligned = addr & ~3u, n = addr & 3;
            // SWL and SWR read the aligned word, merge and write it back whole. With memory
            // 0x11223344, register 0xAABBCCDD and n = 1, SWL stores 0x1122AABB and SWR stores
            // 0xBBCCDD44.
            uint32_t mem = ctx->read_word(aligned);
            stored = op_of(w) == kSwl ? swl_merge(mem, v, n) : swr_merge(mem, v, n);
            ctx->write_word(aligned, stored);
            break;
        }
    }
    if (g_pgxp_active) psx_pgxp_store(ctx, w, addr, stored);
    return 0;
}

} // namespace

extern "C" {

int psx_interp_in_delay_slot(void) { return s_interp.in_delay_slot; }

// One bit for each field, from bit 0: held, source GPU, lockstep, instruction cache. Held with
// just the cache on is 9. psx_interp_modes_restore must unpack in the same order.
uint32_t psx_interp_modes_saved(void) {
    return (uint32_t)g_modes.held | (uint32_t)g_modes.source_gpu << 1 | (uint32_t)g_modes.lockstep << 2 |
           (uint32_t)g_modes.icache << 3;
}

void psx_interp_modes_restore(uint32_t saved) {
    g_modes.held = saved & 1u;
    g_modes.source_gpu = (saved >> 1) & 1u;
    g_modes.lockstep = (saved >> 2) & 1u;
    g_modes.icache = (saved >> 3) & 1u;
}

uint32_t fetch_word(uint32_t addr) {
    uint32_t w;
    // The peek reports whether it could give the word. If not, the word is read from the bus at
    // the address rounded down to a multiple of 4.
    if (memory_peek_instruction_word(addr, &w)) return w;
    return psx_read_word_raw(addr & ~3u);
}

// A test of form, not proof that the word is code: data can pass, and so does 0, which is SLL on
// r0, the usual no-operation.
int dirty_ram_word_looks_decodable(uint32_t w) {
    if (w == 0xFFFFFFFFu || w == 0xFFFFFFFDu) return 0;
    uint32_t op = op_of(w);
    // 58 (0x3A) is SWC2, the highest opcode accepted below.
    if (op > 58) return 0;
    if (op == kSpecial) {
        switch (fn_of(w)) {
            case kSll:
            case kSrl:
            case kSra:
            case kSllv:
            case kSrlv:
            case kSrav:
            case kJr:
            case kJalr:
            case kSyscall:
            case kBreak:
            case kMfhi:
            case kMthi:
            case kMflo:
            case kMtlo:
            case kMult:
            case kMultu:
            case kDiv:
            case kDivu:
            case kAdd:
            case kAddu:
            case kSub:
            case kSubu:
            case kAnd:
            case kOr:
            case kXor:
            case kNor:
            case kSlt:
            case kSltu: return 1;
            default: return 0;
        }
    }
    if (op == kRegimm) {
        uint32_t rt = rt_of(w);
        // These four are the REGIMM forms exec_regimm carries out; another rt would end in an
        // abort.
        return rt == kBltz || rt == kBgez || rt == kBltzal || rt == kBgezal;
    }
    // LWC0 (0x30) and SWC0 (0x38) count as decodable too.
    if (op <= kCop0 || op == kCop2 || (op >= kLb && op <= kLwr) || (op >= kSb && op <= kSw) || op == kSwr ||
        op == 0x30 || op == kLwc2 || op == 0x38 || op == kSwc2)
        return 1;
    // What is left is COP1, COP3, their loads and stores, and the unassigned opcodes such as 0x14
    // to 0x1F.
    return 0;
}

void interp_exception(CPUState* ctx, uint32_t exc_code, uint32_t bad_vaddr, uint32_t epc) {
    // A loaded value still in its delay is written first, so the exception handler finds it in its
    // register.
    psx_load_value_commit(ctx);
    ctx->cop0[PSX_COP0_BADVADDR] = bad_vaddr;
    uint32_t sr = ctx->cop0[PSX_COP0_SR];
    // Pushes the mode and enable pairs up by two bits and clears the lowest pair, which enters
    // kernel mode with interrupts off. Low bits of 0x05 become 0x14.
    ctx->cop0[PSX_COP0_SR] = (sr & ~0x3Fu) | ((sr << 2) & 0x3Cu);
    // Clears bit 31 and the code field, bits 2 to 6, and keeps the pending interrupt bits. Code 4
    // goes in as 0x10.
    uint32_t cause = (ctx->cop0[PSX_COP0_CAUSE] & 0x7FFFFF83u) | (exc_code << 2);
    // The address must match too, so that a fault reported for another pc while the marker is set
    // is not moved to a branch.
    if (s_interp.in_delay_slot && epc == s_interp.delay_slot_pc) {
        // A fault in a delay slot resumes at its branch, as the processor reports it.
        cause |= 0x80000000u;
        epc -= 4;
        // Tells exec_delay_slot to return 1; without it the branch would overwrite the vector set
        // below with its own target.
        s_interp.slot_exception = true;
    }
    ctx->cop0[PSX_COP0_CAUSE] = cause;
    ctx->cop0[PSX_COP0_EPC] = epc;
    // SR bit 22 selects the vector in ROM over the one in RAM.
    ctx->pc = (ctx->cop0[PSX_COP0_SR] & (1u << 22)) ? 0xBFC00180u : 0x80000080u;
}

void interp_cyc_step(CPUState* ctx, uint32_t reg_mask, uint32_t written_reg) {
    psx::interp::cyc_step(ctx, reg_mask, written_reg);
}

// 32 lies past r31 and so names no written register.
void psx_cyc_step(CPUState* ctx, uint32_t reg_mask) { psx::interp::cyc_step(ctx, reg_mask, 32); }

uint32_t psx_cyc_dep_res_mask_of(uint32_t word) { return psx::interp::reg_mask_of(word); }

uint32_t psx_cyc_load_word(CPUState* ctx, uint32_t addr, uint32_t target_reg, uint32_t reg_mask) {
    // The short path is for plain RAM below 0xC0000000 with address bits 23 to 28 clear:
    // 0x80012344 takes it, 0x1F801810 does not. A set DMA wait, g_ls_mode or g_ds_recording sends
    // RAM reads to the slow path as well.
    if (addr >= 0xC0000000u || (addr & 0x1F800000u) != 0 || g_dma_cpu_read_wait || g_ls_mode || g_ds_recording)
        return psx_cyc_load_word_slow(ctx, addr, target_reg, reg_mask);
    if (psx_load_delay_enabled()) psx_cyc_ram_load_timing(ctx, target_reg, reg_mask);
    // Drops the segment bits, aligns the address and folds the mirrors. With a RAM mask of
    // 0x1FFFFF, 0x80212344 reads offset 0x12344.
    uint32_t p = addr & 0x1FFFFFFCu & g_psx_ram_mask;
    const uint32_t v = psx::le::load(g_psx_ram + p, 4);
    if (g_ram_read_watch_active) psx::machine_debug_seams.debug_server_trace_ram_read_watch(p, v);
    return v;
}

uint32_t psx_cyc_load_half(CPUState* ctx, uint32_t addr, uint32_t target_reg, uint32_t reg_mask) {
    if (addr >= 0xC0000000u || (addr & 0x1F800000u) != 0 || g_dma_cpu_read_wait || g_ls_mode || g_ds_recording)
        return psx_cyc_load_half_slow(ctx, addr, target_reg, reg_mask);
    if (psx_load_delay_enabled()) psx_cyc_ram_load_timing(ctx, target_reg, reg_mask);
    // Bit 1 is kept, so either half of a word can be read. LH's sign extension is left to
    // exec_load.
    uint32_t p = addr & 0x1FFFFFFEu & g_psx_ram_mask;
    return psx::le::load(g_psx_ram + p, 2);
}

// Carries out word at pc once the load delay has been dealt with. *next starts as pc + 4, and a
// call that finished and returned is what replaces it, with its link address.
int exec_one_fetched_inner(CPUState* ctx, uint32_t pc, uint32_t word, uint32_t* next, uint32_t unpatched) {
    mark_executed(pc);
    *next = pc + 4;
    // The boundary call does nothing without a callback: test that here, per instruction.
    if (!source_mode() && g_psx_cpu_step_boundary_cb) psx_cpu_step_boundary_fn(ctx, pc);
    if (g_input_instruction_histogram_active) input_instruction_histogram_sample(pc);
    psx::interp::icache_step(ctx, pc);

    const uint32_t op = op_of(word);
    // In source mode an MFC2 or CFC2 with COP2 enabled (SR bit 30) is stepped with no operands and
    // with rt as the written register.
    if (op == kCop2 && (rs_of(word) == kMfc || rs_of(word) == kCfc) && source_mode() &&
        (ctx->cop0[PSX_COP0_SR] & (1u << 30)))
        psx::interp::cyc_step(ctx, 0, rt_of(word));
    else if (!(op >= kLb && op <= kLwr))
        psx::interp::cyc_step(ctx, reg_mask_of(word), 32);

    int r = 0;
    // Kept for the PGXP call at the end: after ADDIU r4, r4, 8 the register no longer holds the
    // operand.
    const uint32_t rs_before = ctx->gpr[rs_of(word)];
    switch (op) {
        case kSpecial: r = exec_special(ctx, pc, word, next); break;
        case kRegimm: r = exec_regimm(ctx, pc, word, next); break;
        case kJ: return finish_transfer(ctx, pc, jump_target(pc, jump_field(word)), true);
        case kJal: {
            const uint32_t target = jump_target(pc, jump_field(word));
            set_reg(ctx, 31, link_address(pc));
            return do_call(ctx, pc, target, false, 31, next);
        }
        case kBeq: {
            const bool taken = branch_beq(ctx->gpr[rs_of(word)], ctx->gpr[rt_of(word)]);
            // The site rule may change the decision but not the target, and the delay slot runs
            // either way.
            return finish_transfer(ctx, pc, branch_target(pc, branch_offset(word)), ws_branch_keep(pc, taken));
        }
        case kBne: {
            const uint32_t v = ctx->gpr[rs_of(word)];
            const bool taken = branch_bne(v, ctx->gpr[rt_of(word)]);
            return finish_transfer(ctx, pc, branch_target(pc, branch_offset(word)),
                                   ws_branch_rules(pc, word, v, taken, kWsKeep | kWsMaskedReject));
        }
        case kBlez:
        case kBgtz: {
            const uint32_t v = ctx->gpr[rs_of(word)];
            const bool taken = op == kBlez ? branch_blez(v) : branch_bgtz(v);
            return finish_transfer(ctx, pc, branch_target(pc, branch_offset(word)),
                                   ws_branch_rules(pc, word, v, taken, kWsKeep | kWsNclip));
        }
        case kAddi: { // traps on signed overflow
            const uint32_t s = ctx->gpr[rs_of(word)], i = simm(word), res = alu_addi(s, i);
            if (add_overflows(s, i)) {
                ctx->pc = pc;
                psx_arith_overflow(ctx);
            }
            if (!backdrop_site(ctx, pc, word))
                set_reg(ctx, rt_of(word), g_ws_alu_sites_live ? ws_addi_site(pc, word, res) : res);
            break;
        }
        case kAddiu:
            if (!backdrop_site(ctx, pc, word)) {
                const uint32_t res = alu_addiu(ctx->gpr[rs_of(word)], simm(word));
                set_reg(ctx, rt_of(word), g_ws_alu_sites_live ? ws_addi_site(pc, word, res) : res);
            }
            break;
        case kSlti: {
            const uint32_t v = ctx->gpr[rs_of(word)], r = alu_slti(v, simm(word));
            set_reg(ctx, rt_of(word), g_ws_alu_sites_live ? ws_slti_site(ctx, pc, word, v, r) : r);
            break;
        }
        case kSltiu: {
            // The immediate is sign-extended and then compared unsigned: a field of 0xFFFF becomes
            // 0xFFFFFFFF, so the result is 1 for every other value of rs.
            const uint32_t v = ctx->gpr[rs_of(word)], r = alu_sltiu(v, simm(word));
            set_reg(ctx, rt_of(word), g_ws_alu_sites_live ? ws_sltiu_site(pc, word, v, r) : r);
            break;
        }
        case kAndi: set_reg(ctx, rt_of(word), alu_andi(ctx->gpr[rs_of(word)], uimm(word))); break;
        case kOri: {
            const uint32_t r = alu_ori(ctx->gpr[rs_of(word)], uimm(word));
            set_reg(ctx, rt_of(word), g_ws_alu_sites_live ? ws_ori_site(pc, word, r) : r);
            break;
        }
        case kXori: set_reg(ctx, rt_of(word), alu_xori(ctx->gpr[rs_of(word)], uimm(word))); break;
        case kLui: {
            const uint32_t r = alu_lui(uimm(word));
            set_reg(ctx, rt_of(word), g_ws_alu_sites_live ? ws_lui_site(pc, word, r) : r);
            break;
        }
        case kCop0: r = exec_cop0(ctx, pc, word); break;
        case kCop2: r = exec_cop2(ctx, pc, word); break;
        case kLb:
        case kLh:
        case kLwl:
        case kLw:
        case kLbu:
        case kLhu:
        case kLwr: r = exec_load(ctx, pc, word, unpatched); break;
        case kSb:
        case kSh:
        case kSwl:
        case kSw:
        case kSwr: r = exec_store(ctx, pc, word, unpatched); break;
        case kLwc2: {
            psx_gte_stall(ctx);
            uint32_t addr = mod_address(ctx, pc, unpatched, effective_address(ctx->gpr[rs_of(word)], simm(word)));
            // The word goes to a GTE register, so no general register is written and the load
            // delay is not involved.
            const uint32_t v = psx_cyc_lwc2_read(ctx, addr);
            gte_write_data(ctx, rt_of(word), v);
            if (g_pgxp_active) psx_pgxp_cop2(ctx, word, v, addr);
            break;
        }
        case kSwc2: {
            psx_gte_stall(ctx);
            uint32_t addr = mod_address(ctx, pc, unpatched, effective_address(ctx->gpr[rs_of(word)], simm(word)));
            g_debug_last_store_pc = pc;
            const uint32_t v = gte_read_data(ctx, rt_of(word));
            ctx->write_word(addr, v);
            gte_precision_store_word(addr, rt_of(word));
            if (g_pgxp_active) psx_pgxp_cop2(ctx, word, v, addr);
            break;
        }
        default: abort_insn(pc, word, "primary opcode"); return 1;
    }
    ctx->gpr[0] = 0;
    // ADDI to LUI are the immediate ALU forms, reported here together; SPECIAL, loads, stores and
    // COP2 moves report from their own code.
    if (op >= kAddi && op <= kLui && g_pgxp_active) psx_pgxp_alu(ctx, word, ctx->gpr[rt_of(word)], rs_before, 0);
    return r;
}

namespace {
int step_in_context(CPUState* ctx, uint32_t pc, uint32_t word, uint32_t* next, int in_delay_slot,
                    uint32_t branch_target, int branch_taken) {
    // Called before the load delay advances, so the callback sees the registers as the previous
    // instruction left them.
    if (source_mode() && g_psx_cpu_step_boundary_cb) psx_cpu_step_boundary_fn(ctx, pc);

    // Advanced once for each instruction stepped here, delay slots included, and before the
    // operands are read.
    psx::load_delay::advance(ctx);

    const uint32_t unpatched = word;
    if (g_psx_mod_instruction_hooks) psx::machine_mods_seams.psx_mod_instruction(ctx, pc, word);
    // The instruction hook above sees the fetched word; decoding from here on uses the patched
    // one.
    if (g_psx_mod_immediate_live) word = psx_mod_immediate_patch(pc, word);

    const uint32_t op = op_of(word), rt = rt_of(word), rs = rs_of(word);
    const bool cop0_read = op == kCop0 && rs == kMfc && ((kReadableCop0 >> rd_of(word)) & 1);
    const bool cop2_read = op == kCop2 && (rs == kMfc || rs == kCfc) && (ctx->cop0[PSX_COP0_SR] & (1u << 30));
    // The delayed results: loads, and the coprocessor reads picked out above. The instruction runs
    // inside issue, which handles the delay of rt. With rt 0 there is no result to delay, and the
    // ordinary path discards the write.
    if (rt != 0 && ((op >= kLb && op <= kLwr) || cop0_read || cop2_read))
        return psx::load_delay::issue(ctx, rt, [&] { return exec_one_fetched_inner(ctx, pc, word, next, unpatched); });

    // The register this instruction sets at once, 0 for none. overwrite needs it because a pending
    // load to the same register must not land afterwards: LW r4 followed by ADDIU r4, r0, 1 has to
    // leave 1.
    uint32_t written = 0;
    if (op == kJal) {
        written = 31;
    } else if (op == kRegimm && (rt == kBltzal || rt == kBgezal)) {
        written = 31;
    } else if (op == kSpecial) {
        uint32_t fn = fn_of(word), rd = rd_of(word);
        if (fn == kJalr) {
            // A misaligned JALR faults before it writes its link, so it overwrites nothing.
            written = (ctx->gpr[rs] & 3) ? 0 : rd;
        } else if (fn == kSll || fn == kSrl || fn == kSra || fn == kSllv || fn == kSrlv || fn == kSrav || fn == kMfhi ||
                   fn == kMflo || (fn >= kAdd && fn <= kNor) || fn == kSlt || fn == kSltu) {
            written = rd;
        }
    } else if (op >= kAddi && op <= kLui) {
        written = rt;
    } else if ((op == kCop0 || (op == kCop2 && !(word & (1u << 25)))) && (rs == kMfc || rs == kCfc)) {
        written = rt; // a coprocessor read that is not delayed writes at once, like the ALU
    }
    psx::load_delay::overwrite(ctx, written);
    (void)in_delay_slot;
    (void)branch_target;
    (void)branch_taken;
    return exec_one_fetched_inner(ctx, pc, word, next, unpatched);
}
} // namespace

int exec_one_fetched_context(CPUState* ctx, uint32_t pc, uint32_t word, uint32_t* next, int in_delay_slot,
                             uint32_t branch_target, int branch_taken) {
    const int r = step_in_context(ctx, pc, word, next, in_delay_slot, branch_target, branch_taken);
    // A watch address of 0 is off. The report comes after the step, so ctx shows its results, and
    // for a branch those of its delay slot too.
    const uint32_t watched = psx::switches::kSdWatchPc.get();
    if (watched != 0 && pc == watched) sd_watch(in_delay_slot ? "exec_ctx_slot" : "exec_ctx", ctx, pc, r);
    return r;
}

int exec_one(CPUState* ctx, uint32_t pc, uint32_t* next) {
    return exec_one_fetched_context(ctx, pc, psx::interp::fetch_executed_word(pc), next, 0, 0, 0);
}

int exec_delay_slot(CPUState* ctx, uint32_t slot_pc, uint32_t branch_target, int taken) {
    const uint32_t word = psx::interp::fetch_executed_word(slot_pc);
    // A transfer here would need a delay slot of its own inside this one. The 0 returned says that
    // no fault or interrupt took control; the abort itself is in g_interp_abort.
    if (is_control_transfer(word)) {
        abort_insn(slot_pc, word, "control-transfer in delay slot");
        return 0;
    }
    const uint64_t taken_before = g_slice_irq_taken;
    // The outer values are put back afterwards, so a slot run from within another leaves the outer
    // one's marking intact.
    const bool outer = s_interp.in_delay_slot;
    const uint32_t outer_pc = s_interp.delay_slot_pc;
    s_interp.in_delay_slot = true;
    s_interp.delay_slot_pc = slot_pc;
    s_interp.slot_exception = false;
    uint32_t next = slot_pc + 4;
    exec_one_fetched_context(ctx, slot_pc, word, &next, 1, branch_target, taken);
    // Set by interp_exception when the slot itself faulted; read before the flag is cleared for
    // the outer slot.
    const bool faulted = s_interp.slot_exception;
    s_interp.in_delay_slot = outer;
    s_interp.delay_slot_pc = outer_pc;
    s_interp.slot_exception = false;
    ++g_dirty_ram_insns_run;
    // A change in the interrupt count counts like a fault: ctx->pc then belongs to the interrupt,
    // and the branch must not move it.
    return (faulted || g_slice_irq_taken != taken_before) ? 1 : 0;
}

int psx_call_contract(CPUState* ctx, uint32_t ra, uint32_t sp_at_call) {
    if (g_psx_call_bail) {
        // A bail under way ends at the frame whose return address and stack pointer it has
        // reached. Clearing pc makes it look like an ordinary return to the caller's tests.
        if (ctx->pc == ra && ctx->gpr[29] == sp_at_call) {
            g_psx_call_bail = 0;
            ++g_psx_bail_resolved;
            ctx->pc = 0;
            return 1;
        }
        return 0;
    }
    // The callee came back with another stack pointer or link, as when it drops its caller's frame
    // and returns further out. The bail sends control to r31, and a frame further out recognises
    // it by the test above.
    if (ctx->gpr[29] != sp_at_call || ctx->gpr[31] != ra) {
        g_psx_call_bail = 1;
        ++g_psx_bail_first;
        psx_bail_record(ra, sp_at_call, ctx->gpr[31], ctx->gpr[29]);
        ctx->pc = ctx->gpr[31];
        return 0;
    }
    return 1;
}

int dirty_ram_finish_call_return(CPUState* ctx, uint32_t ra, uint32_t* next_out) {
    const uint32_t previous = ctx->pc;
    // The poll must see the return address as the place to resume, since an interrupt taken here
    // comes back to it.
    ctx->pc = ra;
    // Skipped when interrupts were already checked at this address at the present cycle, so one
    // arrival is not polled twice.
    if (!psx_interrupts_checked_here_now(ra)) dirty_ram_poll(ctx, ra, 5);
    if (g_psx_call_bail) return 1;
    // A pc of 0 after the poll is taken as a return to ra, and counted.
    if (ctx->pc == 0) {
        ctx->pc = ra;
        ++g_async_rfe_fire_count;
    }
    // Compared without the segment bits: 0x00012340 and 0x80012340 are the same return, not a
    // redirection.
    if ((ctx->pc & 0x1FFFFFFFu) != (ra & 0x1FFFFFFFu)) return 1;
    // On success ctx->pc is as it was on entry and the way on is in *next; on 1 it is in ctx->pc.
    ctx->pc = previous;
    *next_out = ra;
    return 0;
}

int is_local_dirty_target(uint32_t target) {
    uint32_t p = (target & 0x1FFFFFFFu) & g_psx_ram_mask;
    // The first 64 KB, the kernel's RAM, do not count as local even when dirty, so carry_out_call
    // hands such targets to the dispatcher.
    return p > 0xFFFF && dirty_ram_is_dirty(target);
}

void dispatch_nonlocal_call(CPUState* ctx, uint32_t target, uint32_t ra) {
    ctx->pc = 0;
    fntrace_text_seen();
    int32_t phase = g_exec_phase;
    g_exec_phase = 3;
    const int32_t nesting = g_interp_call_nesting;
    // Only when the interpreter is what runs here: a call from a compiled caller's frame stays nested.
    if (g_dirty_interp_active) ++g_interp_call_nesting;
    psx_dispatch_call(ctx, target, ra);
    // Put back from the saved value, not counted down, so a change the call left behind does not
    // carry over.
    g_interp_call_nesting = nesting;
    g_exec_phase = phase;
}

} // extern "C"

namespace psx {
namespace interp {
// Under the source GPU the cache can still hold a word RAM no longer has.
uint32_t fetch_executed_word(uint32_t pc) {
    uint32_t word = fetch_word(pc);
    if (source_mode()) {
        uint32_t held;
        // The cached word wins over RAM: a guest that rewrites code without flushing the cache
        // goes on running the old instruction.
        if (psx_icache_held_word(pc, &held)) word = held;
    }
    return word;
}
} // namespace interp

// Saves the current readings before taking new ones, so holds can nest; the destructor gives the
// outer hold its own readings back.
InterpModeHold::InterpModeHold() {
    saved_[0] = g_modes.held;
    saved_[1] = g_modes.source_gpu;
    saved_[2] = g_modes.lockstep;
    saved_[3] = g_modes.icache;
    sample_modes();
}
InterpModeHold::~InterpModeHold() {
    g_modes.held = saved_[0];
    g_modes.source_gpu = saved_[1];
    g_modes.lockstep = saved_[2];
    g_modes.icache = saved_[3];
}
// Leaves saved_ alone, so the destructor still restores what was there before the hold.
void InterpModeHold::resample() { sample_modes(); }
} // namespace psx
