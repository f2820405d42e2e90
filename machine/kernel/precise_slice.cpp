/*
 * Decides at the start of a compiled block whether it may run natively, and steps it through the
 * interpreter when it may not. psx_slice_block_impl finds the nearest device deadline, takes a
 * pessimistic cycle estimate of the block, and on a doubtful result calls psx_run_precise, which
 * executes single instructions from ctx->pc, normally until compiled code can be entered again.
 * precise_irq_deliverable answers the interrupt question for both the gate and the loop. Settings,
 * the attached GPU and DMA queries and the diagnostic probe all live in s_slice.
 */
#include "machine/kernel/precise_slice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "machine/clock/guest_clock.h"
#include "machine/cpu/dispatch/block_gate.h"
#include "machine/cpu/cpu_traps.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/cpu/r3000_opcodes.h"
#include "machine/gte/gte_stalls.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/interrupt_latches.h"
#include "machine/kernel/kernel_switches.h"
#include "machine/kernel/syscalls.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/icache.h"
#include "machine/seams/debug.h"
#include "machine/seams/devices.h"

extern "C" {
int32_t g_psx_precise_slice = -1;
int32_t g_psx_slice_irq_handoff = 0;
int32_t g_psx_slice_slot_take = 0;
uint64_t g_slice_fired = 0;
uint32_t g_slice_last_block = 0;
uint32_t g_slice_entry_deliverable = 0;
uint32_t g_slice_last_istat = 0;
uint32_t g_slice_last_imask = 0;
uint32_t g_slice_last_sr = 0;
uint32_t g_slice_last_first_pc = 0;
uint32_t g_slice_last_first_insn = 0;
uint32_t g_slice_last_committed = 0;
}

namespace {

// Serves both as the saturation value and as the answer for a block that cannot be estimated. No
// 32-bit deadline is larger, so a bound of kNone makes the gate slice.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kIterationCap = 200000;
constexpr uint32_t kLoadCostBusy = 240;
constexpr uint32_t kLoadCostIdle = 40;
constexpr uint32_t kMulDivCost = 37;
// Address bits 21 to 28. They are zero for the first 2 MB in the KUSEG, KSEG0 and KSEG1 views
// alike, because the top three bits are left out.
constexpr uint32_t kFirst2MbMask = 0x1FE00000u;
constexpr uint32_t kSrIec = 1u << 0;
constexpr uint32_t kSrIm2 = 1u << 10;
constexpr uint32_t kSrCu2 = 1u << 30;

// How the gate prices a block. Steal charges every load the busy cost; NoSteal and Icache do so
// only while the CPU is halted or a source DMA runs; Icache also adds missing cache lines; None
// leaves the margin alone as the bound.
enum class Bound : int { Steal = 0, NoSteal = 1, Icache = 2, None = 3 };

// Wanted means the loop stopped at a dispatchable PC with no load pending. The other three can
// stop at a PC where neither holds.
enum ExitReason : uint32_t { kExitWanted = 1, kExitAbort = 2, kExitBail = 3, kExitCap = 4 };

struct Settings {
    bool read = false;
    bool enabled = false;
    bool always = false;
    uint32_t margin = 0;
    bool gpu_phase = false;
    Bound bound = Bound::Steal;
};

struct SliceState {
    Settings settings;
    psx::SliceSourceQueries source{};
    PsxSliceProbe probe{};
    bool entry_deliverable = false;
};
SliceState s_slice;

// The switches are read on the first call and kept, so changing one later has no effect until the
// test reset. The same pass publishes the exported globals and sets the block gate, which is why
// the init function only has to call this.
const Settings& settings() {
    Settings& s = s_slice.settings;
    if (s.read) return s;
    namespace sw = psx::switches;
    s.read = true;
    s.enabled = sw::kPreciseSlice.get();
    s.always = sw::kPreciseAlways.get();
    s.margin = sw::kPreciseMargin.get();
    s.gpu_phase = sw::kSliceGpuPhase.get();
    s.bound = static_cast<Bound>(sw::kSliceBound.get());
    const int handoff = sw::kSliceIrqHandoff.get();
    // A negative hand-off switch follows gpu_phase: -1 gives 1 with the GPU phase on and 0 with it
    // off. Zero or more is taken as it stands.
    g_psx_slice_irq_handoff = handoff < 0 ? (s.gpu_phase ? 1 : 0) : handoff;
    g_psx_slice_slot_take = sw::kSliceSlotTake.get() ? 1 : 0;
    g_psx_precise_slice = s.enabled ? 1 : 0;
    psx_block_gate_set(PSX_BLOCK_GATE_PRECISE_SLICE, g_psx_precise_slice > 0);
    return s;
}

uint32_t op_of(uint32_t w) { return w >> 26; }
uint32_t rs_of(uint32_t w) { return (w >> 21) & 31; }
uint32_t rt_of(uint32_t w) { return (w >> 16) & 31; }

// Primary opcodes 32 to 38 run from LB to LWR; 0x32 is LWC2, which reads memory too.
bool is_load(uint32_t w) { return (op_of(w) >= 32 && op_of(w) <= 38) || op_of(w) == 0x32; }
bool is_gte_command(uint32_t w) { return op_of(w) == 0x12 && (w & (1u << 25)); }
// SPECIAL functions 0x18 to 0x1B are MULT, MULTU, DIV and DIVU. The HI/LO moves at 0x10 to 0x13
// are not charged.
bool is_muldiv(uint32_t w) { return op_of(w) == 0 && (w & 0x3F) >= 0x18 && (w & 0x3F) <= 0x1B; }
// MFC2 or CFC2 into a real register.
bool reads_gte_value(uint32_t w) { return op_of(w) == 0x12 && (rs_of(w) == 0 || rs_of(w) == 2) && rt_of(w) != 0; }

// A block wholly inside the first 2 MB of RAM, which the estimates read word by word.
bool block_in_first_2mb(uint32_t pc, uint32_t n) {
    if (n > 0x80000u || (pc & kFirst2MbMask) != 0) return false;
    // With pc 0x801FFFFC, one instruction ends exactly at 0x200000 and passes, while two end at
    // 0x200004 and fail.
    const uint64_t end = (uint64_t)(pc & 0x1FFFFFu) + (uint64_t)n * 4;
    return end <= 0x200000u;
}

// The mask drops the segment bits and the low two bits, so the read stays aligned and inside 2 MB
// whatever pc is given.
uint32_t word_at(uint32_t pc) {
    uint32_t w;
    std::memcpy(&w, g_psx_ram + (pc & 0x1FFFFCu), 4);
    return w;
}

// Adds in 64 bits and pins the result: 0xFFFFFFF0 + 0x20 gives kNone instead of wrapping to 0x10,
// which would pass for a very short block.
uint32_t sat_add(uint64_t a, uint64_t b) { return a + b >= kNone ? kNone : (uint32_t)(a + b); }

uint64_t remaining(uint64_t ready_cycle) {
    const uint64_t now = psx_get_cycle_count();
    return ready_cycle > now ? ready_cycle - now : 0;
}

// Compares 512 KB page numbers without the segment bits: 0xBFC00180 becomes 0x1FC00180, and both
// sides shift down to 0x3F8.
bool in_bios_rom(uint32_t pc) { return ((pc & 0x1FFFFFFFu) >> 19) == (0x1FC00000u >> 19); }

// Delivery from inside a slice: the interpreter's poll at the current PC, reported as site 7.
void deliver_at(CPUState* ctx, uint32_t& pc) {
    PsxSliceProbe& p = s_slice.probe;
    // The probe is filled before the poll, because taking the interrupt can change the status, the
    // mask and SR.
    p.irq_pc = pc;
    p.irq_stat = i_stat;
    p.irq_mask = i_mask;
    p.irq_sr = ctx->cop0[PSX_COP0_SR];
    dirty_ram_poll(ctx, pc, 7);
    ++g_slice_irq_taken;
    // A zero ctx->pc is no continuation, so the slice then keeps its own pc.
    if (ctx->pc) pc = ctx->pc;
}

bool load_pending(const CPUState* ctx) { return ctx->load_delay_reg != 0; }

void record_exit(CPUState* ctx, uint32_t pc, uint32_t reason, uint32_t iterations) {
    PsxSliceProbe& p = s_slice.probe;
    p.exit_pc = pc;
    p.exit_reason = reason;
    p.exit_iterations = iterations;
    p.exit_dispatchable = (psx_is_dispatchable(pc) && !load_pending(ctx)) ? 1 : 0;
    p.exit_dirty = dirty_ram_is_dirty(pc) ? 1 : 0;
    p.exit_in_text = ((pc & 0x1FFFFFFFu) >= 0x10000u && (pc & 0x1FFFFFFFu) < g_overlay_region_floor) ? 1 : 0;
    p.exit_wanted = reason == kExitWanted ? 1 : 0;
}

} // namespace

namespace psx {
void precise_slice_attach_source(const SliceSourceQueries& q) { s_slice.source = q; }

void precise_slice_reset_for_tests() {
    namespace sw = psx::switches;
    sw::kPreciseSlice.reset();
    sw::kPreciseAlways.reset();
    sw::kPreciseMargin.reset();
    sw::kSliceGpuPhase.reset();
    sw::kSliceBound.reset();
    sw::kSliceIrqHandoff.reset();
    sw::kSliceSlotTake.reset();
    // The attached queries survive the reset. Everything else in s_slice returns to its default,
    // the read flag included, so the next settings() call reads the switches again.
    const SliceSourceQueries source = s_slice.source;
    s_slice = SliceState{};
    s_slice.source = source;
    g_psx_precise_slice = -1;
    psx_block_gate_set(PSX_BLOCK_GATE_PRECISE_SLICE, 0);
    g_psx_slice_irq_handoff = 0;
    g_psx_slice_slot_take = 0;
    g_slice_fired = 0;
}
} // namespace psx

extern "C" {

void psx_precise_slice_init_from_env(void) { (void)settings(); }

// A software interrupt needs its pending bit in Cause and the matching mask bit in SR (bits 8 and
// 9); a hardware one needs a common bit in i_stat and i_mask plus IM2. Both need IEc. With one
// enabled source pending, SR 0x401 delivers, while 0x400 and 0x001 do not.
int precise_irq_deliverable(CPUState* ctx) {
    psx_cyc_batch_flush();
    const uint32_t sr = ctx->cop0[PSX_COP0_SR];
    const uint32_t sw = sr & ctx->cop0[PSX_COP0_CAUSE] & 0x300u;
    if (!sw && !(i_stat & i_mask)) return 0;
    const bool blocked = !sw && !(sr & kSrIm2);
    const bool held = psx_get_in_exception() || psx_interrupt_cooldown_active();
    if (held) {
        // Only an interrupt that the exception state or the cooldown alone holds back is counted
        // as declined. Polls made inside a slice are left out, or the loop would count the same
        // interrupt again at each instruction.
        if ((sr & kSrIec) && !blocked && !g_precise_mode) {
            PsxSliceProbe& p = s_slice.probe;
            if (p.declines++ == 0) p.first_decline_pc = ctx->pc;
        }
        return 0;
    }
    return (sr & kSrIec) && !blocked ? 1 : 0;
}

int psx_precise_irq_before_public(CPUState* ctx, uint32_t pc) {
    if (!precise_irq_deliverable(ctx) || !psx_irq_opcode_eligible(pc)) return 0;
    // Inside the BIOS ROM the PC must also be dispatchable; elsewhere an eligible opcode is
    // enough.
    return !in_bios_rom(pc) || psx_is_dispatchable(pc) ? 1 : 0;
}

// A block that is not wholly in the first 2 MB yields all-zero facts, so zero loads there does not
// mean that the block has none. The uncached counter rises in that case as well.
void source_cpu_block_facts(uint32_t pc, uint32_t n, PsxBlockFacts* out) {
    if (!out) return;
    *out = PsxBlockFacts{};
    ++s_slice.probe.facts_uncached;
    if (!block_in_first_2mb(pc, n)) return;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t w = word_at(pc + 4 * i);
        if (is_load(w)) ++out->loads;
        if (is_gte_command(w)) out->latency = sat_add(out->latency, psx_gte_cmd_latency(w & 0x1FFFFFFu));
        if (is_muldiv(w)) out->latency = sat_add(out->latency, kMulDivCost);
        if (reads_gte_value(w)) out->gte_value_read = 1;
    }
}

// Sums one cycle per instruction, the GTE and multiply/divide stalls still running, the load and
// latency costs, and instruction cache misses. Where the cache cannot be consulted line by line,
// each instruction is charged as a miss.
uint32_t source_cpu_block_bound_facts(const CPUState* ctx, uint32_t pc, uint32_t n, uint32_t load_cost) {
    PsxBlockFacts f;
    source_cpu_block_facts(pc, n, &f);
    const uint64_t gte = remaining(ctx->gte_ready_cycle);
    uint64_t bound = (gte == 0 ? (uint64_t)n : gte + n) + remaining(ctx->muldiv_ready_cycle);
    bound += (uint64_t)load_cost * f.loads + f.latency;
    if (n > 1024 || pc > 0x9FFFFFFFu || g_psx_icache_active < 0) {
        bound += 7ull * n;
    } else if (psx_icache_enabled()) {
        const uint32_t first = pc & ~15u, last = (pc + 4 * (n ? n - 1 : 0)) & ~15u;
        for (uint32_t line = first; n && line <= last; line += 16)
            if (!psx_icache_hit(line)) bound += 7;
    }
    return bound >= kNone ? kNone : (uint32_t)bound;
}

// Tries a flat per-instruction price first and reads the code only if that price reaches the
// deadline. With no stalls, n = 10 and load_cost 40, the flat price is 1280: a deadline of 2000
// accepts it at once, while 1000 leads to the scan, where ten plain instructions with two loads
// come to 160.
uint32_t source_cpu_block_bound_ex(const CPUState* ctx, uint32_t pc, uint32_t n, uint32_t deadline,
                                   uint32_t load_cost) {
    const uint64_t stall = remaining(ctx->gte_ready_cycle) + remaining(ctx->muldiv_ready_cycle);
    const uint64_t quick = stall + (uint64_t)n * (load_cost + 88);
    if (quick < deadline) return (uint32_t)quick;
    if (!block_in_first_2mb(pc, n)) return kNone;
    uint64_t bound = stall;
    for (uint32_t i = 0; i < n && bound < kNone; ++i) {
        const uint32_t w = word_at(pc + 4 * i);
        bound += 8;
        if (is_load(w)) bound += load_cost;
        if (is_gte_command(w)) bound += psx_gte_cmd_latency(w & 0x1FFFFFFu);
        if (is_muldiv(w)) bound += kMulDivCost;
    }
    return bound >= kNone ? kNone : (uint32_t)bound;
}

// Answers 1 for a block that cannot be scanned, so the caller treats the unknown as a hazard.
int source_cpu_block_gte_value_delay(uint32_t pc, uint32_t n) {
    if (!block_in_first_2mb(pc, n)) return 1;
    for (uint32_t i = 0; i < n; ++i)
        if (reads_gte_value(word_at(pc + 4 * i))) return 1;
    return 0;
}

// Returns 0 without touching ctx->pc when the block may run natively. The precise-mode test keeps
// a running slice from starting another one.
int psx_slice_block_impl(CPUState* ctx, uint32_t block_pc, uint32_t instruction_count, int force) {
    const Settings& s = settings();
    if (!s.enabled || g_precise_mode || psx_get_in_exception()) return 0;
    const psx::SliceSourceQueries& src = s_slice.source;
    uint32_t deadline, bound = instruction_count;
    bool halted = false, hazard = false;
    if (psx::source_gpu_runtime_on()) {
        psx_cyc_batch_flush();
        // Devices are brought up to the present cycle before the next event is asked for, so the
        // deadline counts from now.
        psx_devices_service_to_now();
        deadline = cycles_to_next_event();
        auto gpu_query = s.gpu_phase ? src.gpu_cycles_to_slice_deadline : src.gpu_cycles_to_event;
        if (gpu_query) {
            const uint32_t gpu = gpu_query();
            if (gpu < deadline) deadline = gpu;
        }
        halted = src.cpu_halted && src.cpu_halted();
        const bool busy = halted || (src.source_dma_busy && src.source_dma_busy());
        // Forced blocks, and blocks starting outside the first 2 MB, keep the plain instruction
        // count as their bound.
        if (!force && (block_pc & kFirst2MbMask) == 0) {
            const uint32_t load_cost = (busy || s.bound == Bound::Steal) ? kLoadCostBusy : kLoadCostIdle;
            // Reads of GTE values count as a hazard only while SR enables coprocessor 2.
            const bool cu2 = (ctx->cop0[PSX_COP0_SR] & kSrCu2) != 0;
            switch (s.bound) {
                case Bound::Steal:
                case Bound::NoSteal:
                    bound = source_cpu_block_bound_ex(ctx, block_pc, instruction_count, deadline, load_cost);
                    hazard = cu2 && source_cpu_block_gte_value_delay(block_pc, instruction_count);
                    break;
                case Bound::None:
                    bound = 0;
                    hazard = cu2 && source_cpu_block_gte_value_delay(block_pc, instruction_count);
                    break;
                case Bound::Icache: {
                    PsxBlockFacts f;
                    source_cpu_block_facts(block_pc, instruction_count, &f);
                    bound = source_cpu_block_bound_facts(ctx, block_pc, instruction_count, load_cost);
                    hazard = cu2 && f.gte_value_read;
                    break;
                }
            }
        }
    } else {
        psx_cyc_batch_flush();
        deadline = cycles_to_next_event();
    }
    bound = sat_add(bound, s.margin);
    PsxSliceProbe& p = s_slice.probe;
    p.gate_pc = block_pc;
    p.gate_deadline = deadline;
    p.gate_bound = bound;
    p.gate_cycle = psx_get_cycle_count();
    s_slice.entry_deliverable = precise_irq_deliverable(ctx) != 0;
    // Equality slices too: a bound of 480 plus a margin of 20 against a deadline of 500 goes to
    // the interpreter. A halted CPU slices whatever the bound says.
    const bool slice = force || s.always || halted || s_slice.entry_deliverable || bound >= deadline || hazard;
    if (!slice) return 0;
    ++g_slice_fired;
    g_slice_last_block = block_pc;
    g_slice_entry_deliverable = s_slice.entry_deliverable ? 1u : 0u;
    g_slice_last_istat = i_stat;
    g_slice_last_imask = i_mask;
    g_slice_last_sr = ctx->cop0[12];
    g_slice_last_first_pc = block_pc;
    // psx_run_precise takes its start from ctx->pc and leaves the continuation there, so the
    // block's PC has to be stored first.
    ctx->pc = block_pc;
    psx_run_precise(ctx);
    g_slice_last_committed = ctx->pc;
    return 1;
}

void psx_run_precise(CPUState* ctx) {
    const int32_t saved_precise = g_precise_mode, saved_interp = g_dirty_interp_active, saved_phase = g_exec_phase;
    g_precise_mode = 1;
    g_dirty_interp_active = 1;
    g_exec_phase = 1;
    PsxSliceProbe& p = s_slice.probe;
    p.first_pc = ctx->pc;
    p.first_word = fetch_word(ctx->pc);
    // Cleared up front, so a probe read during the slice does not show the previous slice's exit.
    p.exit_pc = p.exit_reason = p.exit_iterations = 0;
    p.exit_dispatchable = p.exit_dirty = p.exit_in_text = p.exit_wanted = 0;

    // A restored checkpoint in a delay slot finishes its branch before anything else.
    if (dirty_ram_checkpoint_resume_pending()) dirty_ram_checkpoint_resume(ctx);
    uint32_t pc = ctx->pc;
    bool delivered = false;
    uint32_t i = 0, reason = 0;
    // One delivery per slice; true when the slice ends right after it.
    auto try_deliver = [&]() {
        if (delivered || !precise_irq_deliverable(ctx)) return false;
        deliver_at(ctx, pc);
        delivered = true;
        // Delivery can leave a PC that compiled code cannot be entered at, or a load still in its
        // delay slot. The loop then steps on, and the delivered flag keeps a second interrupt out.
        return !load_pending(ctx) && psx_is_dispatchable(pc);
    };
    for (;;) {
        if (try_deliver()) {
            reason = kExitWanted;
            break;
        }
        uint32_t next = pc + 4;
        g_interp_abort.flag = 0;
        const int left = exec_one(ctx, pc, &next);
        ++i;
        ++p.interpreted;
        // An aborted instruction leaves pc on itself: next is not committed and the dirty-RAM
        // instruction count does not rise, though the iteration count already has.
        if (g_interp_abort.flag) {
            g_interp_abort.flag = 0;
            reason = kExitAbort;
            break;
        }
        ++g_dirty_ram_insns_run;
        pc = left ? ctx->pc : next;
        if (try_deliver()) {
            reason = kExitWanted;
            break;
        }
        if (g_psx_call_bail) {
            reason = kExitBail;
            break;
        }
        // Straight-line code keeps stepping even through dispatchable PCs. The slice may end once
        // control has left the line or an interrupt was delivered, and then only with no load
        // pending, since the block dispatched next would not know about that load.
        const bool go_on = (!left && !delivered) || load_pending(ctx) || !psx_is_dispatchable(pc);
        if (!go_on) {
            reason = kExitWanted;
            break;
        }
        if (i >= kIterationCap) {
            reason = kExitCap;
            break;
        }
    }
    ctx->pc = pc;
    psx::machine_debug_seams.psx_publish_note(9, pc, p.first_pc);
    record_exit(ctx, pc, reason, i);
    // An escape that longjmps out of the loop skips these restores; reset_after_escape in the
    // scheduler clears g_precise_mode for that case.
    g_precise_mode = saved_precise;
    g_dirty_interp_active = saved_interp;
    g_exec_phase = saved_phase;
}

void psx_slice_probe(PsxSliceProbe* out) {
    if (out) *out = s_slice.probe;
}

int psx_slice_diag_write(const char* dir) {
    if (!dir) return 0;
    char path[4096];
    const int n = std::snprintf(path, sizeof path, "%s/slice-diag.json", dir);
    // A path that would be cut short is refused, so a long directory name cannot lead to a file
    // under another name.
    if (n < 0 || n >= (int)sizeof path) return 0;
    // Created new and private: it lands in capture directories, where nothing is overwritten.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    FILE* f = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (!f) {
        if (fd >= 0) ::close(fd);
        return 0;
    }
    const PsxSliceProbe& p = s_slice.probe;
    std::fprintf(f,
                 "{\"schema\": \"psx-slice-diag-v2\", "
                 "\"scope\": \"composed counters; legacy phase/deadline histograms not collected\", "
                 "\"precise_slice_enabled\": %d, \"slices_fired\": %llu, \"slice_irqs\": %llu, "
                 "\"interpreted_instructions\": %llu, "
                 "\"last_gate\": {\"pc\": %u, \"deadline\": %u, \"bound\": %u, \"cycle\": %llu}, "
                 "\"last_exit\": {\"pc\": %u, \"reason\": %u, \"iterations\": %u}, "
                 "\"block_facts_cache\": {\"hits\": 0, \"fills\": 0, \"uncached\": %llu}}\n",
                 settings().enabled ? 1 : 0, (unsigned long long)g_slice_fired, (unsigned long long)g_slice_irq_taken,
                 (unsigned long long)p.interpreted, p.gate_pc, p.gate_deadline, p.gate_bound,
                 (unsigned long long)p.gate_cycle, p.exit_pc, p.exit_reason, p.exit_iterations,
                 (unsigned long long)p.facts_uncached);
    // Buffered output may fail only when it is flushed, so the result of the close decides
    // success.
    return std::fclose(f) == 0 ? 1 : 0;
}

} // extern "C"
