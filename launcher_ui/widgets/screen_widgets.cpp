/*
 * Draws the launcher's call-to-action button, its delayed tooltips and the children that size
 * themselves to their content. The button paints itself through the window's draw list over an
 * invisible ImGui button. Tooltips act on the item submitted last, so they must be called right
 * after it. The card and auto-child pairs share one table of measured heights and one stack of
 * open children: begin looks up the height and pushes its key, end measures the content and pops.
 * Each begin therefore needs its matching end, in nested order.
 */
#include "launcher_ui/widgets/screen_widgets.h"

#include <imgui_internal.h>

#include <algorithm>

#include <unordered_map>

#include "launcher_ui/screens/crt_background.h"
#include "runtime_ui/launcher_theme.h"

ImU32 theme_u32(const LauncherRgba& c, float alpha_scale) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * alpha_scale));
}

ImVec4 theme_vec4(const LauncherRgba& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// The 21 units are the 11-wide play triangle plus a gap of 10. With the icon, a box of 200 and a
// label of 79 give a content of 100 and a label at 50 + 21 = 71; without it the label starts at
// 60.5.
float neon_cta_label_x(float box_width, float label_width, bool play_icon) {
    const float content = label_width + (play_icon ? 21.0f : 0.0f);
    return (box_width - content) * 0.5f + (play_icon ? 21.0f : 0.0f);
}

bool neon_cta(const char* id, const char* label, const ImVec2& size, bool enabled, bool play_icon) {
    // Without an active theme no item is submitted at all, so the layout cursor does not move
    // either.
    if (!g_th) return false;
    const LauncherTheme& t = *g_th;
    if (!enabled) ImGui::BeginDisabled();
    const bool pressed = ImGui::InvisibleButton(id, size);
    const bool hovered = enabled && ImGui::IsItemHovered();
    const bool focused = ImGui::IsItemFocused();
    if (!enabled) ImGui::EndDisabled();
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImVec2 b = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float r = t.frame_rounding;
    if (enabled) {
        const float base = hovered ? 0.16f : 0.10f;
        // Six translucent layers, drawn from the largest to the smallest with rising alpha. Where
        // they overlap the colour adds up, so the glow is strongest next to the button and fades
        // outwards.
        for (int k = 1; k <= 6; ++k) {
            const float grow = 2.0f * static_cast<float>(7 - k); // 12 outermost .. 2 innermost
            dl->AddRectFilled(ImVec2(a.x - grow, a.y - grow), ImVec2(b.x + grow, b.y + grow),
                              theme_u32(t.accent, base * static_cast<float>(k) / 6.0f), r + grow);
        }
    }
    const LauncherRgba& top = enabled ? t.accent : t.panel_raised;
    const LauncherRgba& bottom = enabled ? t.accent_deep : t.panel;
    dl->AddRectFilled(a, b, theme_u32(bottom), r);
    dl->PushClipRect(a, b, true);
    const ImU32 ct = theme_u32(top), cb = theme_u32(bottom);
    dl->AddRectFilledMultiColor(a, b, ct, ct, cb, cb);
    dl->PopClipRect();
    dl->AddRect(a, b, enabled ? theme_u32(t.accent, hovered ? 0.9f : 0.5f) : theme_u32(t.border), r, 0, 1.0f);
    if (focused)
        dl->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2), theme_u32(t.focus), r + 2.0f, 0, t.line_width);
    const ImU32 lc = theme_u32(enabled ? t.on_accent : t.text_dim);
    // Text from "##" on belongs to the ID only; it is neither measured nor drawn.
    const char* end = ImGui::FindRenderedTextEnd(label);
    const ImVec2 ts = ImGui::CalcTextSize(label, end);
    const float cy = (a.y + b.y) * 0.5f;
    // Must centre the same way as neon_cta_label_x, or icon and label drift apart.
    const float content_left = a.x + (size.x - (ts.x + (play_icon ? 21.0f : 0.0f))) * 0.5f;
    if (play_icon)
        dl->AddTriangleFilled(ImVec2(content_left, cy - 6.05f), ImVec2(content_left, cy + 6.05f),
                              ImVec2(content_left + 11.0f, cy), lc);
    const float line = ImGui::GetTextLineHeight();
    dl->AddText(ImVec2(a.x + neon_cta_label_x(size.x, ts.x, play_icon), cy - line * 0.5f), lc, label, end);
    return enabled && pressed;
}

namespace {

// One hover timer for all items that ImGui does not time itself: the item, the last frame it was
// asked about and when its hover began.
ImGuiID s_tip_item = 0;
int s_tip_frame = -1;
double s_tip_since = 0.0;

// Seconds the last item has been hovered: ImGui's own timer when it tracks the item,
// else ours (disabled items are not tracked by 1.86).
float hovered_seconds() {
    ImGuiContext& g = *GImGui;
    const ImGuiID id = ImGui::GetItemID();
    if (id != 0 && g.HoveredId == id) return g.HoveredIdTimer;
    const int frame = ImGui::GetFrameCount();
    // The hover restarts on another item or after a frame without a question. Last asked in frame
    // 100, it goes on in frame 101 but starts anew in frame 102.
    if (s_tip_item != id || s_tip_frame < frame - 1) {
        s_tip_item = id;
        s_tip_since = ImGui::GetTime();
    }
    s_tip_frame = frame;
    return static_cast<float>(ImGui::GetTime() - s_tip_since);
}

// Height measured at the child's last end; 0 means not measured yet and makes begin use its
// fallback.
struct CardSize {
    float height = 0.0f;
};
std::unordered_map<ImGuiID, CardSize> s_cards;
ImVector<ImGuiID> s_card_stack;

} // namespace

bool item_tooltip_begin(float delay, bool on_disabled) {
    const ImGuiHoveredFlags flags = on_disabled ? ImGuiHoveredFlags_AllowWhenDisabled : ImGuiHoveredFlags_None;
    // Has to come before hovered_seconds: that timer tells the end of a hover by the frames in
    // which it is not called. After a true result the caller owes one item_tooltip_end, after
    // false none.
    if (!ImGui::IsItemHovered(flags)) return false;
    if (hovered_seconds() < delay) return false;
    ImGui::BeginTooltip();
    return true;
}

void item_tooltip_end() { ImGui::EndTooltip(); }

bool item_tooltip(const char* text, float delay, bool on_disabled) {
    if (!text || !*text || !item_tooltip_begin(delay, on_disabled)) return false;
    ImGui::TextUnformatted(text);
    item_tooltip_end();
    return true;
}

void card_begin(const char* id, float width, float min_height) {
    ImGui::PushID(id);
    // Hashed inside the pushed ID, so that cards sharing the "##card" name keep separate heights.
    // card_end pops that ID.
    const ImGuiID key = ImGui::GetID("##card");
    const float h = s_cards[key].height;
    s_card_stack.push_back(key);
    ImGui::BeginChild("##card", ImVec2(width, h > 0.0f ? h : min_height), true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
}

void auto_child_begin(const char* id, float width, bool border, bool transparent) {
    // Hashed in the caller's ID scope without pushing one; two children with the same id there
    // would overwrite each other's height.
    const ImGuiID key = ImGui::GetID(id);
    const float h = s_cards[key].height;
    s_card_stack.push_back(key);
    // Unmeasured: the room left, so that nothing inside is clipped away on the measuring frame.
    const float first = std::max(ImGui::GetContentRegionAvail().y, 1.0f);
    // The background is painted within BeginChild, so the colour is popped right after it and
    // children nested inside keep their own.
    if (transparent) ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::BeginChild(id, ImVec2(width, h > 0.0f ? h : first), border,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    if (transparent) ImGui::PopStyleColor();
}

void auto_child_end() {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // Must run before EndChild, while the child is still the current window. A child at y 100
    // whose content reaches down to 340, unscrolled and with a padding of 8, measures 248.
    const float content = w->DC.CursorMaxPos.y - w->Pos.y + w->Scroll.y + w->WindowPadding.y;
    if (!s_card_stack.empty()) {
        s_cards[s_card_stack.back()].height = content;
        s_card_stack.pop_back();
    }
    ImGui::EndChild();
}

void card_end() {
    auto_child_end();
    ImGui::PopID();
}
