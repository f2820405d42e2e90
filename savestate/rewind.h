/* Rewind as the host frame feeds it. Inert until rewind is switched on. */
#ifndef VDZ_SAVESTATE_REWIND_H
#define VDZ_SAVESTATE_REWIND_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT int psx_rewind_is_open(void);
PSX_EXPORT void psx_rewind_note_frame(void);
PSX_EXPORT void psx_rewind_present_tick(uint64_t now_ms);

PSX_END_DECLS

#endif
