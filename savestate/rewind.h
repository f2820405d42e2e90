/* Rewind as the host frame feeds it. Inert until rewind is switched on. */
#ifndef VDZ_SAVESTATE_REWIND_H
#define VDZ_SAVESTATE_REWIND_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT int psx_rewind_is_open(void);
PSX_EXPORT void psx_rewind_note_frame(void);
PSX_EXPORT void psx_rewind_present_tick(uint64_t now_ms);
/* Opens or closes the rewind view. */
PSX_EXPORT void psx_rewind_toggle(void);
/* A title may forbid rewind outright. */
PSX_EXPORT void psx_rewind_set_title_blocked(int blocked);
PSX_EXPORT int psx_rewind_title_blocked(void);

PSX_END_DECLS

#endif
