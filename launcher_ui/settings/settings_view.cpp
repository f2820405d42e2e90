/*
 * Draws the settings view and the controller configuration view. settings_view_draw sends the psx
 * profile to a tab bar and other profiles to generic_settings, which resolves the profile's panel
 * ids in the registry and arranges the results in one or two columns. Children that follow their
 * content are measured when they end and take that height on the next frame, so fit_child_begin
 * and fit_child_end have to come in nested pairs. Two globals pass layout down within a frame:
 * g_settings_wide from generic_settings to the video and audio panels, and psx_hotkey_columns from
 * the hotkeys panel to its table.
 */
#include "launcher_ui/settings/settings_view.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "launcher/bindings/binding_capture.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/bindings/pad_assign.h"
#include "launcher/model/player_input.h"
#include "launcher/model/renderer_choice.h"
#include "launcher/model/system_profiles.h"
#include "launcher_ui/input/binding_editor.h"
#include "launcher_ui/input/config_cards.h"
#include "launcher_ui/widgets/launcher_widgets.h"
#include "launcher_ui/screens/panel_registry.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "launcher_ui/widgets/settings_rows.h"
#include "runtime_ui/launcher_theme.h"

// Assigned by generic_settings before it draws a panel; the psx tabs leave it as it was.
uint8_t g_settings_wide = 0;

void draw_psx_settings_page(LauncherModel* m, const LauncherTheme* t, int page);

namespace {

const char* T(const char* s) { return launcher_i18n_text(s); }

// Starts well below the first frame number, so the first draw already counts as opening the view.
// A start of -1 would look like the preceding frame when the counter is at 0.
int last_settings_tab_frame = -100;
// 0 means no count has been chosen, and psx_hotkeys then works one out from its own width.
int psx_hotkey_columns = 0;

// Children that follow their content: the height measured on the previous frame (ImGui 1.86
// children cannot size themselves to their content).
std::unordered_map<ImGuiID, float> s_fit_heights;
// Keys of the open fit children, innermost last. Nesting is normal here ("disp" inside "set_l"),
// and the stack lets each end store its height under its own key.
std::vector<ImGuiID> s_fit_stack;

// Opens a child with the height stored for it by fit_child_end. The key comes from the current
// ImGui id stack, so the same name under another window or PushID keeps a separate height.
// Scrolling is turned off because the height lags one frame behind the content and a scrollbar
// would flash whenever the content grows.
void fit_child_begin(const char* name, float width, bool border, ImGuiWindowFlags flags) {
    const ImGuiID key = ImGui::GetID(name);
    const auto it = s_fit_heights.find(key);
    s_fit_stack.push_back(key);
    // A child not yet measured gets 1 px, since ImGui reads a height of 0 as "fill the rest of the
    // parent". The first frame is therefore clipped and the second has the measured height.
    ImGui::BeginChild(name, ImVec2(width, it != s_fit_heights.end() && it->second > 0.0f ? it->second : 1.0f), border,
                      flags | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
}

void fit_child_end() {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (!s_fit_stack.empty()) {
        // CursorMaxPos is in screen space and moves with scrolling, so the window position is
        // taken off and the scroll added back, then the bottom padding. Content ending at y 340 in
        // a window at y 100 with padding 8 gives 248. This has to run before EndChild, while the
        // child is still the current window.
        s_fit_heights[s_fit_stack.back()] = w->DC.CursorMaxPos.y - w->Pos.y + w->Scroll.y + w->WindowPadding.y;
        s_fit_stack.pop_back();
    }
    ImGui::EndChild();
}

bool is_psx(const LauncherModel* m) { return m && m->profile && m->profile->id && !std::strcmp(m->profile->id, "psx"); }

// The list ends at a null pointer; a null list contains nothing.
bool in_list(const char* const* list, const char* id) {
    if (!list) return false;
    for (; *list; ++list)
        if (!std::strcmp(*list, id)) return true;
    return false;
}

// A listed panel with a registry row whose predicate accepts the model.
const LauncherPanel* resolve(const LauncherModel* m, const char* const* list, const char* id) {
    // The profile's list is checked first, so a panel known to the registry still stays hidden
    // when the profile does not name it.
    if (!in_list(list, id)) return nullptr;
    const LauncherPanel* p = launcher_panel_find(id);
    return launcher_panel_available(p, m) ? p : nullptr;
}

// Draws the three tabs and returns to General whenever the view is reopened. Reopening is
// recognised by a gap in the frame numbers, so no caller has to report it.
void psx_settings(LauncherModel* m, const LauncherTheme* t) {
    const int now = ImGui::GetFrameCount();
    const int previous = last_settings_tab_frame;
    // Stored before the early return, so a frame in which the tab bar is not drawn does not count
    // as leaving the view.
    last_settings_tab_frame = now;
    if (!ImGui::BeginTabBar("Settings tabs")) return;
    // Last drawn in frame 500 and now in 620: 500 is not 619, so General is selected. In frame 621
    // the numbers are consecutive and the flag is dropped, which leaves the user free to change
    // tabs.
    const ImGuiTabItemFlags general_flags = previous != now - 1 ? ImGuiTabItemFlags_SetSelected : 0;
    if (ImGui::BeginTabItem(T("General"), nullptr, general_flags)) {
        draw_psx_settings_page(m, t, 0);
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem(T("Display"))) {
        draw_psx_settings_page(m, t, 1);
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem(T("Hotkeys"))) {
        panel_hotkeys_draw(m, t);
        ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
}

// Places video on the left and audio on the right, stacks the profile's other column 1 panels
// under audio in list order, and puts hotkeys last. When narrow, the same panels follow each other
// in one column. Panels with another column value are not drawn here.
void generic_settings(LauncherModel* m, const LauncherTheme* t) {
    const char* const* list = m->profile ? m->profile->settings_panels : nullptr;
    if (m->settings_supported) {
        ImGui::TextDisabled("%s", T("Changes are saved when you press Play or close the launcher."));
        ImGui::Spacing();
    }
    const float gap = t->space_m;
    const float avail = ImGui::GetContentRegionAvail().x;
    const float half = (avail - gap) / 2.0f;
    // Two columns need room in each half for this label, a 150 px control and three gaps. With a
    // 190 px label and a gap of 12, half must reach 190 + 150 + 36 = 376, so 764 px have to be
    // available.
    const bool wide = half >= ImGui::CalcTextSize("Affine background smoothing").x + 150.0f + 3.0f * gap;
    // Has to be set before the draws below, because panel_video_draw and panel_audio_draw read it
    // in this same frame.
    g_settings_wide = wide ? 1 : 0;
    const float col = wide ? half : avail;

    const LauncherPanel* video = resolve(m, list, "video");
    const LauncherPanel* audio = resolve(m, list, "audio");
    const LauncherPanel* hotkeys = resolve(m, list, "hotkeys");
    const float left_x = ImGui::GetCursorPosX();

    float video_bottom = ImGui::GetCursorPosY();
    if (video) {
        // The fixed 240 px box is for two columns with basic rows only. panel_video_draw makes the
        // same test to decide whether its frame fills the box. The two must agree: a filling frame
        // inside a content-sized child takes its height from that child, which would then never
        // grow beyond it.
        const bool boxed = wide && !settings_video_tall(m);
        if (boxed)
            ImGui::BeginChild("set_l", ImVec2(col, 240.0f), false, ImGuiWindowFlags_NoBackground);
        else
            fit_child_begin("set_l", col, false, ImGuiWindowFlags_NoBackground);
        video->draw(m, t);
        if (boxed)
            ImGui::EndChild();
        else
            fit_child_end();
        // Bottom edge of the child just ended, changed from screen to window coordinates with the
        // scroll added, which is the form SetCursorPos expects.
        video_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
    }
    float right_bottom = video_bottom;
    float audio_x = left_x;
    bool stacked = false;
    if (audio) {
        if (video) {
            if (wide)
                ImGui::SameLine(0.0f, gap);
            else
                ImGui::SetCursorPos(ImVec2(left_x, video_bottom + gap));
        }
        audio_x = ImGui::GetCursorPosX();
        // Same agreement as for video, here with panel_audio_draw.
        const bool boxed = wide && !settings_audio_tall(m);
        if (boxed)
            ImGui::BeginChild("set_r", ImVec2(col, 240.0f), false, ImGuiWindowFlags_NoBackground);
        else
            fit_child_begin("set_r", col, false, ImGuiWindowFlags_NoBackground);
        audio->draw(m, t);
        if (boxed)
            ImGui::EndChild();
        else
            fit_child_end();
        right_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
    }
    for (const char* const* id = list; id && *id; ++id) {
        // The three panels placed by hand are skipped, so the loop cannot draw them twice.
        if (!**id || !std::strcmp(*id, "video") || !std::strcmp(*id, "audio") || !std::strcmp(*id, "hotkeys")) continue;
        const LauncherPanel* p = resolve(m, list, *id);
        if (!p || p->column != 1) continue;
        // Without audio there is no right column to stack under, so the panel is drawn at the
        // cursor in normal flow.
        if (audio) {
            // ImGui returns the cursor to the left edge after each child, so the audio column's x
            // has to be restored for every stacked panel.
            ImGui::SetCursorPos(ImVec2(audio_x, right_bottom + gap));
            char name[64];
            // The panel id is part of the name, which gives each stacked panel a measured height
            // of its own.
            std::snprintf(name, sizeof name, "set_r_%s", *id);
            fit_child_begin(name, col, false, ImGuiWindowFlags_NoBackground);
            p->draw(m, t);
            fit_child_end();
            stacked = true;
        } else {
            p->draw(m, t);
        }
        right_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
    }
    // Moves below the taller column. With bottoms at 300 and 520 and a gap of 12, hotkeys start at
    // 532. The stacked panels were positioned by hand, so the cursor follows the last of them and
    // not a longer video column.
    if (audio && stacked) ImGui::SetCursorPos(ImVec2(left_x, gap + std::max(video_bottom, right_bottom)));
    if (hotkeys) hotkeys->draw(m, t);
}

// One settings frame: bordered, filling the view's box or following its content.
void settings_frame(const char* id, bool fill, LauncherModel* m, const LauncherTheme* t,
                    void (*controls)(LauncherModel*, const LauncherTheme*)) {
    // A size of 0 by 0 takes all the space left in the enclosing child, which suits only a parent
    // with a height of its own.
    if (fill) {
        ImGui::BeginChild(id, ImVec2(0.0f, 0.0f), true,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        controls(m, t);
        ImGui::EndChild();
        return;
    }
    fit_child_begin(id, 0.0f, true, 0);
    controls(m, t);
    fit_child_end();
}

// Applies to the item drawn just before the call. The flag is needed because ImGui does not report
// a disabled item as hovered otherwise.
void hover_text(const char* text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// A 26 x 26 glyph button ("+" or "-"); false while disabled.
bool glyph_button(const char* id, const char* glyph, bool enabled, const char* disabled_tip) {
    // The inner button always has the id "##glyph", so the caller's id is what keeps "+" and "-"
    // apart.
    ImGui::PushID(id);
    ImGui::BeginDisabled(!enabled);
    const bool clicked = centered_button("##glyph", glyph, ImVec2(26.0f, 26.0f));
    ImGui::EndDisabled();
    if (!enabled && disabled_tip) hover_text(disabled_tip);
    ImGui::PopID();
    return clicked && enabled;
}

// Draws a cell per offered action with a chip for each bound key, then "+" and "-". All slots are
// read before anything is drawn, because the duplicate check compares each key with those of
// actions further down.
void psx_hotkeys(LauncherModel* m, const LauncherTheme* t, uint32_t mask) {
    // 700 px gives 2 columns; below 600 the result is 1, and it never exceeds 3.
    if (psx_hotkey_columns <= 0)
        psx_hotkey_columns = std::clamp(static_cast<int>(ImGui::GetContentRegionAvail().x / 300.0f), 1, 3);
    if (!ImGui::BeginTable("psx_hotkeys", psx_hotkey_columns)) return;
    // Left uninitialised: a text may be read only below its action's count, and actions outside
    // the mask keep a count of 0.
    char slots[kLauncherHotkeyCount][4][kHotkeyChordMax];
    int counts[kLauncherHotkeyCount] = {};
    for (int i = 0; i < kLauncherHotkeyCount; ++i)
        if (mask & (1u << i)) counts[i] = launcher_binds_hotkey_slots(m, i, slots[i]);
    const ImVec4 warn = theme_vec4(t->warn);
    for (int i = 0; i < kLauncherHotkeyCount; ++i) {
        if (!(mask & (1u << i))) continue;
        ImGui::TableNextColumn();
        ImGui::PushID(i);
        ImGui::TextUnformatted(T(launcher_hotkey_name(i)));
        const int u = counts[i];
        const float chip = hotkey_chip_width(u);
        // An action without keys still gets one chip, reading "(unbound)", so there is something
        // to click for slot 0.
        for (int s = 0; s < std::max(u, 1); ++s) {
            if (s) ImGui::SameLine(0.0f, 4.0f);
            ImGui::PushID(s);
            const bool capturing = m->hotkey_capture && m->hotkey_index == i && m->hotkey_slot == s;
            const char* label = s < u ? slots[i][s] : "(unbound)";
            // Looks for the same key on another offered action. The search does not stop at a hit,
            // so with several matches the tooltip names the one with the highest index.
            int other = -1;
            if (s < u)
                for (int j = 0; j < kLauncherHotkeyCount; ++j) {
                    if (j == i || !(mask & (1u << j))) continue;
                    for (int k = 0; k < counts[j]; ++k)
                        if (launcher_binds_hotkeys_equal(slots[i][s], slots[j][k])) other = j;
                }
            if (other >= 0) ImGui::PushStyleColor(ImGuiCol_Text, warn);
            const bool clicked = centered_button("chip", capturing ? "[ press... ]" : label, ImVec2(chip, 26.0f));
            if (other >= 0) {
                ImGui::PopStyleColor();
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("Also assigned to %s", T(launcher_hotkey_name(other)));
            }
            if (clicked) {
                launcher_model_begin_hk_capture(m, i);
                // Set after the capture has begun, so that this chip's slot is the one that
                // stands.
                m->hotkey_slot = s;
            }
            ImGui::PopID();
        }
        ImGui::SameLine(0.0f, 4.0f);
        // Captures into slot u, the first free one: an action with two keys records into slot 2.
        // At four keys the button is disabled, matching the four slots read above.
        if (glyph_button("hk_add", "+", u <= 3, "Up to four keys for this action.")) {
            launcher_model_begin_hk_capture(m, i);
            m->hotkey_slot = u;
        }
        ImGui::SameLine(0.0f, 4.0f);
        // Clears only the last slot, so the remaining keys keep their indexes. Any capture in
        // progress is cancelled, since it could be aimed at the slot that has just gone. The chips
        // on screen catch up on the next frame.
        if (glyph_button("hk_del", "-", u >= 2, "The default binding can only be changed, not removed.")) {
            launcher_binds_set_hotkey_slot(m, i, u - 1, 0, 0);
            launcher_model_cancel_hk_capture(m);
        }
        ImGui::Spacing();
        ImGui::PopID();
    }
    ImGui::EndTable();
}

// The layout for one key per action: a name and a single button showing the model's own text.
void generic_hotkeys(LauncherModel* m, const LauncherTheme* t, uint32_t mask) {
    const int columns = std::max(std::min(static_cast<int>(ImGui::GetContentRegionAvail().x / 280.0f), 3), 1);
    if (!ImGui::BeginTable("hk", columns)) return;
    // The widest offered name sets the button offset for every cell, which keeps the buttons
    // aligned within a column.
    float widest = 0.0f;
    for (int i = 0; i < kLauncherHotkeyCount; ++i)
        if (mask & (1u << i)) widest = std::max(widest, ImGui::CalcTextSize(T(launcher_hotkey_name(i))).x);
    for (int i = 0; i < kLauncherHotkeyCount; ++i) {
        if (!(mask & (1u << i))) continue;
        ImGui::TableNextColumn();
        ImGui::PushID(i);
        const float x = ImGui::GetCursorPosX();
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(theme_vec4(t->text_dim), "%s", T(launcher_hotkey_name(i)));
        ImGui::SameLine(x + widest + 16.0f);
        const bool capturing = m->hotkey_capture && m->hotkey_index == i;
        const char* text = m->hotkey_text[i][0] ? m->hotkey_text[i] : "(unbound)";
        int other = -1;
        // Unbound actions are left out, so two of them are not marked as a conflict. Here the
        // search stops at the first match, unlike in psx_hotkeys. No match is looked up during a
        // capture, so at most one of the two colours below is pushed.
        if (!capturing && std::strcmp(text, "(unbound)") != 0)
            for (int j = 0; j < kLauncherHotkeyCount && other < 0; ++j)
                if (j != i && (mask & (1u << j)) && !std::strcmp(text, m->hotkey_text[j])) other = j;
        if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, theme_vec4(t->accent));
        if (other >= 0) ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(t->warn));
        const bool clicked = centered_button("bind", capturing ? "[ press... ]" : text, ImVec2(130.0f, 26.0f));
        if (other >= 0) {
            ImGui::PopStyleColor();
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Also assigned to %s", T(launcher_hotkey_name(other)));
        }
        if (capturing) ImGui::PopStyleColor();
        if (clicked) launcher_model_begin_hk_capture(m, i);
        ImGui::PopID();
    }
    ImGui::EndTable();
}

} // namespace

// Several chips share 240 px less the 4 px gaps, capped at 104. Two keys would get 118 and are
// held to 104, three get about 77 and four get 57.
float hotkey_chip_width(int u) {
    if (u < 2) return 150.0f;
    return std::min((240.0f - 4.0f * static_cast<float>(u - 1)) / static_cast<float>(u), 104.0f);
}

// 2047 sets bits 0 to 10 and 0x3800 adds bits 11, 12 and 13. A null model gets the default mask
// without the solar bits.
uint32_t settings_hotkey_mask(const LauncherModel* m) {
    uint32_t mask = m && m->profile ? static_cast<uint32_t>(m->profile->key_mask) : 2047u;
    if (m && m->solar_offered) mask |= 0x3800u;
    return mask;
}

// One offered row is enough to give up the fixed 240 px box. A row added to the video panel needs
// its condition here too, or it can be cut off in two-column layout, where the filling frame does
// not scroll.
bool settings_video_tall(const LauncherModel* m) {
    return m->window_size_offered || launcher_model_renderer_offered(m) || m->resolution_scaling_offered ||
           m->antialiasing_offered || m->texture_filter_offered || m->screen_kind_offered || m->scanlines_offered ||
           m->fmv_filter_offered || m->interpolation_offered || m->skip_fmv_offered || m->rewind_offered ||
           (m->aspect_labels && m->aspect_count > 0) || m->aspect_mask || m->shader_offered ||
           m->scaling_filter_offered || m->affine_offered || m->frame_blend_offered || m->vsync_offered ||
           m->run_ahead_offered || m->display_layout_count > 0 || m->integer_scale_offered || m->hd_pack_offered;
}

// For these three ids the answer depends on the last two conditions; with any other id, or no
// profile, the panel counts as tall.
bool settings_audio_tall(const LauncherModel* m) {
    const bool fixed_rate = m->profile && m->profile->id &&
                            (!std::strcmp(m->profile->id, "psx") || !std::strcmp(m->profile->id, "nes") ||
                             !std::strcmp(m->profile->id, "nds"));
    return !fixed_rate || m->spu_hq_offered || m->language_count > 0;
}

// The width argument is ignored, as the layouts measure the available content region themselves.
void settings_view_draw(LauncherModel* m, const LauncherTheme* t, float) {
    if (!m || !t) return;
    if (is_psx(m))
        psx_settings(m, t);
    else
        generic_settings(m, t);
}

// Draws nothing unless the profile lists the panel and the registry accepts it for this model.
void controller_config_view_draw(LauncherModel* m, const LauncherTheme* t, float) {
    if (!m || !t || !m->profile || !in_list(m->profile->config_panels, "controller_config")) return;
    const LauncherPanel* p = launcher_panel_find("controller_config");
    if (launcher_panel_available(p, m)) p->draw(m, t);
}

void panel_video_draw(LauncherModel* m, const LauncherTheme* t) {
    settings_frame("disp", g_settings_wide && !settings_video_tall(m), m, t, draw_display_controls);
}
void panel_audio_draw(LauncherModel* m, const LauncherTheme* t) {
    settings_frame("audio", g_settings_wide && !settings_audio_tall(m), m, t, draw_audio_controls);
}
void panel_input_draw(LauncherModel* m, const LauncherTheme* t) {
    settings_frame("input", false, m, t, draw_input_controls);
}
void panel_system_draw(LauncherModel* m, const LauncherTheme* t) {
    settings_frame("system", false, m, t, draw_system_controls);
}

// For psx the panel is made just wide enough for its columns; otherwise a width of 0 takes all
// that is available.
void panel_hotkeys_draw(LauncherModel* m, const LauncherTheme* t) {
    const bool psx = is_psx(m);
    float width = 0.0f;
    if (psx) {
        // Counted before the child opens, so the frame and the table inside it use the same
        // number. 700 px gives 2 columns and a frame of 626.
        psx_hotkey_columns = std::clamp(static_cast<int>(ImGui::GetContentRegionAvail().x / 300.0f), 1, 3);
        width = static_cast<float>(psx_hotkey_columns) * 300.0f + 26.0f;
    }
    const uint32_t mask = settings_hotkey_mask(m);
    fit_child_begin("hotkeys", width, true, 0);
    eyebrow_tracked(T("HOTKEYS"));
    // Runs before the bindings are read for drawing, and covers only the offered hotkeys.
    if (ImGui::Button(T("Reset hotkeys to defaults"))) launcher_binds_reset_hotkeys(m, mask);
    ImGui::Spacing();
    if (psx)
        psx_hotkeys(m, t, mask);
    else
        generic_hotkeys(m, t, mask);
    fit_child_end();
    // Cleared so that a count from this frame cannot be reused at another width.
    psx_hotkey_columns = 0;
}

// Draws the player tabs, then the cards of the configured player. The two-column form decides
// itself which cards apply, because it needs to know where gaps go; the single column calls every
// card.
void panel_controller_config_draw(LauncherModel* m, const LauncherTheme* t) {
    const int p = m->config_player;
    // The empty name is part of the test, so the lookup is not repeated once the name has been
    // filled in.
    if (is_psx(m) && m->settings.input_source[p] == 2 && m->settings.input_guid[p][0] && !m->pad_name[p][0])
        launcher_binds_hydrate_psx_pad_names(m);
    const float avail = ImGui::GetContentRegionAvail().x;
    const int visible = launcher_model_visible_player_count(m);
    ImGui::PushID("cfgtabs");
    // Eight tabs have seven 4 px gaps, 28 in all. At 732 px each tab is exactly 88 wide and one
    // row is kept; at 700 it would be 84, so the tabs go to two rows of four, each 172 wide.
    float w = (avail - 28.0f) / 8.0f;
    const bool one_row = w >= 88.0f;
    if (!one_row) w = (avail - 12.0f) / 4.0f;
    for (int i = 0; i < 8; ++i) {
        // Leaving out SameLine at the fifth tab is what starts the second row.
        if (i && (one_row || i != 4)) ImGui::SameLine(0.0f, 4.0f);
        char label[32], id[16];
        std::snprintf(label, sizeof label, "%s %d", T("Player"), i + 1);
        std::snprintf(id, sizeof id, "tab%d", i);
        const bool enabled = i < visible;
        // Clicking the current tab does nothing. After a switch the cards below still show the old
        // player for this frame, because p was read at the top.
        if (segment_button(id, label, ImVec2(w, 30.0f), enabled && i == p, enabled, t) && i != p)
            launcher_model_open_config(m, i);
    }
    ImGui::PopID();
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    const float gap = t->space_m;
    if (m->settings.Fullscreen != 0 && avail >= 760.0f) {
        const float c = (avail - gap) / 2.0f;
        // A global that affects the rows drawn from here on, so it has to go back to 0 before the
        // return.
        g_settings_label_column = 1;
        const float top = ImGui::GetCursorPosY();
        fit_child_begin("cfg_left", c, false, ImGuiWindowFlags_NoBackground);
        cfg_card_source(m, t, p);
        if (!m->hide_binds_card) {
            ImGui::Dummy(ImVec2(0.0f, gap));
            cfg_card_binds(m, t, p);
        }
        fit_child_end();
        // Must be read before the right child is drawn, which replaces ImGui's last item.
        const float left_h = ImGui::GetItemRectSize().y;
        ImGui::SameLine(0.0f, gap);
        fit_child_begin("cfg_right", c, false, ImGuiWindowFlags_NoBackground);
        // The return value tells whether the card was shown. gap_before uses it to put space only
        // between cards: if assist is absent, the first card below starts at the top of the
        // column.
        bool drawn = cfg_card_assist(m, t, p) != 0;
        const auto gap_before = [&] {
            if (drawn) ImGui::Dummy(ImVec2(0.0f, gap));
            drawn = true;
        };
        if (p < launcher_model_pak_ports(m)) {
            gap_before();
            cfg_card_pak(m, t, p);
        }
        if (m->mouse_card && m->settings.input_source[p] == 1) {
            gap_before();
            cfg_card_mouse(m, t, p);
        }
        if (m->motion_card && p == 0) {
            gap_before();
            cfg_card_motion(m, t, p);
        }
        if (p == 0 && cfg_camera_feature(m)) {
            gap_before();
            cfg_card_camera(m, t, p);
        }
        if (m->zapper_offered) {
            gap_before();
            cfg_card_zapper(m, t, p);
        }
        fit_child_end();
        const float right_h = ImGui::GetItemRectSize().y;
        g_settings_label_column = 0;
        // Continues under the taller column: top 80, heights 400 and 520 and a gap of 12 give 612.
        ImGui::SetCursorPosY(top + std::max(left_h, right_h) + gap);
        return;
    }
    cfg_card_source(m, t, p);
    cfg_card_pak(m, t, p);
    cfg_card_mouse(m, t, p);
    cfg_card_motion(m, t, p);
    cfg_card_camera(m, t, p);
    cfg_card_binds(m, t, p);
    cfg_card_zapper(m, t, p);
    cfg_card_assist(m, t, p);
}
