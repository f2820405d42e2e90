/* BIOS-call hook: event functions carried out natively and the intro boot skip. */
#ifndef VDZ_MACHINE_KERNEL_BIOS_HLE_H
#define VDZ_MACHINE_KERNEL_BIOS_HLE_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef int (*PsxBiosHleHook)(CPUState* ctx, uint32_t pc);

PSX_EXPORT extern PsxBiosHleHook g_psx_bios_hle_hook;

PSX_EXPORT int bios_hle_dispatch(CPUState* ctx, uint32_t pc);
PSX_EXPORT void psx_bios_hle_configure(int events, int boot_skip);
PSX_EXPORT int psx_bios_hle_events_on(void);
PSX_EXPORT int psx_bios_hle_boot_skip_on(void);

PSX_END_DECLS

#endif
