/*
 * Runs three 16-bit counters from a stream of guest cycles and raises an interrupt line when one
 * reaches its target or wraps. timers_advance only adds cycles to a pending sum while no counter
 * can reach an event, and hands them to count_cycles otherwise. Register accesses settle that sum
 * first and writes end in rearm, because the sum is valid only for the state it was measured from.
 * Counters 1 and 2 can be replaced by source models chosen at timers_init: raster events drive the
 * first, and batches ending at a deadline drive the second.
 */
#include "machine/interrupts/root_counters.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/clock/clock_units.h"
#include "machine/clock/guest_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/interrupts/interrupts_switches.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/io_ports.h"
#include "machine/seams/debug.h"
#include "machine/seams/devices.h"

extern "C" {
const uint32_t timer_irq[3] = {4, 5, 6};
uint64_t g_timer_irq_fired[3] = {0, 0, 0};
}

namespace {

// No interrupt in sight. As the largest uint32_t it also loses every comparison for the nearest
// one.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kBase = 0x1F801100u;
constexpr uint32_t kDotCycles = 5;
// Longest batch t2_deadline hands out, used when no nearer event limits it.
constexpr uint32_t kT2MaxDeadline = 1024;
constexpr const char* kSourceModel = "octoshock-2.2.2";

// The three counters and the source-profile timers.
struct CounterState {
    RootCounter ctr[3] = {};
    // Cycles already spent on each counter's next tick, carried from one step to the next.
    uint32_t rem[3] = {};
    bool t1_on = false;
    bool t2_on = false;
};
CounterState s_counters;

struct Timer1Model {
    uint32_t mode, count, target;
    // Counting runs only while this is above 0. Sync mode 3 starts at -1 and needs a high level
    // (to 0) and then a low one (to 1).
    int32_t gate;
    uint32_t last_level;
    // Time up to this cycle is already accounted for; timers_source_raster_finish counts from here
    // and moves it on.
    uint64_t last_cycle;
} s_t1;

struct Timer2Model {
    // elapsed holds cycles received but not yet counted, and deadline says how many may gather.
    // armed is set by a mode write, and until then t2_step does nothing.
    uint32_t count, mode, target, rem, irq_done, armed, elapsed, deadline;
} s_t2;

[[noreturn]] void stop(const char* msg) {
    fputs(msg, stderr);
    fflush(stderr);
    fflush(stdout);
    std::exit(4);
}

// 0 and 1 both become 1, so the result can serve as a divisor.
uint32_t hblank_cycles() { return g_psx_hblank_cycles < 2 ? 1u : g_psx_hblank_cycles; }

// Cycles per tick when counter i counts its alternative source, else 1.
uint32_t cycles_per_tick(int i, uint32_t mode) {
    if (i == 0 && (mode & 0x100)) return kDotCycles;
    if (i == 1 && (mode & 0x100)) return hblank_cycles();
    if (i == 2 && (mode & 0x200)) return 8;
    return 1;
}

// Ticks until the count next meets the target, from 1 to 0x10000: a counter already on its target
// needs a full lap. It is never 0, so count_ticks_across always moves forward. With count 0xFFF0
// and target 0x10 it gives 0x20.
uint32_t dist_to_target(const RootCounter& c) {
    return c.count == c.target ? 0x10000u : ((uint32_t)c.target - c.count) & 0xFFFFu;
}

// Handles one target or wrap event. In toggle mode (0x80) bit 0x400 flips at each event and only
// the flip to 0 raises the line, so every second event interrupts, beginning with the first after
// a mode write. g_timer_irq_fired counts all of them.
void fire(int i) {
    RootCounter& c = s_counters.ctr[i];
    g_timer_irq_fired[i] += 1;
    if (c.mode & 0x80) {
        const uint32_t was = c.toggle;
        c.toggle ^= 1;
        if (was) {
            c.mode |= 0x400;
        } else {
            c.mode &= ~0x400u;
            psx_irq_raise(timer_irq[i], (uint32_t)i);
        }
    } else {
        // Without toggling, bit 0x400 is low just while the line is raised and ends high.
        c.mode &= ~0x480u;
        psx_irq_raise(timer_irq[i], (uint32_t)i);
        c.mode |= 0x400;
    }
    // Clearing 0x10 and 0x20 keeps later targets and wraps from firing until the mode is written
    // again.
    if (!(c.mode & 0x40)) c.mode &= ~0x70u; // one shot
    psx::machine_debug_seams.event_ring_record_aux(10, (uint8_t)(24 + i), c.count);
}

// Counts in chunks up to the next target or wrap, never tick by tick.
[[gnu::noinline]] void count_ticks_across(int i, uint64_t ticks) {
    RootCounter& c = s_counters.ctr[i];
    while (ticks) {
        const uint32_t d = dist_to_target(c);
        uint64_t step = ticks;
        if (step > d) step = d;
        if (step > 0x10000u - c.count) step = 0x10000u - c.count;
        const uint32_t nw = c.count + (uint32_t)step;
        c.count = (uint16_t)nw;
        if (step == d) {
            c.mode |= 0x800;
            // Fires before the reset below, so the event ring records the target count and not 0.
            if (c.mode & 0x10) fire(i);
            if (c.mode & 0x08) c.count = 0;
        }
        // Tested separately because with target 0 the target and the wrap fall in the same step.
        // In one-shot mode a fire for the target has by then cleared 0x20, so the wrap does not
        // fire as well.
        if (nw >= 0x10000u) {
            c.mode |= 0x1000;
            if (c.mode & 0x20) fire(i);
        }
        ticks -= step;
    }
}

// The device service steps a few cycles at a time: mostly neither target nor wrap, a
// case taken inline.
inline void count_ticks(int i, uint64_t ticks) {
    RootCounter& c = s_counters.ctr[i];
    // Both comparisons are strict: a step that lands exactly on the target or on 0x10000 has flags
    // to set and takes the long way.
    if (ticks < dist_to_target(c) && ticks < 0x10000u - c.count) {
        c.count = (uint16_t)(c.count + ticks);
        return;
    }
    count_ticks_across(i, ticks);
}

void source_timer2_flush();

void count_cycles(uint32_t n) {
    for (int i = 0; i < 3; ++i) {
        if (i == 1 && s_counters.t1_on) continue; // the raster clock drives it
        if (i == 2 && s_counters.t2_on) {
            // A batch may end on the deadline but not pass it, or the interrupt would come late.
            // The subtraction relies on elapsed not exceeding deadline, which the flush below
            // keeps by starting each batch at 0.
            if (s_t2.deadline - s_t2.elapsed < n) stop("[timer2-source-clock] scheduler crossed timer deadline\n");
            s_t2.elapsed += n;
            if (s_t2.elapsed >= s_t2.deadline) source_timer2_flush();
            continue;
        }
        const uint32_t per = cycles_per_tick(i, s_counters.ctr[i].mode);
        uint64_t ticks = n;
        if (per != 1) {
            // The device service steps a few cycles at a time: mostly no tick at all, and a
            // 64-bit division costs tens of cycles more than a 32-bit one.
            const uint64_t r = (uint64_t)s_counters.rem[i] + n;
            if (r < per) {
                s_counters.rem[i] = (uint32_t)r;
                continue;
            }
            // At 5 cycles per tick, a remainder of 3 plus 4 new cycles makes 7: one tick, with 2
            // carried on.
            if (r <= UINT32_MAX) {
                ticks = (uint32_t)r / per;
                s_counters.rem[i] = (uint32_t)r % per;
            } else {
                ticks = r / per;
                s_counters.rem[i] = (uint32_t)(r % per);
            }
        }
        count_ticks(i, ticks);
    }
}

// Cycles to the nearest event that can fire on a line in imask, or kNone. In toggle mode that
// event may be one that does not raise the line, so the result can be early but the caller then
// simply asks again.
uint32_t irq_distance(uint32_t imask) {
    uint64_t best = kNone;
    for (int i = 0; i < 3; ++i) {
        if (!(imask & (1u << timer_irq[i]))) continue;
        if ((i == 1 && s_counters.t1_on) || (i == 2 && s_counters.t2_on)) continue;
        const RootCounter& c = s_counters.ctr[i];
        if (!(c.mode & 0x30)) continue;
        const uint32_t to_wrap = 0x10000u - c.count;
        uint32_t ticks = to_wrap;
        if (c.mode & 0x10) {
            ticks = dist_to_target(c);
            if ((c.mode & 0x20) && to_wrap < ticks) ticks = to_wrap;
        }
        const uint64_t cyc = (uint64_t)ticks * cycles_per_tick(i, c.mode);
        // The remainder is already paid toward the next tick: 3 ticks of 8 cycles with a remainder
        // of 5 are 19 cycles away.
        const uint64_t d = cyc > s_counters.rem[i] ? cyc - s_counters.rem[i] : 0;
        if (d < best) best = d;
    }
    // Counts whatever imask says, since count_cycles must not be stepped past this deadline even
    // when the line is masked.
    if (s_counters.t2_on) {
        const uint32_t d = s_t2.deadline > s_t2.elapsed ? s_t2.deadline - s_t2.elapsed : 0;
        if (d < best) best = d;
    }
    return (uint32_t)best;
}

// The device service steps every unit at every register access, a few cycles at a time.
// Between two events counting is plain addition, so the counters keep the cycles stepped
// (pending) and count them at once: when a step would reach a target or a wrap, or before
// anything reads or changes them. quiet: the cycles, from the last settle, that reach none
// of that (0: every step counts at once); irq: cycles from then to the next interrupt.
struct Deferred {
    uint32_t pending = 0;
    uint32_t quiet = 0;
    uint32_t irq = kNone;
} s_deferred;

uint32_t quiet_cycles() {
    // The source models keep their own clocks; a line's length follows the video standard.
    if (s_counters.t1_on || s_counters.t2_on || (s_counters.ctr[1].mode & 0x100)) return 0;
    uint64_t q = UINT32_MAX;
    for (int i = 0; i < 3; ++i) {
        const RootCounter& c = s_counters.ctr[i];
        const uint32_t to_wrap = 0x10000u - c.count, to_target = dist_to_target(c);
        // Takes targets and wraps that cannot interrupt as well, unlike irq_distance, because they
        // still set mode flags and may reset the count.
        const uint64_t cyc = (uint64_t)(to_target < to_wrap ? to_target : to_wrap) * cycles_per_tick(i, c.mode);
        const uint64_t d = cyc > s_counters.rem[i] ? cyc - s_counters.rem[i] : 0; // 0 from a bad snapshot only
        if (d < q) q = d;
    }
    return (uint32_t)q;
}

// After the counters changed other than by counting: what may be deferred from here.
void rearm() {
    s_deferred.pending = 0;
    s_deferred.quiet = quiet_cycles();
    s_deferred.irq = s_deferred.quiet ? irq_distance(0xFFFFFFFFu) : kNone;
}

// Counts what was deferred: the counters as if every step had counted.
void settle() {
    // With quiet at 0 nothing can be pending, because timers_advance then counts each step at
    // once.
    if (!s_deferred.quiet) return;
    if (const uint32_t n = s_deferred.pending) {
        s_deferred.pending = 0;
        count_cycles(n);
    }
    rearm();
}

// ---- source profiles ----

// The counting rule both source models share.
uint32_t source_count(uint32_t c, uint32_t n, uint32_t t, uint32_t& m, bool* reached_out, bool* wrapped_out) {
    uint64_t nw = (uint64_t)c + n;
    // A count equal to the target gets 0x10000, a full lap, and not 0.
    const uint32_t d = c < t ? t - c : t - c + 0x10000u;
    const bool reached = d <= n && (!(m & 0x08) || c != t);
    if ((m & 0x08) && (c == t || reached)) nw = t == 0 ? 0 : nw % t;
    if (reached) m |= 0x800;
    const bool wrapped = nw >= 0x10000u;
    if (wrapped) m |= 0x1000;
    if (reached_out) *reached_out = reached;
    if (wrapped_out) *wrapped_out = wrapped;
    return (uint32_t)(nw & 0xFFFF);
}

// Returns the flags as they were and then clears them, except that 0x800 survives while the count
// still sits on the target.
uint32_t model_mode_read(uint32_t& mode, uint32_t count, uint32_t target) {
    const uint32_t v = mode;
    mode &= ~(count == target ? 0x1000u : 0x1800u);
    return v;
}

// A register write can put the count on the target without any counting, so t1_write ends with
// this check.
void t1_settle_target() {
    if (s_t1.count == s_t1.target) {
        s_t1.mode |= 0x800;
        if (s_t1.mode & 0x08) s_t1.count = 0;
    }
}

void t1_write(uint32_t reg, uint32_t value) {
    // This model never raises its line, so a mode that enables an interrupt (0x10 or 0x20) ends
    // the process instead of being ignored.
    if ((reg == 4 && (value & 0x30)) || (reg != 0 && reg != 4 && reg != 8)) {
        char msg[96];
        snprintf(msg, sizeof msg, "[timer1-source-clock] IRQ-enabled mode 0x%04X unsupported\n", value & 0xFFFF);
        stop(msg);
    }
    if (reg == 4) {
        // 0x3CF leaves out the interrupt enables; the reached and wrapped flags carry over, as
        // only a mode read clears them.
        s_t1.mode = (value & 0x3CF) | (s_t1.mode & 0x1800);
        s_t1.count = 0;
        if (!(s_t1.mode & 1)) {
            s_t1.gate = 1;
        } else {
            // The gate's starting value by sync mode: 0 counts while the level is low, 1 always, 2
            // while it is high, and 3 waits.
            switch ((s_t1.mode >> 1) & 3) {
                case 0: s_t1.gate = s_t1.last_level ? 0 : 1; break;
                case 1: s_t1.gate = 1; break;
                case 2: s_t1.gate = (int32_t)s_t1.last_level; break;
                default: s_t1.gate = -1; break;
            }
        }
    } else if (reg == 0) {
        s_t1.count = value & 0xFFFF;
    } else if (reg == 8) {
        s_t1.target = value & 0xFFFF;
    }
    t1_settle_target();
}

uint32_t t1_read(uint32_t reg) {
    if (reg == 0) return s_t1.count;
    if (reg == 8) return s_t1.target;
    if (reg == 4) return model_mode_read(s_t1.mode, s_t1.count, s_t1.target);
    return 0;
}

void t1_count(uint32_t n) {
    if (n) s_t1.count = source_count(s_t1.count, n, s_t1.target, s_t1.mode, nullptr, nullptr);
}

// Steps a timer-2 model by n cycles; true when its interrupt is due.
bool t2_step(Timer2Model& m, uint32_t n) {
    if ((m.mode & 0x100) || !m.armed) return false;
    // The divide-by-8 phase advances in both clock modes, and even when bit 0 holds the count, and
    // t2_write leaves it alone. A remainder of 6 plus 4 cycles makes 10: one tick, with 2 left.
    const uint32_t r = m.rem + n;
    const uint32_t ticks = (m.mode & 0x200) ? r >> 3 : n;
    m.rem = r & 7;
    if (m.mode & 1) return false;
    const bool repeat = (m.mode & 0x40) != 0;
    if (repeat && ticks > 0 && (!(m.mode & 0x08) || m.count != m.target)) m.irq_done = 0;
    bool reached = false, wrapped = false;
    m.count = source_count(m.count, ticks, m.target, m.mode, &reached, &wrapped);
    bool raise = false;
    if ((reached && (m.mode & 0x10)) || (wrapped && (m.mode & 0x20))) {
        // In one-shot mode irq_done lets a single interrupt through until the count or mode is
        // written. Repeat mode passes regardless; there the latch matters to t2_write.
        if (m.irq_done == 0 || repeat) {
            m.irq_done = 1;
            raise = true;
        }
    }
    if (wrapped && repeat && !((m.mode & 0x20) && !reached)) m.irq_done = 0;
    return raise;
}

void t2_raise() {
    g_timer_irq_fired[2] += 1;
    psx_irq_raise(6, 2);
    psx::machine_debug_seams.event_ring_record_aux(10, 26, s_t2.count);
}

// Chooses how many cycles may gather before the next flush, so that an enabled event falls on the
// end of a batch.
void t2_deadline() {
    Timer2Model& m = s_t2;
    // Wrap interrupt and reset enabled without the target interrupt: a count resting on its target
    // advances one cycle at a time.
    if ((m.mode & 0x38) == 0x28 && m.count == m.target) {
        m.deadline = 1;
        return;
    }
    uint32_t dl = kT2MaxDeadline;
    if (m.armed && !(m.mode & 1) && (m.mode & 0x30)) {
        const bool to_wrap = m.count >= m.target || ((m.mode & 0x28) != 0x28 && !(m.mode & 0x10));
        const uint32_t aim = to_wrap ? 0x10000u : m.target;
        // With count 100, target 110, mode 0x210 and a remainder of 3, this gives 10 * 8 - 3 = 77
        // cycles, after which t2_step sees exactly 10 ticks.
        uint64_t cycles = aim - m.count;
        if (m.mode & 0x200) cycles = cycles * 8 - m.rem;
        if (cycles < dl) dl = (uint32_t)cycles;
    }
    m.deadline = dl ? dl : 1;
}

void source_timer2_flush() {
    if (!s_counters.t2_on) return;
    if (t2_step(s_t2, s_t2.elapsed)) t2_raise();
    s_t2.elapsed = 0;
    t2_deadline();
}

void t2_write(uint32_t reg, uint32_t value) {
    Timer2Model& m = s_t2;
    if (reg == 8) {
        m.target = value & 0xFFFF;
    } else if (reg == 0) {
        m.count = value & 0xFFFF;
        m.irq_done = 0;
    } else if (reg == 4) {
        m.count = 0;
        m.mode = (value & 0x3FF) | (m.mode & 0x1800);
        m.irq_done = 0;
        m.armed = 1;
    } else {
        return;
    }
    // Writing a count, target or mode that makes the two equal counts as reaching the target, and
    // raises at once if enabled and not yet latched.
    if (m.count == m.target) {
        m.mode |= 0x800;
        if (m.mode & 0x08) m.count = 0;
        if ((m.mode & 0x10) && m.irq_done == 0) {
            m.irq_done = 1;
            t2_raise();
        }
    }
    t2_deadline();
}

// Timer 1 is decided first because the timer 2 profile is accepted only on top of it. A model name
// other than the supported one ends the process.
void read_profiles() {
    s_counters.t1_on = s_counters.t2_on = false;
    const std::optional<std::string> t1 = psx::switches::kTimer1Model.get();
    if (t1 && !t1->empty()) {
        const std::optional<std::string> field = psx::switches::kInputRouteFieldModel.get();
        if (*t1 != kSourceModel || !field || *field != "octoshock-2.2.2-ntsc-raster" ||
            !psx::switches::kInputRouteFile.get())
            stop("[timer1-source-clock] requires named model, file route and NTSC raster clock\n");
        s_counters.t1_on = true;
        fputs(
            "[timer1-source-clock] experimental source-profile timer1; IRQ-enabled modes and restore unsupported; "
            "timer2 has a separate option\n",
            stderr);
    }
    const std::optional<std::string> t2 = psx::switches::kTimer2Model.get();
    if (t2 && !t2->empty()) {
        if (*t2 != kSourceModel || !s_counters.t1_on)
            stop("[timer2-source-clock] requires named model and source timer1 profile\n");
        s_counters.t2_on = true;
        fputs("[timer2-source-clock] experimental source-profile timer2; timer0 IRQ modes and restore unsupported\n",
              stderr);
    }
}

void reset_models() {
    s_t1 = Timer1Model{};
    s_t1.last_level = 1;
    s_t2 = Timer2Model{};
    // Must not be 0: count_cycles would take the very first step as crossing the deadline.
    s_t2.deadline = kT2MaxDeadline;
}

// Each counter spans 16 bytes, so 0x1F801114 is counter 1, register 4. The bound keeps the index
// within 0 to 2, and a refused address leaves both outputs unset.
bool decode(uint32_t addr, int* i, uint32_t* reg) {
    if (addr < kBase || addr >= kBase + 0x30) return false;
    const uint32_t off = addr - kBase;
    *i = (int)(off / 16);
    *reg = off & 0xF;
    return true;
}

void write_counter(uint32_t addr, uint32_t value) {
    int i;
    uint32_t reg;
    if (!decode(addr, &i, &reg)) return;
    // Cycles gathered so far belong to the state before the write and have to be counted under it.
    source_timer2_flush();
    if (s_counters.t2_on) {
        // The write may bring timer 2's deadline nearer than the one already planned for, so the
        // cached service limits are dropped.
        psx_next_service_cycle = 0;
        g_psx_cycle_fast_limit = 0;
        if (i == 0 && reg == 4 && (value & 0x30))
            stop("[timer2-source-clock] timer0 IRQ modes unsupported in combined source profile\n");
        if (i == 2) {
            t2_write(reg, value);
            return;
        }
    }
    if (i == 1 && s_counters.t1_on) {
        t1_write(reg, value);
        return;
    }
    RootCounter& c = s_counters.ctr[i];
    switch (reg) {
        case 0: c.count = (uint16_t)value; break;
        case 4:
            // Bit 0x400 starts high whatever was written. Clearing the toggle state makes the
            // first event the one that raises in toggle mode, and clearing the remainder starts a
            // full tick.
            c.mode = (value & 0x3FF) | 0x400;
            c.count = 0;
            c.toggle = 0;
            s_counters.rem[i] = 0;
            psx::machine_debug_seams.event_ring_record_aux(9, (uint8_t)(0x18 + i), c.target);
            break;
        case 8: c.target = (uint16_t)value; break;
        default: break;
    }
}

} // namespace

extern "C" {

void timers_init(void) {
    // Comes first because rearm, at the end, defers nothing while a source model is on.
    read_profiles();
    std::memset(s_counters.ctr, 0, sizeof s_counters.ctr);
    std::memset(s_counters.rem, 0, sizeof s_counters.rem);
    std::memset(g_timer_irq_fired, 0, sizeof g_timer_irq_fired);
    reset_models();
    rearm();
}

uint32_t timers_read(uint32_t addr) {
    int i;
    uint32_t reg;
    if (!decode(addr, &i, &reg)) return 0;
    settle();
    source_timer2_flush();
    if (i == 1 && s_counters.t1_on) return t1_read(reg);
    if (i == 2 && s_counters.t2_on) {
        if (reg == 0) return s_t2.count;
        if (reg == 8) return s_t2.target;
        if (reg == 4) return model_mode_read(s_t2.mode, s_t2.count, s_t2.target);
        return 0;
    }
    RootCounter& c = s_counters.ctr[i];
    switch (reg) {
        case 0: return c.count;
        case 4: {
            const uint32_t v = c.mode;
            // Clears the reached and wrapped flags after the read. No rearm is needed, since no
            // distance depends on these bits.
            c.mode &= ~0x1800u;
            return v;
        }
        case 8: return c.target;
        default: return 0;
    }
}

void timers_write(uint32_t addr, uint32_t value) {
    // Deferred cycles are counted at the old rate and target before the write changes them; rearm
    // then measures from the new state.
    settle();
    write_counter(addr, value);
    rearm();
}

void timers_advance(uint32_t n) {
    if (!n) return;
    // pending stays below quiet, or both are 0, so the subtraction cannot go negative. With quiet
    // 100 and pending 90, a step of 9 is deferred, while a step of 10 lands on the event and is
    // counted.
    if (n < s_deferred.quiet - s_deferred.pending) {
        s_deferred.pending += n;
        return;
    }
    const uint32_t p = s_deferred.pending;
    s_deferred.pending = 0;
    // Counted apart from n, as the sum of the two could exceed 32 bits.
    if (p) count_cycles(p);
    count_cycles(n);
    rearm();
}

uint32_t timers_cycles_to_irq(uint32_t imask) {
    settle();
    return irq_distance(imask);
}

void timer_fire_irq(int i) {
    if (i >= 0 && i < 3) fire(i);
}

void timers_tick(uint32_t cycles, uint32_t) {
    settle();
    // In this mode counter 1 counts lines, so it takes the frame's line count and not cycles; the
    // loop below then passes over it. Counter 2 with 0x200 takes an eighth: 20 cycles give 2
    // ticks.
    if (s_counters.ctr[1].mode & 0x100) count_ticks(1, g_psx_lines_per_frame);
    for (int i = 0; i < 3; ++i) {
        const uint32_t mode = s_counters.ctr[i].mode;
        if (i < 2 && (mode & 0x100)) continue;
        count_ticks(i, (i == 2 && (mode & 0x200)) ? cycles / 8 : cycles);
    }
    rearm();
}

void timers_get_snapshot(uint16_t counts[3], uint32_t modes[3], uint16_t targets[3], uint32_t toggles[3],
                         uint32_t remainders[3]) {
    settle();
    for (int i = 0; i < 3; ++i) {
        counts[i] = s_counters.ctr[i].count;
        modes[i] = s_counters.ctr[i].mode;
        targets[i] = s_counters.ctr[i].target;
        toggles[i] = s_counters.ctr[i].toggle;
        remainders[i] = s_counters.rem[i];
    }
    // An active source model's values replace those of the plain counter, which has no part in the
    // timing then.
    if (s_counters.t1_on) {
        counts[1] = (uint16_t)s_t1.count;
        modes[1] = s_t1.mode;
        targets[1] = (uint16_t)s_t1.target;
        toggles[1] = remainders[1] = 0;
    }
    if (s_counters.t2_on) {
        Timer2Model copy = s_t2; // brought up to date without touching the live model
        // The result is dropped on purpose: an interrupt due in the copy is raised later, when the
        // live model is flushed.
        t2_step(copy, copy.elapsed);
        counts[2] = (uint16_t)copy.count;
        modes[2] = copy.mode;
        targets[2] = (uint16_t)copy.target;
        toggles[2] = 0;
        remainders[2] = copy.rem;
    }
}

// Does not settle first: every counter field is replaced, and rearm drops cycles that belonged to
// the old state. The source models are left as they are.
void timers_set_snapshot(const uint16_t counts[3], const uint32_t modes[3], const uint16_t targets[3],
                         const uint32_t toggles[3], const uint32_t remainders[3]) {
    for (int i = 0; i < 3; ++i) {
        s_counters.ctr[i].count = counts[i];
        s_counters.ctr[i].mode = modes[i];
        s_counters.ctr[i].target = targets[i];
        s_counters.ctr[i].toggle = toggles[i];
        s_counters.rem[i] = remainders[i];
    }
    rearm();
}

void timers_get_debug(uint32_t i, uint32_t* count, uint32_t* target, uint32_t* mode, uint64_t* fired) {
    if (i > 2) return;
    settle();
    if (count) *count = s_counters.ctr[i].count;
    if (target) *target = s_counters.ctr[i].target;
    if (mode) *mode = s_counters.ctr[i].mode;
    if (fired) *fired = g_timer_irq_fired[i];
}

int timers_source_active(void) { return s_counters.t1_on || s_counters.t2_on; }
int timers_source_raster_enabled(void) { return s_counters.t1_on; }

int timers_source_hblank_counter_read(uint32_t addr) {
    // Dropping the low two address bits makes a narrow read within the count register match too.
    return (addr & ~3u) == 0x1F801110u && s_counters.t1_on && (s_t1.mode & 0x100);
}

size_t timers_source_wire_bytes(void) { return PSX_TIMER_SOURCE_WIRE_BYTES; }

// Writes bytes by shifting, so the layout is little-endian on any host. Timer 1 takes seven words,
// its 64-bit cycle low half first, and timer 2 eight words from offset 28; the last byte lands at
// offset 59, and the caller provides the room.
void timers_source_wire_write(uint8_t* buf) {
    if (!buf) return;
    auto put32 = [&](size_t off, uint32_t v) {
        for (int k = 0; k < 4; ++k) buf[off + k] = (uint8_t)(v >> (8 * k));
    };
    put32(0, s_t1.mode);
    put32(4, s_t1.count);
    put32(8, s_t1.target);
    put32(12, (uint32_t)s_t1.gate);
    put32(16, s_t1.last_level);
    put32(20, (uint32_t)s_t1.last_cycle);
    put32(24, (uint32_t)(s_t1.last_cycle >> 32));
    const uint32_t t2[] = {s_t2.count,    s_t2.mode,  s_t2.target,  s_t2.rem,
                           s_t2.irq_done, s_t2.armed, s_t2.elapsed, s_t2.deadline};
    for (size_t k = 0; k < 8; ++k) put32(28 + 4 * k, t2[k]);
}

int timers_source_wire_read(const uint8_t* buf, size_t size) {
    // A null buffer or any other size is refused before a field changes.
    if (!buf || size != PSX_TIMER_SOURCE_WIRE_BYTES) return 0;
    auto get32 = [&](size_t off) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= (uint32_t)buf[off + k] << (8 * k);
        return v;
    };
    s_t1.mode = get32(0);
    s_t1.count = get32(4);
    s_t1.target = get32(8);
    s_t1.gate = (int32_t)get32(12);
    s_t1.last_level = get32(16);
    s_t1.last_cycle = get32(20) | (uint64_t)get32(24) << 32;
    // The order has to mirror the array in timers_source_wire_write, as the words carry no labels.
    uint32_t* t2[] = {&s_t2.count,    &s_t2.mode,  &s_t2.target,  &s_t2.rem,
                      &s_t2.irq_done, &s_t2.armed, &s_t2.elapsed, &s_t2.deadline};
    for (size_t k = 0; k < 8; ++k) *t2[k] = get32(28 + 4 * k);
    return 1;
}

void timers_source_raster_finish(uint64_t cycle) {
    // Time may not run backwards, and the interval has to fit the 32-bit count passed to t1_count.
    if (cycle < s_t1.last_cycle || cycle - s_t1.last_cycle >= 0x100000000ull)
        stop("[timer1-source-clock] invalid ordered clock interval\n");
    if (!(s_t1.mode & 0x100) && s_t1.gate > 0) t1_count((uint32_t)(cycle - s_t1.last_cycle));
    // Moves on even when nothing was counted, so time spent with the gate shut is not counted
    // later.
    s_t1.last_cycle = cycle;
}

void timers_source_raster_event(void*, uint64_t cycle, int kind, int level) {
    // The time before the event is counted under the old gate and level, before either changes.
    timers_source_raster_finish(cycle);
    if (kind == 1) {
        // With 0x100 set, one event of this kind is one tick, and elapsed cycles do not count.
        if ((s_t1.mode & 0x100) && s_t1.gate > 0) t1_count(1);
        return;
    }
    if (kind != 2) return;
    const uint32_t was = s_t1.last_level;
    s_t1.last_level = level ? 1u : 0u;
    if (!(s_t1.mode & 1)) return;
    const uint32_t sync = (s_t1.mode >> 1) & 3;
    if (sync == 1 || sync == 2) {
        // Sync modes 1 and 2 restart the count when the level falls; with target 0 that restart is
        // itself a match.
        if (was && !level) {
            s_t1.count = 0;
            if (s_t1.target == 0) s_t1.mode |= 0x800;
        }
        s_t1.gate = sync == 2 ? (level ? 1 : 0) : 1;
    } else if (sync == 0) {
        s_t1.gate = level ? 0 : 1;
    } else {
        // Once the gate reaches 1 neither branch applies, so mode 3 runs freely until the mode is
        // written again.
        if (level && s_t1.gate < 0)
            s_t1.gate = 0;
        else if (!level && s_t1.gate == 0)
            s_t1.gate = 1;
    }
}

int timers_source_perturb(const char* name) {
    if (!name || std::strcmp(name, "timer2_counter") != 0) return 0;
    s_t2.count ^= 1;
    return 1;
}

} // extern "C"

namespace {

// The counters' register window (0x1F801100-0x1F80112F). Bytes are not decoded: a byte
// store updates its lane of the register and writes the whole register back.
uint32_t timers_read16(uint32_t p) { return timers_read(p) & 0xFFFFu; }
// A byte 0x12 stored at 0x1F801121 turns a register value of 0x00FF into 0x12FF. On a mode
// register the read clears the flags and the write restarts the count, as a full store would.
void timers_write8(uint32_t p, uint32_t v) {
    const uint32_t reg_addr = p & 0x1F80113Cu;
    const uint32_t s = (p & 3u) * 8u;
    const uint32_t reg = timers_read(reg_addr);
    timers_write(reg_addr, (reg & ~(0xFFu << s)) | ((v & 0xFFu) << s));
}
const psx::IoPort kWindow{"root counters", 0x1F801100u,   0x1F80112Fu,  nullptr,      timers_read16,
                          timers_read,     timers_write8, timers_write, timers_write, nullptr};
[[maybe_unused]] const bool s_window_attached = psx::io_attach(kWindow);

// Asked at every step the service plans: while counting is deferred, the distance taken at
// the last settle less what is pending.
uint32_t cycles_to_next_irq() {
    if (!s_deferred.quiet) return irq_distance(0xFFFFFFFFu);
    const uint32_t d = s_deferred.irq, p = s_deferred.pending;
    // kNone passes through untouched, since subtracting pending would turn it into a finite
    // distance.
    return d == kNone ? kNone : d > p ? d - p : 0;
}
[[maybe_unused]] const psx::ClockUnit s_replaced_unit =
    psx::clock_attach(psx::ClockSlot::RootCounters, {timers_advance, cycles_to_next_irq, nullptr});

} // namespace
