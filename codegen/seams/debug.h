/* What compiled-code hosting needs of the debug server beyond the machine's seam
 * (implemented in debug/): host timing spans around loads and rescans. */
#ifndef VDZ_CODEGEN_SEAMS_DEBUG_H
#define VDZ_CODEGEN_SEAMS_DEBUG_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT uint64_t host_span_begin(void);
PSX_EXPORT void host_span_end(uint32_t kind, uint64_t start_us, uint32_t value);

PSX_END_DECLS

#endif
