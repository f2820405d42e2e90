/*
 * Paints the launcher's backdrop into ImGui's background draw list and the scanlines into the
 * foreground list, so windows lie between the two. Nothing is drawn while g_th is null, so the
 * window loop must set the theme before a frame asks for the backdrop.
 */
#include "launcher_ui/screens/crt_background.h"

#include <imgui.h>

const LauncherTheme* g_th = nullptr;

namespace {
ImU32 packed(const LauncherRgba& c, float alpha_scale = 1.0f) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * alpha_scale));
}
} // namespace

// Steps as the drawing loop does from a top edge of 0: a height of 7 gives rows 0, 3 and 6, so 3.
// Zero or less gives 0.
int crt_scanline_count(float height) {
    int n = 0;
    for (float y = 0.0f; y < height; y += 3.0f) ++n;
    return n;
}

void draw_crt_background(const ImVec2& pos, const ImVec2& size) {
    if (!g_th) return;
    const LauncherTheme& t = *g_th;
    ImDrawList* back = ImGui::GetBackgroundDrawList();
    const float right = pos.x + size.x;
    const float bottom = pos.y + size.y;
    const float split = pos.y + size.y * 0.42f;
    const ImU32 bg = packed(t.bg), raised = packed(t.bg_raised);
    back->AddRectFilledMultiColor(pos, ImVec2(right, split), bg, bg, raised, raised);
    back->AddRectFilledMultiColor(ImVec2(pos.x, split), ImVec2(right, bottom), raised, raised, bg, bg);
    const ImU32 glow_top = packed(t.accent, 0.1f), glow_end = packed(t.accent, 0.0f);
    back->AddRectFilledMultiColor(pos, ImVec2(right, pos.y + 90.0f), glow_top, glow_top, glow_end, glow_end);
    if (!t.scanlines) return;
    ImDrawList* front = ImGui::GetForegroundDrawList();
    const ImU32 line = packed(t.shadow);
    for (float y = pos.y; y < bottom; y += 3.0f) front->AddLine(ImVec2(pos.x, y), ImVec2(right, y), line, 1.0f);
}
