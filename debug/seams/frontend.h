/* What the debug tools ask of the front end (frontend/ implements them): the present path's
 * screenshot request and its counters, the on-screen text layer's image, synthetic host
 * input pushed into the event queue, the host pause stack, the menu host's state and the
 * save-state menu's state and picture. */
#ifndef VDZ_DEBUG_SEAMS_FRONTEND_H
#define VDZ_DEBUG_SEAMS_FRONTEND_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* 1 when the next presented image will be written to path; 0 headless, under Vulkan or
 * for an empty path. */
PSX_EXPORT int present_shot_request(const char* path);
PSX_EXPORT uint32_t present_shot_seq(void);
PSX_EXPORT int present_shot_ok(void);
/* The text layer's ARGB32 image (row stride = width); 0 when nothing is shown. */
PSX_EXPORT int host_osd_image(const uint32_t** pixels, int* width, int* height);

/* One key (by SDL key name), gamepad button (by SDL button name) or mouse event into the
 * host's event queue, handled at the host frame's next event pass; 1 when queued. The mouse
 * push is a motion to (x, y), then a left click, or with wheel non-zero one wheel event. */
PSX_EXPORT int psx_debug_push_host_key(const char* key_name, int down, uint16_t modifiers);
PSX_EXPORT int psx_debug_push_host_button(const char* button_name, int down);
PSX_EXPORT int psx_debug_push_host_mouse(int wheel, float x, float y);
/* The host pause stack (at most 8): a push answers 1, or 0 when refused. */
PSX_EXPORT int psx_host_pause_push(const char* reason);
PSX_EXPORT void psx_host_pause_pop(void);
PSX_EXPORT int psx_host_pause_depth(void);
/* The in-game menu host's state as bare JSON members; the length written. */
PSX_EXPORT int psx_debug_menu_host_json(char* buffer, size_t size);
/* The save-state menu: open, selected slot, whether an unavailable text is set; and its
 * 640 x 480 ARGB panel while open (else 0). */
PSX_EXPORT void psx_savestate_menu_get_state(int* open, int* selected, int* unavailable);
PSX_EXPORT int psx_savestate_menu_overlay_image(const uint32_t** pixels, int* width, int* height);

PSX_END_DECLS

#endif
