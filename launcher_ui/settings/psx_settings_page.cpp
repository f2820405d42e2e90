/*
 * Draws a two-page settings screen with Dear ImGui, where draw_psx_settings_page picks the page
 * and the page lays out cards. Features and options are read again from the model's mod provider
 * on each frame, and a click writes straight back through the provider or a launcher_model setter.
 * Rows of the runtime package reach their card through the group name from psx_option_group and
 * the flag from psx_option_advanced. One preset table serves to test, recognise and apply the two
 * picture presets. Two values outlive a call: the frame number of the last display page and the
 * shared label-column flag.
 */
#include "launcher_ui/settings/psx_settings_page.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "launcher/model/display_settings.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/player_input.h"
#include "launcher/model/renderer_choice.h"
#include "launcher_ui/screens/crt_background.h"
#include "launcher_ui/widgets/launcher_widgets.h"
#include "launcher_ui/mods/mod_feature_changes.h"
#include "launcher_ui/mods/mod_option_widgets.h"
#include "launcher_ui/mods/mods_view.h"
#include "launcher_ui/screens/panel_registry.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "launcher_ui/widgets/settings_rows.h"
#include "launcher_ui/settings/settings_view.h"

// Columns are package, feature, option, Faithful value and Best value. Rows with the same value
// twice still count: with bloom at something other than "0" neither preset matches. Keep the size
// equal to the number of rows, since a larger one leaves an empty row that the preset functions
// would still visit.
const PsxPresetRow kPsxPreset[15] = {
    {"psx.enhancement.internal-resolution", "internal-resolution", "resolution", "1x", "4x"},
    {"psx.enhancement.image-filtering", "image-filtering", "smoothing", "sharp", "smooth"},
    {"psx.enhancement.image-filtering", "image-filtering", "texture_filtering", "nearest", "bilinear"},
    {"psx.enhancement.image-filtering", "image-filtering", "fmv_filtering", "nearest", "bicubic"},
    {"psx.runtime.settings", "display", "video.geometry_correction", "false", "true"},
    {"psx.runtime.settings", "display", "video.perspective_texturing", "false", "true"},
    {"psx.runtime.settings", "display", "video.antialiasing_mode", "off", "fxaa_hq"},
    {"psx.runtime.settings", "display", "video.dithering", "on", "fine"},
    {"psx.runtime.settings", "display", "video.texture_lod", "off", "mipmap"},
    {"psx.runtime.settings", "display", "video.anisotropic_filtering", "1", "16"},
    {"psx.runtime.settings", "display", "video.fmv_chroma_smoothing", "false", "true"},
    {"psx.runtime.settings", "display", "video.accurate_blending", "true", "true"},
    {"psx.runtime.settings", "display", "video.bloom", "0", "0"},
    {"psx.runtime.settings", "display", "video.post_shader", "", ""},
    {"psx.runtime.settings", "display", "video.supersample", "1", "1"},
};

namespace {

// Turns null into an empty string first, so callers can pass optional labels without a check.
const char* T(const char* s) { return launcher_i18n_text(s ? s : ""); }

constexpr const char* kRuntime = "psx.runtime.settings";
constexpr const char* kResolution = "psx.enhancement.internal-resolution";
constexpr const char* kImage = "psx.enhancement.image-filtering";
constexpr const char* kPgxp = "psx.enhancement.pgxp";
constexpr const char* kCrt = "psx.enhancement.crt-filter";
constexpr const char* kAudio = "psx.enhancement.enhanced-audio";
constexpr const char* kRewind = "psx.feature.rewind";

// The preset's feature switches: {package, feature, enabled}.
struct PresetSwitch {
    const char* package;
    const char* feature;
    bool on;
};
// Both presets want these same states, so the switches can rule a preset out but cannot tell
// Faithful from Best; the option values do that.
constexpr PresetSwitch kPresetSwitches[] = {
    {kResolution, "internal-resolution", true},
    {kImage, "image-filtering", true},
    {kPgxp, "pgxp", false},
    {kCrt, "crt-filter", false},
};

constexpr const char* kBestTip =
    "Faithful: native resolution, 4:3, original geometry, nearest filtering and PS1 dithering.\nBest: 4x "
    "resolution, corrected geometry/textures and higher-quality filtering. More GPU work; hardware may limit "
    "resolution.\nBoth use 4:3 and keep original game timing and motion. Audio, bindings, cards and game-specific "
    "tuning are retained. Applies next launch; explicit command-line and environment overrides still win.";

// Frame number of the last display_page call. The start value of -2 cannot equal the previous
// frame's number, so the first visit counts as a reopening.
int last_display_tab_frame = -2;

// Null when there is no model or no provider. Callers must test for that, and also test the
// callbacks they use, because each of those may be null as well.
const OstrelLauncherCModProvider* provider(const LauncherModel* m) { return m ? m->mod_provider : nullptr; }

// The first feature of the package (and, when given, with that feature id).
bool find_feature(const LauncherModel* m, const char* package, const char* feature, OstrelLauncherCModFeature* out) {
    // Copies a match into out and leaves out untouched on failure. The copy is a snapshot: a
    // change made later through the provider shows up only after another lookup.
    const OstrelLauncherCModProvider* p = provider(m);
    if (!p || !p->feature_count || !p->feature_get) return false;
    const int n = p->feature_count(p->context);
    for (int i = 0; i < n; ++i) {
        OstrelLauncherCModFeature f{};
        // An entry that cannot be read is skipped, so one bad index does not hide the features
        // after it.
        if (!p->feature_get(p->context, i, &f)) continue;
        if (std::strcmp(f.package_id, package) != 0) continue;
        if (feature && std::strcmp(f.id, feature) != 0) continue;
        *out = f;
        return true;
    }
    return false;
}

bool find_option(const LauncherModel* m, const OstrelLauncherCModFeature& f, const char* option,
                 OstrelLauncherCModOption* out) {
    const OstrelLauncherCModProvider* p = provider(m);
    if (!p || !p->feature_option_get) return false;
    // A positive option_count is taken as exact. Otherwise the count is unknown and indexes are
    // probed up to 256, ending at the first failed read: with three options, 0 to 2 succeed and 3
    // stops the loop.
    const int n = f.option_count > 0 ? f.option_count : 256;
    for (int i = 0; i < n; ++i) {
        OstrelLauncherCModOption o{};
        if (!p->feature_option_get(p->context, f.package_id, f.id, i, &o)) {
            // With a known count a failed read is a gap to step over; with an unknown count it
            // marks the end.
            if (f.option_count > 0) continue;
            break;
        }
        if (std::strcmp(o.id, option) == 0) {
            *out = o;
            return true;
        }
    }
    return false;
}

// Calls fn for every option of the feature, in order.
template <typename Fn>
void each_option(const LauncherModel* m, const OstrelLauncherCModFeature& f, Fn fn) {
    const OstrelLauncherCModProvider* p = provider(m);
    if (!p || !p->feature_option_get) return;
    // Follows the same counting rule as find_option. The option handed to fn is a local of this
    // loop, so fn must not keep a pointer to it.
    const int n = f.option_count > 0 ? f.option_count : 256;
    for (int i = 0; i < n; ++i) {
        OstrelLauncherCModOption o{};
        if (p->feature_option_get(p->context, f.package_id, f.id, i, &o))
            fn(o);
        else if (f.option_count <= 0)
            break;
    }
}

// True only if both values are on offer. A single unreadable choice makes the answer false, even
// when a and b were already found, so the presets are not offered on a partly read list.
bool choice_has(const OstrelLauncherCModProvider* p, const OstrelLauncherCModFeature& f,
                const OstrelLauncherCModOption& o, const char* a, const char* b) {
    if (!p->feature_choice_get || o.choice_count < 1) return false;
    bool has_a = false, has_b = false;
    for (int i = 0; i < o.choice_count; ++i) {
        OstrelLauncherCModChoice c{};
        if (!p->feature_choice_get(p->context, f.package_id, f.id, o.id, i, &c)) return false;
        has_a = has_a || std::strcmp(c.value, a) == 0;
        has_b = has_b || std::strcmp(c.value, b) == 0;
    }
    return has_a && has_b;
}

// Opens a card that the caller must close with card_end. A null title leaves out the heading.
void card_open(const char* id, const char* title) {
    card_begin(id, 0.0f);
    if (title) eyebrow_tracked(T(title));
}

// Must directly follow the widget it describes, as it attaches to the last item drawn.
void tip_wrapped(const char* text, float wrap) {
    if (!item_tooltip_begin(kTooltipDelay, true)) return;
    // The wrap position is an x coordinate within the window, not a width, hence the cursor
    // position is added.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
    ImGui::TextUnformatted(T(text));
    ImGui::PopTextWrapPos();
    item_tooltip_end();
}

// A feature card's body: the switch, then the options (off while the feature is off).
void feature_body(LauncherModel* m, const LauncherTheme* t, const OstrelLauncherCModFeature& f, bool diagnostic) {
    // Rows reuse fixed widget ids such as "##switch", so the package and feature ids are pushed to
    // keep two features from sharing one widget's state.
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.id);
    ImGui::BeginDisabled(!launcher_model_can_open_mods(m));
    psx_switch_row(m, t, "Enabled", &f);
    // Opened after the switch row so that a feature that is off can still be switched on. ImGui's
    // disabled scopes add up, so an enabled feature stays greyed when the outer scope is disabled.
    ImGui::BeginDisabled(!f.enabled);
    each_option(m, f, [&](const OstrelLauncherCModOption& o) { draw_mod_feature_option(m, &f, &o); });
    ImGui::EndDisabled();
    if (diagnostic && f.diagnostic[0]) {
        // A wrap position of zero wraps at the right edge of the content area.
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(theme_vec4(t->text_dim), "%s", T(f.diagnostic));
        ImGui::PopTextWrapPos();
    }
    ImGui::EndDisabled();
    ImGui::PopID();
    ImGui::PopID();
}

// A labelled combo row whose width fits the widest of the labels.
bool combo_row_begin(const LauncherTheme* t, const char* label, const char* scope, const char* id, const char* preview,
                     const char* const* labels, int count) {
    // Returns true only while the list is open, and then the caller must finish with
    // combo_row_end. The width is measured on the translated labels, so it changes with the
    // language.
    float widest = 0.0f;
    for (int i = 0; i < count; ++i) widest = std::max(widest, ImGui::CalcTextSize(T(labels[i])).x);
    const float w = settings_fit_w(label, t, widest, true);
    row_label_right(label, t, w);
    ImGui::PushID(scope);
    ImGui::SetNextItemWidth(w);
    const bool open = ImGui::BeginCombo(id, T(preview));
    // A closed combo must not get EndCombo, so combo_row_end is not called and the scope id has to
    // be popped here.
    if (!open) ImGui::PopID();
    return open;
}
void combo_row_end() {
    ImGui::EndCombo();
    ImGui::PopID();
}

void internal_resolution_row(LauncherModel* m, const LauncherTheme* t) {
    const OstrelLauncherCModProvider* p = provider(m);
    if (!p || !p->feature_option_get) return;
    OstrelLauncherCModFeature f{};
    OstrelLauncherCModOption o{};
    // Without the feature or its option the row is left out altogether, not drawn greyed.
    if (!find_feature(m, kResolution, "internal-resolution", &f) || !find_option(m, f, "resolution", &o)) return;
    ImGui::BeginDisabled(o.disabled || !f.enabled);
    // A list of choices gets its own combo, sized to its widest entry. Other kinds, an empty list
    // or a provider without feature_choice_get go to the generic widget below.
    if (o.kind == OSTREL_LAUNCHER_OPTION_CHOICE && o.choice_count > 0 && p->feature_choice_get) {
        float widest = 0.0f;
        OstrelLauncherCModChoice current{};
        for (int i = 0; i < o.choice_count; ++i) {
            OstrelLauncherCModChoice c{};
            if (!p->feature_choice_get(p->context, f.package_id, f.id, o.id, i, &c)) continue;
            widest = std::max(widest, ImGui::CalcTextSize(T(c.label[0] ? c.label : c.value)).x);
            if (std::strcmp(c.value, o.value) == 0) current = c;
        }
        // If no readable choice matches the stored value, the raw value is shown: a stored "3x"
        // that is not in the list still reads "3x".
        const char* preview_src = current.label[0] ? current.label : o.value;
        const float w = settings_fit_w("Internal resolution", t, widest, true);
        row_label_right("Internal resolution", t, w);
        ImGui::PushID(o.id);
        ImGui::SetNextItemWidth(w);
        if (ImGui::BeginCombo("##choice", T(preview_src))) {
            for (int i = 0; i < o.choice_count; ++i) {
                OstrelLauncherCModChoice c{};
                if (!p->feature_choice_get(p->context, f.package_id, f.id, o.id, i, &c)) continue;
                // The index serves as id because two choices may carry the same label.
                ImGui::PushID(i);
                if (ImGui::Selectable(T(c.label[0] ? c.label : c.value), std::strcmp(c.value, o.value) == 0) &&
                    p->feature_set_option) {
                    // A zero result means that the provider refused the value. The next frame
                    // reads the option again, so the preview follows what was really stored.
                    if (!p->feature_set_option(p->context, f.package_id, f.id, o.id, c.value)) mod_note_error(m);
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
    } else {
        // Only the label of a copy is changed; the id and value stay, so edits still reach the
        // right option.
        OstrelLauncherCModOption shown = o;
        std::snprintf(shown.label, sizeof shown.label, "%s", "Internal resolution");
        draw_mod_feature_option(m, &f, &shown);
    }
    ImGui::EndDisabled();
}

void general_region_begin(const char* id) { card_begin(id, 0.0f); }

void general_page(LauncherModel* m, const LauncherTheme* t) {
    // The number of columns is settled before the table opens and must allow for the optional
    // input card drawn last.
    const int columns = psx_general_columns(m, ImGui::GetContentRegionAvail().x);
    if (!ImGui::BeginTable("psx_general_groups", columns, ImGuiTableFlags_SizingStretchSame)) return;
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    general_region_begin("System");
    draw_system_controls(m, t);
    psx_runtime_rows(m, "general", "System", false);
    psx_advanced_section(m, "general", "System");
    card_end();
    ImGui::TableNextColumn();
    general_region_begin("Audio");
    draw_audio_controls(m, t);
    psx_runtime_rows(m, "general", "Audio", false);
    const OstrelLauncherCModProvider* p = provider(m);
    OstrelLauncherCModFeature audio{};
    // A null feature id accepts the first feature of the package. feature_enable is required too,
    // because this row consists of nothing but the switch.
    if (p && p->feature_enable && find_feature(m, kAudio, nullptr, &audio)) {
        ImGui::PushID(audio.package_id);
        ImGui::PushID(audio.id);
        ImGui::BeginDisabled(!launcher_model_can_open_mods(m));
        psx_switch_row(m, g_th ? g_th : t, "Enhanced Audio", &audio);
        ImGui::EndDisabled();
        ImGui::PopID();
        ImGui::PopID();
    }
    psx_advanced_section(m, "general", "Audio");
    card_end();
    ImGui::TableNextColumn();
    // Draws nothing when the package is absent, which leaves this table cell empty.
    psx_feature_card(m, t, "REWIND", kRewind);
    // In fewer columns the table wraps the card onto the next row.
    if (psx_input_card_shown(m)) {
        ImGui::TableNextColumn();
        general_region_begin("Input card");
        draw_input_controls(m, t);
        card_end();
    }
    ImGui::EndTable();
}

void display_page(LauncherModel* m, const LauncherTheme* t) {
    const int shown = psx_preset_shown(m);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(T("Picture preset"));
    ImGui::SameLine();
    // The value -1 also stands for presets that are unavailable, so "Custom" appears then as well,
    // next to greyed buttons.
    ImGui::TextDisabled("%s", T(shown == 0 ? "Faithful" : shown == 1 ? "Best" : "Custom"));
    ImGui::BeginDisabled(!psx_preset_available(m));
    if (ImGui::Button(T("Faithful"))) psx_apply_preset(m, false);
    ImGui::SameLine();
    if (ImGui::Button(T("Best"))) psx_apply_preset(m, true);
    tip_wrapped(kBestTip, 360.0f);
    ImGui::EndDisabled();
    ImGui::Spacing();
    const int now = ImGui::GetFrameCount();
    // True when the page was not drawn in the frame just before. If it was last drawn in frame 101
    // and is drawn again in 150, then 149 differs from 101 and the Display tab is selected; in 151
    // the test is false.
    const bool reopened = last_display_tab_frame != now - 1;
    // Stored before the tab bar can return early, so a bar that is not drawn does not make the
    // next frame look like a reopening.
    last_display_tab_frame = now;
    if (!ImGui::BeginTabBar("PSX display tabs")) return;
    // SetSelected is passed for one frame only. Passed on every frame, it would pull the user back
    // from the other tabs.
    if (ImGui::BeginTabItem(T("Display"), nullptr, reopened ? ImGuiTabItemFlags_SetSelected : 0)) {
        psx_card_row(m, t, "psxdisp", psx_display_card, psx_image_quality_card);
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem(T("PGXP"))) {
        psx_card_row(m, t, "psxpgxp", psx_pgxp_card, psx_pgxp_cpu_card);
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem(T("Presentation"))) {
        psx_card_row(m, t, "psxpres", psx_presentation_card, psx_crt_card);
        ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
}

bool starts(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

bool one_of(const char* s, std::initializer_list<const char*> list) {
    for (const char* x : list)
        if (std::strcmp(s, x) == 0) return true;
    return false;
}

} // namespace

// The returned names are internal keys, compared letter for letter with the group argument of
// psx_runtime_rows and psx_advanced_section. They are not shown to the user, so renaming one means
// changing those calls too.
const char* psx_option_group(const char* id) {
    if (!id) id = "";
    if (starts(id, "audio.")) return "Audio";
    if (starts(id, "controller.")) return "Input";
    // No card below asks for the Picture group, so these two options get no row from
    // psx_runtime_rows, though the presets still set them.
    if (one_of(id, {"video.geometry_correction", "video.perspective_texturing"})) return "Picture";
    // These go to "Display", the group that the PGXP tab asks for, and not to the card titled
    // DISPLAY.
    if (starts(id, "video.pgxp_")) return "Display";
    if (one_of(id, {"video.fast_boot", "video.bios_hle", "video.low_latency_input"}) || starts(id, "runtime.") ||
        starts(id, "memcard."))
        return "System";
    if (one_of(id, {"video.fov_scale", "video.texture_lod", "video.anisotropic_filtering", "video.fmv_chroma_smoothing",
                    "video.accurate_blending", "video.dithering"}))
        return "Image";
    // The fallback decides where a new id lands. In the "display" feature it appears on the
    // Presentation tab; in the "general" feature it gets no row, as that page asks only for System
    // and Audio.
    return "Effects";
}

// Moves an option under the Advanced header of its own group. In the Image group only
// video.dithering stays among the ordinary rows. A null id is not advanced.
bool psx_option_advanced(const char* id) {
    return id && one_of(id, {"video.bios_hle", "runtime.bios_hle_keep_intro", "video.low_latency_input",
                             "video.fov_scale", "video.texture_lod", "video.anisotropic_filtering",
                             "video.fmv_chroma_smoothing", "video.accurate_blending"});
}

bool psx_input_card_shown(const LauncherModel* m) {
    return launcher_model_multitap_available(m) || launcher_model_multitap_analog_available(m) ||
           launcher_model_virtual_stylus_available(m);
}

// Four columns are used only if the input card exists to fill the fourth. Without it a width of
// 1200 gives 3; 800 gives 2 and 700 gives 1 in either case.
int psx_general_columns(const LauncherModel* m, float width) {
    if (width >= 1180.0f) return psx_input_card_shown(m) ? 4 : 3;
    return width >= 760.0f ? 2 : 1;
}

// Checks everything that psx_apply_preset will write before anything is written, so that a missing
// package or option blocks the preset instead of stopping it halfway.
bool psx_preset_available(const LauncherModel* m) {
    const OstrelLauncherCModProvider* p = provider(m);
    if (!p || !p->feature_option_get || !p->feature_set_option || !p->feature_enable) return false;
    // The presets also set the renderer and turn interpolation off, so both must be on offer. A
    // non-null provider has already shown that m is not null.
    if (!launcher_model_can_open_mods(m) || !m->renderer_offered || !m->interpolation_offered) return false;
    for (const PsxPresetRow& row : kPsxPreset) {
        OstrelLauncherCModFeature f{};
        OstrelLauncherCModOption o{};
        if (!find_feature(m, row.package, row.feature, &f) || !find_option(m, f, row.option, &o)) return false;
        if (o.disabled) return false;
        // Only options with a choice list can be checked in advance; for other kinds a bad value
        // comes to light when it is set.
        if (o.kind == OSTREL_LAUNCHER_OPTION_CHOICE && !choice_has(p, f, o, row.faithful, row.best)) return false;
    }
    for (const PresetSwitch& s : kPresetSwitches) {
        OstrelLauncherCModFeature f{};
        if (!find_feature(m, s.package, s.feature, &f)) return false;
    }
    return true;
}

// Returns 0 for Faithful, 1 for Best and -1 for anything else. Nothing remembers which button was
// pressed; the answer is worked out from the current values on each call.
int psx_preset_shown(const LauncherModel* m) {
    if (!psx_preset_available(m)) return -1;
    bool all_faithful = true, all_best = true;
    for (const PsxPresetRow& row : kPsxPreset) {
        OstrelLauncherCModFeature f{};
        OstrelLauncherCModOption o{};
        if (!find_feature(m, row.package, row.feature, &f) || !find_option(m, f, row.option, &o)) return -1;
        // Values are compared as text, so a provider that reports "1.0" does not match a table
        // value of "1".
        all_faithful = all_faithful && std::strcmp(o.value, row.faithful) == 0;
        all_best = all_best && std::strcmp(o.value, row.best) == 0;
    }
    bool switches = true;
    for (const PresetSwitch& s : kPresetSwitches) {
        OstrelLauncherCModFeature f{};
        switches = switches && find_feature(m, s.package, s.feature, &f) && (f.enabled != 0) == s.on;
    }
    // Both flags cannot be true together, because some rows differ, such as "1x" against "4x". The
    // order of the two tests therefore does not matter.
    int preset = !switches ? -1 : all_faithful ? 0 : all_best ? 1 : -1;
    const OstrelLauncherCSettings& s = m->settings;
    // These are the settings that psx_apply_preset writes outside the provider, and the two lists
    // must stay in step. With the Best values in place but widescreen on, the result is -1 and the
    // page shows "Custom".
    if (s.renderer_index != 1 || s.DisplayAspect || s.widescreen || s.frame_interp || s.frame_generation) preset = -1;
    return preset;
}

void psx_apply_preset(LauncherModel* m, bool best) {
    if (!psx_preset_available(m)) return;
    const OstrelLauncherCModProvider* p = m->mod_provider;
    for (const PsxPresetRow& row : kPsxPreset)
        if (!p->feature_set_option(p->context, row.package, row.feature, row.option, best ? row.best : row.faithful)) {
            mod_note_error(m);
            return;
        }
    for (const PresetSwitch& s : kPresetSwitches)
        if (!p->feature_enable(p->context, s.package, s.feature, s.on ? 1 : 0)) {
            mod_note_error(m);
            return;
        }
    // Reached only after the provider has accepted every option and switch, so a refusal leaves
    // the renderer, aspect and interpolation settings as they were.
    launcher_model_set_renderer(m, 1);
    m->settings.DisplayAspect = 0;
    m->settings.widescreen = 0;
    m->settings.frame_interp = 0;
    m->settings.frame_generation = 0;
    mod_refresh_bios(m);
}

void psx_card_row(LauncherModel* m, const LauncherTheme* t, const char* id,
                  void (*left)(LauncherModel*, const LauncherTheme*),
                  void (*right)(LauncherModel*, const LauncherTheme*)) {
    // A null right card lets the left one take the full width.
    if (!right) {
        left(m, t);
        return;
    }
    const float avail = ImGui::GetContentRegionAvail().x;
    // Below this width the cards are stacked, left one first, with a gap between them.
    if (avail < 760.0f) {
        left(m, t);
        ImGui::Dummy(ImVec2(0.0f, t->space_m));
        right(m, t);
        return;
    }
    // Both cards get half of what remains after the gap: 1000 available with a gap of 20 gives 490
    // each.
    const float w = (avail - t->space_m) / 2.0f;
    // The suffix keeps the two child windows apart. An id of up to 61 characters fits with it; a
    // longer one would lose the letter that tells left from right.
    char l[64], r[64];
    std::snprintf(l, sizeof l, "%s_l", id);
    std::snprintf(r, sizeof r, "%s_r", id);
    auto_child_begin(l, w, false, true);
    left(m, t);
    auto_child_end();
    ImGui::SameLine(0.0f, t->space_m);
    auto_child_begin(r, w, false, true);
    right(m, t);
    auto_child_end();
}

// The checkbox id is the same for every feature, so the caller must have pushed ids that belong to
// this one.
void psx_switch_row(LauncherModel* m, const LauncherTheme* t, const char* label, const OstrelLauncherCModFeature* f) {
    if (!f) return;
    const float fh = ImGui::GetFrameHeight();
    row_label_right(label, t, fh);
    if (g_settings_label_column) {
        const float right = ImGui::GetWindowContentRegionMax().x;
        // Puts the box flush with the right edge: a content edge of 500 and a frame height of 24
        // start it at 476. In a window narrower than the box the cursor stays where it is.
        if (right > fh) ImGui::SetCursorPosX(right - fh);
    }
    bool on = f->enabled != 0;
    if (ImGui::Checkbox("##switch", &on)) change_mod_feature(m, f, on);
    // The feature's diagnostic doubles as the tooltip of the checkbox.
    if (f->diagnostic[0]) item_tooltip(T(f->diagnostic), kTooltipDelay, true);
}

void psx_feature_card(LauncherModel* m, const LauncherTheme* t, const char* title, const char* package) {
    const OstrelLauncherCModProvider* p = provider(m);
    if (!p || !p->feature_option_get) return;
    OstrelLauncherCModFeature f{};
    // The lookup comes before card_open, so a package that is not there leaves no empty card
    // behind.
    if (!find_feature(m, package, nullptr, &f)) return;
    card_open(f.package_id, title);
    feature_body(m, t, f, true);
    card_end();
}

void psx_runtime_rows(LauncherModel* m, const char* feature, const char* group, bool advanced) {
    OstrelLauncherCModFeature f{};
    if (!find_feature(m, kRuntime, feature, &f)) return;
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.id);
    ImGui::BeginDisabled(!launcher_model_can_open_mods(m));
    each_option(m, f, [&](const OstrelLauncherCModOption& o) {
        // An option needs to match in group and in advanced state. Calling once with false and
        // once with true therefore covers a group without drawing a row twice.
        if (std::strcmp(psx_option_group(o.id), group) != 0 || psx_option_advanced(o.id) != advanced) return;
        if (std::strcmp(o.id, "video.fast_boot") == 0) {
            // Changes the label in a copy, so the option keeps its id and value.
            OstrelLauncherCModOption shown = o;
            std::snprintf(shown.label, sizeof shown.label, "%s", "Skip BIOS");
            draw_mod_feature_option(m, &f, &shown);
        } else {
            draw_mod_feature_option(m, &f, &o);
        }
    });
    ImGui::EndDisabled();
    ImGui::PopID();
    ImGui::PopID();
}

void psx_advanced_section(LauncherModel* m, const char* feature, const char* group) {
    OstrelLauncherCModFeature f{};
    if (!find_feature(m, kRuntime, feature, &f)) return;
    // Counts first so that no Advanced header appears with nothing under it.
    int count = 0;
    each_option(m, f, [&](const OstrelLauncherCModOption& o) {
        count += std::strcmp(psx_option_group(o.id), group) == 0 && psx_option_advanced(o.id);
    });
    if (count == 0) return;
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    if (ImGui::CollapsingHeader(T("Advanced"))) psx_runtime_rows(m, feature, group, true);
}

void psx_display_card(LauncherModel* m, const LauncherTheme* t) {
    card_open("Display", "DISPLAY");
    // The order must match the values array below: entry 0, "Exclusive", stores 2 and entry 2,
    // "Windowed", stores 0. A stored value other than 1 or 2 previews as Windowed.
    static const char* const kModes[] = {"Exclusive", "Borderless", "Windowed"};
    const int mode = m->settings.Fullscreen;
    const char* preview = mode == 1 ? "Borderless" : mode == 2 ? "Exclusive" : "Windowed";
    if (combo_row_begin(t, "Display Mode", "psx_display_mode", "##mode", preview, kModes, 3)) {
        const int values[] = {2, 1, 0};
        for (int i = 0; i < 3; ++i)
            if (ImGui::Selectable(T(kModes[i]), mode == values[i])) launcher_model_set_fullscreen(m, values[i]);
        combo_row_end();
    }
    item_tooltip(
        T("How the game fills your screen.\nExclusive: a dedicated full-screen mode, lowest latency.\n"
          "Borderless: full-screen in a borderless window, fast to alt-tab.\nWindowed: a resizable window "
          "at the size you choose."));
    draw_aspect_row(m, t);
    if (m->window_size_offered) {
        const char* label = launcher_model_window_size_label(m);
        const float w = settings_fit_w("Window size", t, ImGui::CalcTextSize(T(label)).x, false);
        row_label_right("Window size", t, w);
        // The size button is usable only while Fullscreen is 0, the windowed mode; in the others
        // the tooltip says why it is greyed.
        ImGui::BeginDisabled(m->settings.Fullscreen != 0);
        if (centered_button("##window_size", T(label), ImVec2(w, 30.0f))) launcher_model_cycle_window_size(m);
        if (m->settings.Fullscreen != 0) item_tooltip(T("Only used in Windowed mode."), kTooltipDelay, true);
        ImGui::EndDisabled();
    }
    internal_resolution_row(m, t);
    // When draw_vsync_overridden_row returns true, the combo and its tooltip are left out.
    if (m->vsync_offered && !draw_vsync_overridden_row(m, t)) {
        static const char* const kVsync[] = {"Off", "On", "Adaptive", "VRR"};
        if (combo_row_begin(t, "VSync", "psx_vsync", "##vsync", launcher_model_vsync_label(m), kVsync, 4)) {
            // Stored values by list position, not in numeric order: "Off" stores 2 and "On" stores
            // 1. Reordering the labels without this array would make the list set the wrong mode.
            const int values[] = {2, 1, 3, 4};
            for (int i = 0; i < 4; ++i)
                if (ImGui::Selectable(T(kVsync[i]), m->settings.VSync == values[i]))
                    launcher_model_set_vsync(m, values[i]);
            combo_row_end();
        }
        item_tooltip(
            T("On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 "
              "lowest display latency, may tear.\nAdaptive: vsync while the game keeps up, immediate when it "
              "drops.\nVRR: hand pacing to a variable-refresh display."));
    }
    if (ImGui::CollapsingHeader(T("Advanced"))) {
        if (launcher_model_renderer_offered(m)) {
            const int n = launcher_model_renderer_count(m);
            const char* current = launcher_model_renderer_label_at(m, m->settings.renderer_index);
            float widest = 0.0f;
            for (int i = 0; i < n; ++i)
                if (const char* l = launcher_model_renderer_label_at(m, i); l && *l)
                    widest = std::max(widest, ImGui::CalcTextSize(T(l)).x);
            const float w = settings_fit_w("Renderer", t, widest, true);
            row_label_right("Renderer", t, w);
            ImGui::SetNextItemWidth(w);
            if (ImGui::BeginCombo("##renderer", T(current ? current : ""))) {
                for (int i = 0; i < n; ++i) {
                    const char* l = launcher_model_renderer_label_at(m, i);
                    // Renderers without a label are skipped, but i stays the model's own index, so
                    // the choice passed to launcher_model_set_renderer is still right.
                    if (!l || !*l) continue;
                    ImGui::PushID(i);
                    if (ImGui::Selectable(T(l), i == m->settings.renderer_index)) launcher_model_set_renderer(m, i);
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            if (const char* note = launcher_model_renderer_note(m); note && *note)
                ImGui::TextColored(theme_vec4(t->text_dim), "%s", T(note));
        }
        // Renderer 0 gets no interpolation rows, even if the setting is still on.
        if (m->interpolation_offered && m->settings.renderer_index != 0) {
            row_label_right("Frame interpolation", t, ImGui::GetFrameHeight());
            bool fi = m->settings.frame_interp != 0;
            if (ImGui::Checkbox("##fi", &fi)) launcher_model_toggle_frame_interp(m);
            // Reads the model again instead of fi, so the target row follows what the toggle
            // really stored.
            if (m->settings.frame_interp) {
                const char* label = launcher_model_interp_fps_label(m);
                const float w = settings_fit_w("Presentation target", t, ImGui::CalcTextSize(T(label)).x, false);
                row_label_right("Presentation target", t, w);
                if (centered_button("##interp_fps", T(label), ImVec2(w, 30.0f))) launcher_model_cycle_interp_fps(m);
            }
        }
        if (m->skip_fmv_offered) {
            row_label_right("Skip FMVs", t, ImGui::GetFrameHeight());
            bool skip = m->settings.skip_fmv != 0;
            if (ImGui::Checkbox("##skipfmv", &skip)) launcher_model_toggle_skip_fmv(m);
        }
    }
    card_end();
}

void psx_image_quality_card(LauncherModel* m, const LauncherTheme* t) {
    OstrelLauncherCModFeature f{};
    const bool has = find_feature(m, kImage, nullptr, &f);
    // The image-filtering feature stays on while its card is shown.
    if (has && !f.enabled) {
        change_mod_feature(m, &f, true);
        // The earlier snapshot still says off, so it is read again. If the change was refused,
        // enabled stays zero, the options below are greyed and the next frame tries again.
        find_feature(m, kImage, nullptr, &f);
    }
    card_open("Image Quality", "IMAGE QUALITY");
    if (has) {
        ImGui::PushID(f.package_id);
        ImGui::PushID(f.id);
        ImGui::BeginDisabled(!f.enabled || !launcher_model_can_open_mods(m));
        each_option(m, f, [&](const OstrelLauncherCModOption& o) { draw_mod_feature_option(m, &f, &o); });
        ImGui::EndDisabled();
        ImGui::PopID();
        ImGui::PopID();
    }
    // Outside the test for the image package, because these rows belong to the runtime package and
    // appear without it.
    psx_runtime_rows(m, "display", "Image", false);
    psx_advanced_section(m, "display", "Image");
    card_end();
}

// A card of the display feature's rows of one group, with that group's advanced rows.
static void runtime_group_card(LauncherModel* m, const char* id, const char* title, const char* group) {
    card_open(id, title);
    psx_runtime_rows(m, "display", group, false);
    psx_advanced_section(m, "display", group);
    card_end();
}

void psx_pgxp_card(LauncherModel* m, const LauncherTheme*) { runtime_group_card(m, "PGXP", "PGXP", "Display"); }

void psx_pgxp_cpu_card(LauncherModel* m, const LauncherTheme* t) {
    psx_feature_card(m, t, "PGXP CPU / CULLING", kPgxp);
}

void psx_presentation_card(LauncherModel* m, const LauncherTheme*) {
    // "Effects" is the fallback group, so this card also collects display options that
    // psx_option_group does not know.
    runtime_group_card(m, "Presentation", "PRESENTATION", "Effects");
}

void psx_crt_card(LauncherModel* m, const LauncherTheme* t) {
    OstrelLauncherCModFeature f{};
    const OstrelLauncherCModProvider* p = provider(m);
    if (!p || !p->feature_option_get || !find_feature(m, kCrt, nullptr, &f)) return;
    card_open("CRT Filter", "CRT FILTER");
    // The diagnostic line is turned off here, but the text is still available as the tooltip of
    // the switch.
    feature_body(m, t, f, false);
    card_end();
}

void draw_psx_settings_page(LauncherModel* m, const LauncherTheme* t, int page) {
    if (!m || !t) return;
    // Page 0 is general and 1 is display; any other number shows the hotkeys panel, which is drawn
    // without the label-column flag being set here.
    if (page != 0 && page != 1) {
        panel_hotkeys_draw(m, t);
        return;
    }
    // Shared flag that psx_switch_row reads to align its box to the right. It must be cleared on
    // the way out so that it does not affect screens drawn later, so add no return in between.
    g_settings_label_column = 1;
    // The two names give each page its own child window and scroll position. EndChild is required
    // whatever BeginChild returns, so the result is ignored.
    ImGui::BeginChild(page == 0 ? "psx_general" : "psx_display", ImVec2(0.0f, 0.0f), false);
    if (page == 0)
        general_page(m, t);
    else
        display_page(m, t);
    ImGui::EndChild();
    g_settings_label_column = 0;
}
