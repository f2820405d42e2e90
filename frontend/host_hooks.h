/* Fixed places where code outside the host front end hooks into it: the in-game overlay
 * and plugin HUD draws at the end of each presented OpenGL frame, the input sink that sees
 * events before the host, and the flag that a UI holds keyboard and mouse. */
#ifndef VDZ_FRONTEND_HOST_HOOKS_H
#define VDZ_FRONTEND_HOST_HOOKS_H

#include "machine/exported.h"
#include "render_gl/seams/host_frontend.h"

PSX_BEGIN_DECLS

/* Installs the overlay draw (a null function removes it). Blocks until no draw that could
 * still use the previous function or user pointer is running, except when called from
 * inside an overlay draw on the same thread, which returns at once. Nothing changes when
 * memory runs out. */
PSX_EXPORT void psx_host_overlay_set_draw_cb(PsxHostDrawFn draw, void* user);
/* 1 while an overlay draw is installed. */
PSX_EXPORT int psx_host_overlay_has_draw(void);
/* Runs the overlay draw; nothing for an empty size. */
PSX_EXPORT void psx_host_overlay_draw(int width, int height);

/* The same pair for a plugin's HUD, with the same waiting rule (psx_host_set_hud_draw_cb
 * is declared with the renderer, which removes the HUD draw at shutdown). */
PSX_EXPORT void psx_host_hud_draw(int width, int height);

/* While set (any non-zero value), a UI holds keyboard and mouse: the pads do not follow
 * host input and relative mouse mode stays off. */
PSX_EXPORT void psx_host_set_ui_capture(int captured);
PSX_EXPORT int psx_host_ui_capture_active(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::platform {
struct Event;
}

/* Sees each host event before the host does; a non-zero answer consumes it. Set and called
 * on the emulator thread only. */
typedef int (*PsxHostInputSink)(const psx::platform::Event* event, void* user);

PSX_BEGIN_DECLS
/* Installs (or with a null function removes) the input sink. */
PSX_EXPORT void psx_host_set_input_sink(PsxHostInputSink sink, void* user);
/* 1 when the sink consumed the event; 0 for a null event or without a sink. */
PSX_EXPORT int psx_host_input_sink_dispatch(const psx::platform::Event* event);
PSX_END_DECLS
#endif

#endif
