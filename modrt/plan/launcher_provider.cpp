// The launcher's view of the mod catalogue: the table of read, edit and commit slots over
// the runtime's package manager. No slot locks; the launcher calls them from one thread.
#include "modrt/plan/launcher_provider.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "hdassets/hd_textures.h"
#include "machine/core/launch_timing.h"
#include "modrt/disc/disc_preparation.h"
#include "modrt/plan/live_options.h"
#include "modrt/plan/mod_runtime.h"
#include "modrt/plan/runtime_mods.h"
#include "netplay/netplay_profile.h"

// Slots count from 0 in pointer-sized steps, and the section headings below use the same numbers:
// error is slot 13 and feature_set_option slot 19. Inserting or reordering a member before these
// marks stops the build instead of shifting the launcher's calls.
static_assert(sizeof(void*) != 8 || sizeof(OstrelLauncherCModProvider) == 35 * sizeof(void*),
              "the launcher reads the table by slot");
static_assert(offsetof(OstrelLauncherCModProvider, error) == 13 * sizeof(void*));
static_assert(offsetof(OstrelLauncherCModProvider, feature_set_option) == 19 * sizeof(void*));
// Slot 30 holds two 4-byte flags side by side, so on a 64-bit build prepare_check still starts at
// slot 31.
static_assert(offsetof(OstrelLauncherCModProvider, hide_hidden_features) == 30 * sizeof(void*));
static_assert(offsetof(OstrelLauncherCModProvider, background_prepare) == 30 * sizeof(void*) + 4);
static_assert(offsetof(OstrelLauncherCModProvider, prepare_check) == 31 * sizeof(void*));
static_assert(offsetof(OstrelLauncherCModProvider, commit_with_progress) == 34 * sizeof(void*));
static_assert(offsetof(OstrelLauncherCModFeature, hidden) == offsetof(OstrelLauncherCModFeature, camera_controls) + 4);
// vsync_off must stay the last four bytes, with no padding after it, as the launcher receives this
// structure by its layout.
static_assert(offsetof(OstrelLauncherCModFeature, vsync_off) + 4 == sizeof(OstrelLauncherCModFeature));

namespace VAVAdadizV4 {
namespace {

namespace fs = std::filesystem;

// Taking the array by reference gives N the true field size. Text longer than N - 1 bytes is cut
// and still terminated, and the "%s" keeps percent signs in mod texts from being read as formats.
template <size_t N>
void put(char (&field)[N], const std::string& text) {
    std::snprintf(field, N, "%s", text.c_str());
}

ModPackageManager& packages() { return runtime_mods().packages; }

// Null for a null id or a package without a selected version; the slots turn that into a plain 0
// without setting an error.
const ModPackage* package_of(const char* id) { return id ? packages().selected_package(id) : nullptr; }

// Links past the eighth are dropped. The result is the number copied, not the number in the
// manifest, so the launcher can use it directly as the array bound.
template <typename Links>
int32_t put_links(OstrelLauncherCModAuthorLink (&out)[8], const Links& links) {
    int32_t n = 0;
    for (const ModAuthorLink& l : links) {
        if (n == 8) break;
        put(out[n].name, l.name);
        put(out[n].url, l.url);
        ++n;
    }
    return n;
}

// Counts implicitly enabled features as well. This is wider than has_enabled_feature in
// provider_package_get, so a package can refuse removal while it shows no enabled feature.
bool package_in_use(const ModPackage& p) {
    for (const ModFeature& f : p.features)
        if (packages().feature_enabled(p.id, f.id) || packages().feature_implicitly_enabled(p.id, f.id)) return true;
    return false;
}

// The player's stored value wins; the manifest default applies when the package has no selection
// entry or the entry lacks this option.
std::string selected_value(const ModPackage& p, const ModOption& o) {
    const auto sel = packages().selections.find(p.id);
    if (sel != packages().selections.end()) {
        const auto v = sel->second.values.find(o.id);
        if (v != sel->second.values.end()) return v->second;
    }
    return o.default_value;
}

// The controlling option's current value decides; `feature_scoped` reads it as slot 16 does.
bool option_is_disabled(const ModPackage& p, const ModOption& o, bool feature_scoped) {
    // The controller is looked up by id within the same feature. If it does not exist, the option
    // stays usable.
    if (o.disabled_by.empty()) return false;
    for (const ModOption& c : p.options) {
        if (c.feature != o.feature || c.id != o.disabled_by) continue;
        const std::string v =
            feature_scoped ? packages().feature_option_value(p.id, o.feature, c.id) : selected_value(p, c);
        // Only the exact text "true" disables, so a controlling choice or number option has no
        // effect.
        return v == "true";
    }
    return false;
}

// Builds the index space of the feature option slots, in manifest order. With options A and C in
// one feature and B in another, index 1 of the first feature is C. The pointers lead into the
// package and are valid only while it stays unchanged.
std::vector<const ModOption*> provider_feature_options(const ModPackage& p, const std::string& feature) {
    std::vector<const ModOption*> list;
    for (const ModOption& o : p.options)
        if (o.feature == feature) list.push_back(&o);
    return list;
}

// A diagnostic can name two features, and either side matches, so a conflict shows up on both of
// them.
bool diagnostic_matches(const ModResolution::Diagnostic& d, const std::string& package, const std::string& feature) {
    return (d.package_id == package && d.feature_id == feature) ||
           (d.other_package_id == package && d.other_feature_id == feature);
}

// The whole structure is reset first, so members not set here read as zero. The caller passes the
// value in because package slots and feature slots look it up differently; feature_scoped must
// agree with that choice.
void fill_option(const ModPackage& p, const ModOption& o, const std::string& value, bool feature_scoped,
                 OstrelLauncherCModOption* out) {
    *out = OstrelLauncherCModOption{};
    put(out->id, o.id);
    put(out->label, o.label);
    put(out->description, o.description);
    put(out->group, o.group);
    put(out->value, value);
    put(out->default_value, o.default_value);
    // The enumerator's number goes to the launcher as it is, so reordering the option types
    // changes what the launcher sees.
    out->kind = int32_t(o.type);
    out->minimum = o.min;
    out->maximum = o.max;
    out->step = o.step;
    out->choice_count = int32_t(o.choices.size());
    out->disabled = option_is_disabled(p, o, feature_scoped) ? 1 : 0;
}

// Checks the index and out for both choice slots, so they only have to find the option.
int fill_choice(const ModOption& o, int index, OstrelLauncherCModChoice* out) {
    if (index < 0 || size_t(index) >= o.choices.size() || !out) return 0;
    *out = OstrelLauncherCModChoice{};
    put(out->value, o.choices[size_t(index)].value);
    put(out->label, o.choices[size_t(index)].label);
    return 1;
}

// The in-use test comes first. Beyond that, only packages of installed origin can be removed; any
// other origin gives 0.
int32_t removable(const ModPackage& version, bool selected_in_use) {
    if (selected_in_use) return 0;
    return version.origin == ModPackageOrigin::installed ? 1 : 0;
}

// Slots 1-6 --------------------------------------------------------------------------

int provider_package_count(void*) { return int(packages().catalog.size()); }

// The index counts catalogue entries, one per package id whatever its number of versions. An entry
// with no selected version returns 0 although provider_package_count includes it.
int provider_package_get(void*, int index, OstrelLauncherCModPackage* out) {
    if (index < 0 || !out || size_t(index) >= packages().catalog.size()) return 0;
    auto it = packages().catalog.begin();
    std::advance(it, index);
    const ModPackage* p = packages().selected_package(it->first);
    if (!p) return 0;
    *out = OstrelLauncherCModPackage{};
    put(out->id, p->id);
    put(out->version, p->version);
    put(out->name, p->name);
    put(out->author, p->author);
    out->author_link_count = put_links(out->author_links, p->author_links);
    put(out->description, p->description);
    put(out->license, p->license);
    put(out->source_name, p->source_name);
    put(out->source_url, p->source_url);
    for (const ModFeature& f : p->features)
        if (packages().feature_enabled(p->id, f.id)) out->has_enabled_feature = 1;
    out->option_count = int32_t(p->options.size());
    out->removable = removable(*p, package_in_use(*p));
    return 1;
}

int provider_option_get(void*, const char* package_id, int index, OstrelLauncherCModOption* out) {
    const ModPackage* p = package_of(package_id);
    if (!p || !out || index < 0 || size_t(index) >= p->options.size()) return 0;
    const ModOption& o = p->options[size_t(index)];
    // The value and the disabled state are both read at package level here, hence the false;
    // provider_feature_option_get is the feature-level counterpart.
    fill_option(*p, o, selected_value(*p, o), false, out);
    return 1;
}

int provider_choice_get(void*, const char* package_id, const char* option_id, int index, OstrelLauncherCModChoice* out) {
    const ModPackage* p = package_of(package_id);
    if (!p || !option_id) return 0;
    // Matches by option id alone and takes the first hit. Where features share an option id,
    // provider_feature_choice_get tells them apart.
    for (const ModOption& o : p->options)
        if (o.id == option_id) return fill_choice(o, index, out);
    return 0;
}

int provider_version_count(void*, const char* package_id) {
    if (!package_id) return 0;
    const auto it = packages().catalog.find(package_id);
    return it == packages().catalog.end() ? 0 : int(it->second.size());
}

int provider_version_get(void*, const char* package_id, int index, OstrelLauncherCModVersion* out) {
    if (!package_id || !out || index < 0) return 0;
    const auto it = packages().catalog.find(package_id);
    if (it == packages().catalog.end() || size_t(index) >= it->second.size()) return 0;
    // Byte order is not version order: "1.10.0" comes before "1.9.0". The launcher must not take
    // the last index for the newest version.
    auto v = it->second.begin(); // the map orders version texts byte-wise
    std::advance(v, index);
    const ModPackage* selected = packages().selected_package(package_id);
    const bool is_selected = selected && selected->version == v->first;
    *out = OstrelLauncherCModVersion{};
    put(out->version, v->first);
    out->selected = is_selected ? 1 : 0;
    // Only the selected version can be held back by enabled features; the other versions depend on
    // their origin alone.
    out->removable = removable(v->second, is_selected && package_in_use(*selected));
    return 1;
}

// The pointer leads into last_error itself, so the text must be copied before another call changes
// it. A successful edit or commit clears it.
const char* provider_error(void*) { return runtime_mods().last_error.c_str(); }

// Slots 14-17 --------------------------------------------------------------------------

struct FeatureRef {
    // Both pointers lead into the catalogue, so a reference serves only the call that built it.
    const ModPackage* package = nullptr;
    const ModFeature* feature = nullptr;
};

// Count and get both rebuild this list, so an index means the same feature only while the
// catalogue, the selection and the lobby view stay unchanged between the two calls.
std::vector<FeatureRef> feature_walk() {
    const DOZIzeNetplayProfile* profile = mod_runtime_netplay_lobby_view() ? psx_mod_netplay_profile() : nullptr;
    // Filtering needs the lobby view, a profile and a non-empty loading feature id. If one of them
    // is missing, all features of the selected packages are listed.
    const bool lobby_filter = profile && profile->loading_feature_id && *profile->loading_feature_id;
    std::vector<FeatureRef> list;
    for (const auto& [id, versions] : packages().catalog) {
        const ModPackage* p = packages().selected_package(id);
        if (!p) continue;
        for (const ModFeature& f : p->features) {
            // Filtered features take no index, so the list has no gaps: if the first of three is
            // dropped, the second becomes index 0.
            if (lobby_filter && !psx_mod_netplay_loading_feature(p->id.c_str(), f.id.c_str())) continue;
            list.push_back({p, &f});
        }
    }
    return list;
}

int provider_feature_count(void*) { return int(feature_walk().size()); }

int provider_feature_get(void*, int index, OstrelLauncherCModFeature* out) {
    if (index < 0 || !out) return 0;
    const std::vector<FeatureRef> list = feature_walk();
    if (size_t(index) >= list.size()) return 0;
    const ModPackage& p = *list[size_t(index)].package;
    const ModFeature& f = *list[size_t(index)].feature;
    *out = OstrelLauncherCModFeature{};
    put(out->id, f.id);
    put(out->package_id, p.id);
    put(out->package_version, p.version);
    put(out->package_name, p.name);
    put(out->name, f.name);
    // The feature's own author wins, but the links on the next line come from the package.
    put(out->author, f.author.empty() ? p.author : f.author);
    out->author_link_count = put_links(out->author_links, p.author_links);
    put(out->description, f.description);
    put(out->source_name, p.source_name);
    put(out->source_url, p.source_url);
    put(out->group, f.group);
    for (const ModResolution::Diagnostic& d : runtime_mods().preview.diagnostics) {
        if (!diagnostic_matches(d, p.id, f.id)) continue;
        put(out->diagnostic, d.message);
        out->has_diagnostic = 1;
        // The structure has room for one message, so the first match in preview order is shown.
        // The diagnostic slots give the full list.
        break;
    }
    out->enabled = packages().feature_enabled(p.id, f.id) ? 1 : 0;
    out->option_count = int32_t(provider_feature_options(p, f.id).size());
    out->hidden = f.hidden ? 1 : 0;
    // The unsigned conversion sends negative values above 2 as well, so one comparison maps
    // everything outside 0 to 2 to channel 0.
    const uint32_t channel = uint32_t(f.channel);
    out->channel = channel <= 2 ? int32_t(channel) : 0;
    out->quick = packages().quick_visible(p.id, f.id) ? 1 : 0;
    // Set by the manifest or by a note recorded at run time under the key "package/feature".
    out->vsync_off = f.vsync_off || mod_runtime_vsync_noted(p.id + "/" + f.id) ? 1 : 0;
    return 1;
}

int provider_feature_option_get(void*, const char* package_id, const char* feature_id, int index,
                                OstrelLauncherCModOption* out) {
    const ModPackage* p = package_of(package_id);
    if (!p || !feature_id || !out || index < 0) return 0;
    const std::vector<const ModOption*> list = provider_feature_options(*p, feature_id);
    if (size_t(index) >= list.size()) return 0;
    const ModOption& o = *list[size_t(index)];
    // The true makes option_is_disabled read its controller through feature_option_value too, the
    // same source as the value shown here.
    fill_option(*p, o, packages().feature_option_value(p->id, feature_id, o.id), true, out);
    return 1;
}

int provider_feature_choice_get(void*, const char* package_id, const char* feature_id, const char* option_id,
                                int index, OstrelLauncherCModChoice* out) {
    const ModPackage* p = package_of(package_id);
    if (!p || !feature_id || !option_id) return 0;
    for (const ModOption& o : p->options)
        if (o.feature == feature_id && o.id == option_id) return fill_choice(o, index, out);
    return 0;
}

// Slots 20, 21 ------------------------------------------------------------------------

std::vector<const ModResolution::Diagnostic*> diagnostics_of(const char* package_id, const char* feature_id) {
    std::vector<const ModResolution::Diagnostic*> list;
    // Null ids give an empty list. That keeps them out of the string comparisons, both here and in
    // provider_diagnostic_get, where every index is then out of range.
    if (!package_id || !feature_id) return list;
    for (const ModResolution::Diagnostic& d : runtime_mods().preview.diagnostics)
        if (diagnostic_matches(d, package_id, feature_id)) list.push_back(&d);
    return list;
}

int provider_diagnostic_count(void*, const char* package_id, const char* feature_id) {
    return int(diagnostics_of(package_id, feature_id).size());
}

int provider_diagnostic_get(void*, const char* package_id, const char* feature_id, int index,
                            OstrelLauncherCModDiagnostic* out) {
    if (!out || index < 0) return 0;
    const auto list = diagnostics_of(package_id, feature_id);
    if (size_t(index) >= list.size()) return 0;
    const ModResolution::Diagnostic& d = *list[size_t(index)];
    *out = OstrelLauncherCModDiagnostic{};
    out->severity = 2;
    put(out->code, d.code);
    put(out->message, d.message);
    // The related side is the one not asked about. For a diagnostic between A/x and B/y, a query
    // for B/y reports A/x as related, and the reverse.
    const bool subject = d.package_id == package_id && d.feature_id == feature_id;
    put(out->related_package, subject ? d.other_package_id : d.package_id);
    put(out->related_feature, subject ? d.other_feature_id : d.feature_id);
    return 1;
}

// Slots 25, 26 ------------------------------------------------------------------------

std::vector<const ModResource*> resources_of(const ModPackage& p, const std::string& feature) {
    std::vector<const ModResource*> list;
    for (const ModResource& r : p.resources)
        if (r.feature == feature && !r.hidden && packages().feature_resource_active(p.id, feature, r.id))
            list.push_back(&r);
    return list;
}

int provider_feature_resource_count(void*, const char* package_id, const char* feature_id) {
    const ModPackage* p = package_of(package_id);
    if (!p || !feature_id) return 0;
    return int(resources_of(*p, feature_id).size());
}

int provider_feature_resource_get(void*, const char* package_id, const char* feature_id, int index,
                                  OstrelLauncherCModResource* out) {
    const ModPackage* p = package_of(package_id);
    if (!p || !feature_id || !out || index < 0) return 0;
    const auto list = resources_of(*p, feature_id);
    if (size_t(index) >= list.size()) return 0;
    const ModResource& r = *list[size_t(index)];
    const std::string path = packages().feature_resource_path(p->id, feature_id, r.id).string();
    // Both words mean a directory; any other format must point to a regular file.
    const bool folder = r.format == "folder" || r.format == "directory";
    bool satisfied = false;
    std::string status = "Not selected";
    if (!path.empty()) {
        // The error_code form keeps an unreadable path from throwing into the launcher; such a
        // path counts as missing.
        std::error_code ec;
        const fs::file_status st = fs::status(path, ec);
        satisfied = !ec && (folder ? fs::is_directory(st) : fs::is_regular_file(st));
        status = satisfied ? "Selected" : "Selected path is missing";
    }
    // For a texture install the verdict on its content replaces the result of the plain path test,
    // even when no path is selected.
    if (!r.texture_game_id.empty()) satisfied = texture_install_verdict(r.texture_game_id, path, status);
    *out = OstrelLauncherCModResource{};
    put(out->id, r.id);
    put(out->label, r.label);
    put(out->description, r.description);
    put(out->path, path);
    put(out->status, status);
    put(out->file_patterns, r.file_patterns);
    put(out->file_description, r.file_description);
    out->required = r.required ? 1 : 0;
    out->satisfied = satisfied ? 1 : 0;
    put(out->format, r.format);
    return 1;
}

// Edits ----------------------------------------------------------------------------------

int edit_failed(std::string text) {
    runtime_mods().last_error = std::move(text);
    return 0;
}

// After the operation succeeded: persist, refresh the preview, clear the error.
int edit_done() {
    RuntimeMods& rt = runtime_mods();
    std::string error;
    // A failed save returns before the preview is replaced, so the save error is what
    // provider_error gives.
    if (!rt.packages.save_state(&error)) return edit_failed(error);
    rt.preview = rt.measured_disc_path.empty() ? ModResolution{}
                                               : rt.packages.resolve(rt.game_id, rt.executable_digest,
                                                                     rt.disc_digest, true);
    rt.last_error.clear();
    return 1;
}

int provider_install(void*, const char* archive) {
    if (!archive) return 0;
    std::string id, version, error;
    // The order matters: installing yields the id and version, the scan brings them into the
    // catalogue, and only then can that version be selected.
    if (!packages().install_archive(archive, &id, &version, &error)) return edit_failed(error);
    if (!packages().scan(&error)) return edit_failed(error);
    if (!packages().select_version(id, version, &error)) return edit_failed(error);
    return edit_done();
}

// The removable flag is advice for the display and is not tested again here; remove_version has
// the last word.
int provider_remove(void*, const char* package_id, const char* version) {
    if (!package_id || !version) return 0;
    std::string error;
    if (!packages().remove_version(package_id, version, &error)) return edit_failed(error);
    return edit_done();
}

int provider_enable(void*, const char* package_id, int enabled) {
    if (!package_id) return 0;
    std::string error;
    if (!packages().set_enabled(package_id, enabled != 0, &error)) return edit_failed(error);
    return edit_done();
}

int provider_select(void*, const char* package_id, const char* version) {
    if (!package_id || !version) return 0;
    std::string error;
    if (!packages().select_version(package_id, version, &error)) return edit_failed(error);
    return edit_done();
}

int provider_set_option(void*, const char* package_id, const char* option_id, const char* value) {
    if (!package_id || !option_id || !value) return 0;
    std::string error;
    if (!packages().set_option(package_id, option_id, value, &error)) return edit_failed(error);
    return edit_done();
}

// Shares its code with psx_mod_feature_enable, so the launcher and the C interface apply the same
// texture check and save in the same way.
int provider_feature_enable(void*, const char* package_id, const char* feature_id, int enabled) {
    return feature_enable_impl(package_id, feature_id, enabled);
}

int provider_feature_set_option(void*, const char* package_id, const char* feature_id, const char* option_id,
                                const char* value) {
    return feature_set_option_impl(package_id, feature_id, option_id, value);
}

int provider_feature_resource_set_path(void*, const char* package_id, const char* feature_id, const char* resource_id,
                                       const char* path) {
    if (!package_id || !feature_id || !resource_id || !path) return 0;
    std::string bind = path;
    const ModPackage* p = packages().selected_package(package_id);
    // An empty path skips the install check and is handed on as it is, as is a path for a package
    // without a selected version.
    if (p && *path) {
        for (const ModResource& r : p->resources) {
            if (r.feature != feature_id || r.id != resource_id || r.texture_game_id.empty()) continue;
            // Earlier verdicts are dropped before the new path is judged, so
            // provider_feature_resource_get does not answer from a stale one.
            drop_texture_install_verdicts();
            // While replacements are off the path is bound unchecked. The check is made up later,
            // in texture_packs_valid, when the player sets the option to "true".
            if (packages().feature_option_value(package_id, feature_id, "replacements") == "false") continue;
            std::vector<char> accepted(4096, 0);
            std::vector<char> message(1024, 0);
            if (!gpu_hd_textures_validate_install(path, r.texture_game_id.c_str(), accepted.data(),
                                                  int(accepted.size()), message.data(), int(message.size()))) {
                message.back() = '\0';
                return edit_failed(message.data());
            }
            accepted.back() = '\0';
            // What gets bound is the path the check wrote back, not the text the launcher passed.
            bind = accepted.data();
        }
    }
    std::string error;
    if (!packages().set_feature_resource_path(package_id, feature_id, resource_id, bind, &error))
        return edit_failed(error);
    return edit_done();
}

int provider_feature_set_quick(void*, const char* package_id, const char* feature_id, int visible) {
    if (!package_id || !feature_id) return 0;
    std::string error;
    if (!packages().set_quick_visible(package_id, feature_id, visible != 0, &error)) return edit_failed(error);
    // Returns without edit_done, so the preview is not resolved again and last_error keeps its
    // text.
    return 1;
}

// Commits ----------------------------------------------------------------------------------

int provider_commit(void*, const char* disc_path) {
    // The scope is marked good only at the end, so each early return leaves the launch step
    // without a success mark.
    HostLaunchTimingScope scope(HOST_LAUNCH_PROVIDER_COMMIT, "", "");
    std::string error;
    // A null disc path is passed as an empty string, and the empty progress object means this
    // commit reports no progress.
    if (!mod_runtime_prepare_for_launcher(disc_path ? disc_path : "", &error, ModPrepareProgress{}))
        return edit_failed(error);
    runtime_mods().last_error.clear();
    scope.mark_ok();
    return 1;
}

// Null means no extra disc check before a netplay commit. It is a plain pointer without a lock, in
// keeping with the single-threaded use of the slots.
ProviderDiscCheck s_disc_check = nullptr;

int provider_commit_netplay(void*, const char* disc_path) {
    HostLaunchTimingScope scope(HOST_LAUNCH_PROVIDER_NETPLAY_COMMIT, "", "");
    const std::string path = disc_path ? disc_path : "";
    std::string error;
    // Comes before any of the three ways below, so a refused disc leaves the current plan alone.
    if (s_disc_check && !s_disc_check(path, &error)) return edit_failed(error);
    bool ok = true;
    // A netplay profile takes precedence over content negotiation. With neither, the match runs
    // without a mod plan, and ok stays true whatever the clearing reports.
    if (psx_mod_netplay_profile())
        ok = mod_runtime_commit_netplay(path, error);
    else if (!mod_runtime_netplay_content_negotiation())
        mod_runtime_clear_for_netplay(&error); // dropping the plan cannot refuse the match
    else
        ok = mod_runtime_commit_for_netplay(path, error);
    if (!ok) return edit_failed(error);
    runtime_mods().last_error.clear();
    scope.mark_ok();
    return 1;
}

int provider_load_failure_count(void*) { return int(packages().load_failures.size()); }

int provider_load_failure_get(void*, int index, OstrelLauncherCModLoadFailure* out) {
    const auto& failures = packages().load_failures;
    // A failure is listed by its folder, since a package that did not load may have no usable id
    // or name.
    if (index < 0 || !out || size_t(index) >= failures.size()) return 0;
    put(out->title, failures[size_t(index)].folder);
    put(out->detail, failures[size_t(index)].reason);
    return 1;
}

// Members are assigned by name, so the order here is free; the slot positions come from the
// structure and the assertions above. Members not named here stay null or zero.
OstrelLauncherCModProvider make_provider() {
    OstrelLauncherCModProvider p{};
    p.package_count = provider_package_count;
    p.package_get = provider_package_get;
    p.option_get = provider_option_get;
    p.choice_get = provider_choice_get;
    p.version_count = provider_version_count;
    p.version_get = provider_version_get;
    p.install = provider_install;
    p.remove = provider_remove;
    p.enable = provider_enable;
    p.select = provider_select;
    p.set_option = provider_set_option;
    p.commit = provider_commit;
    p.error = provider_error;
    p.feature_count = provider_feature_count;
    p.feature_get = provider_feature_get;
    p.feature_option_get = provider_feature_option_get;
    p.feature_choice_get = provider_feature_choice_get;
    p.feature_enable = provider_feature_enable;
    p.feature_set_option = provider_feature_set_option;
    p.diagnostic_count = provider_diagnostic_count;
    p.diagnostic_get = provider_diagnostic_get;
    p.commit_netplay = provider_commit_netplay;
    p.feature_resource_count = provider_feature_resource_count;
    p.feature_resource_get = provider_feature_resource_get;
    p.feature_resource_set_path = provider_feature_resource_set_path;
    p.load_failure_count = provider_load_failure_count;
    p.load_failure_get = provider_load_failure_get;
    return p;
}

// The single table handed to the launcher, and it stays writable: a change made here later shows
// through the pointer the launcher already holds.
OstrelLauncherCModProvider s_provider = make_provider();

} // namespace

// Reaches the runtime before handing out the table, so its first use does not happen inside a slot
// call. Repeated calls return the same pointer and keep the hide flag.
OstrelLauncherCModProvider* mod_runtime_launcher_provider() {
    (void)runtime_mods();
    // make_provider leaves this member null, so it is filled in here, before the launcher sees the
    // table.
    s_provider.feature_set_quick = provider_feature_set_quick;
    return &s_provider;
}

// Works before or after the launcher has fetched the table. It only sets the flag; feature_walk
// still lists hidden features, and hiding them is left to the launcher.
void launcher_provider_set_hide_hidden(bool on) { s_provider.hide_hidden_features = on ? 1 : 0; }

// Replaces the previous check; passing null removes it.
void mod_runtime_set_netplay_disc_check(ProviderDiscCheck check) { s_disc_check = check; }

} // namespace VAVAdadizV4
