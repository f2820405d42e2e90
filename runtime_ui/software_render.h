/* Software renderer of the settings menu, its status line and its toast into a 32-bit ARGB
 * buffer (0xAARRGGBB, rows `pitch` bytes apart), for presentation paths without ImGui. */
#ifndef VDZ_FRONTEND_RUNTIME_UI_SOFTWARE_RENDER_H
#define VDZ_FRONTEND_RUNTIME_UI_SOFTWARE_RENDER_H

#include <stdint.h>

#include "runtime_ui/runtime_ui.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Draws nothing unless the menu and buffer are given, width and height are at least 1 and
 * pitch is at least 4 x width (and a whole number of pixels). Counts the status line down by
 * one frame per call while the menu is open. */
PSX_EXPORT void ostrel_runtime_ui_render_argb8888(OstrelRuntimeUi* ui, uint32_t* pixels, int width, int height,
                                                  int pitch);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::runtime_ui {
/* The toast alone, at the given scale (the menu renderer calls it over or without the menu). */
void render_toast_argb(const OstrelRuntimeUi* ui, uint32_t* pixels, int width, int height, int pitch, int scale);
} // namespace psx::runtime_ui
#endif

#endif
