// The menus and the host pause as the host frame meets them: the host pause stack, and
// (through the headers below) the game menu, the save-state menu and panel, and the
// blocking loops that run the host while the guest stands still.
#pragma once

#include "frontend/menus/game_menu.h"
#include "frontend/pause/pause_loops.h"
#include "frontend/menus/savestate_menu.h"
#include "frontend/menus/savestate_panel.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The host pause stack: up to 8 reasons (constant strings, not copied). A push answers 1,
 * or 0 when the refuse probe says no or the stack is full; a null reason reads "host". */
PSX_EXPORT int psx_host_pause_push(const char* reason);
/* Removes the top reason; nothing at depth 0. */
PSX_EXPORT void psx_host_pause_pop(void);
PSX_EXPORT int psx_host_pause_depth(void);
/* A step of the guest under a pause: the top reason removed, and a "debug" reason pushed
 * again at the host frame `frames` frames on (frames >= 1; 0 when refused). */
PSX_EXPORT int psx_host_pause_step(int frames);
/* The top reason; null at depth 0. */
PSX_EXPORT const char* psx_host_pause_reason(void);
/* Asked before every push; true refuses it. Null removes it. */
typedef bool (*PsxHostPauseRefuseProbe)(const char* reason);
PSX_EXPORT void psx_host_pause_set_refuse_probe(PsxHostPauseRefuseProbe probe);

PSX_END_DECLS

namespace psx::frontend {

using ::psx_host_pause_depth;
using ::psx_host_pause_pop;
using ::psx_host_pause_push;

inline constexpr int kHostPauseMaxDepth = 8;

void host_pause_reset(); // tests: empty stack, no probe
// At each host frame, before it looks at the pause: a step's pause pushed once it is due.
void host_pause_step_tick();

// Blocks while the game menu is open.
void runtime_menu_host_loop();

} // namespace psx::frontend
