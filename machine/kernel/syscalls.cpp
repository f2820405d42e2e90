/*
 * Handles the guest's SYSCALL and BREAK instructions, its arithmetic and alignment faults, and
 * jumps to addresses the dispatcher does not know. A call is either finished in place, or turned
 * into a guest exception by filling EPC, Cause and SR and pointing ctx->pc at the vector. Where no
 * jump is to follow, ctx->pc is left at 0, in several cases with a reason in g_pc0_reason. Cases
 * that cannot go on end in a crash report. Alongside, s_calls gathers diagnostics whose first
 * events stay latched until the test reset.
 */
#include "machine/kernel/syscalls.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "machine/clock/guest_clock.h"
#include "machine/core/fatal_halt.h"
#include "machine/cpu/dispatch/bios_dispatch.h"
#include "machine/cpu/interpreter/load_delay.h"
#include "machine/cpu/r3000_opcodes.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/kernel_switches.h"
#include "machine/kernel/scheduler.h"
#include "machine/memory/bus.h"
#include "machine/seams/codegen.h"
#include "machine/seams/debug.h"
#include "machine/seams/devices.h"
#include "machine/seams/frontend.h"

using namespace psx::r3000;

namespace {

// The two return addresses are the key; the stack pointers and the frame are those of the first
// bail with that pair.
struct BailEntry {
    uint32_t expected_ra, actual_ra, expected_sp, actual_sp;
    uint64_t count;
    uint32_t frame;
    uint8_t used;
};
struct FirstBail {
    uint32_t expected_ra, actual_ra, expected_sp, actual_sp, frame;
    int in_exception;
};
struct Tripwire {
    uint32_t site, pc, previous_ra, frame, sp;
    int in_exception;
};

// The bail ledger, the RA tripwire and the BREAK-vector counts.
struct SyscallState {
    BailEntry bail[1024] = {};
    uint32_t bail_distinct = 0;
    uint32_t break_vector_entries = 0;
    uint32_t break_first_pc = 0;
    uint32_t break_first_code = 0;
    uint64_t sentinel_traps = 0;
    std::optional<FirstBail> first_bail; // latched by the first bail
    std::optional<Tripwire> tripwire;    // latched by the first clobbered ra
};
SyscallState s_calls;

bool fail_fast() { return psx::switches::kFailFastUnknownDispatch.get(); }

// The low six bits of SR are a three-level stack of mode and interrupt-enable pairs. Entry shifts
// it up by one pair and puts zeros in the current one, which means kernel mode with interrupts
// off: 0x401 becomes 0x404.
inline uint32_t push_sr(uint32_t sr) { return (sr & ~0x3Fu) | ((sr << 2) & 0x3Cu); }
// The reverse shift leaves bits 4 and 5 as they were, as RFE does: 0x404 becomes 0x401.
inline uint32_t pop_sr(uint32_t sr) { return (sr & ~0x0Fu) | ((sr >> 2) & 0x0Fu); }
// Bit 22 of SR selects the boot vector in ROM; when it is clear the vector in RAM is used.
inline uint32_t vector_of(const CPUState* ctx) {
    return (ctx->cop0[PSX_COP0_SR] & (1u << 22)) ? 0xBFC00180u : 0x80000080u;
}
// The second mask clears only the exception code in bits 2 to 6 and the branch-delay flag in bit
// 31. The first keeps nothing but the interrupt-pending bits 8 to 15. Callers then put in the code
// shifted left by two: 8 gives 0x20 for a syscall, 9 gives 0x24 for a break.
inline uint32_t cause_keep_mask() { return psx::source_gpu_runtime_on() ? 0xFF00u : 0x7FFFFF83u; }

// One call adds at most 511 characters and cuts the rest, so long reports are put together from
// several calls.
void appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    out += buf;
}

[[noreturn]] void misaligned_dispatch_report(CPUState* ctx, uint32_t target, uint32_t phys) {
    std::string r;
    appendf(r,
            "DISPATCH FATAL: misaligned target 0x%08X\n  aligned form: 0x%08X\n  physical:     0x%08X\n"
            "  cpu->pc:      0x%08X\n  $ra:          0x%08X\n  $t9:          0x%08X\n  $v0:          0x%08X\n"
            "  $a0:          0x%08X\n  $a1:          0x%08X\n  $a2:          0x%08X\n  $a3:          0x%08X\n"
            "  COP0_EPC:     0x%08X\n  COP0_SR:      0x%08X\n  COP0_Cause:   0x%08X\n",
            target, target & ~3u, phys, ctx->pc, ctx->gpr[31], ctx->gpr[25], ctx->gpr[2], ctx->gpr[4], ctx->gpr[5],
            ctx->gpr[6], ctx->gpr[7], ctx->cop0[PSX_COP0_EPC], ctx->cop0[PSX_COP0_SR], ctx->cop0[PSX_COP0_CAUSE]);
    const uint64_t seq = psx::machine_debug_seams.crash_trace_dispatch_seq_get();
    const uint32_t* ring = psx::machine_debug_seams.crash_trace_dispatch_ring_get();
    int shown = seq < 32 ? (int)seq : 32;
    if (!ring) shown = 0;
    appendf(r, "\n  dispatch_tail (last %d of %llu):\n", shown, (unsigned long long)seq);
    // The ring has 32 slots and is printed oldest first: with seq at 40 the walk starts at slot 8
    // and ends at slot 7.
    for (int i = 0; i < shown; ++i) appendf(r, "    [%3d] 0x%08X\n", i, ring[(seq - shown + i) & 31]);
    const uint32_t values[2] = {target, target & ~3u};
    for (int v = 0; v < (values[0] == values[1] ? 1 : 2); ++v) {
        appendf(r, "\n  RAM scan for 0x%08X:\n", values[v]);
        int found = 0;
        // The scan looks for aligned words that hold the bad target or its aligned form, to show
        // where the pointer came from. It stops after 16 hits for a value or once the report
        // reaches 16000 characters.
        for (uint32_t off = 0; off + 4 <= g_psx_ram_size && found < 16 && r.size() < 16000; off += 4) {
            uint32_t w;
            std::memcpy(&w, g_psx_ram + off, 4);
            if (w == values[v]) {
                appendf(r, "    RAM[0x%08X] = 0x%08X\n", 0x80000000u | off, w);
                ++found;
            }
        }
        if (!found) r += "    (not found in live PSX RAM)\n";
    }
    if (r.size() > 16384) r.resize(16384);
    std::fputs(r.c_str(), stderr);
    trap_crash(r.c_str());
}

// Follows the simple stubs that jump elsewhere; false when the code is not one of them.
bool follow_stub(CPUState* ctx, uint32_t target) {
    const uint32_t w0 = ctx->read_word(target), w1 = ctx->read_word(target + 4), w2 = ctx->read_word(target + 8);
    const uint32_t op0 = w0 >> 26;
    if (op0 == kJ) {
        // The upper four address bits come from the stub itself: the word 0x08004000 at 0x80030000
        // leads to 0x80010000.
        ctx->pc = ((w0 << 2) & 0x0FFFFFFFu) | (target & 0xF0000000u);
        return true;
    }
    if (op0 == kSpecial && (w0 & 0x3F) == kJr) {
        ctx->pc = ctx->gpr[(w0 >> 21) & 31];
        return true;
    }
    if (op0 == kLui) {
        const uint32_t rx = (w0 >> 16) & 31, hi = w0 & 0xFFFF;
        const uint32_t op1 = w1 >> 26;
        if ((op1 == kOri || op1 == kAddiu) && ((w1 >> 21) & 31) == rx && ((w1 >> 16) & 31) == rx) {
            const uint32_t lo = w1 & 0xFFFF;
            // ORI fills in the low half as it is, while ADDIU adds it with its sign. After a LUI
            // of 0x8001, a low half of 0x8000 gives 0x80018000 with ORI but 0x80008000 with ADDIU.
            const uint32_t c = op1 == kOri ? (hi << 16 | lo) : (hi << 16) + (uint32_t)(int32_t)(int16_t)lo;
            if (w2 == ((rx << 21) | kJr)) {
                ctx->pc = c;
                return true;
            }
            // SLL rD, rT, 2; ADD(U) rX, rX, rD; LW rX, off(rX); [NOP]; JR rX: a jump table.
            const uint32_t w3 = ctx->read_word(target + 12), w4 = ctx->read_word(target + 16);
            const uint32_t w5 = ctx->read_word(target + 20), w6 = ctx->read_word(target + 24);
            if ((w2 >> 26) == kSpecial && (w2 & 0x3F) == kSll && ((w2 >> 6) & 31) == 2 && ((w2 >> 21) & 31) == 0) {
                const uint32_t rd = (w2 >> 11) & 31, rt = (w2 >> 16) & 31;
                // The sum must land in the base register, but the two operands may come in either
                // order.
                const bool add = (w3 >> 26) == kSpecial && ((w3 & 0x3F) == kAdd || (w3 & 0x3F) == kAddu) &&
                                 ((w3 >> 11) & 31) == rx &&
                                 ((((w3 >> 21) & 31) == rx && ((w3 >> 16) & 31) == rd) ||
                                  (((w3 >> 21) & 31) == rd && ((w3 >> 16) & 31) == rx));
                const bool lw = (w4 >> 26) == kLw && ((w4 >> 21) & 31) == rx && ((w4 >> 16) & 31) == rx;
                const uint32_t jr = (rx << 21) | kJr;
                // A loaded register is ready only one instruction later on this CPU, so a NOP may
                // stand between the load and the jump; both layouts are accepted.
                if (add && lw && (w5 == jr || (w5 == 0 && w6 == jr))) {
                    ctx->pc = ctx->read_word(c + 4 * ctx->gpr[rt]);
                    return true;
                }
            }
        }
        return false;
    }
    if (op0 == kAddiu && ((w0 >> 21) & 31) == 0) {
        const uint32_t rx = (w0 >> 16) & 31;
        if (w1 == ((rx << 21) | kJr)) {
            ctx->pc = (uint32_t)(int32_t)(int16_t)(w0 & 0xFFFF);
            // The delay slot of the jump often loads a function number, so its effect is applied
            // here. For a stub that loads 0xA0, jumps, and sets register 9 to 0x3F in the slot, pc
            // becomes 0xA0 and register 9 becomes 0x3F.
            if ((w2 >> 26) == kAddiu && ((w2 >> 21) & 31) == 0) {
                uint32_t ry = (w2 >> 16) & 31;
                // Register 0 must stay zero, so a write to it is dropped.
                if (ry) ctx->gpr[ry] = (uint32_t)(int32_t)(int16_t)(w2 & 0xFFFF);
            }
            return true;
        }
    }
    return false;
}

} // namespace

namespace psx {
void syscalls_reset_for_tests() {
    switches::kSyscallGuestException.reset();
    switches::kCriticalSectionException.reset();
    switches::kFailFastUnknownDispatch.reset();
    std::memset(s_calls.bail, 0, sizeof s_calls.bail);
    s_calls.bail_distinct = 0;
    s_calls.first_bail.reset();
    s_calls.tripwire.reset();
    s_calls.break_vector_entries = s_calls.break_first_pc = s_calls.break_first_code = 0;
    s_calls.sentinel_traps = 0;
}
} // namespace psx

extern "C" {

uint32_t g_psx_call_bail = 0;

// Both values are markers that control flow uses in place of an address, so neither may be looked
// up as code.
int psx_is_dispatchable(uint32_t pc) { return pc != 0 && pc != PSX_EXCEPTION_SENTINEL; }

void psx_load_value_commit(CPUState* ctx) { psx::load_delay::commit(ctx); }

int psx_guest_syscalls_active(void) { return psx::switches::kSyscallGuestException.get() ? 1 : 0; }

// A result of 0 means the critical-section call was completed here and ctx->pc is 0. The exception
// paths return 1, and ctx->pc must hold the address for EPC on entry. ChangeThread passes on the
// scheduler's own result.
int psx_syscall(CPUState* ctx, uint32_t) {
    // A load just before the call may still be in its delay; it has to reach the registers before
    // a0 is read.
    psx_load_value_commit(ctx);
    const uint32_t a0 = ctx->gpr[4];
    const uint32_t sr = ctx->cop0[PSX_COP0_SR];
    const bool critical = a0 == 1 || a0 == 2;
    if (psx_guest_syscalls_active() || (critical && psx::switches::kCriticalSectionException.get())) {
        // A second entry would overwrite EPC, Cause and SR while a handler still depends on them,
        // so the process stops.
        if (psx_get_in_exception()) {
            std::fprintf(stderr, "Guest syscall exception model: nested synchronous IRQ entry unsupported at %08X\n",
                         ctx->pc);
            std::exit(1);
        }
        ctx->cop0[PSX_COP0_EPC] = ctx->pc;
        ctx->cop0[PSX_COP0_CAUSE] = (ctx->cop0[PSX_COP0_CAUSE] & cause_keep_mask()) | 0x20u;
        ctx->cop0[PSX_COP0_SR] = push_sr(sr);
        // The push changes only the low six bits, so the vector choice still sees the original bit
        // 22.
        ctx->pc = vector_of(ctx);
        return 1;
    }
    if (a0 == 1) { // EnterCriticalSection
        ctx->cop0[PSX_COP0_SR] = sr & ~1u;
        // v0 tells the caller whether interrupts were on before: SR 0x401 gives v0 = 1 and leaves
        // 0x400.
        ctx->gpr[2] = sr & 1u;
        g_pc0_reason = 3;
        ctx->pc = 0;
        return 0;
    }
    if (a0 == 2) { // ExitCriticalSection
        // Sets the current interrupt enable, bit 0, and the mask bit for the hardware interrupt
        // line, bit 10; either one alone would let no hardware interrupt through.
        ctx->cop0[PSX_COP0_SR] = sr | 0x401u;
        g_pc0_reason = 3;
        ctx->pc = 0;
        return 0;
    }
    if (a0 == 3) return psx_sched_change_thread(ctx, ctx->gpr[5], sr);
    // A zero first word means no handler has been installed at the RAM vector, so there is nothing
    // to run.
    if (ctx->read_word(0x80000080u) == 0) psx_crash_fatalf("SYSCALL %u with no handler @ PC=0x%08X", a0, ctx->pc);
    ctx->cop0[PSX_COP0_CAUSE] = (ctx->cop0[PSX_COP0_CAUSE] & 0xFFFFFF83u) | 0x20u;
    ctx->cop0[PSX_COP0_EPC] = ctx->pc;
    ctx->cop0[PSX_COP0_SR] = push_sr(sr);
    ctx->pc = vector_of(ctx);
    // Unlike the exception path above, which leaves the vector to the caller, this one runs the
    // handler before returning.
    psx_dispatch(ctx, ctx->pc);
    return 1;
}

// Resumes whatever thread the current TCB names by loading its whole register set from guest
// memory. Without a TCB it acts as a plain return from exception, to EPC with the SR that was
// passed in popped.
int psx_changethread_fallback(CPUState* ctx, uint32_t sr_at_entry) {
    uint32_t tcb = psx_sched_current_tcb(ctx);
    if (tcb == 0) {
        ctx->cop0[PSX_COP0_SR] = pop_sr(sr_at_entry);
        ctx->pc = ctx->cop0[PSX_COP0_EPC];
        return 1;
    }
    uint32_t resume = ctx->read_word(tcb + 136);
    uint32_t sr = ctx->read_word(tcb + 148);
    for (int r = 1; r < 32; ++r) ctx->gpr[r] = ctx->read_word(tcb + 8 + 4 * r);
    ctx->hi = ctx->read_word(tcb + 140);
    ctx->lo = ctx->read_word(tcb + 144);
    // The saved SR is popped as well, but here bits 4 and 5 end up clear, unlike in pop_sr.
    ctx->cop0[PSX_COP0_SR] = (sr & ~0x3Fu) | ((sr >> 2) & 0x0Fu);
    ctx->pc = resume;
    ctx->gpr[0] = 0;
    // Inside an exception the handler's host frames must be left behind, so this jumps out and
    // does not return. The CPU state has to be complete by then.
    if (psx_get_in_exception()) {
        g_exc_escape_reason = 2;
        g_rfe_escape_pending = 0;
        psx_exception_longjmp();
    }
    return 1;
}

// Accepts a BREAK only when the RAM vector holds the three-instruction stub that loads an address
// and jumps to it. All the checks come before the first write to COP0 or pc, so after a result of
// 0 the caller can still report the state at the BREAK.
int psx_break_enter_guest_vector(CPUState* ctx, uint32_t pc) {
    psx_load_value_commit(ctx);
    if ((ctx->cop0[PSX_COP0_SR] & (1u << 22)) || psx_get_in_exception()) return 0;
    const uint32_t w0 = ctx->read_word(0x80000080u), w1 = ctx->read_word(0x80000084u), w2 = ctx->read_word(0x80000088u);
    if ((w0 >> 26) != kLui) return 0;
    const uint32_t rx = (w0 >> 16) & 31;
    const uint32_t op1 = w1 >> 26;
    if ((op1 != kOri && op1 != kAddiu) || ((w1 >> 21) & 31) != rx || ((w1 >> 16) & 31) != rx) return 0;
    if (w2 != ((rx << 21) | kJr)) return 0;
    const uint32_t hi = (w0 & 0xFFFF) << 16, lo = w1 & 0xFFFF;
    const uint32_t target = op1 == kOri ? (hi | lo) : hi + (uint32_t)(int32_t)(int16_t)lo;
    // The handler must lie between physical 0x00010000 and 0x001FFFFF. A target of 0x80012345
    // gives page 0x00010000 and passes; 0x80000C80 gives 0 and is refused.
    const uint32_t page = target & 0x1FFFFFFFu & 0xFFFF0000u;
    if (page < 0x00010000u || page > 0x001F0000u) return 0;
    ctx->cop0[PSX_COP0_CAUSE] = (ctx->cop0[PSX_COP0_CAUSE] & cause_keep_mask()) | 0x24u;
    ctx->cop0[PSX_COP0_EPC] = pc;
    ctx->cop0[PSX_COP0_SR] = push_sr(ctx->cop0[PSX_COP0_SR]);
    // Execution starts at the vector, not at the decoded target, so the guest's stub still runs
    // itself.
    ctx->pc = 0x80000080u;
    if (s_calls.break_vector_entries == 0) {
        s_calls.break_first_pc = pc;
        // The code is the 20-bit field above the function bits: the word 0x0007000D yields 0x1C00.
        s_calls.break_first_code = (ctx->read_word(pc) >> 6) & 0xFFFFF;
    }
    // The counter stops at its maximum; wrapping to 0 would make a later BREAK look like the
    // first.
    if (s_calls.break_vector_entries != 0xFFFFFFFFu) ++s_calls.break_vector_entries;
    return 1;
}

void psx_break_guest_vector_stats(uint32_t out[3]) {
    out[0] = s_calls.break_vector_entries;
    out[1] = s_calls.break_first_pc;
    out[2] = s_calls.break_first_code;
}

void psx_break(CPUState* ctx, uint32_t code, uint32_t pc) {
    psx_load_value_commit(ctx);
    psx_crash_fatalf("BREAK @ PC=0x%08X, code=0x%05X", pc, code);
}

int psx_game_break(CPUState* ctx, uint32_t code, uint32_t pc, int no_vector) {
    // Batched cycles are charged first, so a handler or a crash report sees the clock as of the
    // BREAK.
    psx_cyc_batch_flush();
    if (!no_vector && psx_break_enter_guest_vector(ctx, pc)) return 1;
    // With no_vector set the attempt above is skipped, and with it the commit it makes, so it is
    // made here.
    psx_load_value_commit(ctx);
    psx_crash_fatalf("BREAK @ PC=0x%08X, code=0x%05X", pc, code);
}

void psx_arith_overflow(CPUState* ctx) { psx_crash_fatalf("OVERFLOW @ PC=0x%08X", ctx->pc); }

void psx_unaligned_access(CPUState* ctx, uint32_t addr, uint32_t pc) {
    std::string r;
    appendf(r,
            "ADEL: addr=0x%08X PC=0x%08X ra=0x%08X v0=0x%08X a0=0x%08X t9=0x%08X (hit #%d)\n  Callback table at "
            "0x800DFEE0:",
            addr, pc, ctx->gpr[31], ctx->gpr[2], ctx->gpr[4], ctx->gpr[25], 1);
    // Eleven words are printed, the last at 0x800DFF08; the mask printed next is the word right
    // after them.
    for (int i = 0; i <= 10; ++i) appendf(r, " [%d]=0x%08X", i, ctx->read_word(0x800DFEE0u + 4 * i));
    appendf(r, "\n  Mask=0x%08X s0=0x%08X s1=0x%08X s2=0x%08X", ctx->read_word(0x800DFF0Cu), ctx->gpr[16], ctx->gpr[17],
            ctx->gpr[18]);
    trap_crash(r.c_str());
}

void psx_unknown_dispatch(CPUState* ctx, uint32_t target, uint32_t phys) {
    // Reaching the sentinel inside an exception means the handler has returned, so control jumps
    // out of it. Outside one it is counted and then treated like any other target.
    if (target == PSX_EXCEPTION_SENTINEL) {
        if (psx_get_in_exception()) {
            ctx->pc = 0;
            psx_exception_longjmp();
        }
        ++s_calls.sentinel_traps;
    }
    if (target == 0) {
        g_pc0_reason = 4;
        ctx->pc = 0;
        return;
    }
    // This address ends quietly: it is not recorded, is not fatal even with fail-fast on, and
    // leaves g_pc0_reason as it was.
    if (phys == 0x00000E10u) {
        ctx->pc = 0;
        return;
    }
    // This comes before the stub check, which reads instruction words at the target and so needs
    // it aligned.
    if (target & 3) misaligned_dispatch_report(ctx, target, phys);
    // On success ctx->pc already holds the stub's destination, and the target is not recorded as
    // unknown.
    if (follow_stub(ctx, target)) return;
    psx::machine_debug_seams.psx_unknown_dispatch_record(target, phys, ctx->gpr[31], ctx->gpr[4], ctx->gpr[5]);
    if (fail_fast()) {
        // The trace is written first, because the fatal call after it does not come back.
        psx::post_mortem_seams.psx_crash_trace_dump("fail_fast_unknown_dispatch");
        // Code the game read from a damaged disc is missing, not untranslated.
        if (g_psx_disc_unreadable_sectors)
            psx_crash_fatalf("FAIL-FAST unknown dispatch: addr=0x%08X phys=0x%08X ra=0x%08X a0=0x%08X a1=0x%08X "
                             "\xE2\x80\x94 the disc image is damaged: %u of its sectors could not be read (see the "
                             "cdrom lines above), so code the game loaded from it is missing. Repair or re-create "
                             "the disc image.\n",
                             target, phys, ctx->gpr[31], ctx->gpr[4], ctx->gpr[5], g_psx_disc_unreadable_sectors);
        psx_crash_fatalf(
            "FAIL-FAST unknown dispatch: addr=0x%08X phys=0x%08X ra=0x%08X a0=0x%08X a1=0x%08X \xE2\x80\x94 see "
            "psx_last_run_report.json\n(ravedailer discovery gap: if addr is BIOS ROM, seed it \xE2\x80\x94 "
            "ravedailer/seeds/ \xE2\x80\x94 and regen; PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 to survive-and-log instead)\n",
            target, phys, ctx->gpr[31], ctx->gpr[4], ctx->gpr[5]);
    }
    g_pc0_reason = 4;
    ctx->pc = 0;
}

void psx_bail_record(uint32_t expected_ra, uint32_t expected_sp, uint32_t actual_ra, uint32_t actual_sp) {
    const uint32_t frame = (uint32_t)s_frame_count;
    if (!s_calls.first_bail)
        s_calls.first_bail = FirstBail{expected_ra, actual_ra, expected_sp, actual_sp, frame, psx_get_in_exception()};
    // Only the low ten bits matter. For 0x80010008 and 0x80010010 the products reduce to 392 and
    // 880, and their XOR is 760, so slots 760 to 775 are tried, wrapping after 1023.
    const uint32_t home = ((expected_ra * 433u) ^ (actual_ra * 567u)) & 1023u;
    for (uint32_t i = 0; i < 16; ++i) {
        BailEntry& e = s_calls.bail[(home + i) & 1023u];
        // Entries are never removed singly, so a free slot proves that the pair is not further
        // along.
        if (!e.used) {
            e = {expected_ra, actual_ra, expected_sp, actual_sp, 1, frame, 1};
            ++s_calls.bail_distinct;
            return;
        }
        if (e.expected_ra == expected_ra && e.actual_ra == actual_ra) {
            ++e.count;
            return;
        }
    }
    // With all 16 slots held by other pairs, the bail is added to the home slot's count, so that
    // entry can include bails of other pairs.
    ++s_calls.bail[home].count;
}

int psx_bail_ledger_top(uint32_t* expected_ra, uint32_t* actual_ra, uint32_t* expected_sp, uint32_t* actual_sp,
                        uint64_t* count, uint32_t* distinct) {
    const BailEntry* best = nullptr;
    // On equal counts the entry with the lower index wins.
    for (const BailEntry& e : s_calls.bail)
        if (e.used && (!best || e.count > best->count)) best = &e;
    // This is written even for an empty ledger, where the result is 0 and the other outputs stay
    // untouched. Null outputs are skipped.
    if (distinct) *distinct = s_calls.bail_distinct;
    if (!best) return 0;
    if (expected_ra) *expected_ra = best->expected_ra;
    if (actual_ra) *actual_ra = best->actual_ra;
    if (expected_sp) *expected_sp = best->expected_sp;
    if (actual_sp) *actual_sp = best->actual_sp;
    if (count) *count = best->count;
    return 1;
}

void psx_ra_tripwire(CPUState* ctx, uint32_t previous_ra, uint32_t pc, uint32_t site) {
    // Fires once, on the first change of ra from another value to 1. If ra was 1 already, the
    // damage happened earlier and this site is not to blame.
    if (s_calls.tripwire || previous_ra == 1 || ctx->gpr[31] != 1) return;
    s_calls.tripwire = Tripwire{site, pc, previous_ra, (uint32_t)s_frame_count, ctx->gpr[29], psx_get_in_exception()};
}

} // extern "C"
