// Step 10 of reading a manifest, first part: features, options and resources, with the
// conditions that entries carry and the lookups that later parts share.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <toml.hpp>

#include "mods/internal/manifest_reading.h"
#include "mods/manifest_queries.h"
#include "mods/manifest_rules.h"
#include "mods/package_files.h"
#include "mods/plan_text.h"

namespace VAVAdadizV4 {

namespace {

// Inclusive ceiling on the declared size of verified media, 512 MiB. The psx-mode2 format is
// measured against the larger limit below instead.
constexpr std::int64_t kVerifiedMediaMaxBytes = 536'870'912;
constexpr std::int64_t kMode2DiscMaxBytes = 1'051'200'000;

// (value - min) taken in unsigned arithmetic: it cannot overflow for min <= value.
bool on_step(std::int64_t value, std::int64_t min, std::int64_t step) {
    // A step of zero would make the modulo below undefined, and a negative one would turn into a
    // huge unsigned divisor, so both count as off step.
    if (step < 1) return false;
    // With min -10, value 5 and step 5 the distance is 15, and 15 % 5 is 0, so the value is on
    // step. Counting starts at min, not at zero: min 1 and step 3 select 1, 4, 7 and so on.
    const std::uint64_t distance = static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(min);
    return distance % static_cast<std::uint64_t>(step) == 0;
}

// Formats for which read_verified_media demands a size and a sha256 even when the entry gives
// neither.
bool is_verified_format(const std::string& format) {
    return format == "n64-rom" || format == "psx-disc" || format == "psx-mode2";
}

// Both folder and directory are accepted and stored as written, so code that tests for a folder
// has to compare against both spellings.
bool is_resource_format(const std::string& format) {
    return format == "file" || format == "folder" || format == "directory" || is_verified_format(format);
}

// Gives a package that is not in feature style one feature to own its options, resources and
// patches. The id must stay equal to the "legacy" that owning_feature and read_patch use, or
// has_feature would refuse those entries. The package's own name, author, description and channel
// have to be filled in before this copy is taken.
ModFeature implied_feature(const ModPackage& package) {
    ModFeature feature;
    feature.id = "legacy";
    feature.name = package.name;
    feature.author = package.author;
    feature.description = package.description;
    feature.channel = package.channel;
    feature.legacy = true;
    return feature;
}

void read_features(const toml::value& root, ModPackage& package) {
    if (!is_feature_style(root)) {
        package.features.push_back(implied_feature(package));
        return;
    }
    for (const toml::value& entry : required_key<toml::array>(root, "feature")) {
        const toml::value& table = table_entry(entry);
        ModFeature feature;
        feature.id = required_key<std::string>(table, "id");
        feature.name = required_key<std::string>(table, "name");
        feature.author = strict_key<std::string>(table, "author", "");
        feature.description = strict_key<std::string>(table, "description", "");
        feature.group = strict_key<std::string>(table, "group", "General");
        feature.default_enabled = lenient_key<bool>(table, "default_enabled", false);
        feature.hidden = lenient_key<bool>(table, "hidden", false);
        feature.quick = lenient_key<bool>(table, "quick", false);
        // The version check sits inside the contains test, so a package that does not use the key
        // is not held to its version requirement.
        if (table.contains("vsync")) {
            require_format_version(package, ManifestConstruct::feature_vsync);
            if (required_key<std::string>(table, "vsync") != "off") throw ManifestError("feature vsync must be \"off\"");
            feature.vsync_off = true;
        }
        // The package's channel is the default; a channel key on the feature replaces it below.
        feature.channel = package.channel;
        if (table.contains("channel")) {
            require_format_version(package, ManifestConstruct::feature_channel);
            if (!mod_channel_from_name(required_key<std::string>(table, "channel"), feature.channel))
                throw ManifestError("channel must be stable, experimental or developer");
        }
        // has_feature sees the features pushed so far, so of two entries with the same id the
        // second one fails.
        if (!valid_mod_id(feature.id) || has_feature(package, feature.id))
            throw ManifestError("invalid or duplicate feature id");
        if (feature.name.empty()) throw ManifestError("feature name is empty");
        package.features.push_back(std::move(feature));
    }
    // An array that is present but empty gets through the loop without an error. Stopping it here
    // means a package leaves this function with at least one feature.
    if (package.features.empty()) throw ManifestError("package has no [[feature]] entries");
}

// Returns the id as written, without checking that such a feature exists; callers test that with
// has_feature.
std::string owning_feature(const toml::value& root, const toml::value& entry) {
    return is_feature_style(root) ? required_key<std::string>(entry, "feature") : std::string("legacy");
}

// Fills in the type, the default and the bounds or choices. The default is kept as text for all
// three types, so that one field serves them all.
void read_option_by_type(const toml::value& table, const std::string& type, ModOption& option) {
    if (type == "integer") {
        option.type = ModOptionType::integer;
        option.min = required_key<std::int64_t>(table, "min");
        option.max = required_key<std::int64_t>(table, "max");
        option.step = lenient_key<std::int64_t>(table, "step", 1);
        const auto value = required_key<std::int64_t>(table, "default");
        // The order matters: on_step needs min <= value, which the earlier terms have established
        // by the time it runs. With min 0, max 10 and step 4, a default of 8 passes, while 10 is
        // in range but off step and is refused.
        if (option.min > option.max || option.step < 1 || value < option.min || value > option.max ||
            !on_step(value, option.min, option.step))
            throw ManifestError("invalid integer bounds/default");
        option.default_value = std::to_string(value);
    } else if (type == "choice") {
        option.type = ModOptionType::choice;
        option.default_value = required_key<std::string>(table, "default");
        for (const toml::value& entry : required_key<toml::array>(table, "choice")) {
            const toml::value& choice = table_entry(entry);
            option.choices.push_back({required_key<std::string>(choice, "value"), required_key<std::string>(choice, "label")});
        }
        // Works because the type and the choices are already set: valid_option_value switches on
        // the one and searches the other. An empty choice list therefore fails here too.
        if (!valid_option_value(option, option.default_value)) throw ManifestError("choice default is not declared");
    } else if (type == "boolean") {
        option.type = ModOptionType::boolean;
        option.default_value = lenient_key<std::string>(table, "default", "false");
        if (option.default_value != "true" && option.default_value != "false")
            throw ManifestError("boolean default must be true or false");
    } else {
        throw ManifestError("unknown option type");
    }
}

void read_options(const toml::value& root, ModPackage& package) {
    for (const toml::value& entry : entries_of(root, "option")) {
        const toml::value& table = table_entry(entry);
        ModOption option;
        option.feature = owning_feature(root, table);
        option.id = required_key<std::string>(table, "id");
        option.label = required_key<std::string>(table, "label");
        option.description = strict_key<std::string>(table, "description", "");
        option.group = strict_key<std::string>(table, "group", "General");
        option.disabled_by = strict_key<std::string>(table, "disabled_by", "");
        const auto type = required_key<std::string>(table, "type");
        if (!has_feature(package, option.feature)) throw ManifestError("option references unknown feature");
        // Ids are unique within a feature, not across the package, so two features may each have
        // an option with the same id.
        if (!valid_mod_id(option.id) || find_option(package, option.feature, option.id))
            throw ManifestError("invalid or duplicate option id");
        read_option_by_type(table, type, option);
        package.options.push_back(std::move(option));
    }
    // A second pass, run once all options are stored, lets disabled_by name an option that is
    // declared further down in the manifest.
    for (const ModOption& option : package.options) {
        if (option.disabled_by.empty()) continue;
        // Without this test a boolean option naming itself would pass the lookup below.
        if (option.disabled_by == option.id) throw ManifestError("option disabled_by references itself");
        const ModOption* switch_option = find_option(package, option.feature, option.disabled_by);
        if (!switch_option || switch_option->type != ModOptionType::boolean)
            throw ManifestError("option disabled_by must name a boolean option in the same feature");
    }
}

// Either key alone, or a verified format, makes the entry verified media, and then both size and
// sha256 are read as required. Needs resource.format to be set already.
void read_verified_media(const toml::value& table, const ModPackage& package, ModResource& resource) {
    if (!table.contains("size") && !table.contains("sha256") && !is_verified_format(resource.format)) return;
    require_format_version(package, ManifestConstruct::verified_media);
    resource.size = required_key<std::int64_t>(table, "size");
    resource.sha256 = required_key<std::string>(table, "sha256");
    const std::int64_t largest = resource.format == "psx-mode2" ? kMode2DiscMaxBytes : kVerifiedMediaMaxBytes;
    // A plain file may carry a size and hash as well, but a folder or directory with them is
    // refused.
    const bool format_ok = resource.format == "file" || is_verified_format(resource.format);
    if (resource.size < 1 || resource.size > largest || !is_lowercase_sha256(resource.sha256) || !format_ok)
        throw ManifestError("invalid verified media identity or format");
}

void read_resources(const toml::value& root, ModPackage& package) {
    if (!root.contains("resource")) return;
    require_format_version(package, ManifestConstruct::resources);
    for (const toml::value& entry : required_key<toml::array>(root, "resource")) {
        const toml::value& table = table_entry(entry);
        ModResource resource;
        resource.feature = owning_feature(root, table);
        resource.id = required_key<std::string>(table, "id");
        resource.label = required_key<std::string>(table, "label");
        resource.description = lenient_key<std::string>(table, "description", "");
        resource.file_patterns = lenient_key<std::string>(table, "file_patterns", "");
        resource.file_description = lenient_key<std::string>(table, "file_description", "");
        resource.texture_game_id = lenient_key<std::string>(table, "texture_game_id", "");
        resource.format = lenient_key<std::string>(table, "format", "file");
        resource.required = lenient_key<bool>(table, "required", false);
        // Looks the conditions up in package.options, so the options must have been read before
        // the resources. A resource with conditions and an unknown feature fails here as an
        // unknown option, before the feature check below is reached.
        read_conditions(table, package.options, resource.feature, resource.when, "resource");
        // Tested on the merged result, so the when table and the when_option/when_value pair are
        // held to the same version requirement.
        if (!resource.when.empty()) require_format_version(package, ManifestConstruct::conditional_resources);
        read_verified_media(table, package, resource);

        resource.shared_source = lenient_key<std::string>(table, "shared_source", "");
        resource.input_only = lenient_key<bool>(table, "input_only", false);
        resource.hidden = lenient_key<bool>(table, "hidden", false);
        resource.default_path = lenient_key<std::string>(table, "default", "");
        if (!resource.default_path.empty()) {
            // A default path is for plain files and folders that belong to the package: verified
            // formats, input_only resources and shared sources may not have one.
            const bool plain_format =
                resource.format == "file" || resource.format == "folder" || resource.format == "directory";
            if (!safe_archive_name(resource.default_path) || resource.input_only || !resource.shared_source.empty() ||
                !plain_format)
                throw ManifestError("resource default must be a safe package-relative file or folder");
        }
        if (resource.input_only || resource.hidden || !resource.shared_source.empty())
            require_format_version(package, ManifestConstruct::source_bindings);
        // A shared_source without input_only is refused, so later code may take the one to imply
        // the other.
        if (!resource.shared_source.empty() && (!resource.input_only || !valid_mod_id(resource.shared_source)))
            throw ManifestError("shared_source requires an input resource and valid id");
        // package.prepare has to be filled in before this function runs, otherwise an input_only
        // resource is refused even in a package that has a preparer.
        if (resource.input_only && package.prepare.empty()) throw ManifestError("source inputs require a trusted preparer");

        if (!has_feature(package, resource.feature)) throw ManifestError("resource references unknown feature");
        if (!valid_mod_id(resource.id) || find_resource(package, resource.feature, resource.id))
            throw ManifestError("invalid or duplicate resource id");
        if (resource.label.empty()) throw ManifestError("resource label is empty");
        if (!is_resource_format(resource.format)) throw ManifestError("unsupported resource format");
        package.resources.push_back(std::move(resource));
    }
}

// Takes the bare vector so that read_conditions can use it without a package. The pointer leads
// into that vector and goes stale when the vector reallocates.
const ModOption* find_in(const std::vector<ModOption>& options, const std::string& feature, const std::string& id) {
    for (const ModOption& option : options)
        if (option.feature == feature && option.id == id) return &option;
    return nullptr;
}

} // namespace

const toml::array& entries_of(const toml::value& root, const std::string& key) {
    // Static, so the reference returned for a missing key stays valid and callers can loop over it
    // without a special case.
    static const toml::array none;
    if (!root.contains(key)) return none;
    const toml::array& entries = toml::find(root, key).as_array();
    return entries;
}

bool has_feature(const ModPackage& package, const std::string& id) {
    return std::any_of(package.features.begin(), package.features.end(),
                       [&](const ModFeature& feature) { return feature.id == id; });
}

void refuse_unknown_keys(const toml::value& table, std::initializer_list<std::string_view> allowed,
                         std::string_view message_head) {
    // Points at the smallest unknown key found so far, inside the table itself. With unknown keys
    // zeta and alpha the error names alpha whichever comes first in the iteration, which keeps the
    // message the same from run to run.
    const std::string* first = nullptr;
    for (const auto& [key, value] : table.as_table()) {
        if (std::find(allowed.begin(), allowed.end(), key) != allowed.end()) continue;
        if (!first || key < *first) first = &key; // the table's own order is a hash order
    }
    if (first) throw ManifestError(std::string(message_head) + " has unknown field: " + *first);
}

// Merges the two ways of writing a condition into one map, then checks each entry against the
// options of the given feature. An option with the right id in another feature does not count.
void read_conditions(const toml::value& entry, const std::vector<ModOption>& options, const std::string& feature,
                     ModConditions& conditions, std::string_view entry_name) {
    const std::string name(entry_name);
    const auto when_option = strict_key<std::string>(entry, "when_option", "");
    const auto when_value = strict_key<std::string>(entry, "when_value", "");
    // A missing key and an empty string look alike here, so a when_option with an empty when_value
    // is refused as incomplete.
    if (when_option.empty() != when_value.empty())
        throw ManifestError(name + " condition requires both when_option and when_value");
    if (!when_option.empty()) conditions[when_option] = when_value;
    if (entry.contains("when")) {
        for (const auto& [key, value] : required_key<std::map<std::string, std::string>>(entry, "when")) {
            // emplace leaves an existing entry alone, which makes the comparison possible. With
            // when_option mode and when_value fast, a when table that repeats mode = fast is
            // accepted, and mode = slow is a conflict.
            const auto [it, added] = conditions.emplace(key, value);
            if (!added && it->second != value) throw ManifestError(name + " has conflicting conditions for " + key);
        }
    }
    for (const auto& [id, value] : conditions) {
        const ModOption* option = find_in(options, feature, id);
        if (!option) throw ManifestError(name + " references unknown option");
        if (!valid_option_value(*option, value)) throw ManifestError(name + " condition has invalid option value");
    }
}

// The order is required: options and resources look up their feature, and resource conditions look
// up options.
void read_features_options_resources(const toml::value& root, ModPackage& package) {
    read_features(root, package);
    read_options(root, package);
    read_resources(root, package);
}

// The result points into package.options, so it must not be kept across a later push_back. Null
// means that the feature has no such option.
const ModOption* find_option(const ModPackage& package, const std::string& feature, const std::string& id) {
    return find_in(package.options, feature, id);
}

const ModResource* find_resource(const ModPackage& package, const std::string& feature, const std::string& id) {
    for (const ModResource& resource : package.resources)
        if (resource.feature == feature && resource.id == id) return &resource;
    return nullptr;
}

bool valid_option_value(const ModOption& option, const std::string& value) {
    switch (option.type) {
    case ModOptionType::boolean:
        return value == "true" || value == "false";
    case ModOptionType::choice:
        return std::any_of(option.choices.begin(), option.choices.end(),
                           [&](const ModChoice& choice) { return choice.value == value; });
    case ModOptionType::integer: {
        std::int64_t number = 0;
        // The range is tested before on_step, which needs number >= min. With min 1, max 10 and
        // step 3 the values 1, 4, 7 and 10 pass; 5 is at distance 4 and fails. A step below 1 puts
        // no step limit on the value, though read_option_by_type lets no such option through.
        return parse_canonical_int64(value, number) && number >= option.min && number <= option.max &&
               (option.step < 1 || on_step(number, option.min, option.step));
    }
    }
    // Reached when type holds a value outside the three enumerators; such an option accepts
    // nothing.
    return false;
}

} // namespace VAVAdadizV4
