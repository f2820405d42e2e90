/*
 * Draws two text-heavy settings pages, the assist tools and the credits, each inside one card.
 * Edits on the assist page go straight into the model's settings in the frame they are made, and
 * the texts supplied by the game fall back to built-in ones when null or empty.
 */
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

// The text goes through "%s" so that a percent sign in a supplied description or credits is
// printed and not read as a format.
void wrapped(const LauncherRgba& colour, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(colour));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

// Draws nothing but a gap when there are no action names. assist_offered changes only the wording:
// the table, the notes and the reset call are the same for assist controls and host shortcuts.
void bindings(LauncherModel* m, const LauncherTheme* t) {
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    const int count = m->assist_action_names ? m->assist_action_count : 0;
    if (count < 1) return;
    ImGui::TextColored(theme_vec4(t->highlight), "%s", m->assist_offered ? "ASSIST CONTROLS" : "HOST SHORTCUTS");
    ImGui::TextColored(theme_vec4(t->text_dim), "%s",
                       m->assist_offered ? "Global controls; they only operate while Assist Tools is enabled."
                                         : "Press a controller button or chord.");
    draw_assist_bind_table(m, kViewAssistTable);
    draw_assist_bind_notes(m, t);
    if (ImGui::Button(m->assist_offered ? "Reset Assist Controls" : "Reset Host Shortcuts"))
        launcher_model_reset_assist_bindings(m);
    // Both flags are needed, as a capture can be active without being for an assist action.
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
    // Shown only for a real range without a list of steps: limits of 2 and 8 with one step give a
    // slider, while 4 and 4 leave nothing to choose.
    if (m->ff_speed_steps <= 1 && m->ff_speed_min < m->ff_speed_max) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        ImGui::TextColored(theme_vec4(t->highlight), "%s", T("FAST-FORWARD SPEED"));
        ImGui::TextColored(theme_vec4(t->text_dim), "%s",
                           "Target emulation speed while Fast-forward is held or latched.");
        ImGui::SetNextItemWidth(360.0f);
        int speed = m->settings.ff_speed;
        // The setting is written only when the slider reports a change, so merely drawing the page
        // does not alter a stored speed.
        if (ImGui::SliderInt("##assist_fast_forward_speed", &speed, m->ff_speed_min, m->ff_speed_max, "%dx"))
            m->settings.ff_speed = speed;
    }
    // Stays inside the card, so cfg_card_end has to follow whether or not the bindings are drawn.
    if (m->bindings_in_settings) bindings(m, t);
    cfg_card_end();
}

void credits_view_draw(LauncherModel* m, const LauncherTheme* t, float) {
    if (!m || !t) return;
    cfg_card_begin("credits_page");
    eyebrow_tracked(T("CREDITS"));
    // The pointer is tested before its first character, so a null and an empty string both lead to
    // the fallback sentence.
    wrapped(t->text, m->credits && m->credits[0] ? m->credits : "Credits have not been supplied for this title.");
    cfg_card_end();
}
