/*
 * Draws the controls for viewing and changing one player's bindings, and starts the input captures
 * that fill them. cfg_card_binds runs each time the card is drawn and picks the PS1 gamepad table,
 * the PS1 keyboard table or the general table. A click sets capture fields in the model, and later
 * draws read those fields back to show which cell is listening. Auto Map and the timed messages
 * live in file-level variables, so there is one walk and one set of messages for all players. The
 * sizing and text helpers outside the namespace take plain values or the model and draw nothing
 * themselves.
 */
#include "launcher_ui/input/binding_editor.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/bindings/binding_capture.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_model.h"
#include "launcher/bindings/pad_assign.h"
#include "launcher/model/player_input.h"
#include "launcher_ui/widgets/file_pick.h"
#include "launcher_ui/input/config_cards.h"
#include "launcher_ui/widgets/launcher_widgets.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "launcher_ui/input/pad_labels.h"
#include "runtime_ui/launcher_theme.h"

namespace {

// Doubles as the index of the next button to capture, so the button being listened for is step -
// 1.
int s_auto_step = -1;
int s_auto_player = -1;
// These three are end times on the now() clock; a message shows while now() is below its value, so
// 0 means nothing to show.
double s_pad_saved_until = 0.0;
double s_keys_saved_until = 0.0;
double s_loaded_until = 0.0;
int s_load_result = 0;

// From this card width on, the profile buttons are pushed to the right edge of the button row.
constexpr float kWide = 620.0f;
// The arrays of 24 in the column helpers and the 48 slots of the duplicate check depend on this
// count.
constexpr int kPsxButtons = 24;

bool is_psx(const LauncherModel* m) { return m && m->profile && m->profile->id && !std::strcmp(m->profile->id, "psx"); }

// Without an ImGui context the time stays 0, so the load functions can still be called; a load
// line then never expires, as 0 stays below its end time of 3.0.
double now() { return ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0; }

// Never returns null, so callers can measure and print the result directly; m itself must not be
// null.
const char* button_label(const LauncherModel* m, int b) {
    if (!m->profile || b < 0 || b >= m->profile->button_count) return "?";
    return m->profile->buttons[b].name ? m->profile->buttons[b].name : "?";
}

// The labels mark an empty slot by null, an empty string or this exact text, and all three must
// count as unbound or empty slots would be reported as duplicates of each other.
bool bound(const char* text) { return text && text[0] && std::strcmp(text, "(unbound)") != 0; }

const char* slot_text(const LauncherModel* m, int b, int slot) { return slot ? m->key_label2[b] : m->key_label[b]; }

// Gives 0 for no pad, which covers a player outside 0 to 7 as well as an index of zero or below.
int player_pad(const LauncherModel* m, int p) { return p >= 0 && p < 8 && m->pad_index[p] > 0 ? m->pad_index[p] : 0; }

// A player without a pad counts as at rest, so nothing waits for a release that cannot come.
bool pad_at_rest(const LauncherModel* m, int p) {
    const int pad = player_pad(m, p);
    return pad == 0 || launcher_input_gamepad_at_rest(pad) != 0;
}

// After a pad capture starts: the click may itself have come from the pad.
void wait_for_rest(LauncherModel* m, int p) {
    // Only ever sets the flag; binding_editor_settle_pad_rest clears it. A capture that did not
    // start leaves it alone.
    if (m->capture_active && player_pad(m, p) && !pad_at_rest(m, p)) m->wait_pad_rest = true;
}

float widest_label(const LauncherModel* m, int count) {
    float w = 0.0f;
    for (int i = 0; i < count; ++i) w = std::max(w, ImGui::CalcTextSize(button_label(m, i)).x);
    return w;
}

// The label in the dim colour, then the cell's controls at column g.
void cell_label(const LauncherTheme* t, const char* label, float g) {
    // Lowers the text to the baseline of the framed buttons that follow on the line.
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_vec4(t->text_dim), "%s", label);
    // The gap is what remains up to g: with g = 90 and a label 50 wide it is 40. A label that
    // nearly fills or passes g still gets 6.
    ImGui::SameLine(0.0f, std::max(g - ImGui::CalcTextSize(label).x, 6.0f));
}

// The PS1 buttons in up to three columns of width h, filled column by column in the bind
// order; each cell is the button's label, then cell(b) at the label column.
template <typename Cell>
void psx_bind_grid(const LauncherModel* m, const LauncherTheme* t, const char* id, float h, Cell&& cell) {
    // This label width must stay equal to the one inside the two psx column width functions, or
    // the cells no longer fit the h they computed.
    const float g = std::max(widest_label(m, kPsxButtons) + 20.0f, 90.0f);
    const int columns = binds_table_columns(ImGui::GetContentRegionAvail().x, 6.0f, h, 3);
    if (!ImGui::BeginTable(id, columns, ImGuiTableFlags_SizingFixedFit)) return;
    for (int c = 0; c < columns; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, h);
    // ImGui takes table cells row by row while the order runs down the columns, so the column
    // lists are built first and then read across.
    int cols[3][24];
    int counts[3] = {};
    for (int c = 0; c < columns; ++c) counts[c] = psx_bind_column(columns, c, cols[c]);
    // The first column is never shorter than the others, so its count is the number of rows.
    for (int r = 0; r < counts[0]; ++r) {
        ImGui::TableNextRow();
        for (int c = 0; c < columns; ++c) {
            ImGui::TableNextColumn();
            if (r >= counts[c]) continue;
            const int b = cols[c][r];
            // Many cells show the same text, such as "(unbound)", and need the button index to get
            // distinct ImGui ids.
            ImGui::PushID(b);
            cell_label(t, button_label(m, b), g);
            cell(b);
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
}

bool accent_button(const LauncherTheme* t, bool accent, const char* text, ImVec2 size) {
    if (accent) ImGui::PushStyleColor(ImGuiCol_Button, theme_vec4(t->accent));
    const bool clicked = ImGui::Button(text, size);
    if (accent) ImGui::PopStyleColor();
    return clicked;
}

void psx_gamepad_table(LauncherModel* m, const LauncherTheme* t, int p, bool wide) {
    ImGui::TextColored(theme_vec4(t->highlight), "GAMEPAD BINDINGS - PLAYER %d", p + 1);
    psx_bind_grid(m, t, "psx_pad_binds", psx_gamepad_column_width(m), [&](int b) {
        char text[64];
        psx_pad_cell_text(m, b, text, sizeof text);
        const bool capturing = m->capture_active && m->capture_pad && !m->capture_assist && m->capture_button == b;
        if (accent_button(t, capturing, text, ImVec2(140.0f, 0.0f))) {
            // Picking a single cell ends a Map All run. The wait flag is cleared before the
            // capture starts because wait_for_rest can only raise it, and an old wait would
            // otherwise carry over.
            m->map_all = false;
            m->wait_pad_rest = false;
            launcher_model_begin_pad_capture(m, b);
            wait_for_rest(m, p);
        }
    });
    if (ImGui::Button("Map All Bindings")) {
        m->wait_pad_rest = false;
        launcher_model_begin_map_all(m);
        wait_for_rest(m, p);
    }
    ImGui::SameLine();
    // The launcher_binds calls number players from 1, the model's arrays from 0, hence the + 1.
    if (ImGui::Button("Reset to Defaults")) launcher_binds_reset_player(m, m->config_player + 1);
    // In a narrow card the SameLine is left out, so the button drops to a line of its own.
    if (wide) ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 120.0f);
    if (ImGui::Button("Save Profile", ImVec2(120.0f, 0.0f))) {
        launcher_binds_save_psx_gamepad(m, p + 1);
        s_pad_saved_until = now() + 2.5;
    }
    char line[160];
    psx_pad_status_line(m, line, sizeof line);
    if (line[0]) ImGui::TextColored(theme_vec4(t->warn), "%s", line);
    if (now() < s_pad_saved_until) ImGui::TextColored(theme_vec4(t->highlight), "%s", "Input Profile Saved!");
}

void psx_key_slot(LauncherModel* m, const LauncherTheme* t, int p, int b, int slot) {
    ImGui::PushID(slot);
    // A button has two slots, so the capture must match the slot as well, or both cells would show
    // the prompt.
    const bool capturing = m->capture_active && !m->capture_pad && !m->capture_assist && m->capture_button == b &&
                           (m->capture_slot_second ? 1 : 0) == slot;
    const char* text = slot_text(m, b, slot);
    const bool is_bound = bound(text);
    // The slot being captured is about to change, so it shows the prompt rather than the duplicate
    // colour.
    const bool duplicate = !capturing && psx_key_slot_duplicate(m, b, slot);
    const ImVec2 size(112.0f, 0.0f);
    bool clicked;
    if (capturing) {
        clicked = accent_button(t, true, "[ press... ]", size);
    } else {
        if (duplicate)
            ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(t->warn));
        else if (!is_bound && slot == 1)
            ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(t->text_dim));
        clicked = ImGui::Button(is_bound ? text : slot == 1 ? "-" : "(unbound)", size);
        // The condition must cover both pushes above; they exclude each other, since a duplicate
        // is always bound, so one pop is enough.
        if (duplicate || (!is_bound && slot == 1)) ImGui::PopStyleColor();
    }
    if (clicked) {
        m->map_all = false;
        launcher_model_begin_capture_slot(m, b, slot);
    }
    // ImGui's button reacts to the left mouse button by default, so a right click reaches only
    // this test. It is ignored during a capture, when mouse buttons can themselves be bound.
    if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right) && !m->capture_active && is_bound)
        launcher_binds_set_button_slot(m, m->config_player + 1, b, slot, 0);
    if (!capturing && ImGui::IsItemHovered()) {
        char tip[512];
        psx_key_slot_tooltip(m, b, slot, tip, sizeof tip);
        ImGui::SetTooltip("%s", tip);
    }
    (void)p;
    ImGui::PopID();
}

void psx_keyboard_table(LauncherModel* m, const LauncherTheme* t, int p, bool wide) {
    ImGui::TextColored(theme_vec4(t->highlight), "KEYBOARD BINDINGS - PLAYER %d", p + 1);
    const char* hint = "(click to rebind, right-click to clear; yellow = bound more than once)";
    const float hint_w = ImGui::CalcTextSize(hint).x;
    ImGui::SameLine(0.0f, ImGui::CalcTextSize("  ").x);
    // The hint stays beside the heading only if it fits with 16 to spare; otherwise NewLine undoes
    // the SameLine and the text wraps below.
    if (ImGui::GetContentRegionAvail().x >= hint_w + 16.0f) {
        ImGui::TextColored(theme_vec4(t->text_dim), "%s", hint);
    } else {
        ImGui::NewLine();
        ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(t->text_dim));
        ImGui::TextWrapped("%s", hint);
        ImGui::PopStyleColor();
    }
    psx_bind_grid(m, t, "psx_key_binds", psx_keyboard_column_width(m), [&](int b) {
        psx_key_slot(m, t, p, b, 0);
        ImGui::SameLine(0.0f, 6.0f);
        psx_key_slot(m, t, p, b, 1);
    });
    if (ImGui::Button("Map All Bindings")) launcher_model_begin_map_all(m);
    ImGui::SameLine();
    if (ImGui::Button("Reset to Defaults")) launcher_binds_reset_player(m, m->config_player + 1);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Leaves room for two buttons of 120 and the spacing between them: with a right edge of 900
    // and a spacing of 8, Load starts at 652 and Save at 780.
    if (wide) ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 240.0f - spacing);
    if (ImGui::Button("Load Profile", ImVec2(120.0f, 0.0f))) {
        const int player = p;
        // The callback copies the model pointer and the player number, so it refers to no local of
        // this draw; the model must still exist when the answer comes.
        ui_pick_file(m, "Load keyboard profile", {"*.ini"}, "Keybinds profile (*.ini)",
                     [m, player](const char* path) { psx_profile_load_answer(m, player, path); });
    }
    if (wide)
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 120.0f);
    else
        ImGui::SameLine();
    if (ImGui::Button("Save Profile", ImVec2(120.0f, 0.0f))) {
        launcher_binds_save_psx_keyboard(m, p + 1);
        s_keys_saved_until = now() + 2.5;
    }
    if (m->capture_active && !m->capture_pad && !m->capture_assist) {
        const int b = m->capture_button;
        ImGui::TextColored(theme_vec4(t->warn), "Map %s to %s (Esc cancels, Backspace unbinds)%s",
                           m->capture_slot_second ? "an alternate key / mouse button" : "a key",
                           b >= 0 && b < kPsxButtons ? button_label(m, b) : "?",
                           m->map_all ? " \xE2\x80\x94 Map All" : "");
    }
    if (now() < s_keys_saved_until) ImGui::TextColored(theme_vec4(t->highlight), "%s", "Input Profile Saved!");
    const char* load = psx_profile_load_line();
    if (load[0]) ImGui::TextColored(theme_vec4(s_load_result ? t->highlight : t->warn), "%s", load);
}

// Other consoles: one table, one or more key slots or a gamepad source per button.
void other_table(LauncherModel* m, const LauncherTheme* t, int p, bool) {
    // With this flag set, codes are read from the settings, one per button; otherwise the label
    // arrays of the model are shown, with a second key slot for gb and gbc.
    const bool settings_binds = m->bindings_in_settings;
    const std::string_view id = m->profile && m->profile->id ? m->profile->id : "";
    const int slots = settings_binds ? 1 : (id == "gb" || id == "gbc") ? 2 : 1;
    launcher_binds_refresh(m);
    const bool pad_binds = m->profile && m->profile->gamepad_bind_order;
    // A gamepad source alone is not enough: a profile without a gamepad bind order keeps its key
    // table unless the bindings live in the settings.
    const bool pad_mode = (pad_binds || settings_binds) && m->settings.input_source[p] == kSourceGamepad;
    ImGui::TextColored(theme_vec4(t->highlight),
                       pad_binds || settings_binds ? "INPUT BINDINGS - PLAYER %d" : "KEYBOARD BINDINGS - PLAYER %d",
                       p + 1);
    // Keeps the index inside the per-button arrays whatever count the model reports; 0 skips the
    // table but still draws the buttons below.
    const int n = std::clamp(launcher_model_active_button_count(m, p), 0, kLauncherMaxButtons);
    const float g = std::max(widest_label(m, n) + 20.0f, 70.0f);
    // The sums follow the cell contents: with g = 70 a single slot needs 246, and two slots of 118
    // with their gap need 328.
    const float h = slots == 1 ? g + 160.0f + 16.0f : g + 118.0f + 6.0f + 118.0f + 16.0f;
    const int columns = binds_table_columns(ImGui::GetContentRegionAvail().x, 0.0f, h, 4);
    const bool capture_here = m->capture_active && !m->capture_assist;
    if (n > 0 && ImGui::BeginTable("binds", columns, ImGuiTableFlags_SizingFixedFit)) {
        for (int b = 0; b < n; ++b) {
            // Moves to a new row by itself after the last column, so buttons run left to right
            // here, unlike in the PS1 grid.
            ImGui::TableNextColumn();
            ImGui::PushID(b);
            cell_label(t, button_label(m, b), g);
            if (slots == 1 && pad_mode) {
                ImGui::PushID("pad");
                char text[96];
                if (settings_binds)
                    settings_pad_label(m->settings.pad_code[p][b], text, sizeof text);
                else
                    std::snprintf(text, sizeof text, "%s", bound(m->pad_label[b]) ? m->pad_label[b] : "(unbound)");
                const bool capturing = capture_here && m->capture_pad && m->capture_button == b;
                if (accent_button(t, capturing, capturing ? "[ press a button... ]" : text, ImVec2(160.0f, 0.0f)))
                    launcher_model_begin_pad_capture(m, b);
                ImGui::PopID();
            } else if (slots == 1) {
                const std::string key =
                    settings_binds ? (m->settings.key_code[p][b] < 1 ? std::string("(unbound)")
                                                                     : scancode_label(m->settings.key_code[p][b]))
                                   : std::string(bound(m->key_label[b]) ? m->key_label[b] : "(unbound)");
                const bool capturing = capture_here && !m->capture_pad && m->capture_button == b;
                if (accent_button(t, capturing, capturing ? "[ press a key... ]" : key.c_str(), ImVec2(160.0f, 0.0f)))
                    launcher_model_begin_capture(m, b);
            } else {
                for (int s = 0; s < slots; ++s) {
                    if (s) ImGui::SameLine(0.0f, 6.0f);
                    ImGui::PushID(s);
                    const char* text = s ? m->key_label2[b] : m->key_label[b];
                    const bool capturing = capture_here && !m->capture_pad && m->capture_button == b &&
                                           (m->capture_slot_second ? 1 : 0) == s;
                    if (accent_button(t, capturing,
                                      capturing     ? "[ press a key... ]"
                                      : bound(text) ? text
                                                    : "(unbound)",
                                      ImVec2(118.0f, 0.0f)))
                        launcher_model_begin_capture_slot(m, b, s);
                    ImGui::PopID();
                }
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // The next step must not start while the pad is still held, or the press that bound one button
    // could be taken for the next one too.
    const bool ready = !pad_mode || !player_pad(m, p) || pad_at_rest(m, p);
    // While the walk runs for another player this one still gets the start button, and pressing it
    // takes the walk over.
    if (s_auto_step < 0 || s_auto_player != p) {
        if (ImGui::Button("Auto Map All")) {
            s_auto_step = 0;
            s_auto_player = p;
        }
    } else {
        // Tested before the next step is started; otherwise an Escape that cancels a capture would
        // just move the walk on.
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
            binding_editor_stop_auto_map();
        } else if (!m->capture_active && ready) {
            // At most one capture starts per draw, once the previous one has ended. With n = 8,
            // step 0 listens for button 0 and becomes 1; after button 7 the step is 8, and the
            // walk stops when that capture ends.
            if (s_auto_step < n) {
                if (pad_mode)
                    launcher_model_begin_pad_capture(m, s_auto_step);
                else
                    launcher_model_begin_capture(m, s_auto_step);
                ++s_auto_step;
            } else {
                binding_editor_stop_auto_map();
            }
        }
        if (ImGui::Button("Cancel Auto Map")) binding_editor_stop_auto_map();
    }
    ImGui::SameLine();
    if (ImGui::Button("Reset to Defaults")) {
        // The two resets count differently: the model call takes the player from 0, the
        // launcher_binds call from 1.
        if (settings_binds)
            launcher_model_reset_player_bindings(m, m->config_player);
        else
            launcher_binds_reset_player(m, m->config_player + 1);
    }
    // The step was already advanced when its capture began, so step 3 names button 2; the max
    // covers the draw before the first capture.
    if (s_auto_step >= 0 && s_auto_player == p) {
        if (!pad_mode || !player_pad(m, p) || m->capture_active || pad_at_rest(m, p))
            ImGui::TextColored(theme_vec4(t->accent), "Auto Map %d/%d - press %s%s", s_auto_step, n,
                               button_label(m, std::max(s_auto_step - 1, 0)), pad_mode ? " on the controller" : "");
        else
            ImGui::TextColored(theme_vec4(t->warn), "%s", "Auto Map - release the controller to continue");
    } else if (m->capture_active) {
        ImGui::TextColored(theme_vec4(t->warn), "%s", "Listening... (Esc cancels, Backspace unbinds)");
    }
}

} // namespace

int binding_editor_auto_map_step() { return s_auto_step; }
int binding_editor_auto_map_player() { return s_auto_player; }
// Ends only the walk; a capture already running stays active and still takes its input.
void binding_editor_stop_auto_map() {
    s_auto_step = -1;
    s_auto_player = -1;
}

// The wait also ends when the capture is over, has become a key capture or has no pad, so the flag
// cannot outlive its reason.
void binding_editor_settle_pad_rest(LauncherModel* m, int pad) {
    if (!m || !m->wait_pad_rest) return;
    if (!m->capture_active || !m->capture_pad || pad == 0 || launcher_input_gamepad_at_rest(pad))
        m->wait_pad_rest = false;
}

int binds_table_columns(float avail, float extra, float h, int max_columns) {
    // Guards the division. max_columns must be at least 1, as std::clamp needs ordered bounds.
    if (h <= 0.0f) return 1;
    // With 732 available, 6 extra and h = 246 this gives 3 columns. The extra lets the last column
    // count although its trailing gap does not fit.
    const int c = static_cast<int>(std::floor((avail + extra) / h));
    return std::clamp(c, 1, max_columns);
}

// Rows are rounded up: 3 columns give 8 rows, so k = 1 takes positions 8 to 15 of the order. A k
// past the last column gives 0; k must not be negative.
int psx_bind_column(int columns, int k, int out[24]) {
    columns = std::clamp(columns, 1, 3);
    const int rows = (kPsxButtons + columns - 1) / columns;
    int n = 0;
    for (int i = k * rows; i < std::min((k + 1) * rows, kPsxButtons); ++i) out[n++] = kPsxGamepadBindOrder[i];
    return n;
}

// Label part, one button of 140 and 16 of spacing: a widest label of 60 gives 90 + 140 + 16 = 246.
float psx_gamepad_column_width(const LauncherModel* m) {
    return std::max(widest_label(m, kPsxButtons) + 20.0f, 90.0f) + 140.0f + 16.0f;
}

// Two key buttons of 112 with the gap of 6 that psx_keyboard_table puts between them; a widest
// label of 60 gives 336.
float psx_keyboard_column_width(const LauncherModel* m) {
    return std::max(widest_label(m, kPsxButtons) + 20.0f, 90.0f) + 112.0f + 6.0f + 112.0f + 16.0f;
}

// Compares the shown texts, not key codes. The count includes the slot itself, so a duplicate
// needs at least 2; the same key in both slots of one button qualifies.
bool psx_key_slot_duplicate(const LauncherModel* m, int button, int slot) {
    if (!m || button < 0 || button >= kPsxButtons) return false;
    const char* text = slot_text(m, button, slot);
    if (!bound(text)) return false;
    int seen = 0;
    for (int b = 0; b < kPsxButtons; ++b)
        for (int s = 0; s < 2; ++s)
            if (!std::strcmp(slot_text(m, b, s), text)) ++seen;
    return seen > 1;
}

// The output is ended even for a null model or a button out of range, so it can be printed in
// every case where size is not 0.
void psx_key_slot_tooltip(const LauncherModel* m, int button, int slot, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (!m || button < 0 || button >= kPsxButtons) return;
    const char* text = slot_text(m, button, slot);
    const char* which = slot ? "Alternate" : "Primary";
    const char* shown = bound(text) ? text : slot ? "-" : "(unbound)";
    if (!psx_key_slot_duplicate(m, button, slot)) {
        std::snprintf(out, size, "%s bind: %s\nClick to rebind (key or mouse button), right-click to clear", which,
                      shown);
        return;
    }
    std::string list;
    for (int b : kPsxGamepadBindOrder) {
        // The button's own entry looks only at its other slot, since the hovered one always
        // matches itself; other buttons match on either slot.
        const bool match = b == button
                               ? !std::strcmp(slot_text(m, b, slot ? 0 : 1), text)
                               : !std::strcmp(slot_text(m, b, 0), text) || !std::strcmp(slot_text(m, b, 1), text);
        if (!match) continue;
        std::string next = list.empty() ? std::string(button_label(m, b)) : list + ", " + button_label(m, b);
        // Stops at the first name that would bring the list to 160 characters, which keeps the
        // click instructions after it inside the caller's 512-byte buffer.
        if (next.size() >= 160) break;
        list = std::move(next);
    }
    std::snprintf(out, size,
                  "%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), right-click to clear", which,
                  shown, list.c_str());
}

// A running pad capture of this button hides its binding, and the release prompt comes before the
// press prompt. A button out of range reads as unbound.
void psx_pad_cell_text(const LauncherModel* m, int button, char* out, size_t size) {
    if (!out || size == 0) return;
    if (m->capture_active && m->capture_pad && !m->capture_assist && m->capture_button == button)
        std::snprintf(out, size, "%s", m->wait_pad_rest ? "[ release button... ]" : "[ press a button... ]");
    else
        std::snprintf(
            out, size, "%s",
            button >= 0 && button < kPsxButtons && bound(m->pad_label[button]) ? m->pad_label[button] : "(unbound)");
}

void psx_pad_status_line(const LauncherModel* m, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (!m->capture_active || !m->capture_pad || m->capture_assist) return;
    const char* tail = m->map_all ? " \xE2\x80\x94 Map All" : "";
    // No button is named yet, because input is not accepted for it until the pad has been let go.
    if (m->wait_pad_rest) {
        std::snprintf(out, size, "Release Button (Esc cancels, Backspace unbinds)%s", tail);
        return;
    }
    const int b = m->capture_button;
    std::snprintf(out, size, "Map an input to %s (Esc cancels, Backspace unbinds)%s",
                  b >= 0 && b < kPsxButtons ? button_label(m, b) : "?", tail);
}

const char* psx_profile_load_line() {
    // The strict comparison keeps the line empty at the start, when both the clock and the end
    // time may be 0.
    if (!(now() < s_loaded_until)) return "";
    return s_load_result ? "Input Profile Loaded!" : "Not a keybinds profile; keys unchanged.";
}

void psx_profile_load_answer(LauncherModel* m, int p, const char* path) {
    // A cancelled or empty choice returns before anything is touched, so the keys and an earlier
    // result line stay as they were.
    if (!m || !path || !*path) return;
    // Kept for later draws, where nonzero selects the success text and colour; a failed load shows
    // its line for the same 3 seconds.
    s_load_result = launcher_binds_load_psx_keyboard(m, p + 1, path);
    s_loaded_until = now() + 3.0;
}

void cfg_card_binds(LauncherModel* m, const LauncherTheme* t, int p) {
    if (!m || !t || m->hide_binds_card) return;
    // Must come before the settings arrays are indexed with p below.
    p = std::clamp(p, 0, 7);
    cfg_card_begin("cfg_binds");
    const bool wide = ImGui::GetContentRegionAvail().x >= kWide;
    if (is_psx(m)) {
        // A PS1 player set to gamepad but with no pad id stored gets the keyboard table.
        if (m->settings.input_source[p] == kSourceGamepad && m->settings.input_guid[p][0])
            psx_gamepad_table(m, t, p, wide);
        else
            psx_keyboard_table(m, t, p, wide);
    } else {
        other_table(m, t, p, wide);
    }
    cfg_card_end();
}
