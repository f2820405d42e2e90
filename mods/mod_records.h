// The mod package model: one package version as its manifest.toml describes it, and the
// player's choices. Plain values throughout: public fields, member-wise deep copies and
// comparison, and std::map (byte-wise key order) wherever the state file or the plan
// text walks a map.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace VAVAdadizV4 {

// Enumerations are stored in 32 bits; manifests name members by the texts in comments.
enum class ModChannel : std::uint32_t { stable = 0, experimental = 1, developer = 2 };
enum class ModPackageOrigin : std::uint32_t { bundled = 0, installed = 1 };
enum class ModPatchTarget : std::uint32_t { main_exe = 0, disc_raw = 1, disc_user = 2 };
// mips_lui_ori_u32 spans a LUI/ORI pair: upper half into the first immediate, lower into the second.
enum class ModValueEncoding : std::uint32_t { u8 = 0, u16le = 1, u32le = 2, mips_lui_ori_u32 = 3 };
enum class ModIntegerPredicateOp : std::uint32_t { eq = 0, ne = 1, lt = 2, le = 3, gt = 4, ge = 5 };
enum class ModOptionType : std::uint32_t { boolean = 0, choice = 1, integer = 2 };
enum class ModConstraintKind : std::uint32_t { ordered_integer = 0, requires_feature = 1 };
enum class ModConstraintDirection : std::uint32_t { nondecreasing = 0, nonincreasing = 1 };

// "experimental" for 1, "developer" for 2, "stable" for anything else (a stray value read
// from elsewhere still names a channel).
const char* mod_channel_name(ModChannel channel);
// Exact, case-sensitive match of "stable", "experimental" or "developer"; on false the
// channel is left as it was.
bool mod_channel_from_name(const std::string& name, ModChannel& channel);

// Condition map: option id of the same feature -> the value text it must have.
using ModConditions = std::map<std::string, std::string>;

struct ModTarget {
    std::string game_id; // "*" for any game
    std::string exe_sha256;  // empty matches any executable
    std::string disc_sha256; // empty matches any disc

    bool operator==(const ModTarget&) const = default;
};

// A package dependency; the manifest reader gives "*" for an omitted range.
struct ModRequirement {
    std::string id;
    std::string version;

    bool operator==(const ModRequirement&) const = default;
};

struct ModAuthorLink {
    std::string name; // unique within the package
    std::string url;

    bool operator==(const ModAuthorLink&) const = default;
};

struct ModFeature {
    std::string id;
    std::string name;
    std::string author;
    std::string description;
    std::string group = "General";
    ModChannel channel = ModChannel::stable; // the reader copies the package's channel in
    bool default_enabled = false;
    bool hidden = false;
    bool legacy = false; // the implied feature of a manifest without [[feature]]
    bool quick = false;
    bool host_only = false; // only host_only plugins, nothing else
    bool vsync_off = false;

    bool operator==(const ModFeature&) const = default;
};

struct ModChoice {
    std::string value;
    std::string label;

    bool operator==(const ModChoice&) const = default;
};

struct ModOption {
    std::string feature;
    std::string id;
    std::string label;
    std::string description;
    std::string group = "General";
    ModOptionType type = ModOptionType::boolean;
    std::string default_value;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t step = 1;
    std::vector<ModChoice> choices;
    std::string disabled_by;

    bool operator==(const ModOption&) const = default;
};

struct ModConstraint {
    std::string feature;
    ModConstraintKind kind = ModConstraintKind::ordered_integer;
    ModConstraintDirection direction = ModConstraintDirection::nondecreasing;
    std::vector<std::string> options;
    std::string requires_feature;
    std::string requires_option;
    std::string requires_value; // empty exactly when requires_option is

    bool operator==(const ModConstraint&) const = default;
};

struct ModFeatureRequirement {
    std::string feature;
    std::string package;
    std::string version = "*";
    std::string requires_feature;
    ModConditions when;

    bool operator==(const ModFeatureRequirement&) const = default;
};

struct ModPatchField {
    std::int64_t offset = 0;
    std::vector<std::uint8_t> replace; // literal bytes, or empty for an option-encoded field
    std::string option;
    ModValueEncoding encoding = ModValueEncoding::u8;
    std::int64_t addend = 0;

    bool operator==(const ModPatchField&) const = default;
};

struct ModPatch {
    std::string feature;
    ModPatchTarget target = ModPatchTarget::main_exe;
    std::int64_t address = 0; // guest address, or byte offset in a disc stream
    std::vector<std::uint8_t> expected;
    std::vector<std::uint8_t> replace;
    std::string replace_from_option;
    ModValueEncoding replace_from_encoding = ModValueEncoding::u8;
    std::int64_t replace_from_offset = 0;
    std::int64_t replace_from_addend = 0;
    bool omit_when_default = false;
    std::string when_option; // first (smallest) key of `when`
    std::string when_value;
    ModConditions when;
    bool has_when_integer = false;
    std::string when_integer_option;
    ModIntegerPredicateOp when_integer_op = ModIntegerPredicateOp::eq;
    std::int64_t when_integer_value = 0;
    std::vector<ModPatchField> fields;
    std::int64_t order = 0; // the reader defaults it to the entry's position

    bool operator==(const ModPatch&) const = default;
};

struct ModOverlay {
    std::string feature;
    ModPatchTarget target = ModPatchTarget::disc_raw;
    std::int64_t offset = 0;
    std::filesystem::path file;
    std::string resource;
    std::int64_t resource_offset = 0;
    std::string sha256;
    std::string expected_sha256; // empty: the stock range is not checked
    std::int64_t size = 0;
    ModConditions when;
    bool has_when_feature = false;
    std::string when_feature_package;
    std::string when_feature_feature;
    bool when_feature_enabled = true;
    std::int64_t order = 0;

    bool operator==(const ModOverlay&) const = default;
};

struct ModPlugin {
    std::string feature;
    std::string id;
    ModConditions when;
    std::int64_t order = 0;
    // At most one is set: the manifest's `netplay` class.
    bool netplay_local_view = false;
    bool netplay_input = false;
    bool netplay_host_output = false;
    bool netplay_host_only = false;

    bool operator==(const ModPlugin&) const = default;
};

struct ModResource {
    std::string feature;
    ModConditions when;
    std::string id;
    std::string label;
    std::string description;
    std::string file_patterns;
    std::string file_description;
    std::string texture_game_id;
    std::string format = "file";
    bool required = false;
    std::int64_t size = 0;  // verified resources only
    std::string sha256;     // verified resources only
    std::string shared_source;
    bool input_only = false;
    bool hidden = false;
    std::string default_path;

    bool operator==(const ModResource&) const = default;
};

struct ModDerivedDisc {
    std::string kind = "vcdiff";
    std::filesystem::path patch;
    std::string patch_sha256;
    std::int64_t output_size = 0;
    std::string output_sha256;
    std::string when_option;
    std::string when_value;
    ModConditions when;

    bool operator==(const ModDerivedDisc&) const = default;
};

struct ModPackage {
    std::uint32_t format_version = 0;
    std::string id;
    std::string version;
    std::string name;
    std::string author;
    std::vector<ModAuthorLink> author_links;
    std::string description;
    std::string license;
    std::string source_name;
    std::string source_url;
    std::string resolver = "declarative";
    std::string prepare;
    std::string save_compatibility = "shared";
    ModChannel channel = ModChannel::stable;
    ModPackageOrigin origin = ModPackageOrigin::installed;
    std::filesystem::path directory; // holds manifest.toml; payload paths are relative to it
    std::vector<ModTarget> targets;
    std::vector<ModRequirement> dependencies;
    std::vector<std::string> conflicts;
    std::vector<ModFeature> features;
    std::vector<ModOption> options;
    std::vector<ModConstraint> constraints;
    std::vector<ModFeatureRequirement> requirements;
    std::vector<ModPatch> patches;
    std::vector<ModOverlay> overlays;
    std::vector<ModPlugin> plugins;
    std::vector<ModResource> resources;
    std::vector<ModDerivedDisc> derived_discs;

    bool operator==(const ModPackage&) const = default;
};

struct ModFeatureSelection {
    bool enabled = false;
    bool enabled_explicit = false; // while false, the feature's default_enabled decides
    std::map<std::string, std::string> values;
    std::map<std::string, std::filesystem::path> resources;

    bool operator==(const ModFeatureSelection&) const = default;
};

struct ModSelection {
    bool enabled = false; // the switch of a legacy package
    std::string version;  // empty: the highest catalogued version
    std::map<std::string, std::string> values; // legacy package's option values
    std::map<std::string, ModFeatureSelection> features;

    bool operator==(const ModSelection&) const = default;
};

} // namespace VAVAdadizV4
