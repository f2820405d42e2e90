// A mods root in a temporary folder with package versions written under its origin folders
// ("bundled", "installed", the legacy "packages"), and package records built in memory for
// tests that need a catalog without the disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/mod_records.h"
#include "support/temp_dir.h"

namespace mods_test {

// A manifest of the newest format targeting any game; without `tables` it is a legacy
// package (one implied feature).
inline std::string package_manifest(const std::string& id, const std::string& version, const std::string& tables = "",
                                    const std::string& root_keys = "") {
    return "format_version = 11\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"Package " + id + "\"\n" +
           root_keys + "[[target]]\ngame_id = \"*\"\n" + tables;
}

inline std::string feature_table(const std::string& id, const std::string& extra = "") {
    return "[[feature]]\nid = \"" + id + "\"\nname = \"" + id + "\"\n" + extra;
}

// Writes root/origin/id_folder/version_folder/manifest.toml; returns its path.
inline std::filesystem::path put_package(const std::filesystem::path& root, const std::string& origin,
                                         const std::string& id_folder, const std::string& version_folder,
                                         const std::string& text) {
    const std::filesystem::path folder = root / origin / id_folder / version_folder;
    std::filesystem::create_directories(folder);
    vdz_test::write_file(folder / "manifest.toml", text);
    return folder / "manifest.toml";
}

// A catalogued version as the manifest reader makes it: a legacy one has the implied
// feature "legacy"; a feature-style one the features named.
inline VAVAdadizV4::ModPackage legacy_package(const std::string& id, const std::string& version) {
    VAVAdadizV4::ModPackage p;
    p.id = id;
    p.version = version;
    VAVAdadizV4::ModFeature implied;
    implied.id = "legacy";
    implied.legacy = true;
    p.features.push_back(implied);
    return p;
}

inline VAVAdadizV4::ModPackage feature_package(const std::string& id, const std::string& version,
                                               std::vector<VAVAdadizV4::ModFeature> features) {
    VAVAdadizV4::ModPackage p;
    p.id = id;
    p.version = version;
    p.features = std::move(features);
    return p;
}

inline VAVAdadizV4::ModFeature feature(const std::string& id, bool default_enabled = false, bool quick = false) {
    VAVAdadizV4::ModFeature f;
    f.id = id;
    f.default_enabled = default_enabled;
    f.quick = quick;
    return f;
}

inline VAVAdadizV4::ModFeature named_feature(const std::string& id, const std::string& name,
                                             bool default_enabled = false) {
    VAVAdadizV4::ModFeature f = feature(id, default_enabled);
    f.name = name;
    return f;
}

inline VAVAdadizV4::ModOption integer_option(const std::string& feature_id, const std::string& id,
                                             const std::string& label, std::int64_t min, std::int64_t max,
                                             std::int64_t step, const std::string& default_value) {
    VAVAdadizV4::ModOption o;
    o.feature = feature_id;
    o.id = id;
    o.label = label;
    o.type = VAVAdadizV4::ModOptionType::integer;
    o.min = min;
    o.max = max;
    o.step = step;
    o.default_value = default_value;
    return o;
}

inline VAVAdadizV4::ModOption choice_option(const std::string& feature_id, const std::string& id,
                                            const std::string& label, std::vector<std::string> values,
                                            const std::string& default_value) {
    VAVAdadizV4::ModOption o;
    o.feature = feature_id;
    o.id = id;
    o.label = label;
    o.type = VAVAdadizV4::ModOptionType::choice;
    for (const std::string& value : values) o.choices.push_back({value, value});
    o.default_value = default_value;
    return o;
}

// `feature_id` needs `required` on, with `option` = `value` when an option is named.
inline VAVAdadizV4::ModConstraint needs(const std::string& feature_id, const std::string& required,
                                        const std::string& option = "", const std::string& value = "") {
    VAVAdadizV4::ModConstraint c;
    c.feature = feature_id;
    c.kind = VAVAdadizV4::ModConstraintKind::requires_feature;
    c.requires_feature = required;
    c.requires_option = option;
    c.requires_value = value;
    return c;
}

inline VAVAdadizV4::ModConstraint ordered(const std::string& feature_id, std::vector<std::string> options) {
    VAVAdadizV4::ModConstraint c;
    c.feature = feature_id;
    c.kind = VAVAdadizV4::ModConstraintKind::ordered_integer;
    c.options = std::move(options);
    return c;
}

// Feature `feature_id` of the declaring package needs `package`/`required` at `range`.
inline VAVAdadizV4::ModFeatureRequirement requirement(const std::string& feature_id, const std::string& package,
                                                      const std::string& required, const std::string& range = "*",
                                                      VAVAdadizV4::ModConditions when = {}) {
    VAVAdadizV4::ModFeatureRequirement r;
    r.feature = feature_id;
    r.package = package;
    r.requires_feature = required;
    r.version = range;
    r.when = std::move(when);
    return r;
}

inline VAVAdadizV4::ModResource resource(const std::string& feature_id, const std::string& id,
                                         const std::string& format = "file", const std::string& default_path = "",
                                         const std::string& shared_source = "") {
    VAVAdadizV4::ModResource r;
    r.feature = feature_id;
    r.id = id;
    r.format = format;
    r.default_path = default_path;
    r.shared_source = shared_source;
    return r;
}

} // namespace mods_test
