/* The save-state panel: the save-state menu, the replays list and the runtime settings
 * page drawn into one 640 x 480 ARGB image that every presentation path scales over the
 * window. The setters keep the display state and invalidate the picture; it is drawn again
 * only when asked for after a change. Emulator thread only. */
#pragma once

#include <stdint.h>

#include "runtime_ui/runtime_ui.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* open as a bool, selected held within 0..11. */
PSX_EXPORT void psx_savestate_menu_set_state(int open, int selected);
/* The slot files or names changed (a save, a disc change): the panel reads them again. */
PSX_EXPORT void psx_savestate_menu_note_slots_changed(void);
/* Null is empty. 0 when the first 95 characters equal the stored notice, else the text's
 * length (the stored copy is cut to 95 characters). */
PSX_EXPORT int psx_savestate_menu_set_notice(const char* text);
/* The same, compared whole. */
PSX_EXPORT int psx_savestate_menu_set_unavailable(const char* text);
PSX_EXPORT void psx_savestate_menu_set_replays(int replays);
PSX_EXPORT void psx_savestate_menu_set_runtime_settings(int open, int port2, int available);
/* The settings page's model; null detaches it. */
PSX_EXPORT void psx_savestate_menu_set_runtime_ui(OstrelRuntimeUi* ui);
PSX_EXPORT void psx_savestate_menu_note_runtime_changed(void);
PSX_EXPORT int psx_savestate_menu_needs_present(void);
/* Each pointer may be null; unavailable is 1 when an unavailable text is set. */
PSX_EXPORT void psx_savestate_menu_get_state(int* open, int* selected, int* unavailable);
/* 1 with the panel, 640 and 480 while the menu or the settings page is open; else 0 with
 * null, 0 and 0. Each output pointer may be null. */
PSX_EXPORT int psx_savestate_menu_overlay_image(const uint32_t** pixels, int* width, int* height);

PSX_END_DECLS

#ifdef __cplusplus
#include <string>

namespace psx::frontend {

inline constexpr int kPanelWidth = 640;
inline constexpr int kPanelHeight = 480;
inline constexpr int kSavestateMenuSlots = 12;

// Whether the panel holds the picture of the current state.
bool savestate_panel_valid();
std::string savestate_panel_notice();
std::string savestate_panel_unavailable();
// A replay name as the panel shows it: plain ASCII, the middle dot as "-", any other
// non-ASCII sequence as one "?", more than 36 characters as the first 34 and "..".
std::string savestate_panel_display_name(const char* name);
void savestate_panel_reset(); // tests: closed, empty texts, invalid

} // namespace psx::frontend
#endif
