// Functions mods run once per host frame, after load acceleration and before the aspect
// refresh. A hook stays for the life of the process.
#pragma once

#include <cstddef>

#include "machine/exported.h"

PSX_BEGIN_DECLS
typedef void (*PsxFrameHook)(void);
/* Appends the hook (a null hook is ignored); the same hook added twice runs twice. */
PSX_EXPORT void mod_register_frame_hook(PsxFrameHook hook);
PSX_END_DECLS

namespace psx::frontend {

// run_frame_hooks (frame_steps.h) calls them in registration order.
size_t frame_hook_count();
void frame_hooks_reset(); // tests

} // namespace psx::frontend
