/* The debug server's recorders beyond the hooks the lower layers call (their seams,
 * included here), and the rings it serves. */
#ifndef VDZ_DEBUG_DEBUG_HOOKS_H
#define VDZ_DEBUG_DEBUG_HOOKS_H

#include <stdint.h>

#include "codegen/seams/debug.h"
#include "devices/seams/debug.h"
#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "machine/seams/debug.h"

PSX_BEGIN_DECLS

PSX_EXPORT int boot_state_replace_file(const char* temp_path, const char* final_path);
PSX_EXPORT uint64_t debug_server_input_route_consumed(void);
PSX_EXPORT void debug_server_trace_dispatch(uint32_t pc, uint32_t kind);
PSX_EXPORT void debug_server_log_probe(uint32_t kind, uint32_t value);

/* Rings the debug server serves. */
typedef struct PsxUnknownDispatchEntry {
    uint64_t seq;
    uint32_t target, phys, ra, a0, a1;
    uint64_t frame;
} PsxUnknownDispatchEntry;
PSX_EXPORT uint64_t psx_unknown_dispatch_seq(void);
PSX_EXPORT const PsxUnknownDispatchEntry* psx_unknown_dispatch_ring(void); /* 65,536 entries */
/* Distinct physical targets among the recorded misses (as many as the table of 1,024 holds). */
PSX_EXPORT uint64_t psx_unknown_dispatch_unique(void);
/* The distinct table's slot i of 1,024: its address, with its count (0 = empty). */
PSX_EXPORT uint32_t psx_unknown_dispatch_slot(uint32_t i, uint64_t* count);
/* Rebuilds the distinct table from the records the ring still holds. */
PSX_EXPORT void psx_unknown_dispatch_rebuild_distinct(void);

/* Watchdogs: the freeze watchdog's subject (up to 31 bytes; empty keeps "psx-runtime"),
 * the starvation watchdog's heartbeat and ring (starvation_ring.h). */
PSX_EXPORT void freeze_heartbeat_start(const char* name);
PSX_EXPORT const char* freeze_heartbeat_name(void);
PSX_EXPORT void starvation_watchdog_heartbeat(void);
/* While paused (a menu holds the host on purpose) the freeze watchdog does not count. */
PSX_EXPORT void freeze_heartbeat_set_paused(int paused);
PSX_EXPORT int freeze_heartbeat_paused(void);
PSX_EXPORT void starvation_ring_reset(void);

/* 1 while the host stands the guest still on purpose (menus, pauses), 0 after. */
PSX_EXPORT void freeze_heartbeat_set_paused(int paused);
PSX_EXPORT int freeze_heartbeat_paused(void);

PSX_END_DECLS

#endif
