// The AUDIO, INPUT and SYSTEM sections of the settings, and the BIOS file request.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/model/display_settings.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/player_input.h"
#include "launcher/model/system_profiles.h"
#include "launcher_ui/widgets/file_pick.h"
#include "launcher_ui/widgets/launcher_widgets.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "launcher_ui/widgets/settings_rows.h"
#include "launcher_ui/settings/settings_view.h"
#include "runtime_ui/launcher_theme.h"

namespace {

// A null string becomes an empty one before the lookup, so callers can pass optional labels
// straight through.
const char* T(const char* s) { return launcher_i18n_text(s ? s : ""); }

// A missing profile or a profile without an id matches nothing, so code that asks before a profile
// is set takes its general path. The comparison is exact and case matters.
bool profile_is(const LauncherModel* m, const char* id) {
    return m->profile && m->profile->id && !std::strcmp(m->profile->id, id);
}

// For these three profiles draw_audio_controls leaves out the sample rate row; every other
// profile, or none at all, gets it.
bool fixed_sample_rate(const LauncherModel* m) {
    return profile_is(m, "psx") || profile_is(m, "nes") || profile_is(m, "nds");
}

// Applies to the item submitted just before the call, so it must directly follow its widget. ImGui
// reports no hover for disabled items unless told to, hence on_disabled for buttons that may be
// greyed out. The text goes through "%s" so that a percent sign in it is printed and not read as a
// format.
void immediate_tip(const char* text, bool on_disabled = false) {
    if (ImGui::IsItemHovered(on_disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0)) ImGui::SetTooltip("%s", text);
}

bool glyph_button(const char* id, const char* glyph) {
    // The inner label is the same for every glyph button, and ImGui derives the widget's identity
    // from it. The pushed id keeps the minus and plus buttons of one row apart.
    ImGui::PushID(id);
    const bool clicked = centered_button("##glyph", glyph, ImVec2(32.0f, 30.0f));
    ImGui::PopID();
    return clicked;
}

void volume_row(LauncherModel* m, const LauncherTheme* t) {
    // Without the label column the row is 134 wide: two 32-wide buttons, two gaps of 6 and a
    // 58-wide slot for the number (64 + 12 + 58). With the column, the width comes from the shared
    // fitting helper and the slot takes up the difference.
    const float control = g_settings_label_column ? settings_fit_w("Volume", t, 0.0f, true) : 134.0f;
    row_label_right("Volume", t, control);
    ImGui::PushID("vol");
    if (glyph_button("minus", "-")) launcher_model_volume_delta(m, -5);
    ImGui::SameLine(0.0f, 6.0f);
    // The slot is what remains after the buttons and gaps, but at least 58. A control width of 200
    // leaves 124; a width of 100 would leave 24 and is raised to 58. Change the 64 and 12 together
    // with the button width and the gaps.
    const float v = control > 0.0f && control - 64.0f - 12.0f > 58.0f ? control - 64.0f - 12.0f : 58.0f;
    char text[16];
    std::snprintf(text, sizeof text, "%d%s", m->settings.Volume, "%");
    const float x = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    // Centres the number in its slot and rounds down to a whole pixel: a text 29 wide in a slot of
    // 58 is moved by 14, not 14.5.
    ImGui::SetCursorPosX(x + std::floor((v - ImGui::CalcTextSize(text).x) * 0.5f));
    ImGui::TextUnformatted(text);
    // The plus button is placed from the slot's start and width, not from the end of the text, so
    // it stays still under the mouse while the number goes from one digit to three.
    ImGui::SameLine(x + v + 6.0f);
    if (glyph_button("plus", "+")) launcher_model_volume_delta(m, 5);
    immediate_tip("Adjust the game's output volume.");
    ImGui::PopID();
}

// One optional checkbox, driven by three model functions: whether to show it, its current state
// and how to flip it. The caller passes the same shown flag to consecutive calls, which is how
// spacing is put between rows without knowing which of them appear.
void input_check(LauncherModel* m, const char* label, bool (*available)(const LauncherModel*),
                 bool (*state)(const LauncherModel*), void (*toggle)(LauncherModel*), const char* tip, bool* shown,
                 const LauncherTheme* t) {
    // Leaves before shown is touched, so a hidden row adds neither a gap nor a claim to be the
    // first row.
    if (!available(m)) return;
    if (*shown) ImGui::Dummy(ImVec2(0.0f, t->space_s));
    *shown = true;
    bool on = state(m);
    // The model can only be toggled, not set, so the toggle runs only if the box now differs from
    // the model's state.
    if (ImGui::Checkbox(label, &on) && on != state(m)) toggle(m);
    // The end call belongs inside the branch: it closes a tooltip that was really opened. A null
    // tip, as for the stylus row, skips the block.
    if (tip && item_tooltip_begin()) {
        ImGui::PushTextWrapPos(320.0f);
        ImGui::TextUnformatted(tip);
        ImGui::PopTextWrapPos();
        item_tooltip_end();
    }
}

// The path text, shortened from the left, then a button at the line's right edge.
bool path_and_button(const char* text, bool chosen, const char* button, float button_w, const LauncherTheme* t,
                     bool tip_full) {
    char shown[512];
    // Keeps room for the button and one gap, with a floor of 50 so a narrow window still shows the
    // end of the path. With 400 available, a button of 96 and a gap of 8, the text gets 296.
    elide_left(text, std::max(ImGui::GetContentRegionAvail().x - button_w - t->space_s, 50.0f), shown, sizeof shown);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_vec4(chosen ? t->text : t->text_dim), "%s", shown);
    // Must come before the button is submitted, because the hover test looks at the last item,
    // here the shortened text. The tip shows the unshortened string.
    if (tip_full) immediate_tip(text);
    ImGui::SameLine();
    // Moves right by whatever width is left over beyond the button. The lower bound of 0 stops the
    // button from sliding back over the text when space runs out.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(ImGui::GetContentRegionAvail().x - button_w, 0.0f));
    return ImGui::Button(button, ImVec2(button_w, 34.0f));
}

// Has static storage, so the composed title outlives the frame that built it. Each click on the
// required-BIOS button overwrites it, and longer text is cut to fit.
char g_bios_title[160];

} // namespace

// Builds a file request and hands it to the picker; the answer arrives through the callback, not
// as a return value. The callback holds the bare model pointer, so the model has to outlive the
// request.
void request_bios_picker(LauncherModel* m, const char* title, bool in_setup) {
    PickRequest r;
    r.kind = kPickOpen;
    r.title = title && *title ? title : "Select BIOS file";
    // A null pattern table ends the loop at once, and null or empty entries are dropped, so the
    // check below sees whether anything usable is left.
    for (int i = 0; m->bios_patterns && i < m->bios_pattern_count; ++i)
        if (m->bios_patterns[i] && *m->bios_patterns[i]) r.patterns.emplace_back(m->bios_patterns[i]);
    if (!r.patterns.empty()) {
        r.filter = m->bios_filter ? m->bios_filter : "BIOS image";
    } else {
        // Reached when the model gave no usable pattern. The model's own filter text is ignored
        // here, since it would describe patterns that are not in use.
        r.patterns = {"*.bin", "*.rom"};
        r.filter = "BIOS image (.bin .rom)";
    }
    if (m->settings.bios_path[0]) r.start_path = m->settings.bios_path;
    r.in_setup = in_setup;
    // A null path means there is nothing to store, and the current BIOS setting stays as it was.
    r.on_pick = [m](const char* path) {
        if (path) launcher_model_request_bios_path(m, path);
    };
    ui_pick(m, std::move(r));
}

void draw_audio_controls(LauncherModel* m, const LauncherTheme* t) {
    eyebrow_tracked(T("AUDIO"));
    if (!fixed_sample_rate(m)) {
        // Walks the labels of the whole cycle to find the widest, so the button keeps its width
        // when a click changes the text.
        float widest = 0.0f;
        launcher_model_each_cycle_label(m, launcher_model_cycle_freq, launcher_model_freq_label, settings_measure_label,
                                        &widest);
        const float w = settings_fit_w("Sample rate", t, widest, false);
        row_label_right("Sample rate", t, w);
        if (ImGui::Button(T(launcher_model_freq_label(m)), ImVec2(w, 30.0f))) launcher_model_cycle_freq(m);
        immediate_tip("Choose the host audio output sample rate. Game and music speed stay unchanged.");
    }
    volume_row(m, t);
    if (m->audio_devices && m->audio_device_count > 0) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(theme_vec4(t->text_dim), "%s", T("Output device"));
        ImGui::SameLine(0.0f, t->space_m);
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
        if (ImGui::BeginCombo("##audiodev", T(launcher_model_audio_device_label(m)))) {
            // The default is stored as an empty device name, which is why a null is passed on and
            // why this entry is marked when the name is empty.
            if (ImGui::Selectable(T("(system default)"), !m->settings.audio_device[0]))
                launcher_model_set_audio_device(m, nullptr);
            for (int i = 0; i < m->audio_device_count; ++i) {
                const char* name = m->audio_devices[i];
                if (!name || !*name) continue;
                // Two devices can report the same name; the index keeps their entries distinct for
                // ImGui.
                ImGui::PushID(i);
                if (ImGui::Selectable(name, !std::strcmp(name, m->settings.audio_device)))
                    launcher_model_set_audio_device(m, name);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }
    if (m->spu_hq_offered) {
        row_label_right("High-quality SPU", t, ImGui::GetFrameHeight());
        bool on = m->settings.spu_hq != 0;
        if (ImGui::Checkbox("##spuhq", &on)) launcher_model_toggle_spu_hq(m);
        immediate_tip(
            "Enhance supported SPU voices after verification. CD/XA movie audio immediately uses the full "
            "original mix; other unsupported mixes fall back after verification. No extra delay is added.");
    }
    if (m->msu1_offered) {
        bool on = m->settings.Msu1Enabled != 0;
        if (ImGui::Checkbox(T("Enable MSU-1 music"), &on)) launcher_model_toggle_msu1(m);
        if (m->msu1_patch_text && *m->msu1_patch_text) {
            ImGui::SameLine(0.0f, 6.0f);
            ImGui::TextColored(theme_vec4(t->accent), "(?)");
            if (ImGui::IsItemHovered()) {
                ImGui::BeginTooltip();
                ImGui::PushTextWrapPos(360.0f);
                ImGui::TextUnformatted(m->msu1_patch_text);
                ImGui::PopTextWrapPos();
                ImGui::EndTooltip();
            }
        }
        ImGui::SameLine(0.0f, 14.0f);
        const char* dir = m->settings.Msu1Dir[0] ? m->settings.Msu1Dir : "(not set)";
        char shown[512];
        // The 78 is the width of the Browse button below and has to match it, here and in the
        // cursor shift.
        elide_left(dir, std::max(ImGui::GetContentRegionAvail().x - 78.0f - t->space_s, 50.0f), shown, sizeof shown);
        ImGui::TextColored(theme_vec4(t->text_dim), "%s", shown);
        ImGui::SameLine();
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(ImGui::GetContentRegionAvail().x - 78.0f, 0.0f));
        if (ImGui::Button(T("Browse"), ImVec2(78.0f, 30.0f)))
            ui_pick_folder(m, "Select MSU-1 music folder", [m](const char* path) {
                if (path) launcher_model_set_msu1_dir(m, path);
            });
    }
    if (m->language_count > 0) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        eyebrow_tracked(T("LOCALIZATION"));
        float widest = 0.0f;
        launcher_model_each_cycle_label(m, launcher_model_cycle_language, launcher_model_language_label,
                                        settings_measure_label, &widest);
        const float w = settings_fit_w("Language", t, widest, false);
        row_label_right("Language", t, w);
        if (ImGui::Button(T(launcher_model_language_label(m)), ImVec2(w, 30.0f))) launcher_model_cycle_language(m);
    }
}

void draw_input_controls(LauncherModel* m, const LauncherTheme* t) {
    eyebrow_tracked(T("INPUT"));
    // Shared by the three calls below: the first visible row sets it, and each later visible row
    // then puts a spacer above itself.
    bool shown = false;
    input_check(m, "Multitap", launcher_model_multitap_available, launcher_model_multitap_enabled,
                launcher_model_toggle_multitap,
                "Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native controller ports. "
                "Netplay lobbies with 3 or more players always use multitap.",
                &shown, t);
    input_check(m, "Multitap analog (hack)", launcher_model_multitap_analog_available,
                launcher_model_multitap_analog_enabled, launcher_model_toggle_multitap_analog,
                "Allow DualShock sticks on multitap tap seats (not faithful — many titles expect digital taps). Saved "
                "to game.toml / settings. Netplay hosts can enforce this for the lobby.",
                &shown, t);
    input_check(m, "Virtual Stylus", launcher_model_virtual_stylus_available, launcher_model_virtual_stylus_enabled,
                launcher_model_toggle_virtual_stylus, nullptr, &shown, t);
}

// Draws one of two layouts. A model that names a required BIOS gets a status line and returns
// early; otherwise the profile decides between a bundled BIOS, a cleared selection and the FMV
// optimisation. Both ways out must pop the frame padding pushed at the top.
void draw_system_controls(LauncherModel* m, const LauncherTheme* t) {
    eyebrow_tracked(T("SYSTEM"));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14.0f, 8.0f));
    const char* path = m->settings.bios_path;
    const bool chosen = path[0] != 0;
    const bool ok = m->bios_usable;
    // Width of the label plus the gap after it, so the buttons on the next line start below the
    // path and not below the label.
    const float indent = ImGui::CalcTextSize(T("BIOS")).x + t->space_m;
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_vec4(t->text_dim), "%s", T("BIOS"));
    ImGui::SameLine(0.0f, t->space_m);
    if (m->bios_required_noun) {
        const char* text = chosen ? path : ok ? T("Found automatically") : T("Not selected");
        if (path_and_button(text, chosen, T("Select BIOS..."), 120.0f, t, false)) {
            std::snprintf(g_bios_title, sizeof g_bios_title, "Select %s", m->bios_required_noun);
            request_bios_picker(m, g_bios_title, false);
        }
        char status[300];
        if (m->bios_status_text[0])
            std::snprintf(status, sizeof status, "%s", m->bios_status_text);
        else
            std::snprintf(status, sizeof status, "%s %s", m->bios_required_noun, ok ? T("OK") : T("required"));
        // The good colour needs both a usable BIOS and no call for attention; a usable file that
        // still needs a look is shown in the warning colour.
        ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(ok && !m->bios_attention ? t->good : t->warn));
        ImGui::TextWrapped("%s", status);
        ImGui::PopStyleColor();
        if (chosen) {
            // An empty path is the request to forget the file. It takes the same route through the
            // model as a picked file.
            if (ImGui::Button(T("Clear"), ImVec2(0.0f, 34.0f))) launcher_model_request_bios_path(m, "");
            char tip[300];
            std::snprintf(tip, sizeof tip,
                          "Forget this file and look for %s automatically (beside the game, then in bios/).",
                          m->bios_required_noun);
            immediate_tip(tip);
        }
        // Balances the push at the top for this early return; the other layout pops at the end of
        // the function.
        ImGui::PopStyleVar();
        return;
    }
    const bool gba = profile_is(m, "gba"), psx = profile_is(m, "psx");
    const bool bundled = launcher_model_bundled_bios_offered(m);
    // The first match wins: a chosen path, then the GBA notice, then the bundled BIOS, then the
    // plain placeholder. A GBA profile therefore shows its notice even if a bundled BIOS is
    // offered.
    const char* text = chosen ? path : gba ? T("Retail GBA BIOS required") : bundled ? "OpenBIOS" : "(none selected)";
    if (path_and_button(text, chosen, T("Browse"), 96.0f, t, true))
        request_bios_picker(m, gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file", false);
    if (psx && bundled) {
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
        // An empty selection already means the bundled BIOS, so the button stays visible but
        // greyed out, and its tip says why.
        ImGui::BeginDisabled(!chosen);
        if (ImGui::Button(T("Use OpenBIOS"), ImVec2(0.0f, 34.0f))) launcher_model_request_bios_path(m, "");
        ImGui::EndDisabled();
        immediate_tip(chosen ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.", true);
    } else if (!psx && chosen) {
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
        if (ImGui::Button(T("Clear"), ImVec2(0.0f, 34.0f))) launcher_model_request_bios_path(m, "");
        immediate_tip(gba ? "Remove this selection. A retail GBA BIOS is required before the game can launch."
                          : "Stop using this BIOS and go back to the one included with this build.");
    }
    if (psx && m->pgo_optimize) {
        ImGui::Dummy(ImVec2(0.0f, 14.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(t->text_dim));
        ImGui::TextWrapped("%s",
                           "Train this PC on the intro FMV, then rebuild with profile-guided optimization. Safe "
                           "for rollback netplay — each peer may optimize independently.");
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        // A disc counts as loaded only if the flag is set, a path is present and the size text is
        // not the "--" placeholder.
        const bool loaded = m->rom_loaded && m->rom_path[0] && std::strcmp(m->rom_size_text, "--") != 0;
        const bool enabled = loaded && !m->job_running;
        ImGui::BeginDisabled(!enabled);
        if (ImGui::Button(T("Optimize FMV Playback"), ImVec2(0.0f, 34.0f))) launcher_model_request_pgo_optimize(m);
        ImGui::EndDisabled();
        // The running job is tested before the missing disc, so if both apply the tip names the
        // job. The last argument lets the tip appear on the greyed-out button.
        immediate_tip(enabled ? "Instrument → play intro (~3 min) → rebuild with PGO. Uses existing generated C "
                                "(no setup wizard)."
                      : m->job_running ? "A build job is already running."
                                       : "Select a disc image first.",
                      true);
    }
    ImGui::PopStyleVar();
}
