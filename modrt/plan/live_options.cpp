// Live option values: the override store, the lookup order, option-changed callbacks, the
// running plugin's own options and resources, HD texture pack control, saving the selection
// and the vsync note.
#include "modrt/plan/live_options.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "hdassets/hd_textures.h"
#include "machine/seams/netplay.h"
#include "modrt/disc/disc_preparation.h"
#include "modrt/hooks/mod_guest_access.h"
#include "modrt/plan/mod_runtime.h"
#include "modrt/plan/runtime_mods.h"

namespace VAVAdadizV4 {
namespace {

// An initialised runtime whose plan did not resolve is not live, and neither is a resolved plan
// before initialisation; the lookups and changes that ask this then answer 0.
bool plan_live(const RuntimeMods& rt) { return rt.initialised && rt.plan.ok; }

// Live override first, then the plan's selection or the manifest default.
bool plan_option_lookup(const std::string& package, const std::string& feature, const std::string& option,
                        std::string& value) {
    const RuntimeMods& rt = runtime_mods();
    if (!plan_live(rt)) return false;
    const auto& overrides = live_option_values();
    const auto it = overrides.find(live_option_key(package, feature, option));
    // An override wins even when its value is empty; the plan is asked only when the key is absent
    // from the store.
    value = it != overrides.end() ? it->second : rt.packages.feature_option_value(rt.plan, package, feature, option);
    return true;
}

// Neither pointer is ever null, because the setters turn null into the default; callers therefore
// call through them unchecked.
ModOptionLookup s_option_lookup = plan_option_lookup;
int (*s_netplay_active)() = psx_netplay_active;

// Built on first use, so a registration that runs during static initialisation finds the table
// ready. It maps a plugin id to its callback.
std::map<std::string, PsxModOptionChangedFn>& option_changed_plugins() {
    static std::map<std::string, PsxModOptionChangedFn> table;
    return table;
}

// Keyed "package/feature" with a slash, unlike the override store, whose keys are joined with
// 0x1F.
std::map<std::string, bool>& vsync_forced_off_notes() {
    static std::map<std::string, bool> notes;
    return notes;
}

// Some mod switched vsync off this run, whoever it ran for.
bool s_vsync_forced_off = false;

// Several plugins of a plan can belong to one feature, so callers walk the whole list instead of
// stopping at the first match.
bool plugin_matches(const ModResolution::Plugin& p, const char* package, const char* feature) {
    return p.package_id == package && p.feature_id == feature;
}

// Copies value into buffer when it is non-empty and fits with its terminator.
int copy_out(const std::string& value, char* buffer, size_t size) {
    // Nothing is ever truncated: "enabled" has 7 characters and needs a size of 8, so a size of 7
    // yields 0. A value with an inner NUL is refused because a C caller would read only its first
    // part. An empty value also yields 0, the same answer as a missing one.
    if (value.empty() || value.size() + 1 > size || value.find('\0') != std::string::npos) return 0;
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return 1;
}

} // namespace

void mod_runtime_set_option_lookup(ModOptionLookup lookup) { s_option_lookup = lookup ? lookup : plan_option_lookup; }

void live_options_set_netplay_query(int (*active)()) { s_netplay_active = active ? active : psx_netplay_active; }

std::string live_option_key(const std::string& package, const std::string& feature, const std::string& option) {
    // The separator keeps different ids apart: without it "ab" + "c" and "a" + "bc" would share
    // one override. That holds as long as no id contains 0x1F itself.
    return package + '\x1F' + feature + '\x1F' + option;
}

bool mod_runtime_feature_host_only(const std::string& package, const std::string& feature) {
    const RuntimeMods& rt = runtime_mods();
    if (!rt.initialised) return false;
    const ModFeature* f = rt.packages.selected_feature(package, feature);
    // An unknown or unselected feature answers false, which makes psx_mod_set_option_live refuse
    // it during a match.
    return f && f->host_only;
}

bool mod_runtime_vsync_noted(const std::string& key) { return vsync_forced_off_notes().count(key) != 0; }

} // namespace VAVAdadizV4

using namespace VAVAdadizV4;

extern "C" {

int psx_mod_option_value(const char* package, const char* feature, const char* option, char* buffer, size_t size) {
    // Cleared before any check, so every failure with a usable buffer leaves an empty string;
    // copy_out writes only on success.
    if (buffer && size > 0) buffer[0] = '\0';
    if (!package || !feature || !option || !buffer || size == 0) return 0;
    std::string value;
    if (!s_option_lookup(package, feature, option, value)) return 0;
    return copy_out(value, buffer, size);
}

int psx_mod_register_option_changed_plugin(const char* plugin_id, PsxModOptionChangedFn callback) {
    if (!plugin_id || !*plugin_id || !callback) return 0;
    // A second registration under the same id replaces the first callback.
    option_changed_plugins()[plugin_id] = callback;
    return 1;
}

int psx_mod_option_live_capable(const char* package, const char* feature) {
    const RuntimeMods& rt = runtime_mods();
    if (!package || !feature || !plan_live(rt)) return 0;
    const auto& table = option_changed_plugins();
    // A registered callback is not enough: its plugin must also be in the committed plan under
    // this package and feature.
    for (const ModResolution::Plugin& p : rt.plan.plugins)
        if (plugin_matches(p, package, feature) && table.count(p.plugin_id)) return 1;
    return 0;
}

int psx_mod_option_live_host_only(const char* package, const char* feature) {
    const RuntimeMods& rt = runtime_mods();
    if (!package || !feature || !plan_live(rt)) return 0;
    bool any = false;
    for (const ModResolution::Plugin& p : rt.plan.plugins) {
        if (!plugin_matches(p, package, feature)) continue;
        // One plugin that is not host-only decides for the whole feature, while a feature without
        // plugins in the plan ends with 0 through the flag below.
        if (!p.netplay_host_only) return 0;
        any = true;
    }
    return any ? 1 : 0;
}

int psx_mod_set_option_live(const char* package, const char* feature, const char* option, const char* value) {
    if (!package || !feature || !option || !value) return 0;
    // Tested before the plan, so during a match a feature that is not host-only gets -1 even where
    // a plain 0 would follow otherwise.
    if (s_netplay_active() && !mod_runtime_feature_host_only(package, feature)) return -1;
    RuntimeMods& rt = runtime_mods();
    if (!plan_live(rt) || !psx_mod_option_live_capable(package, feature)) return 0;

    auto& overrides = live_option_values();
    const std::string key = live_option_key(package, feature, option);
    const auto previous_it = overrides.find(key);
    const bool had_previous = previous_it != overrides.end();
    const std::string previous = had_previous ? previous_it->second : std::string();
    // Stored before the callbacks run, so that a callback asking psx_mod_current_option_value
    // through the default lookup already reads the new value. The old state was kept above for the
    // case that no plugin accepts.
    overrides[key] = value;

    bool accepted = false;
    const auto& table = option_changed_plugins();
    for (const ModResolution::Plugin& p : rt.plan.plugins) {
        if (!plugin_matches(p, package, feature)) continue;
        const auto cb = table.find(p.plugin_id);
        if (cb == table.end()) continue;
        // Each callback runs as if its plugin were the current one, which is how the
        // psx_mod_current_ functions know whose option or resource is meant. No guest function is
        // being entered, hence the null CPU. The caller's context comes back on both ways out,
        // because a live change may itself arrive while another plugin runs.
        PsxModEntryContext saved{};
        mod_runtime_function_entry_context_save(&saved);
        rt.current_plugin = &p;
        rt.current_cpu = nullptr;
        rt.finish_requested = false;
        int result = 0;
        try {
            result = cb->second(option, value);
        } catch (...) {
            mod_runtime_function_entry_context_restore(&saved);
            throw;
        }
        mod_runtime_function_entry_context_restore(&saved);
        // One accepting plugin is enough to keep the value, even if others of the feature returned
        // 0.
        if (result) accepted = true;
    }
    if (accepted) return 1;
    // With no earlier override the key must go entirely: an empty entry left behind would hide the
    // plan's selection from the lookup. Example: an override "2" changed to "3" and refused
    // returns to "2".
    if (had_previous)
        overrides[key] = previous;
    else
        overrides.erase(key);
    return 0;
}

int psx_mod_current_option_value(const char* option, char* buffer, int size) {
    if (buffer && size > 0) buffer[0] = '\0';
    const ModResolution::Plugin* p = runtime_mods().current_plugin;
    // The size is signed here and must be positive before the cast; -1 would turn into a huge
    // size_t.
    if (!p || !option || !buffer || size <= 0) return 0;
    return psx_mod_option_value(p->package_id.c_str(), p->feature_id.c_str(), option, buffer, size_t(size));
}

int psx_mod_current_resource_path(const char* resource, char* buffer, size_t size) {
    if (buffer && size > 0) buffer[0] = '\0';
    const RuntimeMods& rt = runtime_mods();
    const ModResolution::Plugin* p = rt.current_plugin;
    if (!resource || !*resource || !buffer || size == 0 || !p || !rt.plan.ok) return 0;
    for (const ModResolution::Resource& r : rt.plan.resources) {
        // All three ids must match, so a plugin reaches only resources of its own feature. The
        // first match decides, even when its path does not fit the buffer.
        if (r.package_id != p->package_id || r.feature_id != p->feature_id || r.resource_id != resource) continue;
        return copy_out(r.path, buffer, size);
    }
    return 0;
}

int psx_mod_set_hd_texture_pack(const char* resource, int replacements, int dumping) {
    char path[4096];
    if (!psx_mod_current_resource_path(resource, path, sizeof path)) {
        std::fprintf(stderr, "vavadadiz: HD textures require a selected pack folder\n");
        return 0;
    }
    // The session opens the folder the install check accepted, not the one above it that
    // the player may have chosen.
    const std::string root = validated_texture_pack_root(path);
    // An empty root leaves the selected path as it is.
    if (!root.empty()) std::snprintf(path, sizeof path, "%s", root.c_str());
    char message[512] = {};
    if (gpu_hd_textures_configure(path, replacements, dumping, message, sizeof message)) {
        std::printf("vavadadiz: HD textures: %s (replacements %s, dumping %s)\n", path, replacements ? "on" : "off",
                    dumping ? "on" : "off");
        return 1;
    }
    // Ends the text whatever the callee wrote, since it is printed with %s.
    message[sizeof message - 1] = '\0';
    std::fprintf(stderr, "vavadadiz: HD textures: %s\n", message);
    return 0;
}

int psx_mod_set_hd_texture_dump(int dumping) {
    GpuHdTextureDiag diag{};
    gpu_hd_textures_get_diag(&diag);
    // Without a root no pack folder is configured, and the dump switch stays untouched.
    if (!diag.root || !*diag.root) return 0;
    gpu_hd_textures_set_dump_enabled(dumping);
    return 1;
}

int psx_mod_reload_hd_texture_pack(void) {
    char message[512] = {};
    const int result = gpu_hd_textures_reload(message, sizeof message);
    message[sizeof message - 1] = '\0';
    if (!result) std::fprintf(stderr, "vavadadiz: HD textures: %s\n", message);
    return result;
}

int psx_mod_save_selection(void) {
    const RuntimeMods& rt = runtime_mods();
    if (!rt.initialised) return 0;
    std::string error;
    if (!rt.packages.save_state(&error)) {
        std::fprintf(stderr, "vavadadiz: mods: could not save state.toml: %s\n", error.c_str());
        return 0;
    }
    return 1;
}

void mod_runtime_note_vsync_forced_off(void) {
    // Set before the plugin test, so the run-wide answer also covers a call made while no plugin
    // is current.
    s_vsync_forced_off = true;
    const RuntimeMods& rt = runtime_mods();
    const ModResolution::Plugin* p = rt.current_plugin;
    if (!p || p->package_id.empty() || p->feature_id.empty()) return;
    const std::string key = p->package_id + "/" + p->feature_id;
    auto& notes = vsync_forced_off_notes();
    // Limits the message below to once per feature in a run.
    if (notes.count(key)) return;
    notes[key] = true;
    const ModFeature* f = rt.packages.selected_feature(p->package_id, p->feature_id);
    // A feature whose manifest declares it stays noted but prints nothing.
    if (f && f->vsync_off) return;
    std::printf("vavadadiz: mod %s forces vsync off but its manifest does not declare [[feature]] vsync = \"off\"; "
                "the launcher can show that only from now on, not before the first session\n",
                key.c_str());
}

int mod_runtime_vsync_forced_off(void) { return s_vsync_forced_off ? 1 : 0; }

} // extern "C"
