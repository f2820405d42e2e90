/*
 * Finds guest loops that only wait for an interrupt and moves guest time towards the next device
 * event. psx_idle_note_check drives the detector at each poll: the first check at a PC arms it,
 * the next takes a register snapshot, and later ones compare one iteration with the one before.
 * Once the same pattern has held for four comparisons, the skip length is worked out, counters are
 * lowered to match and the clock is advanced. Unexpected stores, I/O or a different PC start the
 * process over. All of it shares s_idle, whose baselines must be retaken after every step that
 * changes registers or time.
 */
#include "machine/kernel/idle_skip.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "machine/clock/clock_units.h"
#include "machine/clock/guest_clock.h"
#include "machine/clock/lockstep.h"
#include "machine/clock/store_gate.h"
#include "machine/cpu/cpu_traps.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/dma/dma.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/interrupts/root_counters.h"
#include "machine/kernel/kernel_switches.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/io_dispatch.h"
#include "machine/seams/devices.h"
#include "machine/seams/netplay.h"
#include "machine/seams/savestate.h"

namespace {

constexpr int kNotIdle = -2;
constexpr int kNoRegister = -1;
constexpr uint32_t kMaxRepeats = 1000000u;
// Checks at other PCs tolerated within one iteration of a counter loop.
constexpr uint32_t kMaxStrays = 8;

// What one iteration of a loop looked like between two checks at the same PC.
struct Candidate {
    bool valid = false;
    uint32_t quantum = 0;
    int reg = kNoRegister; // register counted down, kNoRegister none
    bool counter_store = false;
    uint32_t strays = 0;

    // An invalid candidate equals nothing, not even another invalid one, so a cleared detector has
    // to count from the start.
    bool same_as(const Candidate& o) const {
        return valid && o.valid && quantum == o.quantum && reg == o.reg && counter_store == o.counter_store &&
               strays == o.strays;
    }
};

struct LastStore {
    bool known = false;
    uint32_t addr = 0;
    uint32_t value = 0;
};

struct IdleSkipState {
    // Settings installed by start-up.
    PsxIdleHostWriter writer = nullptr;
    // Stand in for tracker words that were not supplied, so the pointers below can be used without
    // null checks.
    uint32_t dummy_enable = 0, dummy_addr = 0, dummy_value = 0;
    uint32_t* track_enable = &dummy_enable;
    uint32_t* track_addr = &dummy_addr;
    uint32_t* track_value = &dummy_value;
    bool real_tracker = false;
    uint32_t sites[PSX_IDLE_MAX_COUNTER_SITES] = {};
    int site_count = 0;
    bool audited_only = false;

    // The detector.
    uint32_t armed_pc = 0;
    std::atomic<bool> snapshot_valid{false};
    uint32_t regs[32] = {};
    uint32_t hi = 0, lo = 0;
    // Clock, store and I/O counts at the last accepted check; the next check works on the
    // differences.
    uint64_t cycle = 0, stores = 0, io = 0;
    LastStore store;
    Candidate candidate;
    uint32_t repeats = 0;
    uint32_t strays = 0;
};
IdleSkipState s_idle;

bool is_site(uint32_t pc) {
    for (int i = 0; i < s_idle.site_count; ++i)
        if (s_idle.sites[i] == pc) return true;
    return false;
}

void tracker_off() {
    *s_idle.track_enable = 0;
    // The gate follows the bus's own word, so it has to be refreshed whenever tracking may have
    // changed.
    psx_store_gate_set(PSX_STORE_GATE_LAST_STORE, g_psx_track_last_store != 0);
}

// Compiled loops that can never be idle read the armed PC to leave out polls that would only
// find them busy.
void set_armed(uint32_t pc) {
    s_idle.armed_pc = pc;
    g_idle_skip_armed_pc = pc;
}

void take_counts() {
    s_idle.cycle = psx_cycle_count_now();
    s_idle.stores = g_guest_store_count;
    s_idle.io = g_mmio_access_count;
}

void take_snapshot(const CPUState* ctx) {
    std::memcpy(s_idle.regs, ctx->gpr, sizeof s_idle.regs);
    s_idle.hi = ctx->hi;
    s_idle.lo = ctx->lo;
    s_idle.snapshot_valid.store(true, std::memory_order_release);
}

void clear_candidate() {
    s_idle.candidate = Candidate{};
    s_idle.repeats = 0;
}

// With no armed PC, the next check that gets that far goes through rearm, which also renews the
// baselines.
void disarm() {
    set_armed(0);
    s_idle.snapshot_valid.store(false, std::memory_order_release);
    s_idle.strays = 0;
    clear_candidate();
}

// Leaves the snapshot invalid on purpose: the next check at this PC takes it, and comparing starts
// with the one after.
void rearm(uint32_t pc) {
    set_armed(pc);
    clear_candidate();
    s_idle.snapshot_valid.store(false, std::memory_order_release);
    s_idle.store = LastStore{};
    s_idle.strays = 0;
    take_counts();
}

// A store a counter loop may make: a word in RAM below 8 MB or in the scratchpad.
bool countable_store_address(uint32_t a) {
    // Refuses KSEG2 addresses and unaligned words.
    if (a >= 0xC0000000u || (a & 3u)) return false;
    const uint32_t p = a & 0x1FFFFFFFu;
    // The second test covers the 1 KB scratchpad alone: 0x1F8003FC passes, while the I/O register
    // at 0x1F801070 fails.
    return p < 0x800000u || (p & 0x1FFFFC00u) == 0x1F800000u;
}

// The register change of one iteration: kNotIdle, kNoRegister, or the index of the single
// register that went down by one.
int register_change(const CPUState* ctx) {
    if (ctx->hi != s_idle.hi || ctx->lo != s_idle.lo) return kNotIdle;
    int changed = kNoRegister;
    // Register 0 is hardwired to zero on MIPS and needs no comparison.
    for (int r = 1; r < 32; ++r) {
        if (ctx->gpr[r] == s_idle.regs[r]) continue;
        if (changed != kNoRegister) return kNotIdle;
        changed = r;
    }
    if (changed == kNoRegister) return kNoRegister;
    return ctx->gpr[changed] == s_idle.regs[changed] - 1u ? changed : kNotIdle;
}

// Iterations to skip now, 0 for none.
uint32_t iterations_to_skip(const CPUState* ctx, const Candidate& c, const LastStore& st) {
    uint64_t e = devices_cycles_to_next_idle_event();
    const uint32_t q = c.quantum;
    // The devices count to their event from where they were last serviced: the loop is a
    // while past that, by however its code charged its cycles (each step, or a run at once).
    const uint64_t since = psx_cycle_count_now() - psx_devices_serviced_to();
    // The event is already due, so time must not be moved any further before it is serviced.
    if (since >= e) return 0;
    e -= since;
    if (q >= e) return 0;
    // Normally rounds up so that the skip reaches the event; with strays it stops short of it. For
    // e = 1000 and q = 300 that is 4 iterations (1200 cycles) or 3 (900 cycles).
    uint64_t n = c.strays ? (e - 1) / q : (e + q - 1) / q;
    if (c.reg != kNoRegister) {
        const uint32_t v = ctx->gpr[c.reg];
        // Leaves at least 1 in the register, so the guest itself makes the final decrement and
        // leaves the loop: a value of 5 allows 4 skipped iterations, and 0 or 1 allows none.
        n = std::min<uint64_t>(n, v ? v - 1u : 0u);
    }
    if (c.counter_store) n = std::min<uint64_t>(n, st.value ? st.value - 1u : 0u);
    // A skip that would be too long is dropped, not shortened. The limit also keeps the product
    // within 32 bits for skip().
    if (n == 0 || n * q > PSX_IDLE_MAX_SKIP_CYCLES) return 0;
    return (uint32_t)n;
}

void skip(CPUState* ctx, uint32_t pc, const Candidate& c, uint32_t n) {
    const uint32_t cycles = n * c.quantum;
    if (c.reg != kNoRegister) ctx->gpr[c.reg] -= n;
    // Uses the store that compare_iteration has just saved, so that assignment must come before
    // the call to skip().
    if (c.counter_store) s_idle.writer(s_idle.store.addr, s_idle.store.value - n);
    ++g_idle_skip_count;
    g_idle_skip_cycles += cycles;
    g_idle_skip_last_pc = pc;
    g_idle_skip_last_quantum = c.quantum;
    psx_advance_cycles(cycles);
    // The candidate is kept but its count is not, so four more matching comparisons are needed
    // before the next skip.
    s_idle.repeats = 0;
    take_snapshot(ctx);
    if (c.counter_store)
        s_idle.store.value -= n;
    else
        s_idle.store = LastStore{};
    // Must follow the clock advance; otherwise the skipped cycles would be counted in the next
    // iteration's quantum.
    take_counts();
}

// A check at the armed PC with a valid snapshot and no I/O since the last one.
void compare_iteration(CPUState* ctx, uint32_t pc, const LastStore& now_store) {
    Candidate c;
    c.strays = s_idle.strays;
    const int reg = register_change(ctx);
    bool idle = reg != kNotIdle;
    c.reg = reg;
    if (idle) {
        if (!now_store.known) {
            // An iteration without a store only matches a previous one that had none either.
            idle = !s_idle.store.known;
        } else {
            // A counter store must hit the same address with a value one lower, and a register
            // that changed must hold that same value. The minimum of 2 leaves the end of the
            // countdown to the guest.
            idle = s_idle.store.known && now_store.addr == s_idle.store.addr && now_store.value >= 2 &&
                   now_store.value == s_idle.store.value - 1u &&
                   (reg == kNoRegister || ctx->gpr[reg] == now_store.value);
            c.counter_store = idle;
        }
    }
    const uint64_t q = psx_cycle_count_now() - s_idle.cycle;
    if (idle && (q < 1 || q > PSX_IDLE_MAX_QUANTUM)) idle = false;
    c.quantum = (uint32_t)q;
    c.valid = true;

    bool allowed = false;
    if (!idle) {
        clear_candidate();
    } else if (c.same_as(s_idle.candidate)) {
        // The first comparison sets repeats to 1, and the next two raise it to 3, so the fourth is
        // the first allowed to skip.
        allowed = s_idle.repeats >= 3;
        if (s_idle.repeats < kMaxRepeats) ++s_idle.repeats;
    } else {
        s_idle.candidate = c;
        s_idle.repeats = 1;
    }

    // Done for busy iterations too, so the next comparison is always against the latest one.
    take_snapshot(ctx);
    s_idle.store = now_store;
    take_counts();
    const uint32_t strays = s_idle.strays;
    s_idle.strays = 0;

    // Inner polls are accepted only in a loop proven to count down through memory.
    if (!allowed || (strays && !c.counter_store)) return;
    const uint32_t n = iterations_to_skip(ctx, c, now_store);
    if (n) skip(ctx, pc, c, n);
}

} // namespace

namespace psx {
void idle_skip_reset_for_tests() {
    g_idle_note_pass_next = 0;
    g_idle_skip_enabled = -1;
    g_idle_skip_ext = -1;
    g_idle_note_suppress = 0;
    g_idle_skip_count = 0;
    g_idle_skip_cycles = 0;
    g_idle_skip_last_pc = 0;
    g_idle_skip_last_quantum = 0;
    switches::kIdleSkip.reset();
    switches::kIdleSkipExt.reset();
    s_idle.writer = nullptr;
    // Has to run before the tracker pointers are replaced, or it would clear the dummy word and
    // leave the real one on.
    tracker_off(); // a test that turned the tracking on leaves no store gate behind
    psx_idle_skip_set_store_tracker(nullptr, nullptr, nullptr);
    s_idle.site_count = 0;
    s_idle.audited_only = false;
    s_idle.dummy_enable = 0;
    disarm();
    s_idle.store = LastStore{};
}
} // namespace psx

extern "C" {

int32_t g_idle_skip_enabled = -1;
int32_t g_idle_skip_ext = -1;
int32_t g_idle_note_suppress = 0;
uint32_t g_idle_skip_armed_pc = 0;
uint64_t g_idle_skip_count = 0;
uint64_t g_idle_skip_cycles = 0;
uint32_t g_idle_skip_last_pc = 0;
uint32_t g_idle_skip_last_quantum = 0;

int psx_idle_skip_is_enabled(void) {
    if (g_idle_skip_enabled < 0) g_idle_skip_enabled = psx::switches::kIdleSkip.get() > 0 ? 1 : 0;
    // Tested on each call and not cached, so skipping resumes with its old setting once netplay or
    // the self-check ends.
    if (psx::netplay_seams.active() || psx::savestate_seams.selfcheck_enabled()) return 0;
    return g_idle_skip_enabled;
}

int psx_idle_skip_ext_enabled(void) {
    if (g_idle_skip_ext < 0) g_idle_skip_ext = psx::switches::kIdleSkipExt.get() > 0 ? 1 : 0;
    return g_idle_skip_ext;
}

int psx_idle_skip_apply_start_settings(int title_on, int title_ext) {
    const int env_on = psx::switches::kIdleSkip.get();
    const int env_ext = psx::switches::kIdleSkipExt.get();
    // A switch set in the environment wins even when it is 0; a negative value means unset and
    // takes the title's choice.
    g_idle_skip_enabled = env_on >= 0 ? env_on : (title_on != 0);
    g_idle_skip_ext = env_ext >= 0 ? env_ext : (title_ext != 0);
    psx_idle_skip_set_host_writer(psx_host_write_word);
    psx_idle_skip_set_store_tracker(&g_psx_track_last_store, &g_guest_last_store_addr, &g_guest_last_store_val);
    return (env_on >= 0 ? PSX_IDLE_SKIP_FROM_ENV : 0) | (env_ext >= 0 ? PSX_IDLE_SKIP_EXT_FROM_ENV : 0);
}

void psx_idle_skip_set_host_writer(PsxIdleHostWriter writer) { s_idle.writer = writer; }

void psx_idle_skip_set_store_tracker(uint32_t* enable, uint32_t* addr, uint32_t* value) {
    s_idle.track_enable = enable ? enable : &s_idle.dummy_enable;
    s_idle.track_addr = addr ? addr : &s_idle.dummy_addr;
    s_idle.track_value = value ? value : &s_idle.dummy_value;
    // Store tracking needs all three words; with one missing, counter loops are not skipped.
    s_idle.real_tracker = enable && addr && value;
}

void psx_idle_skip_set_store_counter_sites(const uint32_t* pcs, int count) {
    if (!pcs || count < 0) count = 0;
    s_idle.site_count = std::min(count, PSX_IDLE_MAX_COUNTER_SITES);
    for (int i = 0; i < s_idle.site_count; ++i) s_idle.sites[i] = pcs[i];
}

void psx_idle_skip_set_audited_only(int on) {
    s_idle.audited_only = on != 0;
    disarm();
    // Tracking comes back on at the next check that qualifies.
    if (on) tracker_off();
}

void psx_idle_note_check(CPUState* ctx, uint32_t pc) {
    // A one-shot pass: this check is ignored and the flag cleared, with the detector left as it
    // was.
    if (g_idle_note_pass_next) {
        g_idle_note_pass_next = 0;
        return;
    }
    if (psx_lockstep_replay_active() || g_idle_note_suppress) return;
    if (!psx_idle_skip_is_enabled()) {
        if (s_idle.audited_only) tracker_off();
        return;
    }
    if (s_idle.audited_only && !is_site(pc)) {
        disarm();
        tracker_off();
        return;
    }
    // State seen during an exception, a call bail or the precise and lockstep modes is no basis
    // for a skip. Clearing the armed PC makes the next ordinary check start again.
    if (!ctx || pc == 0 || psx_get_in_exception() || g_psx_call_bail || g_precise_mode || g_ls_mode) {
        set_armed(0);
        s_idle.snapshot_valid.store(false, std::memory_order_release);
        s_idle.repeats = 0;
        if (s_idle.audited_only) tracker_off();
        return;
    }

    const bool tracking = psx_idle_skip_ext_enabled() > 0 && s_idle.writer && s_idle.real_tracker;
    // Written only on a change: this runs at every interrupt check.
    if (*s_idle.track_enable != (tracking ? 1u : 0u)) {
        *s_idle.track_enable = tracking ? 1u : 0u;
        psx_store_gate_set(PSX_STORE_GATE_LAST_STORE, g_psx_track_last_store != 0);
    }
    const bool io_since = g_mmio_access_count != s_idle.io;
    const bool counter_site = tracking && s_idle.site_count > 0 && is_site(s_idle.armed_pc ? s_idle.armed_pc : pc);
    if (counter_site && s_idle.armed_pc && pc != s_idle.armed_pc) {
        // A call inside a counter loop may poll on its own; a few such checks are tolerated.
        if (s_idle.strays < kMaxStrays && !io_since) {
            // Returns without touching the baselines, so the cycles and stores of the inner call
            // count towards the whole iteration.
            ++s_idle.strays;
            return;
        }
    }

    LastStore now_store;
    const uint64_t stores = g_guest_store_count - s_idle.stores;
    // Exactly one store is allowed, and only at a listed site; any other store since the last
    // check means the loop is doing work.
    if (stores == 1 && counter_site && countable_store_address(*s_idle.track_addr)) {
        now_store = {true, *s_idle.track_addr, *s_idle.track_value};
    } else if (stores != 0) {
        rearm(pc);
        return;
    }

    if (pc != s_idle.armed_pc || io_since) {
        rearm(pc);
        return;
    }
    // Second check after arming: there are no registers to compare with yet, so this one only
    // records them.
    if (!s_idle.snapshot_valid.load(std::memory_order_acquire)) {
        take_snapshot(ctx);
        clear_candidate();
        s_idle.store = now_store;
        s_idle.strays = 0;
        take_counts();
        return;
    }
    compare_iteration(ctx, pc, now_store);
}

void psx_idle_skip_resync_after_restore(void) {
    disarm();
    s_idle.store = LastStore{};
}

// Takes the nearest of several sources; those given the mask count only if the guest has enabled
// their interrupt line.
uint32_t devices_cycles_to_next_idle_event(void) {
    const uint32_t mask = i_mask;
    uint32_t d = interrupts_cycles_to_vblank();
    // A due edge held for the serial port fires when the hold ends: at its end by time, or at
    // one of the port's own events (masked or not), which a loop that touches no register
    // cannot bring sooner.
    if (d == 0) {
        d = interrupts_cycles_to_vblank_release();
        if (d) d = std::min(d, psx::machine_devices_seams.sio_cycles_to_irq(0xFFFFFFFFu));
    }
    d = std::min(d, timers_cycles_to_irq(mask));
    d = std::min(d, psx::machine_devices_seams.cdrom_cycles_to_irq(mask));
    d = std::min(d, dma_cycles_to_deliverable_irq(mask));
    d = std::min(d, psx::machine_devices_seams.sio_cycles_to_irq(mask));
    if (mask & (1u << PSX_IRQ_SPU)) d = std::min(d, psx_spu_sample_event_cycles_to_next());
    // Never 0, so callers can treat the result as a real distance in time.
    return d ? d : 1;
}

uint32_t psx_idle_cycles_to_next_observable_event(void) { return devices_cycles_to_next_idle_event(); }

} // extern "C"

namespace {
// The variable exists only for its initializer, which registers the resync during static
// initialization, so a state load drops an armed loop.
[[maybe_unused]] const bool s_restore_listener = (psx::clock_on_restore(psx_idle_skip_resync_after_restore), true);
}
