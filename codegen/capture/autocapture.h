/* The per-frame step of run-time code capture the host frame drives. */
#ifndef VDZ_CODEGEN_CAPTURE_AUTOCAPTURE_H
#define VDZ_CODEGEN_CAPTURE_AUTOCAPTURE_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* One frame's step of the automatic capture; nothing to do until capture runs. */
PSX_EXPORT void overlay_autocapture_tick(void);
/* Nonzero while a background compile of captured code runs; none runs until capture does. */
PSX_EXPORT int autocompile_busy(void);

PSX_END_DECLS

#endif
