/* Guest clock: cycles charged by compiled code, the interpreter and the bus. */
#ifndef VDZ_MACHINE_KERNEL_GUEST_CLOCK_H
#define VDZ_MACHINE_KERNEL_GUEST_CLOCK_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT extern uint64_t psx_cycle_count;
PSX_EXPORT extern uint32_t g_psx_cyc_batch;
PSX_EXPORT extern uint32_t g_psx_cyc_batch_limit;
PSX_EXPORT extern uint32_t* g_psx_cyc_local_acc;
PSX_EXPORT extern uint32_t g_psx_cyc_bb_defer;
PSX_EXPORT extern uint64_t psx_next_service_cycle;
PSX_EXPORT extern uint32_t psx_in_device_service;

PSX_EXPORT uint64_t psx_get_cycle_count(void);
/* Brings every device up to the current cycle before an I/O access. */
PSX_EXPORT void psx_devices_mmio_sync(void);
/* Drops cycles charged but not applied (escapes abandon them, they are not charged). */
PSX_EXPORT void psx_cycle_batch_discard(void);

PSX_END_DECLS

#endif
