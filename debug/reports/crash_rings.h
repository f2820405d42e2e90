/* The crash trace's rings (unknown dispatch targets, BIOS calls), the empty dispatch ring
 * and call-entry profile, and the ring sections the freeze and fatal dumps write. */
#ifndef VDZ_DEBUG_CRASH_RINGS_H
#define VDZ_DEBUG_CRASH_RINGS_H

#include <stdint.h>
#include <stdio.h>

#include "debug/rings/debug_hooks.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_CRASH_RING_SIZE 65536u

/* The record in slot index mod 65,536, and the records ever made. */
PSX_EXPORT PsxUnknownDispatchEntry crash_trace_unknown_get(uint64_t index);
PSX_EXPORT uint64_t crash_trace_unknown_seq_get(void);

typedef struct PsxBiosCallEntry {
    uint64_t seq;
    uint32_t table, index, function, a0, a1, a2, a3, ra, current_function, frame;
    uint8_t in_exception;
} PsxBiosCallEntry;
PSX_EXPORT void psx_bioscall_record(uint32_t table, uint32_t index, uint32_t function, uint32_t a0, uint32_t a1,
                                    uint32_t a2, uint32_t a3, uint32_t ra);
PSX_EXPORT PsxBiosCallEntry crash_trace_bioscall_get(uint64_t index);
PSX_EXPORT uint64_t crash_trace_bioscall_seq_get(void);
/* Distinct (table, index) pairs seen, and the count of one pair (0 when unseen). */
PSX_EXPORT uint32_t crash_trace_bioscall_unique(void);
PSX_EXPORT uint64_t crash_trace_bioscall_count(uint32_t table, uint32_t index);
/* The distinct table's slot i of 2,048 in slot order: its count (0 = empty) and pair. */
PSX_EXPORT uint64_t crash_trace_bioscall_slot(uint32_t i, uint32_t* table, uint32_t* index);

/* The call-entry profile: fixed, nothing records call stacks in this build. */
PSX_EXPORT int ce_profile_json(char* buffer, int size);

/* Ring sections of the dumps; nothing for a null file. */
PSX_EXPORT void debug_server_freeze_dump_wtrace_all_json(FILE* f, uint32_t count);
PSX_EXPORT void debug_server_freeze_dump_wtrace_json(FILE* f, uint32_t count);
PSX_EXPORT void debug_server_freeze_dump_sio_pc_json(FILE* f, uint32_t count);
PSX_EXPORT void debug_server_freeze_dump_thread_trace_json(FILE* f, uint32_t count);
PSX_EXPORT void debug_server_freeze_dump_restore_trace_json(FILE* f, uint32_t count);
PSX_EXPORT void debug_server_freeze_dump_fn_entry_json(FILE* f, uint32_t count);
PSX_EXPORT void debug_server_freeze_dump_frame_history_json(FILE* f, uint32_t count);
PSX_EXPORT void debug_server_freeze_dump_dirty_block_json(FILE* f, uint32_t count);
PSX_EXPORT void debug_server_freeze_dump_dma_trace_json(FILE* f, uint32_t count);

PSX_END_DECLS

#ifdef __cplusplus
#include "debug/reports/report_text.h"
namespace psx::debug {
// The same sections into report text (the dumps a failing process writes use no stream).
enum class DumpSection { WriteTraceAll, WriteTrace, SioPc, ThreadTrace, RestoreTrace, FnEntry, FrameHistory, DirtyBlock };
void dump_section(ReportText& out, DumpSection section, uint32_t count);
void dma_trace_section(ReportText& out, uint32_t count);
void crash_rings_reset(); // tests
} // namespace psx::debug
#endif

#endif
