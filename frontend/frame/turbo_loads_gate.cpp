/*
 * Shifts one read bit per frame into a history, engages on enough set bits, then counts down a
 * hold.
 */
#include "frontend/frame/turbo_loads_gate.h"

#include <bit>

namespace {
constexpr uint64_t kWindowMask = (uint64_t{1} << TURBO_LOADS_WINDOW_FRAMES) - 1;
}

extern "C" {

void turbo_loads_gate_reset(TurboLoadsGate* gate) {
    if (gate) *gate = TurboLoadsGate{};
}

int turbo_loads_gate_allowed(int enabled, int block1, int block2, int block3) {
    return enabled != 0 && block1 == 0 && block2 == 0 && block3 == 0 ? 1 : 0;
}

int turbo_loads_gate_window_reads(const TurboLoadsGate* gate) {
    return gate ? std::popcount(gate->read_history & kWindowMask) : 0;
}

int turbo_loads_gate_step(TurboLoadsGate* gate, int read_now, int keep, int hold_frames) {
    if (!gate) return 0;
    gate->read_history = ((gate->read_history << 1) & kWindowMask) | (read_now != 0 ? 1u : 0u);
    if (!gate->engaged) {
        if (turbo_loads_gate_window_reads(gate) < TURBO_LOADS_ENGAGE_READS) return 0;
        gate->engaged = 1;
    }
    if (read_now != 0 || keep != 0) {
        gate->hold = hold_frames;
        return 1;
    }
    // With hold_frames 2, two frames without a read still return 1 and the third releases. The
    // reset also clears the history, so engaging again takes 40 new reads.
    if (gate->hold-- <= 0) {
        turbo_loads_gate_reset(gate);
        return 0;
    }
    return 1;
}

} // extern "C"
