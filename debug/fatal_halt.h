/* The fatal halt: the one way guest execution stops for good. */
#ifndef VDZ_DEBUG_FATAL_HALT_H
#define VDZ_DEBUG_FATAL_HALT_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Records the reason once and stops; never returns. */
PSX_EXPORT PSX_NORETURN void psx_fatal_halt(const char* reason);
PSX_EXPORT void psx_crash_trace_dump(const char* reason, const void* extra);
/* Nonzero while the TCP debug server is listening (post-mortem queries). */
PSX_EXPORT int debug_server_is_running(void);
PSX_EXPORT int debug_server_port(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Test seam: a hook that receives the halt instead of the process exit. It must not
 * return (throw or longjmp); the product never installs one. */
using FatalHaltHook = void (*)(const char* reason);
FatalHaltHook fatal_halt_set_hook(FatalHaltHook hook);
/* Reason recorded by the first halt of the process ("" when none). */
const char* fatal_halt_reason();
} // namespace psx
#endif

#endif
