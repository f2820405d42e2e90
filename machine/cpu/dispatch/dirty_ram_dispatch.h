/* Dirty-RAM dispatch: where a guest PC goes when no native translation ran it directly.
 * The overlay loader gets the first chance; otherwise the code is interpreted block by
 * block with interrupt polls between blocks. */
#ifndef VDZ_MACHINE_CPU_DIRTY_RAM_DISPATCH_H
#define VDZ_MACHINE_CPU_DIRTY_RAM_DISPATCH_H

#include <stddef.h>
#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_DIRTY_PC_TABLE_SIZE 262144u
#define PSX_DIRTY_CHECKPOINT_SECTION_SIZE 36u
#define PSX_INSTRUCTION_GUARD 1000000u

/* 1 while interpreting. */
PSX_EXPORT extern int32_t g_dirty_interp_active;
/* Resume PC the dispatcher publishes for the interrupt check, and which pump site did (1-7, 0 none). */
PSX_EXPORT extern uint32_t g_dirty_safe_resume_pc;
PSX_EXPORT extern uint32_t g_cosim_dirty_pump_site;

PSX_EXPORT extern uint64_t g_dirty_ram_blocks_run;
PSX_EXPORT extern uint64_t g_dirty_ram_guard_yields;
PSX_EXPORT extern uint64_t g_dirty_ram_native_handoffs;
PSX_EXPORT extern uint64_t g_dirty_pump_max_gap_insns;
PSX_EXPORT extern uint64_t g_dirty_pump_count;
PSX_EXPORT extern uint64_t g_dirty_window_dispatches;
PSX_EXPORT extern uint64_t g_dirty_ram_unsupported_midblock;
PSX_EXPORT extern uint64_t g_sentinel_reach_dirty;
PSX_EXPORT extern uint64_t g_sentinel_reach_traps;
PSX_EXPORT extern uint64_t g_pczero_count;
/* The first dispatch that ended at PC 0: its entry, ra, whether inside an exception, the
 * asynchronous-return flag and the safe resume PC then in force. */
PSX_EXPORT extern uint32_t g_pczero_addr;
PSX_EXPORT extern uint32_t g_pczero_ra;
PSX_EXPORT extern uint32_t g_pczero_in_exc;
PSX_EXPORT extern uint32_t g_pczero_async_rfe;
PSX_EXPORT extern uint32_t g_pczero_dirty_safe;

typedef struct PsxDirtyPcEntry {
    uint32_t pc;
    uint32_t crc;
    uint64_t dispatches;
    uint64_t instructions;
    uint64_t distinct;
    uint32_t ra;
    uint8_t crc_companion;
    uint8_t pad[3];
    uint64_t reserved;
} PsxDirtyPcEntry;
PSX_EXPORT extern PsxDirtyPcEntry* g_dirty_ram_pc_table;
/* One bit per RAM word (physical PC >> 2) for every tabled dispatch, and three planes of
 * the same shape for the segment it came through: kuseg, kseg0, kseg1. */
PSX_EXPORT extern uint8_t g_dirty_ram_dispatch_pc_bitmap[0x800000 / 4 / 8];
PSX_EXPORT extern uint8_t g_dirty_ram_dispatch_seg_bitmap[3][0x800000 / 4 / 8];

/* The PC-table report's preload snapshot, closed at game entry: what ran interpreted before
 * the game's executable was entered, per address place (kernel, text, overlay), with the
 * interpreter's five counters and the loader's two blocks of eleven miss reasons. */
typedef struct PsxPcTablePreload {
    uint32_t game_started;
    uint64_t frame;
    uint32_t addresses[3];
    uint64_t hits[3];
    uint64_t entries[3];
    uint64_t interpreter[5]; /* blocks, instructions, aborts, guard yields, native hand-offs */
    uint64_t loader_misses[2][11];
} PsxPcTablePreload;
/* At game entry and after a state load: the counters into the snapshot, then the PC table
 * folded into it (which clears the table's counts). */
PSX_EXPORT void dirty_ram_pc_table_game_load(void);
PSX_EXPORT void dirty_ram_pc_table_preload(PsxPcTablePreload* dst);

typedef struct PsxUnsupportedRecord {
    uint32_t entry_pc, ra, sp;
    uint64_t insns;
    uint32_t pc, word;
    const char* reason;
} PsxUnsupportedRecord;
PSX_EXPORT extern PsxUnsupportedRecord g_dirty_ram_last_unsupported;

typedef struct PsxSpanFailure {
    uint32_t reason, pc, start, end, ra, redirect_pc;
    uint64_t insns;
} PsxSpanFailure;

typedef struct PsxLdDelaySlot {
    uint32_t reg, value, aux, active;
} PsxLdDelaySlot;

PSX_EXPORT int dirty_ram_dispatch(CPUState* ctx, uint32_t pc, uint32_t return_pc);
/* An interrupt poll from interpreted code at resume_pc, reported as pump site `site`. */
PSX_EXPORT void dirty_ram_poll(CPUState* ctx, uint32_t resume_pc, uint32_t site);
PSX_EXPORT int dirty_ram_run_span(CPUState* ctx, uint32_t start, uint32_t end, uint32_t budget);
/* The interpreted span [lo, hi) in physical addresses; hi 0 when none. */
PSX_EXPORT void dirty_ram_span_get(uint32_t* lo, uint32_t* hi);
PSX_EXPORT void dirty_ram_span_set(uint32_t lo, uint32_t hi);
PSX_EXPORT void dirty_ram_span_last_failure(PsxSpanFailure* out);
PSX_EXPORT int32_t dirty_ram_recursion_limit(void);
PSX_EXPORT int32_t dirty_ram_recursion_limit_from_text(const char* text);

PSX_EXPORT void dirty_ram_ld_delay_save(PsxLdDelaySlot* out);
PSX_EXPORT void dirty_ram_ld_delay_restore(const PsxLdDelaySlot* in);
PSX_EXPORT void dirty_ram_ld_delay_flush(CPUState* ctx);
PSX_EXPORT void dirty_ram_ld_delay_discard(void);

/* Marks the instruction an interrupt is taken in front of. */
PSX_EXPORT void dirty_ram_checkpoint_enter(uint32_t pc, int in_delay_slot, uint32_t target, int taken);
PSX_EXPORT void dirty_ram_checkpoint_leave(void);
PSX_EXPORT uint32_t dirty_ram_checkpoint_pc(uint32_t pc);
PSX_EXPORT int dirty_ram_checkpoint_resume_pending(void);
/* Finishes the instruction a restored checkpoint interrupted (its delay slot and branch);
 * 1 when a resume was pending, with pc the continuation. */
PSX_EXPORT int dirty_ram_checkpoint_resume(CPUState* ctx);
PSX_EXPORT void dirty_ram_checkpoint_write(uint8_t* buf);
PSX_EXPORT int dirty_ram_checkpoint_validate(const uint8_t* buf, size_t size);
PSX_EXPORT int dirty_ram_checkpoint_read(const uint8_t* buf, size_t size);
PSX_EXPORT void dirty_ram_irq_ambient_resync_after_restore(void);
PSX_EXPORT int dirty_ram_interp_is_active(void);
PSX_EXPORT int32_t psx_exec_phase(void);

/* Segment-miss ledger: dispatches that found code only under another segment's alias. */
typedef struct PsxSegmentMiss {
    uint64_t seq;
    uint32_t pc, home, ra, sp, frame, kind;
} PsxSegmentMiss;
typedef int (*PsxHasFunctionFn)(uint32_t pc);
PSX_EXPORT void psx_segment_miss_note(uint32_t pc, PsxHasFunctionFn has_function, uint32_t ra, uint32_t sp,
                                      uint32_t frame);
PSX_EXPORT uint32_t psx_segment_miss_home(uint32_t pc, PsxHasFunctionFn has_function);
PSX_EXPORT void psx_segment_miss_record(uint32_t pc, uint32_t home, uint32_t ra, uint32_t sp, uint32_t frame);
PSX_EXPORT void psx_segment_miss_record_kind(uint32_t pc, uint32_t home, uint32_t ra, uint32_t sp, uint32_t frame,
                                             uint32_t kind);
PSX_EXPORT uint64_t psx_segment_miss_total(void);
PSX_EXPORT uint32_t psx_segment_miss_unique(void);
PSX_EXPORT PsxSegmentMiss psx_segment_miss_get(uint32_t i);
PSX_EXPORT const char* psx_segment_miss_kind_name(uint32_t kind);
PSX_EXPORT uint32_t psx_segment_miss_summary(uint32_t* pcs, uint32_t* homes, uint64_t* counts, uint32_t* kinds,
                                             uint32_t n);
PSX_EXPORT void psx_segment_miss_reset(void);

PSX_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(PsxPcTablePreload) == 296, "the preload report is 296 bytes");
namespace psx {
/* Clears the PC table, counters and the cached switches (tests). */
void dirty_ram_dispatch_reset_for_tests();
} // namespace psx
#endif

#endif
