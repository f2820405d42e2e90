// The menus and the host pause as the host frame meets them: whether each is open, and
// the blocking loops that run the host while the guest stands still.
#pragma once

#include "machine/exported.h"

PSX_BEGIN_DECLS
/* The save-state slots changed on disk (a load mounted another disc): the panel reads them again. */
PSX_EXPORT void psx_savestate_menu_note_slots_changed(void);
PSX_END_DECLS

namespace psx::frontend {

bool psx_runtime_menu_is_open();
bool savestate_menu_is_open();
// Nonzero when the in-game menu opened.
bool psx_runtime_menu_open();
void savestate_menu_toggle();

// The host pause stack: a push with a reason name is granted (true) or refused.
int psx_host_pause_depth();
bool psx_host_pause_push(const char* reason);
void psx_host_pause_pop();

// Each returns when its menu closes or the pause ends.
void runtime_menu_host_loop();
void savestate_menu_host_pause_loop();
void rewind_host_pause_loop();
void host_pause_loop();

} // namespace psx::frontend
