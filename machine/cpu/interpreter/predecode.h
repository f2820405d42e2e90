/* Predecoded instructions for the interpreter: each word of RAM or ROM that runs is decoded
 * once into its fields, register masks and handler, kept per 4 KB page, and executed from
 * that form with the same load delays, charges, cache fills and exceptions as the full
 * interpreter. An entry holds the word it was decoded from and is used only while the
 * word being executed is that same word, so a store, a DMA transfer, a host write, a state
 * load or the instruction cache's held copy can never run a stale decoding. */
#ifndef VDZ_MACHINE_CPU_PREDECODE_H
#define VDZ_MACHINE_CPU_PREDECODE_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"

namespace psx {

struct HeldLinks;

/* Runs the instruction at pc (word: what the fetch gave) with its delay slot when it
 * branches: the same result, state and charges as exec_one_fetched_context outside a delay
 * slot. Instructions and modes the decoded form does not cover go to the full interpreter. */
int predecode_exec(CPUState* ctx, uint32_t pc, uint32_t word, uint32_t* next_pc_out);

/* The straight-line run of the dirty-RAM dispatch, decoded: from *pc, the instructions
 * the dispatch would run one after the other with nothing to decide in between (on the
 * first instruction's RAM page, not ending at return_pc or in the kernel area, no branch,
 * nothing the decoded form does not cover), each counted in the interpreted total, at
 * most budget of them. *pc is left at the first one not run; left is set when the last
 * one raised an exception or branched (its continuation is in ctx->pc). With a link, the run
 * goes on past a branch when the link allows. */
struct StraightRun {
    uint32_t ran;
    bool left;
    bool stopped = false; // a linked branch ended the dispatch's run (see RunLink)
};
/* How a run goes on past a branch: follow does the dispatch's work between two blocks for
 * the continuation in ctx->pc (from: the branch's PC; ran: what the run has counted so far;
 * new_page: not on the page the branch is on) and answers Continue (the run goes on there,
 * its modes read again), Calm (goes on, and nothing that could change the modes ran), Stop
 * (the dispatch's run is over: native code ran, say) or Decline (nothing was done: the run
 * ends and the dispatch takes the branch the usual way). calm: since the previous link went
 * on, the run called nothing outside its own steps (no charge that served devices, no cache
 * fill, no store but the bus's plain RAM store, no full interpreter), so what that link read
 * of the machine's state still holds. */
struct RunLink {
    enum class Verdict { Continue, Calm, Stop, Decline };
    Verdict (*follow)(void* owner, CPUState* ctx, uint32_t from, uint32_t ran, bool new_page, bool calm);
    /* The calm link to the run's own page, asked first: Went (as follow's Calm), Native (as
     * its Stop: native code took the continuation) or Declined (nothing was done: follow
     * decides). The dispatch's counts and clock are written before it is asked. */
    enum class OnPage { Went, Native, Declined };
    OnPage (*on_page)(void* owner, CPUState* ctx, uint32_t target);
    void* owner;
    /* The calm links to its own page the run may take without asking on_page, as on_page
     * grants them (held_links.h); null: none. */
    HeldLinks* held = nullptr;
};
StraightRun predecode_run_straight(CPUState* ctx, uint32_t* pc, uint32_t return_pc, uint32_t budget,
                                   const RunLink* link = nullptr);

/* On by default; off runs every instruction through the full interpreter (comparisons). */
void predecode_set_enabled(bool on);
bool predecode_enabled();

struct PredecodeStats {
    uint64_t decodes;       // words decoded (first run, or the word at a PC changed)
    uint64_t fast;          // instructions run from their decoded form (delay slots included)
    uint64_t fallback;      // instructions handed to the full interpreter
    uint64_t linked;        // branches a run went on past
    uint64_t linked_across; // of them, to a continuation on another page
};
PredecodeStats predecode_stats();

} // namespace psx

#endif
