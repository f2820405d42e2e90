/* Boot timing marks: how long the way from process entry to the first frame takes. */
#ifndef VDZ_LAUNCHER_BOOT_TIMING_H
#define VDZ_LAUNCHER_BOOT_TIMING_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Prints the time since the previous mark and since the first one, with the mark's name,
 * to standard error when boot timing is switched on; silent otherwise. */
PSX_EXPORT void launcher_boot_timing_mark(const char* name);

PSX_END_DECLS

#ifdef __cplusplus
#include <cstdio>

namespace VAVAdadizV4 {
// The same with an injected time in milliseconds and stream, for tests.
void launcher_boot_timing_mark_at(const char* name, double now_ms, std::FILE* out);
void launcher_boot_timing_reset();
} // namespace VAVAdadizV4
#endif

#endif
