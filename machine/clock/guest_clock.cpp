/*
 * Counts guest cycles and brings the attached units forward to the count. Charges reach
 * psx_cycle_count directly or wait in a batch or a caller's accumulator, and once the count meets
 * psx_next_service_cycle the service replays the time since the last one in steps that land on the
 * units' events, then sets the next deadline. Freeze and uncharged windows let the count run
 * without stepping any unit, and the cycle scale divides charges before they are counted. The
 * state is split between the exported globals and s_clock. Pending cycles have to be flushed
 * before a device is touched.
 */
#include "machine/clock/guest_clock.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "machine/clock/clock_switches.h"
#include "machine/clock/clock_units.h"
#include "machine/clock/lockstep.h"
#include "machine/clock/store_gate.h"
#include "machine/seams/debug.h"
#include "machine/seams/mods.h"
#include "machine/seams/render.h"

extern "C" {

uint64_t psx_cycle_count = 0;
// Cycles charged but not yet in psx_cycle_count. The limit next to it is worked out when a batch
// opens, from the distance to the deadline.
uint32_t g_psx_cyc_batch = 0;
uint32_t g_psx_cyc_batch_limit = 0;
// A caller's own accumulator, null when there is none. What it holds is not in psx_cycle_count
// until a flush.
uint32_t* g_psx_cyc_local_acc = nullptr;
uint32_t g_psx_cyc_bb_defer = 0;
// 0 stands for "at the next charge" and is used wherever the old deadline no longer holds.
uint64_t psx_next_service_cycle = 0;
uint32_t psx_in_device_service = 0;
uint64_t g_psx_cycle_fast_limit = 0;
uint32_t g_psx_guest_time_frozen = 0;
int32_t g_event_step_conservative = 0;
// What one guest cycle is worth, in 1/65536 of a counted cycle; 65536 means unscaled. The fraction
// below collects what has not yet made a whole cycle.
uint32_t g_psx_gcs_recip_q16 = 65536;
uint32_t g_psx_gcs_frac = 0;
uint32_t g_psx_gcs_batch = 1;
uint32_t psx_cycle_sample_period = 0;
PsxCycleSampleHook psx_cycle_sample_hook = nullptr;
PsxCpuStepBoundaryFn g_psx_cpu_step_boundary_cb = nullptr;

} // extern "C"

namespace {

constexpr uint32_t kNoEvent = 0xFFFFFFFFu;
constexpr uint64_t kWatchdogPeriod = 65536;
constexpr uint64_t kPcSamplePeriod = 1048576;
constexpr int kMaxRestoreListeners = 8;

// Freeze and uncharged windows.
enum : uint8_t { kFreezeWindow = 0, kUnchargedWindow = 1 };

void idle_advance(uint32_t) {}
uint32_t idle_cycles_to_event() { return kNoEvent; }
void no_due_events() {}
// Stands in for missing functions, so that the unit calls need no null checks.
constexpr psx::ClockUnit kIdleUnit{idle_advance, idle_cycles_to_event, no_due_events};

struct ClockState {
    // The cycle the units have been stepped to. From here to psx_cycle_count is time charged but
    // not yet seen by them.
    uint64_t devices_serviced_to = 0;
    uint64_t cycle_sample_next = 0;
    uint64_t watchdog_next = 0;
    uint64_t pc_sample_next = 0;

    // The one open window; a second cannot be nested in it. A limit of 0 means no limit, and
    // overrun records that an uncharged window ended itself.
    struct {
        uint64_t start = 0;
        uint64_t limit = 0;
        PsxCycleFreezeTimeout timeout = nullptr;
        uint8_t mode = kFreezeWindow;
        uint8_t overrun = 0;
    } freeze;

    // divisor is the configured value, effective the one in force: it stays 1 while a required
    // gate is closed. The mod gate counts only when gated is set, the RAM gates only when there
    // are some.
    struct {
        uint32_t divisor = 1;
        uint32_t effective = 1;
        bool gated = false;
        bool mod_gate_open = false;
        bool ram_matched = false;
        PsxGuestCycleScaleGate ram_gates[PSX_GCS_MAX_RAM_GATES] = {};
        uint32_t ram_gate_count = 0;
        PsxGuestRamReader ram_reader = nullptr;
    } gcs;

    // The nearest device event as last found, and the cycle it was found at. Asked again at
    // that cycle with nothing changed in between, every unit would answer the same.
    struct {
        bool valid = false;
        uint64_t at = 0;
        uint32_t distance = 0;
    } events;

    bool plp_cycle_diag = false;
    uint64_t plp_svc_calls = 0;

    // While set, the counter shows the replay's time and cycle_replay_live keeps the real one.
    std::atomic<bool> cycle_replay{false};
    uint64_t cycle_replay_live = 0;

    psx::ClockUnit units[psx::kClockSlots] = {kIdleUnit, kIdleUnit, kIdleUnit, kIdleUnit,
                                              kIdleUnit, kIdleUnit, kIdleUnit, kIdleUnit};
    void (*restore_listeners[kMaxRestoreListeners])() = {};
    int restore_listener_count = 0;
};
// Constant-initialised: units attach from static initialisers of other modules.
constinit ClockState s_clock;

inline const psx::ClockUnit& unit(psx::ClockSlot slot) { return s_clock.units[static_cast<int>(slot)]; }

// The replay flag itself rather than its accessor: this is asked on every charge.
inline bool replay_or_conservative() { return (g_ls_replay_active | g_event_step_conservative) != 0; }

inline uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Each slot is called from a call site of its own (the loops are unrolled), so every
// indirect call always goes to the same unit and predicts like a direct one.
template <size_t... Slot>
uint32_t nearest_event(std::index_sequence<Slot...>) {
    // Starts at the largest value, so idle units never win the comparison.
    uint32_t d = kNoEvent;
    ((d = min_u32(d, s_clock.units[Slot].cycles_to_event())), ...);
    return d;
}
template <size_t... Slot>
void advance_units(uint32_t k, std::index_sequence<Slot...>) {
    (s_clock.units[Slot].advance(k), ...);
}

uint32_t ask_every_unit() { return nearest_event(std::make_index_sequence<psx::kClockSlots>{}); }

inline void forget_nearest_event() { s_clock.events.valid = false; }
// The distance holds from the current cycle only, so the call belongs right after the step that
// reached it.
inline void keep_nearest_event(uint32_t distance) { s_clock.events = {true, psx_cycle_count, distance}; }

[[noreturn]] void stale_nearest_event(uint32_t kept, uint32_t fresh) {
    std::fprintf(stderr, "[device-service] nearest event kept at cycle %llu was %u cycles away, the units say %u\n",
                 (unsigned long long)psx_cycle_count, kept, fresh);
    std::fflush(stderr);
    std::abort();
}

// Nearest event of the attached units; kNoEvent when every one is idle. A register access
// in a polling loop starts its service at the cycle the last service ended on, and when
// nothing but reads that change no device came between, the answer found then still
// holds (may_reuse). A zero deadline is a unit's word that it changed meanwhile.
uint32_t nearest_device_event(bool may_reuse = false) {
    if (may_reuse && s_clock.events.valid && s_clock.events.at == psx_cycle_count && psx_next_service_cycle != 0) {
        if (psx::switches::kDeviceServiceVerify.get()) {
            const uint32_t fresh = ask_every_unit();
            if (fresh != s_clock.events.distance) stale_nearest_event(s_clock.events.distance, fresh);
        }
        return s_clock.events.distance;
    }
    const uint32_t d = ask_every_unit();
    s_clock.events = {true, psx_cycle_count, d};
    return d;
}

// One step of k cycles, in slot order: every unit expects the same order.
void step_devices(uint32_t k) {
    forget_nearest_event();
    // Moved before the units run, so that a unit reading the counter sees the end of its step.
    psx_cycle_count += k;
    advance_units(k, std::make_index_sequence<psx::kClockSlots>{});
}

void run_due_events() { unit(psx::ClockSlot::FrameClocks).run_due_events(); }

void service_devices(bool from_access);

// The deadline from the nearest event; may_reuse: right after a service's last step.
void ravedaute_deadline(bool may_reuse) {
    uint32_t d = nearest_device_event(may_reuse);
    // A unit answering 0 still gets a deadline one cycle ahead, while the cap makes sure that a
    // service comes round even with every unit idle.
    if (d < 1) d = 1;
    if (d > PSX_SERVICE_DEADLINE_CAP) d = PSX_SERVICE_DEADLINE_CAP;
    // A due sample may only bring the deadline closer. At cycle 1000 with an event 500 away, under
    // the cap, and a sample due at 1200, the deadline becomes 1200.
    if (psx_cycle_sample_period && s_clock.cycle_sample_next > psx_cycle_count) {
        uint64_t to_sample = s_clock.cycle_sample_next - psx_cycle_count;
        if (to_sample < d) d = (uint32_t)to_sample;
    }
    psx_next_service_cycle = psx_cycle_count + d;
}

// Takes the place of the service while a window is open: no unit is stepped, only the window's
// length is checked.
void freeze_check() {
    uint64_t now = psx_cycle_count;
    // Inside a window the deadline is merely the time of the next check, so an overlong window is
    // noticed at a check and not on the exact cycle.
    psx_next_service_cycle = now + PSX_SERVICE_DEADLINE_CAP;
    g_psx_cycle_fast_limit = 0;
    // The limit itself is still allowed: with a start of 1000 and a limit of 500, cycle 1500
    // passes and 1501 does not.
    if (!s_clock.freeze.limit || now - s_clock.freeze.start <= s_clock.freeze.limit) return;
    if (s_clock.freeze.mode == kUnchargedWindow) {
        // An uncharged window ends itself here. Time runs again, and the zero deadline has the
        // next charge step the units through what was counted.
        g_psx_guest_time_frozen = 0;
        s_clock.freeze.limit = 0;
        s_clock.freeze.overrun = 1;
        psx_next_service_cycle = 0;
    } else if (s_clock.freeze.timeout) {
        PsxCycleFreezeTimeout fn = s_clock.freeze.timeout;
        s_clock.freeze.timeout = nullptr; // cleared first: the callback may end the window itself
        fn();
    }
}

// The common tail of every charge; in line in each, as it is a few instructions.
[[gnu::always_inline]] inline void apply(uint32_t n) {
    if (replay_or_conservative()) {
        psx_advance_cycles_slow(n);
        return;
    }
    psx_cycle_count += n;
    // A charge made by a unit during the service only moves the counter; it must not start a
    // second service inside the first.
    if (!psx_in_device_service && (psx_next_service_cycle == 0 || psx_cycle_count >= psx_next_service_cycle))
        psx_devices_service_to_now();
}

// Closes the open batch into n; a sum that does not fit applies the batch on its own first.
[[gnu::always_inline]] inline uint32_t take_batch_into(uint32_t n) {
    // The limit is tested as well, since a limit can be left set with an empty batch and has to be
    // cleared too.
    if (!g_psx_cyc_batch && !g_psx_cyc_batch_limit) return n;
    uint32_t b = g_psx_cyc_batch;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    uint32_t sum = n + b;
    // A wrapped sum is smaller than either part: 0xFFFFFFFF + 2 gives 1. The batch of 2 is then
    // applied alone and the caller goes on with its own n.
    if (sum < n) {
        apply(b);
        return n;
    }
    return sum;
}

void gcs_ravedaute() {
    uint32_t e;
    // Any closed gate forces 1; the divisor needs every gate in use to be open.
    if (s_clock.gcs.gated && !s_clock.gcs.mod_gate_open)
        e = 1;
    else if (s_clock.gcs.ram_gate_count && !s_clock.gcs.ram_matched)
        e = 1;
    else
        e = s_clock.gcs.divisor;
    if (e == s_clock.gcs.effective) return;
    s_clock.gcs.effective = e;
    // Rounded to the nearest: 4 gives 16384, 6 gives 10923. The fraction is dropped because it was
    // collected at the old scale; an unchanged scale returned above and keeps it.
    g_psx_gcs_recip_q16 = e == 1 ? 65536u : (65536u + e / 2) / e;
    g_psx_gcs_frac = 0;
}

void save_clock(PsxCycleClockSave* s) {
    s->cycle = psx_cycle_count;
    s->deadline = psx_next_service_cycle;
    s->fast_limit = g_psx_cycle_fast_limit;
    s->batch = g_psx_cyc_batch;
    s->batch_limit = g_psx_cyc_batch_limit;
    s->local_acc = g_psx_cyc_local_acc;
    // Pointer and content are both kept, as window_begin empties the accumulator and detaches it.
    s->local_acc_value = g_psx_cyc_local_acc ? *g_psx_cyc_local_acc : 0;
    s->in_service = psx_in_device_service;
    s->bb_defer = g_psx_cyc_bb_defer;
    s->gcs_frac = g_psx_gcs_frac;
    s->mod_gate_open = s_clock.gcs.mod_gate_open;
    s->ram_gate_matched = s_clock.gcs.ram_matched;
}

int window_begin(PsxCycleClockSave* save, uint64_t limit, PsxCycleFreezeTimeout timeout, uint8_t mode) {
    // Refusal changes nothing, so a caller that gets 0 must not end the window.
    if (!save || g_psx_guest_time_frozen) return 0;
    save_clock(save);
    forget_nearest_event();
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    if (g_psx_cyc_local_acc) *g_psx_cyc_local_acc = 0;
    g_psx_cyc_local_acc = nullptr;
    // Cleared even when the window opens inside a service; otherwise the deadline test in apply
    // would never reach freeze_check.
    psx_in_device_service = 0;
    s_clock.freeze.start = psx_cycle_count;
    s_clock.freeze.limit = limit;
    s_clock.freeze.timeout = timeout;
    s_clock.freeze.mode = mode;
    s_clock.freeze.overrun = 0;
    g_psx_guest_time_frozen = 1;
    psx_next_service_cycle = psx_cycle_count + PSX_SERVICE_DEADLINE_CAP;
    g_psx_cycle_fast_limit = 0;
    return 1;
}

// Puts the charge-path state of a window's start back (not the counter itself).
void restore_charge_path(const PsxCycleClockSave* s) {
    g_psx_cyc_batch = s->batch;
    g_psx_cyc_batch_limit = s->batch_limit;
    g_psx_cyc_local_acc = s->local_acc;
    if (s->local_acc) *s->local_acc = s->local_acc_value;
    psx_in_device_service = s->in_service;
    g_psx_cyc_bb_defer = s->bb_defer;
}

} // namespace

extern "C" {

uint64_t psx_get_cycle_count(void) { return psx_cycle_count_now(); }

void psx_advance_cycles(uint32_t n) {
    // The open batch goes in with this charge, so both share one deadline check.
    n = take_batch_into(n);
    if (n) apply(n);
}

void psx_advance_cycles_slow(uint32_t n) {
    if (psx_lockstep_replay_active()) {
        // A lockstep replay must not move live time: its charges are dropped, or counted without
        // any service between psx_cycle_replay_begin and its end.
        if (s_clock.cycle_replay.load()) psx_cycle_count += n;
        return;
    }
    if (!n) return;
    if (g_psx_guest_time_frozen) {
        psx_cycle_count += n;
        // In a window the units stay where they are; the deadline only triggers the length check.
        if (psx_cycle_count >= psx_next_service_cycle) freeze_check();
        return;
    }
    if (g_event_step_conservative) {
        // Events due now run before the first step and again after each single cycle, so none is
        // passed over.
        run_due_events();
        for (uint32_t i = 0; i < n; ++i) {
            step_devices(1);
            run_due_events();
        }
        // The units have already been stepped to the present, so no time is left for a later
        // service to replay.
        s_clock.devices_serviced_to = psx_cycle_count;
        psx_next_service_cycle = 0;
        return;
    }
    psx_cycle_count += n;
    if (!psx_in_device_service && (psx_next_service_cycle == 0 || psx_cycle_count >= psx_next_service_cycle))
        psx_devices_service_to_now();
}

uint32_t psx_cyc_batch_flush(void) {
    uint32_t applied = 0;
    uint32_t* acc = g_psx_cyc_local_acc;
    if (acc && *acc) {
        uint32_t n = *acc;
        *acc = 0;
        // Detached while its cycles are applied, as the service may run code that flushes again.
        // It was emptied first, so nothing is counted twice. An accumulator of 30 and a batch of
        // 12 go in as one charge of 42.
        g_psx_cyc_local_acc = nullptr;
        n = take_batch_into(n);
        applied += n;
        apply(n);
        g_psx_cyc_local_acc = acc;
    }
    // A batch can still be open here: the accumulator was empty, or the charge above led to a new
    // one.
    if (g_psx_cyc_batch || g_psx_cyc_batch_limit) {
        uint32_t b = g_psx_cyc_batch;
        g_psx_cyc_batch = 0;
        g_psx_cyc_batch_limit = 0;
        if (b) {
            applied += b;
            apply(b);
        }
    }
    return applied;
}

// Drops the pending cycles instead of charging them; they never reach the counter.
void psx_cycle_batch_discard(void) {
    forget_nearest_event(); // an escape may run host code that changes a device
    if (g_psx_cyc_local_acc) {
        *g_psx_cyc_local_acc = 0;
        g_psx_cyc_local_acc = nullptr;
    }
    g_psx_cyc_bb_defer = 0;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
}

void psx_cyc_batched_charge(uint32_t c) {
    // Returns true when the charge went into the open batch; the rest deals with charges it did
    // not take.
    if (psx::cyc_batch_add(c)) return;
    if (replay_or_conservative() || psx_in_device_service) {
        psx_advance_cycles(c);
        return;
    }
    if (!g_psx_cyc_batch) {
        uint64_t now = psx_cycle_count;
        uint64_t deadline = psx_next_service_cycle;
        // A batch has to stay short of the deadline, or the service would come late. At cycle 1000
        // with a deadline of 1300 the limit is 300, if the maximum allows: a charge of 40 opens a
        // batch, one of 300 is applied at once. A deadline already reached, 0 included, gives 1,
        // so any real charge goes straight through.
        g_psx_cyc_batch_limit =
            now >= deadline ? 1u : (uint32_t)(deadline - now < PSX_CYC_BATCH_MAX ? deadline - now : PSX_CYC_BATCH_MAX);
        if (c < g_psx_cyc_batch_limit) {
            g_psx_cyc_batch = c;
            return;
        }
    }
    // Also clears the limit just set when the charge was too large to open a batch.
    psx_advance_cycles(c);
}

void psx_cyc_scaled_charge(uint32_t n) {
    if (g_psx_gcs_recip_q16 == 65536u) {
        if (g_psx_gcs_batch)
            psx_cyc_batched_charge(n);
        else
            psx_advance_cycles(n);
        return;
    }
    uint64_t whole = psx::guest_cycle_scale_apply(n);
    // The scaled amount is 64 bits wide but a charge takes 32, so a larger one goes in parts.
    while (whole) {
        uint32_t part = whole > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)whole;
        whole -= part;
        if (g_psx_gcs_batch)
            psx_cyc_batched_charge(part);
        else
            psx_advance_cycles(part);
    }
}

void psx_cyc_scaled_base_charge(void) {
    if (!g_psx_gcs_batch) {
        psx_cyc_scaled_charge(1);
        return;
    }
    // One base cycle at the current scale. With a divisor of 4 each call adds 16384: three calls
    // only fill the fraction, the fourth reaches 65536 and charges one cycle.
    uint32_t sum = g_psx_gcs_frac + g_psx_gcs_recip_q16;
    if (sum < 0x10000u) {
        g_psx_gcs_frac = sum;
        return;
    }
    g_psx_gcs_frac = sum & 0xFFFFu;
    uint32_t whole = sum >> 16;
    // During a service neither batch nor deadline applies, so the cycle is counted directly.
    if (psx_in_device_service && !replay_or_conservative()) {
        psx_cycle_count += whole;
        return;
    }
    psx_cyc_batched_charge(whole);
}

void psx_devices_ravedaute_deadline(void) { ravedaute_deadline(false); }

void psx_devices_service_to_now(void) { service_devices(false); }

void psx_devices_note_change(void) { forget_nearest_event(); }

void psx_devices_mmio_sync(void) {
    // Pending cycles count first, so that the register access finds the units at the true current
    // cycle. This may already run the service, which then leaves nothing to step below.
    psx_cyc_batch_flush();
    if (g_psx_guest_time_frozen) {
        freeze_check();
        return;
    }
    if (s_clock.devices_serviced_to == psx_cycle_count) {
        // Nothing to step: a deadline asked for afresh, as a register just written may
        // have moved an event.
        forget_nearest_event();
        psx_devices_ravedaute_deadline();
    } else {
        service_devices(true);
    }
}

} // extern "C"

namespace {

// The device service; from_access: called by a register access before it touches a
// device, the only caller that may find nothing changed since the last service ended.
void service_devices(bool from_access) {
    if (g_psx_guest_time_frozen) {
        freeze_check();
        return;
    }
    // A unit that charges cycles while being stepped would otherwise re-enter the loop.
    if (psx_in_device_service) return;
    if (s_clock.plp_cycle_diag) ++s_clock.plp_svc_calls;
    g_psx_cycle_fast_limit = 0;
    psx_in_device_service = 1;

    const uint64_t now = psx_cycle_count;
    if (s_clock.devices_serviced_to < now) {
        // Goes back to where the units stand, so each step shows them the time it happens at; the
        // steps bring the counter up to now again. From 1000 to 1100 with an event 30 away, the
        // steps are 29 and 1; if the next event is then 200 away, one step of 70 finishes and 130
        // is kept as the distance.
        psx_cycle_count = s_clock.devices_serviced_to;
        for (;;) {
            run_due_events();
            if (psx_cycle_count >= now) break;
            uint32_t d = nearest_device_event(from_access);
            // Only the first question may use the kept answer; after a step it is out of date.
            from_access = false;
            if (d < 1) d = 1;
            uint64_t r = now - psx_cycle_count;
            if (d >= 2 && d <= r) {
                // The event lands in a one-cycle step of its own.
                step_devices(d - 1);
                step_devices(1);
            } else if (d > r) {
                // A step short of the nearest event leaves it where it was, d - r ahead:
                // the deadline below need not ask every unit again.
                step_devices((uint32_t)r);
                // "No event" is not a distance and must not be reduced, or it would turn into a
                // far but real event.
                keep_nearest_event(d == kNoEvent ? kNoEvent : d - (uint32_t)r);
            } else {
                step_devices(1);
            }
        }
    }
    s_clock.devices_serviced_to = now;

    if (psx_cycle_sample_period && psx_cycle_sample_hook) {
        uint64_t p = psx_cycle_sample_period;
        // Subtracting 1 makes an unset 0 wrap to the largest value, so unset and too distant
        // sample times are both re-armed one period ahead, without a call to the hook.
        if (s_clock.cycle_sample_next - 1 >= now + p) {
            s_clock.cycle_sample_next = now + p;
        } else if (now >= s_clock.cycle_sample_next) {
            // Periods missed are reported in one call. With a period of 100, a sample due at 1100
            // and now 1350, k is 3 and the next one falls at 1400.
            uint64_t k = (now - s_clock.cycle_sample_next) / p + 1;
            s_clock.cycle_sample_next += k * p;
            psx_cycle_sample_hook(now, k > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)k);
        }
    }

    // Still marked as in service, so a charge made while the units are asked cannot start another
    // one. The two periodic checks below run after the mark is cleared.
    ravedaute_deadline(true);
    psx_in_device_service = 0;

    if (now >= s_clock.watchdog_next) {
        // Counted from now rather than from the old due time, so a long gap leads to one call and
        // not to a burst.
        s_clock.watchdog_next = now + kWatchdogPeriod;
        psx_cycles_watchdog_fire();
    }
    if (now >= s_clock.pc_sample_next) {
        s_clock.pc_sample_next = now + kPcSamplePeriod;
        psx_cycles_pc_sample_fire();
    }
}

} // namespace

extern "C" {

uint64_t psx_devices_serviced_to(void) { return s_clock.devices_serviced_to; }

void psx_cycles_resync_after_restore(void) {
    forget_nearest_event();
    if (g_psx_cyc_local_acc) *g_psx_cyc_local_acc = 0;
    g_psx_cyc_local_acc = nullptr;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    g_psx_cyc_bb_defer = 0;
    // The caller has put the restored count in place already. Taking it as serviced keeps the
    // units from being stepped through time that lies before the restored state.
    s_clock.devices_serviced_to = psx_cycle_count;
    psx_next_service_cycle = 0;
    psx_in_device_service = 0;
    g_psx_cycle_fast_limit = 0;
    // Last, so that listeners find the clock consistent.
    for (int i = 0; i < s_clock.restore_listener_count; ++i) s_clock.restore_listeners[i]();
}

// Starts time at zero and drops pending cycles. Attached units, restore listeners and the scale
// settings are kept.
void psx_cycles_reset_for_boot(void) {
    forget_nearest_event();
    psx_cycle_count = 0;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    g_psx_cyc_bb_defer = 0;
    if (g_psx_cyc_local_acc) *g_psx_cyc_local_acc = 0;
    g_psx_cyc_local_acc = nullptr;
    psx_next_service_cycle = 0;
    psx_in_device_service = 0;
    g_psx_cycle_fast_limit = 0;
    s_clock.watchdog_next = 0;
    s_clock.pc_sample_next = 0;
    s_clock.devices_serviced_to = 0;
    // 0 counts as unset: the next service with sampling on arms it afresh.
    s_clock.cycle_sample_next = 0;
}

int psx_cycle_replay_begin(uint64_t cycle) {
    // Needs a running lockstep replay and cannot be nested; on 0 the counter is untouched.
    if (!psx_lockstep_replay_active() || s_clock.cycle_replay.load()) return 0;
    s_clock.cycle_replay_live = psx_cycle_count;
    forget_nearest_event();
    psx_cycle_count = cycle;
    s_clock.cycle_replay.store(true);
    return 1;
}

uint64_t psx_cycle_replay_end(void) {
    // The replay's final count is the result; the live counter comes back underneath it. With no
    // replay begun, it simply reports the current count.
    uint64_t now = psx_cycle_count;
    if (s_clock.cycle_replay.load()) {
        forget_nearest_event();
        psx_cycle_count = s_clock.cycle_replay_live;
        s_clock.cycle_replay.store(false);
    }
    return now;
}

void psx_event_step_conservative_env_init(void) {
    // Only switches the mode on; an unset variable does not switch off what was set elsewhere.
    if (psx::switches::kEventStepConservative.get()) g_event_step_conservative = 1;
}

int psx_cycle_freeze_begin(PsxCycleClockSave* save, uint64_t limit, PsxCycleFreezeTimeout timeout) {
    if (!window_begin(save, limit, timeout, kFreezeWindow)) return 0;
    // Set only once the window is open, so a refused begin leaves an outer pass's flag and store
    // gate alone.
    g_psx_render_pass_active = 1;
    psx_store_gate_set(PSX_STORE_GATE_RENDER_PASS, 1);
    return 1;
}

void psx_cycle_freeze_end(PsxCycleClockSave* save) {
    forget_nearest_event();
    g_psx_render_pass_active = 0;
    psx_store_gate_set(PSX_STORE_GATE_RENDER_PASS, 0);
    g_psx_guest_time_frozen = 0;
    s_clock.freeze.limit = 0;
    s_clock.freeze.timeout = nullptr;
    if (!save) {
        // Cycles spent inside stay charged; the deadline set for the window is stale.
        psx_next_service_cycle = 0;
        return;
    }
    // Guest time returns to the start of the window; nothing charged inside remains.
    psx_cycle_count = save->cycle;
    psx_next_service_cycle = save->deadline;
    g_psx_cycle_fast_limit = save->fast_limit;
    restore_charge_path(save);
    s_clock.gcs.mod_gate_open = save->mod_gate_open != 0;
    s_clock.gcs.ram_matched = save->ram_gate_matched != 0;
    // Runs before the fraction is put back, because a change of scale clears it. Unscaled, the
    // fraction must stay 0.
    gcs_ravedaute();
    g_psx_gcs_frac = s_clock.gcs.effective == 1 ? 0 : save->gcs_frac;
}

int psx_cycle_uncharged_begin(PsxCycleClockSave* save, uint64_t limit) {
    return window_begin(save, limit, nullptr, kUnchargedWindow);
}

uint64_t psx_cycle_uncharged_counted(void) {
    // Also 0 once the window has ended itself, since time is no longer frozen then.
    if (!g_psx_guest_time_frozen || s_clock.freeze.mode != kUnchargedWindow) return 0;
    // An open batch is included, as its cycles have not reached the counter yet.
    return psx_cycle_count + g_psx_cyc_batch - s_clock.freeze.start;
}

int psx_cycle_uncharged_end(PsxCycleClockSave* save) {
    forget_nearest_event();
    bool overran = s_clock.freeze.overrun != 0;
    g_psx_guest_time_frozen = 0;
    s_clock.freeze.limit = 0;
    s_clock.freeze.timeout = nullptr;
    s_clock.freeze.mode = kFreezeWindow;
    s_clock.freeze.overrun = 0;
    if (save) {
        // A window that kept to its limit is undone as if it had taken no time. One that overran
        // keeps its cycles, and the result 0 tells the caller so.
        if (!overran) {
            psx_cycle_count = save->cycle;
            psx_next_service_cycle = save->deadline;
            g_psx_cycle_fast_limit = save->fast_limit;
        } else {
            // Charged after the window ended itself and still pending: apply before the
            // saved batch and accumulator take their places, or those cycles vanish.
            psx_cyc_batch_flush();
        }
        restore_charge_path(save);
    }
    return overran ? 0 : 1;
}

void psx_guest_cycle_scale_set(uint32_t n) {
    s_clock.gcs.divisor = n < 1 ? 1 : (n > PSX_GCS_MAX_DIVISOR ? PSX_GCS_MAX_DIVISOR : n);
    gcs_ravedaute();
}

void psx_guest_cycle_scale_set_gated(int gated) {
    s_clock.gcs.gated = gated != 0;
    gcs_ravedaute();
}

void psx_guest_cycle_scale_gate_open(int open) {
    s_clock.gcs.mod_gate_open = open != 0;
    gcs_ravedaute();
}

int psx_mod_set_guest_cycle_scale_gate(int open) {
    // A non-zero scope is handed back as a refusal and leaves the gate as it was.
    int scope = psx::machine_mods_seams.psx_mod_host_output_scope();
    if (scope) return scope;
    psx_guest_cycle_scale_gate_open(open);
    return 0;
}

void psx_guest_cycle_scale_set_ram_reader(PsxGuestRamReader reader) { s_clock.gcs.ram_reader = reader; }

int psx_guest_cycle_scale_ram_gate_add(uint32_t address, uint32_t size, uint32_t mask, uint32_t value) {
    // Drops the segment bits, so 0x80010000 and 0xA0010000 name the same physical 0x00010000.
    uint32_t phys = address & 0x1FFFFFFFu;
    if (s_clock.gcs.ram_gate_count >= PSX_GCS_MAX_RAM_GATES) return 0;
    if (size != 1 && size != 2 && size != 4) return 0;
    // Natural alignment: a size of 4 needs the two lowest address bits clear.
    if (phys & (size - 1)) return 0;
    if (phys >= 0x800000u) return 0;
    // A size of 2 gives 0xFFFF. Size 4 is handled apart, because shifting a 32-bit value by 32 is
    // undefined.
    uint32_t size_mask = size == 4 ? 0xFFFFFFFFu : ((1u << (size * 8)) - 1);
    mask &= size_mask;
    // The value is cut to the mask, since the bits read are masked too and a stray bit would keep
    // the gate from ever matching.
    s_clock.gcs.ram_gates[s_clock.gcs.ram_gate_count++] = {phys, size, mask, value & mask};
    // A new gate has not been checked yet, so the scale drops to 1 until a vblank finds all gates
    // matching.
    s_clock.gcs.ram_matched = false;
    s_clock.gcs.effective = 1;
    g_psx_gcs_recip_q16 = 65536;
    g_psx_gcs_frac = 0;
    return 1;
}

void psx_guest_cycle_scale_ram_gate_clear(void) {
    s_clock.gcs.ram_gate_count = 0;
    s_clock.gcs.ram_matched = false;
    gcs_ravedaute();
}

void psx_guest_cycle_scale_vblank(void) {
    // Without a reader the last known match stays as it is.
    if (!s_clock.gcs.ram_gate_count || !s_clock.gcs.ram_reader) return;
    bool matched = true;
    // All gates have to match; the first that does not ends the loop.
    for (uint32_t i = 0; i < s_clock.gcs.ram_gate_count && matched; ++i) {
        const PsxGuestCycleScaleGate& g = s_clock.gcs.ram_gates[i];
        matched = (s_clock.gcs.ram_reader(g.address, g.size) & g.mask) == g.value;
    }
    if (matched != s_clock.gcs.ram_matched) {
        s_clock.gcs.ram_matched = matched;
        gcs_ravedaute();
    }
}

uint32_t psx_guest_cycle_scale(void) { return s_clock.gcs.effective; }
uint32_t psx_mod_guest_cycle_scale(void) { return s_clock.gcs.effective; }
uint32_t psx_guest_cycle_scale_config(void) { return s_clock.gcs.divisor; }

void psx_guest_cycle_scale_snapshot(PsxGuestCycleScaleSave* out) {
    if (!out) return;
    out->gcs_frac = g_psx_gcs_frac;
    out->mod_gate_open = s_clock.gcs.mod_gate_open;
    out->ram_gate_matched = s_clock.gcs.ram_matched;
}

void psx_guest_cycle_scale_restore(const PsxGuestCycleScaleSave* in) {
    if (!in) return;
    s_clock.gcs.mod_gate_open = in->mod_gate_open != 0;
    s_clock.gcs.ram_matched = in->ram_gate_matched != 0;
    gcs_ravedaute();
    // Written after the scale is settled, which may have cleared it, and cut to 16 bits so that it
    // stays below one whole cycle.
    g_psx_gcs_frac = s_clock.gcs.effective == 1 ? 0 : (in->gcs_frac & 0xFFFFu);
}

void psx_guest_cycle_scale_configure(const PsxGuestCycleScaleConfig* config) {
    if (!config) return;
    psx_guest_cycle_scale_set_gated(config->gated);
    const std::optional<bool> batch = psx::switches::kGcsBatch.get();
    g_psx_gcs_batch = batch ? (*batch ? 1u : 0u) : (config->batch ? 1u : 0u);
    // Old gates go first, otherwise a second configure call would add to them and could fill the
    // table.
    psx_guest_cycle_scale_ram_gate_clear();
    psx_guest_cycle_scale_set_ram_reader(config->reader);
    for (uint32_t i = 0; config->gates && i < config->gate_count; ++i) {
        const PsxGuestCycleScaleGate& g = config->gates[i];
        psx_guest_cycle_scale_ram_gate_add(g.address, g.size, g.mask, g.value);
    }
    psx_guest_cycle_scale_set(config->divisor);
    const std::optional<int> scale = psx::switches::kGuestCycleScale.get();
    // Applied after the configured divisor so that it wins; 0 or less leaves the configured one.
    if (scale && *scale >= 1) psx_guest_cycle_scale_set((uint32_t)*scale);
}

int psx_cpu_step_boundary_enabled(int force) {
    // force skips only the replay test; without a callback the answer is still 0.
    return g_psx_cpu_step_boundary_cb && (force || !psx_lockstep_replay_active()) ? 1 : 0;
}

void psx_cpu_step_boundary_fn(CPUState* ctx, uint32_t pc) {
    if (!g_psx_cpu_step_boundary_cb || psx_lockstep_replay_active()) return;
    // Twice: the first application may charge cycles into the accumulator again.
    for (int i = 0; i < 2; ++i) {
        uint32_t* acc = g_psx_cyc_local_acc;
        if (acc && *acc) {
            uint32_t n = *acc;
            *acc = 0;
            g_psx_cyc_local_acc = nullptr;
            psx_advance_cycles(n);
            g_psx_cyc_local_acc = acc;
        }
    }
    psx_cyc_batch_flush();
    // Called with everything pending already applied, so the count it receives is complete.
    g_psx_cpu_step_boundary_cb(ctx, pc, psx_get_cycle_count());
}

void input_instruction_histogram_sample(uint32_t pc) {
    if (g_input_instruction_histogram_callback) g_input_instruction_histogram_callback(pc);
}

void psx_cycles_watchdog_fire(void) { psx::machine_debug_seams.starvation_watchdog_check(); }
void psx_cycles_pc_sample_fire(void) { psx::machine_debug_seams.starvation_ring_pc_sample(); }

void psx_plp_cycle_diag_set(int on) { s_clock.plp_cycle_diag = on != 0; }
uint64_t psx_plp_svc_calls(void) { return s_clock.plp_svc_calls; }

} // extern "C"

namespace psx {

ClockUnit clock_attach(ClockSlot slot, const ClockUnit& unit) {
    ClockUnit& u = s_clock.units[static_cast<int>(slot)];
    const ClockUnit previous = u;
    // The new unit may have a nearer event than the one kept.
    forget_nearest_event();
    u.advance = unit.advance ? unit.advance : kIdleUnit.advance;
    u.cycles_to_event = unit.cycles_to_event ? unit.cycles_to_event : kIdleUnit.cycles_to_event;
    u.run_due_events = unit.run_due_events ? unit.run_due_events : kIdleUnit.run_due_events;
    return previous;
}

void clock_on_restore(void (*listener)()) {
    // Null, a repeated listener and one beyond the eighth are ignored without notice, so each
    // listener runs once per restore.
    if (!listener || s_clock.restore_listener_count >= kMaxRestoreListeners) return;
    for (int i = 0; i < s_clock.restore_listener_count; ++i)
        if (s_clock.restore_listeners[i] == listener) return;
    s_clock.restore_listeners[s_clock.restore_listener_count++] = listener;
}

} // namespace psx
