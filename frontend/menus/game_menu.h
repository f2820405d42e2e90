/* The host's own game menu ("Game menu"): a disc selector, an insert action and a resume
 * action, for runs without an in-game menu provider. Drawn by the software menu renderer
 * into a 640 x 480 panel. Emulator thread only. */
#pragma once

#include <stdint.h>

#include "runtime_ui/runtime_ui.h"
#include "machine/exported.h"
#include "render_gl/seams/host_frontend.h"

PSX_BEGIN_DECLS

/* (Re)creates the model for the roster in the drive; the selected disc starts at 0. */
PSX_EXPORT OstrelRuntimeUi* psx_runtime_menu_init(void);
/* 1 when it opened; refused without a model, with the fallback off or during netplay. */
PSX_EXPORT int psx_runtime_menu_open(void);
PSX_EXPORT void psx_runtime_menu_close(void);
PSX_EXPORT int psx_runtime_menu_is_open(void);
/* Inputs 0..6 of OstrelRuntimeUiInput, pressed; others are ignored (0). */
PSX_EXPORT int psx_runtime_menu_input(int input, int repeat);
PSX_EXPORT int psx_runtime_menu_select_disc(int disc);
PSX_EXPORT int psx_runtime_menu_selected_disc(void);
/* 1 when the selected disc went in and the menu closed. */
PSX_EXPORT int psx_runtime_menu_insert(void);
PSX_EXPORT OstrelRuntimeUi* psx_runtime_menu_model(void);
PSX_EXPORT void psx_runtime_menu_set_fallback_enabled(int enabled);
/* The game menu's panel while it is open (1), else 0 with the outputs untouched. */
PSX_EXPORT int psx_runtime_menu_overlay_image(const uint32_t** pixels, int* width, int* height);
/* The panel every presentation path draws over the window: the game menu when it is open,
 * else the save-state panel. */
PSX_EXPORT int psx_host_menu_overlay_image(const uint32_t** pixels, int* width, int* height);
/* 1 while either panel is open. */
PSX_EXPORT int psx_host_menu_needs_present(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::frontend {

using ::psx_runtime_menu_init;
using ::psx_runtime_menu_is_open;
using ::psx_runtime_menu_open;

// The menu's subtitle and its full status text (the model's own line is shorter).
const char* psx_runtime_menu_subtitle();
const char* psx_runtime_menu_status();

void game_menu_reset(); // tests: the model goes, the fallback is on again

} // namespace psx::frontend
#endif
