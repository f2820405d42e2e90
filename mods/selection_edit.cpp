// The player's edits of the choices. Feature switches and values are tried on a working
// copy of the package's selection, which replaces the live one only when every
// requirement and constraint still holds.
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "config/toml_text.h"
#include "mods/internal/feature_rules.h"
#include "mods/manifest_queries.h"
#include "mods/mod_package_manager.h"

namespace VAVAdadizV4 {

namespace fs = std::filesystem;

namespace {

// Yields false whatever the message, so an editor can report and leave in one return statement. A
// null error drops the text; success leaves error as the caller passed it.
bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// A declared feature the player can switch: the implied one is not.
const ModFeature* player_feature(const ModPackage* package, const std::string& feature_id) {
    // A null package is accepted, so selected_package's answer can be passed straight in. A
    // non-null result therefore also proves the package exists, which the callers rely on before
    // they dereference it.
    if (!package) return nullptr;
    const ModFeature* feature = find_feature(*package, feature_id);
    return feature && !feature->legacy ? feature : nullptr;
}

// Any other format means a regular file. package_default applies the same two names to a package's
// own default, so both tests must change together.
bool expects_directory(const ModResource& resource) {
    return resource.format == "folder" || resource.format == "directory";
}

} // namespace

// Changes memory only, like the other edits here; the choice reaches state.toml when save_state
// runs. The package-level switch is kept for legacy versions alone, the only ones for which
// state_text writes it.
bool ModPackageManager::set_enabled(const std::string& package_id, bool enabled, std::string* error) {
    if (!catalog.contains(package_id)) return fail(error, "package is not installed");
    const ModPackage* package = selected_package(package_id);
    // The id can be in the catalog and still give null: a selection naming 1.2.0 finds nothing
    // when only 1.3.0 is installed.
    if (!package) return fail(error, "package/version is not installed");
    if (!is_legacy_version(*package)) return fail(error, "feature-style packages must be enabled per feature");
    selections[package_id].enabled = enabled;
    return true;
}

// Only the version changes. Features, values and resources chosen under the earlier version stay
// in the selection and are not checked here against the new one.
bool ModPackageManager::select_version(const std::string& package_id, const std::string& version, std::string* error) {
    const auto versions = catalog.find(package_id);
    if (versions == catalog.end() || !versions->second.contains(version))
        return fail(error, "package version is not installed");
    selections[package_id].version = version;
    return true;
}

bool ModPackageManager::set_option(const std::string& package_id, const std::string& option_id,
                                   const std::string& value, std::string* error) {
    const ModPackage* package = selected_package(package_id);
    if (!package) return fail(error, "package/version is not installed");
    if (!is_legacy_version(*package)) return fail(error, "feature-style package options must name a feature");
    // The options of a legacy version's implied feature are looked up under the feature id
    // "legacy", while the chosen value goes into the package-level values.
    const ModOption* option = find_option(*package, "legacy", option_id);
    if (!option) return fail(error, "unknown package option");
    if (!valid_option_value(*option, value)) return fail(error, "invalid option value");
    selections[package_id].values[option_id] = value;
    return true;
}

namespace {

// The package's constraints on the edited copy, in the editors' message form.
bool constraints_hold(const std::string& package_id, const ModPackage& package, const ModSelection& copy,
                      const std::string& feature_id, std::string* error) {
    // When the check names no feature, the edited one stands in: editing hud in pack gives
    // "pack/hud: " and the reason.
    std::string failing;
    std::string reason;
    if (package_constraints_satisfied(package, copy, &failing, &reason)) return true;
    return fail(error, package_id + "/" + (failing.empty() ? feature_id : failing) + ": " + reason);
}

} // namespace

bool ModPackageManager::set_feature_enabled(const std::string& package_id, const std::string& feature_id, bool enabled,
                                            std::string* error) {
    const ModPackage* package = selected_package(package_id);
    if (!player_feature(package, feature_id)) return fail(error, "unknown package feature");
    // Adds an empty selection on the first edit. The reference stays good until the final move,
    // since std::map does not relocate its elements.
    ModSelection& live = selections[package_id];
    ModSelection copy = live;
    if (enabled) {
        std::set<std::string> visiting;
        // Works on the copy, so a refusal part way through leaves the live selection as it was.
        if (!apply_feature_requirements(*package, copy, feature_id, visiting, error)) return false;
    }
    ModFeatureSelection& entry = copy.features[feature_id];
    entry.enabled = enabled;
    // Without this mark state_text writes the declared default instead of the switch: a feature
    // that is on by default and switched off here would be saved as enabled = true.
    entry.enabled_explicit = true;
    // Must follow the assignment above, so that features requiring this one are judged with it
    // already off.
    if (!enabled) cascade_unsatisfied_feature_requirements(*package, copy);
    // Comes last because it has to judge the final state, including whatever the requirements or
    // the cascade changed.
    if (!constraints_hold(package_id, *package, copy, feature_id, error)) return false;
    live = std::move(copy);
    return true;
}

bool ModPackageManager::set_feature_option(const std::string& package_id, const std::string& feature_id,
                                           const std::string& option_id, const std::string& value, std::string* error) {
    const ModPackage* package = selected_package(package_id);
    // The conditional keeps a null package from being dereferenced; a missing package, feature or
    // option all end in the same message.
    const ModOption* option =
        player_feature(package, feature_id) ? find_option(*package, feature_id, option_id) : nullptr;
    if (!option) return fail(error, "unknown feature option");
    if (!valid_option_value(*option, value)) return fail(error, "invalid feature option value");
    ModSelection& live = selections[package_id];
    ModSelection copy = live;
    // May create the feature's entry but leaves enabled_explicit alone; while that is false, the
    // declared default is still what gets saved as its switch.
    copy.features[feature_id].values[option_id] = value;
    // A requires_feature constraint can ask for a value, so a new value can switch features off.
    cascade_unsatisfied_feature_requirements(*package, copy);
    if (!constraints_hold(package_id, *package, copy, feature_id, error)) return false;
    live = std::move(copy);
    return true;
}

bool ModPackageManager::set_feature_resource_path(const std::string& package_id, const std::string& feature_id,
                                                  const std::string& resource_id, const fs::path& path,
                                                  std::string* error) {
    const ModPackage* package = selected_package(package_id);
    const ModResource* resource =
        player_feature(package, feature_id) ? find_resource(*package, feature_id, resource_id) : nullptr;
    if (!resource) return fail(error, "unknown feature resource");
    // An empty path cannot serve as "unbound": effective_resource_path skips an empty binding, but
    // feature_resource_path would return an empty shared one as final.
    if (path.empty()) return fail(error, "resource path is empty");
    // state.toml holds UTF-8 text only: such a path would make the next save unreadable
    // and the start after it lose every choice.
    if (find_invalid_utf8(path.native()) != std::string::npos)
        return fail(error, "selected resource path is not valid UTF-8");
    const bool want_directory = expects_directory(*resource);
    std::error_code ec;
    // Links are followed, so a link to a file or folder of the right kind is accepted. The kind is
    // tested only now; feature_resource_path later returns the binding without looking at the
    // disk.
    const fs::file_type type = fs::status(path, ec).type();
    const bool fits = !ec && (want_directory ? type == fs::file_type::directory : type == fs::file_type::regular);
    if (!fits)
        return fail(error, want_directory ? "selected resource path is not a directory"
                                          : "selected resource path is not a file");
    // A shared source has one binding for every resource that names it, in all packages, and
    // feature_resource_path consults it first. Other resources are bound for this feature alone.
    if (!resource->shared_source.empty())
        sources[resource->shared_source] = path;
    else
        selections[package_id].features[feature_id].resources[resource_id] = path;
    return true;
}

bool ModPackageManager::set_generated_feature_resource_default(const std::string& package_id,
                                                               const std::string& feature_id,
                                                               const std::string& resource_id, const fs::path& relative,
                                                               std::string* error) {
    const ModPackage* package = selected_package(package_id);
    const ModResource* resource = package ? find_resource(*package, feature_id, resource_id) : nullptr;
    // Rooted paths are refused because root / "/x" is just "/x", which would drop the mods root.
    if (!resource || !resource->shared_source.empty() || relative.empty() || relative.has_root_name() ||
        relative.has_root_directory())
        return fail(error, "invalid generated resource default");
    // Compares names only, so the file need not exist yet. "a/../b" fails on its middle element
    // and "a/" on the empty element that a trailing slash leaves.
    for (const fs::path& element : relative)
        if (element.empty() || element == "." || element == "..")
            return fail(error, "generated resource default must stay relative to mods root");
    std::error_code ec;
    // Fixed against the working directory of this moment: root "mods" under /srv with "gen/a.bin"
    // becomes /srv/mods/gen/a.bin, and a later change of directory does not move it.
    fs::path absolute = fs::absolute(root / relative, ec);
    if (ec) return fail(error, ec.message());
    // Replaces an earlier default for the same three ids. state_text does not write this table and
    // load_state does not clear it.
    generated_resource_defaults[{package_id, feature_id, resource_id}] = std::move(absolute);
    return true;
}

fs::path ModPackageManager::generated_resource_default(const std::string& package_id, const std::string& feature_id,
                                                       const std::string& resource_id) const {
    // An empty path means none was set; in feature_resource_path's search for a shared source it
    // lets the next candidate be tried.
    const auto found = generated_resource_defaults.find({package_id, feature_id, resource_id});
    return found == generated_resource_defaults.end() ? fs::path() : found->second;
}

} // namespace VAVAdadizV4
