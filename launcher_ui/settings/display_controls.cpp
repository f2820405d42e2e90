// The DISPLAY section of the settings and the shader preset list it offers.
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "launcher/model/display_settings.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/renderer_choice.h"
#include "launcher/model/system_profiles.h"
#include "launcher_ui/widgets/file_pick.h"
#include "launcher_ui/screens/launcher_imgui.h"
#include "launcher_ui/widgets/launcher_widgets.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "launcher_ui/widgets/settings_rows.h"
#include "launcher_ui/settings/settings_view.h"
#include "platform/platform.h"
#include "runtime_ui/launcher_theme.h"

namespace fs = std::filesystem;

// Filled by refresh_shader_presets, which empties it first. References, pointers and indexes into
// it do not hold across a refresh, so copy what has to last.
std::vector<ShaderPresetEntry> g_shader_presets;

namespace {

// Maps null to an empty string before the lookup, so optional text can be passed without a check.
const char* T(const char* s) { return launcher_i18n_text(s ? s : ""); }

std::string g_shader_folder;
// Tells whether the folder above has been decided, either by a caller or by the default. While
// false, the next read of the folder fills in the default.
bool g_shader_folder_set = false;

// scale_row passes the length of this table as a literal 6, so adding or removing an entry means
// changing that number too.
const SettingsChoice kScaleChoices[] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"}, {5, "5x"}, {6, "6x"}};
// run_ahead_row passes the length as a literal 5. The values are frame counts, with 0 for off.
const SettingsChoice kRunAheadChoices[] = {
    {0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};

// For the combo of the extended layout, which offers Adaptive; the shorter text below belongs to
// the plain checkbox, which has just on and off.
const char* kVsyncTip =
    "On: the swap waits for the panel — no tearing.\nOff: swap immediately — lowest display latency, "
    "may tear.\nAdaptive: vsync while the game keeps up, immediate when it drops below the refresh "
    "rate.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not "
    "run the game fast.";
const char* kVsyncCheckTip =
    "On: the swap waits for the panel — no tearing.\nOff: swap immediately — lowest display "
    "latency, may tear.\n\nThe runtime still paces frames to the console's own rate either "
    "way, so Off does not run the game fast.";
const char* kFrameBlendTip =
    "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n"
    "(thrusters, explosions) as a CRT would; costs a\nlittle motion ghosting.";
const char* kRunAheadTip =
    "Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each "
    "frame of depth\ncosts one extra emulated frame -- start at 1.\n\nLocal only: the runtime "
    "turns it off during netplay,\nwhere a peer's input cannot be predicted.";

bool is_psx(const LauncherModel* m) { return m->profile && m->profile->id && !std::strcmp(m->profile->id, "psx"); }

// A button as wide as the widest label the cycle goes through; a click cycles once.
void cycle_row(LauncherModel* m, const LauncherTheme* t, const char* label, LauncherLabelFn text, LauncherCycleFn cycle,
               const char* id = nullptr, bool enabled = true, const char* shown = nullptr) {
    // Measures every label the cycle can show, not just the current one, so the button does not
    // change width as its text changes.
    float widest = 0.0f;
    launcher_model_each_cycle_label(m, cycle, text, settings_measure_label, &widest);
    const float w = settings_fit_w(label, t, widest, false);
    row_label_right(label, t, w);
    // ImGui identifies a button by its label, and here the label is the current value. Two rows
    // that both read "Off" would clash, so a row at risk passes its own id.
    if (id) ImGui::PushID(id);
    ImGui::BeginDisabled(!enabled);
    // A given shown text replaces the model's label on the button without changing the setting, as
    // the locked FMV filter row does with "Nearest".
    const bool clicked = ImGui::Button(shown ? shown : T(text(m)), ImVec2(w, 30.0f));
    ImGui::EndDisabled();
    if (id) ImGui::PopID();
    // Runs after the disabled block and the id scope are closed, so the model changes once the row
    // is fully drawn; the new label appears on the next frame.
    if (clicked && enabled) cycle(m);
}

// Returns the row's checkbox state after this frame's click.
bool checkbox_row(LauncherModel* m, const LauncherTheme* t, const char* label, const char* id, int32_t value,
                  void (*toggle)(LauncherModel*)) {
    row_label_right(label, t, ImGui::GetFrameHeight());
    // A local copy, because ImGui writes the click into it. The model is changed through the
    // toggle alone, and the copy is returned so that a caller can act on the click in the same
    // frame.
    bool on = value != 0;
    if (ImGui::Checkbox(id, &on)) toggle(m);
    return on;
}

void scale_row(LauncherModel* m, const LauncherTheme* t) {
    ImGui::BeginDisabled(m->settings.Fullscreen != 0);
    // Any stored scale below 2 is shown as 1x, so a value of 0 still selects an entry of the
    // table.
    const int32_t v = settings_combo_row("Window scale", t, "##window_scale", kScaleChoices, 6,
                                         m->settings.WindowScale >= 2 ? m->settings.WindowScale : 1);
    ImGui::EndDisabled();
    // Outside fullscreen the row's value is handed to the model on each draw, not just after a
    // change. In fullscreen it is held back, so the stored scale is left as it was while the
    // greyed-out row merely displays it.
    if (m->settings.Fullscreen == 0) launcher_model_set_scale(m, v);
}

// Shows at most one row. A scaling filter takes precedence; next comes texture filtering, if the
// caller allows it; the linear checkbox is what remains unless the model hides it. The compact
// layout passes false and so skips the texture choice.
void filter_rows(LauncherModel* m, const LauncherTheme* t, bool texture_choice) {
    if (m->scaling_filter_offered)
        cycle_row(m, t, "Scaling filter", launcher_model_scaling_filter_label, launcher_model_cycle_scaling_filter);
    else if (texture_choice && m->texture_filter_offered)
        cycle_row(m, t, "Texture filtering", launcher_model_texture_filter_label, launcher_model_toggle_texture_filter);
    else if (!m->linear_filter_hidden)
        checkbox_row(m, t, "Linear filtering", "##filter", m->settings.LinearFiltering, launcher_model_toggle_filter);
}

void run_ahead_row(LauncherModel* m, const LauncherTheme* t) {
    const int32_t v = settings_combo_row("Run-ahead", t, "##run_ahead", kRunAheadChoices, 5, m->settings.RunAhead);
    // The tooltip helper refers to the last item, so it has to sit between the combo and the next
    // widget. The value is then passed to the model on every draw.
    item_tooltip(kRunAheadTip);
    launcher_model_set_run_ahead(m, v);
}

// A combo over entries that the model hands out by index. Null or empty labels are left out of
// both the measuring and the list, but the numbering does not close up: with labels A, empty and
// B, choosing B calls set with 2.
void list_combo(LauncherModel* m, const LauncherTheme* t, const char* label, const char* id, int count,
                const char* (*at)(const LauncherModel*, int), const char* preview, int selected,
                void (*set)(LauncherModel*, int)) {
    float widest = 0.0f;
    for (int i = 0; i < count; ++i)
        if (const char* s = at(m, i); s && *s) settings_measure_label(s, &widest);
    const float w = settings_fit_w(label, t, widest, true);
    row_label_right(label, t, w);
    ImGui::SetNextItemWidth(w);
    if (ImGui::BeginCombo(id, T(preview))) {
        for (int i = 0; i < count; ++i) {
            const char* s = at(m, i);
            if (!s || !*s) continue;
            // The index serves as the id, so entries with equal text remain separate choices.
            ImGui::PushID(i);
            if (ImGui::Selectable(T(s), i == selected)) set(m, i);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
}

void vsync_combo(LauncherModel* m, const LauncherTheme* t) {
    const float w = vsync_combo_w(t);
    row_label_right("VSync", t, w);
    ImGui::SetNextItemWidth(w);
    if (ImGui::BeginCombo("##vsync_mode", T(launcher_model_vsync_label(m)))) {
        struct Choice {
            const char* label;
            int value;
        };
        // The order is for display, while the numbers are the stored setting: Off is 2 and On is
        // 1. Code that tests for vsync must compare with 2, not with 0.
        const Choice choices[] = {{"Off", 2}, {"On", 1}, {"Adaptive", 3}, {"VRR", 4}};
        for (const Choice& c : choices) {
            // VRR is offered for the psx profile only; elsewhere a stored 4 has no entry to mark
            // as selected.
            if (c.value == 4 && !is_psx(m)) continue;
            if (ImGui::Selectable(T(c.label), m->settings.VSync == c.value)) launcher_model_set_vsync(m, c.value);
        }
        ImGui::EndCombo();
    }
    item_tooltip(kVsyncTip);
}

void rewind_rows(LauncherModel* m, const LauncherTheme* t) {
    // Uses the state returned by the checkbox, so the two rows below are greyed out or released in
    // the same frame as the click.
    const bool on = checkbox_row(m, t, "Rewind", "##rewind_enabled", m->settings.rewind_enabled,
                                 launcher_model_toggle_rewind_enabled);
    item_tooltip(
        "Preview earlier moments and continue from one (F8, or Select+R3).\nTurning rewind off clears the "
        "stored history.");
    // Greys out the rows and their tooltips' items together. The flag is also passed to cycle_row,
    // which checks it again before cycling.
    ImGui::BeginDisabled(!on);
    cycle_row(m, t, "Rewind buffer", launcher_model_rewind_depth_label, launcher_model_cycle_rewind_depth, nullptr, on);
    item_tooltip(
        "How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nKeeping more history uses more "
        "memory.\nTakes effect on the next launch.");
    cycle_row(m, t, "Rewind interval", launcher_model_rewind_interval_label, launcher_model_cycle_rewind_interval,
              nullptr, on);
    item_tooltip(
        "Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nSmaller intervals give finer control when "
        "choosing a moment.\nTakes effect on the next launch.");
    ImGui::EndDisabled();
}

void scanline_rows(LauncherModel* m, const LauncherTheme* t) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_vec4(t->text_dim), "%s", T("Scanlines"));
    ImGui::SameLine(0.0f, t->space_m);
    bool on = m->settings.scanlines_enabled != 0;
    if (ImGui::Checkbox("##scanlines", &on)) launcher_model_toggle_scanlines(m);
    item_tooltip(
        "Darkens the gaps between display lines for a CRT look.\nApplied at the console's own scanline "
        "pitch; cleanest when the\nwindow is at least twice the console's line count tall.");
    // Reads the setting again after the toggle instead of trusting the local copy, so the strength
    // slider follows what the model holds.
    if (!m->settings.scanlines_enabled) return;
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_vec4(t->text_dim), "%s", T("Scanline strength"));
    ImGui::SameLine(0.0f, t->space_m);
    ImGui::PushID("scanline_strength");
    int pct = launcher_model_scanline_strength_pct(m);
    ImGui::SetNextItemWidth(150.0f);
    // The slider works in whole percent from 1 to 100; 0 is left out, as switching off is the
    // checkbox's job. The doubled percent sign prints as a single one.
    if (ImGui::SliderInt("##scanline_strength", &pct, 1, 100, "%d%%")) launcher_model_set_scanline_strength_pct(m, pct);
    ImGui::PopID();
}

// Shows the switch and the last part of the pack's folder, with the full path on hover. Unlike the
// compact variant it has no button for choosing a folder.
void hd_rows_extended(LauncherModel* m, const LauncherTheme* t) {
    bool on = m->settings.hd_pack_enabled != 0;
    if (ImGui::Checkbox(T("HD textures"), &on)) launcher_model_toggle_hdpack(m);
    ImGui::SameLine(0.0f, 14.0f);
    ImGui::AlignTextToFramePadding();
    const char* dir = m->settings.hd_pack_dir;
    char shown[192];
    elide_left(*dir ? settings_pack_name(dir) : "(none selected)", ImGui::GetContentRegionAvail().x, shown,
               sizeof shown);
    ImGui::TextColored(theme_vec4(t->text_dim), "%s", shown);
    // The tip is skipped when no folder is set, since the text is then just the placeholder.
    if (*dir && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", dir);
}

// Shows the path itself, shortened from the left, and lets the user choose the folder. A null
// answer from the picker keeps the current one.
void hd_rows_compact(LauncherModel* m, const LauncherTheme* t) {
    bool on = m->settings.hd_pack_enabled != 0;
    if (ImGui::Checkbox(T("HD texture pack"), &on)) launcher_model_toggle_hdpack(m);
    ImGui::SameLine(0.0f, 14.0f);
    ImGui::AlignTextToFramePadding();
    const char* dir = m->settings.hd_pack_dir;
    char shown[512];
    // Reserves the 78-wide Browse button and one gap. With 300 available and a gap of 8 the path
    // gets 214, and it never gets less than 50.
    elide_left(*dir ? dir : "(not set)", std::max(ImGui::GetContentRegionAvail().x - 78.0f - t->space_s, 50.0f), shown,
               sizeof shown);
    ImGui::TextColored(theme_vec4(t->text_dim), "%s", shown);
    ImGui::SameLine();
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(ImGui::GetContentRegionAvail().x - 78.0f, 0.0f));
    if (ImGui::Button(T("Browse"), ImVec2(78.0f, 30.0f)))
        ui_pick_folder(m, "Select HD pack folder (contains hires.txt)", [m](const char* path) {
            if (path) launcher_model_set_hdpack_dir(m, path);
        });
}

// A single one of these offers is enough to switch the whole section to the extended layout. An
// option that only the extended layout draws must be listed here, or a model offering nothing else
// would never show it.
bool extended_layout(const LauncherModel* m) {
    return m->window_size_offered || launcher_model_renderer_offered(m) || m->resolution_scaling_offered ||
           m->antialiasing_offered || m->texture_filter_offered || m->screen_kind_offered || m->scanlines_offered ||
           m->fmv_filter_offered || m->interpolation_offered || m->skip_fmv_offered || m->rewind_offered;
}

// Tests each part of the path, not just the file name, so one marked folder hides everything below
// it: both "_lib/blur.glsl" and "crt/.old/a.glsl" are rejected.
bool is_dot_or_underscore(const fs::path& p) {
    for (const fs::path& part : p) {
        const std::string s = part.string();
        if (!s.empty() && (s[0] == '.' || s[0] == '_')) return true;
    }
    return false;
}

// Makes a readable name from a path below the preset folder: "crt/my-shader_v2.glsl" loses its
// extension, its separators become spaces and each word gets a capital, giving "Crt My Shader V2".
// Folder names stay in the result, which helps to tell files of the same name apart.
std::string preset_name(const fs::path& relative) {
    fs::path stem = relative;
    // Removes the last extension only, so "a.b.glsl" becomes "a.b".
    stem.replace_extension();
    std::string name = stem.generic_string();
    bool start = true;
    for (char& c : name) {
        if (c == '-' || c == '/' || c == '_') c = ' ';
        if (c == ' ') {
            start = true;
        } else {
            // The cast to unsigned char matters: toupper is undefined for negative values, which
            // bytes of non-ASCII names can have where char is signed.
            if (start) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            start = false;
        }
    }
    return name;
}

} // namespace

// Returns a pointer into the argument, so it is valid only as long as that string. A separator
// counts only if something follows it: "packs/hd" gives "hd", while "packs/hd/" gives "hd/" and
// not an empty name. A string without separators comes back whole.
const char* settings_pack_name(const char* dir) {
    const char* name = dir;
    for (const char* p = dir; *p; ++p)
        if ((*p == '/' || *p == '\\') && p[1]) name = p + 1;
    return name;
}

// An empty folder clears the choice, and the next read falls back to the default. The preset list
// is not rebuilt here; that happens at the next refresh.
void shader_presets_set_folder(const std::string& folder) {
    g_shader_folder = folder;
    g_shader_folder_set = !folder.empty();
}

// Resolves the default on first use and keeps it, so later calls return the same folder until
// another is set.
const std::string& shader_presets_folder() {
    if (!g_shader_folder_set) {
        g_shader_folder = asset("assets/shaders");
        g_shader_folder_set = true;
    }
    return g_shader_folder;
}

// Rebuilds the list from disk. File-system errors go into error codes instead of exceptions, so a
// missing or unreadable folder yields an empty or partial list and the screen keeps drawing.
void refresh_shader_presets() {
    g_shader_presets.clear();
    const fs::path root = shader_presets_folder();
    std::error_code ec;
    if (!fs::exists(root, ec) || ec) return;
    fs::recursive_directory_iterator it(root, ec), end;
    // Steps with increment and an error code because the plain ++ can throw. An error ends the
    // walk, and the presets found so far are kept.
    for (; !ec && it != end; it.increment(ec)) {
        // Kept apart from the loop's error code, so an entry whose type cannot be read is skipped
        // without ending the walk.
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec) || type_ec) continue;
        std::string ext = it->path().extension().string();
        // Lower-cases the extension before comparing, so "CRT.GLSL" is found as well.
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".glsl" && ext != ".glslp") continue;
        // The walk yields paths under root, so the relative path is lexical (no file-system calls).
        const fs::path rel = it->path().lexically_relative(root);
        // Drops paths that do not lie below the folder, and files that are hidden by a leading dot
        // or underscore in some part of their path.
        if (rel.empty() || *rel.begin() == ".." || is_dot_or_underscore(rel)) continue;
        g_shader_presets.push_back({preset_name(rel), it->path().string()});
    }
    // Directory order is unspecified, so the list is sorted for a steady menu. The comparison is
    // by character value on names whose words already start with a capital.
    std::sort(g_shader_presets.begin(), g_shader_presets.end(),
              [](const ShaderPresetEntry& a, const ShaderPresetEntry& b) { return a.name < b.name; });
}

// Compares the files themselves, not the text, so an absolute and a relative spelling of one file
// match. Both must exist: a deleted file makes the test fail, and an empty setting matches
// nothing.
bool shader_path_matches(const std::string& preset, const char* stored) {
    if (!stored || !*stored) return false;
    std::error_code ec;
    if (fs::equivalent(preset, stored, ec) && !ec) return true;
    std::error_code ec2;
    // Second try, for a stored path that does not resolve from the current directory but does as
    // an asset path.
    return fs::equivalent(preset, asset(stored), ec2) && !ec2;
}

// Chooses the form in which a preset is saved. SUPER NINTENDO gets a path under assets/shaders,
// whatever folder is really in use; other systems get one relative to the current directory. If no
// relative path can be formed, as between two Windows drives, the preset is returned unchanged.
std::string shader_preset_stored_path(const std::string& preset, const char* system_name) {
    std::error_code ec;
    fs::path rel;
    if (system_name && !std::strcmp(system_name, "SUPER NINTENDO")) {
        rel = fs::relative(preset, shader_presets_folder(), ec);
        // With the preset folder at "/data/fx", the file "/data/fx/crt/a.glsl" is stored as
        // "assets/shaders/crt/a.glsl". Forward slashes are used on every platform.
        if (!ec && !rel.empty()) return (fs::path("assets/shaders") / rel).generic_string();
    } else {
        // With "/app" as the current directory, "/app/assets/shaders/a.glsl" is stored as
        // "assets/shaders/a.glsl". A file outside it gets leading ".." parts.
        rel = fs::relative(preset, fs::current_path(ec), ec);
        if (!ec && !rel.empty()) return rel.generic_string();
    }
    return preset;
}

// Turns a directory path into a file URL. It expects an absolute path; the one caller here makes
// it absolute first.
std::string launcher_directory_path_url(const std::string& path) {
    const std::string p = fs::path(path).lexically_normal().generic_string();
    static const char* kHex = "0123456789ABCDEF";
    // The number of slashes added depends on those already there: a network path brings two and
    // needs only the scheme, a rooted path brings one and gets two more, and a drive path brings
    // none and gets three.
    std::string url = p.rfind("//", 0) == 0 ? "file:" : p.rfind('/', 0) == 0 ? "file://" : "file:///";
    for (size_t i = 0; i < p.size(); ++i) {
        // Unsigned, so the shift below gives an index from 0 to 15 even for bytes above 127.
        const unsigned char c = static_cast<unsigned char>(p[i]);
        // A drive letter's colon stays as it is.
        const bool drive_colon = i == 1 && c == ':' && p.size() > 2 && p[2] == '/';
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~' || drive_colon) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // High half first, then the low half: a space is 0x20 and becomes "%20".
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

void row_fullscreen(LauncherModel* m, const LauncherTheme* t) {
    // The position in this list is the stored value, 0 to 2, so the order must not change.
    const char* labels[] = {"Off", "Borderless", "Exclusive"};
    float widest = 0.0f;
    for (const char* s : labels) settings_measure_label(s, &widest);
    const float w = settings_fit_w("Fullscreen", t, widest, true);
    row_label_right("Fullscreen", t, w);
    ImGui::SetNextItemWidth(w);
    if (ImGui::BeginCombo("##fullscreen", T(launcher_model_fullscreen_label(m)))) {
        for (int i = 0; i < 3; ++i)
            if (ImGui::Selectable(T(labels[i]), m->settings.Fullscreen == i)) launcher_model_set_fullscreen(m, i);
        ImGui::EndCombo();
    }
}

void draw_render_pipeline(LauncherModel* m, const LauncherTheme* t) {
    // Checked here, so callers can call this without asking first; nothing is drawn if the
    // pipeline is not offered.
    if (!launcher_model_render_pipeline_offered(m)) return;
    // Unlike the other rows, these write straight into the settings field and do not go through a
    // model toggle. A click stores exactly 1 or 0.
    auto row = [&](const char* label, const char* id, int32_t* field, const char* tip, bool on_disabled) {
        row_label_right(label, t, 150.0f);
        bool on = *field != 0;
        if (ImGui::Checkbox(id, &on)) *field = on ? 1 : 0;
        item_tooltip(tip, kTooltipDelay, on_disabled);
    };
    row("Render thread", "##render_thread", &m->settings.render_thread,
        "Draws on a separate thread so the game keeps running while a frame renders.\nTurn off if you see stutter or "
        "glitches. Applies at next launch.",
        false);
    // Evaluated after the first row has stored its click, so the two dependent rows see the new
    // value. Their tooltips are asked for with on_disabled set, because they explain what has to
    // be switched on.
    ImGui::BeginDisabled(!launcher_model_render_pipeline_children_enabled(m));
    row("Present thread", "##present_thread", &m->settings.present_thread,
        "Shows finished frames from another thread so waiting for the display never stalls drawing.\nNeeds Render "
        "thread. Applies at next launch.",
        true);
    row("Smooth motion", "##frame_generation", &m->settings.frame_generation,
        "Adds extra in-between frames up to your display's refresh rate, made from the camera.\nAdds up to one frame "
        "of delay. Needs Render thread. Applies at next launch.",
        true);
    ImGui::EndDisabled();
}

void draw_aspect_row(LauncherModel* m, const LauncherTheme* t) {
    // Needs either a non-empty list of labels or a mask of ratios; with neither there is nothing
    // to cycle through.
    if (!((m->aspect_labels && m->aspect_count > 0) || m->aspect_mask)) return;
    const char* label = m->aspect_row_label && *m->aspect_row_label ? m->aspect_row_label : "Aspect ratio";
    float widest = 0.0f;
    launcher_model_each_cycle_label(m, launcher_model_cycle_aspect, launcher_model_aspect_label, settings_measure_label,
                                    &widest);
    const float w = settings_fit_w(label, t, widest, false);
    // The row is right-aligned, so the width of the marker and its gap of 8 are reserved in
    // advance. The gap must match the one used before the marker is drawn.
    row_label_right(label, t, w + (m->aspect_experimental ? ImGui::CalcTextSize("EXPERIMENTAL").x + 8.0f : 0.0f));
    // The button's label is a value that another row might also show, so a fixed id keeps it
    // apart.
    ImGui::PushID("aspect_ratio");
    if (ImGui::Button(launcher_model_aspect_label(m), ImVec2(w, 30.0f))) launcher_model_cycle_aspect(m);
    ImGui::PopID();
    if (m->aspect_experimental) {
        ImGui::SameLine(0.0f, 8.0f);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(theme_vec4(t->warn), "EXPERIMENTAL");
    }
    if (m->aspect_tooltip && *m->aspect_tooltip) item_tooltip(m->aspect_tooltip);
}

// Returns true if it has drawn the VSync row itself, greyed out at Off with the name of what
// forces it. The caller then leaves out the normal control; false means nothing was drawn.
bool draw_vsync_overridden_row(LauncherModel* m, const LauncherTheme* t) {
    const char* by = launcher_model_vsync_forced_off_by(m);
    if (!by || !*by) return false;
    const float w = vsync_combo_w(t);
    row_label_right("VSync", t, w);
    ImGui::BeginDisabled();
    ImGui::SetNextItemWidth(w);
    // Disabled, so it serves as a display of the value. EndCombo may be called only when
    // BeginCombo returned true.
    if (ImGui::BeginCombo("##vsync_overridden", T("Off"))) ImGui::EndCombo();
    ImGui::EndDisabled();
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(t->text_dim));
    ImGui::TextWrapped("%s %s", T("Off while this mod is on:"), by);
    ImGui::PopStyleColor();
    return true;
}

// Combines the preset combo with buttons to browse, open the folder and clear. The setting holds
// just a path; whether it is a known preset is worked out again on each draw by comparing it with
// the scanned files.
void draw_shader_row(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !m->shader_offered) return;
    const char* stored = m->settings.Shader;
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_vec4(t->text_dim), "%s", T("Shader"));
    ImGui::SameLine(0.0f, t->space_m);
    refresh_shader_presets();
    const char* custom = T("Custom");
    // A copy, not a reference, because the list is rebuilt below while the text is still needed.
    // It starts as Custom for any stored path and is replaced if a preset matches.
    std::string preview = *stored ? custom : T("None");
    for (const ShaderPresetEntry& e : g_shader_presets)
        if (shader_path_matches(e.path, stored)) {
            preview = e.name;
            break;
        }
    ImGui::SetNextItemWidth(
        std::max(ImGui::GetContentRegionAvail().x - 78.0f - 72.0f - 64.0f - 3.0f * t->space_s, 120.0f));
    if (ImGui::BeginCombo("##shader_preset", preview.c_str())) {
        // Runs while the list is open, so files added to the folder appear without reopening it.
        refresh_shader_presets();
        if (ImGui::Selectable(T("None"), !*stored)) launcher_model_clear_shader_path(m);
        for (size_t i = 0; i < g_shader_presets.size(); ++i) {
            const ShaderPresetEntry& e = g_shader_presets[i];
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(e.name.c_str(), shader_path_matches(e.path, stored)))
                launcher_model_set_shader_path(m, shader_preset_stored_path(e.path, m->system_name).c_str());
            item_tooltip(e.path.c_str());
            ImGui::PopID();
        }
        // A stored shader outside the preset list is shown as a selected but disabled entry, so
        // the menu reflects the setting without offering it as a choice.
        if (*stored && preview == custom) {
            ImGui::BeginDisabled();
            ImGui::Selectable(custom, true);
            ImGui::EndDisabled();
        }
        ImGui::EndCombo();
    }
    if (*stored) item_tooltip(stored);
    ImGui::SameLine(0.0f, t->space_s);
    // A browsed file is stored as the picker returned it; only presets are converted to the
    // relative form.
    if (ImGui::Button(T("Browse"), ImVec2(78.0f, 30.0f)))
        ui_pick_file(m, "Select GLSL shader", {"*.glsl", "*.glslp"}, "GLSL shader (.glsl .glslp)",
                     [m](const char* path) {
                         if (path) launcher_model_set_shader_path(m, path);
                     });
    ImGui::SameLine(0.0f, t->space_s);
    if (ImGui::Button(T("Folder"), ImVec2(72.0f, 30.0f))) {
        std::error_code ec;
        // Creates the folder first, so there is something to open on a fresh install. Errors land
        // in the error code and do not interrupt the screen.
        fs::create_directories(shader_presets_folder(), ec);
        const std::string url = launcher_directory_path_url(fs::absolute(shader_presets_folder(), ec).string());
        psx::platform::open_url(url.c_str());
    }
    item_tooltip("Open assets/shaders to add presets.");
    ImGui::SameLine(0.0f, t->space_s);
    ImGui::BeginDisabled(!*stored);
    if (ImGui::Button(T("Clear"), ImVec2(64.0f, 30.0f))) launcher_model_clear_shader_path(m);
    ImGui::EndDisabled();
}

void draw_display_controls(LauncherModel* m, const LauncherTheme* t) {
    eyebrow_tracked(T("DISPLAY"));
    // The compact layout ends with its own return, so a row meant for both layouts has to be added
    // in both halves of this function.
    if (!extended_layout(m)) {
        scale_row(m, t);
        draw_render_pipeline(m, t);
        row_fullscreen(m, t);
        if (m->display_layout_count > 0)
            cycle_row(m, t, "Screen layout", launcher_model_display_layout_label, launcher_model_cycle_display_layout,
                      "screen_layout");
        draw_aspect_row(m, t);
        if (m->integer_scale_offered)
            checkbox_row(m, t, "Integer scaling", "##intscale", m->settings.integer_scale,
                         launcher_model_toggle_integer_scale);
        filter_rows(m, t, false);
        if (m->affine_offered)
            checkbox_row(m, t, "Affine background smoothing", "##affine_filter", m->settings.affine_filter,
                         launcher_model_toggle_affine_filter);
        if (m->frame_blend_offered) {
            checkbox_row(m, t, "Frame blending", "##frame_blend", m->settings.FrameBlend,
                         launcher_model_toggle_frame_blend);
            item_tooltip(kFrameBlendTip);
        }
        if (m->run_ahead_offered) run_ahead_row(m, t);
        // The order of the test matters: the second part draws the overridden row as a side
        // effect, so it must not run when vsync is not offered.
        if (m->vsync_offered && !draw_vsync_overridden_row(m, t)) {
            // Any mode other than 2 counts as on, so a stored Adaptive value shows as checked
            // here.
            checkbox_row(m, t, "VSync", "##vsync", m->settings.VSync != 2, launcher_model_toggle_vsync);
            item_tooltip(kVsyncCheckTip);
        }
        draw_shader_row(m, t);
        if (m->hd_pack_offered) hd_rows_compact(m, t);
        return;
    }
    if (m->window_size_offered)
        cycle_row(m, t, "Window size", launcher_model_window_size_label, launcher_model_cycle_window_size);
    else
        scale_row(m, t);
    if (m->integer_scale_offered)
        checkbox_row(m, t, "Integer scaling", "##intscale", m->settings.integer_scale,
                     launcher_model_toggle_integer_scale);
    if (launcher_model_renderer_offered(m)) {
        list_combo(m, t, "Renderer", "##renderer", launcher_model_renderer_count(m), launcher_model_renderer_label_at,
                   launcher_model_renderer_label(m), m->settings.renderer_index, launcher_model_set_renderer);
        item_tooltip(T(launcher_model_renderer_label(m)));
        if (const char* note = launcher_model_renderer_note(m); note && *note)
            ImGui::TextColored(theme_vec4(t->text_dim), "%s", T(note));
    }
    // An internal resolution choice takes the place of supersampling; the two are never shown
    // together.
    if (launcher_model_internal_resolution_offered(m)) {
        list_combo(m, t, "Internal resolution", "##internal_resolution", launcher_model_internal_resolution_count(m),
                   launcher_model_internal_resolution_label_at, launcher_model_internal_resolution_label(m),
                   launcher_model_internal_resolution_index(m), launcher_model_set_internal_resolution);
        item_tooltip(
            T("Renders the game at this height, not an upscale.\nCost grows with the square of the "
              "scale.\nMatch display uses your monitor's full resolution.\nApplies when the game "
              "starts.\nAuto renders at your monitor's resolution and steps down\nwhen the game would miss "
              "frames, then back up.\nNetplay: your view only; other players are unaffected."));
        if (const char* note = launcher_model_internal_resolution_note(m); note && *note) {
            ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(t->text_dim));
            ImGui::TextWrapped("%s", T(note));
            ImGui::PopStyleColor();
        }
    } else if (m->resolution_scaling_offered) {
        cycle_row(m, t, "Supersampling", launcher_model_supersampling_label, launcher_model_cycle_supersampling,
                  "supersampling");
        item_tooltip(
            "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present "
            "quality via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.");
    }
    row_fullscreen(m, t);
    if (m->display_layout_count > 0)
        cycle_row(m, t, "Screen layout", launcher_model_display_layout_label, launcher_model_cycle_display_layout,
                  "screen_layout");
    draw_aspect_row(m, t);
    filter_rows(m, t, true);
    if (m->frame_blend_offered) {
        checkbox_row(m, t, "Frame blending", "##frame_blend", m->settings.FrameBlend,
                     launcher_model_toggle_frame_blend);
        item_tooltip(kFrameBlendTip);
    }
    if (m->antialiasing_offered)
        cycle_row(m, t, "Antialiasing", launcher_model_aa_label, launcher_model_cycle_aa, "antialiasing");
    if (m->fmv_filter_offered) {
        // With antialiasing offered and set to 0, the FMV row is locked and reads Nearest,
        // whatever filter is stored. The stored filter is not changed, so it shows again once
        // antialiasing is back on.
        const bool hard = m->antialiasing_offered && m->settings.aa_mode == 0;
        cycle_row(m, t, "FMV filtering", launcher_model_fmv_filter_label, launcher_model_cycle_fmv_filter, "fmv_filter",
                  !hard, hard ? T("Nearest") : nullptr);
        // No delay and shown on the disabled button, since this tip is the explanation for the
        // lock.
        if (hard) item_tooltip("Antialiasing is off, so video is presented with hard pixels.", 0.0f, true);
    }
    if (m->affine_offered)
        checkbox_row(m, t, "Affine background smoothing", "##affine_filter", m->settings.affine_filter,
                     launcher_model_toggle_affine_filter);
    draw_shader_row(m, t);
    if (m->screen_kind_offered)
        cycle_row(m, t, "Screen model", launcher_model_screen_kind_label, launcher_model_cycle_screen_kind);
    if (m->scanlines_offered) scanline_rows(m, t);
    // In this layout the pipeline rows are limited to the psx profile; the compact layout leaves
    // that decision to the function's own check.
    if (is_psx(m)) draw_render_pipeline(m, t);
    // Renderer index 0 gets no interpolation rows, even if the model offers the feature. The
    // target row below also needs interpolation to be on.
    if (m->interpolation_offered && m->settings.renderer_index != 0) {
        checkbox_row(m, t, "Frame interpolation", "##fi", m->settings.frame_interp, launcher_model_toggle_frame_interp);
        if (m->settings.frame_interp)
            cycle_row(m, t, "Presentation target", launcher_model_interp_fps_label, launcher_model_cycle_interp_fps);
    }
    // Same pattern as in the compact layout, but with the full list of modes in place of the
    // checkbox.
    if (m->vsync_offered && !draw_vsync_overridden_row(m, t)) vsync_combo(m, t);
    if (m->skip_fmv_offered)
        checkbox_row(m, t, "Skip FMVs", "##skipfmv", m->settings.skip_fmv, launcher_model_toggle_skip_fmv);
    if (m->rewind_offered) rewind_rows(m, t);
    if (m->run_ahead_offered) run_ahead_row(m, t);
    if (m->hd_pack_offered) hd_rows_extended(m, t);
}
