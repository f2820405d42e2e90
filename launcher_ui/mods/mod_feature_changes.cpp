// Feature switches and resource picks shared by every mod screen.
#include "launcher_ui/mods/mod_feature_changes.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher_ui/widgets/file_pick.h"
#include "launcher_ui/mods/mods_view.h"
#include "launcher_ui/settings/settings_view.h"

namespace fs = std::filesystem;

namespace {

void status(LauncherModel* m, const char* text) { std::snprintf(m->mod_status, sizeof m->mod_status, "%s", text); }

// Provider entries may be null. Finding a resource takes the count and get calls and storing one
// takes the set call, so the walk below needs all three.
bool resources_offered(const OstrelLauncherCModProvider* p) {
    return p && p->feature_resource_count && p->feature_resource_get && p->feature_resource_set_path;
}

} // namespace

// The two ids break ties between features that share group and name, so the order does not depend
// on the input order. Equal features give false, as std::sort requires.
bool mod_feature_less(const OstrelLauncherCModFeature& a, const OstrelLauncherCModFeature& b) {
    int c = std::strcmp(a.group, b.group);
    if (c == 0) c = std::strcmp(a.name, b.name);
    if (c == 0) c = std::strcmp(a.package_id, b.package_id);
    if (c == 0) c = std::strcmp(a.id, b.id);
    return c < 0;
}

void change_mod_feature(LauncherModel* m, const OstrelLauncherCModFeature* feature, bool enabled) {
    if (!m || !feature) return;
    OstrelLauncherCModProvider* p = m->mod_provider;
    if (!p) {
        status(m, "The mod operation failed.");
    } else {
        // The tests run left to right and stop at the first failure, so the provider is called
        // only for a feature it still lists while mods can be opened. A failed test is reported
        // through mod_note_error just like a refusal by the provider.
        const bool attempt =
            p->feature_enable && launcher_model_can_open_mods(m) && launcher_mod_feature_listed(p, feature);
        const bool ok =
            attempt && p->feature_enable(p->context, feature->package_id, feature->id, enabled ? 1 : 0) != 0;
        if (!ok)
            mod_note_error(m);
        else if (enabled)
            prompt_missing_mod_resources(m, feature->package_id, feature->id, 0);
    }
    mod_refresh_bios(m);
}

void prompt_missing_mod_resources(LauncherModel* m, const char* package_id, const char* feature_id, int start) {
    OstrelLauncherCModProvider* p = m ? m->mod_provider : nullptr;
    if (!resources_offered(p) || !package_id || !feature_id) return;
    const int n = p->feature_resource_count(p->context, package_id, feature_id);
    // With resource 0 already set and 1 and 2 required but without a path, a call from 0 opens the
    // picker for 1; once that is stored, the callback calls again with start 2.
    for (int i = start < 0 ? 0 : start; i < n; ++i) {
        OstrelLauncherCModResource r;
        std::memset(&r, 0, sizeof r);
        if (!p->feature_resource_get(p->context, package_id, feature_id, i, &r)) continue;
        if (!r.required || r.path[0]) continue;
        // Copies, because the callback may run after this call has returned, when r and the
        // caller's strings can be gone. The model is held as a bare pointer and has to outlive the
        // picker.
        std::string package = package_id, feature = feature_id, label = r.label;
        // There are three outcomes: a stored pick continues the walk, a cancel leaves the message,
        // and a path the provider refused does neither, so the error already noted by the picker's
        // callback stays visible.
        ModResourceDone next = [m, package, feature, i, label](const char* path, bool applied) {
            if (applied) {
                prompt_missing_mod_resources(m, package.c_str(), feature.c_str(), i + 1);
            } else if (!path) {
                std::snprintf(m->mod_status, sizeof m->mod_status,
                              "%s not selected. Select it under Files before PLAY.", label.c_str());
            }
        };
        pick_mod_feature_resource(m, package_id, feature_id, &r, std::move(next));
        return;
    }
}

// "*.bin,,*.cue" gives "*.bin" and "*.cue". Spaces around a comma are kept as part of the pattern,
// and null gives an empty list.
std::vector<std::string> mod_resource_patterns(const char* patterns) {
    std::vector<std::string> out;
    const std::string all = patterns ? patterns : "";
    size_t from = 0;
    while (from <= all.size()) {
        size_t comma = all.find(',', from);
        // The last piece ends at the text's end; from then becomes size + 1, which ends the loop.
        if (comma == std::string::npos) comma = all.size();
        if (comma > from) out.push_back(all.substr(from, comma - from));
        from = comma + 1;
    }
    return out;
}

bool mod_resource_is_folder(const OstrelLauncherCModResource* r) {
    return r && (std::strcmp(r->format, "directory") == 0 || std::strcmp(r->format, "folder") == 0);
}

void pick_mod_feature_resource(LauncherModel* m, const char* package_id, const char* feature_id,
                               const OstrelLauncherCModResource* resource, ModResourceDone done) {
    OstrelLauncherCModProvider* p = m ? m->mod_provider : nullptr;
    // On this early return done is not called, so a chain waiting for it simply stops.
    if (!p || !p->feature_resource_set_path || !resource || !package_id || !feature_id) return;
    // Owns copies of all the strings, so only the model and the provider must still exist when the
    // player answers.
    auto on_pick = [m, p, package = std::string(package_id), feature = std::string(feature_id),
                    id = std::string(resource->id), label = std::string(resource->label),
                    done = std::move(done)](const char* path) {
        bool applied = false;
        if (path) {
            if (p->feature_resource_set_path(p->context, package.c_str(), feature.c_str(), id.c_str(), path)) {
                std::snprintf(m->mod_status, sizeof m->mod_status, "%s verified. Changes apply on PLAY.",
                              label.c_str());
                applied = true;
            } else {
                mod_note_error(m);
            }
        }
        // Runs last, after the status text is set, because done may open the next picker or
        // replace the message.
        if (done) done(path, applied);
    };
    if (mod_resource_is_folder(resource)) {
        ui_pick_folder(m, resource->label, std::move(on_pick));
    } else {
        ui_pick_file(m, resource->label, mod_resource_patterns(resource->file_patterns),
                     resource->file_description[0] ? resource->file_description : nullptr, std::move(on_pick));
    }
}

bool launcher_directory_url(const char* path, std::string* url, std::string* error) {
    std::string u, e;
    bool ok = false;
    try {
        if (!path || !*path) {
            e = "No folder selected.";
        } else {
            std::error_code ec;
            // A relative path is resolved against the current working directory, since a file: URL
            // needs an absolute one.
            const fs::path abs = fs::absolute(fs::path(path), ec);
            if (ec) {
                e = ec.message();
            } else {
                const fs::file_status st = fs::status(abs, ec);
                if (!ec && fs::is_directory(st)) {
                    u = launcher_directory_path_url(abs.string());
                    // Reports the system's reason only for errors such as denied access. A missing
                    // path, or one that names something other than a folder, gets the plain
                    // message below.
                    ok = true;
                } else if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
                    e = ec.message();
                } else {
                    e = "The selected folder does not exist.";
                }
            }
        }
    } catch (const std::exception& ex) {
        // Path and string conversions can throw even where the calls take an error_code; catching
        // here turns that into an ordinary failure.
        e = std::string("Invalid folder path: ") + ex.what();
        u.clear();
        ok = false;
    }
    // Either output may be null. Both are written on every return, so no text from an earlier call
    // remains.
    if (url) *url = ok ? u : std::string();
    if (error) *error = ok ? std::string() : e;
    return ok;
}
