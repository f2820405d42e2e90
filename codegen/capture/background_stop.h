/* The background threads of compiled-code hosting (the compile watcher, the capture and
 * preserve writers) stop through one function, whichever way the process ends. */
#ifndef VDZ_CODEGEN_CAPTURE_BACKGROUND_STOP_H
#define VDZ_CODEGEN_CAPTURE_BACKGROUND_STOP_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Stops the compile's process group, joins the watcher and both capture writers (a write
 * under way finishes at its final name, the preserve queue drains). Only the first call
 * does anything: the runtime shutdown and the exit handler both call it. */
PSX_EXPORT void codegen_background_stop(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Called before one of those threads starts: the first call registers the stop with
 * atexit, so an exit that bypasses the runtime shutdown does not destroy a joinable thread. */
void codegen_background_thread_starting();
/* Whether the stop has run in this process. */
bool codegen_background_stopped();
} // namespace psx
#endif

#endif
