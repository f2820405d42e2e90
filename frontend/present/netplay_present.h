// The front end's side of the host netplay glue: the present path a match runs on (the
// software rasteriser as the authority, presented by the window's 2D renderer or by
// OpenGL at the configured scale) and the host services the glue reaches through its
// neighbours table.
#pragma once

#include "machine/exported.h"

PSX_BEGIN_DECLS
/* Makes the software rasteriser the authority for VRAM and sets up a present path whose
 * simulation does not depend on the host renderer. */
PSX_EXPORT void psx_frontend_netplay_force_sw_gpu(void);
PSX_END_DECLS

namespace psx::frontend {

// Fills the glue's host entries with the front end's own (window, events, pads, heartbeat,
// presenters); start-up calls it once the title's netplay facts are settled.
void install_netplay_glue_neighbours();

} // namespace psx::frontend
