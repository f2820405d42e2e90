#include "machine/cpu/dispatch/dirty_ram_dispatch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "machine/clock/clock_units.h"
#include "machine/clock/guest_clock.h"
#include "machine/clock/lockstep.h"
#include "machine/core/checksums.h"
#include "machine/core/fatal_halt.h"
#include "machine/core/zero_pages.h"
#include "machine/cpu/dispatch/bios_dispatch.h"
#include "machine/cpu/cpu_switches.h"
#include "machine/cpu/cpu_traps.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/cpu/interpreter/interpreter_diagnostics.h"
#include "machine/cpu/trace/fntrace.h"
#include "machine/cpu/interpreter/held_links.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/cpu/interpreter/interpreter_internal.h"
#include "machine/cpu/interpreter/predecode.h"
#include "machine/cpu/r3000_opcodes.h"
#include "machine/cpu/dispatch/watched_entries.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/icache.h"
#include "machine/seams/codegen.h"
#include "machine/seams/debug.h"
#include "machine/seams/devices.h"
#include "machine/seams/frontend.h"
#include "machine/seams/mods.h"
#include "machine/seams/netplay.h"
#include "machine/seams/savestate.h"

extern "C" {
int32_t g_dirty_interp_active = 0;
uint32_t g_dirty_safe_resume_pc = 0;
uint32_t g_cosim_dirty_pump_site = 0;
uint64_t g_dirty_ram_blocks_run = 0;
uint64_t g_dirty_ram_guard_yields = 0;
uint64_t g_dirty_ram_native_handoffs = 0;
uint64_t g_dirty_pump_max_gap_insns = 0;
uint64_t g_dirty_pump_count = 0;
uint64_t g_dirty_window_dispatches = 0;
uint64_t g_dirty_ram_unsupported_midblock = 0;
uint64_t g_sentinel_reach_dirty = 0;
uint64_t g_sentinel_reach_traps = 0;
uint64_t g_pczero_count = 0;
uint32_t g_pczero_addr = 0;
uint32_t g_pczero_ra = 0;
uint32_t g_pczero_in_exc = 0;
uint32_t g_pczero_async_rfe = 0;
uint32_t g_pczero_dirty_safe = 0;
PsxDirtyPcEntry* g_dirty_ram_pc_table = nullptr;
uint8_t g_dirty_ram_dispatch_pc_bitmap[0x800000 / 4 / 8];
uint8_t g_dirty_ram_dispatch_seg_bitmap[3][0x800000 / 4 / 8];
PsxUnsupportedRecord g_dirty_ram_last_unsupported;
}

namespace {

// The table is 12 MiB and a boot enters a few thousand PCs: it comes from calloc as zero
// pages the system maps only when a slot is first written, rather than zeroed whole.
PsxDirtyPcEntry* pc_table() {
    static PsxDirtyPcEntry* const table = [] {
        auto* t = static_cast<PsxDirtyPcEntry*>(std::calloc(PSX_DIRTY_PC_TABLE_SIZE, sizeof(PsxDirtyPcEntry)));
        if (!t) throw std::bad_alloc();
        return t;
    }();
    g_dirty_ram_pc_table = table;
    return table;
}

struct Checkpoint {
    uint32_t active, pc, in_delay_slot, target, taken;
};
struct PcZeroLatch {
    uint32_t entry_pc, ra, in_exception, async_rfe, safe_resume;
};
constexpr uint32_t kMissRing = 4096, kMissUnique = 1024;
struct MissUnique {
    uint32_t pc, home, kind;
    uint64_t count;
};

// The dispatcher's PC table, interpreted span, interrupt checkpoint, load-delay slot and ledgers.
struct DispatchState {
    Checkpoint checkpoint = {};
    std::optional<PcZeroLatch> pczero; // the first dispatch that left pc 0
    MissUnique miss_unique[kMissUnique] = {};
    bool recursion_halted = false;
    uint64_t insns_at_last_poll = 0;
    uint32_t quiet_polls = 0; // polls that found nothing to do
    // The links a decoded run may take itself: one grant at a time, which names the block run
    // it was made to (a run takes one only after its own on_page gave it, calm since).
    psx::HeldLinks held = {};
    uint32_t dispatch_counter = 0;
    uint32_t last_continuation = 0;
    uint32_t span_lo = 0;
    uint32_t span_hi = 0;
    PsxSpanFailure span_failure = {};
    bool resume_pending = false;
    PsxLdDelaySlot ld_slot = {};
    PsxSegmentMiss miss_ring[kMissRing] = {};
    uint64_t miss_total = 0;
    uint32_t miss_unique_count = 0;
    PsxPcTablePreload preload = {};
};
DispatchState s_disp;

bool entry_poll_enabled() { return psx::switches::kDirtyEntryPoll.get(); }

inline uint32_t ram_phys(uint32_t pc) {
    uint32_t p = pc & 0x1FFFFFFFu;
    if ((pc & 0x1F800000u) == 0) p &= g_psx_ram_mask;
    return p;
}

inline bool in_span(uint32_t pc) {
    uint32_t p = pc & 0x1FFFFFFFu;
    return s_disp.span_hi != 0 && p >= s_disp.span_lo && p < s_disp.span_hi;
}

PsxDirtyPcEntry* table_pc(uint32_t phys) {
    PsxDirtyPcEntry* const table = pc_table();
    uint32_t product = phys * 227761u;
    for (int probe = 0; probe < 128; ++probe, ++product) {
        PsxDirtyPcEntry& e = table[product & (PSX_DIRTY_PC_TABLE_SIZE - 1)];
        if (e.pc == phys) return &e;
        if (e.pc == 0) {
            e.pc = phys;
            return &e;
        }
    }
    return nullptr;
}

// Capture reads these to know where interpreted code was entered, and through which segment.
void mark_dispatch_bits(uint32_t pc, uint32_t phys) {
    if (phys >= 0x800000u) return;
    const uint32_t w = phys >> 2;
    const uint8_t bit = (uint8_t)(1u << (w & 7));
    g_dirty_ram_dispatch_pc_bitmap[w >> 3] |= bit;
    const uint32_t seg = pc >> 29;
    const int plane = seg == 0 ? 0 : seg == 4 ? 1 : seg == 5 ? 2 : -1;
    if (plane >= 0) g_dirty_ram_dispatch_seg_bitmap[plane][w >> 3] |= bit;
}

void note_dispatch(CPUState* ctx, uint32_t pc) {
    const uint32_t phys = pc & 0x1FFFFFFFu;
    mark_dispatch_bits(pc, ram_phys(pc));
    PsxDirtyPcEntry* e = table_pc(phys);
    if (!e) return;
    ++e->dispatches;
    if (pc != s_disp.last_continuation) {
        ++e->distinct;
        e->ra = ctx->gpr[31];
        uint32_t p = ram_phys(pc);
        if (p + 16 <= g_psx_ram_size) e->crc = crc32_compute(g_psx_ram + p, 16);
    }
}

} // namespace

namespace {
// Whether the interrupt check would only do its upkeep: nothing raised and unmasked, no
// software interrupt, no handler running, no deferred switch, no state request, and none
// of the modes that make a check do more (netplay, idle skip, lockstep, precise slices,
// an accumulator of compiled code to hand over). Leaving the batch open instead of closing
// it changes no service time: the batch's limit already stops it at the next deadline.
inline bool poll_is_quiet(const CPUState* ctx) {
    const uint32_t sr = ctx->cop0[PSX_COP0_SR];
    const bool deliverable =
        (i_stat & i_mask) ? (sr & 0x401u) == 0x401u : (sr & ctx->cop0[PSX_COP0_CAUSE] & 0x300u) != 0;
    return !deliverable && !g_psx_savestate_pending && g_idle_skip_enabled == 0 && !g_ls_mode &&
           !g_ls_suppress_record && !g_precise_mode && !g_psx_guest_time_frozen &&
           (!g_psx_cyc_local_acc || !*g_psx_cyc_local_acc) && !psx_get_in_exception() && !psx_defer_switch_pending() &&
           !psx::netplay_seams.active() && !psx_lockstep_replay_active();
}
// One quiet poll in this many still runs the whole check, which keeps the host's periodic
// polls (state requests, rewind, the debug server) coming.
constexpr uint32_t kQuietPollPeriod = 16;

// The dispatch's own books of a poll.
void count_poll() { psx::count_poll(s_disp.insns_at_last_poll); }
} // namespace

// An interrupt poll on the interpreter's behalf: the resume PC and pump site are
// published for its duration; a poll that zeroes pc while a resume PC is known resumes there.
extern "C" void dirty_ram_poll(CPUState* ctx, uint32_t resume_pc, uint32_t site) {
    count_poll();
    if (poll_is_quiet(ctx) && (++s_disp.quiet_polls % kQuietPollPeriod) != 0) {
        ctx->pc = resume_pc;
        return;
    }
    const uint32_t saved_resume = g_dirty_safe_resume_pc, saved_site = g_cosim_dirty_pump_site;
    g_dirty_safe_resume_pc = resume_pc;
    g_cosim_dirty_pump_site = site;
    ctx->pc = resume_pc;
    psx_check_interrupts_at(ctx, resume_pc);
    if (ctx->pc == 0 && resume_pc != 0) {
        ctx->pc = resume_pc;
        ++g_async_rfe_fire_count;
    }
    g_dirty_safe_resume_pc = saved_resume;
    g_cosim_dirty_pump_site = saved_site;
}

namespace {

void commit_both_loads(CPUState* ctx) { dirty_ram_ld_delay_flush(ctx); }

struct FlagsGuard {
    int32_t interp;
    int32_t phase;
    FlagsGuard() : interp(g_dirty_interp_active), phase(g_exec_phase) {
        ++g_psx_dispatch_depth;
        g_dirty_interp_active = 1;
        g_exec_phase = 1;
    }
    ~FlagsGuard() {
        g_dirty_interp_active = interp;
        g_exec_phase = phase;
        if (g_psx_dispatch_depth > 0) --g_psx_dispatch_depth;
    }
};

// End of every dispatch that ran something.
int finish(CPUState* ctx, uint32_t entry_pc) {
    if (ctx->pc == 0) {
        ++g_pczero_count;
        if (!s_disp.pczero) {
            s_disp.pczero =
                PcZeroLatch{entry_pc, ctx->gpr[31], (uint32_t)psx_get_in_exception(), 0, g_dirty_safe_resume_pc};
            g_pczero_addr = entry_pc;
            g_pczero_ra = ctx->gpr[31];
            g_pczero_in_exc = (uint32_t)psx_get_in_exception();
            g_pczero_dirty_safe = g_dirty_safe_resume_pc;
        }
    }
    if (g_dirty_ram_insns_run - s_disp.insns_at_last_poll > 4095) dirty_ram_poll(ctx, ctx->pc, 6);
    s_disp.last_continuation = ctx->pc;
    return 1;
}

// Inlined into every block entry: the mod hook's table call would otherwise tip the
// compiler into an out-of-line call on each one.
[[gnu::always_inline]] inline bool handed_to_native(CPUState* ctx, uint32_t target) {
    ctx->pc = 0;
    if (psx::machine_codegen_seams.overlay_loader_dispatch(ctx, target)) return true;
    if (g_psx_mod_function_entry_hooks && psx::machine_mods_seams.psx_mod_function_entry(ctx, target)) return true;
    ctx->pc = target;
    return false;
}

void guard_recursion() {
    if (g_psx_dispatch_depth > dirty_ram_recursion_limit() && !s_disp.recursion_halted) {
        s_disp.recursion_halted = true;
        psx_fatal_halt(
            "dispatch recursion guard tripped \xE2\x80\x94 runaway self-call (see dispatch_depth + dirty_block cycle "
            "for the recursing PC)");
    }
}

enum class Admission {
    Refused,   // not code the interpreter takes: the caller tries elsewhere
    Handled,   // native code, a mod hook or a replacement ran it
    Interpret, // run it here
};

// A PC outside the interpreted span: native code first, then whether RAM there holds
// code the interpreter takes, then the mod hooks.
Admission admit(CPUState* ctx, uint32_t pc) {
    if (psx::machine_codegen_seams.overlay_loader_dispatch(ctx, pc)) return Admission::Handled;
    if (!dirty_ram_is_dirty(pc)) {
        const uint32_t p = ram_phys(pc);
        if (p >= g_psx_ram_size) return Admission::Refused;
        // The compiled text image is left to native code, unless native code is switched
        // off (a replay's hold) or waits for its PGXP-tracked copies: then its bytes are the
        // only way the game can run.
        const bool native_owns_text =
            p >= g_text_image_lo && psx::machine_codegen_seams.overlay_loader_native_owns_text(pc);
        if (p < g_overlay_region_floor && (p < 0x10000u || native_owns_text)) return Admission::Refused;
        if (!dirty_ram_word_looks_decodable(fetch_word(pc))) return Admission::Refused;
        dirty_ram_mark_executable_range(pc, 4);
    }
    ++g_dirty_window_dispatches;
    g_interp_abort = {};
    if (g_psx_mod_function_entry_hooks && psx::machine_mods_seams.psx_mod_function_entry(ctx, pc))
        return Admission::Handled;
    if (psx::machine_mods_seams.psx_mod_try_function_replacement(ctx, pc)) return Admission::Handled;
    note_dispatch(ctx, pc);
    return Admission::Interpret;
}

// The interrupt poll at dispatch entry: when an interrupt or a deferred switch waits, and
// every 64th dispatch. True when it sent control elsewhere.
bool poll_at_entry(CPUState* ctx, uint32_t pc) {
    const uint32_t sr = ctx->cop0[PSX_COP0_SR];
    const bool in_exc = psx_get_in_exception();
    const bool irq = (i_stat & i_mask) && (sr & 0x401u) == 0x401u && !in_exc;
    const bool defer = psx_defer_switch_pending() && !in_exc;
    ++s_disp.dispatch_counter;
    if (!(irq || defer || (s_disp.dispatch_counter & 63) == 0)) return false;
    sd_watch("dirty_irq_before", ctx, pc, irq ? 1 : 0);
    dirty_ram_poll(ctx, pc, 1);
    if (ctx->pc == 0) ctx->pc = pc;
    return (ctx->pc & 0x1FFFFFFFu) != (pc & 0x1FFFFFFFu);
}

// The interpreted run of one dispatch, block after block.
struct BlockRun {
    CPUState* ctx;
    uint32_t entry_pc;
    uint32_t return_pc;
    bool inside_span;
    bool low_entry;                       // entered below 0x10000 (the kernel's own code)
    PsxDirtyPcEntry* entry;               // the entry PC's statistics (null inside a span)
    uint32_t cur;                         // the instruction to run next
    uint64_t insns;                       // instructions run so far
    bool ran_dirty;                       // some of them were on RAM marked as loaded code
    bool source_gpu = false;              // the source GPU's mode, read once per block
    psx::InterpModeHold* modes = nullptr; // sampled again at each block boundary
    bool quiet_held = false;              // the last link found the poll quiet
};

enum class Step { Go, Stop, Refuse };

// What one instruction left behind: whether to go on, and whether it branched (the
// interpreter's "left" result: the jump or branch was taken to ctx->pc).
struct Ran {
    Step step;
    int left;
};

// Runs the instruction at cur (with its delay slot when it branches). A store to SR that
// unmasks a pending software interrupt polls at once.
Ran run_instruction(BlockRun& r, uint32_t* next) {
    CPUState* ctx = r.ctx;
    uint32_t word = fetch_word(r.cur);
    if (r.source_gpu) {
        uint32_t held;
        if (psx_icache_held_word(r.cur, &held)) word = held;
    }
    if (!r.ran_dirty && dirty_ram_is_dirty(r.cur)) r.ran_dirty = true;
    *next = r.cur + 4;
    g_interp_abort.flag = 0;
    const int left = psx::predecode_exec(ctx, r.cur, word, next);
    if (g_interp_abort.flag) {
        if (r.insns == 0) return {Step::Refuse, left};
        ++g_dirty_ram_unsupported_midblock;
        g_dirty_ram_last_unsupported = {r.entry_pc,        ctx->gpr[31],        ctx->gpr[29],         r.insns,
                                        g_interp_abort.pc, g_interp_abort.word, g_interp_abort.reason};
        ctx->pc = 0;
        ++g_dirty_ram_blocks_run;
        return {Step::Stop, left};
    }
    ++g_dirty_ram_insns_run;
    ++r.insns;
    if ((word & 0xFFE0F000u) == 0x40806000u) { // MTC0 to SR
        const uint32_t sr = ctx->cop0[PSX_COP0_SR];
        if ((sr & ctx->cop0[PSX_COP0_CAUSE] & 0x300u) && (sr & 1u)) {
            commit_both_loads(ctx);
            const uint32_t resume = left ? ctx->pc : *next;
            dirty_ram_poll(ctx, resume, 1);
            if (!left && ctx->pc != resume) {
                ++g_dirty_ram_blocks_run;
                return {Step::Stop, left};
            }
            if (!left) ctx->pc = 0;
        }
    }
    return {Step::Go, left};
}

// The next block at target, which is loaded code: native code or a mod hook may take it
// (the run ends), else it runs interpreted with the modes sampled again.
[[gnu::always_inline]] inline Step enter_block(BlockRun& r, uint32_t target) {
    // A jump or call that stays interpreted arrives here without a dispatch.
    fntrace_note_arrival(r.ctx, target);
    if (handed_to_native(r.ctx, target)) {
        ++g_dirty_ram_native_handoffs;
        ++g_dirty_ram_blocks_run;
        return Step::Stop;
    }
    ++g_dirty_ram_blocks_run;
    r.cur = target;
    if ((g_dirty_ram_insns_run & 4095) == 0) {
        psx::post_mortem_seams.debug_server_poll(0);
        psx::machine_debug_seams.debug_server_wait_if_paused(0);
    }
    r.modes->resample();
    r.source_gpu = psx::interp::g_modes.source_gpu;
    return Step::Go;
}

// After a taken jump or branch to ctx->pc: poll there, and keep interpreting only while
// the target is more loaded code that native code does not cover.
Step after_branch(BlockRun& r) {
    CPUState* ctx = r.ctx;
    if (g_psx_call_bail) {
        ++g_dirty_ram_blocks_run;
        return Step::Stop;
    }
    if (g_rfe_escape_pending) psx_rfe_escape_check(ctx);
    const uint32_t target = ctx->pc;
    if (target != 0) {
        if (!psx_interrupts_checked_here_now(target)) {
            // r.cur is the transfer's own PC: only a backward one is a loop's back edge.
            g_idle_note_pass_next = target > r.cur ? 1 : 0;
            dirty_ram_poll(ctx, target, 1);
            g_idle_note_pass_next = 0;
        }
        const bool moved = ctx->pc != target;
        if (moved || (psx_defer_switch_pending() && !psx_get_in_exception())) {
            ++g_dirty_ram_blocks_run;
            return Step::Stop;
        }
    }
    const uint32_t tp = ram_phys(target);
    if (r.inside_span || r.low_entry || target == 0 || target == r.return_pc || tp <= 0xFFFFu ||
        !dirty_ram_is_dirty(target)) {
        ++g_dirty_ram_blocks_run;
        if (r.entry) r.entry->instructions += r.insns;
        return Step::Stop;
    }
    return enter_block(r, target);
}

// After a straight-line instruction: stop at the caller's return address, at the end of
// a blessed kernel patch range, or where the code stops being interpreted.
Step after_straight(BlockRun& r, uint32_t next) {
    CPUState* ctx = r.ctx;
    if (r.return_pc != 0 && next == r.return_pc) {
        dirty_ram_poll(ctx, next, 2);
        ++g_dirty_ram_blocks_run;
        return Step::Stop;
    }
    if (!s_disp.ld_slot.active && (next & 0x1FFFFFFFu) < 0x10000u && psx_kernel_patch_range_ends_at(next) &&
        psx_kernel_bless_dispatchable(next)) {
        ctx->pc = next;
        ++g_dirty_ram_native_handoffs;
        ++g_dirty_ram_blocks_run;
        return Step::Stop;
    }
    // Staying on a page already run interpreted needs no new look-up.
    const bool same_page = (next >> 12) == (r.cur >> 12);
    if ((!r.ran_dirty || !same_page) && !dirty_ram_is_dirty(next)) {
        psx::machine_debug_seams.psx_publish_note(10, next, r.entry_pc);
        dirty_ram_poll(ctx, next, 3);
        ++g_dirty_ram_blocks_run;
        return Step::Stop;
    }
    r.cur = next;
    return Step::Go;
}

// after_branch for a decoded run's branch from the branch at from to target, which follow_branch
// found to be loaded code the run may go on at, when the poll there runs the whole check:
// the poll, then the block entered (the run goes on) or the dispatch's run over, in
// after_branch's order. ran: the instructions the run has counted, not yet in r.insns.
psx::RunLink::Verdict poll_and_enter(BlockRun& r, CPUState* ctx, uint32_t from, uint32_t ran, uint32_t target) {
    using V = psx::RunLink::Verdict;
    g_idle_note_pass_next = target > from ? 1 : 0; // only a backward branch is a loop's back edge
    dirty_ram_poll(ctx, target, 1);
    g_idle_note_pass_next = 0;
    if (ctx->pc != target || (psx_defer_switch_pending() && !psx_get_in_exception())) {
        ++g_dirty_ram_blocks_run;
        return V::Stop;
    }
    if (!dirty_ram_is_dirty(target)) {
        ++g_dirty_ram_blocks_run;
        if (r.entry) r.entry->instructions += r.insns + ran;
        return V::Stop;
    }
    return enter_block(r, target) == Step::Go ? V::Continue : V::Stop;
}

// The end of a link with the poll held quiet: the block the run goes on at, unless native
// code takes it (false: the run is over).
[[gnu::always_inline]] inline bool go_on_held(BlockRun& r, CPUState* ctx, uint32_t target) {
    if (handed_to_native(ctx, target)) {
        ++g_dirty_ram_native_handoffs;
        ++g_dirty_ram_blocks_run;
        return false;
    }
    ++g_dirty_ram_blocks_run;
    r.cur = target;
    return true;
}

// A decoded run's branch to ctx->pc: after_branch's work where it is routine (no bail, no
// escape to check, no deferred switch at a poll already done at this cycle, still interpreted
// code), done here so the run goes on, the poll's whole check included; anything else is
// declined untouched and after_branch takes it. The page a run is on was loaded code when the
// run got there, as after_straight takes it; a new page is looked up.
// With calm (the run called nothing outside itself since the last link went on, bar plain
// RAM stores), the quiet poll that link found is still quiet (interrupts are raised by device
// service and stores to I/O, handlers entered by exceptions, all calls out of the run), and
// the modes the run holds stand: the link is then the target's own checks, the poll's books
// and the hand-over to native code.
psx::RunLink::Verdict follow_branch(void* owner, CPUState* ctx, uint32_t from, uint32_t ran, bool new_page,
                                    bool calm) {
    using V = psx::RunLink::Verdict;
    BlockRun& r = *static_cast<BlockRun*>(owner);
    const uint32_t target = ctx->pc;
    const bool held = calm && r.quiet_held;
    r.quiet_held = false;
    s_disp.held.left = 0;
    if (g_psx_call_bail || g_rfe_escape_pending || target == 0 || r.inside_span || r.low_entry ||
        target == r.return_pc || ram_phys(target) <= 0xFFFFu || !r.ran_dirty ||
        (new_page && !dirty_ram_is_dirty(target)))
        return V::Decline;
    if (psx_interrupts_checked_here_now(target)) {
        if (psx_defer_switch_pending() && !psx_get_in_exception()) return V::Decline;
    } else {
        // A quiet poll has no deferred switch to act on and changes nothing; the one in
        // kQuietPollPeriod runs the whole check.
        // Held, the flags only a call out of the run changes stand too; a state request
        // comes from the host at any time.
        if ((held ? g_psx_savestate_pending != 0 : !poll_is_quiet(ctx)) ||
            (s_disp.quiet_polls + 1) % kQuietPollPeriod == 0)
            return poll_and_enter(r, ctx, from, ran, target);
        count_poll();
        ++s_disp.quiet_polls;
        r.quiet_held = true;
    }
    if (!held || g_psx_mod_function_entry_hooks || (g_dirty_ram_insns_run & 4095) == 0)
        return enter_block(r, target) == Step::Go ? V::Continue : V::Stop;
    // enter_block without the modes sampled again: nothing that could change them ran.
    fntrace_note_arrival(ctx, target);
    return go_on_held(r, ctx, target) ? V::Calm : V::Stop;
}

// follow_branch for a calm link to the run's own page, when the last link found the poll
// quiet: its held path, taken when none of its other cases applies (each one tested first, with
// nothing done: follow_branch then decides as before), its books and the hand-over in its order.
// The poll is held quiet only past follow_branch's tests of the block run (not in a span, not
// kernel code, loaded code run), and a run's own page is past those of the address (not 0, not
// the kernel area): those need no second look.
// When it goes on and the loader holds no compiled code, the next links up to the one that
// runs the whole check are the run's own (held_links.h): only the loader's answer, the period
// and the tests a call out of the run could change are the same for all of them, and none of
// those moves while the run stays calm.
psx::RunLink::OnPage follow_on_page(void* owner, CPUState* ctx, uint32_t target) {
    using O = psx::RunLink::OnPage;
    BlockRun& r = *static_cast<BlockRun*>(owner);
    s_disp.held.left = 0;
    if (!r.quiet_held || (s_disp.quiet_polls + 1) % kQuietPollPeriod == 0 || !psx::link_stays_calm(target) ||
        !psx::link_may_go_here(target, r.return_pc))
        return O::Declined;
    count_poll();
    ++s_disp.quiet_polls; // and the poll stays held quiet
    if (!go_on_held(r, ctx, target)) return O::Native;
    // With no library the hand-over ran nothing: the bail, escape and hook stand as tested above.
    if (!psx::machine_codegen_seams.overlay_loader_is_initialised() && psx::game_entry_behind())
        s_disp.held = {&r, kQuietPollPeriod - 1 - s_disp.quiet_polls % kQuietPollPeriod, r.return_pc,
                       &s_disp.insns_at_last_poll, &s_disp.quiet_polls, &r.cur};
    return O::Went;
}

// The instruction guard: a run this long yields to the caller at cur.
void yield_at_guard(BlockRun& r) {
    CPUState* ctx = r.ctx;
    g_dirty_ram_last_unsupported = {r.entry_pc, ctx->gpr[31],      ctx->gpr[29],       r.insns,
                                    r.cur,      fetch_word(r.cur), "instruction guard"};
    ++g_dirty_ram_guard_yields;
    ++g_dirty_ram_blocks_run;
    if (r.entry) r.entry->instructions += PSX_INSTRUCTION_GUARD;
    ctx->pc = r.cur;
    if (g_dirty_ram_insns_run - s_disp.insns_at_last_poll >= 4096) {
        commit_both_loads(ctx);
        dirty_ram_poll(ctx, r.cur, 4);
    }
}

// False when the first instruction cannot be interpreted (nothing ran).
bool run_blocks(BlockRun& r) {
    psx::InterpModeHold modes;
    r.modes = &modes;
    r.source_gpu = psx::source_gpu_runtime_on();
    const psx::RunLink link{&follow_branch, &follow_on_page, &r, &s_disp.held};
    for (;;) {
        // Straight-line code on a page already run interpreted goes decoded, in one call,
        // through the branches that stay on its page.
        psx::StraightRun batch{0, false};
        if (r.ran_dirty)
            batch = psx::predecode_run_straight(r.ctx, &r.cur, r.return_pc, PSX_INSTRUCTION_GUARD - 1 - r.insns, &link);
        r.insns += batch.ran;
        if (batch.stopped) return true;
        uint32_t next = 0;
        const Ran ran = batch.left ? Ran{Step::Go, 1} : run_instruction(r, &next);
        if (ran.step == Step::Refuse) return false;
        Step step = ran.step;
        if (step == Step::Go && ran.left) {
            step = after_branch(r);
        } else if (step == Step::Go) {
            step = after_straight(r, next);
        }
        if (step == Step::Stop) return true;
        if (r.insns >= PSX_INSTRUCTION_GUARD) {
            yield_at_guard(r);
            return true;
        }
    }
}

} // namespace

namespace psx {
void dirty_ram_dispatch_reset_for_tests() {
    // Dropped rather than written: a fresh table's 12 MiB would all be faulted in.
    psx::zero_pages(pc_table(), PSX_DIRTY_PC_TABLE_SIZE * sizeof(PsxDirtyPcEntry));
    switches::kRecursionLimit.reset();
    switches::kDirtyEntryPoll.reset();
    s_disp.recursion_halted = false;
    s_disp.insns_at_last_poll = g_dirty_ram_insns_run;
    s_disp.quiet_polls = 0; // where the whole check's period starts
    s_disp.held = {};
    s_disp.dispatch_counter = 0;
    g_dirty_window_dispatches = 0;
    s_disp.last_continuation = 0;
    s_disp.span_lo = s_disp.span_hi = 0;
    s_disp.span_failure = {};
    s_disp.checkpoint = {};
    s_disp.resume_pending = false;
    psx::zero_pages(g_dirty_ram_dispatch_pc_bitmap, sizeof g_dirty_ram_dispatch_pc_bitmap);
    psx::zero_pages(g_dirty_ram_dispatch_seg_bitmap, sizeof g_dirty_ram_dispatch_seg_bitmap);
    s_disp.ld_slot = {};
    s_disp.pczero.reset();
    psx_segment_miss_reset();
    g_dirty_ram_last_unsupported = {};
    s_disp.preload = {};
}
} // namespace psx

extern "C" {

int32_t dirty_ram_recursion_limit_from_text(const char* text) {
    int v = (text && *text) ? std::atoi(text) : 256;
    return v < 33 ? 32 : v;
}

int32_t dirty_ram_recursion_limit(void) { return psx::switches::kRecursionLimit.get(); }

int dirty_ram_dispatch(CPUState* ctx, uint32_t pc, uint32_t return_pc) {
    guard_recursion();
    fntrace_maybe_mark_game_started(ctx, pc);
    dirty_ram_watch_entry(pc, static_cast<uint32_t>(s_frame_count), psx_get_cycle_count());
    FlagsGuard guard;
    const uint32_t entry_pc = pc;

    if (pc == PSX_EXCEPTION_SENTINEL) {
        ++g_sentinel_reach_dirty;
        ctx->pc = 0;
        if (psx_get_in_exception()) psx_exception_longjmp();
        return finish(ctx, entry_pc);
    }

    const bool inside_span = in_span(pc);
    if (!inside_span) {
        switch (admit(ctx, pc)) {
            case Admission::Refused: return 0;
            case Admission::Handled: return finish(ctx, entry_pc);
            case Admission::Interpret: break;
        }
    }
    if (entry_poll_enabled() && poll_at_entry(ctx, pc)) {
        ++g_dirty_ram_blocks_run;
        return finish(ctx, entry_pc);
    }

    BlockRun run{ctx,
                 entry_pc,
                 return_pc,
                 inside_span,
                 (pc & 0x1FFFFFFFu) < 0x10000u,
                 inside_span ? nullptr : table_pc(pc & 0x1FFFFFFFu),
                 pc,
                 0,
                 false};
    return run_blocks(run) ? finish(ctx, entry_pc) : 0;
}

int dirty_ram_run_span(CPUState* ctx, uint32_t start, uint32_t end, uint32_t budget) {
    auto fail = [&](uint32_t reason, uint32_t at, uint32_t redirect, uint64_t ran) {
        s_disp.span_failure = {reason, at, start, end, ctx ? ctx->gpr[31] : 0, redirect, ran};
        s_disp.span_lo = s_disp.span_hi = 0;
        return 0;
    };
    if (!ctx || s_disp.span_hi != 0 || (start >> 29) != (end >> 29) || (start & 0x1FFFFFFFu) >= (end & 0x1FFFFFFFu) ||
        (start & 3) || (end & 3))
        return fail(6, start, 0, 0);
    s_disp.span_lo = start & 0x1FFFFFFFu;
    s_disp.span_hi = end & 0x1FFFFFFFu;
    ctx->pc = start;
    const uint32_t ra = ctx->gpr[31];
    const uint64_t first = g_dirty_ram_insns_run;
    uint32_t a = start;
    for (;;) {
        if (a == 0) return fail(1, a, 0, g_dirty_ram_insns_run - first);
        if (g_psx_call_bail) return fail(3, a, 0, g_dirty_ram_insns_run - first);
        if (a == end) break;
        if (in_span(a)) {
            if (g_dirty_ram_insns_run - first > budget) return fail(4, a, 0, g_dirty_ram_insns_run - first);
            if (!dirty_ram_dispatch(ctx, a, end)) return fail(5, a, 0, g_dirty_ram_insns_run - first);
            a = ctx->pc;
            continue;
        }
        const uint32_t r31 = ctx->gpr[31];
        const uint32_t call = ctx->read_word(r31 - 8);
        const bool called_out = in_span(r31 - 8) && (r31 == end || in_span(r31)) &&
                                ((call >> 26) == psx::r3000::kJal ||
                                 ((call >> 26) == psx::r3000::kSpecial && (call & 0x3F) == psx::r3000::kJalr));
        if (!called_out) return fail(2, a, a, g_dirty_ram_insns_run - first);
        ctx->pc = 0;
        psx_dispatch_call(ctx, a, r31);
        if (g_psx_call_bail) return fail(3, a, 0, g_dirty_ram_insns_run - first);
        if (ctx->pc != 0 && ctx->pc != r31) return fail(7, a, ctx->pc, g_dirty_ram_insns_run - first);
        a = r31;
    }
    (void)ra;
    s_disp.span_lo = s_disp.span_hi = 0;
    return 1;
}

void dirty_ram_span_get(uint32_t* lo, uint32_t* hi) {
    if (lo) *lo = s_disp.span_lo;
    if (hi) *hi = s_disp.span_hi;
}

void dirty_ram_span_set(uint32_t lo, uint32_t hi) {
    s_disp.span_lo = lo;
    s_disp.span_hi = hi;
}

void dirty_ram_span_last_failure(PsxSpanFailure* out) {
    if (out) *out = s_disp.span_failure;
}

void dirty_ram_ld_delay_save(PsxLdDelaySlot* out) {
    if (out) *out = s_disp.ld_slot;
}
void dirty_ram_ld_delay_restore(const PsxLdDelaySlot* in) { s_disp.ld_slot = in ? *in : PsxLdDelaySlot{}; }

void dirty_ram_ld_delay_flush(CPUState* ctx) {
    psx_load_value_commit(ctx);
    if (s_disp.ld_slot.active) {
        if (s_disp.ld_slot.reg) ctx->gpr[s_disp.ld_slot.reg & 31] = s_disp.ld_slot.value;
        s_disp.ld_slot = {};
    }
    ctx->gpr[0] = 0;
}

void dirty_ram_ld_delay_discard(void) { s_disp.ld_slot = {}; }

void dirty_ram_checkpoint_enter(uint32_t pc, int in_delay_slot, uint32_t target, int taken) {
    s_disp.checkpoint = {1, pc, in_delay_slot ? 1u : 0u, target, taken ? 1u : 0u};
}

void dirty_ram_checkpoint_leave(void) { s_disp.checkpoint = {}; }

uint32_t dirty_ram_checkpoint_pc(uint32_t pc) { return s_disp.checkpoint.active ? s_disp.checkpoint.pc : pc; }
int dirty_ram_checkpoint_resume_pending(void) { return s_disp.resume_pending; }

int dirty_ram_checkpoint_resume(CPUState* ctx) {
    if (!s_disp.resume_pending) return 0;
    s_disp.resume_pending = false;
    std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, sizeof g_dirty_ram_dispatch_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_seg_bitmap, 0, sizeof g_dirty_ram_dispatch_seg_bitmap);
    const Checkpoint cp = s_disp.checkpoint;
    ctx->pc = cp.pc;
    if (cp.in_delay_slot) {
        // The interrupted instruction was a delay slot: it runs before anything else, then
        // its branch completes.
        const int32_t precise = g_precise_mode;
        g_precise_mode = 1;
        const int took = exec_delay_slot(ctx, cp.pc, cp.target, (int)cp.taken);
        g_precise_mode = precise;
        if (!took) ctx->pc = cp.taken ? cp.target : cp.pc + 4;
    }
    dirty_ram_checkpoint_leave();
    return 1;
}

void dirty_ram_checkpoint_write(uint8_t* buf) {
    if (!buf) return;
    const bool source = psx::source_gpu_runtime_on();
    const uint32_t words[9] = {s_disp.checkpoint.active,          s_disp.checkpoint.pc,
                               s_disp.checkpoint.in_delay_slot,   s_disp.checkpoint.target,
                               s_disp.checkpoint.taken,           source ? 0 : s_disp.ld_slot.reg,
                               source ? 0 : s_disp.ld_slot.value, source ? 0 : s_disp.ld_slot.aux,
                               source ? 0 : s_disp.ld_slot.active};
    std::memcpy(buf, words, sizeof words);
}

int dirty_ram_checkpoint_validate(const uint8_t* buf, size_t size) {
    if (!buf || size != PSX_DIRTY_CHECKPOINT_SECTION_SIZE) return 0;
    uint32_t w[9];
    std::memcpy(w, buf, sizeof w);
    if (w[0] > 1 || w[2] > 1 || w[4] > 1 || (w[1] & 3) || (w[3] & 3)) return 0;
    if (!w[0] && (w[1] || w[2] || w[3] || w[4])) return 0;
    if (psx::source_gpu_runtime_on()) return (w[5] | w[6] | w[7] | w[8]) == 0;
    return w[5] <= 31 && w[7] <= 1 && w[8] <= 1 && (!w[7] || w[8]);
}

int dirty_ram_checkpoint_read(const uint8_t* buf, size_t size) {
    if (!dirty_ram_checkpoint_validate(buf, size)) return 0;
    uint32_t w[9];
    std::memcpy(w, buf, sizeof w);
    if (!psx::source_gpu_runtime_on()) s_disp.ld_slot = {w[5], w[6], w[7], w[8]};
    s_disp.checkpoint = {w[0], w[1], w[2], w[3], w[4]};
    s_disp.resume_pending = w[0] != 0;
    return 1;
}

void dirty_ram_pc_table_game_load(void) {
    const uint64_t counters[5] = {g_dirty_ram_blocks_run, g_dirty_ram_insns_run, g_dirty_ram_aborts,
                                  g_dirty_ram_guard_yields, g_dirty_ram_native_handoffs};
    uint64_t misses[2][11] = {};
    psx::machine_codegen_seams.overlay_loader_get_miss_reasons(misses[0], misses[1]);
    psx::machine_debug_seams.psx_interp_preload_counters(&s_disp.preload, counters, misses);
    psx::machine_debug_seams.psx_interp_preload_close(pc_table(), PSX_DIRTY_PC_TABLE_SIZE, 0x10000u, g_text_image_lo,
                                                      g_overlay_region_floor, s_frame_count, &s_disp.preload);
}

void dirty_ram_pc_table_preload(PsxPcTablePreload* dst) {
    if (dst) *dst = s_disp.preload;
}

void dirty_ram_irq_ambient_resync_after_restore(void) {
    s_disp.insns_at_last_poll = g_dirty_ram_insns_run;
    s_disp.quiet_polls = 0; // where the whole check's period starts
    s_disp.held = {};
    s_disp.dispatch_counter = 0;
}

int dirty_ram_interp_is_active(void) { return g_dirty_interp_active; }
int32_t psx_exec_phase(void) { return g_exec_phase; }

uint32_t psx_segment_miss_home(uint32_t pc, PsxHasFunctionFn has_function) {
    if (!has_function) return 0;
    const uint32_t phys = pc & 0x1FFFFFFFu;
    const uint32_t aliases[3] = {phys, phys + 0x80000000u, phys + 0xA0000000u};
    for (int i = 0; i < 3; ++i) {
        if (i == 0 && (pc >> 29) == 0) continue;
        if (aliases[i] == pc) continue;
        if (has_function(aliases[i])) return aliases[i];
    }
    return 0;
}

void psx_segment_miss_record_kind(uint32_t pc, uint32_t home, uint32_t ra, uint32_t sp, uint32_t frame, uint32_t kind) {
    PsxSegmentMiss& r = s_disp.miss_ring[s_disp.miss_total & (kMissRing - 1)];
    r = {s_disp.miss_total++, pc, home, ra, sp, frame, kind};
    if (pc == 0) return;
    uint32_t h = (pc >> 2) & (kMissUnique - 1);
    for (uint32_t i = 0; i < kMissUnique; ++i) {
        MissUnique& u = s_disp.miss_unique[(h + i) & (kMissUnique - 1)];
        if (u.count && u.pc == pc) {
            ++u.count;
            return;
        }
        if (!u.count) {
            u = {pc, home, kind, 1};
            ++s_disp.miss_unique_count;
            return;
        }
    }
}

void psx_segment_miss_record(uint32_t pc, uint32_t home, uint32_t ra, uint32_t sp, uint32_t frame) {
    psx_segment_miss_record_kind(pc, home, ra, sp, frame, 0);
}

void psx_segment_miss_note(uint32_t pc, PsxHasFunctionFn has_function, uint32_t ra, uint32_t sp, uint32_t frame) {
    if (has_function && has_function(pc)) return;
    uint32_t home = psx_segment_miss_home(pc, has_function);
    if (home) psx_segment_miss_record_kind(pc, home, ra, sp, frame, 0);
}

uint64_t psx_segment_miss_total(void) { return s_disp.miss_total; }
uint32_t psx_segment_miss_unique(void) { return s_disp.miss_unique_count; }
PsxSegmentMiss psx_segment_miss_get(uint32_t i) { return s_disp.miss_ring[i & (kMissRing - 1)]; }
const char* psx_segment_miss_kind_name(uint32_t kind) { return kind == 1 ? "bios" : "game"; }

// Kept sorted as it fills, with no allocation: the crash report calls it from a signal handler.
uint32_t psx_segment_miss_summary(uint32_t* pcs, uint32_t* homes, uint64_t* counts, uint32_t* kinds, uint32_t n) {
    static const MissUnique* top[kMissUnique];
    if (n > kMissUnique) n = kMissUnique;
    uint32_t k = 0;
    auto before = [](const MissUnique& a, const MissUnique& b) {
        return a.count != b.count ? a.count > b.count : a.pc < b.pc;
    };
    for (const auto& u : s_disp.miss_unique) {
        if (!u.count || n == 0) continue;
        if (k == n && !before(u, *top[k - 1])) continue;
        uint32_t at = k < n ? k++ : n - 1;
        while (at > 0 && before(u, *top[at - 1])) {
            top[at] = top[at - 1];
            --at;
        }
        top[at] = &u;
    }
    for (uint32_t i = 0; i < k; ++i) {
        if (pcs) pcs[i] = top[i]->pc;
        if (homes) homes[i] = top[i]->home;
        if (counts) counts[i] = top[i]->count;
        if (kinds) kinds[i] = top[i]->kind;
    }
    return k;
}

void psx_segment_miss_reset(void) {
    std::memset(s_disp.miss_ring, 0, sizeof s_disp.miss_ring);
    std::memset(s_disp.miss_unique, 0, sizeof s_disp.miss_unique);
    s_disp.miss_total = 0;
    s_disp.miss_unique_count = 0;
}

} // extern "C"

namespace {
// Instruction counts between polls are guest-time bookkeeping: a state load resets them.
[[maybe_unused]] const bool s_restore_listener =
    (psx::clock_on_restore(dirty_ram_irq_ambient_resync_after_restore), true);
// What ran before the state was taken no longer belongs to this run's figures.
[[maybe_unused]] const bool s_report_restore_listener =
    (psx::clock_on_restore(dirty_ram_pc_table_game_load), true);
} // namespace
