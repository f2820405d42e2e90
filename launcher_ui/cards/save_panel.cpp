/*
 * Draws the dashboard's save area and the small widgets it is built from. panel_save_draw picks
 * one of three layouts: a plain save row when the profile's card_tab_mode is not 2, tabs when the
 * model reports a positive tab count, or a grid of card cells that may end with a Quick Mods cell.
 * The pieces keep no state of their own: each frame reads the model afresh, and clicks go back
 * through launcher_model_* calls, change_mod_feature or file-picker callbacks. The shared global
 * g_dash_save_compact requests the stretched layout; the grid narrows it to its own decision, the
 * slots read it, and the grid clears it when done.
 */
#include "launcher_ui/cards/save_panel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/player_input.h"
#include "launcher/model/system_profiles.h"
#include "launcher_ui/screens/dashboard_view.h"
#include "launcher_ui/widgets/file_pick.h"
#include "launcher_ui/cards/game_card.h"
#include "launcher_ui/screens/launcher_imgui.h"
#include "launcher_ui/widgets/launcher_widgets.h"
#include "launcher_ui/mods/mod_feature_changes.h"
#include "launcher_ui/mods/mods_view.h"
#include "launcher_ui/screens/panel_registry.h"
#include "launcher_ui/widgets/screen_widgets.h"

namespace {

// A null string is looked up as the empty string.
const char* T(const char* s) { return launcher_i18n_text(s ? s : ""); }

constexpr int kBlocks = 15;
constexpr float kPictureH = 108.0f;
// Content width from which the tabbed layout uses wide_row; anything narrower gets the stacked
// slot.
constexpr float kWideRowMin = 480.0f;

const char* const kCardPatterns[] = {"*.mcd", "*.mcr", "*.mc"};

// Zero and negative settings both count as not inserted.
bool card_inserted(const LauncherModel* m, int card) { return m->settings.memcard_inserted[card] > 0; }

// Moves the cursor down by exactly gap below the last item (ImGui adds its item spacing).
void gap_below(float gap) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + gap); }

// Height is fixed by the caller and width follows the texture's proportions. Without a usable
// texture an empty box of 37:41 takes the place, about 97 wide at height 108, so the items beside
// it still have their column.
void card_picture(float h) {
    const LauncherTexture tex = launcher_memcard_texture();
    if (tex.id && tex.width > 0 && tex.height > 0) {
        const float w = h * static_cast<float>(tex.width) / static_cast<float>(tex.height);
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(tex.id)), ImVec2(w, h));
    } else {
        ImGui::Dummy(ImVec2(h * 37.0f / 41.0f, h));
    }
}

// The name buffer is filled by memcard_card_name, which falls back to a numbered name when the
// path has no last component.
void name_and_count(const LauncherModel* m, int card, char* name, size_t size, int* used) {
    memcard_card_name(m->settings.memcard_path[card], card, name, size);
    *used = memcard_used_count(launcher_model_memcard_blocks_used(m, card));
}

// The checkbox flips only the local copy; the model does the real switch, and the next frame reads
// the result back.
void enabled_box(LauncherModel* m, int card) {
    bool on = card_inserted(m, card);
    if (ImGui::Checkbox(T("Enabled"), &on)) launcher_model_toggle_memcard(m, card);
}

// The selected card on one row: picture, then switch, name, count, strip and buttons.
void wide_row(LauncherModel* m, const LauncherTheme* t, int card) {
    ImGui::PushID(card);
    // Read before the checkbox is drawn, so a click changes the name colour and the dimming from
    // the next frame on.
    const bool inserted = card_inserted(m, card);
    char name[40];
    int used = 0;
    name_and_count(m, card, name, sizeof name, &used);
    const float top = ImGui::GetCursorPosY();
    card_picture(kPictureH);
    ImGui::SameLine(0.0f, 18.0f);
    ImGui::BeginGroup();
    enabled_box(m, card);
    ImGui::SameLine(0.0f, 16.0f);
    ImGui::TextColored(theme_vec4(inserted ? t->accent : t->text_dim), "%s", name);
    ImGui::SameLine(0.0f, 12.0f);
    ImGui::TextColored(theme_vec4(t->text_dim), "%d / 15", used);
    gap_below(4.0f);
    // Multiplying the current alpha keeps any dimming already set by an enclosing scope. Alpha
    // changes the look only: Browse and New still take clicks while the card is switched off.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (inserted ? 1.0f : 0.4f));
    memcard_block_strip(t, launcher_model_memcard_blocks_used(m, card));
    gap_below(6.0f);
    memcard_browse_new(m, t, card, 150.0f, 32.0f);
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    // The row ends no higher than the picture's bottom edge, even when the group beside it is
    // shorter.
    if (ImGui::GetCursorPosY() < top + kPictureH) ImGui::SetCursorPosY(top + kPictureH);
    ImGui::PopID();
}

// n must be 1 or 2, since the label and dot arrays hold two entries.
void tabbed_cards(LauncherModel* m, const LauncherTheme* t, int n) {
    char labels[2][64];
    const char* label_ptrs[2];
    uint8_t dots[2];
    for (int i = 0; i < n; ++i) {
        // The card number is shown from 1: card 0 with three used blocks reads "Card 1 · 3/15" in
        // English.
        std::snprintf(labels[i], sizeof labels[i], "%s %d \xC2\xB7 %d/15", T("Card"), i + 1,
                      memcard_used_count(launcher_model_memcard_blocks_used(m, i)));
        label_ptrs[i] = labels[i];
        dots[i] = card_inserted(m, i) ? 1 : 0;
    }
    const int current = launcher_model_card_tab(m);
    const int chosen = oui_tab_rows("card_tabs", n, current, label_ptrs, dots, ImGui::GetContentRegionAvail().x,
                                    dash_tabs_look(t), n, 0);
    if (chosen != current) launcher_model_set_card_tab(m, chosen);
    // Read again after a possible change, so the newly chosen tab's card is drawn in this same
    // frame.
    const int card = launcher_model_card_tab(m);
    auto_child_begin("mc_tab", 0.0f, false, true);
    auto_child_begin("mcp", 0.0f, true, false);
    // Measured inside both children, so the choice rests on the width the row really gets.
    if (ImGui::GetContentRegionAvail().x >= kWideRowMin)
        wide_row(m, t, card);
    else
        draw_memcard_slot(m, t, card);
    auto_child_end();
    auto_child_end();
}

// Needs m->profile to be set; panel_save_draw has already turned a null profile away to the save
// row.
void grid_cards(LauncherModel* m, const LauncherTheme* t) {
    const int slots = m->profile->card_slots;
    // A slot count other than 1 or 2 is drawn as two cards, which matches the range
    // draw_memcard_slot accepts.
    const int cards = slots == 1 || slots == 2 ? slots : 2;
    const int cells = cards + (m->quick_mods_offered ? 1 : 0);
    const float spacing = t->space_m;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    float cell_w = 300.0f;
    // A column narrower than 300 shrinks the cell to fit. The floor of 1 matters because ImGui
    // reads a child width of zero or less as relative to the remaining space.
    if (avail.x < cell_w) cell_w = std::max(avail.x, 1.0f);
    // n cells need n widths and n - 1 gaps, so one gap is added to the width before dividing. With
    // a gap of 10, a width of 610 gives 620 / 310 = 2 columns, while 609 gives 1.
    const int columns = std::clamp(static_cast<int>((avail.x + spacing) / (spacing + cell_w)), 1, cells);
    const uint8_t fill = g_dash_save_compact && avail.y > 180.0f ? 1 : 0;
    // Publishes the decision for draw_memcard_slot: a stretch request with 180 or less of height
    // is withdrawn here, so cell and slot agree.
    g_dash_save_compact = fill;
    for (int c = 0; c < cells; ++c) {
        // With three cells in two columns, cell 1 joins cell 0's line and cell 2 opens a new row.
        if (c % columns != 0)
            ImGui::SameLine(0.0f, spacing);
        else if (c > 0)
            gap_below(spacing);
        char outer[16], inner[16];
        std::snprintf(outer, sizeof outer, "mcc%d", c);
        std::snprintf(inner, sizeof inner, "mcp%d", c);
        if (c >= cards) {
            // The transparent colour applies to the outer child alone. It is popped right after
            // BeginChild, so the inner child gets the normal background.
            ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
            ImGui::BeginChild(outer, ImVec2(cell_w, 250.0f), false);
            ImGui::PopStyleColor();
            ImGui::BeginChild(inner, ImVec2(0.0f, 0.0f), true);
            draw_quick_mods(m, t);
            ImGui::EndChild();
            ImGui::EndChild();
        } else if (fill) {
            ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
            ImGui::BeginChild(outer, ImVec2(cell_w, ImGui::GetContentRegionAvail().y), false);
            ImGui::PopStyleColor();
            ImGui::BeginChild(inner, ImVec2(0.0f, 0.0f), true,
                              ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
            draw_memcard_slot(m, t, c);
            ImGui::EndChild();
            ImGui::EndChild();
        } else {
            auto_child_begin(outer, cell_w, false, true);
            auto_child_begin(inner, 0.0f, true, false);
            draw_memcard_slot(m, t, c);
            auto_child_end();
            auto_child_end();
        }
    }
    // Cleared so that slots drawn later do not stretch by accident; a caller that wants the
    // stretched layout has to set it again before the next draw.
    g_dash_save_compact = 0;
}

} // namespace

// Looks at bits 0 to 14 only: 0x8005 has bits 0, 2 and 15 set and counts as 2.
int memcard_used_count(int used_mask) {
    int n = 0;
    for (int i = 0; i < kBlocks; ++i) n += (used_mask >> i) & 1;
    return n;
}

void memcard_card_name(const char* path, int card, char* out, size_t size) {
    if (!out || size == 0) return;
    const size_t cap = std::min<size_t>(size, 40);
    const char* base = path ? path : "";
    // Both separators count, whatever the platform. "saves/card1.mcd" leaves "card1.mcd"; "saves/"
    // leaves nothing, so card 0 becomes "Memory Card 1", as it does for a null path.
    for (const char* p = base; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    if (*base)
        std::snprintf(out, cap, "%s", base);
    else
        std::snprintf(out, cap, "%s %d", T("Memory Card"), card + 1);
}

void memcard_block_strip(const LauncherTheme* t, int used_mask) {
    // 56 is the 14 gaps of 4 between 15 blocks. A width of 296 gives (296 - 56) / 15 = 16 per
    // block; the size stays between 2 and 18, so a very narrow region is overrun rather than given
    // invisible blocks.
    const float c = std::max(std::min((ImGui::GetContentRegionAvail().x - 56.0f) / 15.0f, 18.0f), 2.0f);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Draw-list calls do not apply the style's alpha by themselves, so it goes into each colour
    // here; that is how the dimming for a switched-off card reaches the strip.
    const float alpha = ImGui::GetStyle().Alpha;
    for (int i = 0; i < kBlocks; ++i) {
        const ImVec2 a(p.x + static_cast<float>(i) * (c + 4.0f), p.y);
        const ImVec2 b(a.x + c, a.y + c);
        dl->AddRectFilled(a, b, theme_u32(((used_mask >> i) & 1) ? t->accent : t->control, alpha), 3.0f);
        dl->AddRect(a, b, theme_u32(t->border, alpha), 3.0f, 0, 1.0f);
    }
    // Draw-list shapes take no layout space, so this reserves the strip's exact size for the items
    // that follow.
    ImGui::Dummy(ImVec2(15.0f * c + 56.0f, c));
}

// Both callbacks hold the model pointer and the slot number by value, so the model must outlive an
// open picker. A null path leaves the slot as it was.
void memcard_browse_new(LauncherModel* m, const LauncherTheme* t, int card, float w, float h) {
    if (ImGui::Button(T("Browse"), ImVec2(w, h)))
        ui_pick_file(m, T("Select memory card image"), {kCardPatterns[0], kCardPatterns[1], kCardPatterns[2]},
                     "PS1 memory card (.mcd .mcr .mc)", [m, card](const char* path) {
                         if (path) launcher_model_set_memcard_path(m, card, path);
                     });
    ImGui::SameLine(0.0f, t->space_s);
    if (ImGui::Button(T("New"), ImVec2(w, h))) {
        PickRequest r;
        r.kind = kPickSave;
        r.title = T("Create new memory card");
        r.patterns = {kCardPatterns[0], kCardPatterns[1], kCardPatterns[2]};
        r.filter = "PS1 memory card (.mcd)";
        // The formatter creates the file exclusively: the browser asks for a new name where
        // a file exists, and the slot keeps its card.
        r.keep_existing = true;
        r.on_pick = [m, card](const char* path) {
            if (path) launcher_model_new_memcard(m, card, path);
        };
        ui_pick(m, std::move(r));
    }
}

void draw_memcard_slot(LauncherModel* m, const LauncherTheme* t, int card) {
    if (!m || !t || card < 0 || card > 1) return;
    // Both slots use the same button and checkbox labels; the card number keeps their ImGui IDs
    // apart.
    ImGui::PushID(card);
    const bool inserted = card_inserted(m, card);
    const bool fill = g_dash_save_compact != 0;
    char name[40];
    int used = 0;
    name_and_count(m, card, name, sizeof name, &used);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    float h = kPictureH;
    // The stretched picture is limited by height, with 110 held back for what lies below, and by
    // width, where it may take about half. In a 300 by 280 area that is min(170, 166), so about
    // 166 high.
    if (fill) h = std::clamp(std::min(avail.y - 110.0f, avail.x * 0.5f * 41.0f / 37.0f), 92.0f, 200.0f);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    card_picture(h);
    ImGui::SameLine(0.0f, 14.0f);
    ImGui::BeginGroup();
    const float top = ImGui::GetCursorPosY();
    enabled_box(m, card);
    ImGui::SetCursorPosY(top + ImGui::GetFrameHeight() + 10.0f);
    ImGui::TextColored(theme_vec4(inserted ? t->accent : t->text_dim), "%s", name);
    ImGui::SetCursorPosY(top + ImGui::GetFrameHeight() + 10.0f + ImGui::GetTextLineHeight() + 6.0f);
    ImGui::TextColored(theme_vec4(t->text_dim), "%d / 15", used);
    ImGui::EndGroup();
    // Goes back to the left edge below the picture, measured from the origin, so the text group's
    // height cannot move the strip.
    ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + h + 14.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (inserted ? 1.0f : 0.4f));
    memcard_block_strip(t, launcher_model_memcard_blocks_used(m, card));
    // When stretched, the gap takes all remaining height except the buttons' 32, which pushes them
    // towards the bottom edge; it never drops below 16.
    gap_below(fill ? std::max(ImGui::GetContentRegionAvail().y - 32.0f, 16.0f) : 16.0f);
    memcard_browse_new(m, t, card, (ImGui::GetContentRegionAvail().x - t->space_s) / 2.0f, 32.0f);
    ImGui::PopStyleVar();
    ImGui::PopID();
}

// Returns an empty list without a model, a provider or any of the three callbacks. The index is
// stored before sorting, so it still names the provider's feature afterwards.
std::vector<QuickModEntry> quick_mods_entries(const LauncherModel* m) {
    std::vector<QuickModEntry> out;
    const OstrelLauncherCModProvider* p = m ? m->mod_provider : nullptr;
    if (!p || !p->feature_count || !p->feature_get || !p->feature_enable) return out;
    const int n = p->feature_count(p->context);
    for (int i = 0; i < n; ++i) {
        QuickModEntry e{i, {}};
        if (!p->feature_get(p->context, i, &e.feature)) continue;
        // Features of built-in packages are left out even when marked quick.
        if (!e.feature.quick || mod_builtin_package(e.feature.package_id)) continue;
        if (!launcher_mod_feature_listed(p, &e.feature)) continue;
        out.push_back(e);
    }
    // A stable sort keeps the provider's order between features that compare equal.
    std::stable_sort(out.begin(), out.end(), [](const QuickModEntry& a, const QuickModEntry& b) {
        return mod_feature_less(a.feature, b.feature);
    });
    return out;
}

void draw_quick_mods(LauncherModel* m, const LauncherTheme* t) {
    (void)t;
    eyebrow_tracked(T("Quick Mods"));
    const OstrelLauncherCModProvider* p = m ? m->mod_provider : nullptr;
    if (!p || !p->feature_count || !p->feature_get || !p->feature_enable) return;
    const std::vector<QuickModEntry> list = quick_mods_entries(m);
    // Also blocks clicks on the names below, because ImGui does not report a disabled item as
    // hovered.
    ImGui::BeginDisabled(!launcher_model_can_open_mods(m));
    ImGui::BeginChild("##quick_mod_list", ImVec2(0.0f, 0.0f), false);
    for (const QuickModEntry& e : list) {
        // Two ID levels, so equal feature ids in different packages do not clash.
        ImGui::PushID(e.feature.package_id);
        ImGui::PushID(e.feature.id);
        // The feature's own diagnostic wins over the general mod status; with neither there is no
        // tooltip.
        const char* tip = e.feature.has_diagnostic && e.feature.diagnostic[0] ? e.feature.diagnostic
                          : m->mod_status[0]                                  ? m->mod_status
                                                                              : nullptr;
        bool on = e.feature.enabled != 0;
        bool flip = ImGui::Checkbox("##enabled", &on);
        if (tip) item_tooltip(tip, kTooltipDelayShort, true);
        ImGui::SameLine();
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(e.feature.name);
        ImGui::PopTextWrapPos();
        if (ImGui::IsItemClicked()) flip = true;
        if (tip) item_tooltip(tip, kTooltipDelayShort, true);
        // The new state comes from the listed one, not from the checkbox's copy, which a click on
        // the name leaves unchanged. The list is a copy, so a change on the provider's side does
        // not disturb this loop.
        if (flip) change_mod_feature(m, &e.feature, e.feature.enabled == 0);
        ImGui::PopID();
        ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::EndDisabled();
}

void panel_save_draw(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    const LauncherSystemProfile* prof = m->profile;
    if (!prof || prof->card_tab_mode != 2) {
        auto_child_begin("save", 0.0f, true, false);
        eyebrow_tracked(T("SAVES"));
        draw_save_row(m, t);
        auto_child_end();
        return;
    }
    // The panel's own region: the rest of the column in the many-players layout.
    const bool stretch = g_dash_save_compact != 0;
    // The stretch choice sits in a local because grid_cards clears the global before the child is
    // closed, and the closing call must match the opening one.
    if (stretch) {
        ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
        ImGui::BeginChild("save", ImVec2(0.0f, ImGui::GetContentRegionAvail().y), false, ImGuiWindowFlags_NoScrollbar);
        ImGui::PopStyleColor();
    } else {
        auto_child_begin("save", 0.0f, false, true);
    }
    const int n = launcher_model_card_tabs(m);
    if (n > 0)
        tabbed_cards(m, t, n);
    else
        grid_cards(m, t);
    if (stretch)
        ImGui::EndChild();
    else
        auto_child_end();
}
