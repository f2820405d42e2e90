/*
 * Prints numbered Start-button lines to standard error when environment switches ask for them.
 * Every public entry first passes its switch through one gate, which also prints that switch's
 * announcement at the first positive answer. Line numbers and the last sample of each slot live in
 * one shared record without locking, so calls must stay on a single thread.
 */
#include "netplay/start_diagnostics.h"

#include <cstdio>

#include "machine/core/host_time.h"
#include "netplay/netplay_switches.h"

namespace {

struct DiagSwitch {
    // A reference, so that a reset reaches the one shared switch object. Binding it at start-up
    // reads nothing, which keeps the initialisation order of the two sources irrelevant.
    const psx::env::Switch<bool>& sw;
    const char* announcement; // null: silent
    bool announced = false;
};

DiagSwitch s_bisect{psx::switches::kStartBisect,
                    "vavadadiz: start-bisect ON (PSX_START_BISECT=1 \u2014 every SDL/cap/stage/sio Start sample; hold "
                    "Start 1s offline + online; compare streams)"};
DiagSwitch s_no_gc_update{psx::switches::kStartBisectNoGcUpdateInAdmit,
                          "vavadadiz: start-bisect NO GameControllerUpdate in admit spin"};
DiagSwitch s_no_tiphold{psx::switches::kStartBisectNoTipholdCapture,
                        "vavadadiz: start-bisect NO TipHold capture refresh"};
DiagSwitch s_no_catchup{psx::switches::kStartBisectNoCatchup, "vavadadiz: start-bisect NO catch-up budget"};
DiagSwitch s_no_replay_produce{psx::switches::kStartBisectNoReplayProduce,
                               "vavadadiz: start-bisect NO Replay tip produce"};
DiagSwitch s_spin{psx::switches::kStartBisectSpin, nullptr};
DiagSwitch s_consumer{psx::switches::kStartConsumer,
                      "vavadadiz: start-consumer ON (PSX_START_CONSUMER=1 \u2014 per-sim Start bit at SIO apply; hold "
                      "Start offline + online; compare game-visible timelines)"};

// A switch that is off leaves the announcement pending. The flag is also set for a silent switch,
// where it has no visible effect.
int on(DiagSwitch& d) {
    if (!d.sw.get()) return 0;
    if (!d.announced) {
        d.announced = true;
        if (d.announcement) {
            std::fprintf(stderr, "%s\n", d.announcement);
            std::fflush(stderr);
        }
    }
    return 1;
}

// The logged flag is needed because the defaults, tick 0 with Start released, are also a valid
// first sample.
struct SlotMemory {
    bool logged = false;
    uint32_t tick = 0;
    bool start = false;
};

struct Counters {
    uint32_t bisect_lines = 0;
    uint32_t consumer_frames = 0;
    uint32_t consumer_lines = 0;
    SlotMemory slots[2];
};
Counters s_count;

// Any negative value prints as "na", zero as "0" and any positive value as "1".
const char* source_text(int v) { return v < 0 ? "na" : v ? "1" : "0"; }
// Keeps the low 32 bits, so the printed time wraps after about 49.7 days of milliseconds.
uint32_t wall_ms() { return static_cast<uint32_t>(psx_host_mono_ms()); }

constexpr uint16_t kStartBit = 1u << 3;

} // namespace

namespace psx::netplay {
// All three parts are needed: the switches are read afresh, their announcements can appear again,
// and numbering restarts at 1.
void start_diagnostics_reset() {
    for (DiagSwitch* d : {&s_bisect, &s_no_gc_update, &s_no_tiphold, &s_no_catchup, &s_no_replay_produce, &s_spin,
                          &s_consumer}) {
        d->sw.reset();
        d->announced = false;
    }
    s_count = Counters{};
}
} // namespace psx::netplay

extern "C" {

int psx_start_bisect_enabled(void) { return on(s_bisect); }
// Depends on its own switch alone, not on the main bisect switch; the same holds for the queries
// that follow.
int psx_start_bisect_no_gc_update_in_admit(void) { return on(s_no_gc_update); }
int psx_start_bisect_no_tiphold_capture(void) { return on(s_no_tiphold); }
int psx_start_bisect_no_catchup(void) { return on(s_no_catchup); }
int psx_start_bisect_no_replay_produce(void) { return on(s_no_replay_produce); }
int psx_start_bisect_spin_log(void) { return on(s_spin); }
int psx_start_consumer_enabled(void) { return on(s_consumer); }

void psx_start_bisect_log(const char* path, uint32_t sim, int sdl, int cap, int deb, int sio, int latch, int tip_hold,
                          int resim) {
    if (!on(s_bisect)) return;
    // Counted after the gate, so the printed numbers run from 1 without gaps.
    ++s_count.bisect_lines;
    std::fprintf(stderr,
                 "vavadadiz: start-bisect n=%u mode=%s path=%s wall_ms=%u sim=%u sdl=%s cap=%s deb=%s sio=%s latch=%d "
                 "tip_hold=%d resim=%d\n",
                 s_count.bisect_lines, "offline", path ? path : "?", wall_ms(), sim, source_text(sdl),
                 source_text(cap), source_text(deb), source_text(sio), latch ? 1 : 0, tip_hold ? 1 : 0,
                 resim ? 1 : 0);
    std::fflush(stderr);
}

uint32_t psx_start_consumer_offline_frame(void) {
    if (!on(s_consumer)) return 0;
    return ++s_count.consumer_frames;
}

void psx_start_consumer_note(int slot, uint32_t tick, uint16_t buttons) {
    // The gate runs first, so even a call with a bad slot can trigger the announcement. The range
    // check protects the two-entry slot array.
    if (!on(s_consumer) || slot < 0 || slot > 1) return;
    SlotMemory& m = s_count.slots[slot];
    // Bit 3 clear means held: 0xFFF7 gives true, 0xFFFF gives false.
    const bool start = (buttons & kStartBit) == 0;
    // Drops a repeat within one tick, even if other buttons changed. A new tick is logged although
    // Start is the same.
    if (m.logged && m.tick == tick && m.start == start) return;
    // The first sample has no predecessor and prints "-", even when held. Released at tick 10,
    // held at 11 and 12, released at 13 prints "-", down, "-", up.
    const char* edge = !m.logged || m.start == start ? "-" : start ? "\u2193" : "\u2191";
    ++s_count.consumer_lines;
    std::fprintf(stderr,
                 "vavadadiz: start-consumer n=%u mode=%s sim=%u slot=%d start=%d edge=%s buttons=%04x wall_ms=%u "
                 "resim=%d\n",
                 s_count.consumer_lines, "offline", tick, slot, start ? 1 : 0, edge, static_cast<unsigned>(buttons),
                 wall_ms(), 0);
    std::fflush(stderr);
    m.logged = true;
    m.tick = tick;
    m.start = start;
}

} // extern "C"
