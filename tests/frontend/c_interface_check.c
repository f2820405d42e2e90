/* The runtime-UI headers are a C interface: this file only has to compile as C. */
#include "runtime_ui/flash_guard.h"
#include "runtime_ui/frame_blend.h"
#include "runtime_ui/launcher_theme.h"
#include "runtime_ui/runtime_ui.h"
#include "runtime_ui/software_render.h"
#include "runtime_ui/standard_menu.h"
#include "launcher/launcher_c_api.h" /* its size and offset checks hold in C as well */

size_t c_interface_theme_size(void) {
    LauncherTheme theme = launcher_theme_by_name("psx");
    (void)theme;
    return sizeof(LauncherTheme);
}

int c_interface_null_menu_answers(void) {
    OstrelRuntimeUiRow row;
    return ostrel_runtime_ui_is_open(0) + ostrel_runtime_ui_view_row(0, 0, &row) +
           ostrel_runtime_ui_handle_input(0, OSTREL_RUNTIME_UI_INPUT_MENU, 1, 0) + (ostrel_runtime_ui_create(0) != 0) +
           (ostrel_runtime_ui_create_standard(0) != 0);
}

/* The host hooks, the menu registration, the quoting and the relaunch are exported C too. */
#include "frontend/session/cmdline_quote.h"
#include "frontend/host_hooks.h"
#include "frontend/menus/menu_registration.h"
#include "frontend/session/relaunch.h"

int c_interface_host_hooks_idle(void) {
    return psx_host_overlay_has_draw() + psx_host_ui_capture_active() + (psx_menu_provider() != 0) +
           (int)psx_win_cmdline_quote("", 0, 0);
}
