// Small helpers the lobby screens share: the table in netplay mode, centred modals and
// coloured or wrapped texts.
#pragma once

#include <imgui.h>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "runtime_ui/launcher_theme.h"

namespace lobby_ui {

inline const char* T(const char* s) { return launcher_i18n_text(s); }

// The table while netplay mode is on, else null.
inline const OstrelLauncherCNetplay* table_of(const LauncherModel* m) {
    return m && m->netplay_enabled && m->netplay ? m->netplay : nullptr;
}

// Opens the modal centred on the main viewport on the frame its flag asks for it.
inline void modal_open(const char* name, bool flag) {
    if (flag && !ImGui::IsPopupOpen(name)) {
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                                ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
        ImGui::OpenPopup(name);
    }
}

// The modal of a request flag: opened while the flag is set, closed when it drops; width 0
// sizes to the content.
inline bool modal_begin(const char* name, bool flag, float width = 0.0f, bool* close_box = nullptr) {
    modal_open(name, flag);
    if (width > 0.0f) ImGui::SetNextWindowSize(ImVec2(width, 0.0f));
    if (!ImGui::BeginPopupModal(name, close_box, ImGuiWindowFlags_AlwaysAutoResize)) return false;
    if (!flag || (close_box && !*close_box)) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

inline void text_c(const LauncherRgba& c, const char* s) { ImGui::TextColored(theme_vec4(c), "%s", s); }

inline void wrapped_c(const LauncherRgba& c, const char* s, float width = 0.0f) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(c));
    ImGui::PushTextWrapPos(width > 0.0f ? ImGui::GetCursorPosX() + width : 0.0f);
    ImGui::TextUnformatted(s);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

inline void wrapped(const char* s, float width = 0.0f) {
    ImGui::PushTextWrapPos(width > 0.0f ? ImGui::GetCursorPosX() + width : 0.0f);
    ImGui::TextUnformatted(s);
    ImGui::PopTextWrapPos();
}

// Text vertically centred in a row of height h starting at the cursor.
inline void centred_text(const LauncherRgba& c, const char* s, float h) {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (h - ImGui::GetTextLineHeight()) * 0.5f);
    text_c(c, s);
}

// The country flag followed on the same line by what comes next; nothing for a code that is
// not two letters (the flag draws nothing then, and a bare SameLine would climb a line).
void flag_then(const LauncherTheme& th, const char* code);

} // namespace lobby_ui
