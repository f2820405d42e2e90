// Whether a feature resource applies, and which file or folder it uses. Nothing is
// cached and nothing is reported: every call reads the choices and the disk afresh.
#include <filesystem>
#include <string>
#include <system_error>

#include "mods/internal/feature_rules.h"
#include "mods/manifest_queries.h"
#include "mods/mod_package_manager.h"

namespace VAVAdadizV4 {

namespace fs = std::filesystem;

namespace {

const ModSelection* stored_selection(const std::map<std::string, ModSelection>& selections, const std::string& id) {
    const auto found = selections.find(id);
    return found == selections.end() ? nullptr : &found->second;
}

// The package's own default, only while it is of the right kind and, links and dot
// elements resolved, inside the package folder.
fs::path package_default(const ModPackage& package, const ModResource& resource) {
    const fs::path candidate = package.directory / resource.default_path;
    std::error_code ec;
    const fs::file_type type = fs::status(candidate, ec).type();
    if (ec) return {};
    const bool want_directory = resource.format == "folder" || resource.format == "directory";
    if (type != (want_directory ? fs::file_type::directory : fs::file_type::regular)) return {};
    const fs::path real_candidate = fs::canonical(candidate, ec);
    if (ec) return {};
    const fs::path real_directory = fs::canonical(package.directory, ec);
    if (ec) return {};
    const fs::path inside = real_candidate.lexically_relative(real_directory);
    if (inside.empty() || inside.has_root_path() || *inside.begin() == "..") return {};
    return candidate;
}

} // namespace

fs::path effective_resource_path(const ModPackage& package, const ModSelection& selection,
                                 const std::string& feature_id, const std::string& resource_id,
                                 const fs::path& generated_default) {
    const ModFeature* feature = find_feature(package, feature_id);
    if (!feature || feature->legacy) return {};
    if (const ModFeatureSelection* entry = find_feature_selection(package, selection, feature_id)) {
        const auto bound = entry->resources.find(resource_id);
        if (bound != entry->resources.end() && !bound->second.empty()) return bound->second;
    }
    const ModResource* resource = find_resource(package, feature_id, resource_id);
    // A default the manifest names is final: one that fails its test gives nothing, not
    // the generated default.
    if (resource && !resource->default_path.empty() && !package.directory.empty())
        return package_default(package, *resource);
    return generated_default;
}

bool ModPackageManager::feature_resource_active(const std::string& package_id, const std::string& feature_id,
                                                const std::string& resource_id) const {
    static const ModSelection untouched;
    const ModSelection* stored = stored_selection(selections, package_id);
    const ModSelection& selection = stored ? *stored : untouched;
    const ModPackage* package = find_selected(catalog, package_id, selection);
    if (!package) return false;
    const ModResource* resource = find_resource(*package, feature_id, resource_id);
    return resource && conditions_match(*package, selection, resource->feature, resource->when);
}

fs::path ModPackageManager::feature_resource_path(const std::string& package_id, const std::string& feature_id,
                                                  const std::string& resource_id) const {
    static const ModSelection untouched;
    const ModSelection* stored = stored_selection(selections, package_id);
    const ModPackage* package = find_selected(catalog, package_id, stored ? *stored : untouched);
    if (!package) return {};
    const ModResource* resource = find_resource(*package, feature_id, resource_id);
    if (!resource || resource->shared_source.empty())
        return effective_resource_path(*package, stored ? *stored : untouched, feature_id, resource_id,
                                       generated_resource_default(package_id, feature_id, resource_id));

    const std::string& source = resource->shared_source;
    const auto bound = sources.find(source);
    if (bound != sources.end()) return bound->second;
    // Unbound: the first package in id order whose resource of that source has a path
    // supplies it to all of them.
    for (const auto& [other_id, versions] : catalog) {
        const ModSelection* other_selection = stored_selection(selections, other_id);
        if (!other_selection) continue;
        const ModPackage* other = find_selected(catalog, other_id, *other_selection);
        if (!other) continue;
        for (const ModResource& candidate : other->resources) {
            if (candidate.shared_source != source) continue;
            fs::path path =
                effective_resource_path(*other, *other_selection, candidate.feature, candidate.id,
                                        generated_resource_default(other_id, candidate.feature, candidate.id));
            if (!path.empty()) return path;
        }
    }
    return {};
}

} // namespace VAVAdadizV4
