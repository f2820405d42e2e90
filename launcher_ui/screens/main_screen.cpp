/*
 * Draws one ImGui frame of the launcher: a borderless window over the whole viewport, holding a
 * header, a scrolling body, the footer and the dialogs. The model's current view decides which
 * header buttons appear and which function from the body table runs. Netplay room state is
 * reconciled with that view before anything reads it, so header and body agree on where the user
 * is. Body code can leave a scroll request in a shared global, which is consumed once the body has
 * drawn.
 */
#include "launcher_ui/screens/main_screen.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/display_settings.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_switches.h"
#include "launcher/model/system_profiles.h"
#include "launcher_ui/screens/assist_views.h"
#include "launcher_ui/screens/crt_background.h"
#include "launcher_ui/screens/dashboard_view.h"
#include "launcher_ui/settings/settings_view.h"
#include "launcher_ui/screens/launch_commit.h"
#include "launcher_ui/screens/launcher_imgui.h"
#include "launcher_ui/netplay/lobby_browser.h"
#include "launcher_ui/netplay/lobby_footer_actions.h"
#include "launcher_ui/netplay/lobby_room.h"
#include "launcher_ui/mods/mods_view.h"
#include "launcher_ui/netplay/netplay_mode_view.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "runtime_ui/launcher_theme.h"

NoteRevealRequest note_reveal_request = {};
uint8_t g_match_settings_synced = 0;
float g_dash_window_h = 0.0f;

// Each view's body lands with its own screen.
ViewBodyFn const kViewBodies[10] = {dashboard_view_draw,    settings_view_draw,
                                     controller_config_view_draw, lobby_browser_view_draw,
                                     mods_view_draw,         assist_tools_view_draw,
                                     credits_view_draw,      lobby_room_view_draw,
                                     netplay_mode_view_draw, signin_view_draw};

namespace {

const char* T(const char* s) { return launcher_i18n_text(s); }

// Widened to pointer size first, so the integer id converts to ImGui's handle type without a size
// mismatch.
ImTextureID tex_id(const LauncherTexture& t) { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id)); }

// The texture fitted into box; a blank of the box when a size is not positive.
void fitted_image(const LauncherTexture& t, ImVec2 box) {
    if (t.width <= 0 || t.height <= 0) {
        ImGui::Dummy(box);
        return;
    }
    // The smaller ratio keeps the aspect: 200x100 in a 44x33 box gives min(0.22, 0.33) = 0.22, so
    // 44x22. Small textures are scaled up as well.
    const float s = std::min(box.x / static_cast<float>(t.width), box.y / static_cast<float>(t.height));
    ImGui::Image(tex_id(t), ImVec2(static_cast<float>(t.width) * s, static_cast<float>(t.height) * s));
}

// Must use the same arithmetic as fitted_image, because the header centres the brand by this size
// before drawing it.
ImVec2 fitted_size(const LauncherTexture& t, ImVec2 box) {
    if (t.width <= 0 || t.height <= 0) return box;
    const float s = std::min(box.x / static_cast<float>(t.width), box.y / static_cast<float>(t.height));
    return ImVec2(static_cast<float>(t.width) * s, static_cast<float>(t.height) * s);
}

// Makes the view follow the actual room membership, in both directions. Setting another view while
// still in a room therefore lasts only until the next call here.
void lobby_follow(LauncherModel* m) {
    if (!m->netplay_enabled) return;
    const OstrelLauncherCNetplay* t = m->netplay;
    bool in_room = false;
    // The provider's callback wins when there is one; the LAN flag counts only without it. A null
    // netplay table means not in a room.
    if (t) in_room = t->in_lobby ? t->in_lobby(t->user) != 0 : m->np_joined_lan;
    if (in_room && m->view != kViewLobbyRoom) {
        launcher_model_set_view(m, kViewLobbyRoom);
        g_match_settings_synced = 0;
    } else if (!in_room && m->view == kViewLobbyRoom) {
        // Room-only state is dropped on the way out, so the next room doesn't start with its
        // panels already open.
        m->np_joined_lan = m->np_room_settings_open = m->np_lobby_mods_open = false;
        g_match_settings_synced = 0;
        launcher_model_set_view(m, kViewNetplayLobbies);
        // Marks the lobby list as not yet requested, since the one from before the room may be
        // stale.
        m->np_list_requested = false;
    }
}

void header_rule(const LauncherTheme& t) {
    // ImGui adds the item spacing after the dummy, so it is subtracted here: with a spacing of 4,
    // a dummy of 4 yields the 8 pixel gap.
    ImGui::Dummy(ImVec2(0.0f, 8.0f - ImGui::GetStyle().ItemSpacing.y));
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 l = theme_u32(t.highlight, 0.9f), r = theme_u32(t.highlight, 0.15f);
    // Corner colours run clockwise from the top left, so l, r, r, l fades from left to right.
    dl->AddRectFilledMultiColor(a, ImVec2(a.x + w, a.y + 2.0f), l, r, r, l);
    const ImVec2 half(a.x + w * 0.5f, a.y + 2.0f);
    const struct {
        float grow, alpha;
    } glows[] = {{6.0f, 1.0f / 60.0f}, {4.0f, 1.0f / 30.0f}, {2.0f, 0.05f}};
    // Widest and faintest first. The layers overlap, so the glow gets stronger towards the line,
    // and it covers only the left half.
    for (const auto& g : glows)
        dl->AddRectFilled(ImVec2(a.x - g.grow, a.y - g.grow), ImVec2(half.x + g.grow, half.y + g.grow),
                          theme_u32(t.highlight, g.alpha), g.grow);
    // Draw list calls don't move the layout cursor, so the 2 pixel line has to be stepped over by
    // hand.
    ImGui::SetCursorScreenPos(ImVec2(a.x, a.y + 2.0f));
    ImGui::Dummy(ImVec2(0.0f, 12.0f - ImGui::GetStyle().ItemSpacing.y));
}

// The name shown on the player-name button and copied into the name dialog.
const char* player_name(const LauncherModel* m) {
    const char* signed_in = np_signed_in_name(m);
    return signed_in ? signed_in : m->settings.np_display_name;
}

void lobby_mods_label(const LauncherModel* m, const LauncherTheme& t, float right, float row_top) {
    char label[256];
    const OstrelLauncherCModProvider* p = m->mod_provider;
    if (!p) {
        copy_str(label, sizeof label, T("LOBBY"));
    } else {
        int count = 0;
        char first[128] = {};
        const int n = p->feature_count ? p->feature_count(p->context) : 0;
        // Without a feature_get callback the loop doesn't run and the label falls through to the
        // vanilla text.
        for (int i = 0; i < n && p->feature_get; ++i) {
            OstrelLauncherCModFeature f{};
            if (!p->feature_get(p->context, i, &f) || !f.enabled || !launcher_mod_feature_listed(p, &f)) continue;
            // Only the first name is kept; later matches just count. With A and C enabled and B
            // disabled, the label becomes "Mods: A +1 more".
            if (count++ == 0) copy_str(first, sizeof first, f.name);
        }
        if (count == 0) copy_str(label, sizeof label, "Mods: vanilla match");
        else if (count == 1) std::snprintf(label, sizeof label, "Mods: %s", first);
        else std::snprintf(label, sizeof label, "Mods: %s +%d more", first, count - 1);
    }
    const ImVec2 ts = ImGui::CalcTextSize(label);
    // Right-aligned, and centred in the 34 pixel button row: text 14 high starts 10 below row_top.
    ImGui::SetCursorPos(ImVec2(right - ts.x, row_top + (34.0f - ts.y) * 0.5f));
    ImGui::TextColored(theme_vec4(t.highlight), "%s", label);
}

} // namespace

void draw_header(LauncherModel* m, const LauncherTheme* th) {
    const LauncherTheme& t = *th;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float top = ImGui::GetCursorPosY();
    const float lh = ImGui::GetTextLineHeight();
    // Height of the title at 1.55 scale plus one normal line and the spacing between them. With a
    // line height of 16 and a spacing of 4 that is 44.8.
    const float header_lh = lh + 1.55f * lh + style.ItemSpacing.y;
    const LauncherTexture* brand = launcher_header_texture(false);
    if (brand && brand->id && brand->width >= 1) {
        ImVec2 box(44.0f, 33.0f);
        const char* named = m->profile ? m->profile->brand_image : nullptr;
        // A profile with its own brand image gets a 32 high box up to 130 wide. A 256x64 texture
        // gets 128x32; a 300x60 one is capped at 130 and then fitted to 130x26.
        if (named && *named && brand->height >= 1)
            box = ImVec2(std::min(static_cast<float>(brand->width) * 32.0f / static_cast<float>(brand->height), 130.0f),
                         32.0f);
        const ImVec2 drawn = fitted_size(*brand, box);
        ImGui::SetCursorPosY(top + (header_lh - drawn.y) * 0.5f);
        fitted_image(*brand, box);
        ImGui::SameLine(0.0f, 12.0f);
        // SameLine returns to the image's centred row; without this the title would start lower
        // than the header's top.
        ImGui::SetCursorPosY(top);
    }
    // The group keeps the second row aligned under the title instead of at the window's left edge.
    ImGui::BeginGroup();
    ImGui::SetWindowFontScale(1.55f);
    ImGui::TextUnformatted(m->title ? m->title : "(null)");
    ImGui::SetWindowFontScale(1.0f);
    const LauncherTexture* mark = launcher_header_texture(true);
    if (mark && mark->id && mark->width >= 1) {
        ImGui::Dummy(ImVec2(0.0f, 2.0f - style.ItemSpacing.y));
        fitted_image(*mark, ImVec2(240.0f, 20.0f));
    } else if (m->system_name && *m->system_name) {
        ImGui::TextColored(theme_vec4(t.text_dim), "%s", m->system_name);
    }
    ImGui::EndGroup();
    // The buttons below are placed by absolute position, so the cursor is saved here and restored
    // at the end for the rule that follows.
    const ImVec2 after = ImGui::GetCursorPos();

    const float row_top = top + 6.0f;
    const float right = ImGui::GetWindowContentRegionMax().x;
    // Copied once, so a click that changes the view can't alter which buttons the rest of this
    // header draws.
    const int view = m->view;
    if (view == kViewDashboard) {
        const bool mods = m->mod_provider != nullptr;
        const bool credits = m->credits && *m->credits;
        const int n = 1 + (mods ? 1 : 0) + (m->assist_offered ? 1 : 0) + (credits ? 1 : 0);
        // The row's width is computed first so that it ends at the right edge: three buttons take
        // 3 * 110 + 2 * 6 = 342.
        ImGui::SetCursorPos(ImVec2(right - (110.0f * static_cast<float>(n) + 6.0f * static_cast<float>(n - 1)), row_top));
        const ImVec2 size(110.0f, 34.0f);
        if (ImGui::Button(T("Settings"), size)) launcher_model_set_view(m, kViewSettings);
        if (mods) {
            ImGui::SameLine(0.0f, 6.0f);
            // Read once, so that BeginDisabled and EndDisabled stay paired even if the button
            // changes the model.
            const bool can = launcher_model_can_open_mods(m);
            if (!can) ImGui::BeginDisabled();
            if (ImGui::Button(T("Mods"), size)) launcher_model_set_view(m, kViewMods);
            if (!can) ImGui::EndDisabled();
            if (!can) item_tooltip(T("Please select a valid game disc first."), kTooltipDelay, true);
        }
        if (m->assist_offered) {
            ImGui::SameLine(0.0f, 6.0f);
            if (ImGui::Button(T("Assist Tools"), size)) launcher_model_set_view(m, kViewAssist);
        }
        if (credits) {
            ImGui::SameLine(0.0f, 6.0f);
            if (ImGui::Button(T("Credits"), size)) launcher_model_set_view(m, kViewCredits);
        }
    }
    if ((view == kViewNetplayLobbies || view == kViewNetplayMode) && m->netplay_enabled) {
        const char* name = player_name(m);
        char label[96];
        std::snprintf(label, sizeof label, "%s##np_player_name", *name ? name : T("Set player name"));
        // Leaves room for the 110 wide Back button and a gap of 6 to its left.
        ImGui::SetCursorPos(ImVec2(right - 110.0f - 170.0f - 6.0f, row_top));
        if (ImGui::Button(label, ImVec2(170.0f, 34.0f))) {
            // The dialog starts from the name currently shown, with no error left over from an
            // earlier attempt.
            copy_str(m->np_name_edit, sizeof m->np_name_edit, player_name(m));
            m->np_name_error[0] = '\0';
            m->np_name_prompt_open = true;
        }
    }
    // The room has no Back button, as lobby_follow would return to the room while membership
    // lasts.
    if (view != kViewDashboard && view != kViewLobbyRoom) {
        ImGui::SetCursorPos(ImVec2(right - 110.0f, row_top));
        if (ImGui::Button(T("< Back"), ImVec2(110.0f, 34.0f)))
            launcher_model_set_view(m, view == kViewSignIn || view == kViewNetplayLobbies ? kViewNetplayMode
                                                                                          : kViewDashboard);
    }
    if (view == kViewLobbyRoom) lobby_mods_label(m, t, right, row_top);
    ImGui::SetCursorPos(after);
}

void draw_ui(LauncherModel* m, const LauncherTheme* t, float logical_width) {
    // Returns before any push or Begin, so ImGui's stacks stay balanced.
    if (!m || !t) return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    draw_crt_background(vp->Pos, vp->Size);
    // The window is transparent so that the background drawn just before shows through. Begin has
    // read these styles by the time they are popped, and child windows and popups don't inherit
    // them.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::Begin("##launcher", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    // Has to precede the header and the body, which both depend on the view.
    lobby_follow(m);
    draw_header(m, t);
    header_rule(*t);

    // Reserves 92 below the body for the footer, but keeps at least 80: 600 available gives 508,
    // 150 gives 80.
    const float body_h = std::max(ImGui::GetContentRegionAvail().y - 92.0f, 80.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("body", ImVec2(0.0f, body_h), false);
    ImGui::PopStyleColor();
    // A view outside the table leaves the body empty instead of indexing past it.
    if (m->view >= 0 && m->view <= 9 && kViewBodies[m->view]) kViewBodies[m->view](m, t, logical_width);
    // Handled before EndChild, while the current window is still the body, so position, height and
    // scroll refer to it. The flag is cleared even when no scrolling is needed, so each request
    // acts once.
    if (note_reveal_request.flag) {
        note_reveal_request.flag = 0;
        const float top = ImGui::GetWindowPos().y;
        const float d = launcher_model_scroll_into_view(note_reveal_request.top, note_reveal_request.bottom, top,
                                                        top + ImGui::GetWindowHeight(), 10.0f);
        if (d != 0.0f) ImGui::SetScrollY(ImGui::GetScrollY() + d);
    }
    ImGui::EndChild();
    draw_footer(m, t);
    // Dialogs are held back while a launch commit is active; the footer is still drawn.
    if (!(s_launch_commit && s_launch_commit->active)) draw_dialogs(m, t);
    ImGui::End();
}
