#include "debug/rings/dirty_break.h"

#include "debug/rings/probe_traces.h"
#include "machine/clock/guest_clock.h"
#include "machine/seams/frontend.h"

namespace psx::debug {
namespace {
DirtyBreak s_break;
} // namespace

const DirtyBreak& dirty_break() { return s_break; }

void dirty_break_arm(uint32_t lo, uint32_t hi) {
    const uint64_t hits = s_break.hits;
    s_break = DirtyBreak{};
    s_break.active = true;
    s_break.lo = lo;
    s_break.hi = hi;
    s_break.hits = hits;
}

void dirty_break_disarm() { s_break.active = false; }
void dirty_break_reset() { s_break = DirtyBreak{}; }

} // namespace psx::debug

extern "C" int debug_server_dirty_break_maybe_pause(uint32_t target, CPUState* cpu) {
    psx::debug::cycle_watch_observe(target, psx_get_cycle_count());
    psx::debug::DirtyBreak& b = psx::debug::s_break;
    if (!b.active || target < b.lo || target >= b.hi) return 0;
    b.active = false;
    ++b.hits;
    b.target = target;
    b.ra = cpu ? cpu->gpr[31] : 0;
    b.a0 = cpu ? cpu->gpr[4] : 0;
    b.a1 = cpu ? cpu->gpr[5] : 0;
    b.a2 = cpu ? cpu->gpr[6] : 0;
    b.a3 = cpu ? cpu->gpr[7] : 0;
    b.sp = cpu ? cpu->gpr[29] : 0;
    b.frame = static_cast<uint32_t>(s_frame_count);
    return 1;
}
