// A headless ImGui context for layout tests: display size set, the launcher's Latin font
// built into the atlas (ImGui's own font when the build has none), nothing rendered.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

#include "launcher_ui/screens/crt_background.h"
#include "runtime_ui/launcher_theme.h"

namespace layout_test {

struct Headless {
    ImGuiContext* ctx;
    LauncherTheme theme = launcher_theme_by_name("psx");
    explicit Headless(ImVec2 display = ImVec2(1100.0f, 880.0f)) {
        ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = display;
        io.DeltaTime = 1.0f / 60.0f;
        const std::string lato = std::string(VDZ_BINARY_DIR) + "/assets/fonts/LatoLatin-Regular.ttf";
        if (std::FILE* f = std::fopen(lato.c_str(), "rb")) {
            std::fclose(f);
            io.Fonts->AddFontFromFileTTF(lato.c_str(), theme.font_size);
        }
        unsigned char* px;
        int w, h;
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
        g_th = &theme;
    }
    ~Headless() {
        g_th = nullptr;
        ImGui::DestroyContext(ctx);
    }
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;

    // One frame with body inside a full-size window without padding at (0, 0).
    void frame(const std::function<void()>& body, ImVec2 size = ImVec2(0, 0)) {
        ImGui::NewFrame();
        const ImVec2 ds = ImGui::GetIO().DisplaySize;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(size.x > 0 ? size : ds);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("t", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar);
        ImGui::PopStyleVar();
        body();
        ImGui::End();
        ImGui::Render();
    }
    // Moves the mouse to p, presses and releases the left button over three frames.
    void click(ImVec2 p, const std::function<void()>& body, ImVec2 size = ImVec2(0, 0)) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = p;
        frame(body, size);
        io.MouseDown[0] = true;
        frame(body, size);
        io.MouseDown[0] = false;
        frame(body, size);
        io.MousePos = ImVec2(-1, -1);
    }
};

// A window drawn this frame whose name ends in "/<id>_XXXXXXXX"; the innermost such one.
inline ImGuiWindow* child(const char* id, const char* parent = nullptr) {
    const std::string key = std::string("/") + id + "_";
    ImGuiWindow* found = nullptr;
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!w->Active) continue;
        const char* at = std::strstr(w->Name, key.c_str());
        if (!at || std::strchr(at + 1, '/')) continue;
        if (parent && !std::strstr(w->Name, (std::string("/") + parent + "_").c_str())) continue;
        found = w;
    }
    return found;
}

enum class Swept { Missing, Disabled, Clicked };

// Steps the mouse over the window, from its corner plus inset, until ImGui reports the item
// hovered, then presses and releases it over two more frames (draw runs one frame each
// time); the mouse leaves the window afterwards. With disabled_stops a disabled item is
// found but not clicked.
inline Swept sweep_click(const ImGuiWindow* w, ImGuiID id, const std::function<void()>& draw, ImVec2 inset, ImVec2 step,
                         bool disabled_stops = false) {
    if (!w) return Swept::Missing;
    ImGuiIO& io = ImGui::GetIO();
    const ImRect r = w->Rect();
    Swept result = Swept::Missing;
    for (float y = r.Min.y + inset.y; y < r.Max.y && result == Swept::Missing; y += step.y)
        for (float x = r.Min.x + inset.x; x < r.Max.x; x += step.x) {
            io.MousePos = ImVec2(x, y);
            draw();
            if (GImGui->HoveredId != id) continue;
            if (disabled_stops && GImGui->HoveredIdDisabled) {
                result = Swept::Disabled;
                break;
            }
            io.MouseDown[0] = true;
            draw();
            io.MouseDown[0] = false;
            draw();
            result = Swept::Clicked;
            break;
        }
    io.MousePos = ImVec2(-1, -1);
    return result;
}

// The texts one frame's body draws, one a line.
inline std::string drawn_text(Headless& h, const std::function<void()>& body) {
    std::string out;
    h.frame([&] {
        ImGui::LogToBuffer();
        body();
        out = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
    });
    return out;
}

// The id of an item reached through a path of labels inside window w.
inline ImGuiID id_in(const ImGuiWindow* w, std::initializer_list<const char*> path) {
    ImGuiID id = w->ID;
    for (const char* p : path) id = ImHashStr(p, 0, id);
    return id;
}

inline bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

} // namespace layout_test
