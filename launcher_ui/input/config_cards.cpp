/*
 * Draws the cards of the controller view in ImGui's immediate mode: each card reads the
 * LauncherModel, lets a widget edit a local copy of a setting, and hands changes back through
 * launcher_model_ or launcher_binds_ calls. Cards are framed by cfg_card_begin and cfg_card_end,
 * which must be paired because they share a stack and a table of measured heights. What outlives a
 * frame here is that table, the rename pop-ups' state and the deadline of the N64 save notice.
 * Rules such as which options to show or how far the motion meter swings sit in small functions
 * that draw nothing, and the cards call them.
 */
#include "launcher_ui/input/config_cards.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <imgui_internal.h>

#include "launcher/bindings/binding_capture.h"
#include "launcher/bindings/bind_stores.h"
#include "launcher/bindings/console_binds.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_model.h"
#include "launcher/bindings/pad_assign.h"
#include "launcher/model/player_input.h"
#include "launcher_ui/cards/accessory_panels.h"
#include "launcher_ui/cards/controller_panel.h"
#include "launcher_ui/widgets/launcher_widgets.h"
#include "launcher_ui/mods/mod_option_widgets.h"
#include "launcher_ui/input/pad_labels.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "runtime_ui/launcher_theme.h"

namespace {

const char* T(const char* s) { return launcher_i18n_text(s); }

// Any missing link in the chain gives a string that equals none of the compared ids, so the
// profile-specific widgets simply stay away.
std::string profile_id(const LauncherModel* m) { return m && m->profile && m->profile->id ? m->profile->id : ""; }

// The rename pop-ups' state, one per profile kind.
struct Rename {
    // A request that outlives the click: a Rename button sets it, and rename_popup opens the
    // window from it and clears it on closing.
    bool open = false;
    // Holds 63 characters and the terminator; a longer pad name is cut when the button copies it
    // in.
    char text[64] = {};
};
Rename s_rename_snes, s_rename_n64, s_rename_psx;
// ImGui time, in seconds, up to which the "Input Profile Saved!" line is drawn.
double s_n64_saved_until = 0.0;

// The position is the action number passed to launcher_model_begin_camera_capture and used to
// index camera_label, so reordering the names would attach them to other bindings.
const char* const kActionLabels[12] = {"Look up",         "Look down",      "Look left",  "Look right",
                                       "Roll left",       "Roll right",     "Zoom in",    "Zoom out",
                                       "Sprites smaller", "Sprites larger", "Reset view", "Toggle Voxel 3D"};
// Runs parallel to kActionLabels and is display text only; "-" stands for an action without a
// gamepad default.
const char* const kPadDefaults[12] = {"Right stick up",
                                      "Right stick down",
                                      "Right stick left",
                                      "Right stick right",
                                      "-",
                                      "-",
                                      "-",
                                      "-",
                                      "-",
                                      "-",
                                      "-",
                                      "-"};

// Only hay is lowered, so needle must already be lower case: "JogCon" is found by "jogcon" but not
// by "JogCon". The cast to unsigned char is needed because tolower is undefined for negative char
// values.
bool contains_nocase(const char* hay, const char* needle) {
    std::string h = hay ? hay : "";
    for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return h.find(needle) != std::string::npos;
}

// Concerns the item submitted last, so it has to follow its widget directly. Without the flag
// ImGui reports a disabled item as not hovered and the explanation would never show.
void hover_disabled(const char* text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// Has to run every frame, since a modal lives only as long as it is submitted. The title is also
// the pop-up's ImGui ID, which is why opening and drawing both use it here; translated affects
// just the Cancel button, as callers pass the other texts ready to show.
void rename_popup(LauncherModel* m, int p, Rename& r, const char* title, const char* prompt, const char* field,
                  bool translated) {
    // Opens once per request; while the pop-up is up, the second test keeps OpenPopup from being
    // repeated.
    if (r.open && !ImGui::IsPopupOpen(title)) {
        ImGui::OpenPopup(title);
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        // The pivot of one half puts the window's middle on the viewport's centre, and the
        // Appearing condition leaves it where the user drags it afterwards.
        ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    }
    bool keep = true;
    if (!ImGui::BeginPopupModal(title, &keep, ImGuiWindowFlags_AlwaysAutoResize)) {
        // The title bar's close button makes BeginPopupModal return false with keep cleared. If
        // open stayed set, the next frame would open the pop-up again. EndPopup must not be called
        // on this path.
        if (r.open && !keep) r.open = false;
        return;
    }
    ImGui::TextUnformatted(prompt);
    ImGui::SetNextItemWidth(320.0f);
    // With this flag the field returns true on Enter instead of on each edit, so typing alone
    // commits nothing.
    const bool enter = ImGui::InputText(field, r.text, sizeof r.text, ImGuiInputTextFlags_EnterReturnsTrue);
    bool close = false;
    if (ImGui::Button(translated ? T("Cancel") : "Cancel", ImVec2(120.0f, 0.0f))) close = true;
    ImGui::SameLine();
    ImGui::BeginDisabled(r.text[0] == '\0');
    const bool ok = ImGui::Button("OK", ImVec2(120.0f, 0.0f));
    ImGui::EndDisabled();
    // Enter bypasses the disabled OK button, but cfg_rename_commit refuses an empty text, and the
    // pop-up then stays open for another try.
    if ((enter || ok) && cfg_rename_commit(m, p, r.text)) close = true;
    if (close || !keep) {
        // Both must go together: closing just the ImGui pop-up would let the request flag reopen
        // it.
        r.open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// The 150 keeps room for the PS1 pad buttons beside the combo.
float source_combo_width(const LauncherTheme* t) {
    // Measured from the cursor, so it must be called where the combo will start. With a right edge
    // of 800, a gap of 12 and the cursor at 120, the width is 800 - 150 - 12 - 120 = 518; a narrow
    // window gets 120 at the least.
    const float w = ImGui::GetWindowContentRegionMax().x - 150.0f - t->space_m - ImGui::GetCursorPosX();
    return std::max(w, 120.0f);
}

// Looks through the mod provider's features for the PS1 runtime's general settings and draws those
// of its options that cfg_source_option_shown admits for this player. Without a provider, or with
// one of the three callbacks missing, it draws nothing.
void controller_options(LauncherModel* m, int p) {
    const OstrelLauncherCModProvider* prov = m->mod_provider;
    if (!prov || !prov->feature_count || !prov->feature_get || !prov->feature_option_get) return;
    const int n = prov->feature_count(prov->context);
    OstrelLauncherCModFeature f{};
    for (int i = 0; i < n; ++i) {
        // f is reused for all indices, so after a failed call its contents may not be read.
        if (!prov->feature_get(prov->context, i, &f)) continue;
        if (std::strcmp(f.package_id, "psx.runtime.settings") != 0 || std::strcmp(f.id, "general") != 0) continue;
        ImGui::PushID(f.package_id);
        ImGui::PushID(f.id);
        // The options stay visible but cannot be edited while the model does not allow mods to be
        // opened.
        ImGui::BeginDisabled(!launcher_model_can_open_mods(m));
        for (int k = 0; k < f.option_count; ++k) {
            OstrelLauncherCModOption o{};
            if (!prov->feature_option_get(prov->context, f.package_id, f.id, k, &o)) continue;
            if (!cfg_source_option_shown(m, p, o.id)) continue;
            draw_mod_feature_option(m, &f, &o);
        }
        ImGui::EndDisabled();
        ImGui::PopID();
        ImGui::PopID();
        // The first match ends the search; the ID and disabled scopes are already unwound at this
        // point.
        return;
    }
}

// Keyed by the ID the card's name has in its parent window, so equal names under different parents
// keep separate heights.
std::unordered_map<ImGuiID, float> s_card_heights;
// Cards begun and not yet ended, innermost last, which lets cfg_card_end find the right key even
// for nested cards.
std::vector<ImGuiID> s_card_stack;

} // namespace

void cfg_card_begin(const char* id) {
    // Taken before BeginChild, because inside the child the same name would hash to a different
    // ID.
    const ImGuiID key = ImGui::GetID(id);
    const auto it = s_card_heights.find(key);
    s_card_stack.push_back(key);
    // A card with no measured height yet starts at 60 and gets its real size one frame later. The
    // result of BeginChild is ignored: EndChild is due either way.
    ImGui::BeginChild(id, ImVec2(0.0f, it != s_card_heights.end() && it->second > 0.0f ? it->second : 60.0f), true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
}

void cfg_card_end() {
    // Has to happen before EndChild, while the card is still the current window. The lowest drawn
    // point relative to the window top, with scrolling undone and the bottom padding added, is the
    // height: a top of 100, a lowest point of 340 and padding of 8 give 248.
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (!s_card_stack.empty()) {
        s_card_heights[s_card_stack.back()] = w->DC.CursorMaxPos.y - w->Pos.y + w->Scroll.y + w->WindowPadding.y;
        s_card_stack.pop_back();
    }
    ImGui::EndChild();
}

// The range test precedes the indexing, so an unknown player just yields false. The SNES and N64
// Save buttons depend on this as well.
bool cfg_source_pad_buttons_enabled(const LauncherModel* m, int p) {
    return m && p >= 0 && p < 8 && m->settings.input_source[p] == kSourceGamepad && m->settings.input_guid[p][0];
}

// A stored 70 gets a range up to 100, so the slider can show it; once the stored value is 50 or
// less, the slider reaches no further than 50.
int cfg_deadzone_slider_max(int deadzone) { return deadzone > 50 ? 100 : 50; }

bool cfg_source_option_shown(const LauncherModel* m, int p, const char* id) {
    // The 11 is the length of "controller.", so options outside that group are refused before the
    // source is looked at.
    if (!m || !id || p < 0 || p > 7 || std::strncmp(id, "controller.", 11) != 0) return false;
    // Mouse options appear just for a player whose source is the PS1 mouse.
    if (std::strncmp(id, "controller.mouse_", 17) == 0) return m->settings.input_source[p] == kSourcePs1Mouse;
    // This one needs a gamepad whose name contains "jogcon" in any case; the remaining
    // "controller." options are shown whatever the source.
    if (std::strcmp(id, "controller.experimental_jogcon_force_feedback_invert") == 0)
        return m->settings.input_source[p] == kSourceGamepad && contains_nocase(m->pad_name[p], "jogcon");
    return true;
}

bool cfg_rename_commit(LauncherModel* m, int p, const char* text) {
    // The false for an empty text is what keeps the rename pop-up open.
    if (!m || !text || !*text) return false;
    const std::string id = profile_id(m);
    if (id == "snes")
        launcher_binds_rename_snes_gamepad(m, p + 1, text);
    else if (id == "n64")
        launcher_binds_rename_n64_gamepad(m, p + 1, text);
    else if (id == "psx")
        launcher_binds_rename_psx_gamepad(m, p + 1, text);
    else
        return false;
    // Means that the profile was known and the rename was passed on; the call's outcome is not
    // examined. The stores take p + 1, so player index 0 goes out as 1.
    return true;
}

// The sign is reversed and the result limited to 1536 either way: 2 rad/s at sensitivity 1.5 gives
// -384, and at sensitivity 1 the limit is reached at 12 rad/s.
float cfg_motion_output(float rate, float sensitivity) {
    // Adding zero turns a negative zero (no rate) into zero, so the line never reads "-0".
    return std::clamp(rate * -128.0f * sensitivity, -1536.0f, 1536.0f) + 0.0f;
}

// A rate of 2 at sensitivity 1 reads "Output -256 / 1536   Sensor +2.00 rad/s"; the plus flag also
// marks zero, as "+0". Text beyond size is cut off.
void cfg_motion_line(float rate, float sensitivity, char* out, size_t size) {
    std::snprintf(out, size, "Output %+.0f / 1536   Sensor %+.2f rad/s", cfg_motion_output(rate, sensitivity), rate);
}

// Both out parameters may be null. Without a valid gyro the rate is set to 0, which rests the
// meter at its centre. With one, the returned text is the pad entry's own name and not a copy, so
// use it at once.
const char* cfg_motion_caption(const LauncherModel* m, float* rate_out, bool* gyro_out) {
    const LauncherPadDevice* pad =
        m && m->settings.input_source[0] == kSourceGamepad ? launcher_ui_player_pad(m, 0) : nullptr;
    const bool gyro = pad && pad->gyro_valid;
    if (rate_out) *rate_out = gyro ? pad->gyro_z : 0.0f;
    if (gyro_out) *gyro_out = gyro;
    if (!pad) return "No gyro controller detected";
    return gyro ? pad->name : "Selected controller has no gyro sensor";
}

bool cfg_camera_feature(const LauncherModel* m) {
    const OstrelLauncherCModProvider* prov = m ? m->mod_provider : nullptr;
    if (!prov || !prov->feature_count || !prov->feature_get) return false;
    const int n = prov->feature_count(prov->context);
    OstrelLauncherCModFeature f{};
    for (int i = 0; i < n; ++i)
        if (prov->feature_get(prov->context, i, &f) && f.enabled && f.camera_controls) return true;
    return false;
}

void cfg_card_source(LauncherModel* m, const LauncherTheme* t, int p) {
    if (!m || !t) return;
    // Unlike the mouse and motion cards, which draw nothing for a player they do not serve, this
    // one falls back to the nearest valid player.
    p = std::clamp(p, 0, 7);
    const std::string id = profile_id(m);
    // True when a mouse pair is set up and p is the seat of its pad. The heading then names player
    // 1 together with the port, so p = 1 reads "PLAYER 1 - PORT 2", and the combo offers the list
    // for a paired pad.
    const bool pair_seat = launcher_model_mouse_pair_port(m) != 0 && launcher_model_mouse_pair_pad_seat(m) == p;
    cfg_card_begin("cfg_src");
    if (pair_seat)
        ImGui::TextColored(theme_vec4(t->highlight), "%s 1 - %s %d", T("CONTROLLER - PLAYER"), T("PORT"), p + 1);
    else
        ImGui::TextColored(theme_vec4(t->highlight), "%s %d", T("CONTROLLER - PLAYER"), p + 1);
    ImGui::Spacing();
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_vec4(t->text_dim), "%s", T("Input source"));
    ImGui::SameLine();
    // Position and width are kept so that the deadzone slider further down lines up with the
    // combo.
    const float combo_x = ImGui::GetCursorPosX();
    const float combo_w = source_combo_width(t);
    ImGui::SetNextItemWidth(combo_w);
    // Kept before the combo moves the cursor, since the PS1 buttons are placed by absolute height
    // against this row.
    const float combo_y = ImGui::GetCursorPosY();
    if (ImGui::BeginCombo("##csrc", T(launcher_model_player_src_label(m, p)))) {
        draw_source_selectables(m, p, pair_seat ? kSourceListPairPad : kSourceListSeat);
        ImGui::EndCombo();
    }
    const bool enabled = cfg_source_pad_buttons_enabled(m, p);
    const float right = ImGui::GetWindowContentRegionMax().x;
    if (id == "snes") {
        ImGui::SameLine();
        ImGui::BeginDisabled(!enabled);
        if (ImGui::Button("Save Profile")) launcher_binds_save_snes_gamepad(m, p + 1);
        if (enabled && ImGui::IsItemHovered())
            ImGui::SetTooltip(
                "Store this controller's mapping, name and deadzone so it comes back next time it is selected");
        ImGui::SameLine();
        if (ImGui::Button("Rename")) {
            // The current name is copied in on the click alone; doing it each frame would
            // overwrite what the user types.
            std::snprintf(s_rename_snes.text, sizeof s_rename_snes.text, "%s", m->pad_name[p]);
            s_rename_snes.open = true;
        }
        // Puts the 130 wide button against the right edge without covering its neighbour: with an
        // edge of 900, a cursor at 700 gives 770, while a cursor at 800 stays at 800.
        ImGui::SameLine(std::max(right - 130.0f, ImGui::GetCursorPosX()));
        if (ImGui::Button("Delete Profile", ImVec2(130.0f, 0.0f))) launcher_binds_delete_snes_gamepad(m, p + 1);
        if (enabled && ImGui::IsItemHovered())
            ImGui::SetTooltip("Forget this controller's saved profile. The mapping in use is not changed.");
        ImGui::EndDisabled();
    } else if (id == "n64") {
        ImGui::SameLine();
        ImGui::BeginDisabled(!enabled);
        if (ImGui::Button(T("Save Profile"))) {
            launcher_binds_save_n64_gamepad(m, p + 1);
            // The notice lasts 2.5 seconds from the latest click, and a further save extends it.
            s_n64_saved_until = ImGui::GetTime() + 2.5;
        }
        if (enabled && ImGui::IsItemHovered())
            ImGui::SetTooltip(
                "Store this controller's mapping, name and deadzone so it comes back next time it is selected");
        ImGui::SameLine();
        if (ImGui::Button(T("Rename Gamepad"))) {
            std::snprintf(s_rename_n64.text, sizeof s_rename_n64.text, "%s", m->pad_name[p]);
            s_rename_n64.open = true;
        }
        ImGui::SameLine(std::max(right - 130.0f, ImGui::GetCursorPosX()));
        if (ImGui::Button(T("Delete Gamepad"), ImVec2(130.0f, 0.0f))) launcher_binds_delete_n64_gamepad(m, p + 1);
        if (enabled && ImGui::IsItemHovered())
            ImGui::SetTooltip("Forget this controller's saved mapping, name and deadzone.");
        ImGui::EndDisabled();
        if (ImGui::GetTime() < s_n64_saved_until)
            ImGui::TextColored(theme_vec4(t->highlight), "%s", T("Input Profile Saved!"));
    } else if (id == "psx") {
        ImGui::SameLine();
        // Normally the space source_combo_width left free. When the combo was held at its minimum
        // width, the cursor position wins and the buttons move right instead of overlapping it.
        const float x = std::max(right - 150.0f, ImGui::GetCursorPosX());
        ImGui::SetCursorPos(ImVec2(x, combo_y));
        ImGui::BeginDisabled(!enabled);
        if (ImGui::Button(T("Rename Gamepad"), ImVec2(150.0f, 30.0f))) {
            std::snprintf(s_rename_psx.text, sizeof s_rename_psx.text, "%s", m->pad_name[p]);
            s_rename_psx.open = true;
        }
        ImGui::EndDisabled();
        if (!enabled) hover_disabled(T("Choose a gamepad as the input source first."));
        // Stacks the second button under the first, 30 high plus the item spacing; the ordinary
        // cursor would follow other heights. With combo_y 40 and spacing 4 it lands at 74.
        ImGui::SetCursorPos(ImVec2(x, combo_y + 30.0f + ImGui::GetStyle().ItemSpacing.y));
        ImGui::BeginDisabled(!enabled);
        if (ImGui::Button(T("Delete Gamepad"), ImVec2(150.0f, 30.0f))) launcher_binds_delete_psx_gamepad(m, p + 1);
        ImGui::EndDisabled();
        if (!enabled) hover_disabled(T("Choose a gamepad as the input source first."));
    }
    // Called each frame, outside the button branches and the disabled blocks, so the pop-up
    // survives the click's frame and its fields stay usable.
    if (id == "snes")
        rename_popup(m, p, s_rename_snes, "Rename Controller", "Display name for this controller:", "##snes_rename_pad",
                     false);
    else if (id == "n64")
        rename_popup(m, p, s_rename_n64, T("Rename Gamepad"), T("Display name for this gamepad:"), "##n64_rename_pad",
                     true);
    else if (id == "psx")
        rename_popup(m, p, s_rename_psx, T("Rename Gamepad"), T("Display name for this gamepad:"), "##rename_pad",
                     true);

    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_vec4(t->text_dim), "%s", T("Deadzone"));
    ImGui::SameLine(combo_x);
    ImGui::SetNextItemWidth(combo_w);
    // The slider works on a copy and the model's setter receives the change. AlwaysClamp also
    // covers numbers typed in with Ctrl+click.
    int dz = m->settings.deadzone[p];
    if (ImGui::SliderInt("##dz", &dz, 0, cfg_deadzone_slider_max(m->settings.deadzone[p]), "%d%%",
                         ImGuiSliderFlags_AlwaysClamp))
        launcher_model_set_deadzone(m, p, dz);
    if (id == "psx") {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        controller_options(m, p);
    }
    cfg_card_end();
}

int cfg_card_pak(LauncherModel* m, const LauncherTheme* t, int p) {
    const int ports = launcher_model_pak_ports(m);
    // The port count is returned whether or not a card is drawn: with 2 ports, players 0 and 1 get
    // a card and player 2 gets none.
    if (!m || !t || p >= ports) return ports;
    cfg_card_begin("cfg_pak");
    eyebrow_tracked(T("CONTROLLER PAK"));
    ImGui::PushID(p);
    pak_kind_picker(m, p, ImGui::GetContentRegionAvail().x);
    if (launcher_model_tpak_enabled(m, p)) {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        pak_body_transfer(m, t, p);
    }
    ImGui::PopID();
    cfg_card_end();
    return ports;
}

void cfg_card_mouse(LauncherModel* m, const LauncherTheme* t, int p) {
    // Mouse buttons are bound as part of keyboard play, so a player with another source has no
    // such card.
    if (!m || !t || !m->mouse_card || p < 0 || p > 7 || m->settings.input_source[p] != kSourceKeyboard) return;
    cfg_card_begin("cfg_mouse");
    eyebrow_tracked(T("MOUSE"));
    const ImVec4 dim = theme_vec4(t->text_dim);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(dim, "%s", T("Sensitivity"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(200.0f);
    float s = m->settings.mouse_sensitivity;
    if (ImGui::SliderFloat("##msens", &s, 0.01f, 0.5f, "%.2f")) launcher_model_set_mouse_sensitivity(m, s);
    // The toggle calls take no value, so ix and iy serve display alone; a call is made just in the
    // frame of a click.
    bool ix = m->settings.mouse_invert_x != 0, iy = m->settings.mouse_invert_y != 0;
    if (ImGui::Checkbox(T("Invert X"), &ix)) launcher_model_toggle_mouse_invert_x(m);
    ImGui::SameLine();
    if (ImGui::Checkbox(T("Invert Y"), &iy)) launcher_model_toggle_mouse_invert_y(m);
    const char* const kRows[3] = {"Left click", "Right click", "Middle click"};
    // Without a profile the count is 0, which leaves "None" as the sole entry and keeps m->profile
    // from being dereferenced below.
    const int buttons = m->profile ? m->profile->button_count : 0;
    for (int row = 0; row < 3; ++row) {
        ImGui::PushID(row);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(dim, "%s", T(kRows[row]));
        ImGui::SameLine(120.0f);
        ImGui::SetNextItemWidth(200.0f);
        const int bound = m->settings.mouse_bind[row];
        // -1 means unbound, and an index past the profile's buttons is also previewed as "None"
        // instead of being read.
        const char* preview = bound >= 0 && bound < buttons ? m->profile->buttons[bound].name : "None";
        if (ImGui::BeginCombo("##mbtn", preview)) {
            if (ImGui::Selectable("None", bound < 0)) launcher_model_set_mouse_bind(m, row, -1);
            for (int b = 0; b < buttons; ++b) {
                // Keeps the entries apart even if two buttons carry the same name; the row ID
                // outside does the same for the three "##mbtn" combos.
                ImGui::PushID(b);
                if (ImGui::Selectable(m->profile->buttons[b].name, bound == b))
                    launcher_model_set_mouse_bind(m, row, b);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
    }
    cfg_card_end();
}

void cfg_card_motion(LauncherModel* m, const LauncherTheme* t, int p) {
    // Limited to player 1, the one whose pad cfg_motion_caption reads.
    if (!m || !t || !m->motion_card || p != 0) return;
    cfg_card_begin("cfg_motion");
    eyebrow_tracked(T("MOTION"));
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_vec4(t->text_dim), "%s", T("Gyro sensitivity"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(200.0f);
    float s = m->settings.gyro_sensitivity;
    if (ImGui::SliderFloat("##gyrosens", &s, 0.25f, 4.0f, "%.2fx")) launcher_model_set_gyro_sensitivity(m, s);
    float rate = 0.0f;
    bool gyro = false;
    ImGui::TextUnformatted(cfg_motion_caption(m, &rate, &gyro));
    const float o = cfg_motion_output(rate, m->settings.gyro_sensitivity);
    const ImVec2 size(std::min(ImGui::GetContentRegionAvail().x, 360.0f), 26.0f);
    // Taken before the invisible button, which reserves the meter's space; draw list calls do not
    // move the layout cursor.
    const ImVec2 a = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##gyro_meter", size);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 b(a.x + size.x, a.y + size.y);
    const float r = ImGui::GetStyle().FrameRounding;
    dl->AddRectFilled(a, b, theme_u32(t->control), r);
    dl->AddRect(a, b, theme_u32(t->border), r);
    const float cx = a.x + size.x * 0.5f, half = size.x * 0.5f;
    // The marks are fractions of the whole width, while half of it stands for 1536: 0.2 lies at an
    // output of 614.4 and 0.4 at 1228.8.
    for (float f : {-0.4f, -0.2f, 0.2f, 0.4f})
        dl->AddLine(ImVec2(cx + f * size.x, a.y + 7.0f), ImVec2(cx + f * size.x, b.y - 7.0f), theme_u32(t->border),
                    1.0f);
    dl->AddLine(ImVec2(cx, a.y + 7.0f), ImVec2(cx, b.y - 7.0f), theme_u32(t->text_dim), 2.0f);
    // The clamp in cfg_motion_output keeps this inside the frame. At a width of 360, an output of
    // -384 ends 45 pixels left of the centre.
    const float end = cx + o / 1536.0f * half;
    // A negative output puts end left of the centre, so min and max restore the corner order the
    // rectangle needs. The marker line below is drawn even at zero.
    if (o != 0.0f)
        dl->AddRectFilled(ImVec2(std::min(cx, end), a.y + 9.0f), ImVec2(std::max(cx, end), b.y - 9.0f),
                          theme_u32(t->accent), 3.0f);
    dl->AddLine(ImVec2(end, a.y + 2.0f), ImVec2(end, b.y - 2.0f), theme_u32(gyro ? t->good : t->warn), 3.0f);
    char line[96];
    cfg_motion_line(rate, m->settings.gyro_sensitivity, line, sizeof line);
    ImGui::TextUnformatted(line);
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(t->text_dim));
    ImGui::TextWrapped("%s",
                       "A compatible controller motion sensor is used automatically. Mouse drag remains "
                       "available as a fallback.");
    ImGui::PopStyleColor();
    cfg_card_end();
}

void cfg_card_camera(LauncherModel* m, const LauncherTheme* t, int p) {
    if (!m || !t || p != 0 || !cfg_camera_feature(m)) return;
    // Comes ahead of the rows, which read camera_label, and runs in each frame that shows the
    // card.
    launcher_binds_refresh_camera(m);
    cfg_card_begin("cfg_camera");
    eyebrow_tracked(T("3D CAMERA"));
    ImGui::TextColored(theme_vec4(t->text_dim), "%s",
                       "Active while the enabled Voxel mod is running. Right-stick look is the gamepad default; "
                       "keyboard actions use the numpad.");
    ImGui::Spacing();
    if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.2f);
        ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn("Gamepad default", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableHeadersRow();
        for (int a = 0; a < 12; ++a) {
            // Several actions can show the same key text, and without this ID their buttons would
            // collide.
            ImGui::PushID(a);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(kActionLabels[a]);
            ImGui::TableNextColumn();
            // Held in a variable because the click below may start a capture: testing the model
            // again at the pop could unbalance the style stack.
            const bool capturing = m->camera_capture && m->camera_index == a;
            if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, theme_vec4(t->accent));
            if (ImGui::Button(capturing ? "[ press a key... ]" : m->camera_label[a], ImVec2(-1.0f, 0.0f)))
                launcher_model_begin_camera_capture(m, a);
            if (capturing) ImGui::PopStyleColor();
            ImGui::TableNextColumn();
            ImGui::TextColored(theme_vec4(t->text_dim), "%s", kPadDefaults[a]);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (ImGui::Button("Reset Camera Bindings")) launcher_binds_reset_camera(m);
    if (m->camera_capture)
        ImGui::TextColored(theme_vec4(t->warn), "%s", "Listening... (Esc cancels, Backspace unbinds)");
    cfg_card_end();
}

// The player is ignored, as both Zapper settings exist once in the model.
void cfg_card_zapper(LauncherModel* m, const LauncherTheme* t, int) {
    if (!m || !t || !m->zapper_offered) return;
    cfg_card_begin("cfg_zapper");
    ImGui::TextColored(theme_vec4(t->accent), "%s", "ZAPPER (LIGHT GUN)");
    ImGui::Spacing();
    ImGui::TextColored(theme_vec4(t->text_dim), "%s", "The mouse is the Zapper: move to aim, left-click to fire.");
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    bool mouse = m->zapper_mouse, cross = m->zapper_crosshair;
    if (ImGui::Checkbox("Mouse acts as the Zapper", &mouse)) launcher_model_toggle_zapper_mouse(m);
    if (ImGui::Checkbox("Show crosshair (hides the OS cursor)", &cross)) launcher_model_toggle_zapper_crosshair(m);
    cfg_card_end();
}

int cfg_card_assist(LauncherModel* m, const LauncherTheme* t, int p) {
    if (!m || !t || m->assist_action_count <= 0 || !m->assist_action_names) return 0;
    cfg_card_begin("cfg_assist_binds");
    if (p != 0) {
        ImGui::TextColored(theme_vec4(t->text_dim), "%s", T("Host shortcuts fire from Player 1's controller."));
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
    }
    // Other players see the same shortcuts greyed out under the note, because these belong to
    // player 1.
    ImGui::BeginDisabled(p != 0);
    draw_controller_assist_shortcuts(m, t);
    ImGui::EndDisabled();
    cfg_card_end();
    return 1;
}
