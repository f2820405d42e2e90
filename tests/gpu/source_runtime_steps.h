// Test steps shared by the cycle-timed model's boundary and capture tests.
#pragma once

#include <cstdint>

#include "gpu/source/source_gpu_runtime.h"
#include "machine/clock/guest_clock.h"

namespace source_steps {

// Runs the model until a frame return waits for the boundary; the cycle it stopped at.
inline uint64_t run_to_return() {
    while (!source_gpu_runtime_return_pending()) {
        psx_cycle_count += 1000;
        source_gpu_runtime_advance();
    }
    return psx_cycle_count;
}

} // namespace source_steps
