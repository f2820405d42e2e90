// A Dear ImGui context without a renderer: display size set, font atlas built, frames
// begun and ended by the test, windows looked up by name afterwards.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>

class HeadlessImGui {
  public:
    HeadlessImGui(float width, float height) {
        previous_ = ImGui::GetCurrentContext();
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 60.0f;
        for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    }
    ~HeadlessImGui() {
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_ == context_ ? nullptr : previous_);
    }
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

    void frame(const std::function<void()>& body) {
        ImGui::NewFrame();
        body();
        ImGui::Render();
    }

    // A top-level window by its name, or a child by the name given to BeginChild.
    static ImGuiWindow* window(const char* name) {
        if (ImGuiWindow* w = ImGui::FindWindowByName(name)) return w;
        ImGuiContext& g = *GImGui;
        const size_t n = std::strlen(name);
        for (ImGuiWindow* w : g.Windows) {
            const char* slash = std::strrchr(w->Name, '/');
            if (slash && std::strncmp(slash + 1, name, n) == 0 && slash[1 + n] == '_') return w;
        }
        return nullptr;
    }

    void key(int imgui_key, bool down) { ImGui::GetIO().KeysDown[ImGui::GetIO().KeyMap[imgui_key]] = down; }

  private:
    ImGuiContext* previous_ = nullptr;
    ImGuiContext* context_ = nullptr;
};
