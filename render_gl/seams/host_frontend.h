/* What the OpenGL renderer needs of the host front end (implemented in frontend/). */
#ifndef VDZ_RENDER_GL_SEAMS_HOST_FRONTEND_H
#define VDZ_RENDER_GL_SEAMS_HOST_FRONTEND_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Called with the drawable size in pixels on the thread that swaps the frame. */
typedef void (*PsxHostDrawFn)(int width, int height, void* user);

/* Installs a plugin's HUD draw (null removes it); waits until no HUD draw that could still
 * use the previous one is running, unless called from inside a HUD draw. */
PSX_EXPORT void psx_host_set_hud_draw_cb(PsxHostDrawFn draw, void* user);

/* Whether the on-screen display changed and needs a present even when the picture did not. */
PSX_EXPORT int host_osd_needs_present(void);
/* Whether driver vsync paces the host frame (every present must swap). */
PSX_EXPORT int psx_present_vsync_owns_cadence(void);

PSX_END_DECLS

#endif
