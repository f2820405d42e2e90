/* The starvation ring and watchdog: the serial port, the device service, the host frame's
 * loops and the debug server call them at their hot spots. This build records nothing, so
 * the ring stays empty whatever happens. */
#ifndef VDZ_DEBUG_STARVATION_RING_H
#define VDZ_DEBUG_STARVATION_RING_H

#include <stdint.h>

#include "debug/rings/debug_hooks.h"
#include "devices/seams/debug.h"
#include "machine/exported.h"
#include "machine/seams/debug.h"

PSX_BEGIN_DECLS

PSX_EXPORT uint64_t starvation_ring_total(void);
/* 1 and the record of sequence seq when held: never here. */
PSX_EXPORT int starvation_ring_get(uint64_t seq, void* out);
PSX_EXPORT void starvation_ring_dump(const char* path);

PSX_END_DECLS

#endif
