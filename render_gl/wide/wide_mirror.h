// Wide mirroring of drawn batches and the backdrop gate; the widescreen ablation switch
// that removes parts of that work for measurements.
#pragma once

#include "machine/exported.h"

namespace psx::gl {
// PSX_GL_WIDE_QUEUE (read once): whether mirrors may be deferred into the draw queue.
bool wide_queue_enabled();
} // namespace psx::gl

PSX_BEGIN_DECLS
/* 0 normal; 1 no wide mirroring; 2 the wide target is bound but nothing drawn into it;
 * 3 the main surface is not bound again after a mirror. Other values store 0. */
PSX_EXPORT void gl_renderer_set_ws_ablate(int mode);
PSX_EXPORT int gl_renderer_get_ws_ablate(void);
PSX_END_DECLS
