// While a job runs the player sees what runs, a status kept to two lines, a bar that stays
// in one place and any error; the window cannot be dismissed until the job ends.
#include "launcher_ui/screens/setup_progress_modal.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "runtime_ui/launcher_theme.h"

namespace {

// Draws one frame of the progress popup from the model's job fields, falling back to default words
// where a title or status is empty. The status is first fitted to two lines, and the fitted text
// then decides the colour, so the alarm test judges what the player sees. Text is measured with
// the current ImGui font, so the fitting needs an active frame. The popup gets no close button and
// is opened again if it closes while the job runs.
const char* T(const char* s) { return launcher_i18n_text(s); }
bool given(const char* s) { return s && *s; }

// Three UTF-8 bytes plus the terminator make the 4 used in the probe's size and in both copies.
constexpr const char* kEllipsis = "\xE2\x80\xA6";

// The false argument makes text after "##" count towards the height, since TextWrapped draws it
// too.
float wrapped_height(const char* text, float wrap_width) {
    return ImGui::CalcTextSize(text, nullptr, false, wrap_width).y;
}

} // namespace

// "WARNING" counts only at the start, the other two phrases anywhere: "WARNING: low space"
// matches, "A WARNING" does not.
bool setup_progress_status_alarm(const char* status) {
    if (!status) return false;
    return std::strncmp(status, "WARNING", 7) == 0 || std::strstr(status, "Do not close") ||
           std::strstr(status, "DO NOT");
}

const char* setup_progress_heading(const LauncherModel* m) {
    if (given(m->job_title)) return m->job_title;
    if (given(m->prepare_button_label)) return m->prepare_button_label;
    return "Setup";
}

void setup_progress_fit_status(const char* status, float wrap_width, char* out, size_t size) {
    if (!out || size == 0) return;
    char text[260];
    std::snprintf(text, sizeof text, "%s", given(status) ? status : "Working\xE2\x80\xA6");
    // snprintf may have cut a character at the buffer's end.
    size_t len = std::strlen(text);
    // A full buffer may end in part of a character. With a three-byte character starting at offset
    // 257, only two of its bytes fit in 259, so the text is ended at 257.
    if (len == sizeof text - 1) {
        size_t lead = len;
        while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
        if (lead > 0) {
            const unsigned char c = static_cast<unsigned char>(text[lead - 1]);
            const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (len - (lead - 1) < need) text[len = lead - 1] = '\0';
        }
    }
    // The extra pixel absorbs rounding, so two full lines pass and a third does not.
    const float limit = ImGui::GetTextLineHeight() * 2.0f + 1.0f;
    if (wrapped_height(text, wrap_width) <= limit) {
        std::snprintf(out, size, "%s", text);
        return;
    }
    char probe[sizeof text + 4];
    // Binary search over byte lengths: lo is the longest prefix known to fit (0 is taken as
    // fitting), hi the upper bound.
    size_t lo = 0, hi = len;
    while (true) {
        // Rounding up keeps mid above lo; stepping back then puts the cut at the start of a
        // character.
        size_t mid = lo + (hi - lo + 1) / 2;
        while (mid > 0 && (static_cast<unsigned char>(text[mid]) & 0xC0) == 0x80) --mid;
        // Without this exit the next pass would choose the same mid and the loop would never end.
        if (mid <= lo) break;
        std::memcpy(probe, text, mid);
        std::memcpy(probe + mid, kEllipsis, 4); // with its terminator
        if (wrapped_height(probe, wrap_width) <= limit)
            lo = mid;
        else
            hi = mid - 1;
        if (hi <= lo) break;
    }
    // The probe may still hold a longer attempt that failed, so it is built again from lo.
    std::memcpy(probe, text, lo);
    std::memcpy(probe + lo, kEllipsis, 4);
    std::snprintf(out, size, "%s", probe);
}

void draw_setup_progress_modal(LauncherModel* m, const LauncherTheme* th) {
    const LauncherTheme& t = *th;
    const char* name = "Setup progress";
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    if (!ImGui::IsPopupOpen(name)) {
        ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                                ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::OpenPopup(name);
    }
    ImGui::SetNextWindowSize(ImVec2(480.0f, 0.0f), ImGuiCond_Always);
    // When this returns false, EndPopup must not be called.
    if (!ImGui::BeginPopupModal(name, nullptr,
                                ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse))
        return;
    const float wrap = ImGui::GetWindowContentRegionMax().x;
    ImGui::PushTextWrapPos(wrap);
    ImGui::TextColored(theme_vec4(t.accent), "%s", T(setup_progress_heading(m)));
    char line[512];
    // The translated text serves as the format, so a translation must keep its single %s.
    std::snprintf(line, sizeof line, T("Please wait \xE2\x80\x94 %s is working. Do not close this window."),
                  given(m->title) ? m->title : "this game");
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(t.text_dim));
    ImGui::TextWrapped("%s", line);
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0.0f, 14.0f));

    char status[300];
    setup_progress_fit_status(m->job_status, ImGui::GetContentRegionAvail().x, status, sizeof status);
    const float limit = ImGui::GetTextLineHeight() * 2.0f + 1.0f;
    const float status_y = ImGui::GetCursorPosY();
    ImGui::PushStyleColor(ImGuiCol_Text,
                          theme_vec4(setup_progress_status_alarm(status) ? t.warn : t.accent));
    ImGui::TextWrapped("%s", status);
    ImGui::PopStyleColor();
    // The bar sits in one place whether the status took one line or two.
    ImGui::SetCursorPosY(status_y + limit);
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    // A negative progress means no known fraction, and the spinner phase moves the bar instead.
    const float fraction = m->job_progress >= 0.0f ? m->job_progress : m->spinner_phase;
    ImGui::ProgressBar(fraction, ImVec2(-1.0f, 14.0f), "");
    if (m->job_error[0]) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(t.warn));
        ImGui::TextWrapped("%s", m->job_error);
        ImGui::PopStyleColor();
    }
    ImGui::PopTextWrapPos();
    ImGui::EndPopup();
    if (m->job_running && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
}
