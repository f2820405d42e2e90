/* The settings menu drawn with Dear ImGui inside a frame the caller has begun: mouse and
 * touch aware (rows select on hover and act on click, ranges get "-" and "+", text items an
 * inline field), while keys and pads keep driving the menu model. */
#ifndef VDZ_FRONTEND_IMGUI_MENU_IMGUI_MENU_RENDERER_H
#define VDZ_FRONTEND_IMGUI_MENU_IMGUI_MENU_RENDERER_H

#include "runtime_ui/runtime_ui.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Draws the open menu, and the toast when one is set; nothing without a current ImGui
 * context. */
PSX_EXPORT void ostrel_runtime_ui_render_imgui(OstrelRuntimeUi* ui);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::imgui_menu {

// The same, with the owner's whole status text: the menu record keeps only the first 47
// characters, so an owner with longer messages hands the full one in. It is shown while
// the record's status is its beginning.
void render_menu(OstrelRuntimeUi* ui, const char* full_status);

// The status line as drawn: the full text while the record holds its beginning, else the
// record's own.
const char* status_line(const OstrelRuntimeUi* ui, const char* full_status);

// The value text a row shows for an item (128 bytes): "(not set)" for an empty text,
// "OPEN" for an action, "Unavailable" when the value cannot be read.
void row_value_text(OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item, char (&out)[128]);

} // namespace psx::imgui_menu
#endif

#endif
