// state.toml: the selection state reader, in a mods root whose catalog holds a legacy
// package "l" and a feature-style package "p". A refusal must be one line that starts
// with the file's path and write nothing; an accepted state must hold only what the reader
// promises, and must read back the same after a save.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_common.h"
#include "mods/manifest_rules.h"
#include "mods/mod_package_manager.h"

namespace {

using namespace VAVAdadizV4;

ModPackageManager make_manager() {
    ModPackageManager manager{std::filesystem::path(fuzz::scratch())};
    ModPackage legacy;
    legacy.id = "l";
    legacy.version = "1.0.0";
    legacy.features.resize(1);
    legacy.features[0].id = "legacy";
    legacy.features[0].legacy = true;
    manager.catalog["l"]["1.0.0"] = legacy;
    ModPackage features;
    features.id = "p";
    features.version = "1.0.0";
    features.features.resize(2);
    features.features[0].id = "f";
    features.features[0].default_enabled = true;
    features.features[1].id = "g";
    manager.catalog["p"]["1.0.0"] = features;
    return manager;
}

void check_accepted(const ModPackageManager& m) {
    for (const auto& [id, path] : m.sources)
        if (!valid_mod_id(id)) std::abort();
    for (const auto& [id, selection] : m.selections) {
        if (!valid_mod_id(id)) std::abort();
        for (const auto& [feature_id, feature] : selection.features) {
            if (!valid_mod_id(feature_id) || !feature.enabled_explicit) std::abort();
            for (const auto& [resource, path] : feature.resources)
                if (!valid_mod_id(resource)) std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::put("state.toml", data, size);
    ModPackageManager manager = make_manager();
    std::string error;
    bool ok = false;
    try {
        ok = manager.load_state(&error);
    } catch (...) {
        std::abort(); // the reader promises never to throw
    }
    if (!ok) {
        const std::string prefix = path + ": ";
        if (error.compare(0, prefix.size(), prefix) != 0 || error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    check_accepted(manager);

    // What a save keeps: the package switch and values only of a selected legacy version.
    ModPackageManager expected = manager;
    for (auto& [id, selection] : expected.selections) {
        const ModPackage* selected = expected.selected_package(id);
        if (!selected || !is_legacy_version(*selected)) {
            selection.enabled = false;
            selection.values.clear();
        }
    }
    if (!manager.save_state(&error)) std::abort();
    ModPackageManager reader = make_manager();
    if (!reader.load_state(&error)) std::abort();
    if (reader.selections != expected.selections || reader.quick_mods != expected.quick_mods ||
        reader.sources != expected.sources)
        std::abort();
    return 0;
}
