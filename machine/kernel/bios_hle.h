/* BIOS-call hook: event functions carried out natively and the intro boot skip. */
#ifndef VDZ_MACHINE_KERNEL_BIOS_HLE_H
#define VDZ_MACHINE_KERNEL_BIOS_HLE_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_HLE_RING_SIZE 16384u
#define PSX_EVCB_SIZE 28u

/* Ring entry kinds. */
enum { PSX_HLE_KIND_PASSED = 0, PSX_HLE_KIND_HANDLED = 1, PSX_HLE_KIND_BOOT_SKIP = 2 };

typedef int (*PsxBiosHleHook)(CPUState* ctx, uint32_t pc);

typedef struct PsxHleRingEntry {
    uint64_t seq;
    uint64_t first_cycle;
    uint64_t last_cycle;
    uint32_t site;
    uint32_t function;
    uint32_t a[4];
    uint32_t ra;
    uint32_t result;
    uint32_t repeat;
    uint32_t tcb;
    uint8_t kind;
    uint8_t in_exception;
} PsxHleRingEntry;

/* What start-up asks for and what the image offers, in this order. */
typedef struct PsxBiosHlePlanInput {
    uint32_t events_requested;
    uint32_t keep_intro;
    uint32_t skip_required;
    uint32_t has_deliver_event_anchor;
    uint32_t has_shell_anchor;
    uint32_t boot_skip_allowed;
} PsxBiosHlePlanInput;

typedef struct PsxBiosHlePlan {
    uint32_t events_on;
    uint32_t skip_on;
    uint32_t events_unavailable;
    uint32_t skip_unavailable;
} PsxBiosHlePlan;

PSX_EXPORT extern PsxBiosHleHook g_psx_bios_hle_hook;

/* Nonzero: the call was carried out here, its result is in v0 and the BIOS code must not run. */
PSX_EXPORT int bios_hle_dispatch(CPUState* ctx, uint32_t pc);
PSX_EXPORT void psx_bios_hle_configure(int events, int boot_skip);
PSX_EXPORT void psx_bios_hle_plan(const PsxBiosHlePlanInput* in, PsxBiosHlePlan* out);
PSX_EXPORT int psx_bios_hle_enabled(void);
PSX_EXPORT int psx_bios_hle_boot_skip_enabled(void);
PSX_EXPORT int psx_bios_hle_boot_turbo_active(void);
PSX_EXPORT const char* psx_bios_hle_backend_name(void);
PSX_EXPORT int psx_bios_hle_events_on(void);
PSX_EXPORT int psx_bios_hle_boot_skip_on(void);
PSX_EXPORT uint64_t psx_hle_ring_seq(void);
PSX_EXPORT const PsxHleRingEntry* psx_hle_ring_entry(uint64_t seq);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Empties the call ring (tests only). */
void bios_hle_ring_reset_for_tests();
} // namespace psx
#endif

#endif
