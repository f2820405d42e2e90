// The plan that resolve makes for one game image: guarded writes, disc overlays, the
// derived disc, plugins and resources in the order the mod runtime applies them, with
// the diagnostics and errors the launcher shows and the fingerprint that names the plan.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mods/mod_records.h"

namespace VAVAdadizV4 {

struct ModResolution {
    struct Write {
        struct Field {
            std::uint64_t offset = 0; // from the write's address
            std::vector<std::uint8_t> bytes;
        };
        ModPatchTarget target = ModPatchTarget::main_exe;
        std::uint64_t address = 0;
        std::vector<std::uint8_t> expected; // guard; an empty one is not checked
        std::vector<std::uint8_t> replace;  // empty for a sparse write
        std::vector<Field> fields;          // ascending offsets; only these ranges are written
        std::string package_id;
        std::string feature_id;
    };

    struct Overlay {
        ModPatchTarget target = ModPatchTarget::main_exe;
        std::uint64_t offset = 0;
        std::vector<std::uint8_t> data;
        std::string sha256;
        std::string expected_sha256; // empty: the stock range is not verified
        std::string package_id;
        std::string feature_id;
    };

    // Belongs to a legacy package's implied feature, so no feature id.
    struct DerivedDisc {
        std::string kind;
        std::string patch;
        std::string patch_sha256;
        std::uint64_t output_size = 0;
        std::string output_sha256;
        std::string package_id;
    };

    struct Plugin {
        std::string plugin_id;
        std::string package_id;
        std::string feature_id;
        bool netplay_local_view = false;
        bool netplay_input = false;
        bool netplay_host_output = false;
        bool netplay_host_only = false;
    };

    struct Resource {
        std::string package_id;
        std::string feature_id;
        std::string resource_id;
        std::string path;
        std::string format;
        std::string sha256; // verified media only
        // Shared with the media loader's cache: copying a plan never copies disc images.
        std::shared_ptr<const std::vector<std::uint8_t>> data;
    };

    // Either party may be shown as "the other" one.
    struct Diagnostic {
        std::string message; // also one of `errors`
        std::string code;
        std::string package_id;
        std::string feature_id;
        std::string other_package_id;
        std::string other_feature_id;
    };

    struct ImplicitFeature {
        std::string package_id;
        std::string feature_id;
        std::string required_by_package_id;
        std::string required_by_feature_id;
    };

    bool ok = false;
    std::string fingerprint; // 64 lowercase hex characters when ok, else empty
    std::vector<const ModPackage*> packages; // dependency order; point into the manager's catalog
    std::vector<Write> writes;
    std::vector<Overlay> overlays;
    std::vector<DerivedDisc> derived_discs;
    std::vector<Plugin> plugins;
    std::vector<Resource> resources;
    std::vector<Diagnostic> diagnostics;
    std::vector<ImplicitFeature> implicit_features;
    std::map<std::string, ModSelection> selections; // effective selections, on success only
    std::vector<std::string> errors;
};

} // namespace VAVAdadizV4
