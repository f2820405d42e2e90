/* The debug server's session entry points and the diagnostic traces start-up arms. This
 * build carries no debug server: binding and shutdown have nothing to act on, and the
 * traces only remember what they were armed with. */
#ifndef VDZ_DEBUG_DEBUG_SERVER_H
#define VDZ_DEBUG_DEBUG_SERVER_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Registers the guest CPU and installs the guest cycle profile's sampler. */
PSX_EXPORT void debug_server_set_cpu(CPUState* cpu);
PSX_EXPORT void debug_server_shutdown(void);

PSX_EXPORT void parity_trace_config(uint32_t tcb, uint32_t trigger, uint32_t offset, uint32_t value,
                                    const uint32_t* watch, int count);
PSX_EXPORT void parity_trace_arm(int on);
PSX_EXPORT void device_trace_arm(int on);

/* The debug tools' toggle keys: the key's state text into buffer (when non-null and size
 * positive); nonzero when the key is known. */
PSX_EXPORT int psx_debug_toggle_key(int key, char* buffer, int size);

PSX_END_DECLS

#ifdef __cplusplus
#include <vector>

namespace psx::debug {
struct TraceArming {
    bool parity = false;
    bool device = false;
    uint32_t tcb = 0, trigger = 0, offset = 0, value = 0;
    std::vector<uint32_t> watch;
};
const TraceArming& trace_arming();
// The guest CPU debug_server_set_cpu registered (null before).
const CPUState* bound_cpu();
} // namespace psx::debug
#endif

#endif
