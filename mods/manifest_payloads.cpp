// Step 10 of reading a manifest, last part: disc overlays (whose payload files are read
// and hashed now, so a package damaged after installation fails to read), plugins,
// derived discs, and the closing check on host-only features.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <toml.hpp>

#include "machine/core/checksums.h"
#include "mods/internal/manifest_reading.h"
#include "mods/manifest_queries.h"
#include "mods/manifest_rules.h"
#include "mods/package_files.h"
#include "mods/plan_text.h"

namespace VAVAdadizV4 {

namespace {

// The result is compared as text with a hash that has passed is_lowercase_sha256, so the case of
// the hex digits matters. The 32 digest bytes become 64 characters.
std::string sha256_of(const std::vector<std::uint8_t>& bytes) {
    std::uint8_t digest[32];
    psx_sha256_compute(bytes.data(), bytes.size(), digest);
    return hex_bytes(std::vector<std::uint8_t>(digest, digest + 32));
}

// Fills resource, resource_offset and size for an overlay that takes its bytes from a resource
// instead of a file. overlay.feature has to be set already, because the lookup is limited to that
// feature, and package.resources has to be filled by the earlier part of step 10.
void read_overlay_resource(const toml::value& table, const ModPackage& package, ModOverlay& overlay) {
    require_format_version(package, ManifestConstruct::resource_overlays);
    overlay.resource = required_key<std::string>(table, "resource");
    const ModResource* resource = find_resource(package, overlay.feature, overlay.resource);
    // The null test comes first because the rest of the condition reads through the pointer. The
    // size must be positive since the slice below is measured against it.
    if (!resource || resource->input_only || resource->format != "file" || resource->size <= 0 ||
        !is_lowercase_sha256(resource->sha256))
        throw ManifestError("overlay requires a verified same-feature file resource");
    overlay.resource_offset = lenient_key<std::int64_t>(table, "resource_offset", 0);
    overlay.size = required_key<std::int64_t>(table, "size");
    // The end of the slice is tested by subtraction because resource_offset + size could overflow
    // for large manifest values; the earlier tests keep the difference from going negative. With a
    // resource of 4096 bytes and an offset of 4000, a size of 96 passes and 97 is refused.
    if (overlay.resource_offset < 0 || overlay.size < 1 || overlay.resource_offset > resource->size ||
        overlay.size > resource->size - overlay.resource_offset)
        throw ManifestError("overlay resource slice is out of bounds");
}

// The caller has checked that the key is present. Both ids are checked for form only: neither is
// looked up here, so the condition can name a package other than this one.
void read_when_feature(const toml::value& overlay_table, const ModPackage& package, ModOverlay& overlay) {
    require_format_version(package, ManifestConstruct::overlay_when_feature);
    const toml::value& table = toml::find(overlay_table, "when_feature");
    refuse_unknown_keys(table, {"package", "feature", "enabled"}, "overlay when_feature");
    overlay.has_when_feature = true;
    overlay.when_feature_package = required_key<std::string>(table, "package");
    overlay.when_feature_feature = required_key<std::string>(table, "feature");
    overlay.when_feature_enabled = required_key<bool>(table, "enabled");
    if (!valid_mod_id(overlay.when_feature_package) || !valid_mod_id(overlay.when_feature_feature))
        throw ManifestError("overlay when_feature references an invalid id");
}

// Returns a complete overlay or throws, so a half-read one never reaches package.overlays. The
// feature is read first because the resource and condition lookups depend on it; index is the
// entry's position in the array.
ModOverlay read_overlay(const toml::value& table, const ModPackage& package, std::int64_t index) {
    ModOverlay overlay;
    overlay.feature = required_key<std::string>(table, "feature");
    if (!has_feature(package, overlay.feature)) throw ManifestError("overlay references unknown feature");
    const auto target = required_key<std::string>(table, "target");
    if (target == "disc_raw")
        overlay.target = ModPatchTarget::disc_raw;
    else if (target == "disc_user")
        overlay.target = ModPatchTarget::disc_user;
    else
        throw ManifestError("overlay target must be disc_raw or disc_user");
    overlay.offset = required_key<std::int64_t>(table, "offset");
    if (overlay.offset < 0) throw ManifestError("overlay offset is negative");
    const bool from_resource = table.contains("resource");
    // Equality of the two booleans means that both keys are present or both are absent, and either
    // case is refused.
    if (from_resource == table.contains("file")) throw ManifestError("overlay requires exactly one file or resource");
    if (from_resource) {
        read_overlay_resource(table, package, overlay);
    } else {
        const auto file = required_key<std::string>(table, "file");
        // Has to come before the join: in std::filesystem an absolute right-hand path replaces
        // package.directory instead of extending it.
        if (!safe_archive_name(file)) throw ManifestError("overlay file path is unsafe");
        overlay.file = package.directory / file;
    }
    // For a file overlay this is compared with the payload's own hash below; for a resource slice
    // only its form is checked at this point.
    overlay.sha256 = required_key<std::string>(table, "sha256");
    overlay.expected_sha256 = strict_key<std::string>(table, "expected_sha256", "");
    // An empty expected_sha256 stands for a key that was not given, so it is excused before the
    // form test, which refuses empty text.
    if (!is_lowercase_sha256(overlay.sha256) ||
        (!overlay.expected_sha256.empty() && !is_lowercase_sha256(overlay.expected_sha256)))
        throw ManifestError("overlay hashes must be lowercase SHA-256");
    if (from_resource && overlay.expected_sha256.empty()) throw ManifestError("resource overlay requires expected_sha256");
    if (!from_resource) {
        // The bytes serve only for the checks in this block. Nothing of the payload but its size
        // is kept; the overlay holds the path.
        std::vector<std::uint8_t> payload;
        std::string error;
        if (!read_file(overlay.file, payload, &error)) throw ManifestError(error);
        // An empty file could still match the SHA-256 of no bytes, so it is refused on its own.
        // With the size < 1 test for resource slices, this keeps overlay.size at 1 or more on both
        // paths.
        if (payload.empty()) throw ManifestError("overlay payload is empty");
        if (sha256_of(payload) != overlay.sha256) throw ManifestError("overlay payload checksum failed");
        overlay.size = static_cast<std::int64_t>(payload.size());
    }
    // The default is the array position, so the third overlay gets 2. Values may coincide: a first
    // entry with order = 1 and a second without the key both end up with 1.
    overlay.order = lenient_key<std::int64_t>(table, "order", index);
    read_conditions(table, package.options, overlay.feature, overlay.when, "overlay");
    if (table.contains("when_feature")) read_when_feature(table, package, overlay);
    return overlay;
}

void read_overlays(const toml::value& root, ModPackage& package) {
    if (!root.contains("overlay")) return;
    if (!is_feature_style(root)) throw ManifestError("disc overlays require explicit [[feature]] ownership");
    std::int64_t index = 0;
    for (const toml::value& entry : required_key<toml::array>(root, "overlay"))
        package.overlays.push_back(read_overlay(table_entry(entry), package, index++));
    // An empty overlay array ends here and makes no demand on the targets.
    if (package.overlays.empty()) return;
    // read_targets accepts a target without a disc hash; the rule is tightened here once an
    // overlay exists. A missing hash is empty text and fails the test, so one such target refuses
    // the package.
    for (const ModTarget& target : package.targets)
        if (!is_lowercase_sha256(target.disc_sha256))
            throw ManifestError("feature disc overlays require an exact disc_sha256 on every [[target]]");
}

// The version gate stands before the loop, so even an empty plugin array needs the format_version
// that plugins require.
void read_plugins(const toml::value& root, ModPackage& package) {
    if (!root.contains("plugin")) return;
    if (!is_feature_style(root)) throw ManifestError("plugins require explicit [[feature]] ownership");
    require_format_version(package, ManifestConstruct::plugins);
    std::int64_t index = 0;
    for (const toml::value& entry : required_key<toml::array>(root, "plugin")) {
        const toml::value& table = table_entry(entry);
        ModPlugin plugin;
        plugin.feature = required_key<std::string>(table, "feature");
        if (!has_feature(package, plugin.feature)) throw ManifestError("plugin references unknown feature");
        plugin.id = required_key<std::string>(table, "id");
        if (!valid_mod_id(plugin.id)) throw ManifestError("invalid plugin id");
        // index++ is evaluated whether or not the key is present, so the default stays the array
        // position even after entries with an explicit order.
        plugin.order = lenient_key<std::int64_t>(table, "order", index++);
        // Without the key, netplay is empty, passes the list below and leaves all four flags
        // false.
        const auto netplay = lenient_key<std::string>(table, "netplay", "");
        if (netplay != "" && netplay != "local_view" && netplay != "input" && netplay != "host_output" &&
            netplay != "host_only")
            throw ManifestError("plugin netplay must be \"local_view\", \"input\", \"host_output\" or \"host_only\"");
        // Plugins as such need format_version 5 but this value needs 11, so a version 7 manifest
        // may say "input" and not "host_only".
        if (netplay == "host_only") require_format_version(package, ManifestConstruct::host_only_plugins);
        plugin.netplay_local_view = netplay == "local_view";
        plugin.netplay_input = netplay == "input";
        plugin.netplay_host_output = netplay == "host_output";
        plugin.netplay_host_only = netplay == "host_only";
        read_conditions(table, package.options, plugin.feature, plugin.when, "plugin");
        package.plugins.push_back(std::move(plugin));
    }
}

// The largest disc image the drive can address: its minute:second:frame positions end at
// 99:59:74, 450,000 raw sectors of 2,352 bytes.
constexpr std::int64_t kLargestDiscImageBytes = std::int64_t(100) * 60 * 75 * 2352;

// The patch is only looked for on disk. Its contents are not read here, so patch_sha256 and
// output_sha256 are checked for form alone.
void read_derived_discs(const toml::value& root, ModPackage& package) {
    if (!root.contains("derived_disc")) return;
    if (is_feature_style(root))
        throw ManifestError("derived_disc is a legacy conversion artifact and may not be used by feature-style packages");
    for (const toml::value& entry : required_key<toml::array>(root, "derived_disc")) {
        const toml::value& table = table_entry(entry);
        ModDerivedDisc disc;
        disc.kind = lenient_key<std::string>(table, "kind", "vcdiff");
        const auto patch = required_key<std::string>(table, "patch");
        disc.patch_sha256 = required_key<std::string>(table, "patch_sha256");
        disc.output_size = required_key<std::int64_t>(table, "output_size");
        disc.output_sha256 = required_key<std::string>(table, "output_sha256");
        if (disc.kind != "vcdiff") throw ManifestError("derived_disc kind must be vcdiff");
        if (!safe_archive_name(patch)) throw ManifestError("derived_disc patch path is unsafe");
        if (!is_lowercase_sha256(disc.patch_sha256) || !is_lowercase_sha256(disc.output_sha256))
            throw ManifestError("derived_disc hashes must be lowercase SHA-256");
        // With the limit below, the accepted range is 1 to 1,058,400,000 bytes (450,000 sectors
        // times 2,352).
        if (disc.output_size < 1) throw ManifestError("derived_disc output_size must be positive");
        // Refused before any decode: a patch may not fill the disk for hours towards a size no
        // disc has.
        if (disc.output_size > kLargestDiscImageBytes)
            throw ManifestError(fmt::format("derived_disc output_size {} is larger than any CD image ({} bytes at most)",
                                            disc.output_size, kLargestDiscImageBytes));
        read_conditions(table, package.options, "legacy", disc.when, "derived_disc");
        if (!disc.when.empty()) {
            // Repeats just the first pair of the conditions; the full set stays in when. The
            // emptiness test is needed because begin() of an empty container must not be
            // dereferenced.
            disc.when_option = disc.when.begin()->first;
            disc.when_value = disc.when.begin()->second;
        }
        disc.patch = package.directory / patch;
        std::error_code ec;
        // The error_code form returns false on a file system error instead of throwing, so that
        // case ends in the same ManifestError as a missing patch.
        if (!std::filesystem::is_regular_file(disc.patch, ec)) // follows a link
            throw ManifestError("derived_disc patch asset is missing: " + patch);
        package.derived_discs.push_back(std::move(disc));
    }
}

template <class Entry>
bool any_names(const std::vector<Entry>& entries, const std::string& feature) {
    for (const Entry& entry : entries)
        if (entry.feature == feature) return true;
    return false;
}

// A host-only feature runs on the netplay host alone, so it must change nothing that the
// peers' games or plans would need to agree on.
void check_host_only_features(ModPackage& package) {
    for (ModFeature& feature : package.features) {
        // Both flags are gathered over all plugins before judging, so plugin order does not
        // matter. A feature with one "host_only" and one "input" plugin sets both and is refused
        // below.
        bool host_only = false, other_plugin = false;
        for (const ModPlugin& plugin : package.plugins) {
            if (plugin.feature != feature.id) continue;
            (plugin.netplay_host_only ? host_only : other_plugin) = true;
        }
        if (!host_only) continue;
        if (other_plugin || any_names(package.patches, feature.id) || any_names(package.overlays, feature.id) ||
            any_names(package.resources, feature.id) || any_names(package.requirements, feature.id))
            throw ManifestError("feature " + feature.id +
                                ": a netplay = \"host_only\" plugin's feature may contribute nothing but host_only plugins");
        feature.host_only = true;
    }
}

} // namespace

// The host-only check has to stay last: it looks through the plugins and overlays read here and
// the resources, requirements and patches read by earlier parts, and would miss entries added
// after it.
void read_overlays_plugins_derived_discs(const toml::value& root, ModPackage& package) {
    read_overlays(root, package);
    read_plugins(root, package);
    read_derived_discs(root, package);
    check_host_only_features(package);
}

} // namespace VAVAdadizV4
