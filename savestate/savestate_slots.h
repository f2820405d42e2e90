/* Save-state slots as the host's menus meet them: 0..11 the menu's slots, 12 the quick
 * slot. This build keeps no state files: no slot exists and every request is refused. */
#ifndef VDZ_SAVESTATE_SAVESTATE_SLOTS_H
#define VDZ_SAVESTATE_SAVESTATE_SLOTS_H

#include <stdint.h>
#include <time.h>

#include "machine/exported.h"
#include "savestate/savestate_setup.h" /* savestate_request_load */

PSX_BEGIN_DECLS

enum { PSX_SAVESTATE_QUICK_SLOT = 12, PSX_SAVESTATE_THUMB_W = 128, PSX_SAVESTATE_THUMB_H = 96 };

/* Queue a save for the next safe point; 1 when queued. */
PSX_EXPORT int savestate_request_save(int slot);
/* The slot's state file exists and is not empty. */
PSX_EXPORT int savestate_slot_exists(int slot);
/* The state file's modification time; 1 when known. */
PSX_EXPORT int savestate_slot_mtime(int slot, time_t* out);
/* The slot's thumbnail, only as 128 x 96 ARGB; 1 when read. */
PSX_EXPORT int savestate_read_thumb(int slot, uint32_t* pixels, int w, int h);

PSX_END_DECLS

#endif
