/* The debug server's session entry points. This build carries no debug server: binding
 * and shutdown have nothing to act on. The traces start-up arms are parity_trace.h and
 * device_trace.h. */
#ifndef VDZ_DEBUG_DEBUG_SERVER_H
#define VDZ_DEBUG_DEBUG_SERVER_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Registers the guest CPU and installs the guest cycle profile's sampler. */
PSX_EXPORT void debug_server_set_cpu(CPUState* cpu);
PSX_EXPORT void debug_server_shutdown(void);

/* The debug tools' toggle keys: the key's state text into buffer (when non-null and size
 * positive); nonzero when the key is known. */
PSX_EXPORT int psx_debug_toggle_key(int key, char* buffer, int size);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::debug {
// The guest CPU debug_server_set_cpu registered (null before).
const CPUState* bound_cpu();
} // namespace psx::debug
#endif

#endif
