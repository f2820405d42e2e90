#include "launcher_ui/screens/assist_views.h"

#include <imgui.h>

#include <cstdio>
#include <string>

#include "launcher/bindings/binding_capture.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/player_input.h"
#include "launcher_ui/input/config_cards.h"
#include "launcher_ui/widgets/launcher_widgets.h"
#include "launcher_ui/input/pad_labels.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "runtime_ui/launcher_theme.h"

namespace {

const char* T(const char* s) { return launcher_i18n_text(s); }

void wrapped(const LauncherRgba& colour, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(colour));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

void bindings(LauncherModel* m, const LauncherTheme* t) {
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    const int count = m->assist_action_names ? m->assist_action_count : 0;
    if (count < 1) return;
    ImGui::TextColored(theme_vec4(t->highlight), "%s", m->assist_offered ? "ASSIST CONTROLS" : "HOST SHORTCUTS");
    ImGui::TextColored(theme_vec4(t->text_dim), "%s",
                       m->assist_offered ? "Global controls; they only operate while Assist Tools is enabled."
                                         : "Press a controller button or chord.");
    const bool column = assist_controller_column(m);
    if (ImGui::BeginTable("assist_binds", column ? 3 : 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthFixed, 150.0f);
        ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthFixed, 180.0f);
        if (column) ImGui::TableSetupColumn("Controller", ImGuiTableColumnFlags_WidthFixed, 180.0f);
        ImGui::TableHeadersRow();
        for (int i = 0; i < count; ++i) {
            ImGui::PushID(i);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(m->assist_action_names[i] ? m->assist_action_names[i] : "");
            const bool listening = m->capture_active && m->capture_assist && m->capture_button == i;
            ImGui::TableNextColumn();
            ImGui::PushID("key");
            const int key = m->settings.assist_keys[i];
            const std::string text = listening && !m->capture_pad ? std::string("[ press a key... ]")
                                     : key <= 0                   ? std::string("(unbound)")
                                                                  : scancode_label(key);
            if (ImGui::Button(text.c_str(), ImVec2(170.0f, 0.0f))) launcher_model_begin_assist_capture(m, i, false);
            ImGui::PopID();
            if (column) {
                ImGui::TableNextColumn();
                ImGui::PushID("pad");
                char pad[112];
                if (listening && m->capture_pad)
                    std::snprintf(pad, sizeof pad, "[ press a button... ]");
                else
                    assist_pad_text(m, m->settings.assist_pads[i], pad, sizeof pad);
                if (ImGui::Button(pad, ImVec2(170.0f, 0.0f))) launcher_model_begin_assist_capture(m, i, true);
                ImGui::PopID();
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    const bool psx = m->profile && m->profile->id && std::string(m->profile->id) == "psx";
    if (column) {
        bool single = false;
        for (int i = 0; i < count; ++i)
            if (m->settings.assist_pads[i] >= 1 && m->settings.assist_pads[i] <= 999) single = true;
        if (psx && single)
            ImGui::TextColored(theme_vec4(t->text_dim), "%s",
                               "Single-button shortcuts fire with Select held; capture two buttons together for a "
                               "chord without Select.");
    } else {
        ImGui::TextColored(theme_vec4(t->text_dim), "%s",
                           m->settings.input_source[0] == kSourceGamepad
                               ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                               : "Controller shortcuts hidden: set Player 1's input source to a gamepad.");
    }
    if (ImGui::Button(m->assist_offered ? "Reset Assist Controls" : "Reset Host Shortcuts"))
        launcher_model_reset_assist_bindings(m);
    if (m->capture_active && m->capture_assist)
        ImGui::TextColored(theme_vec4(t->warn), "%s", "Listening... (Esc cancels, Backspace unbinds)");
}

} // namespace

void assist_tools_view_draw(LauncherModel* m, const LauncherTheme* t, float) {
    if (!m || !t) return;
    cfg_card_begin("assist_tools_page");
    eyebrow_tracked(T("ASSIST TOOLS / CHEATS"));
    bool on = m->settings.assist_enabled != 0;
    if (ImGui::Checkbox(T("Enable Assist Tools / Cheats"), &on)) m->settings.assist_enabled = on ? 1 : 0;
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    wrapped(t->text_dim, m->assist_description && m->assist_description[0]
                             ? m->assist_description
                             : "This optional host mode enables game-specific convenience features. The game window "
                               "should disclose when it is active.");
    if (m->ff_speed_steps <= 1 && m->ff_speed_min < m->ff_speed_max) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        ImGui::TextColored(theme_vec4(t->highlight), "%s", T("FAST-FORWARD SPEED"));
        ImGui::TextColored(theme_vec4(t->text_dim), "%s",
                           "Target emulation speed while Fast-forward is held or latched.");
        ImGui::SetNextItemWidth(360.0f);
        int speed = m->settings.ff_speed;
        if (ImGui::SliderInt("##assist_fast_forward_speed", &speed, m->ff_speed_min, m->ff_speed_max, "%dx"))
            m->settings.ff_speed = speed;
    }
    if (m->bindings_in_settings) bindings(m, t);
    cfg_card_end();
}

void credits_view_draw(LauncherModel* m, const LauncherTheme* t, float) {
    if (!m || !t) return;
    cfg_card_begin("credits_page");
    eyebrow_tracked(T("CREDITS"));
    wrapped(t->text, m->credits && m->credits[0] ? m->credits : "Credits have not been supplied for this title.");
    cfg_card_end();
}
