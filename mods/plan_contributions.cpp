// What one package adds to the plan besides its writes: the derived disc of a legacy
// package, disc overlays from package files or verified resources, its plugins and its
// resources, each checked as it is taken.
#include <string>
#include <vector>

#include "machine/core/checksums.h"
#include "mods/internal/feature_rules.h"
#include "mods/internal/resolve_steps.h"
#include "mods/manifest_queries.h"
#include "mods/package_files.h"
#include "mods/plan_text.h"
#include "mods/seams/resolve_registries.h"

namespace VAVAdadizV4 {

namespace {

// Hashes the bytes about to enter the plan, so the result can be compared directly with the hex
// digest a manifest stores.
std::string payload_sha256(const std::vector<std::uint8_t>& payload) {
    std::uint8_t digest[32];
    psx_sha256_compute(payload.data(), payload.size(), digest);
    return psx::sha256_hex(digest);
}

// Both gates have to pass, and the conditions are looked at only once the feature is known to be
// on.
bool applies(const ModPackage& package, const ModSelection& selection, const std::string& feature,
             const ModConditions& when) {
    return feature_on(package, selection, feature) && conditions_match(package, selection, feature, when);
}

std::string owner(const ModPackage& package, const std::string& feature) { return package.id + "/" + feature; }

} // namespace

// The empty selection is a function static, so the returned reference stays valid after the call.
// When an entry is found the reference points into `selections`, so that map must outlive its use
// and keep the entry.
const ModSelection& selection_or_empty(const std::map<std::string, ModSelection>& selections,
                                       const std::string& package_id) {
    static const ModSelection empty;
    const auto found = selections.find(package_id);
    return found == selections.end() ? empty : found->second;
}

// Only the first feature is inspected to tell whether the package is legacy, and the package-level
// `enabled` flag decides instead of a feature state. The patch file is not opened here: its path,
// digests and output size are just recorded.
void PackageContributions::derived_discs(ModResolution& plan) const {
    if (package.features.empty() || !package.features.front().legacy || !selection.enabled) return;
    for (const ModDerivedDisc& disc : package.derived_discs) {
        if (!conditions_match(package, selection, "legacy", disc.when)) continue;
        plan.derived_discs.push_back({disc.kind, disc.patch.string(), disc.patch_sha256,
                                      static_cast<std::uint64_t>(disc.output_size), disc.output_sha256, package.id});
    }
}

// Selection comes first and loading second. An overlay that takes no part is therefore never read
// and cannot add an error, and failures are reported in plan order.
void PackageContributions::overlays(ModResolution& plan) const {
    // A package without prepare steps keeps its resource overlays even in a preview; overlays
    // backed by a package file are kept in both cases.
    const bool skip_resources = skip_prepared_media && !package.prepare.empty();
    std::vector<const ModOverlay*> taking_part;
    for (const ModOverlay& overlay : package.overlays) {
        if (skip_resources && !overlay.resource.empty()) continue;
        if (!applies(package, selection, overlay.feature, overlay.when)) continue;
        // A package that is not active counts as having the feature off. An overlay that wants the
        // other feature disabled is thus taken when that package is absent, while one that wants
        // it enabled is skipped.
        if (overlay.has_when_feature) {
            const auto other = active.find(overlay.when_feature_package);
            const bool on = other != active.end() &&
                            feature_on(*other->second, selection_or_empty(selections, other->first),
                                       overlay.when_feature_feature);
            if (on != overlay.when_feature_enabled) continue;
        }
        taking_part.push_back(&overlay);
    }
    sort_by_plan_order(taking_part);
    for (const ModOverlay* overlay : taking_part) {
        std::vector<std::uint8_t> payload;
        std::string error;
        bool read = false;
        if (!overlay->resource.empty()) {
            const ModResource* resource = find_resource(package, overlay->feature, overlay->resource);
            ModMediaBytes bytes;
            // The order of these tests matters. Negative values are refused before the casts, and
            // the offset is compared with the size before the subtraction, which could otherwise
            // wrap. With 100 bytes and offset 90, size 10 passes because 100 - 90 >= 10, and size
            // 11 fails; offset 101 is refused before 100 - 101 is computed.
            if (resource && loader.load(*resource, bytes, error) && overlay->resource_offset >= 0 &&
                overlay->size >= 0 && static_cast<std::uint64_t>(overlay->resource_offset) <= bytes->size() &&
                bytes->size() - static_cast<std::uint64_t>(overlay->resource_offset) >=
                    static_cast<std::uint64_t>(overlay->size)) {
                const auto first = bytes->begin() + overlay->resource_offset;
                payload.assign(first, first + overlay->size);
                read = true;
            } else if (error.empty()) {
                // A message from the loader takes precedence. This text covers an unknown resource
                // id, a range outside the bytes and a load that failed without a message.
                error = "overlay resource is unavailable or out of bounds";
            }
        } else {
            read = read_file(overlay->file, payload, &error);
        }
        if (!read) {
            // A failure drops this overlay only and the loop goes on, so a single run can report
            // several broken overlays.
            plan.errors.push_back(owner(package, overlay->feature) + ": " + error);
            continue;
        }
        // The file may have been rewritten since the manifest was read.
        if (payload.size() != static_cast<std::uint64_t>(overlay->size) ||
            payload_sha256(payload) != overlay->sha256) {
            // For a resource overlay the digest covers the slice taken from it, not the whole
            // resource.
            plan.errors.push_back(owner(package, overlay->feature) + ": overlay payload changed after installation");
            continue;
        }
        // `expected_sha256` is passed on without being compared here; the bytes are moved, so
        // `payload` must not be read afterwards.
        plan.overlays.push_back({overlay->target, static_cast<std::uint64_t>(overlay->offset), std::move(payload),
                                 overlay->sha256, overlay->expected_sha256, package.id, overlay->feature});
    }
}

void PackageContributions::plugins(ModResolution& plan) const {
    std::vector<const ModPlugin*> taking_part;
    for (const ModPlugin& plugin : package.plugins)
        if (applies(package, selection, plugin.feature, plugin.when)) taking_part.push_back(&plugin);
    sort_by_plan_order(taking_part);
    for (const ModPlugin* plugin : taking_part) {
        // Registration is looked up by id alone, and only for plugins that take part, so an
        // unregistered plugin of a disabled feature does not fail the plan.
        if (!mod_registry_seams.plugin_registered(plugin->id)) {
            plan.errors.push_back(owner(package, plugin->feature) + ": trusted plugin is unavailable: " + plugin->id);
            continue;
        }
        plan.plugins.push_back({plugin->id, package.id, plugin->feature, plugin->netplay_local_view,
                                plugin->netplay_input, plugin->netplay_host_output, plugin->netplay_host_only});
    }
}

void PackageContributions::resources(ModResolution& plan) const {
    // Prepared media may not exist yet when only a preview is asked for.
    if (skip_prepared_media && !package.prepare.empty()) return;
    for (const ModResource& resource : package.resources) {
        // Unlike overlays and plugins, resources are not sorted: they enter the plan in manifest
        // order, which the fingerprint text then follows.
        if (resource.input_only || !applies(package, selection, resource.feature, resource.when)) continue;
        const std::filesystem::path path = effective_resource_path(
            package, selection, resource.feature, resource.id,
            manager.generated_resource_default(package.id, resource.feature, resource.id));
        // An empty path means nothing was chosen and no default applies. That is an error for a
        // required resource, and an optional one is left out silently.
        if (path.empty()) {
            if (resource.required)
                plan.errors.push_back(owner(package, resource.feature) +
                                      ": required resource not selected: " + resource.id);
            continue;
        }
        // `data` starts null and stays null for a resource without a digest. canonical_plan_text
        // tests exactly this: it writes the path when there is no data, and the format, size and
        // digest when there is.
        ModResolution::Resource entry{package.id, resource.feature, resource.id, path.string(), resource.format,
                                      resource.sha256, nullptr};
        if (!resource.sha256.empty()) {
            std::string error;
            // This is the loader that overlays() used for the same package, and a failure here
            // keeps the resource out of the plan.
            if (!loader.load(resource, entry.data, error)) {
                plan.errors.push_back(owner(package, resource.feature) + ": " + resource.id + ": " + error);
                continue;
            }
        }
        plan.resources.push_back(std::move(entry));
    }
}

} // namespace VAVAdadizV4
