/*
 * Draws the card where the player picks how the game starts: from power-on, a save state or a
 * replay. draw_start_from lays out the card and calls section once for each kind of entry; section
 * turns model entries into text and a picture and hands them to start_row, which paints one row
 * and reports a click. The selection lives in the model as an index into one list shared by both
 * kinds, with a negative value for power-on. Thumbnails stay cached between frames until
 * start_thumbs_free, and the content height measured in one frame sizes the card in the next.
 */
#include "launcher_ui/cards/start_from_card.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/media/start_from_scan.h"
#include "launcher_ui/widgets/launcher_widgets.h"
#include "launcher_ui/screens/panel_registry.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "runtime_ui/launcher_theme.h"

namespace {

// Both the height before anything has been measured and the limit after; longer content scrolls.
constexpr float kAutoHeightMax = 330.0f;
// The 42-high thumbnail plus 8 above and 8 below.
constexpr float kThumbRowHeight = 58.0f;
constexpr float kThumbW = 56.0f, kThumbH = 42.0f;

const char* T(const char* s) { return launcher_i18n_text(s); }

struct StartThumb {
    std::string key;
    LauncherTexture texture{};
};
// Owns the textures. A failed load is kept as an empty texture too, so a bad file is not opened
// again on each frame.
std::vector<StartThumb> s_thumbs;
// Counts load attempts, failed ones included; cache hits do not add to it.
size_t s_thumb_reads = 0;

// The card's content height on the previous frame (ImGui 1.86 children cannot follow it).
std::unordered_map<ImGuiID, float> s_content_height;

// The pixels as BGRA at the entry's offset, turned into opaque RGBA; the empty texture on
// any failure.
LauncherTexture load_thumb(const LauncherStartEntry& e) {
    ++s_thumb_reads;
    // Widened to size_t before multiplying, so the product is not computed in int. thumb_for has
    // already ruled out sizes of zero or less.
    const size_t bytes = size_t(e.thumb_width) * size_t(e.thumb_height) * 4;
    std::vector<uint8_t> px(bytes);
    std::FILE* f = std::fopen(e.thumb_path, "rb");
    if (!f) return {};
    // A file that ends before the full picture counts as a failure, so half-filled pixels are
    // never shown.
    const bool ok =
        ::fseeko(f, static_cast<off_t>(e.thumb_offset), SEEK_SET) == 0 && std::fread(px.data(), 1, bytes, f) == bytes;
    std::fclose(f);
    if (!ok) return {};
    for (size_t i = 0; i < bytes; i += 4) {
        std::swap(px[i], px[i + 2]);
        px[i + 3] = 255;
    }
    return launcher_texture_from_rgba(px.data(), e.thumb_width, e.thumb_height);
}

// Returns null when the entry has no picture. The pointer leads into the vector and holds only
// until the next call adds an entry, so use it at once, as section does.
const LauncherTexture* thumb_for(const LauncherStartEntry& e) {
    if (!e.thumb_path[0] || e.thumb_width <= 0 || e.thumb_height <= 0) return nullptr;
    // The offset is part of the key because one path may be used with several offsets. Size and
    // file time are not: a file rewritten in place keeps its cached picture until
    // start_thumbs_free.
    const std::string key = std::string(e.thumb_path) + "@" + std::to_string(e.thumb_offset);
    for (StartThumb& t : s_thumbs)
        if (t.key == key) return &t.texture;
    s_thumbs.push_back({key, load_thumb(e)});
    return &s_thumbs.back().texture;
}

// size must be at least 1. The full text needs 17 bytes with its terminator; a failed conversion
// or a buffer too small gives an empty string, since strftime leaves the contents undefined then.
void date_text(int64_t mtime, char* out, size_t size) {
    out[0] = '\0';
    const std::time_t when = static_cast<std::time_t>(mtime);
    std::tm local{};
    if (!localtime_r(&when, &local) || std::strftime(out, size, "%Y-%m-%d %H:%M", &local) == 0) out[0] = '\0';
}

// The spacer is an ImGui item, so the style's item spacing comes on top of h.
void gap(float h) { ImGui::Dummy(ImVec2(0.0f, h)); }

void wrapped(const LauncherRgba& colour, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(colour));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

// Puts the number before the translated text, as in "3 older ones are not listed."; a count of
// zero or less draws nothing.
void count_note(const LauncherTheme* t, int count, const char* text) {
    if (count <= 0) return;
    char line[256];
    std::snprintf(line, sizeof line, "%d %s", count, T(text));
    wrapped(t->text_dim, line);
}

// Text drawn through ImGui's renderer, so that it shows in ImGui's text log too.
void row_text(const ImVec2& at, const ImRect& clip, const LauncherRgba& colour, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(colour));
    // One line without wrapping; whatever passes the clip rectangle's right edge is cut off.
    ImGui::RenderTextClipped(at, ImVec2(clip.Max.x, at.y + ImGui::GetTextLineHeight()), text, nullptr, nullptr,
                             ImVec2(0.0f, 0.0f), &clip);
    ImGui::PopStyleColor();
}

void section(LauncherModel* m, const LauncherTheme* t, int kind, float width) {
    gap(t->space_xs);
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(t->text_dim));
    ImGui::TextUnformatted(T(kind == kStartSaveState ? "Save states" : "Replays"));
    ImGui::PopStyleColor();
    const int count = launcher_model_start_count(m);
    const int chosen = launcher_model_start_selected(m);
    int rows = 0;
    // Walks the whole shared list and skips the other kind. i is therefore unique across both
    // sections and serves as row ID and as selection index.
    for (int i = 0; i < count; ++i) {
        const LauncherStartEntry* e = launcher_model_start_entry(m, i);
        if (!e || e->kind != kind) continue;
        char date[64];
        date_text(e->mtime, date, sizeof date);
        char title[160], subtitle[256];
        if (kind == kStartSaveState) {
            // The disc is named only from 1 up; lower values mean the title is the label alone.
            if (e->disc >= 1)
                std::snprintf(title, sizeof title, "%s \xC2\xB7 %s %d", e->label, T("Disc"), e->disc);
            else
                std::snprintf(title, sizeof title, "%s", e->label);
            std::snprintf(subtitle, sizeof subtitle, "%s", date);
        } else {
            // Shown as hours and minutes with the seconds dropped: 3725 s gives 3725 / 3600 = 1
            // and 62 % 60 = 2, so "1:02". A negative duration shows as "0:00".
            const unsigned d = e->duration_s > 0 ? static_cast<unsigned>(e->duration_s) : 0u;
            char unfinished[64] = "";
            if (e->unfinished) std::snprintf(unfinished, sizeof unfinished, " \xC2\xB7 %s", T("not finished"));
            std::snprintf(title, sizeof title, "%s", e->label);
            std::snprintf(subtitle, sizeof subtitle, "%s \xC2\xB7 %u:%02u \xC2\xB7 %s%s", date, d / 3600, (d / 60) % 60,
                          T(e->from_power_on ? "from power-on" : "from a save state"), unfinished);
        }
        const LauncherTexture* thumb = thumb_for(*e);
        const char* badge = e->build_match == kBuildOther ? T("other build") : nullptr;
        gap(t->space_xs);
        char id[32];
        std::snprintf(id, sizeof id, "##start%d", i);
        // Thumbnail space is requested even when thumb is null, which keeps the text of all rows
        // in one column.
        if (start_row(id, chosen == i, true, thumb, title, subtitle, badge, t, width))
            launcher_model_select_start(m, i);
        ++rows;
    }
    if (rows == 0)
        wrapped(t->text_dim,
                T(kind == kStartSaveState ? "No save state yet. In the game, the save-state menu (F7) makes one."
                                          : "No replay yet. Tick Record replay below, or record in the game (F12)."));
    const int32_t* report = m->start_scan_summary;
    // Each kind has its own count of dropped entries; the count of hidden ones is shown under save
    // states only.
    count_note(t, report[kind == kStartSaveState ? kScanDroppedStates : kScanDroppedReplays],
               "older ones are not listed.");
    if (kind == kStartSaveState)
        count_note(t, report[kScanHiddenStates], "of the other BIOS or of another program are not listed.");
}

} // namespace

bool start_row(const char* id, bool selected, bool with_thumb, const LauncherTexture* texture, const char* title,
               const char* subtitle, const char* badge, const LauncherTheme* t, float width) {
    if (!t) return false;
    const float line = ImGui::GetTextLineHeight();
    // Without a thumbnail the row is two text lines, 2 between them and 16 of padding: 44 for a
    // line height of 13.
    const float height = with_thumb ? kThumbRowHeight : line * 2.0f + 2.0f + 16.0f;
    // The button supplies the size, the ID and the click; everything after it is only painted over
    // its rectangle. The minimum width is there because ImGui asserts on a zero-sized invisible
    // button.
    const bool pressed = ImGui::InvisibleButton(id, ImVec2(std::max(width, 1.0f), height));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Selection wins over hover, so a selected row does not change colour under the mouse.
    const LauncherRgba& fill = selected ? t->panel_raised : hovered ? t->control_hover : t->control;
    dl->AddRectFilled(a, b, theme_u32(fill), t->frame_rounding);
    if (selected) dl->AddRect(a, b, theme_u32(t->accent), t->frame_rounding, 0, 1.5f);

    const float mid = (a.y + b.y) * 0.5f;
    const ImVec2 radio(a.x + 15.0f, mid);
    dl->AddCircle(radio, 6.5f, theme_u32(selected ? t->accent : t->text_dim), 20, 1.5f);
    if (selected) dl->AddCircleFilled(radio, 3.5f, theme_u32(t->accent), 16);

    float text_x = a.x + 30.0f;
    if (with_thumb) {
        const ImVec2 p0(a.x + 30.0f, a.y + 8.0f), p1(p0.x + kThumbW, p0.y + kThumbH);
        if (texture && texture->id)
            dl->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture->id)), p0, p1,
                                ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 3.0f);
        else
            dl->AddRectFilled(p0, p1, theme_u32(t->panel), 3.0f);
        dl->AddRect(p0, p1, theme_u32(t->border), 3.0f, 0, 1.0f);
        // The 56 of the thumbnail plus a gap of 8.
        text_x += 64.0f;
    }

    float text_end = b.x - 8.0f;
    // The badge is placed from the right edge and moves the end of the text to its left. A 60-wide
    // text gives a 72-wide box, and title and subtitle then stop 88 before the row's edge.
    if (badge && *badge) {
        const ImVec2 ts = ImGui::CalcTextSize(badge);
        const ImVec2 b1(b.x - 8.0f, mid + (ts.y + 6.0f) * 0.5f);
        const ImVec2 b0(b1.x - (ts.x + 12.0f), b1.y - (ts.y + 6.0f));
        dl->AddRect(b0, b1, theme_u32(t->warn), 4.0f, 0, 1.0f);
        const ImRect clip(b0, b1);
        row_text(ImVec2(b0.x + 6.0f, b0.y + 3.0f), clip, t->warn, badge);
        text_end = b0.x - 8.0f;
    }
    // In a very narrow row the end could fall left of the start; max turns that into an empty clip
    // area instead of an inverted one.
    const ImRect clip(ImVec2(text_x, a.y), ImVec2(std::max(text_x, text_end), b.y));
    row_text(ImVec2(text_x, mid - line - 1.0f), clip, t->text, title ? title : "");
    row_text(ImVec2(text_x, mid + 1.0f), clip, t->text_dim, subtitle ? subtitle : "");
    return pressed;
}

void draw_start_from(LauncherModel* m, const LauncherTheme* t, float width, float height) {
    if (!m || !t) return;
    // Taken before BeginChild, while the caller's ID stack is current, so cards drawn under
    // different IDs keep separate heights.
    const ImGuiID key = ImGui::GetID("start_from");
    const bool automatic = height <= 0.0f;
    float h = height;
    if (automatic) {
        // A first lookup inserts 0, which selects the maximum. Later a content height of 210 gives
        // 210, and 500 gives 330 with scrolling.
        const float last = s_content_height[key];
        h = last > 0.0f ? std::min(last, kAutoHeightMax) : kAutoHeightMax;
    }
    ImGui::BeginChild("start_from", ImVec2(width, h), true);
    eyebrow_tracked(T("START FROM"));
    const float row_w = ImGui::GetContentRegionAvail().x;
    if (start_row("##power_on", launcher_model_start_selected(m) < 0, false, nullptr, T("Power on"),
                  T("The game starts as the console does."), nullptr, t, row_w))
        launcher_model_select_start(m, -1);
    section(m, t, kStartSaveState, row_w);
    section(m, t, kStartReplay, row_w);

    // Read after the rows, so a click in this frame already decides which warning appears.
    const LauncherStartEntry* chosen = launcher_model_start_entry(m, launcher_model_start_selected(m));
    if (chosen && chosen->build_match == kBuildOther) {
        gap(t->space_s);
        wrapped(t->warn, T(chosen->kind == kStartSaveState
                               ? "Another build made this save state. This build refuses it and starts from power-on."
                               : "Another build made this replay. It may go out of sync."));
    }
    if (launcher_model_start_count(m) > 0 && !m->start_scan_summary[kScanBuildKnown]) {
        gap(t->space_s);
        wrapped(t->text_dim,
                T("Not checked: whether this build made them (no overlay_codegen_hash.h beside the game)."));
    }
    // Must run before EndChild, while the child is still the current window. Adding the scroll
    // offset back makes the result independent of scrolling: a lowest point at 500, window top
    // 200, scroll 30 and padding 8 give 338.
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    s_content_height[key] = w->DC.CursorMaxPos.y - w->Pos.y + w->Scroll.y + w->WindowPadding.y;
    ImGui::EndChild();
}

// Pointers from thumb_for are invalid afterwards. Call it when no frame is being built, because
// ImGui's draw commands hold the texture ids until the frame is rendered.
void start_thumbs_free() {
    for (StartThumb& t : s_thumbs) launcher_texture_free(&t.texture);
    s_thumbs.clear();
    s_thumb_reads = 0;
}

size_t start_thumb_reads() { return s_thumb_reads; }
