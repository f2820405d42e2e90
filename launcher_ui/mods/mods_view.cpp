// View 4: ROM patch, load failures, and the mod catalogue as features or packages. Nothing
// is staged: each control calls the provider at once, and failures land in mod_status.
#include "launcher_ui/mods/mods_view.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher_ui/widgets/file_pick.h"
#include "launcher_ui/widgets/launcher_widgets.h"
#include "launcher_ui/mods/mod_feature_changes.h"
#include "launcher_ui/mods/mod_option_widgets.h"
#include "platform/platform.h"
#include "runtime_ui/launcher_theme.h"

namespace {

const char* T(const char* s) { return launcher_i18n_text(s); }

ImVec4 col(const LauncherRgba& c) { return ImVec4(c.r, c.g, c.b, c.a); }

constexpr const char* kFailed = "The mod operation failed.";
constexpr const char* kDefaultExtension = ".dozize";
constexpr const char* kDefaultFilter = "VAVAdadiz mod package (.dozize)";

// These packages are kept out of both lists through feature_shown and package_listed, and
// mod_disable_all_features leaves their features switched as they are. The match is on the whole
// id, so adding an entry here hides that package everywhere mod_builtin_package is asked.
const char* const kBuiltinPackages[] = {
    "psx.enhancement.crt-filter", "psx.enhancement.image-filtering", "psx.enhancement.internal-resolution",
    "psx.enhancement.pgxp",       "psx.enhancement.enhanced-audio",  "psx.feature.rewind",
    "psx.runtime.settings",
};

const char* const kExperimentalNote =
    "Works, but has not been validated on this game. Expect rough edges, and turn it off if something looks wrong.";
const char* const kDeveloperNote =
    "A work-in-progress instrument rather than a player feature. Released builds do "
    "not include it -- you are seeing it because this is a local build.";

// All five callbacks must be present before the feature code runs, which is why
// draw_feature_detail can call feature_option_get without testing it. The same answer decides in
// mods_view_draw whether the page switch appears, and in draw_mod_packages whether the package
// page drops its own switch and options.
bool feature_ops(const OstrelLauncherCModProvider* p) {
    return p && p->feature_count && p->feature_get && p->feature_option_get && p->feature_enable &&
           p->feature_set_option;
}

// The text goes through "%s", so a percent sign in a provider message or a file name is shown and
// not read as a format. Text longer than mod_status is cut and still terminated.
void status(LauncherModel* m, const char* text) { std::snprintf(m->mod_status, sizeof m->mod_status, "%s", text); }

void text_in(const LauncherRgba& c, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, col(c));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

void wrapped_in(const LauncherRgba& c, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, col(c));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes of UTF-8 text become where char is signed.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A null or empty extension falls back to the default, so the install button and the picker
// pattern have text to work with. package_filter treats the description the same way.
const char* package_extension(const OstrelLauncherCModProvider* p) {
    return p->package_extension && *p->package_extension ? p->package_extension : kDefaultExtension;
}
const char* package_filter(const OstrelLauncherCModProvider* p) {
    return p->package_file_description && *p->package_file_description ? p->package_file_description : kDefaultFilter;
}

// Opens the install picker; the pick goes to the provider's install.
void request_install(LauncherModel* m, const char* title) {
    OstrelLauncherCModProvider* p = m->mod_provider;
    char pattern[64];
    // The extension carries its own dot, so ".dozize" becomes "*.dozize".
    std::snprintf(pattern, sizeof pattern, "*%s", package_extension(p));
    // The callback holds the model pointer, so the model has to outlive the pick. It reads
    // mod_provider again instead of capturing p, and therefore works with the provider the model
    // has when the path arrives. A null path changes nothing and leaves the old status; a missing
    // provider or install callback is reported like a refused install.
    ui_pick_file(m, title, {pattern}, package_filter(p), [m](const char* path) {
        if (!path) return;
        OstrelLauncherCModProvider* prov = m->mod_provider;
        if (prov && prov->install && prov->install(prov->context, path))
            status(m, T("Package installed. Changes apply when you press PLAY."));
        else
            mod_note_error(m);
    });
}

bool get_feature(const OstrelLauncherCModProvider* p, int index, OstrelLauncherCModFeature* out) {
    // Clearing first means that text fields the provider leaves unset read as empty and flags as
    // zero. The drawing code relies on this, as it tests the first character of a field to decide
    // whether to show it.
    std::memset(out, 0, sizeof *out);
    return p->feature_get(p->context, index, out) != 0;
}

// Shared by the row builder and the detail pane, so a feature that may not appear in the list
// cannot be shown in the pane through a stale selection either.
bool feature_shown(const OstrelLauncherCModProvider* p, const OstrelLauncherCModFeature& f) {
    return launcher_mod_feature_listed(p, &f) && !mod_builtin_package(f.package_id);
}

// Joins the searchable fields with spaces and lowers the result; the caller lowers the search text
// too, so the match ignores ASCII case. Since it is one string, a search can run across
// neighbouring fields: name "Wide View" with id "wide" is found by "view wide". The channel words
// are added in translated form, so users can search for the word they see in the detail pane.
std::string feature_haystack(const OstrelLauncherCModFeature& f) {
    std::string h = std::string(f.name) + " " + f.id + " " + f.group + " " + f.author + " " + f.description + " " +
                    f.package_name + " " + f.package_id + " " + f.diagnostic;
    if (f.channel == 1) h += std::string(" ") + T("EXPERIMENTAL");
    if (f.channel == 2) h += std::string(" ") + T("DEVELOPER");
    return lower(h);
}

bool fetch_package(const OstrelLauncherCModProvider* p, int i, OstrelLauncherCModPackage* out) {
    std::memset(out, 0, sizeof *out);
    return p->package_get(p->context, i, out) != 0;
}

bool package_listed(const OstrelLauncherCModProvider* p, const OstrelLauncherCModPackage& pkg) {
    return launcher_mod_package_listed(p, pkg.id) && !mod_builtin_package(pkg.id);
}

// One row of the Features page: the provider index and the record fetched this frame.
struct ModFeatureListItem {
    uint32_t index;
    const OstrelLauncherCModFeature* feature;
};

// This frame's feature records by provider index. The buffer is reused between frames so a
// large catalogue does not cost a fresh allocation each frame; its contents are refetched.
std::vector<OstrelLauncherCModFeature> s_feature_records;
std::vector<uint8_t> s_feature_fetched;

// Tests the item drawn last, so it has to be called straight after the badge and before SameLine
// is followed by another widget. The caller filters the channel to 1 or 2; here, a value other
// than 1 reads as DEVELOPER.
void channel_tooltip(int channel) {
    if (!ImGui::IsItemHovered()) return;
    ImGui::SetTooltip("%s\n%s", T(channel == 1 ? "EXPERIMENTAL" : "DEVELOPER"),
                      T(channel == 1 ? kExperimentalNote : kDeveloperNote));
}

void draw_feature_row(LauncherModel* m, const LauncherTheme* t, const ModFeatureListItem& item) {
    const OstrelLauncherCModFeature& f = *item.feature;
    // Both ids go on the stack, so two packages that use the same feature id still get separate
    // "##enabled" checkboxes. The two PopID calls at the end must stay matched to these.
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.id);
    // ImGui edits a local copy. The record itself keeps the state fetched this frame, and the next
    // frame's fetch shows whether the provider took the change.
    bool on = f.enabled != 0;
    if (ImGui::Checkbox("##enabled", &on)) change_mod_feature(m, &f, on);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s %s\n%s%s%s", T(on ? "Disable" : "Enable"), f.name, f.description,
                          f.diagnostic[0] ? "\n" : "", f.diagnostic);
    ImGui::SameLine();
    if (f.has_diagnostic) {
        text_in(t->warn, "!");
        if (f.diagnostic[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", f.diagnostic);
        ImGui::SameLine();
    }
    if (f.channel == 1 || f.channel == 2) {
        text_in(f.channel == 1 ? t->warn : t->highlight, f.channel == 1 ? "EXP" : "DEV");
        channel_tooltip(f.channel);
        ImGui::SameLine();
    }
    // The second line prefers the package name and falls back to its id, with the version after
    // two spaces if there is one: "Wide View" over "Camera Pack  1.2". Longer text is cut to the
    // buffer.
    char label[320];
    std::snprintf(label, sizeof label, "%s\n%s%s%s", f.name, f.package_name[0] ? f.package_name : f.package_id,
                  f.package_version[0] ? "  " : "", f.package_version);
    // The selection is a provider index, not a position in the sorted list, so it keeps pointing
    // at the same feature while the search text changes the rows.
    if (ImGui::Selectable(label, static_cast<int32_t>(item.index) == m->mod_feature_selected, 0, ImVec2(0.0f, 44.0f)))
        m->mod_feature_selected = static_cast<int32_t>(item.index);
    ImGui::PopID();
    ImGui::PopID();
}

void draw_feature_files(LauncherModel* m, const LauncherTheme* t, const OstrelLauncherCModFeature& f) {
    OstrelLauncherCModProvider* p = m->mod_provider;
    // The three callbacks are needed together: the count and get calls list the files, and
    // set_path serves the clear button. If one is absent the section is left out, heading
    // included.
    if (!p->feature_resource_count || !p->feature_resource_get || !p->feature_resource_set_path) return;
    const int n = p->feature_resource_count(p->context, f.package_id, f.id);
    if (n < 1) return;
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    text_in(t->accent, T("Files"));
    for (int i = 0; i < n; ++i) {
        OstrelLauncherCModResource r;
        std::memset(&r, 0, sizeof r);
        if (!p->feature_resource_get(p->context, f.package_id, f.id, i, &r)) continue;
        ImGui::PushID(r.id);
        if (r.required)
            ImGui::TextUnformatted(r.label);
        else
            ImGui::Text("%s %s", r.label, T("(optional)"));
        if (r.description[0]) ImGui::TextWrapped("%s", r.description);
        // A texture pack is recognised by this exact description text. It changes the colour used
        // once the resource is satisfied and the button caption, so the string has to match what
        // the provider sends, letter for letter.
        const bool pack = std::strcmp(r.file_description, "HD texture pack") == 0;
        const char* st = r.status[0] ? r.status : T("Not selected");
        ImVec4 c;
        // Colour follows urgency. A satisfied resource is highlighted, or green for a texture
        // pack. One that is merely absent is dimmed: its status starts with one of the two
        // phrases, or it is optional with no path. What remains gets the warning colour, such as a
        // required file with no path and an empty status. The comparisons cover just the 13 and 25
        // characters of the phrases, so a status may carry more text after them.
        if (r.satisfied)
            c = pack ? ImVec4(0.25f, 0.8f, 0.35f, 1.0f) : col(t->highlight);
        else if (std::strncmp(r.status, "Not installed", 13) == 0 ||
                 std::strncmp(r.status, "No texture pack installed", 25) == 0 || (!r.required && !r.path[0]))
            c = col(t->text_dim);
        else
            c = col(t->warn);
        ImGui::PushStyleColor(ImGuiCol_Text, c);
        ImGui::TextWrapped("%s", st);
        ImGui::PopStyleColor();
        if (r.path[0]) {
            const char* slash = std::strrchr(r.path, '/');
            const char* back = std::strrchr(r.path, '\\');
            // Both pointers point into r.path, so the larger one is the part after the last
            // separator of either kind. For "C:\mods/hd.zip" the slash gives "hd.zip" and the
            // backslash "mods/hd.zip", and the later one wins. A separator that does not occur
            // contributes the start of the path, so a bare file name is shown whole.
            const char* last = std::max(slash ? slash + 1 : r.path, back ? back + 1 : r.path);
            text_in(t->text_dim, last);
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", r.path);
        }
        const bool folder = mod_resource_is_folder(&r);
        const char* button = pack     ? "Select Texture Pack Folder"
                             : folder ? (r.path[0] ? T("Change folder") : T("Select folder"))
                                      : (r.path[0] ? T("Change file") : T("Select file"));
        if (ImGui::Button(button)) pick_mod_feature_resource(m, f.package_id, f.id, &r, nullptr);
        // Clearing is offered for optional resources that have a path; a required one can be
        // changed but not emptied from here.
        if (!r.required && r.path[0]) {
            ImGui::SameLine();
            if (ImGui::Button(T("Clear selection"))) {
                if (p->feature_resource_set_path(p->context, f.package_id, f.id, r.id, ""))
                    std::snprintf(m->mod_status, sizeof m->mod_status, "%s selection cleared. Changes apply on PLAY.",
                                  r.label);
                else
                    mod_note_error(m);
            }
        }
        if (folder && r.path[0]) {
            ImGui::SameLine();
            if (ImGui::Button(T("Open folder"))) {
                // Both ways to fail leave their explanation in reason: the path could not be
                // turned into a URL, or the system opener refused it. After a successful open it
                // stays empty, so the test below does not overwrite the "opened" message.
                std::string url, reason;
                if (launcher_directory_url(r.path, &url, &reason)) {
                    if (psx::platform::open_url(url.c_str())) {
                        std::snprintf(m->mod_status, sizeof m->mod_status, "%s opened.", r.label);
                    } else {
                        // The platform error is read right after the failed open_url, before
                        // another platform call could replace it, and a fixed sentence stands in
                        // if there is none.
                        const char* e = psx::platform::last_error();
                        reason = e && *e ? e : "The system folder opener failed.";
                    }
                }
                if (!reason.empty())
                    std::snprintf(m->mod_status, sizeof m->mod_status, "Could not open folder: %s", reason.c_str());
            }
        }
        ImGui::Spacing();
        ImGui::PopID();
    }
}

void draw_feature_detail(LauncherModel* m, const LauncherTheme* t, const OstrelLauncherCModFeature& f) {
    OstrelLauncherCModProvider* p = m->mod_provider;
    text_in(t->highlight, f.name);
    if (m->quick_mods_offered && p->feature_set_quick) {
        bool quick = f.quick != 0;
        // The provider is called only in a frame where the box was clicked, because && stops at an
        // unclicked Checkbox. A refusal goes to mod_status, and the box is drawn from the
        // provider's record again next frame.
        if (ImGui::Checkbox(T("Show in Quick Mods"), &quick) &&
            !p->feature_set_quick(p->context, f.package_id, f.id, quick ? 1 : 0))
            mod_note_error(m);
    }
    if (f.channel == 1 || f.channel == 2) {
        ImGui::SameLine();
        text_in(f.channel == 2 ? t->highlight : t->warn, T(f.channel == 1 ? "EXPERIMENTAL" : "DEVELOPER"));
    }
    if (f.group[0]) {
        ImGui::SameLine();
        text_in(t->text_dim, f.group);
    }
    ImGui::PushStyleColor(ImGuiCol_Text, col(t->text_dim));
    ImGui::Text("%s %s%s%s", T("From"), f.package_name[0] ? f.package_name : f.package_id,
                f.package_version[0] ? " " : "", f.package_version);
    ImGui::PopStyleColor();
    if (f.author[0]) draw_linkified_mod_author(f.author, f.author_links, f.author_link_count, t);
    if (f.source_url[0]) {
        text_in(t->text_dim, T("Source: "));
        ImGui::SameLine(0.0f, 0.0f);
        draw_mod_link(f.source_name[0] ? f.source_name : T("Project page"), f.source_url, t);
    }
    if (f.channel == 1 || f.channel == 2) {
        wrapped_in(f.channel == 2 ? t->highlight : t->warn, T(f.channel == 1 ? kExperimentalNote : kDeveloperNote));
        ImGui::Spacing();
    }
    if (f.description[0]) ImGui::TextWrapped("%s", f.description);
    ImGui::Spacing();
    if (f.camera_controls) {
        ImGui::Separator();
        ImGui::Spacing();
        text_in(t->accent, T("3D camera controls"));
        // The button to the bindings is offered only while the feature is on; otherwise a hint
        // says that enabling it exposes them.
        if (f.enabled) {
            ImGui::TextWrapped("%s", T("This mod adds live camera input. Review the current right-stick and keyboard "
                                       "bindings before playing."));
            if (ImGui::Button(T("Review Camera Bindings"))) launcher_model_open_config(m, 0);
        } else {
            ImGui::TextWrapped("%s", T("Enable this feature to expose its camera bindings on the Controller page."));
        }
        ImGui::Spacing();
    }
    draw_feature_files(m, t, f);
    draw_mod_feature_diagnostics(p, t, &f);
    if (f.option_count >= 1) {
        ImGui::Spacing();
        ImGui::Separator();
        std::string heading;
        for (int i = 0; i < f.option_count; ++i) {
            OstrelLauncherCModOption o;
            std::memset(&o, 0, sizeof o);
            if (!p->feature_option_get(p->context, f.package_id, f.id, i, &o)) continue;
            // A heading is drawn when the group differs from that of the option before, so options
            // of one group have to arrive next to each other from the provider. The order A, A, B,
            // A would show the heading A twice.
            if (heading != o.group) {
                heading = o.group;
                ImGui::Spacing();
                text_in(t->accent, o.group[0] ? o.group : T("Configuration"));
                ImGui::Separator();
            }
            draw_mod_feature_option(m, &f, &o);
        }
    }
}

} // namespace

bool mod_builtin_package(const char* package_id) {
    // A null id counts as not built in, which keeps strcmp from being handed a null pointer.
    if (!package_id) return false;
    for (const char* b : kBuiltinPackages)
        if (std::strcmp(b, package_id) == 0) return true;
    return false;
}

// Call this right after the provider call that failed, since it asks for the provider's current
// error text. With no provider, no error callback, or a null or empty message, it shows the
// general text instead.
void mod_note_error(LauncherModel* m) {
    if (!m) return;
    const OstrelLauncherCModProvider* p = m->mod_provider;
    const char* e = p && p->error ? p->error(p->context) : nullptr;
    status(m, e && *e ? e : kFailed);
}

// Run after changes to packages, features or options, as these may alter the BIOS status shown. It
// does nothing unless the model says that a BIOS applies and can be verified, so callers need no
// test of their own.
void mod_refresh_bios(LauncherModel* m) {
    if (m && m->bios_applies && launcher_model_bios_verifiable(m)) launcher_model_refresh_bios_status(m);
}

void draw_mod_feature_diagnostics(const OstrelLauncherCModProvider* p, const LauncherTheme* t,
                                  const OstrelLauncherCModFeature* f) {
    if (!p || !f) return;
    if (f->diagnostic[0]) {
        ImGui::Spacing();
        wrapped_in(f->has_diagnostic ? t->warn : t->text_dim, f->diagnostic);
    }
    // The summary above comes from the feature record and needs no callbacks. The itemised list
    // does, so a provider without them still gets its summary shown.
    if (!p->diagnostic_count || !p->diagnostic_get) return;
    const int n = p->diagnostic_count(p->context, f->package_id, f->id);
    if (n < 1) return;
    ImGui::Spacing();
    text_in(t->accent, T("Validation"));
    ImGui::Separator();
    for (int i = 0; i < n; ++i) {
        OstrelLauncherCModDiagnostic d;
        std::memset(&d, 0, sizeof d);
        if (!p->diagnostic_get(p->context, f->package_id, f->id, i, &d)) continue;
        ImGui::PushID(i);
        // Severity 2 is drawn in the warning colour, and other values are dimmed.
        wrapped_in(d.severity == 2 ? t->warn : t->text_dim, d.message);
        ImGui::PushStyleColor(ImGuiCol_Text, col(t->text_dim));
        if (d.code[0]) ImGui::Text("Resource: %s", d.code);
        if (d.related_feature[0])
            ImGui::Text("Also involved: %s%s%s", d.related_package, d.related_package[0] ? " / " : "",
                        d.related_feature);
        ImGui::PopStyleColor();
        ImGui::PopID();
    }
}

// Works as all or nothing: it reads the features first, then switches them off one by one, and
// switches the earlier ones back on if one is refused. True means that no feature was refused,
// which includes the case where there was nothing to disable.
bool mod_disable_all_features(LauncherModel* m) {
    OstrelLauncherCModProvider* p = m ? m->mod_provider : nullptr;
    if (!p || !p->feature_count || !p->feature_get || !p->feature_enable) {
        if (m) mod_note_error(m);
        return false;
    }
    // The records are copied before anything is changed. A read that fails here returns with no
    // feature touched, and the ids needed to undo the work stay at hand without asking the
    // provider again. A negative count is treated as zero.
    std::vector<OstrelLauncherCModFeature> all(static_cast<size_t>(std::max(0, p->feature_count(p->context))));
    for (size_t i = 0; i < all.size(); ++i)
        if (!get_feature(p, static_cast<int>(i), &all[i])) {
            mod_note_error(m);
            return false;
        }
    std::vector<size_t> done;
    for (size_t i = 0; i < all.size(); ++i) {
        const OstrelLauncherCModFeature& f = all[i];
        // Built-in and concealed features are not the user's to switch on this page, so they keep
        // their state. Those already off are skipped too, which keeps them out of done and so from
        // being switched on by the undo.
        if (mod_builtin_package(f.package_id) || launcher_mod_feature_concealed(p, &f) || !f.enabled) continue;
        if (p->feature_enable(p->context, f.package_id, f.id, 0)) {
            done.push_back(i);
            continue;
        }
        std::string kept;
        // The message is copied before the undo, because the enable calls below may replace the
        // provider's error or the memory it points to. At most 255 bytes are kept.
        if (p->error) {
            const char* e = p->error(p->context);
            if (e && *e) kept.assign(e, strnlen(e, 255));
        }
        // Undone in reverse order, last disabled first. If features 0, 2 and 5 are on and 5 is
        // refused, done holds 0 and 2, and the loop enables 2 and then 0.
        for (auto it = done.rbegin(); it != done.rend(); ++it)
            p->feature_enable(p->context, all[*it].package_id, all[*it].id, 1);
        if (!kept.empty())
            status(m, kept.c_str());
        else
            mod_note_error(m);
        return false;
    }
    mod_refresh_bios(m);
    status(m, "All mod features disabled. Changes apply on PLAY.");
    return true;
}

// Returns the provider indices of the features that pass the search, sorted for display. It also
// repairs mod_feature_selected and fills s_feature_records, so it has to run before either is used
// in a frame. listed_out counts the features before the search, which lets the caller tell an
// empty catalogue from a search without hits.
std::vector<int> mod_feature_rows(LauncherModel* m, int* listed_out) {
    std::vector<int> rows;
    if (listed_out) *listed_out = 0;
    OstrelLauncherCModProvider* p = m ? m->mod_provider : nullptr;
    if (!feature_ops(p)) return rows;
    const int n = p->feature_count(p->context);
    // Features can go away between frames, so the selection is pulled back into range first: with
    // 4 features left, a selection of 6 becomes 3.
    if (n < 1)
        m->mod_feature_selected = 0;
    else if (m->mod_feature_selected >= n)
        m->mod_feature_selected = n - 1;
    const size_t count = static_cast<size_t>(std::max(0, n));
    // The buffer grows but does not shrink, so its size may exceed the current count; go by the
    // returned rows, not by size(). A resize can move the records, so pointers into the buffer
    // last no longer than the next call of this function.
    if (s_feature_records.size() < count) s_feature_records.resize(count);
    s_feature_fetched.assign(count, 0);
    const std::string needle = lower(m->mod_search);
    int listed = 0, first_listed = -1;
    bool selected_listed = false;
    for (int i = 0; i < n; ++i) {
        OstrelLauncherCModFeature& f = s_feature_records[static_cast<size_t>(i)];
        if (!get_feature(p, i, &f)) continue;
        s_feature_fetched[static_cast<size_t>(i)] = 1;
        if (!feature_shown(p, f)) continue;
        // Counted before the search test. A selected feature that the search hides still counts as
        // listed, so typing in the search box does not change what the detail pane shows.
        ++listed;
        if (first_listed < 0) first_listed = i;
        if (i == m->mod_feature_selected) selected_listed = true;
        if (needle.empty() || feature_haystack(f).find(needle) != std::string::npos) rows.push_back(i);
    }
    // The rows are indices, so the comparison looks up the records behind them. The sort is
    // stable, so features that compare equal stay in provider order.
    std::stable_sort(rows.begin(), rows.end(), [](int a, int b) {
        return mod_feature_less(s_feature_records[static_cast<size_t>(a)], s_feature_records[static_cast<size_t>(b)]);
    });
    // Runs when the selected feature is gone or not shown on this page. The top visible row takes
    // over, or the first listed feature in provider order if the search hides them all. With rows
    // {4, 1} the selection becomes 4.
    if (!selected_listed && listed > 0) m->mod_feature_selected = rows.empty() ? first_listed : rows.front();
    if (listed_out) *listed_out = listed;
    return rows;
}

// The package counterpart of mod_feature_rows. Rows stay in provider order, and a lost selection
// moves to the first listed package whether or not it matches the search. A listed package that
// the search merely hides stays selected.
std::vector<int> mod_package_rows(LauncherModel* m) {
    std::vector<int> rows;
    OstrelLauncherCModProvider* p = m ? m->mod_provider : nullptr;
    if (!p || !p->package_count || !p->package_get) return rows;
    const int n = p->package_count(p->context);
    int first_listed = -1;
    bool selected_listed = false;
    for (int i = 0; i < n; ++i) {
        OstrelLauncherCModPackage pkg;
        if (!fetch_package(p, i, &pkg) || !package_listed(p, pkg)) continue;
        if (first_listed < 0) first_listed = i;
        if (i == m->mod_selected) selected_listed = true;
        if (mod_text_matches(m->mod_search, &pkg)) rows.push_back(i);
    }
    if (!selected_listed && first_listed >= 0) m->mod_selected = first_listed;
    return rows;
}

void mod_remove_package(LauncherModel* m, const OstrelLauncherCModPackage* pkg) {
    OstrelLauncherCModProvider* p = m ? m->mod_provider : nullptr;
    if (!pkg) return;
    if (p && p->remove && p->remove(p->context, pkg->id, pkg->version)) {
        // Removal shifts the later indices down by one, so the selection steps back to the package
        // before: removing index 3 selects 2, and index 0 stays. If that one is not listed,
        // mod_package_rows picks another on the next draw.
        if (m->mod_selected >= 1) --m->mod_selected;
    } else if (m) {
        mod_note_error(m);
    }
}

void draw_mod_features(LauncherModel* m, const LauncherTheme* t) {
    OstrelLauncherCModProvider* p = m ? m->mod_provider : nullptr;
    if (!feature_ops(p)) return;

    char install[96];
    std::snprintf(install, sizeof install, "Install %s", package_extension(p));
    if (ImGui::Button(install)) request_install(m, "Install Mod Package");
    ImGui::SameLine();
    // Handled before the rows are fetched below, so the list already shows the new states in the
    // same frame.
    if (ImGui::Button(T("Disable all"))) mod_disable_all_features(m);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Disable every installed mod feature"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(300.0f);
    ImGui::InputTextWithHint("##mod_search", T("Search features, groups, packages..."), m->mod_search,
                             sizeof m->mod_search);
    if (m->mod_status[0]) {
        ImGui::PushTextWrapPos(ImGui::GetWindowContentRegionMax().x);
        wrapped_in(t->warn, m->mod_status);
        ImGui::PopTextWrapPos();
    }
    ImGui::Spacing();

    int listed = 0;
    const std::vector<int> rows = mod_feature_rows(m, &listed);
    std::vector<ModFeatureListItem> list;
    list.reserve(rows.size());
    // The list points into s_feature_records and is rebuilt each frame, because the next
    // mod_feature_rows call refills the buffer and may move it.
    for (int i : rows) list.push_back({static_cast<uint32_t>(i), &s_feature_records[static_cast<size_t>(i)]});

    ImGui::BeginChild("##mod_feature_list", ImVec2(330.0f, 0.0f), true);
    for (size_t at = 0; at < list.size();) {
        // Finds the end of a run of rows with the same group and puts one header over it. Groups
        // A, A, B give the runs 0 to 2 and 2 to 3. This relies on the sort leaving rows of a group
        // side by side; a split group would get two headers.
        size_t end = at + 1;
        while (end < list.size() && std::strcmp(list[end].feature->group, list[at].feature->group) == 0) ++end;
        const char* group = list[at].feature->group;
        ImGui::PushID(group[0] ? group : "##general");
        // During a search the groups are forced open, so that a match is not hidden under a header
        // the user had collapsed.
        if (m->mod_search[0]) ImGui::SetNextItemOpen(true);
        if (ImGui::CollapsingHeader(group[0] ? group : T("General"), ImGuiTreeNodeFlags_DefaultOpen))
            for (size_t i = at; i < end; ++i) draw_feature_row(m, t, list[i]);
        ImGui::PopID();
        at = end;
    }
    if (list.empty()) text_in(t->text_dim, T(listed == 0 ? "No mod features installed." : "No matching features."));
    ImGui::EndChild();

    ImGui::SameLine();
    ImGui::BeginChild("##mod_feature_detail", ImVec2(0.0f, 0.0f), true);
    OstrelLauncherCModFeature f;
    // Fetched again after the list is drawn, so a click on a row or its checkbox shows in this
    // pane in the same frame. The index is tested once more because the provider may refuse it or
    // the feature may not be one this page shows.
    if (listed == 0 || !get_feature(p, m->mod_feature_selected, &f) || !feature_shown(p, f))
        text_in(t->text_dim, T("Install or select a feature to configure it."));
    else
        draw_feature_detail(m, t, f);
    ImGui::EndChild();
}

void draw_rom_patch(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !m->rom_patch_offered) return;
    ImGui::BeginChild("##rom_patch", ImVec2(0.0f, 170.0f), true);
    eyebrow_tracked(T("ROM PATCH"));
    bool on = m->settings.rom_patch_enabled != 0;
    if (ImGui::Checkbox(T("Enable ROM patch"), &on)) launcher_model_toggle_rom_patch(m);
    // Moves the two buttons to the right by leaving room for their widths of 95 and 70 and the gap
    // of 8, which is 173 in total. With 600 available, the first starts at 427. Change these
    // numbers together with the button sizes and the SameLine gap below.
    ImGui::SameLine(ImGui::GetContentRegionAvail().x - 95.0f - 70.0f - 8.0f);
    if (ImGui::Button(T("Browse..."), ImVec2(95.0f, 28.0f)))
        ui_pick_file(m, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, "ROM patches", [m](const char* path) {
            if (path) launcher_model_set_rom_patch(m, path);
        });
    ImGui::SameLine(0.0f, 8.0f);
    // Read once, before the Clear button. Clearing empties the path between BeginDisabled and
    // EndDisabled, so testing the path again for the second call would leave the pair unbalanced.
    const bool none = !m->settings.rom_patch_path[0];
    if (none) ImGui::BeginDisabled();
    if (ImGui::Button(T("Clear"), ImVec2(70.0f, 28.0f))) launcher_model_clear_rom_patch(m);
    if (none) ImGui::EndDisabled();
    if (none) {
        text_in(t->text_dim, T("No patch selected"));
    } else {
        char shown[384];
        // The path is shortened to fit the width, and the tooltip gives it in full.
        elide_left(m->settings.rom_patch_path, ImGui::GetContentRegionAvail().x, shown, sizeof shown);
        text_in(t->text_dim, shown);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", m->settings.rom_patch_path);
    }
    if (m->rom_patch_status[0]) text_in(t->accent, m->rom_patch_status);
    ImGui::EndChild();
    if (m->mod_provider) ImGui::Dummy(ImVec2(0.0f, 8.0f));
}

namespace {

void draw_package_toolbar(LauncherModel* m, const LauncherTheme* t, const OstrelLauncherCModProvider* p) {
    char install[96];
    std::snprintf(install, sizeof install, "%s %s", T("Install"), package_extension(p));
    if (ImGui::Button(install)) request_install(m, T("Install Mod Package"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(300.0f);
    // Uses the same mod_search buffer as the Features page, so a search typed on one page still
    // applies after switching to the other.
    ImGui::InputTextWithHint("##mod_search", T("Search mods and options..."), m->mod_search, sizeof m->mod_search);
    if (m->mod_status[0]) {
        ImGui::SameLine();
        text_in(t->warn, m->mod_status);
    }
    ImGui::Spacing();
}

// When simple is set, features are switched on their own page, so the row shows just the name and
// version. Otherwise the row also says whether the package is enabled.
void draw_package_list(LauncherModel* m, const LauncherTheme* t, const OstrelLauncherCModProvider* p, bool simple) {
    ImGui::BeginChild("##mod_list", ImVec2(300.0f, 0.0f), true);
    // This also repairs mod_selected, so the list has to be drawn before draw_mod_packages fetches
    // the selected package for the detail pane.
    const std::vector<int> rows = mod_package_rows(m);
    for (int i : rows) {
        OstrelLauncherCModPackage pkg;
        if (!fetch_package(p, i, &pkg)) continue;
        char label[196];
        if (simple)
            std::snprintf(label, sizeof label, "%s\n%s", pkg.name, pkg.version);
        else
            std::snprintf(label, sizeof label, "%s\n%s  %s", pkg.name, pkg.version,
                          T(pkg.has_enabled_feature ? "[enabled]" : "[disabled]"));
        ImGui::PushID(i);
        if (ImGui::Selectable(label, i == m->mod_selected)) m->mod_selected = i;
        if (pkg.reserved && pkg.reserved_text[0]) wrapped_in(t->warn, pkg.reserved_text);
        ImGui::PopID();
    }
    if (rows.empty()) text_in(t->text_dim, T("No matching packages."));
    ImGui::EndChild();
}

void draw_package_about(const LauncherTheme* t, const OstrelLauncherCModPackage& pkg) {
    text_in(t->highlight, pkg.name);
    ImGui::SameLine();
    text_in(t->text_dim, pkg.version);
    if (pkg.author[0]) draw_linkified_mod_author(pkg.author, pkg.author_links, pkg.author_link_count, t);
    if (pkg.description[0]) ImGui::TextWrapped("%s", pkg.description);
    if (pkg.source_url[0]) {
        text_in(t->text_dim, T("Source: "));
        ImGui::SameLine(0.0f, 0.0f);
        draw_mod_link(pkg.source_name[0] ? pkg.source_name : T("Project page"), pkg.source_url, t);
    }
    if (pkg.license[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, col(t->text_dim));
        ImGui::Text("License: %s", pkg.license);
        ImGui::PopStyleColor();
    }
    ImGui::Spacing();
}

void draw_package_version_combo(LauncherModel* m, OstrelLauncherCModProvider* p, const OstrelLauncherCModPackage& pkg) {
    if (!p->version_count || !p->version_get || !p->select) return;
    const int versions = p->version_count(p->context, pkg.id);
    // With fewer than two versions there is nothing to choose, and the version is already printed
    // beside the name.
    if (versions < 2) return;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(170.0f);
    if (ImGui::BeginCombo("##mod_version", pkg.version)) {
        for (int i = 0; i < versions; ++i) {
            OstrelLauncherCModVersion v;
            std::memset(&v, 0, sizeof v);
            if (!p->version_get(p->context, pkg.id, i, &v)) continue;
            ImGui::PushID(i);
            // select is called only for a clicked entry, and a refusal is reported. The entry
            // marked as selected comes from the provider, so the combo follows its state and keeps
            // none of its own.
            if (ImGui::Selectable(v.version, v.selected != 0) && !p->select(p->context, pkg.id, v.version))
                mod_note_error(m);
            if (v.selected) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Select an installed version (rollback)"));
}

void draw_package_remove(LauncherModel* m, const OstrelLauncherCModPackage& pkg) {
    if (!pkg.removable) return;
    ImGui::SameLine();
    if (ImGui::Button(T("Remove"))) ImGui::OpenPopup("Remove mod package?");
    // The popup is found by this string together with the current id stack, so it must equal the
    // one given to OpenPopup, and both calls must stay at the same level. That is also why the
    // title is not passed through T.
    if (ImGui::BeginPopupModal("Remove mod package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::PushTextWrapPos(420.0f);
        // The translated text is itself the format string, so a translation has to keep both %s,
        // name first and version second.
        ImGui::TextWrapped(T("Remove %s %s from this installation?"), pkg.name, pkg.version);
        ImGui::PopTextWrapPos();
        if (ImGui::Button(T("Cancel"), ImVec2(110.0f, 0.0f))) ImGui::CloseCurrentPopup();
        ImGui::SameLine();
        if (ImGui::Button(T("Remove"), ImVec2(110.0f, 0.0f))) {
            mod_remove_package(m, &pkg);
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

// The enabled switch, the installed-version picker and the remove button, on one line.
void draw_package_actions(LauncherModel* m, OstrelLauncherCModProvider* p, const OstrelLauncherCModPackage& pkg,
                          bool simple) {
    if (!simple) {
        bool on = pkg.has_enabled_feature != 0;
        if (ImGui::Checkbox(T("Enabled"), &on)) {
            // A provider without an enable callback is reported like one that refuses. The BIOS
            // status is refreshed in either case.
            if (!p->enable || !p->enable(p->context, pkg.id, on ? 1 : 0)) mod_note_error(m);
            mod_refresh_bios(m);
        }
    }
    draw_package_version_combo(m, p, pkg);
    draw_package_remove(m, pkg);
}

// Whether a search hides the option: it is matched on its label, description and group.
bool option_filtered_out(const LauncherModel* m, const OstrelLauncherCModPackage& pkg, const OstrelLauncherCModOption& o) {
    if (!m->mod_search[0]) return false;
    // Reuses mod_text_matches by dressing the option up as a package: the label replaces the name,
    // and the description and group share the description field. The copy is local, so pkg is
    // unchanged. Anything else the matcher reads still comes from the package itself.
    OstrelLauncherCModPackage probe = pkg;
    std::snprintf(probe.name, sizeof probe.name, "%s", o.label);
    copy_str(probe.description, sizeof probe.description, (std::string(o.description) + " " + o.group).c_str());
    return !mod_text_matches(m->mod_search, &probe);
}

// Draws the label and a combo, and returns true when an entry was clicked, with its raw value
// written to the buffer. Without a click the buffer keeps what the caller put there.
bool draw_choice_option(const OstrelLauncherCModProvider* p, const OstrelLauncherCModPackage& pkg,
                        const OstrelLauncherCModOption& o, char* value, size_t size) {
    bool changed = false;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(o.label);
    ImGui::SameLine(260.0f);
    ImGui::SetNextItemWidth(230.0f);
    std::vector<OstrelLauncherCModChoice> choices;
    // Starts as the raw value, so a setting that matches none of the choices still shows what is
    // stored. With a stored "2x" and a choice "2x" labelled "Double", the combo shows "Double";
    // without that choice it shows "2x". A provider with no choice_get gives an empty list and the
    // raw value.
    std::string preview = o.value;
    for (int c = 0; c < o.choice_count && p->choice_get; ++c) {
        OstrelLauncherCModChoice ch;
        std::memset(&ch, 0, sizeof ch);
        if (!p->choice_get(p->context, pkg.id, o.id, c, &ch)) continue;
        if (std::strcmp(ch.value, o.value) == 0) preview = ch.label[0] ? ch.label : ch.value;
        choices.push_back(ch);
    }
    if (ImGui::BeginCombo("##choice", preview.c_str())) {
        for (size_t c = 0; c < choices.size(); ++c) {
            ImGui::PushID(static_cast<int>(c));
            const bool sel = std::strcmp(choices[c].value, o.value) == 0;
            if (ImGui::Selectable(choices[c].label, sel)) {
                std::snprintf(value, size, "%s", choices[c].value);
                changed = true;
            }
            if (sel) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return changed;
}

// One option's widget by its kind, its description as a tooltip, and a change handed to the provider.
void draw_package_option(LauncherModel* m, OstrelLauncherCModProvider* p, const OstrelLauncherCModPackage& pkg,
                         const OstrelLauncherCModOption& o) {
    ImGui::PushID(o.id);
    char value[128];
    // The widgets edit this copy and leave the record alone. It starts as the current value, and
    // is sent to the provider only if a widget reports a change.
    std::snprintf(value, sizeof value, "%s", o.value);
    bool changed = false;
    if (o.kind == OSTREL_LAUNCHER_OPTION_TEXT) {
        changed = draw_mod_text_option(&o, value, sizeof value);
    } else if (o.kind == OSTREL_LAUNCHER_OPTION_CHOICE) {
        changed = draw_choice_option(p, pkg, o, value, sizeof value);
    } else if (o.kind == OSTREL_LAUNCHER_OPTION_INTEGER) {
        changed = draw_mod_integer_option(&o, value, sizeof value);
    } else {
        // Kinds other than the three above are drawn as a switch. Exactly "true" counts as on;
        // other text, "1" included, shows as off, and a click stores "true" or "false".
        bool b = std::strcmp(o.value, "true") == 0;
        if (ImGui::Checkbox(o.label, &b)) {
            std::snprintf(value, sizeof value, "%s", b ? "true" : "false");
            changed = true;
        }
    }
    // Refers to the last item the widget drew, so it must come before anything else is drawn. For
    // a choice that is the combo and not the label in front of it.
    if (ImGui::IsItemHovered() && o.description[0]) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(420.0f);
        ImGui::TextUnformatted(o.description);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    if (changed) {
        if (!p->set_option || !p->set_option(p->context, pkg.id, o.id, value)) mod_note_error(m);
        mod_refresh_bios(m);
    }
    ImGui::PopID();
}

// The options that pass the search, under a heading each time the group changes.
void draw_package_options(LauncherModel* m, const LauncherTheme* t, OstrelLauncherCModProvider* p,
                          const OstrelLauncherCModPackage& pkg) {
    std::string heading;
    // The heading starts empty and would equal the group of an ungrouped first option. This flag
    // makes that option draw its "General" heading all the same.
    bool first = true;
    for (int i = 0; i < pkg.option_count; ++i) {
        OstrelLauncherCModOption o;
        std::memset(&o, 0, sizeof o);
        if (!p->option_get(p->context, pkg.id, i, &o)) continue;
        if (option_filtered_out(m, pkg, o)) continue;
        if (first || heading != o.group) {
            first = false;
            heading = o.group;
            ImGui::Spacing();
            text_in(t->accent, o.group[0] ? o.group : T("General"));
            ImGui::Separator();
        }
        draw_package_option(m, p, pkg, o);
    }
}

} // namespace

void draw_mod_packages(LauncherModel* m, const LauncherTheme* t) {
    OstrelLauncherCModProvider* p = m ? m->mod_provider : nullptr;
    if (!p || !p->package_count || !p->package_get) return;
    // With feature callbacks present, switching and options belong to the Features page, and this
    // one is left with the description, version choice and removal.
    const bool simple = feature_ops(p);
    draw_package_toolbar(m, t, p);
    draw_package_list(m, t, p, simple);

    ImGui::SameLine();
    ImGui::BeginChild("##mod_detail", ImVec2(0.0f, 0.0f), true);
    OstrelLauncherCModPackage pkg;
    // Fetched after the list, so a row clicked in this frame is shown at once. The early return
    // needs its own EndChild, since ImGui requires one for each BeginChild.
    if (!fetch_package(p, m->mod_selected, &pkg) || !package_listed(p, pkg)) {
        text_in(t->text_dim, T("Install or select a package to configure it."));
        ImGui::EndChild();
        return;
    }
    draw_package_about(t, pkg);
    draw_package_actions(m, p, pkg, simple);
    ImGui::Separator();
    // option_get is tested here because draw_package_options calls it without a test.
    if (!simple && pkg.option_count >= 1 && p->option_get) draw_package_options(m, t, p, pkg);
    ImGui::EndChild();
}

void draw_mod_load_failures(OstrelLauncherCModProvider* p, const LauncherTheme* t) {
    if (!p || !p->load_failure_count || !p->load_failure_get) return;
    const int n = p->load_failure_count(p->context);
    if (n < 1) return;
    char title[128];
    // The chosen text is a format string, so a translation of either form has to keep its %d.
    std::snprintf(title, sizeof title, T(n == 1 ? "%d mod package could not be loaded" : "%d mod packages could not be loaded"),
                  n);
    // A fixed id keeps the header's open state when the count changes.
    const std::string label = std::string(title) + "###mod_load_failures";
    if (ImGui::CollapsingHeader(label.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
        text_in(t->text_dim, T("These are not installed. Fix the manifest and restart, or run: dozize validate <path>"));
        for (int i = 0; i < n; ++i) {
            OstrelLauncherCModLoadFailure f{};
            if (!p->load_failure_get(p->context, i, &f)) continue;
            text_in(t->warn, f.title);
            if (f.detail[0]) ImGui::TextWrapped("%s", f.detail);
            ImGui::Spacing();
        }
    }
    ImGui::Separator();
    ImGui::Spacing();
}

void mods_view_draw(LauncherModel* m, const LauncherTheme* t, float) {
    // Either half can stand alone: a ROM patch panel without a mod provider, or mods without the
    // panel. draw_rom_patch checks its own flag, so it can be called in both cases.
    if (!m || (!m->mod_provider && !m->rom_patch_offered)) return;
    draw_rom_patch(m, t);
    OstrelLauncherCModProvider* p = m->mod_provider;
    if (!p) return;
    draw_mod_load_failures(p, t);
    // The page switch is shown only when the provider supports features. Page 0 returns after
    // drawing, and any other value falls through to the packages.
    if (feature_ops(p)) {
        if (ImGui::RadioButton(T("Features"), m->mods_page == 0)) m->mods_page = 0;
        ImGui::SameLine();
        if (ImGui::RadioButton(T("Installed packages"), m->mods_page == 1)) m->mods_page = 1;
        ImGui::Spacing();
        if (m->mods_page == 0) {
            draw_mod_features(m, t);
            return;
        }
    } else {
        // Without feature support the packages are the one page there is, so the stored page is
        // set to match what is drawn.
        m->mods_page = 1;
    }
    draw_mod_packages(m, t);
}
