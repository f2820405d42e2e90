// What is in force: the stored choices with every cross-package feature requirement
// followed, the features switched on that way, and the requirements that cannot be met.
// Computed afresh on every call and never written back.
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "mods/internal/feature_rules.h"
#include "mods/internal/semver.h"
#include "mods/mod_package_manager.h"

namespace VAVAdadizV4 {

namespace {

// Copies the stored selections into a RequirementWalk and sweeps the catalog until a sweep
// switches nothing on. Each sweep hands the selected packages' requirements to handle, which reads
// and writes the walk's shared result, so a feature switched on for one package can bring that
// package's own requirements into force. selection_in stands in an empty selection for a package
// without an entry. feature_enabled and the first feature_option_value read the stored choices
// instead, so a feature can be off there and on in the result.
const ModSelection& selection_in(const std::map<std::string, ModSelection>& selections, const std::string& id) {
    static const ModSelection untouched;
    const auto found = selections.find(id);
    return found == selections.end() ? untouched : found->second;
}

// (requiring package, requiring feature, required package, required feature)
using RequirementKey = std::tuple<std::string, std::string, std::string, std::string>;

// State of one walk. `result` is a copy, so the manager's stored selections stay as they are; the
// three pointers are optional outputs, and null means not wanted.
struct RequirementWalk {
    const std::map<std::string, ModVersions>& catalog;
    std::map<std::string, ModSelection> result;
    std::vector<ModResolution::ImplicitFeature>* implicit;
    std::vector<ModResolution::Diagnostic>* diagnostics;
    std::vector<std::string>* errors;
    // Requirements that have been in force once. Without it a requirement that cannot be met would
    // be reported again in each pass.
    std::set<RequirementKey> handled;

    void report(const std::string& a, const ModFeatureRequirement& requirement, const std::string& reason) {
        ModResolution::Diagnostic diagnostic;
        diagnostic.message = a + "/" + requirement.feature + " requires " + requirement.package + "/" +
                             requirement.requires_feature + ", but " + reason;
        // Names the required side only: two packages that miss core/hud share the code
        // "requirement:core/hud" and are told apart by package_id and feature_id.
        diagnostic.code = "requirement:" + requirement.package + "/" + requirement.requires_feature;
        diagnostic.package_id = a;
        diagnostic.feature_id = requirement.feature;
        diagnostic.other_package_id = requirement.package;
        diagnostic.other_feature_id = requirement.requires_feature;
        // Before the push below, which moves the message away.
        if (errors) errors->push_back(diagnostic.message);
        if (diagnostics) diagnostics->push_back(std::move(diagnostic));
    }

    // True when it switched a feature on.
    bool handle(const std::string& a, const ModPackage& requiring, const ModFeatureRequirement& requirement) {
        // Looked up again each time: an earlier requirement of this walk may have changed it.
        const ModSelection& a_selection = selection_in(result, a);
        // An idle requirement leaves before it is marked as handled, so it can still act in a
        // later pass, once something has switched its feature on.
        if (!feature_on(requiring, a_selection, requirement.feature)) return false;
        if (!conditions_match(requiring, a_selection, requirement.feature, requirement.when)) return false;
        if (!handled.emplace(a, requirement.feature, requirement.package, requirement.requires_feature).second)
            return false;

        const std::string& p = requirement.package;
        const auto versions = catalog.find(p);
        if (versions == catalog.end() || versions->second.empty()) {
            report(a, requirement, "package " + p + " is not in this build's mod catalog");
            return false;
        }
        const ModPackage* required = find_selected(catalog, p, selection_in(result, p));
        if (!required) {
            report(a, requirement, "the selected version of " + p + " is not installed");
            return false;
        }
        const std::string& v = required->version;
        if (!version_satisfies(v, requirement.version)) {
            report(a, requirement, p + " " + v + " does not satisfy " + requirement.version);
            return false;
        }
        const std::string& f = requirement.requires_feature;
        const ModFeature* feature = find_feature(*required, f);
        // A legacy feature follows its package's switch and has no entry of its own to switch on,
        // so it counts as missing here.
        if (!feature || feature->legacy) {
            report(a, requirement, p + " " + v + " has no feature " + f);
            return false;
        }
        if (feature_on(*required, selection_in(result, p), f)) return false;

        // Edited as a copy because a failing apply_feature_requirements leaves its edits behind;
        // `result` receives the package's new selection whole or not at all.
        ModSelection copy = selection_in(result, p);
        ModFeatureSelection& entry = copy.features[f];
        entry.enabled = true;
        // Without this flag feature_on ignores `enabled` and falls back to the default.
        entry.enabled_explicit = true;
        std::set<std::string> visiting;
        std::string error;
        if (!apply_feature_requirements(*required, copy, f, visiting, &error)) {
            report(a, requirement, error);
            return false;
        }
        result[p] = std::move(copy);
        // Records the required feature alone; those that its package's own constraints switched on
        // with it get no record.
        if (implicit) implicit->push_back({p, f, a, requirement.feature});
        return true;
    }
};

} // namespace

std::map<std::string, ModSelection> ModPackageManager::effective_selections(
    std::vector<ModResolution::ImplicitFeature>* implicit, std::vector<ModResolution::Diagnostic>* diagnostics,
    std::vector<std::string>* errors) const {
    RequirementWalk walk{catalog, selections, implicit, diagnostics, errors, {}};
    // Each key acts at most once, so a pass that switches nothing on is the last.
    for (bool enabled_something = true; enabled_something;) {
        enabled_something = false;
        // Packages come in id order, so a chain may need several passes. If c requires a feature
        // of b, and that one a feature of a, pass 1 finds b idle and lets c switch it on, pass 2
        // lets b switch on a's, and pass 3 changes nothing.
        for (const auto& [a, versions] : catalog) {
            const ModPackage* requiring = find_selected(catalog, a, selection_in(walk.result, a));
            if (!requiring) continue;
            for (const ModFeatureRequirement& requirement : requiring->requirements)
                if (walk.handle(a, *requiring, requirement)) enabled_something = true;
        }
    }
    // A member of a local is not moved implicitly; without std::move the map would be copied.
    return std::move(walk.result);
}

bool ModPackageManager::feature_enabled(const std::string& package_id, const std::string& feature_id) const {
    const ModPackage* package = selected_package(package_id);
    return package && feature_on(*package, selection_in(selections, package_id), feature_id);
}

bool ModPackageManager::feature_implicitly_enabled(const std::string& package_id, const std::string& feature_id) const {
    // A feature that is on by the player's own choice or by default is not implicit, and this
    // answer saves the walk over the whole catalog.
    if (feature_enabled(package_id, feature_id)) return false;
    std::vector<ModResolution::ImplicitFeature> implicit;
    effective_selections(&implicit);
    for (const ModResolution::ImplicitFeature& record : implicit)
        if (record.package_id == package_id && record.feature_id == feature_id) return true;
    return false;
}

std::string ModPackageManager::feature_option_value(const std::string& package_id, const std::string& feature_id,
                                                    const std::string& option_id) const {
    const ModPackage* package = selected_package(package_id);
    if (!package) return {};
    return effective_option_value(*package, selection_in(selections, package_id), feature_id, option_id);
}

// Reads the selections held by `resolution`, so values set there while following requirements are
// seen; the overload above sees stored ones.
std::string ModPackageManager::feature_option_value(const ModResolution& resolution, const std::string& package_id,
                                                    const std::string& feature_id, const std::string& option_id) const {
    const ModPackage* package = selected_package(package_id);
    if (!package) return {};
    return effective_option_value(*package, selection_in(resolution.selections, package_id), feature_id, option_id);
}

} // namespace VAVAdadizV4
