/* BIOS phase accounting: one line per run telling how many interpreted dispatches fell in
 * the kernel, the shell and the rest of the BIOS's RAM before the game was entered. */
#ifndef VDZ_DEBUG_BIOS_PHASE_H
#define VDZ_DEBUG_BIOS_PHASE_H

#include <stddef.h>
#include <stdint.h>

#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

enum { PSX_BIOS_PLACE_KERNEL = 0, PSX_BIOS_PLACE_SHELL = 1, PSX_BIOS_PLACE_SHELL_TAIL = 2, PSX_BIOS_PLACE_OTHER = 3 };

typedef struct PsxBiosPhaseStats {
    uint64_t hits[4];
    uint32_t addresses[4];
    uint32_t lowest[4];
    uint32_t highest[4];
} PsxBiosPhaseStats;

/* The place of a physical address (the caller masks it). */
PSX_EXPORT int bios_phase_place(uint32_t phys);
PSX_EXPORT void bios_phase_count_table(const PsxDirtyPcEntry* table, uint32_t entries, PsxBiosPhaseStats* stats);
/* The line's length, or -1 with an empty buffer when it does not fit. Null stats: no counts. */
PSX_EXPORT int bios_phase_format(char* buffer, size_t size, const char* end_name, uint64_t frame,
                                 const PsxBiosPhaseStats* stats);
PSX_EXPORT uint32_t bios_phase_report_lines(void);
/* Game-entry hook and the at-exit line, once per process. */
PSX_EXPORT void bios_phase_report_install(void);

PSX_END_DECLS

#endif
