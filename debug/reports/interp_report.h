/* The interpreter run report: how much guest code ran interpreted, where, and why the
 * compiled-code loader missed, split at game entry by the preload snapshot. */
#ifndef VDZ_DEBUG_INTERP_REPORT_H
#define VDZ_DEBUG_INTERP_REPORT_H

#include <stdint.h>

#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct PsxInterpReportInput {
    int32_t text_guard_armed;
    uint32_t text_lo, text_hi;
    uint32_t foreign_pages;
    uint64_t native_blocked;
    uint32_t diverged_pages;
    uint64_t exact_mismatches;
    uint32_t last_mismatch[5]; /* range, length, address, live byte, image byte */
    uint32_t kernel_end, text_floor, overlay_floor;
    uint64_t interpreter[5];
    const PsxDirtyPcEntry* table;
    uint32_t table_size;
    uint64_t loader_misses[2][11]; /* above kernel, kernel */
    PsxPcTablePreload preload;
} PsxInterpReportInput;

/* Total minus the preload share once the game started and the total is not smaller; else 0. */
PSX_EXPORT uint64_t psx_interp_after_entry(uint64_t total, uint64_t preload, int game_started);
PSX_EXPORT const char* psx_interp_miss_reason_name(int index);
/* The report's length, or -1 (empty buffer) when an argument is missing or it does not fit. */
PSX_EXPORT int psx_interp_report_json(char* buffer, int size, const PsxInterpReportInput* input);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::debug {
// The input from the live machine and loader (the run report's source).
void interp_report_input_now(PsxInterpReportInput* input);
} // namespace psx::debug
#endif

#endif
