// A mods root in a temporary folder with package versions written under its origin folders
// ("bundled", "installed", the legacy "packages"), and package records built in memory for
// tests that need a catalog without the disk.
#pragma once

#include <filesystem>
#include <string>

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

} // namespace mods_test
