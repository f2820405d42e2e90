/* The ImGui renderer's and the PS1 provider's exported entries are C: this only has to
 * compile as C. */
#include "frontend/imgui_menu/imgui_menu_renderer.h"
#include "frontend/imgui_menu/ps1_menu_provider.h"

unsigned c_interface_psx_provider_version(void) {
    ostrel_runtime_ui_render_imgui(0);
    return ostrel_ui_psx_menu_provider()->version;
}
