/* What the disc reader needs of the debug server (implemented in debug/): host timing
 * spans around sector reads. */
#ifndef VDZ_DEVICES_SEAMS_DEBUG_H
#define VDZ_DEVICES_SEAMS_DEBUG_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT uint64_t host_span_begin(void);
PSX_EXPORT void host_span_end(uint32_t kind, uint64_t start_us, uint32_t value);

PSX_END_DECLS

#endif
