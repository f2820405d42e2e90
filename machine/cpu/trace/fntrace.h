/* Function-entry trace and the game-start latch. */
#ifndef VDZ_MACHINE_CPU_FNTRACE_H
#define VDZ_MACHINE_CPU_FNTRACE_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "machine/memory/bus_context.h"

PSX_BEGIN_DECLS

/* The game's entry point: its first arrival latches the game start. */
PSX_EXPORT void fntrace_set_game_range(uint32_t entry);
PSX_EXPORT void fntrace_maybe_mark_game_started(CPUState* ctx, uint32_t pc);
PSX_EXPORT void fntrace_mark_game_started(CPUState* ctx);
typedef void (*PsxGameEntryHook)(CPUState* ctx);
/* The entry's physical address; 0 when none is set. */
PSX_EXPORT extern uint32_t g_fntrace_game_entry;

/* Control arrives at pc, by whatever way it came (a dispatch, an interpreted jump or call,
 * a native function's entry): the entry marks the start. One compare on every other pc. */
static inline int fntrace_arrival_starts_game(uint32_t pc) {
    return (pc & 0x1FFFFFFFu) == g_fntrace_game_entry && g_fntrace_game_entry != 0 && !fntrace_is_game_started();
}
static inline void fntrace_note_arrival(CPUState* ctx, uint32_t pc) {
    if (fntrace_arrival_starts_game(pc)) fntrace_mark_game_started(ctx);
}

#define PSX_FNTRACE_RING_SIZE 4194304u
#define PSX_FNTRACE_ARM_MAX 32
#define PSX_DISP_TAIL_SIZE 128
#define PSX_SPDOM_RING_SIZE 512

typedef struct PsxFntraceEntry {
    uint32_t frame, pc, ra, a0, a1, a2, a3, s3, sp;
} PsxFntraceEntry;
typedef struct PsxDispTailEntry {
    uint64_t cycle;
    uint32_t pc, ra, sp;
} PsxDispTailEntry;
typedef struct PsxSpDomainEntry {
    uint64_t seq, cycle;
    uint32_t previous_sp, new_sp, pc, ra, pcb_word, frame;
} PsxSpDomainEntry;

PSX_EXPORT extern uint64_t g_fntrace_seq;
PSX_EXPORT extern PsxDispTailEntry g_disp_tail[PSX_DISP_TAIL_SIZE];
PSX_EXPORT extern uint64_t g_disp_tail_seq;
PSX_EXPORT extern PsxSpDomainEntry g_spdom_ring[PSX_SPDOM_RING_SIZE];
PSX_EXPORT extern uint64_t g_spdom_seq;

/* Every dispatched guest function passes here (compiled dispatch code, BIOS modules). */
PSX_EXPORT void fntrace_record(CPUState* ctx, uint32_t pc);
/* The next record's call was already shown to text translation (the interpreter does so
 * before it hands a call to the dispatch). */
PSX_EXPORT void fntrace_text_seen(void);
/* The function-entry ring, allocated once recording starts (null before). */
PSX_EXPORT const PsxFntraceEntry* fntrace_ring(void);
PSX_EXPORT void fntrace_arm(uint32_t pc);
PSX_EXPORT void fntrace_arm_clear(void);
PSX_EXPORT int fntrace_arm_count(void);
PSX_EXPORT uint32_t fntrace_arm_get(int i);
PSX_EXPORT int fntrace_arm_all(void);
PSX_EXPORT void fntrace_arm_from_env(const char* name);
PSX_EXPORT void fntrace_arm_from_text(const char* text);
PSX_EXPORT void fntrace_clear(void);
PSX_EXPORT extern PsxGameEntryHook g_fntrace_game_entry_hook;
/* Bails that compiled code flattened into a plain return; a change is recorded at the next entry. */
PSX_EXPORT extern uint64_t g_psx_bail_flattened;

PSX_END_DECLS

#endif
