/* VSync-query shortcut: the game library's "how many VBlanks so far" routine, called with
 * a0 = -1, run natively with the guest effects and cycles of its instructions; while the
 * CD-ROM loads, a call may first skip idle time up to the next device event. */
#ifndef VDZ_MACHINE_KERNEL_VSYNC_QUERY_HLE_H
#define VDZ_MACHINE_KERNEL_VSYNC_QUERY_HLE_H

#include <stddef.h>
#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Caller return addresses each horizon list keeps. */
#define PSX_VSYNC_HORIZON_SITES 48
/* What the two pointer words of the routine must hold. */
#define PSX_VSYNC_GPUSTAT_PORT 0x1F801814u
#define PSX_VSYNC_TIMER1_COUNT_PORT 0x1F801110u
/* The widest jump a horizon may make, and the shortest. */
#define PSX_VSYNC_HORIZON_MIN 65u
#define PSX_VSYNC_HORIZON_MAX 1200000u

/* The routine at pc; b the VBlank counter it returns, c and d the words holding the GPU
 * status and root counter 1 port addresses, e its cached counter value. */
PSX_EXPORT void psx_vsync_query_hle_configure(uint32_t pc, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
/* At the routine's entry: 1 when the call was completed (ctx->pc holds the return
 * address), 0 when the routine must run. */
PSX_EXPORT int psx_vsync_query_hle_try(CPUState* ctx, uint32_t pc);
PSX_EXPORT int psx_vsync_query_hle_enter(CPUState* ctx, uint32_t pc, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
PSX_EXPORT void psx_vsync_query_hle_set_enabled(int flag);
PSX_EXPORT void psx_vsync_query_hle_set_horizon_enabled(int flag);
PSX_EXPORT void psx_vsync_query_hle_set_extra_horizon_enabled(int flag);
PSX_EXPORT void psx_vsync_query_hle_set_horizon_any(int flag);
/* 0, a listed address or a full list leaves the list as it is. */
PSX_EXPORT void psx_vsync_query_hle_add_event_horizon_site(uint32_t ra);
PSX_EXPORT void psx_vsync_query_hle_add_extra_event_horizon_site(uint32_t ra);
/* JSON members without braces; the snprintf result. */
PSX_EXPORT int psx_vsync_query_hle_stats_json(char* buf, size_t size);
/* Hits and cycles of both lists together (a null pointer is skipped). */
PSX_EXPORT void psx_vsync_query_hle_horizon_totals(uint64_t* out_hits, uint64_t* out_cycles);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Test seam: while set, these answer in place of the drive's load state and of the
 * distance to the next interrupt-raising event. Never set by the product. */
struct VsyncQueryProbes {
    int (*load_in_progress)(void);
    uint32_t (*cycles_to_next_event)(void);
};
void vsync_query_hle_set_probes_for_tests(const VsyncQueryProbes* probes);
/* Configuration, switches, sites and counters back to process start (tests). */
void vsync_query_hle_reset_for_tests();
} // namespace psx
#endif

#endif
