#include <cstring>

#include "debug/rings/card_probes.h"
#include "machine/clock/guest_clock.h"
#include "machine/memory/bus.h"
#include "machine/clock/store_gate.h"

namespace {

constexpr uint32_t kRing = PSX_CARD_DATA_WRITES_RING;

struct Target {
    uint8_t value;
    uint16_t mc_state;
    uint8_t mc_idx;
    uint8_t slot;
};

PsxCardDataWrite s_ring[kRing];
Target s_target;
bool s_armed = false;
uint64_t s_hits = 0;
uint32_t s_next = 0;

// Armed, every RAM store must reach card_data_writes_check: none takes the bus's plain path.
void set_armed(bool on) {
    s_armed = on;
    g_psx_store_probes = on ? (g_psx_store_probes | 2u) : (g_psx_store_probes & ~2u);
    psx_store_gate_set(PSX_STORE_GATE_STORE_PROBES, g_psx_store_probes != 0);
}

} // namespace

extern "C" {

void card_data_writes_arm(uint32_t value, uint32_t card_state, uint32_t count, uint32_t slot) {
    s_target = {static_cast<uint8_t>(value), static_cast<uint16_t>(card_state), static_cast<uint8_t>(count),
                static_cast<uint8_t>(slot)};
    set_armed(true);
}

// Every guest RAM store passes here: the disarmed path is one test.
int card_data_writes_check(uint32_t addr, uint32_t value, uint32_t width) {
    if (!s_armed || (value & 0xFFu) != s_target.value) return 0;
    PsxCardDataWrite& r = s_ring[s_next];
    r = {s_hits++,
         psx_get_cycle_count(),
         addr,
         g_debug_last_store_pc,
         g_debug_current_func_addr,
         value,
         s_target.mc_state,
         s_target.mc_idx,
         static_cast<uint8_t>(width),
         s_target.slot};
    s_next = (s_next + 1) % kRing;
    set_armed(false); // one store per card byte: the next byte read arms it again
    return 1;
}

int card_data_writes_get(const PsxCardDataWrite** ring, uint64_t* hits, uint32_t* next) {
    if (ring) *ring = s_ring;
    if (hits) *hits = s_hits;
    if (next) *next = s_next;
    return static_cast<int>(s_hits < kRing ? s_hits : kRing);
}

void card_data_writes_reset(void) {
    std::memset(s_ring, 0, sizeof s_ring);
    s_hits = 0;
    s_next = 0;
    set_armed(false);
}

} // extern "C"
