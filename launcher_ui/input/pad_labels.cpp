/*
 * Turns stored gamepad codes into readable text, finds the connected pad of a player, and draws
 * the fast-forward and shortcut settings. draw_controller_assist_shortcuts draws the speed
 * controls, then the table, then the notes. Each table row takes its text from
 * assist_bind_row_text, which goes through assist_pad_text to settings_pad_label. A click on a
 * cell starts a capture in the model, and the model's capture fields make that cell show its
 * listening text while the capture runs.
 */
#include "launcher_ui/input/pad_labels.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "launcher/bindings/binding_capture.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/player_input.h"
#include "launcher_ui/cards/controller_panel.h"
#include "launcher_ui/widgets/launcher_widgets.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "platform/platform_gamepad.h"
#include "runtime_ui/launcher_theme.h"

namespace pf = psx::platform;

namespace {

bool profile_is_psx(const LauncherModel* m) {
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
}

std::string key_name(int code) {
    if (code < 1) return "(unbound)";
    return scancode_label(code);
}

// Takes the -1 with which ff_speed_store_value rejects a speed as "leave the setting alone".
void set_ff_speed(LauncherModel* m, int value) {
    if (value >= 0) m->settings.ff_speed = value;
}

} // namespace

// Replaces some platform names with PlayStation-style ones, such as "leftshoulder" with "l1";
// other names pass unchanged, and a button the platform cannot name becomes "button".
const char* settings_pad_button_label(int button) {
    const char* name = pf::gamepad_button_name(button);
    if (!name) return "button";
    static const char* const kRenamed[][2] = {
        {"back", "select"}, {"leftstick", "l3"}, {"rightstick", "r3"}, {"leftshoulder", "l1"}, {"rightshoulder", "r1"}};
    for (const auto& r : kRenamed)
        if (std::strcmp(name, r[0]) == 0) return r[1];
    return name;
}

// The code's range tells its kind. 1 to 99 is button code - 1; 100 to 999 is an axis, two codes
// each, with odd meaning plus; from 1000 on, code - 1000 is a bit mask of buttons held together.
// So 105 is axis 2 plus, 104 is axis 2 minus, and 1003 is buttons 0 and 1. Anything below 1 is
// unbound.
void settings_pad_label(int code, char* out, size_t size) {
    if (!out || size == 0) return;
    char label[96] = "(unbound)";
    if (code >= 1 && code <= 99) {
        std::snprintf(label, sizeof label, "%s", settings_pad_button_label(code - 1));
    } else if (code >= 100 && code <= 999) {
        const char* axis = pf::gamepad_axis_name((code - 100) / 2);
        std::snprintf(label, sizeof label, "%s%c", axis ? axis : "axis", (code & 1) ? '+' : '-');
    } else if (code >= 1000) {
        const unsigned bits = static_cast<unsigned>(code - 1000);
        size_t used = 0;
        // A mask of zero, code 1000, skips the loop and leaves used at 0, which reads as unbound.
        for (int b = 0; b < 32 && bits; ++b) {
            if (!(bits & (1u << b))) continue;
            const int n = std::snprintf(label + used, sizeof label - used, "%s%s", used ? " + " : "",
                                        settings_pad_button_label(b));
            // snprintf returns the length it wanted, not what fitted. Adding that would push used
            // past the buffer and make the remaining size wrap around, so a cut label ends the
            // loop.
            if (n < 0 || static_cast<size_t>(n) >= sizeof label - used) {
                used = sizeof label - 1;
                break;
            }
            used += static_cast<size_t>(n);
        }
        if (used == 0) std::snprintf(label, sizeof label, "(unbound)");
    }
    std::snprintf(out, size, "%s", label);
}

void assist_pad_text(const LauncherModel* m, int code, char* out, size_t size) {
    char label[96];
    settings_pad_label(code, label, sizeof label);
    // On the PS1 a single button or axis works with Select held, so the text says so. Chords from
    // 1000 up already name all their buttons, and an unbound code gets no prefix.
    if (profile_is_psx(m) && code >= 1 && code <= 999)
        std::snprintf(out, size, "select + %s", label);
    else
        std::snprintf(out, size, "%s", label);
}

int launcher_ui_connected_pads(const LauncherPadDevice** out) { return controller_panel_host_pads(out); }

const LauncherPadDevice* launcher_ui_player_pad(const LauncherModel* m, int p) {
    if (!m || p < 0 || p > 7) return nullptr;
    const LauncherPadDevice* pads = nullptr;
    const int n = launcher_ui_connected_pads(&pads);
    // 0 means no known instance, which leaves the GUID as the sole means of matching.
    const int instance = m->pad_index[p] > 0 ? m->pad_index[p] : 0;
    const char* guid = m->settings.input_guid[p];
    for (int i = 0; i < n; ++i) {
        if (instance && pads[i].instance_id == instance) return &pads[i];
        // An empty stored GUID must not match. The result points into the pad list and is null
        // when nothing fits, so look it up anew instead of keeping it.
        if (guid[0] && std::strcmp(pads[i].guid, guid) == 0) return &pads[i];
    }
    return nullptr;
}

bool assist_controller_column(const LauncherModel* m) {
    if (!m) return false;
    // Other profiles show the column whether or not a pad is connected; the PS1 needs player 1's
    // gamepad to be present.
    if (!profile_is_psx(m)) return true;
    return m->settings.input_source[0] == kSourceGamepad && launcher_ui_player_pad(m, 0) != nullptr;
}

// Stores a speed as a whole number of steps. With min 10, max 50 and steps 10, 2.34 becomes 23 and
// 7.0 is limited to 50. NaN would pass both comparisons, hence the early -1. Rounding matters
// because 2.3 from a float can come out just below 23.
int ff_speed_store_value(double speed, int min, int max, int steps) {
    if (!std::isfinite(speed) || steps < 1) return -1;
    const double lo = static_cast<double>(min) / steps, hi = static_cast<double>(max) / steps;
    if (speed < lo) speed = lo;
    if (speed > hi) speed = hi;
    return static_cast<int>(std::lround(speed * steps));
}

// With stretch set, the column numbers are relative weights; otherwise they are pixels. A button
// width of -1 fills the cell.
const AssistBindTable kCardAssistTable = {"controller_assist_binds", true, {1.1f, 1.0f, 1.0f}, -1.0f,
                                          "[ key... ]", "[ button... ]"};
const AssistBindTable kViewAssistTable = {"assist_binds", false, {150.0f, 180.0f, 180.0f}, 170.0f,
                                          "[ press a key... ]", "[ press a button... ]"};

AssistBindRowText assist_bind_row_text(const LauncherModel* m, int i, const AssistBindTable& look) {
    AssistBindRowText row;
    // The action count comes from the model, so it is also checked against the size of the key
    // array; a bad index gives a default row.
    if (!m || i < 0 || i >= m->assist_action_count || i >= static_cast<int>(std::size(m->settings.assist_keys)))
        return row;
    const bool listening = m->capture_active && m->capture_assist && m->capture_button == i;
    row.key = listening && !m->capture_pad ? std::string(look.key_listening) : key_name(m->settings.assist_keys[i]);
    // Room for the longest case: 95 characters of label, 9 of "select + " and the terminator make
    // 105.
    char pad[112];
    if (listening && m->capture_pad)
        std::snprintf(pad, sizeof pad, "%s", look.pad_listening);
    else
        assist_pad_text(m, m->settings.assist_pads[i], pad, sizeof pad);
    row.pad = pad;
    return row;
}

void draw_assist_bind_table(LauncherModel* m, const AssistBindTable& look) {
    const bool column = assist_controller_column(m);
    const int count = m->assist_action_names ? m->assist_action_count : 0;
    const ImGuiTableFlags flags =
        look.stretch ? ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg : ImGuiTableFlags_SizingFixedFit;
    // EndTable may only follow a BeginTable that returned true, so this path leaves without it.
    if (count < 1 || !ImGui::BeginTable(look.id, column ? 3 : 2, flags)) return;
    const ImGuiTableColumnFlags sizing =
        look.stretch ? ImGuiTableColumnFlags_WidthStretch : ImGuiTableColumnFlags_WidthFixed;
    ImGui::TableSetupColumn("Action", sizing, look.column[0]);
    ImGui::TableSetupColumn("Keyboard", sizing, look.column[1]);
    if (column) ImGui::TableSetupColumn("Controller", sizing, look.column[2]);
    ImGui::TableHeadersRow();
    for (int i = 0; i < count; ++i) {
        const AssistBindRowText row = assist_bind_row_text(m, i, look);
        ImGui::PushID(i);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(m->assist_action_names[i] ? m->assist_action_names[i] : "");
        ImGui::TableNextColumn();
        // Both cells of a row can read "(unbound)"; the "key" and "pad" IDs keep their buttons
        // distinct.
        ImGui::PushID("key");
        if (ImGui::Button(row.key.c_str(), ImVec2(look.button, 0.0f))) launcher_model_begin_assist_capture(m, i, false);
        ImGui::PopID();
        if (column) {
            ImGui::TableNextColumn();
            ImGui::PushID("pad");
            if (ImGui::Button(row.pad.c_str(), ImVec2(look.button, 0.0f))) launcher_model_begin_assist_capture(m, i, true);
            ImGui::PopID();
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
}

void draw_assist_bind_notes(const LauncherModel* m, const LauncherTheme* t) {
    const ImVec4 dim = theme_vec4(t->text_dim);
    const int count = m->assist_action_names ? m->assist_action_count : 0;
    if (assist_controller_column(m)) {
        bool single = false;
        for (int i = 0; i < count; ++i)
            if (m->settings.assist_pads[i] >= 1 && m->settings.assist_pads[i] <= 999) single = true;
        if (profile_is_psx(m) && single)
            ImGui::TextColored(dim, "%s",
                               "Single-button shortcuts fire with Select held; capture two buttons "
                               "together for a chord without Select.");
    } else {
        // Reached just for the PS1 profile, since assist_controller_column is true for the others.
        ImGui::TextColored(dim, "%s",
                           m->settings.input_source[0] == kSourceGamepad
                               ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                               : "Controller shortcuts hidden: set Player 1's input source to a gamepad.");
    }
}

void draw_controller_assist_shortcuts(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    const ImVec4 dim = theme_vec4(t->text_dim);
    ImGui::TextColored(theme_vec4(t->highlight), "%s", m->assist_offered ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS");
    ImGui::SameLine();
    ImGui::TextColored(dim, "%s", m->assist_offered ? "(global; requires Assist Tools)" : "(keyboard and controller)");

    const int steps = m->ff_speed_steps;
    // With fewer than two steps per 1.0x the whole fast-forward section is left out.
    if (steps >= 2) {
        ImGui::Separator();
        ImGui::TextUnformatted("FAST FORWARD");
        // The setting counts steps, so 25 with 10 steps is shown as 2.5x.
        float v = static_cast<float>(m->settings.ff_speed) / static_cast<float>(steps);
        const float lo = static_cast<float>(m->ff_speed_min) / static_cast<float>(steps);
        const float hi = static_cast<float>(m->ff_speed_max) / static_cast<float>(steps);
        ImGui::SetNextItemWidth(220.0f);
        bool changed = ImGui::SliderFloat("##ff_slider", &v, lo, hi, "%.1fx");
        item_tooltip(
            "Set fast-forward speed in 0.1 steps. Music and sound also speed up. Normal play remains at the "
            "original speed.");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(120.0f);
        // Slider and field edit the same v. The |= still draws the field when the slider has
        // changed, where || would skip it for that frame.
        changed |= ImGui::InputFloat("Speed", &v, 0.1f, 1.0f, "%.1f");
        item_tooltip("Enter a target speed from 1.0x to 5.0x. Actual speed depends on your PC.");
        // The field has no limits of its own, so a typed value is brought into range here.
        if (changed) set_ff_speed(m, ff_speed_store_value(v, m->ff_speed_min, m->ff_speed_max, steps));
        for (int x = 2; x <= 5; ++x) {
            if (x > 2) ImGui::SameLine();
            char label[8];
            std::snprintf(label, sizeof label, "%dx", x);
            // Same unit as above: the 3x preset with 10 steps stores 30.
            if (ImGui::Button(label)) m->settings.ff_speed = x * steps;
            item_tooltip("Select this fast-forward speed preset.");
        }
        int mode = m->settings.ff_toggle_mode ? 1 : 0;
        const char* const kModes[] = {"Hold", "Toggle"};
        if (ImGui::Combo("Shortcut mode", &mode, kModes, 2)) m->settings.ff_toggle_mode = mode;
        item_tooltip("Hold: fast-forward while pressed. Toggle: press once to start and again to stop.");
        ImGui::TextWrapped("%s",
                           "Target speed: 1.0x to 5.0x in 0.1 steps. Actual speed depends on hardware. "
                           "Fast-forward Toggle always switches on/off independently.");
    }

    draw_assist_bind_table(m, kCardAssistTable);
    draw_assist_bind_notes(m, t);
    // One hint serves both columns, as a key and a pad capture set the same two flags.
    if (m->capture_active && m->capture_assist)
        ImGui::TextColored(theme_vec4(t->warn), "%s", "Listening... (Esc cancels, Backspace unbinds)");
}
