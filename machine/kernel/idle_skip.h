/* Idle-loop skip: jumps guest time over polling loops that wait for an interrupt. */
#ifndef VDZ_MACHINE_KERNEL_IDLE_SKIP_H
#define VDZ_MACHINE_KERNEL_IDLE_SKIP_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Longest iteration the detector accepts, and the most time one skip may take. */
#define PSX_IDLE_MAX_QUANTUM 32768u
#define PSX_IDLE_MAX_SKIP_CYCLES 1200000u
/* Counter-store sites the detector keeps. */
#define PSX_IDLE_MAX_COUNTER_SITES 16

/* -1 until resolved from "PSX_IDLE_SKIP" or the configuration. */
PSX_EXPORT extern int32_t g_idle_skip_enabled;
/* -1 until resolved from "PSX_IDLE_SKIP_EXT" or the configuration: loops that store a
 * memory counter may be skipped too. */
PSX_EXPORT extern int32_t g_idle_skip_ext;
/* While nonzero the detector does nothing. */
PSX_EXPORT extern int32_t g_idle_note_suppress;
/* The PC the detector is armed at (0 none). */
PSX_EXPORT extern uint32_t g_idle_skip_armed_pc;
/* Statistics. */
PSX_EXPORT extern uint64_t g_idle_skip_count;
PSX_EXPORT extern uint64_t g_idle_skip_cycles;
PSX_EXPORT extern uint32_t g_idle_skip_last_pc;
PSX_EXPORT extern uint32_t g_idle_skip_last_quantum;

typedef void (*PsxIdleHostWriter)(uint32_t addr, uint32_t value);

PSX_EXPORT int psx_idle_skip_is_enabled(void);
PSX_EXPORT int psx_idle_skip_ext_enabled(void);
/* Called by the interrupt check at an idle poll point; may advance guest time. */
PSX_EXPORT void psx_idle_note_check(CPUState* ctx, uint32_t pc);
/* Start-up: the title's two switches unless "PSX_IDLE_SKIP" / "PSX_IDLE_SKIP_EXT" are set,
 * then the bus's host writer and store tracker. Returns which came from the environment. */
#define PSX_IDLE_SKIP_FROM_ENV 1
#define PSX_IDLE_SKIP_EXT_FROM_ENV 2
PSX_EXPORT int psx_idle_skip_apply_start_settings(int title_on, int title_ext);
/* Who writes a skipped counter back (psx_host_write_word). */
PSX_EXPORT void psx_idle_skip_set_host_writer(PsxIdleHostWriter writer);
/* The bus's last-store tracker: its enable word, last address and last value (null: a
 * private dummy). */
PSX_EXPORT void psx_idle_skip_set_store_tracker(uint32_t* enable, uint32_t* addr, uint32_t* value);
/* The audited counter-store sites; the first 16 are kept, a negative count or null list gives none. */
PSX_EXPORT void psx_idle_skip_set_store_counter_sites(const uint32_t* pcs, int count);
/* Only the counter sites are considered while on. */
PSX_EXPORT void psx_idle_skip_set_audited_only(int on);
/* Cycles until the next event that could end an idle loop: the sources enabled in I_MASK,
 * with the VBlank edge always counted (at least 1). */
PSX_EXPORT uint32_t devices_cycles_to_next_idle_event(void);
PSX_EXPORT uint32_t psx_idle_cycles_to_next_observable_event(void);
/* Forgets the detector's armed state after a state load. */
PSX_EXPORT void psx_idle_skip_resync_after_restore(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Settings, hooks, detector and statistics back to process start (tests). */
void idle_skip_reset_for_tests();
} // namespace psx
#endif

#endif
