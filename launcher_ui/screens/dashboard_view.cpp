/*
 * Gathers the profile's dashboard panels that are registered, drawable and available into fixed
 * slots, then picks one of four layouts from the width, the presence of a save panel and the
 * model's tabbed state. Columns that must fit their content are ImGui children sized from the
 * height measured a frame earlier, kept by ImGui id in a process-wide map. Two global flags tell
 * panels which layout is drawing them; each is raised just before a draw and lowered right after
 * it.
 */
#include "launcher_ui/screens/dashboard_view.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "launcher/model/launcher_model.h"
#include "launcher/model/player_input.h"
#include "launcher/model/system_profiles.h"
#include "launcher_ui/screens/main_screen.h"
#include "launcher_ui/screens/panel_registry.h"
#include "runtime_ui/launcher_theme.h"

uint8_t g_dash_game_alone = 0;
uint8_t g_dash_save_compact = 0;

namespace {

constexpr float kNarrowBelow = 820.0f;
constexpr float kLeftWidth = 400.0f;
constexpr float kRightWidth = 608.0f;
constexpr float kThirdMin = 300.0f;

// The order is also the drawing order of the narrow layout, and kSlotIds must list its names in
// the same order.
enum Slot { kGame, kController, kTpak, kIdentity, kSave, kSlots };
constexpr const char* kSlotIds[kSlots] = {"game", "controller", "tpak", "identity", "save"};

// The list ends with a null pointer. A null list holds nothing, so a model without a profile gets
// no panels.
bool listed(const char* const* list, const char* id) {
    for (; list && *list; ++list)
        if (std::strcmp(*list, id) == 0) return true;
    return false;
}

// ImGui 1.86 children cannot follow their content: each keeps the height its content
// reached on the previous frame.
std::unordered_map<ImGuiID, float> s_heights;
// Ids of the fitted children open at the moment, innermost last, so each end stores its height
// under the id its begin used.
ImVector<ImGuiID> s_fit_stack;

// A column without background or border (the panels in it draw their own).
void column_begin(const char* id, const ImVec2& size, ImGuiWindowFlags flags = 0) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild(id, size, false, flags);
    ImGui::PopStyleColor();
}

void fit_child_begin(const char* id, float width) {
    const ImGuiID key = ImGui::GetID(id);
    s_fit_stack.push_back(key);
    const float h = s_heights[key];
    // ImGui reads a height of 0 as "take all remaining space", so a child not yet measured opens
    // one pixel high for its first frame.
    column_begin(id, ImVec2(width, h > 0.0f ? h : 1.0f), ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
}

// Ends the child; returns its height as drawn this frame.
float fit_child_end() {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // CursorMaxPos is a screen position already shifted by scrolling, so the scroll is added back:
    // with the window at 100, the lowest item at 340 and no scroll, the content is 240 high.
    const float content = w->DC.CursorMaxPos.y - w->Pos.y + w->Scroll.y;
    const float drawn = w->Size.y;
    ImGui::EndChild();
    if (!s_fit_stack.empty()) {
        s_heights[s_fit_stack.back()] = content;
        s_fit_stack.pop_back();
    }
    return drawn;
}

struct Dash {
    LauncherModel* m;
    const LauncherTheme* t;
    const LauncherPanel* slot[kSlots] = {};
    float gap;
    bool drew = false;

    // Draws a present slot, after a vertical gap when something stands above it.
    void put(Slot s) {
        if (!slot[s]) return;
        // ImGui has already moved the cursor by ItemSpacing.y after the previous item, so only the
        // rest is added: a gap of 12 with a spacing of 8 moves it 4 further.
        if (drew) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + gap - ImGui::GetStyle().ItemSpacing.y);
        slot[s]->draw(m, t);
        drew = true;
    }

    // Ends with SameLine, so the child the caller opens next becomes the column to the right.
    // Without a game panel the cursor stays put and that column starts at the left edge.
    float left_column(bool fill) {
        if (!slot[kGame]) return 0.0f;
        g_dash_game_alone = fill ? 1 : 0;
        float h;
        if (fill) {
            column_begin("dash_l", ImVec2(kLeftWidth, 0.0f));
            slot[kGame]->draw(m, t);
            h = ImGui::GetWindowHeight();
            ImGui::EndChild();
        } else {
            fit_child_begin("dash_l", kLeftWidth);
            slot[kGame]->draw(m, t);
            h = fit_child_end();
        }
        g_dash_game_alone = 0;
        ImGui::SameLine(0.0f, gap);
        return h;
    }

    void narrow() {
        g_dash_game_alone = 0;
        bool any = false;
        for (int s = 0; s < kSlots; ++s) {
            if (!slot[s]) continue;
            if (any) ImGui::Spacing();
            slot[s]->draw(m, t);
            any = true;
        }
        if (launcher_model_start_from_available(m)) {
            ImGui::Spacing();
            draw_start_from(m, t, ImGui::GetContentRegionAvail().x, 0.0f);
        }
    }

    void wide_alone() {
        left_column(true);
        if (!slot[kController]) return;
        column_begin("dash_r", ImVec2(0.0f, 0.0f));
        drew = false;
        put(kController);
        put(kTpak);
        put(kIdentity);
        ImGui::EndChild();
    }

    void wide_tabbed() {
        const float left_h = left_column(false);
        const float avail = ImGui::GetContentRegionAvail().x;
        const float right_w = std::min(avail, kRightWidth);
        // avail is measured after the left column and its gap. With a gap of 12, the third column
        // appears from 12 + 608 + 300 = 920 remaining units on.
        const bool third = gap + kRightWidth + kThirdMin <= avail;
        const bool start_from = launcher_model_start_from_available(m);
        fit_child_begin("dash_r", right_w);
        // Reset for each new column, or its first panel would get a gap above it.
        drew = false;
        if (!m->tpak_title) put(kController);
        put(kTpak);
        put(kIdentity);
        put(kSave);
        if (start_from && !third) {
            if (drew) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + gap - ImGui::GetStyle().ItemSpacing.y);
            draw_start_from(m, t, right_w, 0.0f);
        }
        const float right_h = fit_child_end();
        if (start_from && third) {
            ImGui::SameLine(0.0f, gap);
            draw_start_from(m, t, ImGui::GetContentRegionAvail().x, std::max(left_h, right_h));
        }
    }

    // Up to two visible players share a column that grows with its content. From three on the
    // column takes the remaining height, and the controller panel gets a scrolling area of its
    // own.
    void wide_players() {
        left_column(false);
        if (!slot[kController]) return;
        drew = false;
        if (launcher_model_visible_player_count(m) < 3) {
            fit_child_begin("dash_r", 0.0f);
            put(kController);
            put(kTpak);
            put(kIdentity);
            put(kSave);
            fit_child_end();
            return;
        }
        // With 700 units left and a gap of 12, the player list gets 700 - 300 - 12 = 388 and the
        // panels below it keep the rest. The list keeps at least 100.
        const float h = std::max(ImGui::GetContentRegionAvail().y, 80.0f);
        column_begin("dash_r", ImVec2(0.0f, h), ImGuiWindowFlags_NoScrollbar);
        // A long player list scrolls inside its own area above the save panel.
        column_begin("dash_ctrl", ImVec2(0.0f, std::max(h - 300.0f - gap, 100.0f)));
        slot[kController]->draw(m, t);
        ImGui::EndChild();
        drew = true;
        put(kTpak);
        put(kIdentity);
        g_dash_save_compact = 1;
        put(kSave);
        g_dash_save_compact = 0;
        ImGui::EndChild();
    }
};

} // namespace

void dashboard_view_draw(LauncherModel* m, const LauncherTheme* t, float width) {
    if (!m || !t) return;
    g_dash_window_h = ImGui::GetWindowHeight();
    Dash d{m, t, {}, t->space_m};
    const char* const* list = m->profile ? m->profile->dashboard_panels : nullptr;
    for (int s = 0; s < kSlots; ++s) {
        if (!listed(list, kSlotIds[s])) continue;
        const LauncherPanel* p = launcher_panel_find(kSlotIds[s]);
        // draw is checked here because the layouts call it on a filled slot without asking again.
        if (p && p->draw && launcher_panel_available(p, m)) d.slot[s] = p;
    }
    if (width < kNarrowBelow) d.narrow();
    else if (!d.slot[kSave]) d.wide_alone();
    else if (launcher_model_dashboard_tabbed(m)) d.wide_tabbed();
    else d.wide_players();
}
