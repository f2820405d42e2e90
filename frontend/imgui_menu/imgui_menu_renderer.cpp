/*
 * Draws the menu model as an immediate-mode window and feeds clicks back into it through the
 * ostrel_runtime_ui calls. render_menu copies the theme into a Look, fits it to the screen, pushes
 * the style, measures the footer, then draws title, body and footer, and the toast last. What has
 * to outlive a frame sits in the model (selection, open page, edited text, status countdown) and
 * in ImGui's window storage, which remembers the selection last scrolled to. Measuring relies on
 * the style and font scale already being set, so that order has to stay.
 */
#include "frontend/imgui_menu/imgui_menu_renderer.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime_ui/launcher_theme.h"

namespace psx::imgui_menu {
namespace {

// The theme's entries by position, with the large layout's metrics scaled into the copy.
struct Look {
    // Held by value: fit_screen multiplies the metrics in place, and a fresh copy each frame keeps
    // the factor from compounding.
    LauncherTheme t;
    float spacing() const { return t.space_s; } // metric 1
    float inset() const { return t.space_m; }   // metric 2
    float margin() const { return t.space_l; }  // metric 3
    float frame_round() const { return t.frame_rounding; }
    float panel_round() const { return t.panel_rounding; }
    float row() const { return t.row_height; } // metric 6
};

ImVec4 colour(const LauncherRgba& c, float alpha_scale = 1.0f) { return ImVec4(c.r, c.g, c.b, c.a * alpha_scale); }
ImU32 packed(const LauncherRgba& c, float alpha_scale = 1.0f) {
    return ImGui::ColorConvertFloat4ToU32(colour(c, alpha_scale));
}

// Keeps a selection in view once per change; manual scrolling afterwards is left alone.
void follow_selection(ImGuiID key, ImGuiID id) {
    // The storage belongs to the current window, so the section list and the item list each
    // remember their own selection when they are separate children.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    if (static_cast<ImGuiID>(storage->GetInt(key, 0)) == id) return;
    // Scrolls to the item just submitted, so callers come here after their Selectable and before
    // anything else moves the cursor; 0.5 centres it.
    ImGui::SetScrollHereY(0.5f);
    storage->SetInt(key, static_cast<int>(id));
}

void draw_sections(OstrelRuntimeUi* ui, const Look& look, bool enter_on_click) {
    // Taken before the per-row PushID, so that the rows share one storage slot instead of each
    // having its own.
    const ImGuiID key = ImGui::GetID("##visible-selection");
    for (size_t i = 0; i < ui->section_count; ++i) {
        const char* name = ui->sections[i] ? ui->sections[i] : "";
        ImGui::PushID(static_cast<int>(i));
        const bool current = i == ui->current_section;
        const bool clicked = ImGui::Selectable(name, current, 0, ImVec2(0.0f, look.row()));
        const bool hovered = ImGui::IsItemHovered();
        if (current) follow_selection(key, ImGui::GetID(name));
        const bool entering_click = clicked && enter_on_click;
        // The !current test stops a resting pointer from entering the same section again on each
        // frame. A click in the one-column list passes even on the current section, because there
        // it has to open the page.
        if (((clicked || hovered) && !current) || entering_click) {
            // Pointing at a section shows its page; only a click in the one-column list
            // moves into it.
            const uint32_t was_in_section = ui->in_section;
            ostrel_runtime_ui_enter_section(ui, i);
            // draw_body chooses between list and page by in_section, so putting the old value back
            // lets hovering change the page shown without leaving the one-column list.
            if (!entering_click) ui->in_section = was_in_section;
        }
        ImGui::PopID();
    }
}

} // namespace

// Text and action items return early; the other kinds first read an integer and then format it by
// kind. The item must not be null, and snprintf cuts long labels to 127 characters.
void row_value_text(OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item, char (&out)[128]) {
    // Cleared first, so a text read that writes nothing still ends up as "(not set)".
    out[0] = '\0';
    switch (item->kind) {
        case OSTREL_RUNTIME_UI_ITEM_TEXT:
            ostrel_runtime_ui_current_text(ui, item, out, sizeof out);
            if (!out[0]) std::snprintf(out, sizeof out, "(not set)");
            return;
        case OSTREL_RUNTIME_UI_ITEM_ACTION: std::snprintf(out, sizeof out, "OPEN"); return;
        default: break;
    }
    int v = 0;
    if (!ostrel_runtime_ui_current_value(ui, item, &v)) {
        std::snprintf(out, sizeof out, "Unavailable");
        return;
    }
    if (item->kind == OSTREL_RUNTIME_UI_ITEM_TOGGLE) {
        std::snprintf(out, sizeof out, "%s", v ? "On" : "Off");
        return;
    }
    // A choice item without labels fails this test and is shown as a plain number further down.
    if (item->kind == OSTREL_RUNTIME_UI_ITEM_CHOICE && item->choices && item->choice_count) {
        long index = -1;
        // With explicit values the position of the first match picks the label: for values 10, 20,
        // 40 a current 20 gives index 1. Without them the label is counted from min: with min 1
        // and three labels, 3 gives index 2, while 4 gives 3, which is out of range and shows
        // "Unavailable".
        if (item->choice_values) {
            for (size_t i = 0; i < item->choice_count; ++i)
                if (item->choice_values[i] == v) {
                    index = static_cast<long>(i);
                    break;
                }
        } else {
            const long at = static_cast<long>(v) - item->min;
            if (at >= 0 && static_cast<size_t>(at) < item->choice_count) index = at;
        }
        const char* label = index >= 0 ? item->choices[index] : nullptr;
        std::snprintf(out, sizeof out, "%s", label ? label : "Unavailable");
        return;
    }
    // This setting holds hundredths, so 150 is shown as "1.50x".
    if (item->id && std::strcmp(item->id, "input.gyro_sensitivity") == 0) {
        std::snprintf(out, sizeof out, "%.2fx", v / 100.0);
        return;
    }
    std::snprintf(out, sizeof out, "%d", v);
}

namespace {

// draw_items marks a row only when in_section is set and the row matches, so both change together.
// Callers select before adjusting, because ostrel_runtime_ui_adjust_current is passed no row.
void select_row(OstrelRuntimeUi* ui, size_t row) {
    ui->selected_row = row;
    ui->in_section = 1;
}

// A text item's inline field over the row's right end.
void draw_text_field(OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item, const Look& look, bool large,
                     const ImVec2& row_min, const ImVec2& row_max, float h) {
    const float row_width = row_max.x - row_min.x;
    // In the large layout the field takes 42% of the row within limits: a 1000-pixel row gives
    // 420, a 400-pixel row is raised to 240 and a 2000-pixel row is held at 520.
    const float width = large ? std::clamp(0.42f * row_width, 240.0f, 520.0f) : 200.0f;
    const float frame_h = large ? std::max(ImGui::GetFrameHeight(), 0.72f * h) : ImGui::GetFrameHeight();
    ImGui::SetCursorScreenPos(ImVec2(row_max.x - look.inset() - width, row_min.y + (h - frame_h) * 0.5f));
    // Applies to the next widget, so it must precede the InputText. It is asked for only while
    // nothing is active; otherwise it would pull the focus back from a widget the user has just
    // pressed.
    if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(width);
    // An input field is as tall as its font plus twice this padding, so the padding is what
    // stretches it to frame_h: 76 high with a 40-pixel font needs 18.
    const float pad_y = std::max(0.0f, (frame_h - ImGui::GetFontSize()) * 0.5f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, pad_y));
    const bool entered = ImGui::InputText("##edit", ui->text_buffer, sizeof ui->text_buffer,
                                          ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    ImGui::PopStyleVar();
    // Must be read before another widget is submitted, since it names the last item.
    const ImGuiID field = ImGui::GetItemID();
    const ImGuiID active = ImGui::GetActiveID();
    // Enter commits; Escape, or another widget becoming active, ends the edit without a commit. An
    // active id of 0 is no exit: the focus may not have reached the field yet, and the next frame
    // asks for it again.
    if (entered) {
        ostrel_runtime_ui_commit_text(ui, item, ui->text_buffer);
        ui->text_editing = 0;
    } else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        ui->text_editing = 0;
    } else if (active != 0 && active != field) {
        ui->text_editing = 0;
    }
}

// An entry is either a setting (an item comes back) or a folder (no item, only a name). Each path
// out of the loop body has to undo its PushID, and for settings BeginDisabled as well.
void draw_items(OstrelRuntimeUi* ui, const Look& look, bool large) {
    const ImGuiID key = ImGui::GetID("##visible-selection");
    const size_t count = ostrel_runtime_ui_page_entry_count(ui);
    for (size_t row = 0; row < count; ++row) {
        char name[96];
        const OstrelRuntimeUiItem* item = ostrel_runtime_ui_page_entry(ui, row, name, sizeof name);
        const bool selected = ui->in_section && ui->selected_row == row;
        ImGui::PushID(static_cast<int>(row));
        if (!item) {
            // An entry with neither item nor name draws nothing but still uses up its row number,
            // so the rows after it keep matching the model's.
            if (!name[0]) {
                ImGui::PopID();
                continue;
            }
            char label[112];
            std::snprintf(label, sizeof label, "%s  >", name);
            const bool clicked = ImGui::Selectable(label, selected, 0, ImVec2(0.0f, look.row()));
            const bool hovered = ImGui::IsItemHovered();
            // The id mixes the row number with the name, so a different folder at the same row on
            // another page counts as a new selection and is scrolled to.
            if (selected) follow_selection(key, ImGui::GetID(name));
            if (clicked) {
                select_row(ui, row);
                if (ostrel_runtime_ui_enter_folder(ui, row)) {
                    // The page changed under us; the new one is drawn next frame.
                    ImGui::PopID();
                    break;
                }
            } else if (hovered) {
                select_row(ui, row);
            }
            ImGui::PopID();
            continue;
        }

        const bool enabled = ostrel_runtime_ui_item_enabled(ui, item) != 0;
        char value[128];
        row_value_text(ui, item, value);
        const bool has_description = item->description && item->description[0];
        const bool is_range = item->kind == OSTREL_RUNTIME_UI_ITEM_RANGE;
        const bool is_text = item->kind == OSTREL_RUNTIME_UI_ITEM_TEXT;
        const float h = look.row() + (has_description ? look.spacing() : 0.0f);
        // Width of one range button; g is the gap between the two. A large row 100 high gives 90,
        // and one 80 high is raised to 76.
        const float b = large ? std::max(0.9f * h, 76.0f) : 38.0f;
        const float g = large ? 12.0f : 6.0f;

        // A disabled Selectable reports neither click nor hover, so the pointer cannot select or
        // change such a row.
        ImGui::BeginDisabled(!enabled);
        // The Selectable spans the whole row; without the overlap flag it would take the clicks
        // meant for the buttons or field placed on top of it.
        const ImGuiSelectableFlags flags = (is_range || is_text) ? ImGuiSelectableFlags_AllowItemOverlap : 0;
        const bool clicked = ImGui::Selectable("##setting", selected, flags, ImVec2(0.0f, h));
        const bool hovered = ImGui::IsItemHovered();
        // The rectangle and the cursor are saved here because the widgets drawn over the row
        // replace the last item and move the cursor.
        const ImVec2 row_min = ImGui::GetItemRectMin();
        const ImVec2 row_max = ImGui::GetItemRectMax();
        const ImVec2 below = ImGui::GetCursorScreenPos();
        if (selected) follow_selection(key, ImGui::GetID(item->id ? item->id : ""));
        if (clicked) {
            select_row(ui, row);
            // Toggles flip, choices step, actions run, text starts editing; a range only
            // moves through its buttons.
            if (!is_range) ostrel_runtime_ui_adjust_current(ui, +1, 1, 0);
        } else if (hovered) {
            select_row(ui, row);
        }

        // Text added to the draw list moves no cursor and submits no item, so label, value and
        // description can lie over the Selectable.
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const float text_y = row_min.y + look.spacing();
        // These colours go to the draw list as packed values, which BeginDisabled does not fade,
        // so a disabled label is dimmed here by hand.
        const ImU32 label_colour = enabled ? packed(look.t.text) : packed(look.t.text_dim, 0.65f);
        draw->AddText(ImVec2(row_min.x + look.inset(), text_y), label_colour, item->label ? item->label : "");
        // selected was worked out before the click was handled, so a click on a row not yet
        // selected brings up its field on the next frame.
        const bool editing = is_text && selected && ui->text_editing;
        if (!editing) {
            // Room kept for the two buttons: in the compact layout spacing + 6 + 76. As the inset
            // is subtracted too, the value ends exactly one inset to the left of "-".
            const float r = is_range ? look.spacing() + g + 2.0f * b : 0.0f;
            const float w = ImGui::CalcTextSize(value).x;
            const ImU32 value_colour = (selected && enabled) ? packed(look.t.highlight) : packed(look.t.text_dim);
            draw->AddText(ImVec2(row_max.x - look.inset() - r - w, text_y), value_colour, value);
        }
        if (has_description)
            draw->AddText(ImVec2(row_min.x + look.inset(), text_y + ImGui::GetTextLineHeight() + 2.0f),
                          packed(look.t.text_dim), item->description);

        if (enabled && editing) draw_text_field(ui, item, look, large, row_min, row_max, h);
        if (enabled && is_range) {
            const float frame_h = large ? std::max(ImGui::GetFrameHeight(), 0.72f * h) : ImGui::GetFrameHeight();
            const float y = row_min.y + (h - frame_h) * 0.5f;
            // Counted back from the right edge, so that "+", which starts at x + b + g, ends one
            // spacing short of it.
            const float x = row_max.x - look.spacing() - 2.0f * b - g;
            ImGui::SetCursorScreenPos(ImVec2(x, y));
            if (ImGui::Button("-", ImVec2(b, frame_h))) {
                select_row(ui, row);
                ostrel_runtime_ui_adjust_current(ui, -1, 1, 0);
            }
            ImGui::SetCursorScreenPos(ImVec2(x + b + g, y));
            if (ImGui::Button("+", ImVec2(b, frame_h))) {
                select_row(ui, row);
                ostrel_runtime_ui_adjust_current(ui, +1, 1, 0);
            }
        }
        // Returns to just under the row; otherwise the next row would start from wherever the
        // buttons or the field left the cursor.
        ImGui::SetCursorScreenPos(below);
        ImGui::EndDisabled();
        ImGui::PopID();
    }
}

void draw_toast(const OstrelRuntimeUi* ui, const Look& look) {
    const ImGuiIO& io = ImGui::GetIO();
    // The pivot of (0.5, 0) centres the toast horizontally whatever size its text gives it.
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, look.margin()), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
    // Replaces the alpha of the panel colour pushed below, so only the backdrop opacity fades the
    // background.
    ImGui::SetNextWindowBgAlpha(0.92f * ui->backdrop_opacity);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, look.panel_round());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(look.margin(), look.inset()));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, colour(look.t.panel));
    ImGui::PushStyleColor(ImGuiCol_Border, colour(look.t.highlight, 0.85f));
    ImGui::PushStyleColor(ImGuiCol_Text, colour(look.t.text));
    // NoInputs lets the pointer reach the menu under the toast, and NoFocusOnAppearing keeps it
    // from taking the focus.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing;
    if (ImGui::Begin("##ostrel-runtime-ui-toast", nullptr, flags)) {
        const bool has_title = ui->toast_title[0] != '\0';
        const bool has_body = ui->toast_body[0] != '\0';
        // The text goes through "%s" because TextColored takes a format, and a percent sign in the
        // title would be read as one.
        if (has_title) ImGui::TextColored(colour(look.t.highlight), "%s", ui->toast_title);
        if (has_title && has_body) ImGui::Separator();
        if (has_body) ImGui::TextUnformatted(ui->toast_body);
    }
    // End is due whatever Begin returned, hence its place outside the if.
    ImGui::End();
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(3);
}

// Counts the status down in 60ths of a second, whatever the frame rate.
void count_status_down(OstrelRuntimeUi* ui) {
    const float n = ImGui::GetIO().DeltaTime * 60.0f;
    // Written as a negation so that a NaN frame time is turned away along with zero and negative
    // ones.
    if (!(n > 0.0f)) return;
    // The carry holds the fraction between frames. At 144 frames a second n is about 0.42: two
    // frames only build up 0.83, and the third reaches 1.25, which takes one off and carries 0.25.
    // At 30 a second each frame takes off two.
    const float t = n + ui->status_carry;
    // While t is below the count its whole part is too, so the unsigned subtraction cannot wrap.
    // Otherwise both fields are cleared, and the next message starts without an old fraction.
    if (t < static_cast<float>(ui->status_frames)) {
        const float whole = std::floor(t);
        ui->status_frames -= static_cast<uint32_t>(whole);
        ui->status_carry = t - whole;
    } else {
        ui->status_frames = 0;
        ui->status_carry = 0.0f;
    }
}

// How big the window may be and from what width it takes two columns; the large layout
// scales the theme's metrics with the screen.
struct Fit {
    // These defaults are the compact layout; fit_screen replaces them for the large one.
    float margin = 24.0f;
    ImVec2 largest{1040.0f, 680.0f};
    float two_columns_from = 640.0f;
};

// For a large 1920x1080 screen the row height becomes 0.085 * 1080 = 91.8, raised to 92; a theme
// row of 46 then gives k = 2, which scales all six metrics. The margin is 27. It changes look, so
// it has to run before push_menu_style reads the metrics.
Fit fit_screen(Look& look, bool large, float width, float height) {
    Fit fit;
    if (!large) return fit;
    const float shorter = std::min(width, height);
    // Worked out before the loop, which overwrites row_height itself. A theme without a row height
    // keeps its metrics, avoiding a division by zero.
    const float k = look.t.row_height > 0.0f ? std::clamp(0.085f * shorter, 92.0f, 124.0f) / look.t.row_height : 1.0f;
    for (float* m : {&look.t.space_s, &look.t.space_m, &look.t.space_l, &look.t.frame_rounding, &look.t.panel_rounding,
                     &look.t.row_height})
        *m *= k;
    fit.margin = std::max(0.025f * shorter, 20.0f);
    fit.largest = ImVec2(width, height);
    fit.two_columns_from = 900.0f;
    return fit;
}

// These must equal the numbers of PushStyleVar and PushStyleColor calls in push_menu_style,
// because render_menu pops by them; adding a push means raising the count.
constexpr int kMenuStyleVars = 7;
constexpr int kMenuStyleColours = 11;

void push_menu_style(const Look& look, bool large, float opacity) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float grab = large ? std::max(1.5f * look.margin(), 30.0f) : style.GrabMinSize;
    const float scrollbar = large ? std::max(1.5f * look.margin(), 30.0f) : style.ScrollbarSize;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, look.panel_round());
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, look.frame_round());
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, look.frame_round());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(look.margin(), look.margin()));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(look.spacing(), look.spacing()));
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, scrollbar);
    ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, grab);
    const LauncherTheme& t = look.t;
    // The opacity goes only into the window and child backgrounds, so text and controls keep their
    // full strength when the menu is made see-through.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, colour(t.bg, 0.98f * opacity));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, colour(t.panel, 0.96f * opacity));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, colour(t.panel_raised));
    ImGui::PushStyleColor(ImGuiCol_Button, colour(t.control));
    ImGui::PushStyleColor(ImGuiCol_Header, colour(t.control_hover));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(t.control_hover));
    ImGui::PushStyleColor(ImGuiCol_Border, colour(t.border));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, colour(t.accent_deep));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(t.accent_deep));
    ImGui::PushStyleColor(ImGuiCol_Text, colour(t.text));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, colour(t.text_dim));
}

void draw_title(const OstrelRuntimeUi* ui, const Look& look) {
    ImGui::TextColored(colour(look.t.highlight), "%s", ui->desc.title ? ui->desc.title : "Settings");
    if (ui->desc.subtitle && ui->desc.subtitle[0]) {
        ImGui::SameLine();
        const float w = ImGui::CalcTextSize(ui->desc.subtitle).x;
        // Right-aligns the subtitle: in a 1040-pixel window with padding 24, a 200-pixel text
        // starts at 816.
        ImGui::SetCursorPosX(ImGui::GetWindowWidth() - ImGui::GetStyle().WindowPadding.x - w);
        ImGui::TextDisabled("%s", ui->desc.subtitle);
    }
    ImGui::Separator();
}

struct PageTitle {
    char text[256];
    explicit PageTitle(OstrelRuntimeUi* ui) { ostrel_runtime_ui_page_title(ui, text, sizeof text); }
    void draw(const Look& look) const {
        ImGui::TextColored(colour(look.t.highlight), "%s", text);
        ImGui::Separator();
    }
};

// Sections beside the open page when the window is wide enough; otherwise one list that
// is either the sections or the page entered.
void draw_body(OstrelRuntimeUi* ui, const Look& look, bool large, float two_columns_from, float body_h) {
    if (ImGui::GetWindowWidth() >= two_columns_from) {
        // The large section list takes a fifth of the window: 1866 pixels give about 373, within
        // 280 to 520.
        const float sections_w = large ? std::clamp(0.2f * ImGui::GetWindowWidth(), 280.0f, 520.0f) : 190.0f;
        ImGui::BeginChild("##sections", ImVec2(sections_w, body_h), true);
        draw_sections(ui, look, false);
        ImGui::EndChild();
        ImGui::SameLine();
        ImGui::BeginChild("##items", ImVec2(0.0f, body_h), true);
        // The title of the page this frame began on, even when Back leaves it.
        const PageTitle title(ui);
        // At the top of a section there is no folder to leave, and the sections stay visible
        // beside the page, so no Back button is drawn.
        if (ui->folder_path[0] && ImGui::SmallButton("< Back")) ostrel_runtime_ui_leave_folder(ui);
        title.draw(look);
        draw_items(ui, look, large);
        ImGui::EndChild();
        return;
    }
    ImGui::BeginChild("##content", ImVec2(0.0f, body_h), true);
    if (ui->in_section) {
        // Back tries to leave a folder first, and leaves the section only when that call returns
        // 0. The title below is read after this, unlike in the two-column branch.
        if (ImGui::SmallButton("< Back") && !ostrel_runtime_ui_leave_folder(ui)) ostrel_runtime_ui_leave_section(ui);
        PageTitle(ui).draw(look);
        draw_items(ui, look, large);
    } else {
        draw_sections(ui, look, true);
    }
    ImGui::EndChild();
}

// The footer's hint and status beside the Resume button, measured before the body so the
// body leaves them their height.
struct Footer {
    char hint[256];
    // Borrowed from the menu record or from the caller's full text, so it is good for this frame
    // only.
    const char* status;
    float w, h;
    float resume_w, resume_h;
};

// Runs inside the menu window after its font scale is set, since CalcTextSize measures with the
// current font.
void measure_footer(const OstrelRuntimeUi* ui, const Look& look, bool large, const char* full_status, Footer& f) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float avail_w = ImGui::GetContentRegionAvail().x;
    float resume_text = ImGui::CalcTextSize("Resume").x + 2.0f * look.margin();
    if (large) resume_text = std::max(resume_text, 320.0f);
    // The cap keeps room for the hint: with 600 pixels available, a large button asking for 320
    // gets 240.
    f.resume_w = std::min(0.4f * avail_w, resume_text);
    f.resume_h = large ? std::max(ImGui::GetFrameHeight(), 0.82f * look.row()) : ImGui::GetFrameHeight();

    if (large)
        std::snprintf(f.hint, sizeof f.hint, "Tap a section or setting");
    else
        std::snprintf(f.hint, sizeof f.hint, "%s  Select    %s  Back    D-pad / Arrows  Navigate",
                      ui->desc.accept_label ? ui->desc.accept_label : "Select",
                      ui->desc.back_label ? ui->desc.back_label : "Back");
    f.status = status_line(ui, full_status);
    // Kept at 1 or more because BeginChild takes a zero or negative width as a share of the
    // remaining space.
    f.w = std::max(avail_w - f.resume_w - spacing, 1.0f);
    f.h = ImGui::CalcTextSize(f.hint, nullptr, false, f.w).y;
    // The same condition as in draw_footer; if the two differed, the status would be cut off or
    // leave an empty line.
    if (ui->status_frames != 0)
        f.h += ImGui::GetStyle().ItemSpacing.y + ImGui::CalcTextSize(f.status, nullptr, false, f.w).y;
    f.h = std::max(f.h, f.resume_h);
}

void draw_footer(OstrelRuntimeUi* ui, const Look& look, const Footer& f) {
    ImGui::Separator();
    ImGui::BeginChild("##footer", ImVec2(f.w, f.h), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // A wrap position of 0 wraps at the child's right edge, matching the width the height was
    // measured with.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextDisabled("%s", f.hint);
    if (ui->status_frames != 0) {
        ImGui::TextColored(colour(look.t.highlight), "%s", f.status);
        // Counted down after drawing, so a status with one frame left is still shown.
        count_status_down(ui);
    }
    ImGui::PopTextWrapPos();
    ImGui::EndChild();
    ImGui::SameLine();
    // Closing changes only the model here; this frame goes on to its End and style pops, which
    // have to happen regardless.
    if (ImGui::Button("Resume", ImVec2(f.resume_w, f.resume_h))) ostrel_runtime_ui_close(ui);
}

} // namespace

const char* status_line(const OstrelRuntimeUi* ui, const char* full_status) {
    if (!ui) return "";
    const size_t kept = std::strlen(ui->status_text);
    // An empty record is left out because comparing zero characters would match any full text.
    // Once the record holds a different message the prefix no longer fits, and the record's own
    // text wins over a stale full one.
    if (full_status && kept > 0 && std::strncmp(full_status, ui->status_text, kept) == 0) return full_status;
    return ui->status_text;
}

void render_menu(OstrelRuntimeUi* ui, const char* full_status) {
    if (!ui || !ImGui::GetCurrentContext()) return;
    const bool toast = ostrel_runtime_ui_toast_visible(ui) != 0;
    // A closed menu can still show its toast, with the theme's metrics unscaled.
    if (!ui->open) {
        if (toast) draw_toast(ui, Look{launcher_theme_by_name(ui->desc.theme)});
        return;
    }
    Look look{launcher_theme_by_name(ui->desc.theme)};
    const ImGuiIO& io = ImGui::GetIO();
    const float width = io.DisplaySize.x;
    const float height = io.DisplaySize.y;
    if (!(width > 0.0f) || !(height > 0.0f)) return;

    const float dim = std::clamp(ui->backdrop_dim, 0.0f, 1.0f);
    // The background list lies behind all windows, so this darkens the picture but not the menu.
    // Clamping and rounding keep the alpha within a byte: a dim of 0.5 gives 128.
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0.0f, 0.0f), ImVec2(width, height),
                                                  IM_COL32(0, 0, 0, static_cast<int>(dim * 255.0f + 0.5f)));

    const bool large = (ui->desc.layout_flags & OSTREL_RUNTIME_UI_LAYOUT_LARGE) != 0;
    const Fit fit = fit_screen(look, large, width, height);
    // A compact menu on 1280x720 is 1040 wide, the limit, and 720 - 48 = 672 high. The lower bound
    // of 1 covers screens smaller than the margins.
    const ImVec2 size(std::max(1.0f, std::min(width - 2.0f * fit.margin, fit.largest.x)),
                      std::max(1.0f, std::min(height - 2.0f * fit.margin, fit.largest.y)));
    ImGui::SetNextWindowPos(ImVec2(width * 0.5f, height * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    push_menu_style(look, large, ui->backdrop_opacity);

    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings;
    // Keys and pads drive the model; ImGui navigates only inside an edited text.
    if (!ui->text_editing) flags |= ImGuiWindowFlags_NoNavInputs;
    ImGui::Begin("##ostrel-runtime-ui", nullptr, flags);
    if (large) {
        const ImFont* font = ImGui::GetFont();
        const float base = font->FontSize * font->Scale * io.FontGlobalScale;
        const float shorter = std::min(width, height);
        if (base > 0.0f)
            ImGui::SetWindowFontScale(std::clamp(std::clamp(0.036f * shorter, 34.0f, 48.0f) / base, 1.0f, 4.0f));
    }

    draw_title(ui, look);
    Footer footer;
    measure_footer(ui, look, large, full_status, footer);
    // The body gets what is left after the footer, one margin and 2 pixels: 560 remaining with
    // margin 24 and footer 40 leaves 494. It stays positive because BeginChild gives zero and
    // negative heights another meaning.
    const float body_h = std::max(ImGui::GetContentRegionAvail().y - (look.margin() + footer.h + 2.0f), 1.0f);
    draw_body(ui, look, large, fit.two_columns_from, body_h);
    draw_footer(ui, look, footer);

    ImGui::End();
    ImGui::PopStyleColor(kMenuStyleColours);
    ImGui::PopStyleVar(kMenuStyleVars);
    // Takes the scaled look, so the padding grows in the large layout; the font scale does not
    // carry over, since it was set on the menu window alone.
    if (toast) draw_toast(ui, look);
}

} // namespace psx::imgui_menu

// Without a full text the status shown is whatever the record itself holds.
extern "C" void ostrel_runtime_ui_render_imgui(OstrelRuntimeUi* ui) { psx::imgui_menu::render_menu(ui, nullptr); }
