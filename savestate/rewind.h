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

/* Drops every rewind snapshot; how many were held (0 while rewind is off). */
PSX_EXPORT int psx_rewind_discard_history(void);
/* The rewind view's held directions and buttons at the host's tick; it does the repeats. */
PSX_EXPORT void psx_rewind_nav_held(int left, int right, int load, int close, uint64_t now_ms);
/* The rewind strip drawn over the bottom of the window (BGRA, top row first), 0 with the
 * outputs untouched while it is not shown; and how far it has slid in, 0 hidden .. 1 fully
 * in. */
PSX_EXPORT int psx_rewind_overlay_image(const uint32_t** pixels, int* width, int* height);
PSX_EXPORT float psx_rewind_slide(void);

PSX_END_DECLS

#endif
