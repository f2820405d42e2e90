/*
 * Draws the launcher's small controls in ImGui's immediate mode: tab rows, segment buttons, dots,
 * captions, shortened texts, fitted images and a pak combo. Most paint by hand on the window's
 * draw list and use an invisible button or a dummy to claim the layout space and input. Selections
 * are not stored here: a tab row returns the new index and the caller passes it back on the next
 * frame. Controller state arrives as a bit mask through the setters; oui_player_tabs hands the
 * held mask to oui_player_tabs_pads, which turns shoulder presses into a step for oui_tab_rows.
 */
#include "launcher_ui/widgets/launcher_widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher_ui/screens/crt_background.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "runtime_ui/launcher_theme.h"

namespace {

// Game-controller button numbers.
constexpr int kPadWest = 2;
// These are bit positions in the pad masks: button 9 is tested as 1 << 9, or 0x200.
constexpr int kPadLeftShoulder = 9;
constexpr int kPadRightShoulder = 10;

uint32_t s_pad_held = 0;
uint32_t s_pad_pressed = 0;
// Edges are taken once per frame, however many tab rows ask.
struct PadEdges {
    // -1 never equals the frame before the first call, so buttons already held at that point do
    // not count as new presses.
    int frame = -1;
    uint32_t before = 0, now = 0;
} s_edges;

const char* T(const char* s) { return launcher_i18n_text(s); }

// The radius of 5 makes the mark 10 pixels wide, the width that draw_dot reserves and oui_tab_rows
// allows for.
void ring_or_disc(ImDrawList* dl, ImVec2 c, bool on, ImU32 on_colour, ImU32 off_colour) {
    if (on) dl->AddCircleFilled(c, 5.0f, on_colour, 16);
    else dl->AddCircle(c, 5.0f, off_colour, 16, 1.5f);
}

// UTF-8 continuation bytes have 10 as their top two bits: 0x80 is one, the lead byte 0xE2 is not.
int utf8_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Copies src into out, cut before a character that would not fit whole.
void copy_whole_chars(char* out, int size, const char* src) {
    if (!out || size <= 0) return;
    size_t n = std::strlen(src);
    if (n >= static_cast<size_t>(size)) {
        // Steps back until the cut falls on a lead byte. For "aé" (3 bytes) and size 3, n starts
        // at 2, which is inside the é, and drops to 1, leaving "a".
        n = static_cast<size_t>(size) - 1;
        while (n > 0 && utf8_continuation(static_cast<unsigned char>(src[n]))) --n;
    }
    std::memcpy(out, src, n);
    out[n] = '\0';
}

} // namespace

void launcher_widgets_set_pad_held(uint32_t held) { s_pad_held = held; }
uint32_t launcher_widgets_pad_held() { return s_pad_held; }
void launcher_widgets_set_pad_pressed(uint32_t pressed) { s_pad_pressed = pressed; }
uint32_t launcher_widgets_pad_pressed() { return s_pad_pressed; }

OuiPlayerTabsLook dash_tabs_look(const LauncherTheme* t) {
    OuiPlayerTabsLook k{};
    // Without a theme the look is all zero: transparent colours and zero height.
    if (!t) return k;
    k.fill = theme_u32(t->control);
    k.fill_hover = theme_u32(t->control_hover);
    k.fill_selected = theme_u32(t->panel);
    k.outline_selected = theme_u32(t->border);
    k.label = theme_u32(t->text_dim);
    k.label_selected = theme_u32(t->text);
    k.bar = theme_u32(t->accent);
    k.dot_on = theme_u32(t->good);
    k.dot_off = theme_u32(t->text_dim);
    k.height = 34.0f;
    k.gap = 4.0f;
    k.rounding = t->frame_rounding;
    return k;
}

// Returns the clicked tab, else the current one moved by step, and 0 when there are no tabs. At
// most 8 tabs are shown, so labels and dots need min(n, 8) entries when given.
int oui_tab_rows(const char* name, int n, int current, const char* const* labels, const uint8_t* dots, float width,
                 const OuiPlayerTabsLook& look, int per_row, int step) {
    if (n < 1) return 0;
    const int count = std::min(n, 8);
    current = std::clamp(current, 0, count - 1);
    // The remainder of a negative number is negative in C++, so count is added before the second
    // %: with 4 tabs, current 0 and step -1, -1 + 4 gives tab 3.
    const int target = step != 0 ? ((current + step) % count + count) % count : current;

    float widest = 0.0f;
    for (int i = 0; i < count; ++i)
        widest = std::max(widest, ImGui::CalcTextSize(labels && labels[i] ? labels[i] : "").x);
    // 16 pixels for the dot and its gap, plus 8 of margin on either side of the group.
    widest += 32.0f;
    const float gap = look.gap;
    int c = std::max(1, std::min(count, per_row));
    // Falls back to two columns, then to one, when the widest tab does not fit. With width 400,
    // gap 4 and four columns, each gets 97; a widest tab of 110 therefore leads to two columns of
    // 198.
    if (c >= 2 && (width - gap * static_cast<float>(c - 1)) / static_cast<float>(c) < widest)
        c = (c == 2 || (width - gap) / 2.0f < widest) ? 1 : 2;
    const ImVec2 size((width - gap * static_cast<float>(c - 1)) / static_cast<float>(c), look.height);

    int clicked = -1;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float spacing_y = ImGui::GetStyle().ItemSpacing.y;
    ImGui::PushID(name);
    for (int i = 0; i < count; ++i) {
        // A new row replaces the style's vertical spacing with gap, so tabs are equally far apart
        // in both directions.
        if (i % c != 0) ImGui::SameLine(0.0f, gap);
        else if (i > 0) ImGui::SetCursorPosY(ImGui::GetCursorPosY() - spacing_y + gap);
        ImGui::PushID(i);
        if (ImGui::InvisibleButton("##tab", size)) clicked = i;
        const bool hovered = ImGui::IsItemHovered();
        // Moves the focus along with a shoulder step. It must follow the button directly, since
        // GetItemID means the last item submitted.
        if (step != 0 && i == target) ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        // Compares with target, so a shoulder step is highlighted in this frame; a click shows
        // once the caller passes the result back.
        const bool sel = i == target;
        dl->AddRectFilled(a, b, sel ? look.fill_selected : hovered ? look.fill_hover : look.fill, look.rounding);
        if (sel) {
            dl->AddRect(a, b, look.outline_selected, look.rounding, 0, 1.0f);
            dl->AddRectFilled(ImVec2(a.x + look.rounding, b.y - 3.0f), ImVec2(b.x - look.rounding, b.y), look.bar,
                              1.5f);
        }
        const char* label = labels && labels[i] ? labels[i] : "";
        const ImVec2 ts = ImGui::CalcTextSize(label);
        const float group = ts.x + 16.0f;
        const float gx = a.x + (size.x - group) * 0.5f;
        const float mid = a.y + size.y * 0.5f;
        ring_or_disc(dl, ImVec2(gx + 5.0f, mid), dots && dots[i] == 1, look.dot_on, look.dot_off);
        dl->AddText(ImVec2(gx + 16.0f, mid - ts.y * 0.5f), sel ? look.label_selected : look.label, label);
        ImGui::PopID();
    }
    ImGui::PopID();
    // A click wins over a shoulder step made in the same frame.
    return clicked >= 0 ? clicked : target;
}

int oui_player_tabs_pads(int n, int current, const uint8_t* dots, float width, const OuiPlayerTabsLook& look,
                         const char* caption, uint32_t pad_held) {
    const int frame = ImGui::GetFrameCount();
    // The first call of a frame fixes the edges, and later calls in that frame reuse them whatever
    // pad_held they pass. Updating on each call would make the second tab row lose the press.
    if (s_edges.frame != frame) {
        // If the tabs were not drawn in the previous frame, the present mask also serves as the
        // old one, so a shoulder button held while they appear does not switch tabs.
        s_edges.before = s_edges.frame == frame - 1 ? s_edges.now : pad_held;
        s_edges.now = pad_held;
        s_edges.frame = frame;
    }
    // Bits down now but not before: before 0x200 and now 0x600 leave 0x400, the right shoulder.
    const uint32_t pressed = s_edges.now & ~s_edges.before;
    int step = 0;
    // Shoulder presses are ignored during text entry, while an item is active, with any popup
    // open, or while button 2 is held. The edges were already taken above, so an ignored press is
    // not acted on later.
    const bool busy = ImGui::GetIO().WantTextInput || ImGui::IsAnyItemActive() ||
                      ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) ||
                      (s_edges.now & (1u << kPadWest));
    if (!busy)
        step = ((pressed >> kPadRightShoulder) & 1u ? 1 : 0) - ((pressed >> kPadLeftShoulder) & 1u ? 1 : 0);
    // Keeps the loop inside the 8-entry label arrays; a negative n becomes 0.
    const int count = std::clamp(n, 0, 8);
    char text[8][64];
    const char* labels[8];
    for (int i = 0; i < count; ++i) {
        std::snprintf(text[i], sizeof text[i], "%s %d", caption ? caption : "", i + 1);
        labels[i] = text[i];
    }
    // The ID is fixed, so two player tab rows in one window need different IDs pushed around them.
    return oui_tab_rows("player_tabs", count, current, labels, dots, width, look, 4, step);
}

int oui_player_tabs(int n, int current, const uint8_t* dots, float width, const OuiPlayerTabsLook& look,
                    const char* caption) {
    return oui_player_tabs_pads(n, current, dots, width, look, caption, s_pad_held);
}

bool segment_button(const char* id, const char* label, const ImVec2& size, bool selected, bool enabled,
                    const LauncherTheme* t) {
    if (!t) return false;
    ImGui::PushID(id);
    if (!enabled) ImGui::BeginDisabled();
    // The hidden ID depends on id alone, so a translated label does not change the button's
    // identity.
    const bool pressed = ImGui::InvisibleButton("##segment", size);
    const bool hovered = enabled && ImGui::IsItemHovered();
    if (!enabled) ImGui::EndDisabled();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const LauncherRgba& fill = selected ? t->accent : hovered ? t->control_hover : t->control;
    dl->AddRectFilled(a, b, theme_u32(fill), t->frame_rounding);
    dl->AddRect(a, b, theme_u32(t->border), t->frame_rounding, 0, 1.0f);
    const char* text = T(label ? label : "");
    const ImVec2 ts = ImGui::CalcTextSize(text);
    // Rounded down to whole pixels, since text at fractional positions looks blurred: a 43-pixel
    // label in a 100-pixel button starts at 28, not 28.5.
    const ImVec2 at(std::floor(a.x + (size.x - ts.x) * 0.5f), std::floor(a.y + (size.y - ts.y) * 0.5f));
    const LauncherRgba& colour = selected ? t->on_accent : enabled ? t->text : t->text_dim;
    dl->AddText(at, theme_u32(colour), text);
    ImGui::PopID();
    return enabled && pressed;
}

// Leaves the cursor on the same line, 8 pixels after the mark, so the next item becomes its label.
void draw_dot(bool on, ImU32 on_colour, ImU32 off_colour) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float line = ImGui::GetTextLineHeight();
    ring_or_disc(ImGui::GetWindowDrawList(), ImVec2(p.x + 5.0f, p.y + line * 0.5f), on, on_colour, off_colour);
    ImGui::Dummy(ImVec2(10.0f, line));
    ImGui::SameLine(0.0f, 8.0f);
}

void eyebrow_tracked(const char* caption) {
    if (!caption) caption = "";
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float line = ImGui::GetTextLineHeight();
    // Falls back to ImGui's text colour while no theme is set.
    const ImU32 colour = g_th ? theme_u32(g_th->highlight) : ImGui::GetColorU32(ImGuiCol_Text);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(ImVec2(p.x, p.y + 0.12f * line), ImVec2(p.x + 3.0f, p.y + 0.9f * line), colour, 1.5f);
    float x = p.x + 10.0f;
    // One character at a time (a translated caption may hold multi-byte ones).
    for (const char* c = caption; *c;) {
        const char* next = c + 1;
        while (*next && utf8_continuation(static_cast<unsigned char>(*next))) ++next;
        dl->AddText(ImVec2(x, p.y), colour, c, next);
        // The extra 2.2 pixels space the letters out, which is why the characters are drawn and
        // measured one by one.
        x += ImGui::CalcTextSize(c, next).x + 2.2f;
        c = next;
    }
    // Draw-list calls do not move the layout cursor; without this dummy the next item would
    // overlap the caption.
    ImGui::Dummy(ImVec2(x - p.x, line));
    ImGui::Spacing();
}

// Shortens from the left so that the end of the text, such as a file name in a path, stays
// visible. A text that fits is copied unchanged, within size.
void elide_left(const char* text, float width, char* out, int size) {
    if (!out || size <= 0) return;
    static const char kEllipsis[] = "\xE2\x80\xA6";
    if (!text) text = "";
    const size_t n = std::strlen(text);
    if (ImGui::CalcTextSize(text).x <= width) {
        copy_whole_chars(out, size, text);
        return;
    }
    if (n >= 2) {
        char tail[320];
        // Tails start on character boundaries only, so no glyph is shown cut in half.
        for (size_t start = 1; start < n; ++start) {
            if (utf8_continuation(static_cast<unsigned char>(text[start]))) continue;
            // Copies the three ellipsis bytes without a terminator; the next call writes the tail
            // behind them and ends the string. Tails are tried from longest to shortest, so the
            // first that fits keeps the most text.
            std::memcpy(tail, kEllipsis, 3);
            copy_whole_chars(tail + 3, static_cast<int>(sizeof tail) - 3, text + start);
            if (ImGui::CalcTextSize(tail).x <= width) {
                copy_whole_chars(out, size, tail);
                return;
            }
        }
    }
    // Used when no tail fits, even if the ellipsis itself is wider than width. With size below 4
    // it does not fit whole and out becomes empty.
    copy_whole_chars(out, size, kEllipsis);
}

void image_fit_centered(const LauncherTexture* texture, float w, float h, float avail) {
    const bool usable = texture && texture->id && texture->width > 0 && texture->height > 0;
    ImVec2 drawn(w, h);
    if (usable) {
        // The smaller ratio keeps the proportions inside the box: a 200x100 texture in a 100x100
        // box scales by 0.5 to 100x50.
        const float s = std::min(w / static_cast<float>(texture->width), h / static_cast<float>(texture->height));
        drawn = ImVec2(static_cast<float>(texture->width) * s, static_cast<float>(texture->height) * s);
    }
    const float shift = (avail - drawn.x) * 0.5f;
    // Centres within avail; something wider than avail stays at the cursor instead of moving left.
    if (shift > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + shift);
    if (usable)
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture->id)), drawn, ImVec2(0, 0),
                     ImVec2(1, 1));
    else
        ImGui::Dummy(ImVec2(w, h));
}

void pak_kind_picker(LauncherModel* m, int player, float width) {
    ImGui::PushID("pak");
    // Read once and used for both entries below. The model call is a toggle, so choosing the entry
    // already active must do nothing, and a fresh read after the first toggle could let the second
    // entry act on the changed state.
    const bool on = launcher_model_tpak_enabled(m, player);
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##pakkind", T(on ? "Transfer Pak" : "None"))) {
        if (ImGui::Selectable(T("None"), !on) && on) launcher_model_toggle_tpak(m, player);
        if (ImGui::Selectable(T("Transfer Pak"), on) && !on) launcher_model_toggle_tpak(m, player);
        ImGui::EndCombo();
    }
    ImGui::PopID();
}
