/*
 * Lays out settings rows: a translated label, then a control whose width is worked out before the
 * label is drawn. A row calls settings_fit_w first, since that reads the full width left, then
 * row_label_right, which places the cursor, then the control itself. The flag
 * g_settings_label_column switches both functions between a right-aligned control and a fixed
 * label column, so it must not change within a row. Labels travel untranslated and are translated
 * only when measured or drawn.
 */
#include "launcher_ui/widgets/settings_rows.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "launcher/model/launcher_i18n.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "runtime_ui/launcher_theme.h"

uint8_t g_settings_label_column = 0;

namespace {

// A null string becomes the empty one before the lookup.
const char* T(const char* s) { return launcher_i18n_text(s ? s : ""); }

struct RowTip {
    const char* label;
    const char* tip;
};
// Keyed by the untranslated label and compared whole, so renaming a label in a page means renaming
// it here too, or its tooltip is lost.
constexpr RowTip kRowTips[] = {
    {"Volume", "Adjust output volume without changing game speed."},
    {"Sample rate", "Choose the host audio output sample rate; game speed is unchanged."},
    {"High-quality SPU", "Enhanced audio processing where supported; audible differences can be subtle."},
    {"VSync", "Synchronize presentation with the display to reduce tearing. This does not increase game simulation "
              "speed."},
    {"Renderer", "Choose the graphics backend. OpenGL is needed for external texture replacements."},
    {"Internal resolution", "Choose the resolution used to draw the game; higher settings require more GPU work."},
    {"Dynamic resolution", "Allow internal resolution to decrease when the GPU cannot keep up."},
    {"Lowest resolution", "Lowest resolution permitted by dynamic resolution."},
    {"Antialiasing", "Smooth polygon edges; higher quality can require more GPU work."},
    {"FMV filtering", "Choose how original video frames are scaled. This does not add video detail."},
    {"Language", "Select the launcher interface language. The game's own language may be selected separately."},
};

// A width of 300 gives a column of 144; from about 396 on the cap of 190 holds.
float label_column(float avail) { return std::min(avail * 0.48f, 190.0f); }

} // namespace

const char* settings_row_tooltip(const char* label) {
    if (!label) return nullptr;
    for (const RowTip& r : kRowTips)
        if (std::strcmp(r.label, label) == 0) return r.tip;
    return nullptr;
}

void row_label_right(const char* label, const LauncherTheme* t, float w) {
    const float space_s = t ? t->space_s : 4.0f, space_m = t ? t->space_m : 8.0f;
    const ImVec4 dim = t ? theme_vec4(t->text_dim) : ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
    if (g_settings_label_column) {
        // Kept because a long label may wrap onto several lines; the control goes back to the
        // height of the first one.
        const ImVec2 start = ImGui::GetCursorPos();
        const float column = label_column(ImGui::GetContentRegionAvail().x);
        ImGui::AlignTextToFramePadding();
        ImGui::PushTextWrapPos(start.x + column - space_s);
        ImGui::PushStyleColor(ImGuiCol_Text, dim);
        ImGui::TextUnformatted(T(label));
        ImGui::PopStyleColor();
        ImGui::PopTextWrapPos();
        // Takes the label's line height over to the control, so that the next row starts below a
        // wrapped label.
        ImGui::SameLine();
        ImGui::SetCursorPos(ImVec2(start.x + column, start.y));
        return;
    }
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, dim);
    ImGui::TextUnformatted(T(label));
    ImGui::PopStyleColor();
    // Asks about the label text just drawn, so it has to stay ahead of any other item. The lookup
    // takes the untranslated label; the tip is translated afterwards.
    if (const char* tip = settings_row_tooltip(label); tip && ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(T(tip));
        ImGui::EndTooltip();
    }
    ImGui::SameLine(0.0f, 0.0f);
    // Pushes the control to the right edge: with 300 left and a control of 150 it moves by 150. If
    // the control does not fit, the gap stays at space_m and the control runs past the edge.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(ImGui::GetContentRegionAvail().x - w, space_m));
}

float settings_fit_w(const char* label, const LauncherTheme* t, float content, bool arrow) {
    const float avail = ImGui::GetContentRegionAvail().x;
    // The content plays no part in column mode, which keeps the controls of a page equally wide:
    // 600 available leaves 410, cut to 230; 300 leaves 156.
    if (g_settings_label_column) return std::min(avail - label_column(avail), 230.0f);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float need =
        std::max(2.0f * style.FramePadding.x + content + (arrow ? ImGui::GetFrameHeight() : 0.0f), 150.0f);
    const float room = avail - ImGui::CalcTextSize(T(label)).x - (t ? t->space_m : 8.0f);
    // With 400 available, a label of 100 and a gap of 8 the room is 292, so a need of 320 shrinks
    // to 292. A room of 120 still yields 150, the least width in this mode.
    return need > room ? std::max(room, 150.0f) : need;
}

void settings_measure_label(const char* label, void* widest) {
    // The pointer must lead to a float, which the caller starts at 0; it only ever grows, so one
    // variable can collect any number of labels.
    if (!widest) return;
    float* w = static_cast<float*>(widest);
    *w = std::max(*w, ImGui::CalcTextSize(T(label)).x);
}

int32_t settings_combo_row(const char* label, const LauncherTheme* t, const char* id, const SettingsChoice* choices,
                           int count, int32_t value) {
    if (!choices) count = 0;
    const char* preview = "";
    float content = 0.0f;
    for (int i = 0; i < count; ++i) {
        // The first choice with this value and a non-empty label is shown. A value outside the
        // table leaves the preview blank and is returned unchanged unless the user picks another.
        if (!*preview && choices[i].value == value && choices[i].label) preview = choices[i].label;
        if (choices[i].label && *choices[i].label) content = std::max(content, ImGui::CalcTextSize(T(choices[i].label)).x);
    }
    const float w = settings_fit_w(label, t, content, true);
    row_label_right(label, t, w);
    ImGui::SetNextItemWidth(w);
    int32_t result = value;
    if (ImGui::BeginCombo(id, *preview ? T(preview) : "")) {
        for (int i = 0; i < count; ++i) {
            // The index tells apart choices whose translations read the same.
            ImGui::PushID(i);
            if (ImGui::Selectable(T(choices[i].label), choices[i].value == value)) result = choices[i].value;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return result;
}

float vsync_combo_w(const LauncherTheme* t) {
    float widest = 0.0f;
    for (const char* s : {"Off", "On", "Adaptive", "VRR"}) settings_measure_label(s, &widest);
    return settings_fit_w("VSync", t, widest, true);
}

bool centered_button(const char* id, const char* label, const ImVec2& size) {
    ImGui::PushID(id);
    // Taken before the button, which moves the cursor on. The size must be positive both ways:
    // ImGui gives zero and negative sizes a meaning of their own, while the centring below uses
    // the numbers as they are.
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::Button("##centered", size);
    const char* text = label ? label : "";
    const ImVec2 ts = ImGui::CalcTextSize(text);
    // Rounded down to whole pixels, so that the glyphs stay sharp.
    const ImVec2 at(std::floor(p.x + (size.x - ts.x) * 0.5f), std::floor(p.y + (size.y - ts.y) * 0.5f));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(p, ImVec2(p.x + size.x, p.y + size.y), true);
    // The style colour carries the style's alpha, so the label dims along with a disabled button.
    dl->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text);
    dl->PopClipRect();
    ImGui::PopID();
    return clicked;
}
