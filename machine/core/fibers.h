/* User-level fibers for guest threads; emulator thread only. */
#ifndef VDZ_MACHINE_CORE_FIBERS_H
#define VDZ_MACHINE_CORE_FIBERS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct PsxFiber PsxFiber;
typedef void (*PsxFiberEntry)(void* arg);

#define PSX_FIBER_MIN_STACK 131072u

PSX_EXPORT PsxFiber* psx_fiber_convert_thread(void);
PSX_EXPORT PsxFiber* psx_fiber_current(void);
PSX_EXPORT PsxFiber* psx_fiber_create(uint64_t stack_bytes, PsxFiberEntry entry, void* arg);
PSX_EXPORT void psx_fiber_switch(PsxFiber* target);
PSX_EXPORT void psx_fiber_destroy(PsxFiber* fiber);
/* Stack size actually reserved for a fiber (0 for the converted thread). */
PSX_EXPORT uint64_t psx_fiber_stack_size(const PsxFiber* fiber);

PSX_END_DECLS

#endif
