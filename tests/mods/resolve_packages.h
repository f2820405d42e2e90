// Catalogs built in memory for resolve: packages aimed at every game, features switched
// on by default, and patch entries in their three forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mods/mod_package_manager.h"
#include "mods_root.h"

namespace resolve_test {

using namespace VAVAdadizV4;
using Bytes = std::vector<std::uint8_t>;

// Assembles packages and patches in memory and hands them to resolve with fixed arguments.
// package_with gives a package whose wildcard target and default-on features make it take part
// without any selection, and add files it under its own id and version. from_option and sparse
// both start from literal with no replacement bytes, then fill in the source of the bytes instead.
// resolve_any runs the plan, and plan_lists_empty checks what a failed one must not contain.
inline ModPackage aimed_at_any_game(ModPackage package) {
    package.targets.push_back({"*", "", ""});
    return package;
}

// Version 1.0.0 with the features named, each on by default.
inline ModPackage package_with(const std::string& id, std::vector<std::string> feature_ids = {"f"}) {
    std::vector<ModFeature> features;
    for (const std::string& f : feature_ids) features.push_back(mods_test::feature(f, true));
    return aimed_at_any_game(mods_test::feature_package(id, "1.0.0", features));
}

// Adding the same id and version again replaces the entry, while selections already made for it
// stay.
inline void add(ModPackageManager& manager, const ModPackage& package) {
    manager.catalog[package.id][package.version] = package;
}

// guard is what must be found at the address and replace is what gets written there. The cast
// keeps an address such as 0x80010000 positive, as the field has 64 bits.
inline ModPatch literal(const std::string& feature, std::uint64_t address, Bytes guard, Bytes replace,
                        ModPatchTarget target = ModPatchTarget::main_exe) {
    ModPatch p;
    p.feature = feature;
    p.target = target;
    p.address = static_cast<std::int64_t>(address);
    p.expected = std::move(guard);
    p.replace = std::move(replace);
    return p;
}

inline ModPatch from_option(const std::string& feature, std::uint64_t address, Bytes guard, const std::string& option,
                            ModValueEncoding encoding, std::int64_t offset = 0, std::int64_t addend = 0,
                            bool omit_when_default = false) {
    ModPatch p = literal(feature, address, std::move(guard), {});
    p.replace_from_option = option;
    p.replace_from_encoding = encoding;
    p.replace_from_offset = offset;
    p.replace_from_addend = addend;
    p.omit_when_default = omit_when_default;
    return p;
}

// The offset counts from the patch's address: a field at 2 in a patch at 0x80010000 writes
// 0x80010002.
inline ModPatchField literal_field(std::int64_t offset, Bytes bytes) {
    ModPatchField f;
    f.offset = offset;
    f.replace = std::move(bytes);
    return f;
}

inline ModPatchField option_field(std::int64_t offset, const std::string& option, ModValueEncoding encoding,
                                  std::int64_t addend = 0) {
    ModPatchField f;
    f.offset = offset;
    f.option = option;
    f.encoding = encoding;
    f.addend = addend;
    return f;
}

// The guard spans the whole range, but only the bytes covered by fields are written.
inline ModPatch sparse(const std::string& feature, std::uint64_t address, Bytes guard,
                       std::vector<ModPatchField> fields, ModPatchTarget target = ModPatchTarget::main_exe) {
    ModPatch p = literal(feature, address, std::move(guard), {}, target);
    p.fields = std::move(fields);
    return p;
}

// The game and executable names are arbitrary; packages match them through their wildcard target.
inline ModResolution resolve_any(const ModPackageManager& manager, const std::string& disc = "d",
                                 bool skip_prepared_media = false) {
    return manager.resolve("GAME", "exe", disc, skip_prepared_media);
}

// A failed plan keeps only its reasons.
inline bool plan_lists_empty(const ModResolution& plan) {
    // ok, errors and diagnostics are left out because a failed plan still carries them.
    return plan.packages.empty() && plan.writes.empty() && plan.overlays.empty() && plan.derived_discs.empty() &&
           plan.plugins.empty() && plan.resources.empty() && plan.selections.empty() && plan.fingerprint.empty();
}

} // namespace resolve_test
