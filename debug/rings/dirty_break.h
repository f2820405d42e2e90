/* The dispatch hook a compiled game library or plugin may call with each dispatch target
 * (the runtime does not): it feeds the cycle watch and fires the dirty-RAM break, once per
 * arming, when the target falls in the armed range. Nothing pauses; the hit is captured. */
#ifndef VDZ_DEBUG_DIRTY_BREAK_H
#define VDZ_DEBUG_DIRTY_BREAK_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* 1 when the break fired for this target. cpu may be null. */
PSX_EXPORT int debug_server_dirty_break_maybe_pause(uint32_t target, CPUState* cpu);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::debug {

struct DirtyBreak {
    bool active = false;
    uint32_t lo = 0, hi = 0; // hi excluded
    uint64_t hits = 0;
    uint32_t target = 0, ra = 0, a0 = 0, a1 = 0, a2 = 0, a3 = 0, sp = 0, frame = 0;
};
const DirtyBreak& dirty_break();
// Arms lo..hi (lo < hi), clearing the captured hit; the hit count stays.
void dirty_break_arm(uint32_t lo, uint32_t hi);
void dirty_break_disarm();
void dirty_break_reset(); // tests

} // namespace psx::debug
#endif

#endif
