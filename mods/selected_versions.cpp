// Which installed version a player's choice stands for at this moment, and which choices
// stand for nothing installed.
#include <string>
#include <vector>

#include "mods/internal/feature_rules.h"
#include "mods/internal/semver.h"
#include "mods/mod_package_manager.h"

namespace VAVAdadizV4 {

// A named version must be there itself; no other version stands in for it. With none
// named, the highest by semantic order, ties to the first in byte order.
const ModPackage* find_selected(const std::map<std::string, ModVersions>& catalog, const std::string& package_id,
                                const ModSelection& selection) {
    const auto id = catalog.find(package_id);
    if (id == catalog.end() || id->second.empty()) return nullptr;
    const ModVersions& versions = id->second;
    if (!selection.version.empty()) {
        const auto named = versions.find(selection.version);
        return named == versions.end() ? nullptr : &named->second;
    }
    auto best = versions.begin();
    for (auto it = std::next(best); it != versions.end(); ++it)
        if (compare_semver(it->first, best->first) > 0) best = it;
    return &best->second;
}

bool is_legacy_version(const ModPackage& package) {
    return package.features.size() == 1 && package.features.front().legacy;
}

const ModPackage* ModPackageManager::selected_package(const std::string& package_id) const {
    static const ModSelection untouched;
    const auto selection = selections.find(package_id);
    return find_selected(catalog, package_id, selection == selections.end() ? untouched : selection->second);
}

const ModFeature* ModPackageManager::selected_feature(const std::string& package_id,
                                                      const std::string& feature_id) const {
    const ModPackage* package = selected_package(package_id);
    if (!package) return nullptr;
    for (const ModFeature& feature : package->features)
        if (feature.id == feature_id) return &feature;
    return nullptr;
}

std::vector<std::string> ModPackageManager::dormant_selections() const {
    std::vector<std::string> dormant;
    for (const auto& [id, selection] : selections) {
        const auto versions = catalog.find(id);
        if (versions == catalog.end() || versions->second.empty()) dormant.push_back(id);
    }
    return dormant;
}

} // namespace VAVAdadizV4
