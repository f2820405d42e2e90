// Media preparation: every preparer run records its outputs into a copy of the choices,
// which replaces them only when the whole call succeeded. Failures are thrown and caught
// once, so whatever a preparer or the progress callback throws ends the call the same way.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "config/toml_text.h"
#include "machine/core/launch_timing.h"
#include "mods/internal/feature_rules.h"
#include "mods/manifest_queries.h"
#include "mods/mod_package_manager.h"
#include "mods/seams/resolve_registries.h"

namespace VAVAdadizV4 {
namespace {

namespace fs = std::filesystem;
using Outputs = std::map<std::string, fs::path>;

[[noreturn]] void fail(std::string message) { throw std::runtime_error(std::move(message)); }

// Compares the game id alone, so a target's executable and disc hashes play no part here; a
// package with no targets is aimed at nothing.
bool aimed_at(const ModPackage& package, const std::string& game_id) {
    for (const ModTarget& target : package.targets)
        if (target.game_id == "*" || target.game_id == game_id) return true;
    return false;
}

bool applies(const ModPackage& package, const ModSelection& selection, const ModResource& resource) {
    return conditions_match(package, selection, resource.feature, resource.when);
}

} // namespace

bool ModPackageManager::prepare_resources(const std::string& game_id, const fs::path& disc_path,
                                          const fs::path& cache_dir, std::string* error, bool use_alternate,
                                          const ModPrepareProgress& progress) {
    try {
        // The effective choices decide what runs, so a feature switched on only by another
        // package's requirement is prepared too. The copy starts from the stored choices instead,
        // which keeps those implied switches out of what is committed at the end.
        const std::map<std::string, ModSelection> effective = effective_selections();
        std::map<std::string, ModSelection> staged = selections;
        // Stands in for a package without an entry: no version named and no feature set
        // explicitly, so the defaults decide. It is declared outside the loop because `selection`
        // may refer to it.
        const ModSelection untouched;

        for (const auto& [package_id, versions] : catalog) {
            const ModPackage* package = selected_package(package_id);
            if (!package || package->prepare.empty() || !aimed_at(*package, game_id)) continue;
            const auto found = effective.find(package_id);
            const ModSelection& selection = found == effective.end() ? untouched : found->second;
            for (const ModFeature& feature : package->features) {
                if (!feature_on(*package, selection, feature.id)) continue;

                // Looked up only once a feature is known to be on, so a package with everything
                // switched off does not need its preparer installed.
                const MediaPreparer* preparer = mod_registry_seams.find_media_preparer(package->prepare);
                if (!preparer) fail(package->name + ": media preparer is not installed");
                if (progress && !progress(-1.0f, "Preparing " + feature.name)) fail("Preparation canceled.");

                ModPrepareContext context{package, feature.id, disc_path, cache_dir, root.parent_path(), {}, progress};
                for (const ModResource& resource : package->resources) {
                    if (resource.feature != feature.id || !resource.input_only || !applies(*package, selection, resource))
                        continue;
                    // Resolved from the stored choices, not from `staged`: an output recorded
                    // earlier in this call is not yet visible as an input. An optional input
                    // without a path still gets an entry, holding an empty path.
                    fs::path path = feature_resource_path(package_id, feature.id, resource.id);
                    if (path.empty() && resource.required) fail(package->name + ": select " + resource.label);
                    context.inputs[resource.id] = std::move(path);
                }

                Outputs outputs;
                std::string reason;
                {
                    HostLaunchTimingScope scope(HOST_LAUNCH_MEDIA_PROVIDER, package_id.c_str(), feature.id.c_str());
                    // A preparer without an alternate has one way to prepare: its main function.
                    const MediaPreparerFunction& run =
                        use_alternate && preparer->alternate ? preparer->alternate : preparer->primary;
                    // An empty reason gets a generic text: a package named "Films" with preparer
                    // "movies" reports "Films: media preparer movies failed".
                    if (!run(context, outputs, reason))
                        fail(package->name + ": " +
                             (reason.empty() ? "media preparer " + package->prepare + " failed" : reason));
                    // Reached only when the preparer returned true; a failure throws out of the
                    // block first, leaving the scope unmarked.
                    scope.mark_ok();
                }

                for (const auto& [resource_id, path] : outputs) {
                    const ModResource* resource = find_resource(*package, feature.id, resource_id);
                    // An output must be declared by this feature, not be an input, carry a SHA-256
                    // and have its conditions met. One bad entry fails the whole call, even if the
                    // others are good.
                    if (!resource || resource->input_only || resource->sha256.empty() ||
                        !applies(*package, selection, *resource))
                        fail("preparer returned an undeclared or unverified output");
                    // Bound, it would be saved into state.toml, which then no longer reads.
                    if (find_invalid_utf8(path.native()) != std::string::npos)
                        fail("selected resource path is not valid UTF-8");
                    // The subscripts create missing entries. A new feature entry has
                    // enabled_explicit false, so binding a path does not turn the default into a
                    // player's choice.
                    staged[package_id].features[feature.id].resources[resource_id] = path;
                }
                // The loop above sees only what was returned, so required outputs that are absent
                // need this second pass. An omitted optional output keeps whatever binding the
                // copy already had.
                for (const ModResource& resource : package->resources) {
                    if (resource.feature == feature.id && !resource.input_only && resource.required &&
                        applies(*package, selection, resource) && !outputs.contains(resource.id))
                        fail(package->name + ": preparer omitted " + resource.label);
                }
            }
        }
        if (progress && !progress(-1.0f, "Verifying prepared content")) fail("Preparation canceled.");
        // The single point of commit: it follows the last cancel check, and nothing after it can
        // fail.
        selections = std::move(staged);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

bool ModPackageManager::needs_disc_digest(const std::string& game_id, const std::string& exe_sha256) const {
    const ModSelection untouched;
    for (const auto& [package_id, versions] : catalog) {
        const auto stored = selections.find(package_id);
        // Reads the stored choices, without following requirements between packages, unlike
        // prepare_resources.
        const ModSelection& selection = stored == selections.end() ? untouched : stored->second;
        const ModPackage* package = find_selected(catalog, package_id, selection);
        if (!package) continue;
        bool any_on = false;
        for (const ModFeature& feature : package->features) any_on = any_on || feature_on(*package, selection, feature.id);
        if (!any_on) continue;
        if (!package->derived_discs.empty()) return true;
        // Only targets matching both game and executable count. If one of them names a disc hash
        // and another leaves it empty, any disc is accepted and no digest is needed; if all of
        // them name a hash, the answer is true. With no match both flags stay false and the
        // package asks for nothing.
        bool exact = false, any_disc = false;
        for (const ModTarget& target : package->targets) {
            if ((target.game_id != "*" && target.game_id != game_id) ||
                (!target.exe_sha256.empty() && target.exe_sha256 != exe_sha256))
                continue;
            (target.disc_sha256.empty() ? any_disc : exact) = true;
        }
        if (exact && !any_disc) return true;
    }
    return false;
}

} // namespace VAVAdadizV4
