// Deleting one installed package version: never a bundled one, one in use, or one that
// an active package depends on. The choices stay; a choice left with nothing installed is
// dormant.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "mods/internal/feature_rules.h"
#include "mods/internal/semver.h"
#include "mods/mod_package_manager.h"

namespace VAVAdadizV4 {

namespace {

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

bool any_feature_on(const ModPackage& package, const ModSelection& selection) {
    for (const ModFeature& feature : package.features)
        if (feature_on(package, selection, feature.id)) return true;
    return false;
}

} // namespace

bool ModPackageManager::remove_version(const std::string& package_id, const std::string& version, std::string* error) {
    static const ModSelection untouched;
    std::vector<ModResolution::ImplicitFeature> implicit;
    const std::map<std::string, ModSelection> effective = effective_selections(&implicit);
    const auto effective_of = [&](const std::string& id) -> const ModSelection& {
        const auto found = effective.find(id);
        return found == effective.end() ? untouched : found->second;
    };

    const ModPackage* selected = find_selected(catalog, package_id, effective_of(package_id));
    if (selected && selected->version == version && any_feature_on(*selected, effective_of(package_id))) {
        for (const ModResolution::ImplicitFeature& record : implicit)
            if (record.package_id == package_id)
                return fail(error, "cannot remove a version required by " + record.required_by_package_id + "/" +
                                       record.required_by_feature_id);
        return fail(error, "cannot remove an active package version");
    }
    // An active package's dependency counts even when this version is not the selected one.
    for (const auto& [other_id, versions] : catalog) {
        if (other_id == package_id) continue;
        const ModPackage* other = find_selected(catalog, other_id, effective_of(other_id));
        if (!other || !any_feature_on(*other, effective_of(other_id))) continue;
        for (const ModRequirement& dependency : other->dependencies)
            if (dependency.id == package_id && version_satisfies(version, dependency.version))
                return fail(error, "cannot remove a version required by " + other_id);
    }

    const auto versions = catalog.find(package_id);
    const auto entry = versions == catalog.end() ? ModVersions::iterator() : versions->second.find(version);
    if (versions == catalog.end() || entry == versions->second.end())
        return fail(error, "package version is not installed");
    if (entry->second.origin == ModPackageOrigin::bundled)
        return fail(error, "cannot remove a bundled package; it ships with the game");

    std::error_code ec;
    std::filesystem::remove_all(entry->second.directory, ec);
    // The entry stays while any of the folder may be left, so the launcher still lists it.
    if (ec) return fail(error, "cannot remove package version: " + ec.message());
    versions->second.erase(entry);
    if (versions->second.empty()) catalog.erase(versions);
    return true;
}

} // namespace VAVAdadizV4
