/* Calm links of a decoded run to its own page while the dispatch's interrupt poll is held
 * quiet. The dispatch's on_page link makes every test and keeps every book of such a link;
 * when it lets one go on and no compiled code can take a continuation (the loader holds
 * none), it grants the run the links up to the next whole check of the poll, and the run
 * then takes each of them itself, with the same tests and books, until the grant is spent
 * or a test fails (on_page is asked then). A grant lasts only while the run stays calm:
 * nothing that could load a library, hook a function or change the poll's hold runs. */
#ifndef VDZ_MACHINE_CPU_HELD_LINKS_H
#define VDZ_MACHINE_CPU_HELD_LINKS_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/cpu/cpu_traps.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/trace/fntrace.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/seams/mods.h"
#include "machine/seams/savestate.h"

namespace psx {

struct HeldLinks {
    const void* owner = nullptr; // the block run the grant was made to (RunLink::owner)
    uint32_t left = 0;           // links the run may take without asking on_page
    uint32_t return_pc = 0;      // the dispatch's return address, which a link never goes on at
    // The dispatch's books of the poll and of the block it runs.
    uint64_t* insns_at_last_poll = nullptr;
    uint32_t* quiet_polls = nullptr;
    uint32_t* cur = nullptr;
};

// The tests of a link to target that only a call out of the run can change: a bail, an
// escape, a function-entry hook, the game's entry at target still ahead (its arrival starts
// the game).
[[gnu::always_inline]] inline bool link_stays_calm(uint32_t target) {
    return !g_psx_call_bail && !g_rfe_escape_pending && !g_psx_mod_function_entry_hooks &&
           !fntrace_arrival_starts_game(target);
}

// No arrival can start the game: no entry is set, or the game has started. With it, the
// last test above holds for every target.
[[gnu::always_inline]] inline bool game_entry_behind() {
    return g_fntrace_game_entry == 0 || fntrace_is_game_started();
}

// The tests of a link to target that can change from one link to the next: the dispatch's
// return address, an interrupt check already made there at this cycle, a state request (the
// host makes one at any time), the instruction count's periodic stop.
[[gnu::always_inline]] inline bool link_may_go_here(uint32_t target, uint32_t return_pc) {
    return target != return_pc && !psx_interrupts_checked_here_now(target) && g_psx_savestate_pending == 0 &&
           (g_dirty_ram_insns_run & 4095) != 0;
}

// A poll's books: the longest stretch of instructions without one, and the count.
[[gnu::always_inline]] inline void count_poll(uint64_t& insns_at_last_poll) {
    const uint64_t gap = g_dirty_ram_insns_run - insns_at_last_poll;
    if (gap > g_dirty_pump_max_gap_insns) g_dirty_pump_max_gap_insns = gap;
    insns_at_last_poll = g_dirty_ram_insns_run;
    ++g_dirty_pump_count;
}

// The books of a link that went on at target with the poll held quiet.
[[gnu::always_inline]] inline void held_link_books(const HeldLinks& h, uint32_t target) {
    count_poll(*h.insns_at_last_poll);
    ++*h.quiet_polls;
    ++g_dirty_ram_blocks_run;
    *h.cur = target;
}

// A link of the grant to target by the run of owner (ctx->pc already there): true when it
// went on, its books kept; false, with nothing done, when the grant is spent, is another
// run's (a nested dispatch's, say) or a test fails.
[[gnu::always_inline]] inline bool take_held_link(HeldLinks& h, const void* owner, uint32_t target) {
    if (h.left == 0 || h.owner != owner || !link_may_go_here(target, h.return_pc)) return false;
    --h.left;
    held_link_books(h, target);
    return true;
}

} // namespace psx

#endif
