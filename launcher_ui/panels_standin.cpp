// Panel bodies before their screens are written: a bordered card
// named after the panel with its caption, so the dashboard's layouts can be seen and measured.
#include <imgui.h>

#include "launcher/launcher_i18n.h"
#include "launcher_ui/dashboard_view.h"
#include "launcher_ui/launcher_widgets.h"
#include "launcher_ui/panel_registry.h"

namespace {

constexpr float kStandinHeight = 140.0f;

void standin_card(const char* id, const char* caption, float width, float height) {
    ImGui::BeginChild(id, ImVec2(width, height), true, ImGuiWindowFlags_NoScrollbar);
    eyebrow_tracked(launcher_i18n_text(caption));
    ImGui::EndChild();
}

void standin_panel(const char* id, const char* caption) { standin_card(id, caption, 0.0f, kStandinHeight); }

} // namespace

void panel_save_draw(LauncherModel*, const LauncherTheme*) {
    standin_card("save", "MEMORY CARDS", 0.0f, g_dash_save_compact ? 0.0f : kStandinHeight);
}

// The PS1 settings page's General (0) and Display (1) tabs.
void draw_psx_settings_page(LauncherModel*, const LauncherTheme*, int page) {
    standin_panel(page == 0 ? "psx_general" : "psx_display", page == 0 ? "GENERAL" : "DISPLAY");
}
