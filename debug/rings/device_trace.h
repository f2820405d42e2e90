/* The device trace: every interrupt a device raises (and each VBlank edge), with the guest
 * cycle and host frame, while armed. */
#ifndef VDZ_DEBUG_DEVICE_TRACE_H
#define VDZ_DEBUG_DEVICE_TRACE_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/debug.h"

PSX_BEGIN_DECLS

#define PSX_DEVICE_TRACE_RING 1048576u

/* source: the console's interrupt line (0 vblank .. 10 pio, device_source_str). */
typedef struct PsxDeviceEvent {
    uint64_t seq;
    uint64_t cycle;
    uint32_t frame;
    uint32_t source;
    uint32_t arg;
} PsxDeviceEvent;

PSX_EXPORT void device_trace_arm(int on);
PSX_EXPORT void device_trace_reset(void);
PSX_EXPORT int device_trace_is_armed(void);
PSX_EXPORT uint64_t device_trace_total(void);
/* The newest min(total, ring, capacity) events, oldest first; returns how many. */
PSX_EXPORT int device_trace_get(PsxDeviceEvent* out, int capacity);
/* Event seq while the ring holds it, else null. */
PSX_EXPORT const PsxDeviceEvent* device_trace_at(uint64_t seq);
PSX_EXPORT const char* device_source_str(uint32_t source);

PSX_END_DECLS

#endif
